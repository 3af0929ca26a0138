// The vCard 4.0 writer: every card as UTF-8 content lines, escaped,
// folded at 75 octets and ended by CRLF.
#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "contacts/card_view.h"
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

// The longest content line a card can give: no line holds a card text more
// than twice, each byte as at most three bytes of UTF-8 (an escape is two),
// with its name, parameters and separators.
constexpr std::size_t kCardTextBytes =
    5 * 27 + 18 + 2 + 10 + kPhoneCount * (21 + 10) + kNoteLines * 34;
constexpr std::size_t kLongestLine = 2 * 3 * kCardTextBytes + 512;
// No card text stands in more than three lines; with the fixed texts and
// the folds.
constexpr std::size_t kLongestCard = 16384;
static_assert(kLongestCard >= 3 * kLongestLine);

// The content lines of a card put together in a buffer of their own, each
// folded there when it is longer than a line may be, and moved into the
// output at once: no string grows piece by piece.
class ContentLine {
 public:
  explicit ContentLine(std::string& out) : out_(out) {}

  void Begin(std::string_view name) {
    start_ = size_;
    Put(name);
  }
  void Put(char c) {
    Ensure(1);
    data_[size_++] = c;
  }
  void Put(std::string_view text) {
    Ensure(text.size());
    std::memcpy(data_.data() + size_, text.data(), text.size());
    size_ += text.size();
  }
  // Card bytes as escaped text.
  void Text(std::string_view cp437) { Convert<'\\', ',', ';'>(cp437, escaped_text_); }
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
    Convert<'^', '"'>(cp437, quoted_param_);
    Put('"');
  }
  // Ends the line begun last, folded so that no line passes 75 octets and
  // no UTF-8 sequence is split, with CRLF.
  void End() {
    if (size_ - start_ <= 75) {
      Put("\r\n");
      return;
    }
    std::array<char, kLongestLine> copy;
    const std::size_t length = size_ - start_;
    if (length > copy.size()) throw std::length_error("a vCard content line too long");
    std::memcpy(copy.data(), data_.data() + start_, length);
    const std::string_view line(copy.data(), length);
    size_ = start_;
    std::size_t start = 0;
    std::size_t limit = 75;
    while (line.size() - start > limit) {
      std::size_t cut = limit;
      while (cut > 0 && (static_cast<unsigned char>(line[start + cut]) & 0xC0) == 0x80) --cut;
      if (cut == 0) cut = limit;  // not UTF-8 at all: cut where the octets end
      Put(line.substr(start, cut));
      Put("\r\n ");
      start += cut;
      limit = 74;
    }
    Put(line.substr(start));
    Put("\r\n");
  }
  // Moves the lines into the output.
  void Flush() {
    out_.append(data_.data(), size_);
    size_ = 0;
    start_ = 0;
  }

 private:
  // Eight plain bytes at a time are copied as they are; the others by the
  // glyph table, every byte of an entry copied and its length kept (the
  // last one may write one byte past what it keeps).
  template <char... Escaped>
  void Convert(std::string_view cp437, const Utf8GlyphTable& glyphs) {
    Ensure(3 * cp437.size() + 8);
    char* const to = PutConverted<Escaped...>(
        cp437, data_.data() + size_, [&](char* at, char c) { return PutGlyph(at, glyphs, c); });
    size_ = static_cast<std::size_t>(to - data_.data());
  }
  static char* PutGlyph(char* to, const Utf8GlyphTable& glyphs, char c) {
    const Utf8Glyph& glyph = glyphs[static_cast<std::uint8_t>(c)];
    std::memcpy(to, glyph.Bytes.data(), glyph.Bytes.size());
    return to + glyph.Length;
  }
  void Ensure(std::size_t n) const {
    if (data_.size() - size_ < n) throw std::length_error("a vCard content line too long");
  }

  std::string& out_;
  const Utf8GlyphTable& escaped_text_ = EscapedTextGlyphs();
  const Utf8GlyphTable& quoted_param_ = QuotedParamGlyphs();
  std::array<char, kLongestCard> data_;
  std::size_t size_ = 0;
  std::size_t start_ = 0;  // of the line begun last
};

bool IsFirm(const CardView& card) { return card.FirstName.Empty() && !card.LastName.Empty(); }

// N and FN from the names (FN from the c/o line when there are none). A
// firm, a card with a last name and no first name, has an empty N: its
// name is its FN and its ORG.
void AppendNames(ContentLine& line, const CardView& card) {
  line.Begin("N:");
  if (!IsFirm(card)) {
    line.Text(card.LastName.View());
    line.Put(';');
    line.Text(card.FirstName.View());
    line.Put(";;;");
  } else {
    line.Put(";;;;");
  }
  line.End();

  line.Begin("FN:");
  if (!card.FirstName.Empty()) line.Text(card.FirstName.View());
  if (!card.FirstName.Empty() && !card.LastName.Empty()) line.Put(' ');
  line.Text(card.LastName.View());
  if (card.FirstName.Empty() && card.LastName.Empty()) line.Text(card.CareOf.View());
  line.End();
}

