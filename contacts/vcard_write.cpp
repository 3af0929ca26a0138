// The vCard 4.0 writer: every card as UTF-8 content lines, escaped,
// folded at 75 octets and ended by CRLF.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "contacts/cp437_text.h"
#include "contacts/phone_types.h"
#include "contacts/utf8_glyphs.h"
#include "contacts/vcard.h"
#include "platform/ascii_text.h"
#include "platform/cp437.h"
#include "platform/version.h"

namespace qdex {
namespace {

// Card bytes as vCard 4.0 text: UTF-8 with the text escapes for
// backslash, comma and semicolon (a card text holds no line break: control
// bytes are written as their glyphs).
const Utf8GlyphTable& EscapedTextGlyphs() {
  static const Utf8GlyphTable table = [] {
    Utf8GlyphTable t = CardByteGlyphs();
    for (const char c : {'\\', ',', ';'}) t[static_cast<std::uint8_t>(c)] = {{'\\', c, 0, 0}, 2};
    return t;
  }();
  return table;
}

// Card bytes inside a quoted parameter value: UTF-8 with the caret escapes
// for a quotation mark and a caret.
const Utf8GlyphTable& QuotedParamGlyphs() {
  static const Utf8GlyphTable table = [] {
    Utf8GlyphTable t = CardByteGlyphs();
    t['^'] = {{'^', '^', 0, 0}, 2};
    t['"'] = {{'^', '\'', 0, 0}, 2};
    return t;
  }();
  return table;
}

// The most text bytes a card may bring (the 23 texts together; a card of
// the file brings at most 527). Each byte stands in at most three lines
// (a name in N, FN and ORG; a label in its parameter and its X-ABLabel),
// each time as at most three bytes of UTF-8, and folding adds three octets
// to every 72 or more: with the fixed names, parameters and separators a
// card's lines after its UID fit in kLongestCard.
constexpr std::size_t kMostCardTextBytes = 1536;
constexpr std::size_t kLongestCard = 16384;
static_assert(kMostCardTextBytes * 3 * 3 * 25 / 24 + 1024 <= kLongestCard);
// No line is longer than a card; each fold but the last leaves 72 octets
// or more behind it.
constexpr std::size_t kMostFolds = kLongestCard / 72 + 1;

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Writes a byte's entry of a glyph table: all four bytes, its length kept.
char* PutGlyph(char* to, const Utf8GlyphTable& glyphs, char c) {
  const Utf8Glyph& glyph = glyphs[static_cast<std::uint8_t>(c)];
  std::memcpy(to, glyph.Bytes.data(), glyph.Bytes.size());
  return to + glyph.Length;
}

// Card bytes written at to as vCard text (EscapedTextGlyphs), where there
// is room for three bytes a byte and sixteen more (a block of sixteen is
// stored whole, a glyph's four bytes are). Plain bytes
// (printable ASCII other than the escaped three) go across as they are:
// sixteen at a time where the text has sixteen more, up to the first byte
// that is not plain; what is left of a short text (four bytes or more) is
// taken as two overlapping halves when both are plain, the upper lanes of
// a block of four-byte halves filled with plain letters. Every load stays inside the
// text. Gives the end of what was written.
char* PutEscapedText(char* to, std::string_view cp437, const Utf8GlyphTable& glyphs) {
#if defined(__SSE2__)
  const char* from = cp437.data();
  const char* const end = from + cp437.size();
  const __m128i below_plain = _mm_set1_epi8(0x1F);
  const __m128i above_plain = _mm_set1_epi8(0x7F);
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i semicolon = _mm_set1_epi8(';');
  // A bit for each of sixteen bytes that is not plain (bytes of 0x80 and
  // above are negative as signed bytes, below 0x20).
  auto odd_bytes = [&](__m128i block) {
    const __m128i plain =
        _mm_and_si128(_mm_cmpgt_epi8(block, below_plain), _mm_cmplt_epi8(block, above_plain));
    const __m128i escaped =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, backslash), _mm_cmpeq_epi8(block, comma)),
                     _mm_cmpeq_epi8(block, semicolon));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(escaped, plain))) ^ 0xFFFFu;
  };
  while (end - from >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block);
    const unsigned odd = odd_bytes(block);
    if (odd == 0) {
      to += 16;
      from += 16;
      continue;
    }
    const auto plain = static_cast<std::size_t>(__builtin_ctz(odd));
    to = PutGlyph(to + plain, glyphs, from[plain]);
    from += plain + 1;
  }
  if (const auto rest = static_cast<std::size_t>(end - from); rest >= 8) {
    std::uint64_t head;
    std::uint64_t tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, end - 8, 8);
    if (odd_bytes(_mm_set_epi64x(static_cast<long long>(tail), static_cast<long long>(head))) ==
        0) {
      std::memcpy(to, &head, 8);
      std::memcpy(to + rest - 8, &tail, 8);
      return to + rest;
    }
  } else if (rest >= 4) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, end - 4, 4);
    const std::uint64_t both = head | std::uint64_t{tail} << 32;
    if (odd_bytes(_mm_set_epi64x(0x6161616161616161LL, static_cast<long long>(both))) == 0) {
      std::memcpy(to, &head, 4);
      std::memcpy(to + rest - 4, &tail, 4);
      return to + rest;
    }
  }
  for (; from < end; ++from) to = PutGlyph(to, glyphs, *from);
  return to;
