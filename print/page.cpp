// The three entry layouts and the page around them. Every printed line ends
// with CR LF; entry lines start with a margin of 7 blanks. And the printed
// bytes handed on to PrintFile, with the wait for a print command.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <span>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/text_utils.h"
#include "platform/cp437.h"
#include "platform/letter_fold.h"
#include "platform/pc_error.h"
#include "print/print.h"

namespace qdex {
namespace {

// Printed bytes are handed on in blocks of about this size.
constexpr std::size_t kFlushSize = 256 * 1024;

constexpr char kMargin[] = "       ";
constexpr std::size_t kLeftColumn = 27;
constexpr std::size_t kNumberWidth = 16;
constexpr std::size_t kLabelWidth = 10;
constexpr int kBookLines = 10;
constexpr int kCardLines = 5;
constexpr int kRuleLength = 66;
constexpr std::string_view kDottedRule =
    "..................................................................";
constexpr std::string_view kDashedRule =
    "------------------------------------------------------------------";
static_assert(kDottedRule.size() == kRuleLength && kDashedRule.size() == kRuleLength);
constexpr std::size_t kLetterIndent = 64;
constexpr std::size_t kDateLineWidth = 64;

constexpr int kFormatCard = 2;
constexpr int kFormatLabel = 3;
constexpr int kTreatmentSpace = 2;
constexpr int kTreatmentNothing = 3;

// Copies a piece of at most kShortPiece bytes with a few fixed-size moves
// (two overlapping halves), not a library call per piece: the layouts
// write many pieces of a few bytes. Reads only the piece's own bytes.
constexpr std::size_t kShortPiece = 32;

[[gnu::always_inline]] inline void CopyShort(char* to, const char* from, std::size_t n) {
  if (n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

constexpr std::array<char, kShortPiece> kShortBlanks = [] {
  std::array<char, kShortPiece> blanks{};
  blanks.fill(' ');
  return blanks;
}();

// An entry's lines put together in a buffer of their own and handed to
// PrintText at once (and whenever the buffer is full): the layouts write
// many short pieces. The buffer has kShortPiece bytes beyond its capacity,
// so that blanks go in as one fixed-size store of kShortPiece and a padded
// text is written over them; only the bytes counted in size_ are handed on.
class EntryLines {
 public:
  explicit EntryLines(PrintRun& run) : run_(run) {}
  PrintRun& Run() const { return run_; }
  EntryLines(const EntryLines&) = delete;
  EntryLines& operator=(const EntryLines&) = delete;
  ~EntryLines() = default;

  // A literal of the layout: its size is known, so it goes in as a few
  // fixed-size moves.
  template <std::size_t N>
  void Put(const char (&text)[N]) {
    static_assert(N >= 1 && N - 1 <= kShortPiece);
    Room(N - 1);
    std::memcpy(End(), text, N - 1);
    size_ += N - 1;
  }
  [[gnu::always_inline]] void Put(std::string_view text) {
    const std::size_t n = text.size();
    if (n <= kShortPiece) {
      Room(n);
      CopyShort(End(), text.data(), n);
      size_ += n;
      return;
    }
    if (!Room(n)) {
      PrintText(run_, text);
      return;
    }
    std::memcpy(End(), text.data(), n);
    size_ += n;
  }
  void Blanks(std::size_t n) {
    if (n <= kShortPiece) {
      InShortBlanks(n, [](char*) {});
      return;
    }
    for (std::size_t part; n > 0; n -= part) {
      part = std::min(n, kCapacity);
      Room(part);
      std::memset(End(), ' ', part);
      size_ += part;
    }
  }
  // Text and blanks up to width; a longer text stays whole. Up to
  // kShortPiece columns the blanks and the text are written in one go.
  void Padded(std::string_view text, std::size_t width) {
    const std::size_t n = text.size();
    if (n > width || width > kShortPiece) {
      Put(text);
      if (n < width) Blanks(width - n);
      return;
    }
    InShortBlanks(width, [&](char* at) { CopyShort(at, text.data(), n); });
  }
  void RightAligned(std::string_view text, std::size_t width) {
    const std::size_t n = text.size();
    if (n > width || width > kShortPiece) {
      if (n < width) Blanks(width - n);
      Put(text);
      return;
    }
    InShortBlanks(width, [&](char* at) { CopyShort(at + (width - n), text.data(), n); });
  }
  // Every letter gets its capital where the code page has one: MÜLLER,
  // not MüLLER.
  void Upper(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t part = std::min(text.size() - at, kCapacity);
      Room(part);
      char* to = End();
      for (std::size_t i = 0; i < part; ++i) to[i] = UpperLetter(text[at + i]);
      size_ += part;
      at += part;
    }
  }
  // Upper and blanks up to width, as Padded.
  void UpperPadded(std::string_view text, std::size_t width) {
    const std::size_t n = text.size();
    if (n > width || width > kShortPiece) {
      Upper(text);
      if (n < width) Blanks(width - n);
      return;
    }
    InShortBlanks(width, [&](char* at) {
      for (std::size_t i = 0; i < n; ++i) at[i] = UpperLetter(text[i]);
    });
  }
  // The header's code for the printer; nothing in plain text.
  // A code's text is held in a fixed array of its own, so the whole array
  // is copied at once and only the code's length counted.
  void Code(PrinterCode code) {
    if (run_.PlainText) return;
    const auto& text = run_.Codes[static_cast<std::size_t>(code)];
    static_assert(sizeof(text.Chars) <= kShortPiece);
    Room(sizeof(text.Chars));
    std::memcpy(End(), text.Chars.data(), sizeof(text.Chars));
    size_ += text.View().size();
  }
  void LineEnd() { Put("\r\n"); }

  // Hands on what the buffer holds.
  void Done() {
    if (size_ == 0) return;
    const std::size_t size = size_;
    size_ = 0;
    PrintText(run_, std::string_view(data_.data(), size));
  }

 private:
  static constexpr std::size_t kCapacity = 4096;

  char* End() { return data_.data() + size_; }

  // Makes room for n bytes, handing on what is there first when needed;
  // false when n bytes never fit.
  // Width columns (at most kShortPiece) of blanks put in as one
  // fixed-size store, then fill writes its text over them at their start.
  template <class Fill>
  [[gnu::always_inline]] void InShortBlanks(std::size_t width, Fill fill) {
    Room(width);
    char* at = End();
    std::memcpy(at, kShortBlanks.data(), kShortPiece);
    fill(at);
    size_ += width;
  }
  [[gnu::always_inline]] bool Room(std::size_t n) {
    if (kCapacity - size_ >= n) return true;
    return HandOnForRoom(n);
  }
  [[gnu::noinline]] bool HandOnForRoom(std::size_t n) {
    Done();
    return n <= kCapacity;
  }

  PrintRun& run_;
  // Not cleared: only the bytes written are ever handed on.
  std::array<char, kCapacity + kShortPiece> data_;
  std::size_t size_ = 0;
};

std::string_view Text(const PackedFields& card, CardField field) {
  return card.Texts[static_cast<std::size_t>(field)];
}

// City, ", " and state.
void Town(EntryLines& lines, const PackedFields& card, std::size_t width) {
  const std::string_view city = Text(card, CardField::City);
  const std::string_view state = Text(card, CardField::State);
  lines.Put(city);
  lines.Put(", ");
  lines.Put(state);
  const std::size_t size = city.size() + 2 + state.size();
  if (size < width) lines.Blanks(width - size);
}

// A telephone (0 to 3) as the book and card layouts show it: the number in
// 16 columns, then its label in parentheses.
void Phone(EntryLines& lines, const PackedFields& card, int k) {
  lines.Padded(Text(card, PhoneNumberField(k)), kNumberWidth);
  lines.Put("(");
  lines.Padded(Text(card, PhoneLabelField(k)), kLabelWidth);
}

// The margin and a left-column text of 27, then the column rule.
void LeftColumn(EntryLines& lines, std::string_view text) {
  lines.Put(kMargin);
  lines.Padded(text, kLeftColumn);
  lines.Put(" | ");
}

// The same with the town as the text.
void TownColumn(EntryLines& lines, const PackedFields& card) {
  lines.Put(kMargin);
  Town(lines, card, kLeftColumn);
  lines.Put(" | ");
}

int EntryHeight(const PrintRun& run) {
  int format = run.Settings.PrintOptions.PrintFormat;
  return format == kFormatCard || format == kFormatLabel ? kCardLines : kBookLines;
}

// A wait for a print command that takes nothing: the screen and the keys
// stay live. After a second without progress a note on row 25 says that
// ESC gives up the job; the row is given back as it was when the wait
// ends.
class CommandWait {
 public:
  explicit CommandWait(PrintRun& run) : run_(run), since_(run.Con.Device.NowMs()) {}
  ~CommandWait() { HideNote(); }
  CommandWait(const CommandWait&) = delete;
  CommandWait& operator=(const CommandWait&) = delete;

  // The command took bytes: the second starts again.
  void Progress() {
    HideNote();
    since_ = run_.Con.Device.NowMs();
  }

  // One step of the wait, on the console's clock. ESC throws
  // PrintCancelled; any other key is refused.
  void Step() {
    Console& con = run_.Con;
    if (!shown_ && con.Device.NowMs() - since_ >= kNoteAfterMs) ShowNote();
    while (KeyWaiting(con)) {
      if (ReadKeyCode(con) == kKeyEsc) {
        run_.Pending.clear();
        throw PrintCancelled{};
      }
      Beep(con);
    }
    const std::int64_t start = con.Device.NowMs();
    run_.PrintFile->WaitForRoom(kStepMs);
    const std::int64_t left = kStepMs - (con.Device.NowMs() - start);
    Delay(con, left > 0 ? static_cast<int>(left) : 0);
  }

 private:
  static constexpr int kNoteAfterMs = 1000;
  static constexpr int kStepMs = 10;
  static constexpr int kNoteRow = kPrintMessageRow;

  void ShowNote() {
    saved_ = SaveScreenRow(run_.Con, kNoteRow);
    ClearArea(run_.Con, FullRow(kNoteRow));
    WriteAt(run_.Con, 1, kNoteRow, AttrText,
            "Print command of " + run_.PrintFileDevice +
                " is not taking the output -- ESC cancels the print job");
    shown_ = true;
  }

  void HideNote() {
    if (!shown_) return;
    RestoreScreenRow(run_.Con, kNoteRow, saved_);
    shown_ = false;
  }

  PrintRun& run_;
  std::int64_t since_;
  bool shown_ = false;
  // Row 25 as it was before the note.
  ScreenRowCells saved_{};
};

}  // namespace

void PrintText(PrintRun& run, std::string_view text) {
  run.Pending.append(text);
  if (run.Pending.size() >= kFlushSize) FlushPrintFile(run);
}

void PrintLineEnd(PrintRun& run) { PrintText(run, "\r\n"); }

void DropPendingUnlessIntact(PrintRun& run, const CardWalk& walk) {
  if (WalkBytesIntact(walk)) return;
  run.Pending.clear();
  CheckWalkIntact(walk);
}

void PrintCode(PrintRun& run, PrinterCode code) {
  // A code's bytes mean something to one kind of printer only; text that
  // any printer takes has none.
  if (run.PlainText) return;
  PrintText(run, run.Codes[static_cast<std::size_t>(code)].View());
}

std::string PlainPrintText(std::string_view printed) {
  std::string text;
  text.reserve(printed.size() + printed.size() / 8);
  for (const char c : printed) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x80) {
      AppendUtf8(text, Cp437ToUnicode(byte));
      continue;
    }
    // Line ends and form feeds stay; other control bytes and the printer
    // codes are left out.
    const bool control = byte < 0x20 || byte == 0x7F;
    if (!control || byte == '\r' || byte == '\n' || byte == '\f') text.push_back(c);
  }
  return text;
}

