#include "dialer/modem.h"

#include <algorithm>

#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "views/card_screen_layout.h"

namespace qdex {
namespace {

constexpr std::uint16_t kModemBaud = 300;
constexpr std::int16_t kModemRingSize = 256;
// One step of every wait for the modem, on the console's clock.
constexpr int kPollStepMs = 10;
// Before the stale input is flushed: the line has been quiet this long
// (the modem's echo of the command is in), within the 500 ms wait.
constexpr int kEchoQuietMs = 100;
constexpr int kFlushWaitMs = 500;

// The dialogue's messages stand centred on the middle message row below
// the card frame. A port that cannot be opened says so on the same row,
// also at start-up, where a failed check is told from column 16 of it.
constexpr int kDialRow = kMiddleMessageRow;
constexpr int kFailureColumn = 16;

int DriverPort(int index) { return index + 1; }

void ClearDialRow(Console& con) { ClearArea(con, FullRow(kDialRow)); }

// The message rows removed as three deleted lines from their top leave
// them: blank, in the text attribute.
void DeleteMessageRows(Console& con) {
  GoToXY(con, 1, kMessageRows.Top);
  const std::string blanks(kScreenColumns, ' ');
  for (int row = kMessageRows.Top; row <= kMessageRows.Bottom; ++row) {
    WriteAt(con, 1, row, con.TextAttr, blanks);
  }
}

// A wait of ms on the console's clock that first lets the port's line
// settle in real time: the bytes queued leave and the answer to them
// comes in before the wait is over.
void SettleThenDelay(Modem& modem, int index, int quiet_ms, int ms) {
  const std::int64_t start = modem.Con.Device.NowMs();
  ComWaitQuiet(modem.Ports, DriverPort(index), quiet_ms, ms);
  std::int64_t left = ms - (modem.Con.Device.NowMs() - start);
  if (left > 0) Delay(modem.Con, static_cast<int>(left));
}

// One character from the modem, waiting for it at most one poll step.
bool ReceiveChar(Modem& modem, int index, std::uint8_t& ch) {
  if (UsesBiosSerial(modem)) {
    BiosReceived received = BiosSerialReceive(modem.Bios, modem.Con, index);
    if ((received.Status & kBiosTimeOut) != 0) return false;
    ch = received.Char;
    return true;
  }
  const int port = DriverPort(index);
  if (ComGet(modem.Ports, port, ch)) return true;
  const std::int64_t start = modem.Con.Device.NowMs();
  if (ComWaitReceive(modem.Ports, port, kPollStepMs) && ComGet(modem.Ports, port, ch)) return true;
  std::int64_t left = kPollStepMs - (modem.Con.Device.NowMs() - start);
  if (left > 0) Delay(modem.Con, static_cast<int>(left));
  return false;
}

// The next character, or false when a key was pressed first (left unread).
bool NextChar(Modem& modem, int index, std::uint8_t& ch) {
  for (;;) {
    if (KeyWaiting(modem.Con)) return false;
    if (ReceiveChar(modem, index, ch)) return true;
  }
}

}  // namespace

bool UsesBiosSerial(const Modem& modem) { return modem.Header.UseBiosSerial == 1; }

void OpenModemPort(Modem& modem, int index) {
  if (UsesBiosSerial(modem)) {
    // The status the service gives back is of no interest here.
    BiosSerialInit(modem.Bios, index, kBios300N81);
    return;
  }
  const int port = DriverPort(index);
  // Initialising again while the port is open leaves it as it is: one
  // state per port, and the line keeps its settings.
  if (ComIsOpen(modem.Ports, port)) return;
  if (!ComOpen(modem.Ports, port, kModemBaud, 'N', 8, 1, kModemRingSize, kModemRingSize, true)) {
    std::string text = "COMM OPEN ERROR";
    if (!modem.Ports.LastOpenError.empty()) text += " -- " + modem.Ports.LastOpenError;
    text.resize(std::min<std::size_t>(text.size(), kScreenColumns));
    WriteAt(modem.Con, 1, kDialRow, AttrInput, text);
  }
}

bool CheckModemPort(Modem& modem, int index) {
  if (!UsesBiosSerial(modem)) return true;
  // The BIOS knows only the first two ports.
  if (index == 2 || index == 3) return false;
  std::uint8_t status = BiosSerialStatus(modem.Bios, index);
  GoToXY(modem.Con, 1, kBottomRow);
  return (status & kBiosTimeOut) == 0;
}

std::string ExpandDialCodes(const DialCodeTable& codes, std::string_view text) {
  std::string work(text.substr(0, std::min(text.size(), kModemCommandMax)));
  // Backwards, so that inserted code text is never expanded again.
  for (std::size_t i = work.size(); i-- > 0;) {
    char c = work[i];
    if (c < 'a' || c > 'z') continue;
    work.insert(i + 1, codes[static_cast<std::size_t>(c - 'a')].View());
    if (work.size() > kModemCommandMax) work.resize(kModemCommandMax);
    work.erase(i, 1);
  }
  return work;
}

void SendModemString(Modem& modem, int index, std::string_view text) {
  std::string expanded = ExpandDialCodes(modem.Header.DialCodes, text);
  if (UsesBiosSerial(modem)) {
    for (char c : expanded) BiosSerialSend(modem.Bios, index, static_cast<std::uint8_t>(c));
    return;
  }
  if (!expanded.empty()) ComWrite(modem.Ports, DriverPort(index), expanded);
}

std::string ReadModemResponse(Modem& modem, int index) {
  if (!UsesBiosSerial(modem)) {
    // Whatever came before, the echo of the command included, is stale.
    SettleThenDelay(modem, index, kEchoQuietMs, kFlushWaitMs);
    ComFlushInput(modem.Ports, DriverPort(index));
  }
  std::uint8_t ch = 0;
  do {
    if (!NextChar(modem, index, ch)) return kAbortResponse;
  } while (ch < 'A' || ch > 'Z');
  std::string response(1, static_cast<char>(ch));
  while (NextChar(modem, index, ch) && ch > 31) {
    if (response.size() < kModemResponseMax) response.push_back(static_cast<char>(ch));
  }
  return response;
}

void DialNumber(Modem& modem, std::string number) {
  Console& con = modem.Con;
  const int index = modem.Header.ComPort;
  const std::string command = modem.Header.DialCommand.Str();
  if (number.size() > kDialNumberMax) number.resize(kDialNumberMax);

  DeleteMessageRows(con);
  WriteAt(con, kCentred, kDialRow, AttrText, "Dialing " + number + "...");
  for (std::size_t at = number.find('@'); at != std::string::npos; at = number.find('@')) {
    // The trailing ";" puts the modem back into command state once the
    // part is dialed.
    SendModemString(modem, index, command + number.substr(0, at) + ";\r");
    ReadModemResponse(modem, index);
    ClearDialRow(con);
    WriteAt(con, kCentred, kDialRow, AttrText + AttrBlink,
            "Dialing paused -- press ENTER to resume");
    ReadKeyCode(con);
    ClearDialRow(con);
    number.erase(0, at + 1);
    WriteAt(con, kCentred, kDialRow, AttrText, "Dialing " + number + " ...");
  }
  std::string final_command = command + number + "\r";
  if (final_command.size() > kModemCommandMax) final_command.resize(kModemCommandMax);
  SendModemString(modem, index, final_command);
  Delay(con, static_cast<int>(number.size()) * 500 + 2);
  ClearDialRow(con);
  WriteAt(con, kCentred, kDialRow, AttrAlert, "DIALING COMPLETE -- LIFT HANDSET, PRESS ANY KEY");

  std::string response = ReadModemResponse(modem, index);
  if (response == kAbortResponse) {
    // The user has lifted the handset; the key is the command loop's.
    SendModemString(modem, index, "\r");
    return;
  }
  GoToXY(con, 1, kDialRow);
  ClearToEndOfLine(con);
  const int redial_seconds = modem.Header.RedialSeconds;
  while (response == "BUSY") {
    SendModemString(modem, index, "\r");
    WriteAt(con, 25, kDialRow, AttrText, "BUSY --  Waiting to redial...");
    for (int j = 0; j <= redial_seconds; ++j) {
      GoToXY(con, 55, kDialRow);
      ClearToEndOfLine(con);
      Write(con, std::to_string(redial_seconds - j));
      Delay(con, 1000);
      if (KeyWaiting(con)) {
        ClearDialRow(con);
        OpenModemPort(modem, index);
        return;
      }
    }
    GoToXY(con, 1, kDialRow);
    ClearToEndOfLine(con);
    WriteAt(con, kCentred, kDialRow, AttrText, "Redialing " + number + "...");
    SendModemString(modem, index, final_command);
    response = ReadModemResponse(modem, index);
  }
  ReadKeyCode(con);
  SendModemString(modem, index, "ATH0\r");
}

void ModemStartup(Modem& modem) {
  Console& con = modem.Con;
  std::int16_t& com_port = modem.Header.ComPort;
  if (com_port == kDialingDisabled) {
    WriteLine(con, "Dialing DISABLED -- COM port check bypassed.");
    Delay(con, 100);
    return;
  }
  Write(con, "Checking COM port " + std::to_string(com_port + 1) + " ... ");
  if (!CheckModemPort(modem, com_port)) {
    GoToXY(con, kFailureColumn, kDialRow);
    SetTextAttr(con, AttrAlert);
    Write(con, "\a");
    WriteLine(con, "FAILURE!");
    SetTextAttr(con, AttrText);
    WriteLine(con, "CALL function will be unavailable.");
    Write(con, "Press any key...");
    com_port = kDialingDisabled;
    while (!KeyWaiting(con)) Delay(con, 10);
    return;
  }
  WriteLine(con, "Done");
  Write(con, "Initializing modem...");
  OpenModemPort(modem, com_port);
  if (!UsesBiosSerial(modem) && !ComIsOpen(modem.Ports, DriverPort(com_port))) {
    // A port that cannot be opened is no use for the run either: dialing
    // is off, as after a failed check, with the reason left on row 24.
    WriteLine(con);
    WriteLine(con, "CALL function will be unavailable.");
    Write(con, "Press any key...");
    com_port = kDialingDisabled;
    while (!KeyWaiting(con)) Delay(con, 10);
    return;
  }
  SendModemString(modem, com_port, modem.Header.ModemInit.Str() + "\r");
  Delay(con, 1000);
  WriteLine(con, "Done.");
}

void ModemQuit(Modem& modem) {
  if (modem.Header.ComPort != kDialingDisabled) {
    ComClose(modem.Ports, DriverPort(modem.Header.ComPort), true);
  }
  // The devices the BIOS services held are let go as well.
  BiosSerialCloseAll(modem.Bios);
}

}  // namespace qdex
