// Contacts from a vCard or CSV file as a merge source.
#include "merge/contact_source.h"

#include <array>
#include <cstring>
#include <memory>

#include "console/console_output.h"
#include "console/screen.h"
#include "contacts/cp437_text.h"
#include "contacts/csv.h"
#include "contacts/vcard.h"
#include "platform/ascii_text.h"
#include "platform/data_directory.h"
#include "platform/directory.h"
#include "platform/file_identity.h"
#include "platform/file_mapping.h"
#include "store/byte_order.h"
#include "store/name_index.h"

namespace qdex {
namespace {

// The report names this many cards on the screen at most; the count is
// always the whole.
constexpr std::size_t kMaxReportedCards = 1000;
// The same for the lines of contacts passed over.
constexpr std::size_t kMaxReportedLines = 100;

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Appends to a list, charging the budget for what its buffer grows by.
template <typename T>
void PushCharged(ContactBudget& budget, std::vector<T>& list, T item) {
  const std::size_t before = list.capacity();
  list.push_back(std::move(item));
  if (list.capacity() > before) Charge(budget, (list.capacity() - before) * sizeof(T));
}

// The longest words about what a card lost that are kept (far more than
// any card can lose).
constexpr std::size_t kMaxLossText = 0xFFFF;

// Where kept contact at begins in its block.
const std::uint8_t* KeptBytes(const ContactSource& source, std::size_t at) {
  const std::uint64_t where = source.Contacts[at].At;
  return source.Blocks[static_cast<std::size_t>(where / kContactBlockSize)].data() +
         where % kContactBlockSize;
}

std::size_t RecordLength(const std::uint8_t* record) { return GetLe16(record + 1); }

}  // namespace

ContactFormat ContactFormatOf(std::string_view file_name) {
  if (EndsWithAsciiText(file_name, ".vcf") || EndsWithAsciiText(file_name, ".vcard")) {
    return ContactFormat::Vcard;
  }
  if (EndsWithAsciiText(file_name, ".csv")) return ContactFormat::Csv;
  return ContactFormat::None;
}

namespace {

// The hole key begins with a blank, and a name key begins with one only
// when the last name is empty or begins with one (upper-casing changes
// only a to z): only then is the key made and looked at.
static_assert(FreeSlotKey.front() == ' ');
bool MayReadAsHoleKey(const CardRecord& card) {
  const std::string_view last = card.LastName.View();
  return last.empty() || last.front() == ' ';
}

}  // namespace

void KeepContact(ContactSource& source, ImportedContact&& contact) {
  // A name key that reads as the hole key would be passed over silently; a
  // blank first character cannot start a real name.
  if (contact.NoName || (MayReadAsHoleKey(contact.Card) && IsHoleKey(MakeNameKey(contact.Card)))) {
    PushCharged(source.Budget, source.Nameless, contact.Line);
    return;
  }
  if (contact.FiledAsNoName) PushCharged(source.Budget, source.FiledAsNoName, contact.Line);
  const PackedCard packed = EncodeCard(contact.Card);
  std::string lost = contact.Losses.empty() ? std::string() : DescribeLosses(contact);
  if (lost.size() > kMaxLossText) lost.resize(kMaxLossText);
  std::string long_numbers =
      HasLoss(contact, LossKind::Long) ? DescribeLongNumbers(contact) : std::string();
  if (long_numbers.size() > kMaxLossText) long_numbers.resize(kMaxLossText);
  const std::size_t need = packed.Length + (lost.empty() ? 0 : 2 + lost.size()) +
                           (long_numbers.empty() ? 0 : 2 + long_numbers.size());
  if (source.Blocks.empty() || source.Blocks.back().size() + need > kContactBlockSize) {
    // Past the budget the reader stops: no block is taken for it.
    if (!Charge(source.Budget, kContactBlockSize)) return;
    PushCharged(source.Budget, source.Blocks, {});
    source.Blocks.back().reserve(kContactBlockSize);
  }
  std::vector<std::uint8_t>& block = source.Blocks.back();
  KeptContact kept;
  kept.At = (source.Blocks.size() - 1) * std::uint64_t{kContactBlockSize} + block.size();
  kept.Line = contact.Line;
  kept.Revised = contact.Revised.has_value();
  kept.LostText = !lost.empty();
  kept.LongNumbers = !long_numbers.empty();
  kept.Unnamed = contact.FiledAsNoName;
  const std::span<const std::uint8_t> record = packed.Record();
  block.insert(block.end(), record.begin(), record.end());
  for (const std::string* words : {&lost, &long_numbers}) {
    if (words->empty()) continue;
    std::uint8_t length[2];
    PutLe16(length, static_cast<std::uint16_t>(words->size()));
    block.insert(block.end(), length, length + 2);
    block.insert(block.end(), words->begin(), words->end());
    // Its number joins LostText or LongNumbers when the merge takes the card.
    Charge(source.Budget, 2 * sizeof(std::size_t));
  }
  source.Contacts.push_back(kept);
  Charge(source.Budget, sizeof(KeptContact));
}

CardRecord KeptCard(const ContactSource& source, std::size_t at) {
  const std::uint8_t* record = KeptBytes(source, at);
  return DecodeCard(std::span<const std::uint8_t>(record, RecordLength(record)));
}

std::string KeptLosses(const ContactSource& source, std::size_t at) {
  if (!source.Contacts[at].LostText) return {};
  const std::uint8_t* words = KeptBytes(source, at) + RecordLength(KeptBytes(source, at));
  return std::string(reinterpret_cast<const char*>(words + 2), GetLe16(words));
}

std::string KeptLongNumbers(const ContactSource& source, std::size_t at) {
  if (!source.Contacts[at].LongNumbers) return {};
  const std::uint8_t* words = KeptBytes(source, at) + RecordLength(KeptBytes(source, at));
  // The words about lost text come first when there are any.
  if (source.Contacts[at].LostText) words += 2 + GetLe16(words);
  return std::string(reinterpret_cast<const char*>(words + 2), GetLe16(words));
}

namespace {

// A refused source keeps nothing of what was read, only its name; the
// reason, as the caller reports it.
std::string Refuse(ContactSource& source, const std::string& name, std::string reason) {
  source = ContactSource{};
  source.FileName = name;
  return reason;
}

std::string TooLargeForItsBudget(ContactSource& source, const std::string& name) {
  const std::size_t limit = source.Budget.Limit;
  return Refuse(source, name,
                name + " is too large to merge: its contacts would take more than " +
                    std::to_string(limit / (1024 * 1024)) + " MB");
}

}  // namespace

std::string LoadContactFile(FileSystem& fs, const std::string& file_name, ContactFormat format,
                            ContactSource& source, const ContactLimits& limits) {
  source = ContactSource{};
  source.FileName = file_name;
  // Only a regular file: opening a pipe or a device may wait forever.
  FileIdentity identity;
  if (!IdentifyFile(file_name, identity) || !identity.Regular) return "Cannot open " + file_name;
  int error = 0;
  std::unique_ptr<FileHandle> file = fs.Open(file_name, OpenMode::ReadOnly, &error);
  if (!file) return "Cannot open " + file_name + " (" + std::strerror(error) + ")";
  std::int64_t size = file->Size(&error);
  if (size < 0) return "Cannot read " + file_name + " (" + std::strerror(error) + ")";
  if (size > kMaxContactFileSize) return file_name + " is too large to merge";
  // The file is read where the page cache holds it, mapped; where it cannot
  // be, it is read into a buffer of its size (never zeroed first).
  FileMapping mapping;
  std::unique_ptr<std::uint8_t[]> buffer;
  std::string_view bytes;
  if (size > 0 && file->MapForReading(size, mapping) == 0) {
    bytes = std::string_view(reinterpret_cast<const char*>(mapping.Bytes().data()),
                             mapping.Bytes().size());
  } else {
    const auto length = static_cast<std::size_t>(size);
    buffer = std::make_unique_for_overwrite<std::uint8_t[]>(length);
    std::size_t got = 0;
    while (got < length) {
      IoResult read = file->ReadAt(static_cast<std::int64_t>(got),
                                   std::span<std::uint8_t>(buffer.get() + got, length - got));
      if (read.Error != 0) {
        return "Cannot read " + file_name + " (" + std::strerror(read.Error) + ")";
      }
      if (read.Count == 0) break;
      got += read.Count;
    }
    bytes = std::string_view(reinterpret_cast<const char*>(buffer.get()), got);
  }
  file->Close();

  // The extension chooses, but a vCard file named .csv is still read as one.
  const bool vcard = format == ContactFormat::Vcard || LooksLikeVcard(bytes);
  source.Budget = BudgetFor(bytes.size(), limits);
  auto keep = [&](ImportedContact&& contact) { KeepContact(source, std::move(contact)); };
  if (vcard) {
    ReadVcards(bytes, keep, source.Problems, source.Budget, limits);
  } else {
    ReadCsvContacts(bytes, keep, source.Problems, source.Budget, limits);
  }
  if (!mapping.Intact()) {
    // Cut shorter while it was read: what was read of it may be zeros.
    return Refuse(source, file_name,
                  "Cannot read " + file_name + " (it was cut shorter while it was read)");
  }
  if (source.Budget.Exceeded) return TooLargeForItsBudget(source, file_name);
  return {};
}

std::string LoadContactDirectory(const std::string& path, ContactSource& source,
                                 const ContactLimits& limits) {
  source = ContactSource{};
  source.FileName = path;
  Directory dir;
  std::vector<DirectoryEntry> entries;
  if (int error = dir.Open(path); error != 0 || (error = dir.List(entries)) != 0) {
    return "Cannot open " + path + " (" + std::strerror(error) + ")";
  }
  std::vector<const DirectoryEntry*> files;
  std::uint64_t total = 0;
  for (const DirectoryEntry& entry : entries) {
    if (!EndsWithAsciiText(entry.Name, ".vcf")) continue;
    if (!entry.PlainFile) {
      // A link or a device is not opened: it may lead anywhere or wait
      // forever.
      source.Problems.push_back(entry.Name + ": not a plain file, passed over");
      continue;
    }
    files.push_back(&entry);
    total += entry.Size;
  }
  if (files.empty()) return "No .vcf file in " + path;
  if (total > static_cast<std::uint64_t>(kMaxContactFileSize)) {
    return Refuse(source, path, path + " is too large to merge");
  }
  source.Budget = BudgetFor(static_cast<std::size_t>(total), limits);
  auto keep = [&](ImportedContact&& contact) { KeepContact(source, std::move(contact)); };
  std::vector<std::string> problems;
  std::string bytes;
  for (const DirectoryEntry* file : files) {
    source.Parts.push_back({file->Name, source.Nameless.size(), source.FiledAsNoName.size()});
    // A file that grew since the listing is read no further than its share.
    const int error = dir.ReadFile(file->Name, static_cast<std::size_t>(file->Size), bytes);
    if (error != 0) {
      std::string message = "Cannot read " + PathInDirectory(path, file->Name) + " (";
      message += error == EFBIG ? "it grew while it was read" : std::strerror(error);
      message += ")";
      return Refuse(source, path, message);
    }
    problems.clear();
    ReadVcards(bytes, keep, problems, source.Budget, limits);
    for (std::string& problem : problems) source.Problems.push_back(file->Name + ": " + problem);
    if (source.Budget.Exceeded) break;
  }
  if (source.Budget.Exceeded) return TooLargeForItsBudget(source, path);
  return {};
}

MergeSource SourceOf(ContactSource& source) {
  MergeSource merge;
  merge.NextEntry = [&source](SourceEntry& entry) {
    if (source.Next >= source.Contacts.size()) return false;
    const std::size_t at = source.Next++;
    const std::uint8_t* record = KeptBytes(source, at);
    const std::array<std::string_view, 2> names = PackedNames({record, RecordLength(record)});
    entry.Key = MakeNameKey(names[0], names[1]);
    entry.Pos = static_cast<std::int32_t>(at);
    entry.Len = 0;
    entry.Unnamed = source.Contacts[at].Unnamed;
    return true;
  };
  // A card taken is named in the report when it lost something.
  auto take = [&source](const SourceEntry& entry) {
    const auto at = static_cast<std::size_t>(entry.Pos);
    const KeptContact& contact = source.Contacts[at];
    if (contact.LostText) source.LostText.push_back(at);
    if (contact.LongNumbers) source.LongNumbers.push_back(at);
    return at;
  };
  merge.ReadCard = [&source, take](const SourceEntry& entry) {
    const std::size_t at = take(entry);
    CardRecord card = KeptCard(source, at);
    if (!source.Contacts[at].Revised && source.SinceDate.Value != 0) card.Date = source.SinceDate;
    return card;
  };
  merge.ReadRecord = [&source, take](const SourceEntry& entry) {
    const std::uint8_t* record = KeptBytes(source, take(entry));
    return std::span<const std::uint8_t>(record, RecordLength(record));
  };
  return merge;
}

std::vector<std::string> ContactReport(const ContactSource& source) {
  std::vector<std::string> lines;
  // A directory's problems begin with the name of their file.
  for (const std::string& problem : source.Problems) {
    lines.push_back(source.Parts.empty() ? source.FileName + ": " + problem
                                         : PathInDirectory(source.FileName, problem));
  }
  // "3 contacts ..., at line 2, 7, 9"; of a directory, "at a.vcf line 2, ...".
  auto at_lines = [&lines, &source](const std::vector<int>& at, const std::string& what,
                                    std::size_t ContactSource::Part::*first) {
    if (at.empty()) return;
    std::string line = Plural(at.size(), "contact", "contacts") + what + ", at" +
                       (source.Parts.empty() ? " line" : "");
    std::size_t part = 0;
    for (std::size_t i = 0; i < at.size(); ++i) {
      if (i == kMaxReportedLines) {
        line += " and " + std::to_string(at.size() - i) + " more";
        break;
      }
      line += i == 0 ? " " : ", ";
      if (!source.Parts.empty()) {
        while (part + 1 < source.Parts.size() && source.Parts[part + 1].*first <= i) ++part;
        line += source.Parts[part].Name + " line ";
      }
      line += std::to_string(at[i]);
    }
    lines.push_back(line);
  };
  at_lines(source.Nameless, " without a name passed over", &ContactSource::Part::FirstNameless);
  at_lines(source.FiledAsNoName,
           " without a name filed under \"" + std::string(kNoNameLastName) +
               "\" (the e-mail address or number is in the notes)",
           &ContactSource::Part::FirstFiledAsNoName);
  if (!source.LostText.empty()) {
    lines.push_back(Plural(source.LostText.size(), "card", "cards") +
                    " lost text (cut to fit, or characters shown as \"?\"):");
    std::size_t shown = 0;
    for (std::size_t at : source.LostText) {
      if (shown++ == kMaxReportedCards) {
        lines.push_back("  ... and " + std::to_string(source.LostText.size() - kMaxReportedCards) +
                        " more");
        break;
      }
      lines.push_back("  " + KeptLosses(source, at));
    }
  }
  if (!source.LongNumbers.empty()) {
    lines.push_back(Plural(source.LongNumbers.size(), "card keeps", "cards keep") +
                    " a telephone number longer than the 14 cells the card shows:");
    std::size_t shown = 0;
    for (std::size_t at : source.LongNumbers) {
      if (shown++ == kMaxReportedCards) {
        lines.push_back("  ... and " +
                        std::to_string(source.LongNumbers.size() - kMaxReportedCards) + " more");
        break;
      }
      lines.push_back("  " + KeptLongNumbers(source, at));
    }
  }
  return lines;
}

namespace {

// The contacts of source, read or refused (problem): merged into the store
// and packed, or nothing touched.
int MergeContacts(Merger& merger, ContactSource& source, const std::string& problem) {
  Store& store = merger.Target;
  if (!problem.empty()) {
    MergeLine(merger, "ERROR -- " + problem);
    MergeLine(merger, "Aborting!");
    return 1;
  }
  source.SinceDate = merger.Options.SinceDate;
  OpenStore(store, PairFilePath(merger.PairDirectory, kDataFileName),
            PairFilePath(merger.PairDirectory, kIndexFileName));
  MergeSource merge_source = SourceOf(source);
  merge_source.Report = [&source] {
    // The report's names are UTF-8, as the file had them; the screen shows
    // code page 437.
    std::vector<std::string> lines = ContactReport(source);
    for (std::string& line : lines) line = Utf8ToCp437(line).Text;
    return lines;
  };
  return MergeAndPack(merger, merge_source);
}

}  // namespace

int MergeContactFile(Merger& merger, const std::string& file_name, ContactFormat format) {
  ContactSource source;
  // The file is read before the store is touched.
  const std::string problem = LoadContactFile(merger.Target.Files(), file_name, format, source);
  return MergeContacts(merger, source, problem);
}

int MergeContactDirectory(Merger& merger, const std::string& path) {
  ContactSource source;
  const std::string problem = LoadContactDirectory(path, source);
  return MergeContacts(merger, source, problem);
}

}  // namespace qdex