void FlushPrintFile(PrintRun& run) {
  if (run.Pending.empty()) return;
  if (!run.PrintFile) FailPcError("PrintFile", kErrFileNotOpen);
  // Text made from a file cut short under its mapped bytes never goes out.
  if (run.ReadingFrom) DropPendingUnlessIntact(run, *run.ReadingFrom);
  const std::string plain = run.PlainText ? PlainPrintText(run.Pending) : std::string();
  const std::string& out = run.PlainText ? plain : run.Pending;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(out.data());
  std::span<const std::uint8_t> rest(bytes, out.size());
  CommandWait wait(run);
  for (;;) {
    std::size_t taken = 0;
    const int rc = run.PrintFile->Write(rest, &taken);
    if (rc != 0) {
      run.Pending.clear();
      FailHostError("PrintFile", rc, IoKind::Write);
    }
    rest = rest.subspan(taken);
    if (rest.empty()) break;
    if (taken > 0) wait.Progress();
    wait.Step();
  }
  run.Pending.clear();
}

void WaitUntilPrinted(PrintRun& run) {
  FlushPrintFile(run);
  CommandWait wait(run);
  for (std::size_t unread = run.PrintFile->Unread(); unread > 0;) {
    wait.Step();
    const std::size_t now = run.PrintFile->Unread();
    if (now < unread) wait.Progress();
    unread = now;
  }
}