#else
  return PutConverted<'\\', ',', ';'>(cp437, to,
                                      [&](char* at, char c) { return PutGlyph(at, glyphs, c); });
#endif
}

// Card bytes through a glyph table, byte by byte (parameter values, which
// are short and mostly remembered).
char* PutEachGlyph(char* to, std::string_view cp437, const Utf8GlyphTable& glyphs) {
  for (const char c : cp437) to = PutGlyph(to, glyphs, c);
  return to;
}

// A card's content lines written one after another into room enough for
// the card (the texts' sizes are checked once, before), each folded in
// place once it is ended.
class CardLines {
 public:
  explicit CardLines(char* data) : at_(data), line_(data) {}

  char* At() const { return at_; }
  void Begin() { line_ = at_; }
  void Begin(std::string_view name) {
    line_ = at_;
    Put(name);
  }
  void Put(char c) { *at_++ = c; }
  void Put(std::string_view text) {
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }
  void Decimal(unsigned value) { at_ = PutDecimal(at_, value); }
  // Card bytes as escaped text.
  void Text(std::string_view cp437) { at_ = PutEscapedText(at_, cp437, escaped_text_); }
  // Card bytes as a parameter value: bare when it is a plain token, else
  // quoted, with the caret escapes.
  void ParamValue(std::string_view cp437) {
    const bool plain = !cp437.empty() && std::all_of(cp437.begin(), cp437.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (plain) {
      Put(cp437);
      return;
    }
    Put('"');
    at_ = PutEachGlyph(at_, cp437, QuotedParamGlyphs());
    Put('"');
  }
  // Ends the line begun last, folded so that no line passes 75 octets and
  // no UTF-8 sequence is split, with CRLF.
  void End() {
    if (at_ - line_ > 75) Fold();
    Put("\r\n");
  }

 private:
  // The cuts are found by counting: 75 octets on the first line, 74 after
  // the blank that begins each next one, each cut moved back to the start
  // of a UTF-8 sequence (or left where the octets end when there is none).
  // Then each piece after a cut moves on by three octets for every cut up
  // to it, the last piece first, and CRLF and a blank go in before it.
  void Fold() {
    const auto length = static_cast<std::size_t>(at_ - line_);
    std::array<std::size_t, kMostFolds + 1> cuts;
    std::size_t folds = 0;
    std::size_t start = 0;
    std::size_t limit = 75;
    while (length - start > limit) {
      std::size_t cut = limit;
      while (cut > 0 && IsUtf8Continuation(line_[start + cut])) --cut;
      if (cut == 0) cut = limit;
      start += cut;
      if (folds == kMostFolds) throw std::length_error("a vCard content line too long");
      cuts[folds++] = start;
      limit = 74;
    }
    cuts[folds] = length;
    for (std::size_t i = folds; i > 0; --i) {
      std::memmove(line_ + cuts[i - 1] + 3 * i, line_ + cuts[i - 1], cuts[i] - cuts[i - 1]);
      std::memcpy(line_ + cuts[i - 1] + 3 * (i - 1), "\r\n ", 3);
    }
    at_ += 3 * folds;
  }

  char* at_;
  char* line_;  // where the line begun last begins
  const Utf8GlyphTable& escaped_text_ = EscapedTextGlyphs();
};

std::string_view Field(const PackedFields& card, CardField field) {
  return card.Texts[static_cast<std::size_t>(field)];
}

bool IsFirm(const PackedFields& card) {
  return Field(card, CardField::FirstName).empty() && !Field(card, CardField::LastName).empty();
}

// N and FN from the names (FN from the c/o line when there are none). A
// firm, a card with a last name and no first name, has an empty N: its
// name is its FN and its ORG.
void PutNames(CardLines& lines, const PackedFields& card) {
  const std::string_view last = Field(card, CardField::LastName);
  const std::string_view first = Field(card, CardField::FirstName);
  lines.Begin("N:");
  if (!IsFirm(card)) {
    lines.Text(last);
    lines.Put(';');
    lines.Text(first);
    lines.Put(";;;");
  } else {
    lines.Put(";;;;");
  }
  lines.End();

  lines.Begin("FN:");
  lines.Text(first);
  if (!first.empty() && !last.empty()) lines.Put(' ');
  lines.Text(last);
  if (first.empty() && last.empty()) lines.Text(Field(card, CardField::CareOf));
  lines.End();
}

// A firm's ORG is its name, its c/o line the unit after it; a person's ORG
// is the c/o line.
void PutOrganization(CardLines& lines, const PackedFields& card) {
  const std::string_view care_of = Field(card, CardField::CareOf);
  if (IsFirm(card)) {
    lines.Begin("ORG:");
    lines.Text(Field(card, CardField::LastName));
    if (!care_of.empty()) {
      lines.Put(';');
      lines.Text(care_of);
    }
    lines.End();
  } else if (!care_of.empty()) {
    lines.Begin("ORG:");
    lines.Text(care_of);
    lines.End();
  }
}

// One ADR with both address lines as its street.
void PutAddress(CardLines& lines, const PackedFields& card) {
  const std::string_view address1 = Field(card, CardField::Address1);
  const std::string_view address2 = Field(card, CardField::Address2);
  const std::string_view city = Field(card, CardField::City);
  const std::string_view state = Field(card, CardField::State);
  const std::string_view zip = Field(card, CardField::Zip);
  if (address1.empty() && address2.empty() && city.empty() && state.empty() && zip.empty()) return;
  lines.Begin("ADR:;;");
  lines.Text(address1);
  if (!address2.empty()) {
    lines.Put("\\n");
    lines.Text(address2);
  }
  lines.Put(';');
  lines.Text(city);
  lines.Put(';');
  lines.Text(state);
  lines.Put(';');
  lines.Text(zip);
  lines.Put(';');
  lines.End();
}

// The note lines up to the last one in use, as one NOTE.
void PutNotes(CardLines& lines, const PackedFields& card) {
  int notes = 0;
  for (int j = 0; j < kNoteLines; ++j) {
    if (!Field(card, NoteField(j)).empty()) notes = j + 1;
  }
  if (notes == 0) return;
  lines.Begin("NOTE:");
  for (int j = 0; j < notes; ++j) {
    if (j > 0) lines.Put("\\n");
    lines.Text(Field(card, NoteField(j)));
  }
  lines.End();
}

}  // namespace

