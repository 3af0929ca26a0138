// A card in memory (CardRecord) and on disk (the packed record), the name
// key cards are ordered by, and the packed dates of the whole system.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "store/fixed_text.h"

namespace qdex {

// ((year - 1900) * 360 + month * 32 + day) modulo 65536, compared unsigned.
struct PackedDate {
  std::uint16_t Value = 0;
  friend constexpr auto operator<=>(const PackedDate&, const PackedDate&) = default;
};

constexpr PackedDate MakePackedDate(int year, int month, int day) {
  return PackedDate{static_cast<std::uint16_t>(((year - 1900) * 360 + month * 32 + day) & 0xFFFF)};
}

// A packed date split back by 360: years since 1900, month, day. Right only
// while month * 32 + day stays below 360.
struct SplitDate {
  int Years;
  int Month;
  int Day;
  friend constexpr bool operator==(const SplitDate&, const SplitDate&) = default;
};

constexpr SplitDate SplitPackedDate(PackedDate date) {
  int v = date.Value;
  return {v / 360, (v % 360) / 32, (v % 360) % 32};
}

// A day of the calendar.
struct CalendarDate {
  int Year = 1900;
  int Month = 1;
  int Day = 1;
  friend constexpr auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};

constexpr PackedDate MakePackedDate(CalendarDate date) {
  return MakePackedDate(date.Year, date.Month, date.Day);
}

// The days a packed date can stand for, the earlier first: a November or
// December day packs like a day early in the next year (15 December 2026
// and 7 January 2027 alike), so there may be two; a value that no day
// packs to has none.
struct DateReadings {
  int Count = 0;
  std::array<CalendarDate, 2> Days{};
};
DateReadings ReadingsOf(PackedDate date);

// Today's date: from the host's local calendar, unless another source of
// dates has been put in place (tests fix the day this way).
PackedDate TodayPacked();
CalendarDate TodayDate();
// Where TodayPacked and TodayDate take the date from; an empty function
// puts the host's calendar back. A packed source gives TodayDate the later
// of its value's readings.
void SetDateSource(std::function<PackedDate()> source);
void SetCalendarSource(std::function<CalendarDate()> source);

struct PhoneEntry {
  FixedText<21> Number;
  FixedText<10> Label;
};

inline constexpr int kPhoneCount = 4;
inline constexpr int kNoteLines = 7;
inline constexpr int kTextFieldCount = 23;

struct CardRecord {
  FixedText<27> LastName;
  FixedText<27> FirstName;
  FixedText<27> CareOf;
  FixedText<27> Address1;
  FixedText<27> Address2;
  FixedText<18> City;
  FixedText<2> State;
  FixedText<10> Zip;
  std::array<PhoneEntry, kPhoneCount> Phones;
  std::array<FixedText<34>, kNoteLines> Notes;
  PackedDate Date;
};

// The 23 text fields in the order the packed record stores them: LastName
// .. Zip, then each telephone's number followed by its label, then the seven
// note lines. The card form visits them in another order of its own.
enum class CardField : std::uint8_t {
  LastName,
  FirstName,
  CareOf,
  Address1,
  Address2,
  City,
  State,
  Zip,
  Number1,
  Label1,
  Number2,
  Label2,
  Number3,
  Label3,
  Number4,
  Label4,
  Note1,
  Note2,
  Note3,
  Note4,
  Note5,
  Note6,
  Note7,
};

// Telephone k (0 to 3) and note line j (0 to 6).
constexpr CardField PhoneNumberField(int k) {
  return static_cast<CardField>(static_cast<int>(CardField::Number1) + 2 * k);
}
constexpr CardField PhoneLabelField(int k) {
  return static_cast<CardField>(static_cast<int>(CardField::Label1) + 2 * k);
}
constexpr CardField NoteField(int j) {
  return static_cast<CardField>(static_cast<int>(CardField::Note1) + j);
}
// The field at place index (0 to 22) of the stored order.
constexpr CardField StoredField(int index) { return static_cast<CardField>(index); }

TextRef CardText(CardRecord& card, CardField field);
std::string_view CardTextView(const CardRecord& card, CardField field);

// Same texts and date (bytes behind each length are not compared).
bool SameCard(const CardRecord& a, const CardRecord& b);

inline constexpr std::size_t kCardBufferSize = 1024;
inline constexpr std::size_t kEmptyCardLength = 30;
inline constexpr std::uint8_t kRecordStart = 0x02;
inline constexpr std::uint8_t kFieldSeparator = 0x1C;
inline constexpr std::uint8_t kRecordEnd = 0x03;

struct PackedCard {
  std::array<std::uint8_t, kCardBufferSize> Bytes;
  std::uint16_t Length;
  std::span<const std::uint8_t> Record() const { return {Bytes.data(), Length}; }
};

PackedCard EncodeCard(const CardRecord& card);

// Decodes the bytes read from a record's position (up to 1024). A damaged
// record never makes it read or write out of bounds: a field longer than its
// capacity is cut, and fields (and the date) missing from the bytes are empty.
CardRecord DecodeCard(std::span<const std::uint8_t> bytes);
// The 23 texts and the date of a packed record as DecodeCard reads them,
// without copying: views into bytes, each cut to its field's capacity, the
// fields missing from the bytes empty.
struct PackedFields {
  std::array<std::string_view, kTextFieldCount> Texts;
  PackedDate Date;
};
PackedFields SplitPackedCard(std::span<const std::uint8_t> bytes);
// A card's texts as the same views, into the card (valid while it is).
PackedFields FieldsOfCard(const CardRecord& card);
// The four telephone numbers as SplitPackedCard reads them, read no further
// into the record than the last of them (a lookup by number).
std::array<std::string_view, kPhoneCount> PackedPhoneNumbers(std::span<const std::uint8_t> bytes);
// The last and first names as SplitPackedCard reads them, read no further
// than the first name (a record's key).
std::array<std::string_view, 2> PackedNames(std::span<const std::uint8_t> bytes);
// The same into a card the caller holds (every field is overwritten).
void DecodeCardInto(std::span<const std::uint8_t> bytes, CardRecord& card);
// False only when no text field of the record, as SplitPackedCard reads
// it, holds folded_key (a folded text): a look at the record's bytes in one
// pass, without splitting it, before a search splits it. A key with ";"
// (which may run from one field into the next) and the empty key may be in
// any record.
bool PackedCardMayHold(std::span<const std::uint8_t> bytes, std::string_view folded_key);

// True when the bytes begin with one whole record as EncodeCard builds it:
// the start byte, a length word of 30 to 1024 that the bytes hold, 23
// fields each within its capacity, the date, the separator and the end
// byte, exactly at the length. The test for a record whose index entry
// cannot be trusted.
bool RecordIsWhole(std::span<const std::uint8_t> bytes);
// The length of that whole record, 0 when the bytes do not begin with one.
// EncodeCard builds exactly these bytes again from the card they decode to.
std::size_t WholeRecordLength(std::span<const std::uint8_t> bytes);

// The empty card: every text empty and blank-filled, Date 0.
void BlankCard(CardRecord& card);
CardRecord BlankCardRecord();

inline constexpr std::size_t kNameKeyCapacity = 20;
inline constexpr std::size_t kLastNameKeyPart = 15;
inline constexpr std::size_t kFirstNameKeyPart = 5;

// First 15 characters of LastName upper-cased and blank-filled to 15, then
// the first 5 of FirstName upper-cased. Only a..z change case.
std::string MakeNameKey(const CardRecord& card);
// The same from the two names' texts.
std::string MakeNameKey(std::string_view last_name, std::string_view first_name);
// The same into key, whose room is used again.
void MakeNameKeyInto(std::string_view last_name, std::string_view first_name, std::string& key);

}  // namespace qdex
