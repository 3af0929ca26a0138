// A contact as the contact files (vCard, CSV) hold it, and its mapping onto
// a card: what has a field of its own goes there, the rest into the note
// lines, and every text that did not fit or lost characters is reported.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/card_record.h"

namespace qdex {

// Texts in UTF-8, as read from the file.
struct ContactPhone {
  std::string Number;
  std::string Label;
};

struct ContactAddress {
  std::vector<std::string> Lines;  // street lines
  std::string City;
  std::string Region;
  std::string PostalCode;
  std::string Country;
  std::string Label;  // "work", where the file names one
};

// What a contact holds beyond the card's fields, kept in the note lines as
// "Label: text": company details go with the company, the rest last.
enum class DetailKind : std::uint8_t {
  Company,  // job title, role, department, ...
  Other,    // nickname, anniversary, spouse, categories, ...
};

struct ContactDetail {
  DetailKind Kind = DetailKind::Other;
  std::string Label;  // "Title", "Nickname", ...
  std::string Text;
};

struct Contact {
  // A file this system wrote: every field is read back as it stands (labels
  // and texts verbatim, telephone slots and note lines in their places),
  // with none of the guesses that other programs' exports need.
  bool Exact = false;
  std::string LastName;
  std::string FirstName;
  std::string FullName;      // FN or a "Name" column
  std::string CareOf;        // our own c/o column
  std::string Organization;  // ORG or a "Company" column
  std::vector<ContactAddress> Addresses;
  std::vector<ContactPhone> Phones;
  std::vector<std::string> Emails;  // an address, with its label in brackets
  std::vector<std::string> Urls;    // the same
  std::string Birthday;
  std::vector<ContactDetail> Details;
  std::vector<std::string> NoteLines;
  std::optional<PackedDate> Revised;
  // What the reader itself could not keep, in words ("TEL beyond 32").
  std::vector<std::string> Dropped;
};

enum class LossKind : std::uint8_t {
  Cut,       // the text was longer than its field, or the note lines ran out
  Replaced,  // characters stored as a look-alike or "?"
  Dropped,   // the reader left something out (see Contact::Dropped)
  Long,      // a telephone number kept whole, longer than the 14 cells the card shows
};

struct FieldLoss {
  // "L Name", "Phone 2", "Label 2", "Notes", ...; for what the reader
  // dropped, its own words ("TEL beyond 32").
  std::string Field;
  LossKind Kind;
  friend bool operator==(const FieldLoss&, const FieldLoss&) = default;
};

struct ImportedContact {
  CardRecord Card;  // Date is the contact's revision date, or 0
  std::vector<FieldLoss> Losses;
  std::optional<PackedDate> Revised;
  // Nothing in the contact could serve as a last name (in a file of ours:
  // the card holds no text at all).
  bool NoName = false;
  // No name at all, but an e-mail address or a telephone: filed under
  // kNoNameLastName, with that address or number in the notes.
  bool FiledAsNoName = false;
  int Line = 0;  // where the contact begins in its file (1-based)
};

bool HasLoss(const ImportedContact& contact, LossKind kind);

// True when the contact lost text on its way to the card (a long number
// kept whole loses none).
bool LostText(const ImportedContact& contact);

// "Smith, John: cut Notes, Label 2; replaced L Name", or "" when no text
// was lost.
std::string DescribeLosses(const ImportedContact& contact);

// "Smith, John: Phone 1, Phone 3": the numbers kept longer than the card
// shows, or "" when there are none.
std::string DescribeLongNumbers(const ImportedContact& contact);

// The last name of a card made from a contact that has no name but an
// e-mail address or a telephone.
inline constexpr std::string_view kNoNameLastName = "(no name)";

// The contact on its card. The note lines take, in this order: the
// contact's own note, telephones past the fourth, e-mail addresses, the
// birthday, the company details, web addresses, and the rest (a long
// region, the country, further addresses, other details).
ImportedContact MapContactToCard(const Contact& contact);

// A date that exporters write for "no date": only zeros and separators
// ("0/0/00", "0000-00-00"), or blanks.
bool IsEmptyDate(std::string_view text);

// "1989-03-15" for a card date (empty for 0). A packed date can stand for
// two days (7 January and 15 December of the year before share a value):
// the latest reading that is not after today is given, so that a card
// stored today never carries a day to come; when every reading is after
// today, the earliest. Each packs back to the same value.
std::string PackedDateToIso(PackedDate date, CalendarDate today);
// Year, month and day of a date as YYYYMMDD or YYYY-MM-DD (a time may
// follow); nothing for anything else, a year before 1900 or a day after
// the last that a packed date holds (23 November 2081).
std::optional<PackedDate> ParseIsoDate(std::string_view text);

}  // namespace qdex
