// Contacts from a vCard or CSV file as a merge source.
#include "merge/contact_source.h"

#include <cstring>

#include "console/console_output.h"
#include "console/screen.h"
#include "platform/file_identity.h"
#include "store/cp437_text.h"
#include "store/csv.h"
#include "store/name_index.h"
#include "store/vcard.h"

namespace qdex {
namespace {

// The report names this many cards on the screen at most; the count is
// always the whole.
constexpr std::size_t kMaxReportedCards = 1000;
// The same for the lines of contacts passed over.
constexpr std::size_t kMaxReportedLines = 100;

bool EndsWithNoCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  text = text.substr(text.size() - end.size());
  for (std::size_t i = 0; i < end.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

ContactFormat ContactFormatOf(std::string_view file_name) {
  if (EndsWithNoCase(file_name, ".vcf") || EndsWithNoCase(file_name, ".vcard")) {
    return ContactFormat::Vcard;
  }
  if (EndsWithNoCase(file_name, ".csv")) return ContactFormat::Csv;
  return ContactFormat::None;
}

std::string LoadContactFile(FileSystem& fs, const std::string& file_name, ContactFormat format,
                            ContactSource& source) {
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
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    IoResult read =
        file->ReadAt(static_cast<std::int64_t>(got),
                     std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()) + got,
                                             bytes.size() - got));
    if (read.Error != 0) {
      return "Cannot read " + file_name + " (" + std::strerror(read.Error) + ")";
    }
    if (read.Count == 0) break;
    got += read.Count;
  }
  bytes.resize(got);
  file->Close();

  // The extension chooses, but a vCard file named .csv is still read as one.
  const bool vcard = format == ContactFormat::Vcard || LooksLikeVcard(bytes);
  auto keep = [&](ImportedContact&& contact) { source.Contacts.push_back(std::move(contact)); };
  if (vcard) {
    ReadVcards(bytes, keep, source.Problems);
  } else {
    ReadCsvContacts(bytes, keep, source.Problems);
  }
  return {};
}

MergeSource SourceOf(ContactSource& source) {
  MergeSource merge;
  merge.NextEntry = [&source](SourceEntry& entry) {
    while (source.Next < source.Contacts.size()) {
      const std::size_t at = source.Next++;
      const ImportedContact& contact = source.Contacts[at];
      if (contact.NoName) {
        source.Nameless.push_back(contact.Line);
        continue;
      }
      entry.Key = MakeNameKey(contact.Card);
      // A name key that reads as the hole key would be passed over
      // silently; a blank first character cannot start a real name.
      if (IsHoleKey(entry.Key)) {
        source.Nameless.push_back(contact.Line);
        continue;
      }
      entry.Pos = static_cast<std::int32_t>(at);
      entry.Len = 0;
      return true;
    }
    return false;
  };
  merge.ReadCard = [&source](const SourceEntry& entry) {
    const auto at = static_cast<std::size_t>(entry.Pos);
    const ImportedContact& contact = source.Contacts[at];
    if (LostText(contact)) source.LostText.push_back(at);
    if (HasLoss(contact, LossKind::Long)) source.LongNumbers.push_back(at);
    CardRecord card = contact.Card;
    if (!contact.Revised && source.SinceDate.Value != 0) card.Date = source.SinceDate;
    return card;
  };
  return merge;
}

std::vector<std::string> ContactReport(const ContactSource& source) {
  std::vector<std::string> lines;
  for (const std::string& problem : source.Problems)
    lines.push_back(source.FileName + ": " + problem);
  if (!source.Nameless.empty()) {
    std::string line = Plural(source.Nameless.size(), "contact", "contacts") +
                       " without a name passed over, at line";
    for (std::size_t i = 0; i < source.Nameless.size(); ++i) {
      if (i == kMaxReportedLines) {
        line += " and " + std::to_string(source.Nameless.size() - i) + " more";
        break;
      }
      line += (i == 0 ? " " : ", ") + std::to_string(source.Nameless[i]);
    }
    lines.push_back(line);
  }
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
      lines.push_back("  " + DescribeLosses(source.Contacts[at]));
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
      lines.push_back("  " + DescribeLongNumbers(source.Contacts[at]));
    }
  }
  return lines;
}

int MergeContactFile(Merger& merger, const std::string& file_name, ContactFormat format) {
  Console& con = merger.Con;
  Store& store = merger.Target;
  ContactSource source;
  // The file is read before the store is touched.
  if (std::string problem = LoadContactFile(store.Files(), file_name, format, source);
      !problem.empty()) {
    WriteLine(con, "ERROR -- " + problem);
    WriteLine(con, "Aborting!");
    return 1;
  }
  source.SinceDate = merger.Options.SinceDate;
  OpenStore(store, kDataFileName, kIndexFileName);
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

}  // namespace qdex
