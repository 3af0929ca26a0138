// The printer control codes: shown and typed as decimal byte values.
#include <algorithm>
#include <string>

#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/line_input.h"
#include "console/screen.h"
#include "install/install.h"
#include "install/install_internal.h"

namespace qdex {
namespace {

constexpr std::size_t kShownBytes = 20;
constexpr std::size_t kTokenLength = 6;
constexpr int kAnswerLength = 80;

struct CodeQuestion {
  std::string_view Label;
  PrinterCode Code;
};

// The editor's own order: the codes sent around a print job first, then
// those inside the text.
constexpr CodeQuestion kFirstScreen[] = {
    {"RESET        : ", PrinterReset},
    {"PRINTER INIT : ", PrinterInit},
    {"CONDENSED ON : ", CondensedOn},
    {"EIGHT LPI ON : ", EightLpiOn},
};
constexpr CodeQuestion kSecondScreen[] = {
    {"BOLDFACE ON  : ", BoldOn},
    {"BOLDFACE OFF : ", BoldOff},
    {"EXPANDED ON  : ", ExpandedOn},
    {"EXPANDED OFF : ", ExpandedOff},
};

}  // namespace

void ShowCodeBytes(Console& con, const PrinterCodeText& code) {
  const std::string_view bytes = code.View();
  for (std::size_t i = 0; i < std::min(bytes.size(), kShownBytes); ++i) {
    Write(con, std::to_string(static_cast<std::uint8_t>(bytes[i])) + " ");
  }
}

void ParseCodeBytes(std::string_view line, PrinterCodeText& code) {
  std::string bytes;
  while (!line.empty()) {
    const std::size_t blank = line.find(' ');
    const std::string_view token = line.substr(0, blank);
    line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
    const std::optional<std::int16_t> number = ReadInteger(token.substr(0, kTokenLength));
    // A code holds 24 bytes; numbers after them are dropped, so the code
    // that follows in the header is never touched.
    if (number && bytes.size() < PrinterCodeText::Capacity) {
      bytes.push_back(static_cast<char>(static_cast<std::uint16_t>(*number) & 0xFF));
    }
  }
  StoreText(code, bytes);
}

void EditPrinterCode(Console& con, std::string_view label, PrinterCodeText& code) {
  Write(con, label);
  ShowCodeBytes(con, code);
  WriteLine(con);
  Write(con, "New code     : ");
  const std::string line = ReadLine(con, kAnswerLength);
  if (!line.empty()) ParseCodeBytes(line, code);
  WriteLine(con);
}

void EditPrinterCodes(Installer& inst) {
  Console& con = inst.Con;
  PrinterCodeTable& codes = inst.Settings.PrinterCodes;
  DrawDialogTitle(con, " P R I N T E R   C O N T R O L   C O D E S ");
  GoToXY(con, 1, kFirstTextRow);
  Write(con, "Enter the printer control codes as decimal ASCII numbers, ");
  WriteLine(con);
  Write(con, "putting a blank space between each one. ");
  WriteLine(con);
  WriteLine(con);
  for (const CodeQuestion& q : kFirstScreen) EditPrinterCode(con, q.Label, codes[q.Code]);
  // The second screen of questions takes the place of the first, below the
  // explanation.
  ClearArea(con, FullRows(kFirstTextRow + 2, kBottomRow));
  GoToXY(con, 1, kFirstTextRow + 3);
  for (const CodeQuestion& q : kSecondScreen) EditPrinterCode(con, q.Label, codes[q.Code]);
  GoToXY(con, 1, 24);
  StoreHeader(inst);
  Write(con, "Changes recorded.  Press any key...");
  ReadKeyCode(con);
  ClearScreen(con);
}

}  // namespace qdex
