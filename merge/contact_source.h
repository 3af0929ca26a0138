// Contacts merged from a vCard or CSV file: the file read whole, each
// contact mapped onto a card, and what did not fit kept for the report
// that QDMERGE gives at the end.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "merge/merge.h"
#include "platform/files.h"
#include "store/contact_map.h"

namespace qdex {

enum class ContactFormat { None, Vcard, Csv };

// By the name's extension, in any case: .vcf (or .vcard) and .csv.
ContactFormat ContactFormatOf(std::string_view file_name);

// A larger contact file is refused rather than read into memory.
inline constexpr std::int64_t kMaxContactFileSize = std::int64_t{512} * 1024 * 1024;

struct ContactSource {
  std::string FileName;
  // A deque: contacts never move once read, however many arrive.
  std::deque<ImportedContact> Contacts;
  std::vector<std::string> Problems;  // the reader's, about the file
  // Contacts whose cards the merge took (read), by number: those that lost
  // text on the way.
  std::vector<std::size_t> LostText;
  // ... and those that keep a number longer than the card shows.
  std::vector<std::size_t> LongNumbers;
  // Lines where a contact without any name begins: passed over.
  std::vector<int> Nameless;
  // With a since date, a contact without a revision date passes: its card
  // is given that date.
  PackedDate SinceDate;
  std::size_t Next = 0;
};

// Reads the file (a regular file only) and maps its contacts. An empty
// text, or why it cannot be read ("Cannot open NAME").
std::string LoadContactFile(FileSystem& fs, const std::string& file_name, ContactFormat format,
                            ContactSource& source);

// The contacts as a source for MergeCards; it must outlive the source.
MergeSource SourceOf(ContactSource& source);

// What QDMERGE says at the end about the file: skipped lines, nameless
// contacts, and how many cards lost text and which (UTF-8).
std::vector<std::string> ContactReport(const ContactSource& source);

// QDMERGE FILE.VCF / FILE.CSV from the store's opening on: gives the exit
// code, with the report written after "QDMERGE completed.".
int MergeContactFile(Merger& merger, const std::string& file_name, ContactFormat format);

}  // namespace qdex
