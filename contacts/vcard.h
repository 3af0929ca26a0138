// vCard files: reading the 2.1, 3.0 and 4.0 cards that phones, mail
// programs and web mail export, and writing our cards as vCard 4.0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/contact_budget.h"
#include "contacts/contact_map.h"
#include "platform/large_memory.h"
#include "store/card_record.h"

namespace qdex {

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

// True when the file begins (after a byte order mark and blank lines) with
// BEGIN:VCARD in any case: a vCard file rather than CSV.
bool LooksLikeVcard(std::string_view bytes);

// The PRODID of our export ("-//QUENDIREX//QDEX 2.11//EN", with the
// version of the program that wrote it); a card whose PRODID begins with
// kVcardProductPrefix is read back verbatim, whichever version wrote it.
inline constexpr std::string_view kVcardProductPrefix = "-//QUENDIREX//";
const std::string& VcardProductId();

// One card as a vCard 4.0 in UTF-8 with CRLF line ends, folded at 75 octets:
// its UID; N and FN from the names; the c/o line as ORG (a reader maps ORG
// back to the c/o line, so it comes back where it was; other programs show
// it as the company, the nearest thing they have); a firm (IsFirmCard)
// as KIND:org with an empty N and its name as FN and ORG, its c/o line as
// the ORG's unit; one ADR with both address lines as its street; a TEL per
// slot up to the last one in use (an unused slot between two used ones is
// an empty TEL, so that every number keeps its place), with the standard
// TYPE its label means and the label itself kept (as the X-ABLABEL
// parameter beside a TYPE, else as the X-ABLabel of the TEL's group); the
// note lines as one NOTE; the card's date as REV, read as the latest day
// not after today.
void AppendVcard(std::string& out, const CardRecord& card, CalendarDate today,
                 std::string_view uid);
// The same from a packed record's fields where they stand (SplitPackedCard).
void AppendVcard(std::string& out, const PackedFields& card, CalendarDate today,
                 std::string_view uid);
// The same in two parts: the lines up to the UID, and the rest.
void AppendVcardHead(std::string& out, std::string_view uid);
void AppendVcardAfterUid(std::string& out, const PackedFields& card, CalendarDate today);
// The cards with their UIDs counted in the order given (VcardUids).
std::string WriteVcards(std::span<const CardRecord> cards);

// A firm: a card with a last name and no first name.
bool IsFirmCard(const CardRecord& card);

// The standard vCard telephone types that a label (code page 437) means,
// in the words a European user writes them, case and accents aside
// ("Handy" cell, "Büro" work, "Fax privat" home,fax), in the order home,
// work, cell, fax, pager, voice and joined by commas; empty when the
// label means none of them.
std::string StandardPhoneTypes(std::string_view label);

// A card's UID: "qdex-", 16 hexadecimal digits from the bytes of its last
// and first name, "-" and its place among the cards of the same names (1
// for the first). It stays the same while neither the names nor the cards
// of the same names before it change.
std::string CardUid(const CardRecord& card, int place);
// True for a text of that form.
bool IsCardUid(std::string_view text);
// The longest UID CardUid gives.
inline constexpr std::size_t kCardUidLongest = 5 + 16 + 1 + 11;
// The UID of the cards of names of this hash (VcardUids::HashOf) at place,
// written at to, where there is room for kCardUidLongest bytes; gives its
// end.
char* PutCardUid(char* to, std::uint64_t hash, int place);
// value in decimal digits written at to (room for 10); gives their end.
char* PutDecimal(char* to, unsigned value);

// Counts the places of cards by their names, in the order they come (the
// name order of an export).
class VcardUids {
 public:
  std::string Next(const CardRecord& card);
  // The same for a card of these names.
  std::string Next(std::string_view last_name, std::string_view first_name);
  // The same in two steps, so that the count's place in memory may be
  // fetched while other work goes on: the names' hash, and then the UID of
  // the card of that hash.
  std::uint64_t HashOf(std::string_view last_name, std::string_view first_name) const;
  std::string NextOf(std::uint64_t hash);
  // The place alone (PutCardUid writes its UID).
  int NextPlaceOf(std::uint64_t hash);
  // Room for the counts of this many names without growing on the way.
  void Reserve(std::size_t names);

 private:
  struct Slot {
    std::uint64_t Hash = 0;
    int Count = 0;  // 0: a free slot
  };
  // The count of a hash, 0 when it is new.
  int& PlaceOf(std::uint64_t hash);
  static std::size_t SlotOf(std::uint64_t hash, std::size_t mask);
  void Grow();
  // To size slots (a power of two), the counts kept.
  void Resize(std::size_t size);

  // In large pages where the system gives them: an export of a million
  // names looks its counts up at random in 32 MB.
  LargeMemory memory_;
  std::span<Slot> slots_;
  std::size_t used_ = 0;
};

class VcardLinesWriter;

// The cards of an export one after another, as AppendVcard writes them
// with their UIDs counted in the order they come (VcardUids), each card's
// lines put together once and appended to out.
class VcardExportWriter {
 public:
  // The count of cards to come is a hint for the room of their UIDs.
  VcardExportWriter(CalendarDate today, std::size_t cards);
  VcardExportWriter(const VcardExportWriter&) = delete;
  VcardExportWriter& operator=(const VcardExportWriter&) = delete;
  ~VcardExportWriter();

  void Append(std::string& out, const PackedFields& card);

 private:
  CalendarDate today_;
  std::unique_ptr<VcardLinesWriter> lines_;
  VcardUids uids_;
};

}  // namespace qdex