// What a telephone's label gives its lines. A label that means a standard
// type gives the TEL that TYPE, the label itself riding along as the
// parameter X-ABLABEL, on an ungrouped line (some address books pass over
// grouped properties); a label that means none stands as the X-ABLabel of
// the TEL's group, which address books show as its label.
struct VcardLabelLines {
  bool Grouped = false;
  // Grouped: the label as the X-ABLabel's text. Else what follows "TEL"
  // before the colon: nothing, or the TYPE and perhaps the X-ABLABEL.
  std::string Text;
};

namespace {

VcardLabelLines LabelLinesOf(std::string_view label) {
  VcardLabelLines out;
  const PhoneTypeText types = PhoneTypesOf(label);
  out.Grouped = !label.empty() && types.Empty();
  // A parameter value may be quoted with a caret escape for each byte.
  std::string room(96 + 4 * label.size(), '\0');
  CardLines lines(room.data());
  if (out.Grouped) {
    lines.Text(label);
  } else if (!types.Empty()) {
    // A label that is its type word ("home", "Fax") is the type as written.
    lines.Put(";TYPE=");
    if (SameAsciiText(label, types.View())) {
      lines.Put(label);
    } else {
      lines.Put(types.View());
      lines.Put(";X-ABLABEL=");
      lines.ParamValue(label);
    }
  }
  room.resize(static_cast<std::size_t>(lines.At() - room.data()));
  out.Text = std::move(room);
  return out;
}

}  // namespace

