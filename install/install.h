// QDEXINST, the settings program: a menu of five groups of settings, each
// edited in its own dialogue on the header image of QDEX.DAT and written
// back whole when the dialogue is done. The name index is never written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "store/data_file.h"
#include "store/fixed_text.h"
#include "store/header.h"

namespace qdex {

// The program's state, made in main.
struct Installer {
  Installer(Store& store, Console& con) : CardStore(store), Con(con) {}

  Store& CardStore;
  Console& Con;
  // The settings every dialogue edits: the header image as the open read
  // it, written back whole by StoreHeader.
  DataFileHeader Settings;
  // The first 1024 bytes of QDEX.DAT as read at start-up. The bytes that no
  // setting owns (the reserved tail) go back to the file as they came.
  HeaderBlock OnDisk{};
  // The directory of the pair (QDEX_DIR), empty to search for it.
  std::string PairDirectory;
};

// The whole run: start-up (the pair found or created), the menu loop and the
// end. Gives the exit code.
int RunQdexinst(Installer& inst);

// The menu items.
enum InstallItem {
  kMenuQuit = 0,
  kMenuModem = 1,
  kMenuDialCodes = 2,
  kMenuPrinterCodes = 3,
  kMenuPrintFormat = 4,
  kMenuMisc = 5,
};

// Shows the menu; gives the chosen item 1 to 5, or 0 for Esc.
int InstallMenu(Console& con);

// Dial command, redial interval, initialisation string, COM port and the
// BIOS serial choice; always writes the header.
void ModemControlsDialog(Installer& inst);
// Memory swapping on or off; always writes the header.
void MiscParametersDialog(Installer& inst);
// The 26 extended dialing codes, edited in a working copy: F10 stores and
// writes them, F2 drops every change.
void DialCodeEditor(Installer& inst);
// The eight printer control codes, each asked once; writes the header.
void EditPrinterCodes(Installer& inst);
// The print device and options; writes the header unless Esc left it.
void EditPrintFormat(Installer& inst);

using PrinterCodeText = FixedText<24>;
// One code's three rows at the console cursor: label and current bytes, the
// typed answer, a blank row. An empty answer keeps the code.
void EditPrinterCode(Console& con, std::string_view label, PrinterCodeText& code);
// The code's first bytes (at most 20) as decimal numbers, each followed by a
// blank, at the console cursor.
void ShowCodeBytes(Console& con, const PrinterCodeText& code);
// The numbers of the line, separated by blanks, as the new code: each token
// cut to 6 characters and read as a number gives its low eight bits; other
// tokens add nothing. Numbers beyond the code's 24 bytes are dropped.
void ParseCodeBytes(std::string_view line, PrinterCodeText& code);

// A 16-bit signed number as typed: leading blanks, then an optional sign,
// then digits, hexadecimal after a "$"; nothing may follow the digits.
std::optional<std::int16_t> ReadInteger(std::string_view text);
// The redial interval typed: the number, or 15 when the text is none.
std::int16_t RedialSecondsFromText(std::string_view text);

// Writes Settings as the first 1024 bytes of QDEX.DAT, in one write, and
// makes it durable.
void StoreHeader(Installer& inst);

}  // namespace qdex
