#include "store/card_record.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <ctime>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/letter_fold.h"
#include "platform/upper_case.h"
#include "store/byte_order.h"

namespace qdex {
namespace {

// Calls visit on the field's text, whatever its capacity.
template <typename Card, typename Visit>
void VisitField(Card& card, CardField field, Visit visit) {
  switch (field) {
    case CardField::LastName:
      return visit(card.LastName);
    case CardField::FirstName:
      return visit(card.FirstName);
    case CardField::CareOf:
      return visit(card.CareOf);
    case CardField::Address1:
      return visit(card.Address1);
    case CardField::Address2:
      return visit(card.Address2);
    case CardField::City:
      return visit(card.City);
    case CardField::State:
      return visit(card.State);
    case CardField::Zip:
      return visit(card.Zip);
    default:
      break;
  }
  const auto note = static_cast<int>(field) - static_cast<int>(CardField::Note1);
  if (note >= 0) return visit(card.Notes[static_cast<std::size_t>(note)]);
  // Telephone fields: number, label, number, label ...
  const auto phone = static_cast<int>(field) - static_cast<int>(CardField::Number1);
  auto& entry = card.Phones[static_cast<std::size_t>(phone / 2)];
  if (phone % 2 == 0) return visit(entry.Number);
  return visit(entry.Label);
}

// Every text field in stored order.
template <typename Card, typename Visit>
void ForEachText(Card& card, Visit visit) {
  for (int i = 0; i < kTextFieldCount; ++i) VisitField(card, StoredField(i), visit);
}

// At most one of the two is set.
struct DateSources {
  std::function<PackedDate()> Packed;
  std::function<CalendarDate()> Calendar;
};

DateSources& Sources() {
  static DateSources sources;
  return sources;
}

// The day is worked out again only when the clock's second changes: a
// merge dates thousands of cards a second.
CalendarDate HostToday() {
  thread_local std::time_t last = -1;
  thread_local CalendarDate day{};
  const std::time_t now = std::time(nullptr);
  if (now != last) {
    std::tm local{};
    localtime_r(&now, &local);
    day = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    last = now;
  }
  return day;
}

}  // namespace

DateReadings ReadingsOf(PackedDate date) {
  DateReadings readings;
  const int v = date.Value;
  for (int years : {v / 360 - 1, v / 360}) {
    const int rest = v - years * 360;
    const int month = rest / 32;
    const int day = rest % 32;
    if (years < 0 || month < 1 || month > 12 || day < 1) continue;
    readings.Days[static_cast<std::size_t>(readings.Count++)] = {1900 + years, month, day};
  }
  return readings;
}

PackedDate TodayPacked() {
  const DateSources& sources = Sources();
  if (sources.Packed) return sources.Packed();
  return MakePackedDate(TodayDate());
}

CalendarDate TodayDate() {
  const DateSources& sources = Sources();
  if (sources.Calendar) return sources.Calendar();
  if (sources.Packed) {
    const DateReadings readings = ReadingsOf(sources.Packed());
    if (readings.Count > 0) return readings.Days[static_cast<std::size_t>(readings.Count - 1)];
  }
  return HostToday();
}

void SetDateSource(std::function<PackedDate()> source) { Sources() = {std::move(source), {}}; }

void SetCalendarSource(std::function<CalendarDate()> source) {
  Sources() = {{}, std::move(source)};
}

TextRef CardText(CardRecord& card, CardField field) {
  TextRef found{nullptr, nullptr, 0};
  VisitField(card, field, [&](auto& text) { found = text.Ref(); });
  return found;
}

std::string_view CardTextView(const CardRecord& card, CardField field) {
  std::string_view found;
  VisitField(card, field, [&](const auto& text) { found = text.View(); });
  return found;
}

bool SameCard(const CardRecord& a, const CardRecord& b) {
  if (a.Date != b.Date) return false;
  for (int i = 0; i < kTextFieldCount; ++i) {
    if (CardTextView(a, StoredField(i)) != CardTextView(b, StoredField(i))) return false;
  }
  return true;
}

PackedCard EncodeCard(const CardRecord& card) {
  PackedCard packed;
  packed.Bytes.fill(0);
  auto& out = packed.Bytes;
  std::size_t pos = 0;
  out[pos++] = kRecordStart;
  pos += 2;  // the length word, stored last
  ForEachText(card, [&](const auto& text) {
    auto view = text.View();
    std::copy(view.begin(), view.end(), out.begin() + static_cast<std::ptrdiff_t>(pos));
    pos += view.size();
    out[pos++] = kFieldSeparator;
  });
  PutLe16(&out[pos], card.Date.Value);
  pos += 2;
  out[pos++] = kFieldSeparator;
  out[pos++] = kRecordEnd;
  packed.Length = static_cast<std::uint16_t>(pos);
  PutLe16(&out[1], static_cast<std::uint16_t>(pos));
  return packed;
}

namespace {

// The places of the first separators in bytes from `from` on, at most
// places.size() of them; how many there are. Sixty-four bytes are looked at
// at a time, their separators gathered in one mask and taken from it bit by
// bit, so that the loop over them ends once for every sixty-four bytes.
std::size_t FindSeparators(std::span<const std::uint8_t> bytes, std::size_t from,
                           std::span<std::size_t> places) {
  const std::uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t found = 0;
  std::size_t at = from;
  if (places.empty()) return 0;
#if defined(__SSE2__)
  const __m128i separator = _mm_set1_epi8(static_cast<char>(kFieldSeparator));
  auto marks_at = [&](std::size_t offset) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + offset));
    return static_cast<std::uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, separator))));
  };
  for (; at + 64 <= size; at += 64) {
    std::uint64_t marks =
        marks_at(at) | marks_at(at + 16) << 16 | marks_at(at + 32) << 32 | marks_at(at + 48) << 48;
    for (; marks != 0; marks &= marks - 1) {
      places[found++] = at + static_cast<std::size_t>(std::countr_zero(marks));
      if (found == places.size()) return found;
    }
  }