// A firm's ORG is its name, its c/o line the unit after it; a person's ORG
// is the c/o line.
void AppendOrganization(ContentLine& line, const CardView& card) {
  if (IsFirm(card)) {
    line.Begin("ORG:");
    line.Text(card.LastName.View());
    if (!card.CareOf.Empty()) {
      line.Put(';');
      line.Text(card.CareOf.View());
    }
    line.End();
  } else if (!card.CareOf.Empty()) {
    line.Begin("ORG:");
    line.Text(card.CareOf.View());
    line.End();
  }
}

// One ADR with both address lines as its street.
void AppendAddress(ContentLine& line, const CardView& card) {
  if (card.Address1.Empty() && card.Address2.Empty() && card.City.Empty() && card.State.Empty() &&
      card.Zip.Empty()) {
    return;
  }
  line.Begin("ADR:;;");
  line.Text(card.Address1.View());
  if (!card.Address2.Empty()) {
    line.Put("\\n");
    line.Text(card.Address2.View());
  }
  line.Put(';');
  line.Text(card.City.View());
  line.Put(';');
  line.Text(card.State.View());
  line.Put(';');
  line.Text(card.Zip.View());
  line.Put(';');
  line.End();
}

// "item" and the group's number, and its dot.
void PutGroup(ContentLine& line, int group) {
  line.Put("item");
  line.Put(std::to_string(group));
  line.Put('.');
}

// Every slot up to the last one in use, so that each telephone keeps its
// place (an unused slot in between is an empty TEL). A label that means a
// standard type gives the TEL that TYPE, the label itself riding along as
// the parameter X-ABLABEL, on an ungrouped line (some address books pass
// over grouped properties); a label that means none stands as the
// X-ABLabel of the TEL's group, which address books show as its label.
void AppendPhones(ContentLine& line, const CardView& card) {
  int used = 0;
  for (int k = 0; k < kPhoneCount; ++k) {
    if (!card.Phones[k].Number.Empty() || !card.Phones[k].Label.Empty()) used = k + 1;
  }
  int groups = 0;
  for (int k = 0; k < used; ++k) {
    const std::string_view label = card.Phones[k].Label.View();
    const PhoneTypeText types = PhoneTypesOf(label);
    const bool grouped = !label.empty() && types.Empty();
    if (grouped) {
      line.Begin("");
      PutGroup(line, ++groups);
      line.Put("TEL");
    } else {
      line.Begin("TEL");
    }
    if (!types.Empty()) {
      // A label that is its type word ("home", "Fax") is the type as written.
      const bool is_type = SameAsciiText(label, types.View());
      line.Put(";TYPE=");
      if (is_type) {
        line.Put(label);
      } else {
        line.Put(types.View());
        line.Put(";X-ABLABEL=");
        line.ParamValue(label);
      }
    }
    line.Put(':');
    line.Text(card.Phones[k].Number.View());
    line.End();
    if (grouped) {
      line.Begin("");
      PutGroup(line, groups);
      line.Put("X-ABLabel:");
      line.Text(label);
      line.End();
    }
  }
}

// The note lines up to the last one in use, as one NOTE.
void AppendNotes(ContentLine& line, const CardView& card) {
  int notes = 0;
  for (int j = 0; j < kNoteLines; ++j) {
    if (!card.Notes[j].Empty()) notes = j + 1;
  }
  if (notes == 0) return;
  line.Begin("NOTE:");
  for (int j = 0; j < notes; ++j) {
    if (j > 0) line.Put("\\n");
    line.Text(card.Notes[j].View());
  }
  line.End();
}

}  // namespace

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
  out.append("BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:");
  out.append(VcardProductId()).append("\r\n");
  out.append("UID:").append(uid).append("\r\n");
}

void AppendVcardAfterUid(std::string& out, const PackedFields& fields, CalendarDate today) {
  const CardView card = ViewOfFields(fields);
  if (IsFirm(card)) out.append("KIND:org\r\n");
  ContentLine line(out);
  AppendNames(line, card);
  AppendOrganization(line, card);
  AppendAddress(line, card);
  AppendPhones(line, card);
  AppendNotes(line, card);
  if (std::string iso = PackedDateToIso(card.Date, today); !iso.empty()) {
    iso.erase(std::remove(iso.begin(), iso.end(), '-'), iso.end());
    line.Begin("REV:");
    line.Put(iso);
    line.Put("T000000");
    line.End();
  }
  line.Put("END:VCARD\r\n");
  line.Flush();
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

}  // namespace qdex
