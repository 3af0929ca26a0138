// The five print functions of the menu: which cards go onto which pages.
// They walk the cards in name order with the store's fast card walk and
// report their progress at the console cursor.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/console_output.h"
#include "console/field_editor.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/text_utils.h"
#include "platform/letter_fold.h"
#include "print/print.h"
#include "store/card_ops.h"
#include "store/card_walk.h"
#include "store/date_text.h"
#include "store/name_index.h"

namespace qdex {
namespace {

// Below the menu, from row 19 to the row above the message row: the
// selections' questions, at the prompt column of their rows, and their
// progress lines, centred on the top one.
constexpr int kPromptColumn = 20;
constexpr int kProgressRow = 19;
constexpr int kDateRow = kProgressRow;
constexpr int kLettersRow = 21;
constexpr int kTagRow = kLettersRow;
constexpr ScreenArea kPromptArea = FullRows(kProgressRow, kPrintMessageRow - 1);

constexpr std::size_t kMaxLetters = 25;
constexpr int kLettersColumn = 44;  // where the first typed letter goes
constexpr KeyCode kEntryExitKeys[] = {kKeyEnter, kKeyEsc, kKeyListEnd};
constexpr int kTypedDateWidth = 8;
constexpr std::size_t kCharacterCount = 256;

// How one letter group's walk ended.
struct GroupEnd {
  int Pages = 0;
  bool Wrapped = false;  // the walk went past the last card
};

void WriteCodes(PrintRun& run) {
  PrintCode(run, PrinterInit);
  PrintCode(run, CondensedOn);
  PrintCode(run, EightLpiOn);
}

bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }

// A page's cards as the walk gave them: views into the mapped file, or,
// where the walk reads card by card into a buffer that the next read
// overwrites, views into copies held here.
struct WalkPage {
  PageCards Cards;
  std::array<CardRecord, kPageSlots> Held;
};

// The walk's current card into slot i of the page; fields, when given, are
// that card's bytes as SplitPackedCard read them.
const PackedFields& TakeWalkCard(CardWalk& walk, WalkPage& page, std::size_t i,
                                 const PackedFields* fields = nullptr) {
  const std::span<const std::uint8_t> bytes = WalkCardBytes(walk);
  if (walk.Mapped) {
    page.Cards[i] = fields ? *fields : SplitPackedCard(bytes);
    CheckWalkIntact(walk);
  } else {
    DecodeCardInto(bytes, page.Held[i]);
    page.Cards[i] = FieldsOfCard(page.Held[i]);
  }
  return page.Cards[i];
}

// While a page is made from the walk's mapped bytes, no text of it goes out
// unless those bytes were the file's.
class ReadingFromWalk {
 public:
  ReadingFromWalk(PrintRun& run, CardWalk& walk) : run_(run), was_(run.ReadingFrom) {
    run.ReadingFrom = &walk;
  }
  ~ReadingFromWalk() { run_.ReadingFrom = was_; }
  ReadingFromWalk(const ReadingFromWalk&) = delete;
  ReadingFromWalk& operator=(const ReadingFromWalk&) = delete;