#endif
  while (at < size) {
    const void* next = std::memchr(data + at, kFieldSeparator, size - at);
    if (next == nullptr) break;
    places[found++] = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - data);
    if (found == places.size()) return found;
    at = places[found - 1] + 1;
  }
  return found;
}

// The separators among bytes, sixteen at a time and without a branch per
// block: each block's matches are subtracted (as -1) from per-byte tallies,
// which are summed before any can pass 255.
std::size_t CountSeparators(std::span<const std::uint8_t> bytes) {
  std::size_t count = 0;
  std::size_t at = 0;
#if defined(__SSE2__)
  const __m128i separator = _mm_set1_epi8(static_cast<char>(kFieldSeparator));
  while (at + 16 <= bytes.size()) {
    __m128i tallies = _mm_setzero_si128();
    for (int blocks = 0; blocks < 255 && at + 16 <= bytes.size(); ++blocks, at += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
      tallies = _mm_sub_epi8(tallies, _mm_cmpeq_epi8(block, separator));
    }
    const __m128i sums = _mm_sad_epu8(tallies, _mm_setzero_si128());
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; at < bytes.size(); ++at) count += bytes[at] == kFieldSeparator ? 1 : 0;
  return count;
}

const std::array<std::size_t, kTextFieldCount>& FieldCapacities() {
  static const std::array<std::size_t, kTextFieldCount> capacities = [] {
    std::array<std::size_t, kTextFieldCount> each{};
    CardRecord card;
    for (int i = 0; i < kTextFieldCount; ++i) {
      VisitField(card, StoredField(i),
                 [&](auto& text) { each[static_cast<std::size_t>(i)] = text.Capacity; });
    }
    return each;
  }();
  return capacities;
}

// The first `wanted` texts as SplitPackedCard reads them, into texts; the
// place behind the last field's separator when all 23 were wanted and
// read, else 0.
std::size_t SplitFields(std::span<const std::uint8_t> bytes, std::size_t wanted,
                        std::span<std::string_view> texts) {
  if (bytes.size() > kCardBufferSize) bytes = bytes.first(kCardBufferSize);
  const std::array<std::size_t, kTextFieldCount>& capacities = FieldCapacities();
  const std::size_t size = bytes.size();
  const char* data = reinterpret_cast<const char*>(bytes.data());
  std::size_t pos = 3;
  if (size < pos) return 0;
  // Field i ends at the i-th separator from the first field on, or where
  // the bytes end.
  std::array<std::size_t, kTextFieldCount> separators;
  const std::size_t found = FindSeparators(bytes, pos, std::span(separators).first(wanted));
  for (std::size_t i = 0; i < wanted; ++i) {
    const std::size_t end = i < found ? separators[i] : size;
    // A field longer than its capacity is cut.
    texts[i] = std::string_view(data + pos, std::min(end - pos, capacities[i]));
    if (end >= size) return 0;  // the bytes ran out inside this field
    pos = end + 1;              // past the separator
  }
  return wanted == kTextFieldCount ? pos : 0;
}

}  // namespace

PackedFields SplitPackedCard(std::span<const std::uint8_t> bytes) {
  PackedFields fields;
  const std::size_t date_at = SplitFields(bytes, kTextFieldCount, fields.Texts);
  if (date_at != 0 && date_at + 2 <= std::min(bytes.size(), kCardBufferSize)) {
    fields.Date.Value = GetLe16(&bytes[date_at]);
  }
  return fields;
}

std::array<std::string_view, kPhoneCount> PackedPhoneNumbers(std::span<const std::uint8_t> bytes) {
  constexpr auto kLastNumber = static_cast<std::size_t>(PhoneNumberField(kPhoneCount - 1));
  std::array<std::string_view, kLastNumber + 1> texts;
  SplitFields(bytes, texts.size(), texts);
  std::array<std::string_view, kPhoneCount> numbers;
  for (int k = 0; k < kPhoneCount; ++k) {
    numbers[static_cast<std::size_t>(k)] = texts[static_cast<std::size_t>(PhoneNumberField(k))];
  }
  return numbers;
}

