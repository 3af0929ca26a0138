/*
 * Mirrors cards into a directory of .vcf files, one per card, rewriting only those whose bytes
 * differ. Begin comes first, then Add for each card, then Finish once, since it moves the report
 * out. Add records every file name in kept_, and Finish deletes our files missing from that set,
 * so calling it before the last Add would delete files of cards still to come. After Begin,
 * failures become report lines and the run goes on.
 */
#include "contacts/vcard_dir.h"

#include <cstring>

#include "contacts/cp437_text.h"

namespace qdex {
namespace {

constexpr std::string_view kCardFileExtension = ".vcf";

std::string HostErrorText(int error) { return std::strerror(error); }

// For problem lines, in UTF-8: "Smith, John", or the last name alone when there is no first name.
std::string CardName(const CardRecord& card) {
  std::string name = Cp437ToUtf8(card.LastName.View());
  if (!card.FirstName.Empty()) name += ", " + Cp437ToUtf8(card.FirstName.View());
  return name;
}

bool HasLine(std::string_view text, std::string_view line) {
  for (std::size_t at = text.find(line); at != std::string_view::npos;
       at = text.find(line, at + 1)) {
    const bool starts = at == 0 || text[at - 1] == '\n';
    const std::size_t end = at + line.size();
    // The line must end right here: "UID:" with a place of 1 also begins the line of place 12,
    // which is a different card.
    if (starts && text.substr(end).starts_with("\r\n")) return true;
  }
  return false;
}

}  // namespace

bool IsOurCardFile(std::string_view name, std::string_view text) {
  if (!name.ends_with(kCardFileExtension)) return false;
  const std::string_view uid = name.substr(0, name.size() - kCardFileExtension.size());
  if (!IsCardUid(uid)) return false;
  // PRODID is matched by its prefix alone, so a file written by another program version still
  // counts as ours.
  return text.starts_with("BEGIN:VCARD\r\n") &&
         text.find("\r\nPRODID:" + std::string(kVcardProductPrefix)) != std::string_view::npos &&
         HasLine(text, "UID:" + std::string(uid));
}

std::string VcardDirExport::Begin(const std::string& path, CalendarDate today) {
  path_ = path;
  today_ = today;
  if (const int error = dir_.OpenOrCreate(path); error != 0) {
    return "cannot open the directory " + path + ": " + HostErrorText(error);
  }
  return {};
}

void VcardDirExport::Problem(std::string text) {
  // A great many would say nothing more than the first hundred.
  constexpr std::size_t kMaxProblems = 100;
  if (report_.Problems.size() < kMaxProblems) report_.Problems.push_back(std::move(text));
}

void VcardDirExport::Add(const CardRecord& card) {
  // Counted even if the write fails below, so a second card of the same names still gets place 2.
  const std::string uid = uids_.Next(card);
  const std::string name = uid + std::string(kCardFileExtension);
  // Its file stays whatever happens to it now: it is the card's.
  kept_.insert(name);
  text_.clear();
  AppendVcard(text_, card, today_, uid);
  const int read = dir_.ReadFile(name, kMaxCardFileBytes, old_);
  if (read == 0 && old_ == text_) {
    ++report_.Unchanged;
    return;
  }
  // ENOENT alone means the name is free. Any other read error counts as a foreign file, and old_
  // is judged only after a successful read.
  if (read != ENOENT && (read != 0 || !IsOurCardFile(name, old_))) {
    Problem(PathInDirectory(path_, name) + " is not a file of ours: left alone, card " +
            CardName(card) + " not written");
    return;
  }
  if (const int error = dir_.WriteFileAtomically(name, text_); error != 0) {
    Problem("cannot write " + PathInDirectory(path_, name) + " (card " + CardName(card) +
            "): " + HostErrorText(error));
    return;
  }
  ++report_.Written;
}

VcardDirReport VcardDirExport::Finish() {
  std::vector<DirectoryEntry> entries;
  if (const int error = dir_.List(entries); error != 0) {
    Problem("cannot list the directory " + path_ + ": " + HostErrorText(error));
  } else {
    for (const DirectoryEntry& entry : entries) {
      if (!entry.PlainFile || kept_.contains(entry.Name)) continue;
      // The name alone is not enough to delete a file; one that cannot be read stays, with no
      // problem reported.
      if (dir_.ReadFile(entry.Name, kMaxCardFileBytes, old_) != 0 ||
          !IsOurCardFile(entry.Name, old_)) {
        continue;
      }
      if (const int failed = dir_.RemoveFile(entry.Name); failed != 0) {
        Problem("cannot remove " + PathInDirectory(path_, entry.Name) + ": " +
                HostErrorText(failed));
        continue;
      }
      ++report_.Removed;
    }
  }
  // Reached even when listing failed, so that the files Add wrote are still synced.
  if (const int error = dir_.Sync(); error != 0) {
    Problem("cannot make the directory " + path_ + " durable: " + HostErrorText(error));
  }
  return std::move(report_);
}

}  // namespace qdex