 private:
  PrintRun& run_;
  CardWalk* was_;
};

// A page of the walk's cards; the bytes it was made from are checked once
// it is made.
void PrintWalkPage(PrintRun& run, CardWalk& walk, const WalkPage& page, char letter, int count) {
  PrintPage(run, page.Cards, letter, count);
  DropPendingUnlessIntact(run, walk);
}

// Cards whose key begins with letter, from the first live entry with it;
// with since, only cards stored after that day.
GroupEnd PrintGroup(PrintRun& run, CardWalk& walk, char letter, std::optional<PackedDate> since) {
  Store& store = run.CardStore;
  WriteCodes(run);
  GroupEnd end;
  auto slots = std::make_unique<WalkPage>();
  const ReadingFromWalk reading(run, walk);
  const int per_page = CardsPerPageOf(run);
  int fill = 1;
  // Holes are never printed: the group starts at its first live card.
  if (!FindLiveEntry(store, std::string(1, letter))) {
    if (since || IsLetter(letter)) {
      PrintPage(run, slots->Cards, letter, 0);
      end.Pages = 1;
    }
    return end;
  }
  const char upper = UpperChar(letter);
  for (;;) {
    std::string_view key = store.Index().CurrentEntry().Key.View();
    if (key.empty() || key[0] != upper) break;
    const PackedFields& slot = TakeWalkCard(walk, *slots, static_cast<std::size_t>(fill - 1));
    if (!since || slot.Date > *since) {
      if (++fill > per_page) {
        PrintWalkPage(run, walk, *slots, letter, per_page);
        ++end.Pages;
        fill = 1;
        Pulse(run.Con);
      }
    }
    if (!WalkToNextCard(walk)) {
      end.Wrapped = true;
      break;
    }
  }
  if (fill > 1) {
    PrintWalkPage(run, walk, *slots, letter, fill - 1);
    ++end.Pages;
  }
  return end;
}

// "Printing pages for X..." and the like.
void WriteGroupStart(Console& con, std::string_view label, char letter) {
  std::string text(label);
  text.push_back(letter);
  text.append("...");
  Write(con, text);
}

void WritePageReport(Console& con, int pages) {
  if (pages == 1) {
    WriteLine(con, " 1 page.");
  } else {
    std::string text(" ");
    text.append(std::to_string(pages));
    text.append(" pages.");
    WriteLine(con, text);
  }
}

// One key, whatever it is; both halves of an extended key.
void WaitForAnyKey(Console& con) {
  ReadKeyboardChar(con);
  if (con.PendingScan != 0) ReadKeyboardChar(con);
}

char FirstKeyChar(Store& store) {
  std::string_view key = store.Index().CurrentEntry().Key.View();
  return key.empty() ? ' ' : key[0];
}

// Groups from the first card on, each begun by the first card after the
// previous group, until the walk has passed the last card.
void PrintEveryGroup(PrintRun& run, const char* label, std::optional<PackedDate> since) {
  Console& con = run.Con;
  Store& store = run.CardStore;
  CardWalk walk(store);
  if (!WalkToFirstCard(walk)) return;
  for (;;) {
    const char letter = FirstKeyChar(store);
    const NodeRef started = store.Index().Current;
    WriteGroupStart(con, label, letter);
    GroupEnd end = PrintGroup(run, walk, letter, since);
    WritePageReport(con, end.Pages);
    if (end.Wrapped) break;
    // A key that does not begin with its own upper-cased first character
    // (a damaged index) would begin the same group for ever.
    if (store.Index().Current == started && !WalkToNextCard(walk)) break;
  }
}

void ShowLetters(Console& con, const std::string& letters) {
  // The letters, and what of them went on onto the next row.
  ClearArea(con, {kLettersColumn, kLettersRow, kScreenColumns, kLettersRow});
  ClearArea(con, FullRow(kLettersRow + 1));
  GoToXY(con, kLettersColumn, kLettersRow);
  for (char c : letters) {
    Write(con, std::string_view(&c, 1));
    Write(con, ", ");
  }
}

// The searched texts of a card: names, c/o, city and the first note line,
// each followed by ";", and the other six note lines joined by ";". Read
// from the packed record's fields where they stand, so that only matching
// cards are decoded.
bool HasFoldedTag(const PackedFields& card, std::string_view folded_tag) {
  auto text = [&card](CardField field) { return card.Texts[static_cast<std::size_t>(field)]; };
  // The empty field at the end stands for the ";" after the note line.
  const std::string_view first[] = {text(CardField::LastName), text(CardField::FirstName),
                                    text(CardField::CareOf),   text(CardField::City),
                                    text(NoteField(0)),        std::string_view()};
  std::array<std::string_view, kNoteLines - 1> second;
  for (int i = 1; i < kNoteLines; ++i) {
    second[static_cast<std::size_t>(i - 1)] = text(NoteField(i));
  }
  return FoldedKeyInOrderedFields(first, folded_tag) ||
         FoldedKeyInOrderedFields(second, folded_tag);
}

std::string_view WithoutOuterBlanks(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') + 1 - begin);
}

char PageLetterOf(const PackedFields& card) {
  std::string_view last = card.Texts[static_cast<std::size_t>(CardField::LastName)];
  return last.empty() ? ' ' : UpperChar(last[0]);
}

void ShowPrinting(Console& con, const PackedFields& card, std::uint8_t attr) {
  // The line is made again at every page: its buffer is kept, not made
  // anew each time.
  thread_local std::string text;
  text = "  Printing ";
  text.append(card.Texts[static_cast<std::size_t>(CardField::LastName)]);
  text.append(", ");
  text.append(card.Texts[static_cast<std::size_t>(CardField::FirstName)]);
  ClearArea(con, FullRow(kProgressRow));
  WriteAt(con, kCentred, kProgressRow, attr, text);
}

}  // namespace

std::string PackedDateText(PackedDate date) {
  const int v = date.Value;
  return std::to_string((v % 360) / 32) + "/" + std::to_string((v % 360) % 32) + "/" +
         std::to_string(v / 360);
}