void FillBlankForm(CardRecord& form) {
  form = BlankCardRecord();
  const std::string name(27, '_');
  form.LastName = name;
  form.FirstName = name;
  form.CareOf = name;
  form.Address1 = name;
  form.Address2 = name;
  form.City = std::string(18, '_');
  form.State = "__";
  form.Zip = std::string(10, '_');
  for (PhoneEntry& phone : form.Phones) {
    phone.Number = "(___)____-_____";
    phone.Label = std::string(10, '_');
  }
  form.Notes[0] = name;
  for (std::size_t i = 1; i < form.Notes.size(); ++i) form.Notes[i] = std::string(34, '_');
  form.Date = PackedDate{0};
}

std::string PadRight(std::string_view text, int width) {
  std::string padded(text);
  if (padded.size() < static_cast<std::size_t>(width)) padded.resize(width, ' ');
  return padded;
}

std::string TodayText() {
  // A page is dated as it is printed; the text is made again only when the
  // clock has moved on.
  thread_local std::time_t made_at = -1;
  thread_local std::string made;
  const std::time_t now = std::time(nullptr);
  if (now == made_at) return made;
  std::tm local{};
  localtime_r(&now, &local);
  made = std::to_string(local.tm_mon + 1) + "/" + std::to_string(local.tm_mday) + "/" +
         std::to_string(local.tm_year + 1900);
  made_at = now;
  return made;
}

