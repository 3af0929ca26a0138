// Cards as CSV rows: each card's 23 texts as UTF-8 fields, quoted where
// RFC 4180 needs it, and its date.
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "contacts/contact_map.h"
#include "contacts/csv.h"
#include "contacts/utf8_glyphs.h"
#include "platform/ascii_text.h"

namespace qdex {
namespace {

// What a byte's UTF-8 holds that bears on quoting.
enum : std::uint8_t {
  kMeansQuotes = 1,  // a comma, quotation mark or line break: quoted
  kHoldsQuote = 2,   // a quotation mark: doubled
};

const std::array<std::uint8_t, 256>& QuotingOfBytes() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    const Utf8GlyphTable& glyphs = CardByteGlyphs();
    for (std::size_t b = 0; b < t.size(); ++b) {
      for (std::size_t i = 0; i < glyphs[b].Length; ++i) {
        const char c = glyphs[b].Bytes[i];
        if (c == ',' || c == '"' || c == '\r' || c == '\n') t[b] |= kMeansQuotes;
        if (c == '"') t[b] |= kHoldsQuote;
      }
    }
    return t;
  }();
  return table;
}

constexpr std::size_t kCardTextBytes =
    5 * 27 + 18 + 2 + 10 + kPhoneCount * (21 + 10) + kNoteLines * 34;
// Each byte as at most three bytes of UTF-8 (a quotation mark as two), the
// quotes and commas of every field, the date and the line end.
constexpr std::size_t kLongestRow = 3 * kCardTextBytes + 8 * kTextFieldCount + 64;

// One row put together in a buffer of its own and moved into the output
// once: plain bytes are copied eight at a time, the others by the glyph
// table.
class CsvRow {
 public:
  void Put(char c) {
    Ensure(1);
    data_[size_++] = c;
  }
  void Put(std::string_view text) {
    Ensure(text.size());
    std::memcpy(data_.data() + size_, text.data(), text.size());
    size_ += text.size();
  }

  // A card text as a field, quoted when its UTF-8 needs quotes.
  void Field(std::string_view cp437) {
    Ensure(3 * cp437.size() + 8);
    const std::size_t start = size_;
    std::uint8_t seen = 0;
    char* const to = PutConverted<',', '"'>(cp437, data_.data() + size_, [&](char* at, char c) {
      const auto b = static_cast<std::uint8_t>(c);
      std::memcpy(at, glyphs_[b].Bytes.data(), glyphs_[b].Bytes.size());
      seen |= quoting_[b];
      return at + glyphs_[b].Length;
    });
    size_ = static_cast<std::size_t>(to - data_.data());
    if (size_ == start) return;
    const bool quoted =
        (seen & kMeansQuotes) != 0 || IsAsciiBlank(data_[start]) || IsAsciiBlank(data_[size_ - 1]);
    if (!quoted) return;
    if ((seen & kHoldsQuote) == 0) {
      std::memmove(data_.data() + start + 1, data_.data() + start, size_ - start);
      data_[start] = '"';
      ++size_;
      data_[size_++] = '"';
      return;
    }
    // Quotation marks to double: rare.
    const std::string field(data_.data() + start, size_ - start);
    size_ = start;
    Put('"');
    for (const char c : field) {
      if (c == '"') Put('"');
      Put(c);
    }
    Put('"');
  }

  void AppendTo(std::string& out) const { out.append(data_.data(), size_); }

 private:
  void Ensure(std::size_t n) const {
    if (data_.size() - size_ < n) throw std::length_error("a CSV row too long");
  }

  const Utf8GlyphTable& glyphs_ = CardByteGlyphs();
  const std::array<std::uint8_t, 256>& quoting_ = QuotingOfBytes();

  std::array<char, kLongestRow> data_;
  std::size_t size_ = 0;
};

}  // namespace

void AppendCsvCard(std::string& out, const CardRecord& card, CalendarDate today) {
  AppendCsvCard(out, FieldsOfCard(card), today);
}

void AppendCsvCard(std::string& out, const PackedFields& card, CalendarDate today) {
  CsvRow row;
  for (std::size_t i = 0; i < card.Texts.size(); ++i) {
    if (i) row.Put(',');
    row.Field(card.Texts[i]);
  }
  row.Put(',');
  row.Put(PackedDateToIso(card.Date, today));
  row.Put("\r\n");
  row.AppendTo(out);
}

std::string WriteCsvCards(std::span<const CardRecord> cards) {
  std::string out;
  out.reserve(cards.size() * 128 + 256);
  AppendCsvHeader(out);
  const CalendarDate today = TodayDate();
  for (const CardRecord& card : cards) AppendCsvCard(out, card, today);
  return out;
}

}  // namespace qdex