int PrintLetterGroup(PrintRun& run, char letter) {
  CardWalk walk(run.CardStore);
  return PrintGroup(run, walk, letter, std::nullopt).Pages;
}

int PrintLetterGroupSince(PrintRun& run, char letter, PackedDate since) {
  CardWalk walk(run.CardStore);
  return PrintGroup(run, walk, letter, since).Pages;
}

void FullDirectoryPrint(PrintRun& run) {
  Console& con = run.Con;
  Store& store = run.CardStore;
  ClearScreen(con);
  CardWalk walk(store);
  unsigned char start = 'A';
  if (WalkToFirstCard(walk)) {
    CardRecord first;
    ReadWalkCard(walk, first);
    std::string_view last = first.LastName.View();
    if (!last.empty()) {
      const auto initial = static_cast<unsigned char>(UpperChar(last[0]));
      if (initial < 'A') start = initial;
    }
  }
  std::array<bool, kCharacterCount> walked{};
  for (int c = start; c <= 'Z'; ++c) {
    // The characters between the digits and the letters are skipped.
    if (c > '9' && c < 'A') c = 'A';
    walked[static_cast<std::size_t>(c)] = true;
    const char letter = static_cast<char>(c);
    WriteGroupStart(con, "Printing pages for ", letter);
    WritePageReport(con, PrintGroup(run, walk, letter, std::nullopt).Pages);
  }
  // Then every card the walk did not reach: names that begin after Z in the
  // card character set (accented letters and the like), between the digits
  // and the letters, or with a blank (no last name). One group for each
  // such first character that has cards, in key order, and no empty page.
  for (std::size_t c = 0; c < kCharacterCount; ++c) {
    if (walked[c]) continue;
    const char letter = static_cast<char>(static_cast<unsigned char>(c));
    if (!FindLiveEntry(store, std::string(1, letter))) continue;
    WriteGroupStart(con, "Printing pages for ", letter);
    WritePageReport(con, PrintGroup(run, walk, letter, std::nullopt).Pages);
  }
  WriteLine(con);
  Write(con, "Print job complete.  Press any key to continue...");
  WaitForAnyKey(con);
}

void AbbreviatedPrint(PrintRun& run) {
  Console& con = run.Con;
  ClearScreen(con);
  PrintEveryGroup(run, "Printing pages for ", std::nullopt);
  Write(con, "Print job finished -- press any key...");
  WaitForAnyKey(con);
}

void SelectivePrint(PrintRun& run) {
  Console& con = run.Con;
  ClearArea(con, kPromptArea);
  std::string letters;
  GoToXY(con, kPromptColumn, kLettersRow);
  NormalCursor(con);
  Write(con, "Enter up to 25 letters: ");
  for (bool entering = true; entering;) {
    const char c = UpperChar(static_cast<char>(ReadKeyboardChar(con)));
    if (IsLetter(c)) {
      if (letters.size() >= kMaxLetters) {
        Write(con, "\a");  // the list is full
        continue;
      }
      Write(con, std::string_view(&c, 1));
      Write(con, ", ");
      letters.push_back(c);
    } else if (c == kKeyBackspace) {
      if (letters.empty()) {
        Write(con, "\a");
      } else {
        letters.pop_back();
        ShowLetters(con, letters);
      }
    } else if (c == kKeyEsc) {
      // An extended key is ESC and its scan code: both halves end here.
      if (con.PendingScan != 0) ReadKeyboardChar(con);
      return;
    } else if (c == kKeyEnter) {
      entering = false;
    }
  }
  ClearScreen(con);
  CardWalk walk(run.CardStore);
  for (char letter : letters) {
    WriteGroupStart(con, "Printing pages for ", letter);
    WritePageReport(con, PrintGroup(run, walk, letter, std::nullopt).Pages);
  }
  PrintText(run, "\f");
  PrintLineEnd(run);
  WriteLine(con);
  Write(con, "Print job finished -- press any key...");
  WaitForAnyKey(con);
}