namespace {

void BookEntry(EntryLines& lines, const PackedFields& card) {
  lines.Put(kMargin);
  lines.Code(BoldOn);
  lines.UpperPadded(Text(card, CardField::LastName), kLeftColumn);
  lines.Code(BoldOff);
  lines.Put(" | ");
  lines.Code(BoldOn);
  lines.Put("Notes: ");
  lines.Code(BoldOff);
  lines.RightAligned(Text(card, NoteField(0)), 20);
  lines.LineEnd();

  constexpr CardField left[] = {CardField::FirstName, CardField::CareOf, CardField::Address1,
                                CardField::Address2};
  for (std::size_t i = 0; i < std::size(left); ++i) {
    LeftColumn(lines, Text(card, left[i]));
    lines.Put(Text(card, NoteField(static_cast<int>(i) + 1)));
    lines.LineEnd();
  }
  TownColumn(lines, card);
  lines.Put(Text(card, NoteField(5)));
  lines.LineEnd();
  lines.Put(kMargin);
  lines.RightAligned(Text(card, CardField::Zip), kLeftColumn);
  lines.Put(" | ");
  lines.Put(Text(card, NoteField(6)));
  lines.LineEnd();

  for (int first : {0, 1}) {
    lines.Put(kMargin);
    Phone(lines, card, first);
    lines.Put(")   ");
    Phone(lines, card, first + 2);
    lines.Put(")");
    lines.LineEnd();
  }
  lines.LineEnd();
}

void CardEntry(EntryLines& lines, const PackedFields& card) {
  lines.Put(kMargin);
  lines.Code(BoldOn);
  lines.Upper(Text(card, CardField::LastName));
  lines.Code(BoldOff);
  if (!Text(card, CardField::FirstName).empty()) {
    lines.Put(", ");
    lines.Put(Text(card, CardField::FirstName));
  }
  lines.LineEnd();

  constexpr CardField left[] = {CardField::CareOf, CardField::Address1, CardField::Address2};
  for (std::size_t i = 0; i < std::size(left) + 1; ++i) {
    if (i < std::size(left)) {
      LeftColumn(lines, Text(card, left[i]));
    } else {
      TownColumn(lines, card);
    }
    Phone(lines, card, static_cast<int>(i));
    // The second telephone's line ends with three blanks after its ")".
    lines.Put(i == 1 ? ")   " : ")");
    lines.LineEnd();
  }
}

void LabelEntry(EntryLines& lines, const PackedFields& card) {
  lines.Put(kMargin);
  if (!Text(card, CardField::FirstName).empty()) {
    lines.Put(Text(card, CardField::FirstName));
    lines.Put(" ");
  }
  lines.Put(Text(card, CardField::LastName));
  lines.LineEnd();

  if (!Text(card, CardField::CareOf).empty()) {
    lines.Put(kMargin);
    lines.Put("c/o ");
    lines.Put(Text(card, CardField::CareOf));
  }
  lines.LineEnd();

  lines.Put(kMargin);
  lines.Put(Text(card, CardField::Address1));
  lines.LineEnd();

  auto town_line = [&] {
    lines.Put(kMargin);
    lines.Put(Text(card, CardField::City));
    lines.Put(",  ");
    lines.Put(Text(card, CardField::State));
    lines.Put("  ");
    lines.Put(Text(card, CardField::Zip));
    lines.LineEnd();
  };
  if (!Text(card, CardField::Address2).empty()) {
    lines.Put(kMargin);
    lines.Put(Text(card, CardField::Address2));
    lines.LineEnd();
    town_line();
  } else {
    town_line();
    lines.LineEnd();
  }
}

void EmptyLines(EntryLines& lines, int n) {
  for (int i = 0; i < n; ++i) lines.LineEnd();
}

// One entry, as PrintEntry.
void Entry(EntryLines& lines, const PackedFields& card) {
  const PrintRun& run = lines.Run();
  if (Text(card, CardField::LastName) == run.BlankForm.LastName.View()) {
    switch (run.Settings.PrintOptions.EmptyCardTreatment) {
      case kTreatmentSpace:
        EmptyLines(lines, EntryHeight(run));
        return;
      case kTreatmentNothing:
        return;
      default:
        break;  // LINES: the form of underscore lines, to fill in by hand
    }
  }
  switch (run.Settings.PrintOptions.PrintFormat) {
    case kFormatCard:
      CardEntry(lines, card);
      break;
    case kFormatLabel:
      LabelEntry(lines, card);
      break;
    default:
      BookEntry(lines, card);
      break;
  }
}

// One page, as PrintPage.
void Page(EntryLines& lines, const PageCards& slots, char letter, int count) {
  PrintRun& run = lines.Run();
  const PrintOptionSet& options = run.Settings.PrintOptions;
  const bool rules = options.DividingLines != 0;
  if (rules) {
    lines.Put(kMargin);
    lines.Put(kDottedRule);
    lines.LineEnd();
  }
  lines.LineEnd();
  if (options.InitialLetterAtTop != 0) {
    lines.Blanks(kLetterIndent);
    lines.Code(BoldOn);
    lines.Code(ExpandedOn);
    const char initial = UpperLetter(letter);  // the group of "å" is headed "Å"
    lines.Put(std::string_view(&initial, 1));
    lines.Code(ExpandedOff);
    lines.Code(BoldOff);
    lines.LineEnd();
  }
  const int per_page = CardsPerPageOf(run);
  // The blank form's views, made only for a page that has an empty slot.
  std::optional<PackedFields> blank_form;
  for (int i = 1; i <= per_page; ++i) {
    lines.LineEnd();
    if (i <= count) {
      Entry(lines, slots[static_cast<std::size_t>(i - 1)]);
    } else {
      if (!blank_form) blank_form = FieldsOfCard(run.BlankForm);
      Entry(lines, *blank_form);
    }
    if (rules) {
      lines.Put(kMargin);
      lines.Put(kDashedRule);
      lines.LineEnd();
    } else {
      lines.LineEnd();
    }
  }
  if (options.PrintFormat != kFormatLabel) {
    lines.RightAligned(TodayText(), kDateLineWidth);
    lines.LineEnd();
  }
  if (rules) {
    lines.Put(kMargin);
    lines.Put(kDottedRule);
    lines.LineEnd();
  }
  ++run.PageOnForm;
  // With no pages per form the form is never fed.
  if (options.PagesPerForm != 0 && run.PageOnForm == options.PagesPerForm) {
    lines.Put("\f");
    lines.LineEnd();
    run.PageOnForm = 0;
  } else {
    EmptyLines(lines, std::max<int>(options.BlankLinesBetweenPages, 0));
  }
}

}  // namespace