// A card's lines after its UID, written into a buffer of the writer's own;
// the lines of the labels and the REV of the dates met last are kept, since
// an export's cards share a few of each.
class VcardLinesWriter {
 public:
  // The lines of a card, valid until the next call.
  std::string_view LinesOf(const PackedFields& card, CalendarDate today);

 private:
  // Labels of up to 16 bytes are remembered, two to a set chosen by their
  // size and their first, middle and last bytes.
  static constexpr std::size_t kRememberedLabelBytes = 16;
  struct RememberedLabel {
    std::array<char, kRememberedLabelBytes> Label{};
    std::size_t Size = kRememberedLabelBytes + 1;  // none yet
    VcardLabelLines Lines;
    bool Holds(std::string_view label) const {
      return Size == label.size() && std::equal(label.begin(), label.end(), Label.begin());
    }
  };
  struct LabelSet {
    std::array<RememberedLabel, 2> Ways;
    std::size_t Older = 0;  // the way to give up next
  };
  struct RememberedDate {
    PackedDate Date;
    bool Known = false;
    std::array<char, 32> Line{};
    std::size_t Size = 0;
  };

  const VcardLabelLines& LabelLines(std::string_view label);
  std::string_view RevLine(PackedDate date, CalendarDate today);
  void PutPhones(CardLines& lines, const PackedFields& card);

  std::array<char, kLongestCard> data_;
  std::array<LabelSet, 32> labels_;  // as many as a hash's top five bits choose
  VcardLabelLines long_label_;
  std::array<RememberedDate, 64> dates_;
  CalendarDate dates_today_;
};

const VcardLabelLines& VcardLinesWriter::LabelLines(std::string_view label) {
  if (label.size() > kRememberedLabelBytes) {
    long_label_ = LabelLinesOf(label);
    return long_label_;
  }
  std::uint64_t key = label.size();
  if (!label.empty()) {
    key |= std::uint64_t{static_cast<std::uint8_t>(label.front())} << 8 |
           std::uint64_t{static_cast<std::uint8_t>(label[label.size() / 2])} << 16 |
           std::uint64_t{static_cast<std::uint8_t>(label.back())} << 24;
  }
  LabelSet& set = labels_[static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> 59)];
  for (std::size_t way = 0; way < set.Ways.size(); ++way) {
    if (set.Ways[way].Holds(label)) {
      set.Older = 1 - way;
      return set.Ways[way].Lines;
    }
  }
  RememberedLabel& slot = set.Ways[set.Older];
  set.Older = 1 - set.Older;
  std::copy(label.begin(), label.end(), slot.Label.begin());
  slot.Size = label.size();
  slot.Lines = LabelLinesOf(label);
  return slot.Lines;
}

std::string_view VcardLinesWriter::RevLine(PackedDate date, CalendarDate today) {
  if (today != dates_today_) {
    for (RememberedDate& slot : dates_) slot.Known = false;
    dates_today_ = today;
  }
  RememberedDate& slot = dates_[date.Value % dates_.size()];
  if (!slot.Known || slot.Date != date) {
    std::string iso = PackedDateToIso(date, today);
    std::string line;
    if (!iso.empty()) {
      iso.erase(std::remove(iso.begin(), iso.end(), '-'), iso.end());
      line = "REV:" + iso + "T000000\r\n";
    }
    if (line.size() > slot.Line.size()) throw std::logic_error("a REV line too long");
    std::copy(line.begin(), line.end(), slot.Line.begin());
    slot.Size = line.size();
    slot.Date = date;
    slot.Known = true;
  }
  return {slot.Line.data(), slot.Size};
}