void DateSensitivePrint(PrintRun& run) {
  Console& con = run.Con;
  ClearArea(con, FullRows(kDateRow, kDateRow + 1));
  HeaderBlock block{};
  ReadHeader(run.CardStore, block);
  const PackedDate last_print{static_cast<std::uint16_t>(
      block[header_offset::LastPrintDate] | (block[header_offset::LastPrintDate + 1] << 8))};
  // The field holds 8 characters.
  const std::string offered =
      PackedDateText(last_print).substr(0, static_cast<std::size_t>(kTypedDateWidth));
  std::string text = offered;
  GoToXY(con, kPromptColumn, kDateRow);
  SetInsertMode(con, false);
  Write(con, "Enter date of last print: ");
  const int column = CursorColumn(con);
  PackedDate since = last_print;
  for (;;) {
    GoToXY(con, column, kDateRow);
    if (EditLine(con, text, kTypedDateWidth, AttrInput, kEntryExitKeys) == kKeyEsc) return;
    // Taken as offered, the date is the date of last print itself, whose
    // text may be cut to the field or not read back as a date (a day of
    // late autumn splits into month 0 of the next year).
    if (text == offered) break;
    if (std::optional<PackedDate> typed = ParsePackedDate(WithoutOuterBlanks(text))) {
      since = *typed;
      break;
    }
    Write(con, "\a");
    ClearArea(con, FullRow(kPrintMessageRow));
    WriteAt(con, kCentred, kPrintMessageRow, AttrData,
            "ERROR: Enter a date as month/day/year, RETURN, or ESC");
  }
  text = PackedDateText(since);

  ClearScreen(con);
  Write(con, "Printing all cards modified since " + text);
  WriteLine(con);
  WriteLine(con);
  PrintEveryGroup(run, "Printing updates for ", since);
  Write(con, "Print job complete -- press any key ... ");
  WriteLine(con);
  WaitForAnyKey(con);
}

void KeySearchPrint(PrintRun& run) {
  Console& con = run.Con;
  Store& store = run.CardStore;
  int fill = 1;
  ClearArea(con, FullRows(kProgressRow, kTagRow + 1));
  GoToXY(con, kPromptColumn, kTagRow);
  Write(con, "Enter search tag: ");
  std::string tag;
  if (EditLine(con, tag, 29, AttrInput, kEntryExitKeys) == kKeyEsc) {
    ClearScreen(con);
    return;
  }
  ClearArea(con, FullRow(kProgressRow + 1));
  WriteAt(con, kCentred, kProgressRow, AttrText, "Searching...");
  // Letters compare without case and without their accents.
  const std::string folded_tag = FoldText(tag);

  CardWalk walk(store);
  const bool any = WalkToFirstCard(walk);
  WriteCodes(run);
  if (!any) return;
  auto slots = std::make_unique<WalkPage>();
  const ReadingFromWalk reading(run, walk);
  const int per_page = CardsPerPageOf(run);
  // "Searching..." stands on the progress row again after each page
  // report. The screen goes out only at a pulse, at the end, or while a
  // page waits for the print command (with its report on the row), so the
  // text is put back only before one of those: a page report clears the
  // whole row, and would replace it unseen.
  bool searching_shown = true;
  auto show_searching = [&] {
    if (searching_shown) return;
    ClearArea(con, FullRow(kProgressRow));
    WriteAt(con, kCentred, kProgressRow, AttrText, "Searching...");
    searching_shown = true;
  };
  // The clock is read every few hundred cards, not at each: the screen
  // still goes out every 100 ms.
  constexpr unsigned kCardsBetweenPulses = 256;
  unsigned cards_since_pulse = 0;
  bool printing_page = false;
  try {
    do {
      // An empty tag is in every card: its fields need no look before the
      // card is taken for its page.
      const auto slot = static_cast<std::size_t>(fill - 1);
      bool taken = false;
      if (folded_tag.empty()) {
        TakeWalkCard(walk, *slots, slot);
        taken = true;
      } else if (const std::span<const std::uint8_t> bytes = WalkCardBytes(walk);
                 PackedCardMayHold(bytes, folded_tag)) {
        const PackedFields fields = SplitPackedCard(bytes);
        if (HasFoldedTag(fields, folded_tag)) {
          TakeWalkCard(walk, *slots, slot, &fields);
          taken = true;
        }
      }
      if (taken && ++fill > per_page) {
        printing_page = true;
        ShowPrinting(con, slots->Cards[slot], AttrText);
        PrintWalkPage(run, walk, *slots, PageLetterOf(slots->Cards[0]), per_page);
        printing_page = false;
        fill = 1;
        searching_shown = false;
      }
      if (++cards_since_pulse % kCardsBetweenPulses == 0) {
        show_searching();
        Pulse(con);
      }
    } while (WalkToNextCard(walk));
  } catch (...) {
    // An error after a page leaves the screen as it was with the text back.
    if (!printing_page) show_searching();
    throw;
  }
  show_searching();
  if (fill > 1) {
    ShowPrinting(con, slots->Cards[0], AttrAlert);
    PrintWalkPage(run, walk, *slots, PageLetterOf(slots->Cards[0]), fill - 1);
  }
}

}  // namespace qdex
