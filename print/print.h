// QDXP, the print utility: the run's state, the page layouts, the five
// print selections, the menu and the run from start-up to its end.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "platform/printer.h"
#include "store/card_record.h"
#include "store/card_walk.h"
#include "store/data_file.h"
#include "store/header.h"

namespace qdex {

// QDXP's messages, and the note while a print waits, stand on the bottom
// row, below the menu and the selections' prompts.
inline constexpr int kPrintMessageRow = kBottomRow;

inline constexpr int kPageSlots = 12;
using PageSlots = std::array<CardRecord, kPageSlots>;
// A page's cards as views of their texts: into the data file's mapped bytes
// while a walk goes on, or into cards held elsewhere.
using PageCards = std::array<PackedFields, kPageSlots>;

// The state of one QDXP run, made in main.
struct PrintRun {
  PrintRun(Store& store, Console& con) : CardStore(store), Con(con) {}

  Store& CardStore;
  Console& Con;
  std::vector<std::string> Arguments;
  // The directory of the pair (QDEX_DIR), empty to search for it.
  std::string PairDirectory;

  // QDEX_PRINT_TEXT=utf-8: the device gets plain UTF-8 text instead of
  // the code page's bytes and the printer codes.
  bool PlainText = false;
  // Where the printed bytes go, and the device name it was opened on.
  std::unique_ptr<PrinterOutput> PrintFile;
  std::string PrintFileDevice;
  // Printed bytes not yet handed to PrintFile.
  std::string Pending;

  // The settings of this run: the header image as the open read it, with
  // the option changes of the session, which are never stored.
  DataFileHeader Settings;
  // The header's printer codes as they were at start-up.
  PrinterCodeTable Codes;
  // The card of underscore lines printed where a page has no card.
  CardRecord BlankForm;
  // Pages printed since the last form feed.
  int PageOnForm = 0;
  // The walk whose mapped bytes the pending text was made from, if any:
  // those bytes are checked intact before the text goes out.
  CardWalk* ReadingFrom = nullptr;
};

// --- Output to PrintFile --------------------------------------------------

// A print job given up with ESC while its print command took nothing; its
// bytes not yet taken are dropped.
struct PrintCancelled {};

void PrintText(PrintRun& run, std::string_view text);
void PrintLineEnd(PrintRun& run);
// Where the file shrank under the walk's mapped bytes, the text not yet
// handed on (which may hold zeros for the lost bytes) is dropped and the
// read error raised.
void DropPendingUnlessIntact(PrintRun& run, const CardWalk& walk);
// The header's code for the printer; nothing in plain text.
void PrintCode(PrintRun& run, PrinterCode code);
// Printed bytes (code page 437) as plain UTF-8 text for any printer or
// editor: each glyph as its character, line ends (CR, LF) and form feeds
// kept, every other control byte (0 to 31, and 127) left out.
std::string PlainPrintText(std::string_view printed);
// Hands the pending bytes to PrintFile (as PlainPrintText in plain text);
// a failing write is fatal. A print
// command that has no room for them is waited for with the keys and the
// screen live: ESC throws PrintCancelled, an ending signal ends the program.
void FlushPrintFile(PrintRun& run);
// FlushPrintFile, then waits in the same way until a print command has read
// every byte it was given (a file has nothing to wait for).
void WaitUntilPrinted(PrintRun& run);

// --- Layouts and pages -----------------------------------------------------

void FillBlankForm(CardRecord& form);
// text followed by blanks up to width; a longer text stays whole.
std::string PadRight(std::string_view text, int width);
// Today as month/day/year, four-digit year, no leading zeros: 3/7/1989.
std::string TodayText();

void PrintBookEntry(PrintRun& run, const PackedFields& card);
void PrintCardEntry(PrintRun& run, const PackedFields& card);
void PrintLabelEntry(PrintRun& run, const PackedFields& card);
void PrintBookEntry(PrintRun& run, const CardRecord& card);
void PrintCardEntry(PrintRun& run, const CardRecord& card);
void PrintLabelEntry(PrintRun& run, const CardRecord& card);
// One entry in the layout of PrintFormat; an empty slot (a card whose last
// name is the blank form's) as EmptyCardTreatment says: 1 LINES the blank
// form of underscore lines, 2 SPACE as many empty lines as the layout has,
// 3 NOTHING nothing at all; any other value prints the blank form.
void PrintEntry(PrintRun& run, const PackedFields& card);
void PrintEntry(PrintRun& run, const CardRecord& card);
// One page: slots 1..count hold cards, the rest of CardsPerPage print as the
// blank form. Advances PageOnForm and feeds the form when it is full.
void PrintPage(PrintRun& run, const PageCards& slots, char letter, int count);
void PrintPage(PrintRun& run, const PageSlots& slots, char letter, int count);
// CardsPerPage as pages use it: 1 to 12 whatever the header holds.
int CardsPerPageOf(const PrintRun& run);

// --- Selections --------------------------------------------------------------

std::string PackedDateText(PackedDate date);

int PrintLetterGroup(PrintRun& run, char letter);
int PrintLetterGroupSince(PrintRun& run, char letter, PackedDate since);

void FullDirectoryPrint(PrintRun& run);
void AbbreviatedPrint(PrintRun& run);
void SelectivePrint(PrintRun& run);
void DateSensitivePrint(PrintRun& run);
void KeySearchPrint(PrintRun& run);

// --- Menu and run -------------------------------------------------------------

// Draws the menu and gives the chosen function, 1 to 6, or 0 for quit.
int PrintMenu(PrintRun& run);
// Menu function 6: the options dialogue for this run, then the device change.
void ChangePrintOptions(PrintRun& run);
// Opens PrintFile on the header's PrintDevice; false when it cannot be opened.
bool OpenPrintFile(PrintRun& run);
// Start-up, the menu loop and the end of the run. Gives the exit code: 0
// after a run, 1 when the print device cannot be opened at start-up.
int RunQdxp(PrintRun& run);

}  // namespace qdex