std::array<std::string_view, 2> PackedNames(std::span<const std::uint8_t> bytes) {
  static_assert(static_cast<int>(CardField::LastName) == 0 &&
                static_cast<int>(CardField::FirstName) == 1);
  std::array<std::string_view, 2> names;
  SplitFields(bytes, names.size(), names);
  return names;
}

bool PackedCardMayHold(std::span<const std::uint8_t> bytes, std::string_view folded_key) {
  if (folded_key.empty() || folded_key.find(';') != std::string_view::npos) return true;
  if (bytes.size() > kCardBufferSize) bytes = bytes.first(kCardBufferSize);
  if (bytes.size() <= 3) return false;  // no field holds a byte
  // Every field lies within the bytes read. When the record's own length
  // holds all 23 separators, every field lies within that length.
  std::span<const std::uint8_t> fields = bytes.subspan(3);
  const std::size_t length = static_cast<std::size_t>(bytes[1] | (bytes[2] << 8));
  if (length > 3 && length <= bytes.size() &&
      CountSeparators(bytes.subspan(3, length - 3)) >= static_cast<std::size_t>(kTextFieldCount)) {
    fields = bytes.subspan(3, length - 3);
  }
  return FoldedKeyInText(
      std::string_view(reinterpret_cast<const char*>(fields.data()), fields.size()), folded_key);
}

void DecodeCardInto(std::span<const std::uint8_t> bytes, CardRecord& card) {
  const PackedFields fields = SplitPackedCard(bytes);
  int i = 0;
  ForEachText(card, [&](auto& text) { text.Assign(fields.Texts[static_cast<std::size_t>(i++)]); });
  card.Date = fields.Date;
}

CardRecord DecodeCard(std::span<const std::uint8_t> bytes) {
  CardRecord card;
  DecodeCardInto(bytes, card);
  return card;
}

std::size_t WholeRecordLength(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kEmptyCardLength || bytes[0] != kRecordStart) return 0;
  const std::size_t length = GetLe16(&bytes[1]);
  if (length < kEmptyCardLength || length > kCardBufferSize || length > bytes.size()) return 0;
  // The fields end where the date begins: 4 bytes before the record's end.
  // Exactly 23 separators lie before it, the last one just before it, and
  // no field is longer than its capacity.
  const std::size_t fields_end = length - 4;
  constexpr auto kFields = static_cast<std::size_t>(kTextFieldCount);
  std::array<std::size_t, kFields + 1> separators;  // room for one too many
  if (FindSeparators(bytes.first(fields_end), 3, separators) != kFields ||
      separators[kFields - 1] != fields_end - 1) {
    return 0;
  }
  const std::array<std::size_t, kTextFieldCount>& capacities = FieldCapacities();
  std::size_t start = 3;
  for (std::size_t i = 0; i < kFields; ++i) {
    if (separators[i] - start > capacities[i]) return 0;
    start = separators[i] + 1;
  }
  if (bytes[length - 2] != kFieldSeparator || bytes[length - 1] != kRecordEnd) return 0;
  return length;
}

bool RecordIsWhole(std::span<const std::uint8_t> bytes) { return WholeRecordLength(bytes) != 0; }

void BlankCard(CardRecord& card) {
  ForEachText(card, [](auto& text) { text.Assign({}); });
  card.Date = PackedDate{};
}

CardRecord BlankCardRecord() {
  CardRecord card;
  BlankCard(card);
  return card;
}

void MakeNameKeyInto(std::string_view last_name, std::string_view first_name, std::string& key) {
  last_name = last_name.substr(0, kLastNameKeyPart);
  first_name = first_name.substr(0, kFirstNameKeyPart);
  key.assign(kLastNameKeyPart + first_name.size(), ' ');
  std::transform(last_name.begin(), last_name.end(), key.begin(), UpperChar);
  std::transform(first_name.begin(), first_name.end(),
                 key.begin() + static_cast<std::ptrdiff_t>(kLastNameKeyPart), UpperChar);
}

std::string MakeNameKey(std::string_view last_name, std::string_view first_name) {
  std::string key;
  key.reserve(kNameKeyCapacity);
  MakeNameKeyInto(last_name, first_name, key);
  return key;
}

std::string MakeNameKey(const CardRecord& card) {
  return MakeNameKey(card.LastName.View(), card.FirstName.View());
}

PackedFields FieldsOfCard(const CardRecord& card) {
  PackedFields fields;
  for (int i = 0; i < kTextFieldCount; ++i) {
    fields.Texts[static_cast<std::size_t>(i)] = CardTextView(card, StoredField(i));
  }
  fields.Date = card.Date;
  return fields;
}

}  // namespace qdex
