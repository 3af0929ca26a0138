// qdex --export, --find and --lookup: the store read without a terminal.
#include "browser/script_commands.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "contacts/cp437_text.h"
#include "contacts/csv.h"
#include "contacts/phone_lookup.h"
#include "contacts/vcard.h"
#include "contacts/vcard_dir.h"
#include "platform/ascii_text.h"
#include "platform/data_directory.h"
#include "platform/letter_fold.h"
#include "platform/pc_error.h"
#include "platform/program_flags.h"
#include "store/card_walk.h"
#include "store/name_index.h"

namespace qdex {
namespace {

constexpr std::string_view kExportOption = "--export";
constexpr std::string_view kFindOption = "--find";
constexpr std::string_view kLookupOption = "--lookup";
// --export vcard-dir DIR
constexpr std::string_view kVcardDirFormat = "vcard-dir";

// Output is gathered and handed on in blocks of about this size.
constexpr std::size_t kOutputBlock = 256 * 1024;

std::string HostErrorText(int error) { return std::strerror(error); }

// Every live card in name order whose record, looked at where it stands in
// the data file, is wanted; only those are decoded and visited.
template <typename Wanted, typename Visit>
void ForEachCardInNameOrder(Store& store, Wanted wanted, Visit visit) {
  CardWalk walk(store);
  // One record serves the whole walk: each wanted card is read over the one before, so visit must
  // use or copy it before returning.
  CardRecord card;
  for (bool more = WalkToFirstCard(walk); more; more = WalkToNextCard(walk)) {
    if (!wanted(WalkCardBytes(walk))) continue;
    ReadWalkCard(walk, card);
    visit(card);
  }
}

bool EveryCard(std::span<const std::uint8_t>) { return true; }

// Searches from the back, so "12-34 a" gives '4'. A text without a digit gives the null character,
// not '0', and so equals only another text without one.
char LastDigit(std::string_view text) {
  for (std::size_t i = text.size(); i > 0; --i) {
    if (text[i - 1] >= '0' && text[i - 1] <= '9') return text[i - 1];
  }
  return 0;
}

// The stream's state is not looked at here: after a failed write the later ones do nothing, and
// RunScriptCommand tests the stream once at the end.
void Flush(std::string& buffer, std::ostream& out) {
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  buffer.clear();
}

// "--find TEXT" or "--find=TEXT": the option's name and its value, if any.
struct Option {
  // Points into the first argument, so the argument vector must outlive the Option unchanged.
  std::string_view Name;
  std::optional<std::string> Value;
};

// Needs at least one argument, as front() is unchecked. Only the first '=' splits: "--find=a=b"
// gives the value "a=b". "--find=" gives an empty value, a lone "--find" none.
Option SplitOption(const std::vector<std::string>& arguments) {
  Option option;
  std::string_view first = arguments.front();
  if (std::size_t eq = first.find('='); eq != std::string_view::npos) {
    option.Name = first.substr(0, eq);
    option.Value = std::string(first.substr(eq + 1));
  } else {
    option.Name = first;
    if (arguments.size() > 1) option.Value = arguments[1];
  }
  return option;
}

void Usage(std::ostream& err) { err << UsageText("qdex"); }

// The name, the number that matched and its label as fields of their own
// (the label's field empty when it has none), then the card's other
// telephones as FindLine writes them.
std::string LookupLine(const CardRecord& card, int matched) {
  const PhoneEntry& hit = card.Phones[static_cast<std::size_t>(matched)];
  // The matched entry is blanked in a copy, so that FindLine does not write that number again and
  // the caller's card stays as it was.
  CardRecord others = card;
  others.Phones[static_cast<std::size_t>(matched)] = PhoneEntry{};
  std::string line = FindLine(others);
  // A name holds no tab: its bytes are written as their glyphs.
  const std::size_t name_end = std::min(line.find('\t'), line.size());
  // The two fields go between the name and the rest. Had FindLine written no tab, the position is
  // the line's length, and this appends instead of throwing.
  line.insert(name_end,
              '\t' + Cp437ToUtf8(hit.Number.View()) + '\t' + Cp437ToUtf8(hit.Label.View()));
  return line;
}

}  // namespace

bool IsScriptCommand(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return false;
  std::string_view name = arguments.front();
  // Without a '=' find gives npos and substr keeps the whole name, so "--find" and "--find=ann"
  // pass the same test.
  name = name.substr(0, name.find('='));
  return name == kExportOption || name == kFindOption || name == kLookupOption;
}

std::string OpenStoreForReading(Store& store, const std::string& data_name,
                                const std::string& index_name) {
  const ReadOnlyOpen opened = OpenStoreReadOnly(store, data_name, index_name);
  const std::string& path = opened.Path;
  // Only None leaves the switch, for the empty text that means success; each refusal returns its
  // own message.
  switch (opened.Refusal) {
    case ReadOnlyRefusal::None:
      break;
    case ReadOnlyRefusal::NoDataFile:
      // A name with its directory was looked for there only.
      if (path.find('/') != std::string::npos) return "no card file " + path;
      return "no card file " + path + " here or on PATH";
    case ReadOnlyRefusal::PackPending:
      return "a pack of " + path + " is under way or was cut short; start qdex to finish it";
    case ReadOnlyRefusal::NoIndexFile:
      return "no index file " + index_name + " next to " + path;
    case ReadOnlyRefusal::NotRegularFile:
      return path + " is not a regular file";
    case ReadOnlyRefusal::CannotOpen:
      return "cannot open " + path + ": " + HostErrorText(opened.HostErrno);
    case ReadOnlyRefusal::CannotRead:
      return "cannot read " + path + ": " + HostErrorText(opened.HostErrno);
    case ReadOnlyRefusal::TooShort:
      return path + " is too short to be a card file";
    case ReadOnlyRefusal::IndexTooLarge:
      return "not enough memory for the index " + path;
  }
  return {};
}

void ExportCards(Store& store, ExportFormat format, std::ostream& out) {
  std::string buffer;
  // The size is tested only before a card is added, so the buffer runs past 262144 bytes by part
  // of a card. The extra 4096 usually spare a reallocation; a longer card merely makes the string
  // grow.
  buffer.reserve(kOutputBlock + 4096);
  // Comes before the walk, so that a store without cards still gives the header, through the last
  // Flush.
  if (format == ExportFormat::Csv) AppendCsvHeader(buffer);
  // A card's date is written as a day not after today.
  const CalendarDate today = TodayDate();
  VcardExportWriter vcards(today, TreeSize(store.Index()));
  // Each card is written from its record's bytes where they stand; a block
  // goes out only once the walk has gone on, which finds a file cut short
  // under the cards already written.
  CardWalk walk(store);
  for (bool more = WalkToFirstCard(walk); more; more = WalkToNextCard(walk)) {
    if (buffer.size() >= kOutputBlock) Flush(buffer, out);
    const PackedFields card = SplitPackedCard(WalkCardBytes(walk));
    if (format == ExportFormat::Vcard) {
      vcards.Append(buffer, card);
    } else {
      AppendCsvCard(buffer, card, today);
    }
  }
  Flush(buffer, out);
}

bool ExportCardsToDirectory(Store& store, const std::string& directory, std::ostream& out,
                            std::ostream& err) {
  VcardDirExport vdir;
  // No card is added unless Begin succeeds; its problem ends the export with no summary on out.
  if (std::string problem = vdir.Begin(directory, TodayDate()); !problem.empty()) {
    err << "qdex: " << problem << '\n';
    return false;
  }
  ForEachCardInNameOrder(store, EveryCard, [&](const CardRecord& card) { vdir.Add(card); });
  const VcardDirReport report = vdir.Finish();
  for (const std::string& problem : report.Problems) err << "qdex: " << problem << '\n';
  // The counts are written even after problems, so that a partly failed export still tells what it
  // did; the return value carries the failure.
  out << directory << ": " << report.Written << " written, " << report.Unchanged << " unchanged, "
      << report.Removed << " removed\n";
  return report.Problems.empty();
}

int FindCards(Store& store, std::string_view text, std::ostream& out) {
  // Letters compare without case and without their accents, as in the
  // general search.
  const std::string key = FoldText(Utf8ToCp437(text).Text);
  int found = 0;
  // Shared by all calls of the test below, which sets each entry afresh, so no note of an earlier
  // card remains.
  std::array<std::string_view, kNoteLines> notes;
  // Works in two stages: PackedCardMayHold rules out most work on the raw bytes, but its yes is
  // only a maybe, and the search of the split fields decides.
  auto holds_key = [&](std::span<const std::uint8_t> bytes) {
    if (!PackedCardMayHold(bytes, key)) return false;
    const PackedFields card = SplitPackedCard(bytes);
    auto field_text = [&card](CardField field) {
      return card.Texts[static_cast<std::size_t>(field)];
    };
    const std::string_view names[] = {field_text(CardField::LastName),
                                      field_text(CardField::FirstName),
                                      field_text(CardField::CareOf)};
    for (int i = 0; i < kNoteLines; ++i)
      notes[static_cast<std::size_t>(i)] = field_text(NoteField(i));
    // Names and notes are searched apart: "DOE;JO" can run from the last name into the first, but
    // no key runs from the "c/o" line into the notes.
    return FoldedKeyInOrderedFields(names, key) || FoldedKeyInOrderedFields(notes, key);
  };
  ForEachCardInNameOrder(store, holds_key, [&](const CardRecord& card) {
    out << FindLine(card) << '\n';
    ++found;
  });
  return found;
}

int LookupCards(Store& store, std::string_view number, std::ostream& out) {
  int found = 0;
  // Two numbers that match end in the same digit: only the telephones that
  // do are compared.
  const char last_digit = LastDigit(number);
  const std::string digits = SignificantDigits(number);
  auto has_number = [&](std::span<const std::uint8_t> bytes) {
    for (const std::string_view phone : PackedPhoneNumbers(bytes)) {
      // The one-character test comes first because it is cheap: for a number ending in 2, a
      // telephone ending in 7 is dropped without the full comparison.
      if (LastDigit(phone) == last_digit && SameTelephoneDigits(phone, digits)) return true;
    }
    return false;
  };
  ForEachCardInNameOrder(store, has_number, [&](const CardRecord& card) {
    // The test above only tells that some telephone matched; this finds which. A negative result
    // must not reach LookupLine, which uses it as an array index.
    const int matched = MatchingPhone(card, number);
    out << (matched >= 0 ? LookupLine(card, matched) : FindLine(card)) << '\n';
    ++found;
  });
  return found;
}

// Checks the whole command line before the store is opened, so a usage error gives kScriptUsage
// whatever state the card file is in. Later failures give kScriptNothing, the same code as a
// search without a match; only the text on err tells them apart.
int RunScriptCommand(FileSystem& files, const std::vector<std::string>& arguments,
                     std::ostream& out, std::ostream& err) {
  if (!IsScriptCommand(arguments)) {
    Usage(err);
    return kScriptUsage;
  }
  const Option option = SplitOption(arguments);
  if (!option.Value || option.Value->empty()) {
    err << "qdex: " << option.Name << " needs "
        << (option.Name == kExportOption ? "a format (vcard or csv)"
            : option.Name == kFindOption ? "a text to find"
                                         : "a telephone number")
        << '\n';
    Usage(err);
    return kScriptUsage;
  }
  // Counts the arguments consumed. "--export=vcard-dir out" starts at 1, takes "out" from
  // arguments[1] and ends at 2; "--find ann" starts at 2. Whatever lies beyond the count is
  // refused below.
  std::size_t used = arguments.front().find('=') != std::string::npos ? 1 : 2;
  std::optional<std::string> directory;
  if (option.Name == kExportOption && AsciiLowerCase(*option.Value) == kVcardDirFormat) {
    if (arguments.size() <= used || arguments[used].empty()) {
      err << "qdex: --export vcard-dir needs a directory\n";
      Usage(err);
      return kScriptUsage;
    }
    directory = arguments[used++];
  }
  if (arguments.size() > used) {
    err << "qdex: unexpected argument after " << option.Name << ": " << arguments[used] << '\n';
    Usage(err);
    return kScriptUsage;
  }
  // Stays empty for --find, --lookup and a directory export. The choice of action below relies on
  // this: directory first, then format, then the option's name.
  std::optional<ExportFormat> format;
  if (option.Name == kExportOption && !directory) {
    const std::string name = AsciiLowerCase(*option.Value);
    if (name == "vcard" || name == "vcf") {
      format = ExportFormat::Vcard;
    } else if (name == "csv") {
      format = ExportFormat::Csv;
    } else {
      err << "qdex: unknown export format \"" << *option.Value << "\" (vcard or csv)\n";
      return kScriptUsage;
    }
  }
  // Counts what SignificantDigits leaves, not the characters typed, since that is the form
  // LookupCards compares.
  if (option.Name == kLookupOption && SignificantDigits(*option.Value).size() < kMinMatchDigits) {
    err << "qdex: a number to look up needs at least " << kMinMatchDigits << " digits\n";
    return kScriptUsage;
  }

  const DataDirChoice data_dir = ChooseDataDir();
  if (!data_dir.Problem.empty()) {
    err << "qdex: " << data_dir.Problem << '\n';
    return kScriptNothing;
  }
  Store store(files);
  // Errors thrown while opening or walking the store end here as a message and kScriptNothing.
  // Blocks an export has already handed to out are not taken back, so a caller must go by the exit
  // code.
  try {
    if (std::string problem = OpenStoreForReading(store, PairFilePath(data_dir.Path, kDataFileName),
                                                  PairFilePath(data_dir.Path, kIndexFileName));
        !problem.empty()) {
      err << "qdex: " << problem << '\n';
      return kScriptNothing;
    }
    // A plain export keeps this value even when the store has no cards; only --find and --lookup
    // turn a count of 0 into kScriptNothing.
    int result = kScriptFound;
    if (directory) {
      result = ExportCardsToDirectory(store, *directory, out, err) ? kScriptFound : kScriptNothing;
    } else if (format) {
      ExportCards(store, *format, out);
    } else if (option.Name == kFindOption) {
      result = FindCards(store, *option.Value, out) > 0 ? kScriptFound : kScriptNothing;
    } else {
      result = LookupCards(store, *option.Value, out) > 0 ? kScriptFound : kScriptNothing;
    }
    // Flushed before the test, because a write error may show only when buffered bytes are handed
    // on. Such an error overrides the result, even when cards were found.
    out.flush();
    if (!out) {
      err << "qdex: cannot write the output\n";
      return kScriptNothing;
    }
    return result;
  } catch (const RuntimeError& error) {
    err << "qdex: " << RuntimeErrorText(error) << '\n';
    return kScriptNothing;
  } catch (const MemoryAbort&) {
    err << "qdex: " << kMemoryAbortMessage << '\n';
    return kScriptNothing;
  }
}

}  // namespace qdex
