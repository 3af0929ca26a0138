// vCard files: reading the 2.1, 3.0 and 4.0 cards that phones, mail
// programs and web mail export, and writing our cards as vCard 4.0.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/contact_map.h"
#include "store/card_record.h"

namespace qdex {

// Bounds on what one contact may hold while it is read, so that a huge or
// hostile file cannot take unbounded memory per contact. A longer line is
// cut (and reported when its property is one we keep); list items past the
// limit are left out (they would not fit in the note lines anyway).
struct ContactLimits {
  std::size_t MaxLineBytes = 64 * 1024;  // one unfolded line
  std::size_t MaxValueBytes = 4 * 1024;  // one text kept from it
  std::size_t MaxItems = 32;             // telephones, mail addresses, ... each
  std::size_t MaxParams = 64;            // parameters of one property
  std::size_t MaxProblems = 100;         // file-level messages kept
  // What reading a file may hold at most (ContactBudget): this many bytes
  // for each byte of the file, and this many more.
  std::size_t MemoryPerByte = 2;
  std::size_t MemoryBase = 32 * 1024 * 1024;
};

// What reading one contact file holds, against one budget: the contact
// being read (its telephones, addresses, note lines and the like), a CSV
// file's columns, and whatever the caller keeps of each contact it is
// handed (the sink charges that itself). A card nested in a card holds
// nothing but its depth. Once more is held than the limit, Exceeded stays
// set and the reader stops where it is: the caller refuses the file rather
// than take in part of it.
struct ContactBudget {
  std::size_t Limit = 0;
  std::size_t Used = 0;
  bool Exceeded = false;
};

// The budget of a file of file_size bytes.
ContactBudget BudgetFor(std::size_t file_size, const ContactLimits& limits = {});
// Adds bytes to what is held; false once more is held than the limit.
bool Charge(ContactBudget& budget, std::size_t bytes);
// Gives back bytes charged before.
void Release(ContactBudget& budget, std::size_t bytes);
// What a text takes in memory, as the budget counts it.
std::size_t TextBytes(const std::string& text);

// What one contact in the making holds of a budget, given back when the
// contact is done.
struct ContactCharge {
  ContactBudget& Budget;
  std::size_t Bytes = 0;

  void Add(std::size_t bytes);
  // A text replaced by another: the charge follows the difference.
  void Set(std::string& text, std::string value);
  void Clear();
};

struct ContactFile {
  std::vector<ImportedContact> Contacts;
  // What the reader skipped in the file as a whole, with line numbers
  // ("line 7: no colon, line skipped").
  std::vector<std::string> Problems;
  // The contacts would have taken more than the file's budget (those read
  // until then are here).
  bool Exceeded = false;
};

using ContactSink = std::function<void(ImportedContact&&)>;

// Reads every vCard of a file (CRLF or LF line ends, folded lines, groups,
// QUOTED-PRINTABLE and CHARSET, nested AGENT cards skipped) and hands each
// mapped contact to sink as soon as its END:VCARD is read, until the
// budget is spent.
void ReadVcards(std::string_view bytes, const ContactSink& sink, std::vector<std::string>& problems,
                ContactBudget& budget, const ContactLimits& limits = {});
// The contacts of a file kept whole, against the budget of its size (a
// whole contact takes some 600 bytes, so a file of many small contacts may
// spend it: the merge keeps its contacts packed instead).
ContactFile ReadVcards(std::string_view bytes, const ContactLimits& limits = {});
// A sink that keeps each contact whole in file, charged to budget.
ContactSink KeepWhole(ContactFile& file, ContactBudget& budget);

// True when the file begins (after a byte order mark and blank lines) with
// BEGIN:VCARD in any case: a vCard file rather than CSV.
bool LooksLikeVcard(std::string_view bytes);

// The PRODID of our export ("-//QUENDIREX//QDEX 2.11//EN", with the
// version of the program that wrote it); a card whose PRODID begins with
// kVcardProductPrefix is read back verbatim, whichever version wrote it.
inline constexpr std::string_view kVcardProductPrefix = "-//QUENDIREX//";
const std::string& VcardProductId();

// One card as a vCard 4.0 in UTF-8 with CRLF line ends, folded at 75 octets:
// N and FN from the names; the c/o line as ORG (a reader maps ORG back to
// the c/o line, so it comes back where it was; other programs show it as
// the company, the nearest thing they have); one ADR with both address
// lines as its street; a TEL per slot up to the last one in use, its label
// as TYPE (an unused slot between two used ones is an empty TEL, so that
// every number keeps its place); the note lines as one NOTE; the card's
// date as REV, read as the latest day not after today.

void AppendVcard(std::string& out, const CardRecord& card, CalendarDate today);
std::string WriteVcards(std::span<const CardRecord> cards);

}  // namespace qdex