// Every slot up to the last one in use, so that each telephone keeps its
// place (an unused slot in between is an empty TEL).
void VcardLinesWriter::PutPhones(CardLines& lines, const PackedFields& card) {
  int used = 0;
  for (int k = 0; k < kPhoneCount; ++k) {
    if (!Field(card, PhoneNumberField(k)).empty() || !Field(card, PhoneLabelField(k)).empty()) {
      used = k + 1;
    }
  }
  unsigned groups = 0;
  for (int k = 0; k < used; ++k) {
    const VcardLabelLines& label = LabelLines(Field(card, PhoneLabelField(k)));
    lines.Begin();
    if (label.Grouped) {
      lines.Put("item");
      lines.Decimal(++groups);
      lines.Put(".TEL:");
    } else {
      lines.Put("TEL");
      lines.Put(label.Text);
      lines.Put(':');
    }
    lines.Text(Field(card, PhoneNumberField(k)));
    lines.End();
    if (label.Grouped) {
      lines.Begin("item");
      lines.Decimal(groups);
      lines.Put(".X-ABLabel:");
      lines.Put(label.Text);
      lines.End();
    }
  }
}

std::string_view VcardLinesWriter::LinesOf(const PackedFields& card, CalendarDate today) {
  std::size_t text_bytes = 0;
  for (const std::string_view text : card.Texts) text_bytes += text.size();
  if (text_bytes > kMostCardTextBytes) throw std::length_error("a vCard card too long");
  CardLines lines(data_.data());
  if (IsFirm(card)) lines.Put("KIND:org\r\n");
  PutNames(lines, card);
  PutOrganization(lines, card);
  PutAddress(lines, card);
  PutPhones(lines, card);
  PutNotes(lines, card);
  lines.Put(RevLine(card.Date, today));
  lines.Put("END:VCARD\r\n");
  return {data_.data(), static_cast<std::size_t>(lines.At() - data_.data())};
}

namespace {

VcardLinesWriter& SharedLinesWriter() {
  thread_local const std::unique_ptr<VcardLinesWriter> writer =
      std::make_unique<VcardLinesWriter>();
  return *writer;
}

// The lines of a vCard before its UID's value.
const std::string& HeadBeforeUid() {
  static const std::string head =
      "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:" + VcardProductId() + "\r\nUID:";
  return head;
}

}  // namespace

char* PutDecimal(char* to, unsigned value) {
  std::array<char, 10> digits;
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *to++ = digits[--n];
  return to;
}

const std::string& VcardProductId() {
  static const std::string id =
      std::string(kVcardProductPrefix) + "QDEX " + std::string(kQdexVersion) + "//EN";
  return id;
}

void AppendVcard(std::string& out, const PackedFields& fields, CalendarDate today,
                 std::string_view uid) {
  AppendVcardHead(out, uid);
  AppendVcardAfterUid(out, fields, today);
}

void AppendVcardHead(std::string& out, std::string_view uid) {
  out.append(HeadBeforeUid()).append(uid).append("\r\n");
}

void AppendVcardAfterUid(std::string& out, const PackedFields& fields, CalendarDate today) {
  out.append(SharedLinesWriter().LinesOf(fields, today));
}

void AppendVcard(std::string& out, const CardRecord& card, CalendarDate today,
                 std::string_view uid) {
  AppendVcard(out, FieldsOfCard(card), today, uid);
}

std::string WriteVcards(std::span<const CardRecord> cards) {
  std::string out;
  out.reserve(cards.size() * 256);
  const CalendarDate today = TodayDate();
  VcardUids uids;
  for (const CardRecord& card : cards) AppendVcard(out, card, today, uids.Next(card));
  return out;
}

VcardExportWriter::VcardExportWriter(CalendarDate today, std::size_t cards)
    : today_(today), lines_(std::make_unique<VcardLinesWriter>()) {
  uids_.Reserve(cards);
}

VcardExportWriter::~VcardExportWriter() = default;

void VcardExportWriter::Append(std::string& out, const PackedFields& card) {
  // The UID's count is fetched from memory while the lines are written.
  const std::uint64_t hash =
      uids_.HashOf(Field(card, CardField::LastName), Field(card, CardField::FirstName));
  const std::string_view lines = lines_->LinesOf(card, today_);
  const std::string& head = HeadBeforeUid();
  std::array<char, kCardUidLongest + 2> uid;
  char* end = PutCardUid(uid.data(), hash, uids_.NextPlaceOf(hash));
  *end++ = '\r';
  *end++ = '\n';
  out.append(head).append(uid.data(), static_cast<std::size_t>(end - uid.data())).append(lines);
}

}  // namespace qdex
