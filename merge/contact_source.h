// Contacts merged from a vCard or CSV file: the file read whole, each
// contact mapped onto a card, and what did not fit kept for the report
// that QDMERGE gives at the end.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/contact_map.h"
#include "contacts/vcard.h"
#include "merge/merge.h"
#include "platform/files.h"

namespace qdex {

enum class ContactFormat { None, Vcard, Csv };

// By the name's extension, in any case: .vcf (or .vcard) and .csv.
ContactFormat ContactFormatOf(std::string_view file_name);

// A larger contact file is refused rather than read into memory.
inline constexpr std::int64_t kMaxContactFileSize = std::int64_t{512} * 1024 * 1024;

// A contact kept for the merge, its card packed as the data file keeps
// cards: a few dozen bytes instead of a whole card and its losses.
struct KeptContact {
  std::uint64_t At = 0;   // where its bytes begin in the source's blocks
  std::int32_t Line = 0;  // where the contact begins in its file (1-based)
  bool Revised = false;   // the card's date is the contact's revision date
  bool LostText = false;  // what it lost follows the card, in words
  // The numbers it keeps longer than the card shows follow that, in words.
  bool LongNumbers = false;
  bool Unnamed = false;  // filed under "(no name)"
};

// The bytes of kept contacts are written into blocks of this size, none
// across the end of a block.
inline constexpr std::size_t kContactBlockSize = 256 * 1024;

struct ContactSource {
  std::string FileName;
  // The contacts that have a name, in file order; a deque, so that they
  // never move however many arrive.
  std::deque<KeptContact> Contacts;
  std::vector<std::vector<std::uint8_t>> Blocks;
  std::vector<std::string> Problems;  // the reader's, about the file
  // Contacts whose cards the merge took (read), by number: those that lost
  // text on the way.
  std::vector<std::size_t> LostText;
  // ... and those that keep a number longer than the card shows.
  std::vector<std::size_t> LongNumbers;
  // Lines where a contact without any name begins: passed over.
  std::vector<int> Nameless;
  // A directory read as one contact file (FileName is the directory): its
  // files in the order read, each with the number of nameless contacts (of
  // both kinds) before its own, as each file's lines count from 1.
  struct Part {
    std::string Name;
    std::size_t FirstNameless = 0;
    std::size_t FirstFiledAsNoName = 0;
  };
  std::vector<Part> Parts;
  // Lines where a contact begins that has no name but an e-mail address or
  // a telephone: kept under "(no name)".
  std::vector<int> FiledAsNoName;
  // With a since date, a contact without a revision date passes: its card
  // is given that date.
  PackedDate SinceDate;
  std::size_t Next = 0;
  // What reading the file holds, all of the above included.
  ContactBudget Budget;
};

// Keeps one contact the reader gives (or notes the line of one without a
// name), charging source.Budget for what it keeps.
void KeepContact(ContactSource& source, ImportedContact&& contact);
// The card of kept contact at, and what it lost in words (DescribeLosses).
CardRecord KeptCard(const ContactSource& source, std::size_t at);
std::string KeptLosses(const ContactSource& source, std::size_t at);
std::string KeptLongNumbers(const ContactSource& source, std::size_t at);

// Reads the file (a regular file only) and maps its contacts. An empty
// text, or why it cannot be read ("Cannot open NAME"), or why it is
// refused: larger than kMaxContactFileSize, or contacts that would take
// more memory than the budget of its size ("NAME is too large to merge:
// ..."); a refused file leaves nothing in source.
std::string LoadContactFile(FileSystem& fs, const std::string& file_name, ContactFormat format,
                            ContactSource& source, const ContactLimits& limits = {});

// Reads every *.vcf file of a directory (the extension in any case; plain
// files only), in byte order of the names, as one contact file: the budget
// is that of all of them together, and each problem names its file. As
// LoadContactFile, and "No .vcf file in DIR" when there is none.
std::string LoadContactDirectory(const std::string& path, ContactSource& source,
                                 const ContactLimits& limits = {});

// The contacts as a source for MergeCards; it must outlive the source.
MergeSource SourceOf(ContactSource& source);

// What QDMERGE says at the end about the file: skipped lines and what was
// not read, nameless contacts (passed over, or filed under "(no name)"),
// and how many cards lost text and which (UTF-8).
std::vector<std::string> ContactReport(const ContactSource& source);

// QDMERGE FILE.VCF / FILE.CSV from the store's opening on: gives the exit
// code, with the report written after "QDMERGE completed.".
int MergeContactFile(Merger& merger, const std::string& file_name, ContactFormat format);
// QDMERGE DIR, a vCard directory, the same way.
int MergeContactDirectory(Merger& merger, const std::string& path);

}  // namespace qdex