void PrintBookEntry(PrintRun& run, const PackedFields& card) {
  EntryLines lines(run);
  BookEntry(lines, card);
  lines.Done();
}
void PrintCardEntry(PrintRun& run, const PackedFields& card) {
  EntryLines lines(run);
  CardEntry(lines, card);
  lines.Done();
}
void PrintLabelEntry(PrintRun& run, const PackedFields& card) {
  EntryLines lines(run);
  LabelEntry(lines, card);
  lines.Done();
}

void PrintBookEntry(PrintRun& run, const CardRecord& card) {
  PrintBookEntry(run, FieldsOfCard(card));
}
void PrintCardEntry(PrintRun& run, const CardRecord& card) {
  PrintCardEntry(run, FieldsOfCard(card));
}
void PrintLabelEntry(PrintRun& run, const CardRecord& card) {
  PrintLabelEntry(run, FieldsOfCard(card));
}

void PrintEntry(PrintRun& run, const PackedFields& card) {
  EntryLines lines(run);
  Entry(lines, card);
  lines.Done();
}

void PrintEntry(PrintRun& run, const CardRecord& card) { PrintEntry(run, FieldsOfCard(card)); }

int CardsPerPageOf(const PrintRun& run) {
  return std::clamp<int>(run.Settings.PrintOptions.CardsPerPage, 1, kPageSlots);
}

void PrintPage(PrintRun& run, const PageSlots& slots, char letter, int count) {
  PageCards cards;
  for (std::size_t i = 0; i < cards.size(); ++i) cards[i] = FieldsOfCard(slots[i]);
  PrintPage(run, cards, letter, count);
}

void PrintPage(PrintRun& run, const PageCards& slots, char letter, int count) {
  EntryLines lines(run);
  Page(lines, slots, letter, count);
  lines.Done();
}

}  // namespace qdex
