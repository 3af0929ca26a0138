// QDXP's start-up, its selection menu, the main loop, the print device and
// the end of the run.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/text_utils.h"
#include "platform/data_directory.h"
#include "platform/device_names.h"
#include "platform/pc_error.h"
#include "print/print.h"
#include "store/data_file.h"
#include "views/print_format_dialog.h"

namespace qdex {
namespace {

// The menu: the title block from the top row, the box of the options and
// the help lines below it.
constexpr int kMenuColumn = 20;
constexpr int kTitleBlockRow = 1;
constexpr int kBoxTopRow = 9;
constexpr int kBoxBottomRow = 18;
constexpr int kHelpRow = 20;
constexpr int kOptionColumn = 28;
constexpr int kFirstOptionRow = 11;
constexpr int kOptionCount = 6;
constexpr int kMenuToneHz = 500;
constexpr int kMenuToneMs = 40;
// A run that ends at once because the print device cannot be opened has
// printed nothing: a script sees it fail.
constexpr int kNoPrintDeviceExit = 1;
constexpr int kBadPrintTextExit = 1;
constexpr const char* kPrintTextVariable = "QDEX_PRINT_TEXT";

constexpr const char* kOptionTexts[kOptionCount] = {
    "  Full Directory Print  ", "   Abbreviated Print    ", "    Selective Print     ",
    "  Date-Sensitive Print  ", "  Key Search and Print  ", "  Change Print Options  "};

// Box characters of the code page.
constexpr char kDoubleTopLeft = '\xC9';
constexpr char kDoubleTopRight = '\xBB';
constexpr char kDoubleBottomLeft = '\xC8';
constexpr char kDoubleBottomRight = '\xBC';
constexpr char kDoubleHorizontal = '\xCD';
constexpr char kDoubleVertical = '\xBA';

bool AsksForBios(const std::string& argument) {
  return UpperCase(argument).find("/B") != std::string::npos;
}

void DrawMenu(Console& con) {
  ClearScreen(con);
  const std::string blank(39, ' ');
  WriteLines(con, kMenuColumn, kTitleBlockRow, AttrInput,
             {blank, "      QUENDIREX Printing Utility       ", blank,
              "             Version 2.01              ", blank});

  const std::string top = std::string(1, kDoubleTopLeft) + std::string(7, kDoubleHorizontal) +
                          "  SELECTION CRITERIA  " + std::string(8, kDoubleHorizontal) +
                          kDoubleTopRight;
  WriteAt(con, kMenuColumn, kBoxTopRow, AttrData, top);
  const std::string side = kDoubleVertical + std::string(37, ' ') + kDoubleVertical;
  for (int row = kBoxTopRow + 1; row < kBoxBottomRow; ++row) {
    WriteAt(con, kMenuColumn, row, AttrData, side);
  }
  const std::string bottom =
      kDoubleBottomLeft + std::string(37, kDoubleHorizontal) + kDoubleBottomRight;
  WriteAt(con, kMenuColumn, kBoxBottomRow, AttrData, bottom);

  WriteLines(
      con, kMenuColumn, kHelpRow, AttrText,
      {"  Move Selector Bar to desired option. ", " Press ENTER to choose, or ESC to quit.  "});
  for (int i = 0; i < kOptionCount; ++i) {
    WriteAt(con, kOptionColumn, kFirstOptionRow + i, AttrData, kOptionTexts[i]);
  }
}

void ShowMessageAndWait(Console& con, const std::string& text) {
  ClearArea(con, FullRow(kPrintMessageRow));
  WriteAt(con, 1, kPrintMessageRow, AttrText, text.substr(0, kScreenColumns - 1));
  ReadKeyCode(con);
  ClearArea(con, FullRow(kPrintMessageRow));
}

// A print command that failed is said on the screen; never taken for a
// print that went well.
void ReportPrinterStatus(PrintRun& run, const std::string& device, const PrinterStatus& status) {
  if (!status.Failed()) return;
  std::string text;
  switch (status.Type) {
    case PrinterStatus::Kind::CommandNotFound:
      text = "ERROR: print command of " + device + " could not be run (status " +
             std::to_string(status.ExitCode) + ")";
      break;
    case PrinterStatus::Kind::CommandStopped:
      text = "ERROR: print command of " + device + " did not take all the output";
      break;
    case PrinterStatus::Kind::CommandHung:
      text = "ERROR: print command of " + device + " did not end and was stopped";
      break;
    default:
      text = "ERROR: print command of " + device + " failed (status " +
             std::to_string(status.ExitCode) + ")";
      break;
  }
  Write(run.Con, "\a");
  ShowMessageAndWait(run.Con, text + " -- press a key");
}

// A job given up while its print command took nothing.
void ReportCancelledJob(PrintRun& run, const std::string& device) {
  Write(run.Con, "\a");
  ShowMessageAndWait(run.Con, "Job cancelled -- print command of " + device +
                                  " did not take the output. Press a key");
}

// Once every byte has been read by a print command.
PrinterStatus ClosePrintFile(PrintRun& run) {
  WaitUntilPrinted(run);
  int error = 0;
  PrinterStatus status = run.PrintFile->Close(&error);
  run.PrintFile.reset();
  if (error != 0) FailHostError("PrintFile", error, IoKind::Write);
  return status;
}

// A print command that took nothing of a job given up: it has bytes unread,
// so its close ends it at once; the job's bytes not yet handed on go too.
void DropPrintFile(PrintRun& run) {
  run.Pending.clear();
  int error = 0;
  run.PrintFile->Close(&error);
  run.PrintFile.reset();
}

void ReopenPrintFile(PrintRun& run, const std::string& device) {
  int error = 0;
  run.PrintFile = OpenPrinter(PrintDestinationOf(device), &error);
  if (!run.PrintFile) FailHostError("PrintFile", error, IoKind::Write);
}

// After a print job: a print command that has already ended in failure is
// reported, and the device is opened anew for the following jobs.
void CheckPrintCommand(PrintRun& run) {
  FlushPrintFile(run);
  std::optional<PrinterStatus> ended = run.PrintFile->EndedEarly();
  if (!ended) return;
  const std::string device = run.PrintFileDevice;
  ReportPrinterStatus(run, device, *ended);
  ClosePrintFile(run);
  ReopenPrintFile(run, device);
}

// A job given up: its print command is ended, a fresh one takes the
// following jobs, and the user is told.
void CancelPrintJob(PrintRun& run) {
  const std::string device = run.PrintFileDevice;
  DropPrintFile(run);
  ReopenPrintFile(run, device);
  ReportCancelledJob(run, device);
}

// A device chosen in the options dialogue takes over from the one open; one
// that cannot be opened leaves the open one in force.
void FollowDeviceChange(PrintRun& run) {
  const std::string wanted(run.Settings.PrintDevice.View());
  if (wanted == run.PrintFileDevice) return;
  int error = 0;
  std::unique_ptr<PrinterOutput> opened = OpenPrinter(PrintDestinationOf(wanted), &error);
  if (!opened) {
    const std::string kept = run.PrintFileDevice;
    run.Settings.PrintDevice.Assign(kept);
    Write(run.Con, "\a");
    ShowMessageAndWait(run.Con, "Unable to open print device " + wanted + " -- still printing to " +
                                    kept + ". Press a key");
    return;
  }
  const std::string old = run.PrintFileDevice;
  std::optional<PrinterStatus> status;
  try {
    status = ClosePrintFile(run);
  } catch (const PrintCancelled&) {
    DropPrintFile(run);
  }
  run.PrintFile = std::move(opened);
  run.PrintFileDevice = wanted;
  if (status) {
    ReportPrinterStatus(run, old, *status);
  } else {
    ReportCancelledJob(run, old);
  }
}

// The date of this run goes into the header as it stands in the file: the
// option changes of the run are not stored, and no other byte changes.
void StorePrintDate(Store& store) {
  HeaderBlock block{};
  ReadHeader(store, block);
  const std::uint16_t today = TodayPacked().Value;
  block[header_offset::LastPrintDate] = static_cast<std::uint8_t>(today & 0xFF);
  block[header_offset::LastPrintDate + 1] = static_cast<std::uint8_t>(today >> 8);
  WriteHeader(store, block);
}

}  // namespace

int PrintMenu(PrintRun& run) {
  Console& con = run.Con;
  DrawMenu(con);
  int selected = 1;
  for (;;) {
    const int row = kFirstOptionRow + selected - 1;
    WriteAt(con, kOptionColumn, row, AttrInput, kOptionTexts[selected - 1]);
    const KeyCode key = ReadKeyCode(con);
    WriteAt(con, kOptionColumn, row, AttrData, kOptionTexts[selected - 1]);
    switch (key) {
      case 'F':
      case 'f':
        return 1;
      case 'A':
      case 'a':
        return 2;
      case 'S':
      case 's':
        return 3;
      case 'D':
      case 'd':
        return 4;
      case 'K':
      case 'k':
        return 5;
      case 'C':
      case 'c':
        return 6;
      case kKeyUp:
        selected = selected == 1 ? kOptionCount : selected - 1;
        break;
      case kKeyDown:
        selected = selected == kOptionCount ? 1 : selected + 1;
        break;
      case kKeyEnter:
        return selected;
      case kKeyEsc:
        return 0;
      default:
        Tone(con, kMenuToneHz, kMenuToneMs);
        break;
    }
  }
}

void ChangePrintOptions(PrintRun& run) {
  EditPrintOptions(run.Con, run.Settings, {kSessionOnlyClosing, nullptr});
  FollowDeviceChange(run);
}

bool OpenPrintFile(PrintRun& run) {
  const std::string device(run.Settings.PrintDevice.View());
  int error = 0;
  run.PrintFile = OpenPrinter(PrintDestinationOf(device), &error);
  if (!run.PrintFile) return false;
  run.PrintFileDevice = device;
  return true;
}

namespace {

// QDEX_PRINT_TEXT: unset or empty prints the code page with the printer
// codes, "utf-8" (any case, also "utf8") plain UTF-8 text. Any other value
// is refused: a misspelt one must not print codes on a printer that only
// takes text.
std::optional<bool> PlainTextAsked(std::string& value) {
  const char* set = std::getenv(kPrintTextVariable);
  value = set != nullptr ? set : "";
  if (value.empty()) return false;
  const std::string upper = UpperCase(value);
  if (upper == "UTF-8" || upper == "UTF8") return true;
  return std::nullopt;
}

}  // namespace

int RunQdxp(PrintRun& run) {
  Console& con = run.Con;
  Store& store = run.CardStore;
  InitScreen(con);
  for (const std::string& argument : run.Arguments) {
    if (AsksForBios(argument)) UseBiosOutput(con);
  }
  SetTextAttr(con, AttrText);
  std::string text_form;
  const std::optional<bool> plain = PlainTextAsked(text_form);
  if (!plain) {
    // Refused before any file is opened.
    ClearScreen(con);
    Write(con, "\a");
    Write(con, std::string("ERROR:  ") + kPrintTextVariable + " must be utf-8 or unset, not \"" +
                   text_form.substr(0, 40) + "\"");
    WriteLine(con);
    Write(con, "Aborting...");
    WriteLine(con);
    return kBadPrintTextExit;
  }
  run.PlainText = *plain;
  OpenStore(store, PairFilePath(run.PairDirectory, kDataFileName),
            PairFilePath(run.PairDirectory, kIndexFileName));
  run.Settings = store.Header();
  run.PageOnForm = 0;
  if (!OpenPrintFile(run)) {
    ClearScreen(con);
    Write(con, "\a");
    Write(con, "ERROR:  Unable to open print device " + run.Settings.PrintDevice.Str());
    WriteLine(con);
    Write(con, "Aborting...");
    WriteLine(con);
    CloseStore(store);
    return kNoPrintDeviceExit;
  }
  FillBlankForm(run.BlankForm);
  run.Codes = run.Settings.PrinterCodes;
  ClearScreen(con);

  for (;;) {
    run.PageOnForm = 0;
    HideCursor(con);
    const int choice = PrintMenu(run);
    if (choice == 0) {
      ClearScreen(con);
      break;
    }
    try {
      switch (choice) {
        case 1:
          FullDirectoryPrint(run);
          break;
        case 2:
          AbbreviatedPrint(run);
          break;
        case 3:
          SelectivePrint(run);
          break;
        case 4:
          DateSensitivePrint(run);
          break;
        case 5:
          KeySearchPrint(run);
          break;
        default:
          ChangePrintOptions(run);
          break;
      }
      CheckPrintCommand(run);
    } catch (const PrintCancelled&) {
      CancelPrintJob(run);
    }
  }

  StorePrintDate(store);
  const std::string device = run.PrintFileDevice;
  try {
    PrintCode(run, PrinterReset);
    PrintText(run, "\r");
    ReportPrinterStatus(run, device, ClosePrintFile(run));
  } catch (const PrintCancelled&) {
    DropPrintFile(run);
    ReportCancelledJob(run, device);
  }
  NormalCursor(con);
  return 0;
}

}  // namespace qdex
