#include "contacts/vcard.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <iterator>
#include <optional>
#include <utility>

#include "contacts/cp437_text.h"
#include "platform/ascii_text.h"
#include "platform/cp437.h"

namespace qdex {
namespace {

// The bytes of text from `from` up to `to`, where from <= to <= text.size()
// is known already: substr would check it once more, out of line, for each
// part of every line.
std::string_view Part(std::string_view text, std::size_t from, std::size_t to) {
  return {text.data() + from, to - from};
}

// Physical lines of the file.
class LineSource {
 public:
  // Lines end in LF or CRLF; a file whose first line ends in a lone CR
  // (old Macintosh exports) is read as CR-ended throughout.
  explicit LineSource(std::string_view data) : data_(data) {
    const std::size_t cr = data.find('\r');
    cr_only_ = cr != std::string_view::npos && cr < data.find('\n') &&
               (cr + 1 >= data.size() || data[cr + 1] != '\n');
  }

  bool AtEnd() const { return pos_ >= data_.size(); }
  int LineNumber() const { return line_; }
  // The next line begins with a blank: a folded continuation.
  bool NextIsContinuation() const {
    return pos_ < data_.size() && (data_[pos_] == ' ' || data_[pos_] == '\t');
  }

  std::string_view Next() {
    const std::size_t start = pos_;
    std::size_t end;
    if (!cr_only_) {
      // LF or CRLF: the fast search for LF, then the CR before it.
      end = data_.find('\n', start);
      if (end == std::string_view::npos) end = data_.size();
      pos_ = std::min(end + 1, data_.size());
      if (end > start && data_[end - 1] == '\r') --end;
    } else {
      end = data_.find('\r', start);
      if (end == std::string_view::npos) end = data_.size();
      pos_ = std::min(end + 1, data_.size());
    }
    ++line_;
    return Part(data_, start, end);
  }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
  int line_ = 0;
  bool cr_only_ = false;
};

// True when the name-and-parameters part of a line asks for
// QUOTED-PRINTABLE, whose soft line breaks end a line with "=".
bool AsksQuotedPrintable(std::string_view line) {
  std::size_t colon = line.find(':');
  std::string_view head = line.substr(0, std::min<std::size_t>(colon, 1024));
  for (std::size_t i = 0; i + 16 <= head.size(); ++i) {
    if (SameAsciiText(head.substr(i, 16), "QUOTED-PRINTABLE")) return true;
  }
  return false;
}

struct Param {
  std::string_view Name;  // empty for a vCard 2.1 bare value (";HOME")
  // Views into the line, or into the property's Made texts where a value
  // had to be put together (a quoted part with more after it) or decoded.
  std::vector<std::string_view> Values;
};

// What a property is to the reader: one of the lines that shape the file
// (a card's BEGIN and END, and vCard 2.1's AGENT, after which an agent's
// card may follow), or content that a card takes something from.
enum class Prop : std::uint8_t {
  Other,  // passed over without a look at its parameters
  Begin,
  End,
  Agent,
  Content,
};

struct PropertyRule;  // the table of properties, below the card reader

struct Property {
  std::string_view Group;
  std::string_view Name;
  Prop Id;
  const PropertyRule* Rule;  // none for Prop::Other
  // The parameters of the line: the first Count of Kept, whose buffers the
  // next line reuses.
  std::vector<Param> Kept;
  std::size_t Count = 0;
  // The parameter values of the line that are not as they stand in it;
  // a deque, so that the views of those made before stay where they are.
  std::deque<std::string> Made;
  std::string_view Value;
  // What the parameters say of the value's encoding, worked out once when
  // the line is parsed (NoteEncoding), as every value of the line asks.
  bool QuotedPrintable = false;
  bool Base64 = false;
  std::string_view Charset;  // the first CHARSET value, empty without one

  std::span<const Param> Params() const { return {Kept.data(), Count}; }
};

const Param* FindParam(const Property& p, std::string_view name) {
  for (const Param& param : p.Params()) {
    if (SameAsciiText(param.Name, name)) return &param;
  }
  return nullptr;
}

// Works out the encoding of a parsed property's value once, in one pass
// over its parameters: what IsQuotedPrintable, IsBase64 and the first
// CHARSET parameter say.
void NoteEncoding(Property& p) {
  p.QuotedPrintable = false;
  p.Base64 = false;
  p.Charset = {};
  const Param* encoding = nullptr;
  const Param* charset = nullptr;
  for (const Param& param : p.Params()) {
    if (param.Name.empty()) {
      if (param.Values.empty()) continue;
      p.QuotedPrintable |= SameAsciiText(param.Values[0], "QUOTED-PRINTABLE");
      p.Base64 |= SameAsciiText(param.Values[0], "BASE64");
    } else if (encoding == nullptr && SameAsciiText(param.Name, "ENCODING")) {
      encoding = &param;
    } else if (charset == nullptr && SameAsciiText(param.Name, "CHARSET")) {
      charset = &param;
    }
  }
  if (encoding != nullptr && !encoding->Values.empty()) {
    const std::string_view word = encoding->Values[0];
    p.QuotedPrintable |= SameAsciiText(word, "QUOTED-PRINTABLE");
    p.Base64 |= SameAsciiText(word, "BASE64") || SameAsciiText(word, "B");
  }
  if (charset != nullptr && !charset->Values.empty()) p.Charset = charset->Values[0];
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = AsciiLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string DecodeQuotedPrintable(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '=' && i + 2 < v.size()) {
      const int hi = HexDigit(v[i + 1]);
      const int lo = HexDigit(v[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(v[i]);
  }
  return out;
}

// Splits at sep where it is not escaped by a backslash, adding the parts
// to parts. A value without sep (most type words and street fields) is
// one part, found by the fast search alone.
void SplitRawInto(std::string_view v, char sep, std::vector<std::string_view>& parts) {
  if (v.find(sep) == std::string_view::npos) {
    parts.push_back(v);
    return;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\') {
      ++i;
    } else if (v[i] == sep) {
      parts.push_back(v.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(v.substr(std::min(start, v.size())));
}

// The text between two backslashes is copied whole.
std::string Unescape(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  std::size_t i = 0;
  for (;;) {
    const std::size_t slash = v.find('\\', i);
    if (slash == std::string_view::npos) {
      out.append(v.substr(i));
      return out;
    }
    out.append(v.substr(i, slash - i));
    i = slash + 1;
    if (i < v.size()) {
      const char n = v[i];
      if (n == 'n' || n == 'N') {
        out.push_back('\n');
        ++i;
        continue;
      }
      if (n == '\\' || n == ',' || n == ';' || n == ':') {
        out.push_back(n);
        ++i;
        continue;
      }
    }
    out.push_back('\\');
  }
}

// True when every byte is printable ASCII other than the backslash: a
// value with nothing to decode. Eight bytes at a time: a byte below 0x20,
// from 0x7F on, or a backslash sets the top bit of its byte.
bool IsPlainText(std::string_view v) {
  constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
  constexpr std::uint64_t kTopBits = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= v.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, v.data() + i, 8);
    const std::uint64_t control = (w - 0x20 * kEveryByte) & ~w;
    // A carry out of a byte comes only from 0xFF, whose top bit is set.
    const std::uint64_t high = w | (w + kEveryByte);
    const std::uint64_t slash = w ^ ('\\' * kEveryByte);
    const std::uint64_t backslash = (slash - kEveryByte) & ~slash;
    if (((control | high | backslash) & kTopBits) != 0) return false;
  }
  for (; i < v.size(); ++i) {
    if (v[i] < 0x20 || v[i] >= 0x7F || v[i] == '\\') return false;
  }
  return true;
}

// Hands each line of text to each (SplitLines) until each says false; a
// text of one line is handed on as it is, without a copy.
template <typename Each>
void ForEachLine(std::string&& text, Each each) {
  if (text.find('\n') == std::string::npos && text.find('\r') == std::string::npos) {
    each(std::move(text));
    return;
  }
  for (std::string& line : SplitLines(text)) {
    if (!each(std::move(line))) return;
  }
}

// Keeps at most max bytes, not ending inside a UTF-8 sequence.
void Cap(std::string& s, std::size_t max) {
  if (s.size() <= max) return;
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
}

// The label of a telephone from its TYPE values: lower case, without the
// words that say nothing to the reader of a card.
std::string LabelFromTypes(std::span<const std::string_view> types) {
  std::string label;
  for (std::string_view t : types) {
    const std::string_view trimmed = TrimBlanks(t);
    if (trimmed.empty() || SameAsciiText(trimmed, "pref") || SameAsciiText(trimmed, "voice") ||
        SameAsciiText(trimmed, "internet") || StartsWithAsciiText(trimmed, "x-")) {
      continue;
    }
    // The word is lowered where it goes, after a blank, and taken back when
    // the label before it already holds it.
    const std::size_t before = label.size();
    if (before != 0) label += ' ';
    const std::size_t at = label.size();
    label.append(trimmed);
    for (std::size_t i = at; i < label.size(); ++i) label[i] = AsciiLower(label[i]);
    const std::string_view held(label);
    if (held.substr(0, before).find(held.substr(at)) != std::string_view::npos)
      label.resize(before);
  }
  return label;
}

// An Apple label "_$!<Mobile>!$_" as "mobile"; a label of the user's own as
// it stands.
std::string GroupLabel(std::string_view v) {
  if (v.starts_with("_$!<") && v.ends_with(">!$_") && v.size() >= 8) {
    return AsciiLowerCase(v.substr(4, v.size() - 8));
  }
  return std::string(v);
}

constexpr std::string_view kEncodingWords[] = {"QUOTED-PRINTABLE", "BASE64", "8BIT", "7BIT"};

// The names of the properties not read, as the report gives them: each
// once, at most kMaxUnreadNames of them, each at most kMaxUnreadName bytes.
constexpr std::size_t kMaxUnreadNames = 50;
constexpr std::size_t kMaxUnreadName = 40;

// What an Apple label of a group labels.
enum class Labelled : std::uint8_t { Phone, Email, Url, Detail };

struct GroupedItem {
  Labelled Kind;
  std::size_t Index;
  std::string Group;
};

// A text with its label in brackets: "jo@example.com (work)".
std::string WithLabel(std::string text, std::string_view label) {
  if (!label.empty() && !TrimBlanks(text).empty()) text.append(" (").append(label).append(")");
  return text;
}

struct CardReader {
  const ContactLimits& Limits;
  const ContactSink& Sink;
  ContactCharge Held;  // what C holds
  Contact C;
  int Version = 30;
  int StartLine = 0;
  std::vector<GroupedItem> Grouped;  // items that an Apple label may name
  std::vector<std::pair<std::string, std::string>> GroupLabels;
  // A file of ours: a firm (KIND:org) has its name and c/o line in ORG.
  bool Firm = false;
  std::string OrgName;
  std::string OrgUnit;
  // The labels of the card's mail and web addresses, by their place.
  std::vector<std::string> EmailLabels;
  std::vector<std::string> UrlLabels;
  // Properties of this card that were not read (the file's report names
  // them, unless the card is one of ours).
  std::vector<std::string> Unread;
  // The type words of the property being read (PhoneTypes).
  std::vector<std::string_view> Types;
  // The parts of the value being read, kept from card to card so that
  // splitting a value takes no memory of its own: its components, an
  // address's street lines, and a component's list of values.
  std::vector<std::string_view> Comps;
  std::vector<std::string_view> Street;
  mutable std::vector<std::string_view> ListParts;

  std::string Decode(std::string_view raw, const Property& p, bool unescape) const {
    const bool qp = p.QuotedPrintable;
    if (!qp && raw.size() <= Limits.MaxValueBytes && IsPlainText(raw)) {
      return std::string(raw);  // plain ASCII text: nothing to decode
    }
    if (!qp && p.Charset.empty() && IsValidUtf8(raw)) {
      // UTF-8 with no charset named: TextToUtf8 would give it back as it
      // stands.
      std::string text = unescape ? Unescape(raw) : std::string(raw);
      Cap(text, Limits.MaxValueBytes);
      return text;
    }
    std::string bytes = qp ? DecodeQuotedPrintable(raw) : std::string(raw);
    std::string text = TextToUtf8(bytes, p.Charset);
    if (unescape) text = Unescape(text);
    Cap(text, Limits.MaxValueBytes);
    return text;
  }

  // A component that may hold several values separated by commas (vCard
  // 3.0 and 4.0), joined by sep.
  std::string DecodeList(std::string_view raw, const Property& p, std::string_view sep) const {
    if (Version < 30 || raw.find(',') == std::string_view::npos) return Decode(raw, p, true);
    std::string out;
    ListParts.clear();
    SplitRawInto(raw, ',', ListParts);
    for (std::string_view part : ListParts) {
      std::string v = Decode(part, p, true);
      if (v.empty()) continue;
      if (!out.empty()) out += sep;
      out += v;
    }
    return out;
  }

  template <typename T>
  void Keep(std::vector<T>& list, T item, std::size_t bytes) {
    list.push_back(std::move(item));
    Held.Add(bytes);
  }
  void Replace(std::string& field, std::string value) { Held.Set(field, std::move(value)); }

  void Begin(int line) {
    Held.Clear();
    // Cleared rather than made anew, so that the buffers are reused; a
    // long text's own buffer goes, as the budget no longer counts it.
    C.Exact = false;
    for (std::string* t :
         {&C.LastName, &C.FirstName, &C.FullName, &C.CareOf, &C.Organization, &C.Birthday}) {
      t->clear();
      t->shrink_to_fit();
    }
    C.Addresses.clear();
    C.Phones.clear();
    C.Emails.clear();
    C.Urls.clear();
    C.NoteLines.clear();
    C.Details.clear();
    C.Revised.reset();
    C.Dropped.clear();
    Version = 30;
    StartLine = line;
    Grouped.clear();
    GroupLabels.clear();
    Firm = false;
    OrgName.clear();
    OrgUnit.clear();
    EmailLabels.clear();
    UrlLabels.clear();
    Unread.clear();
  }

  // Notes a property that the card does not read.
  void NotRead(std::string_view name) {
    std::string upper(name.substr(0, kMaxUnreadName));
    for (char& ch : upper) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    if (Unread.size() >= kMaxUnreadNames ||
        std::find(Unread.begin(), Unread.end(), upper) != Unread.end()) {
      return;
    }
    const std::size_t bytes = TextBytes(upper);
    Keep(Unread, std::move(upper), bytes);
  }

  // Labels each grouped item with its group's Apple label, and the mail
  // and web addresses with theirs.
  void ApplyLabels() {
    for (const GroupedItem& item : Grouped) {
      for (const auto& [g, label] : GroupLabels) {
        if (!SameAsciiText(g, item.Group)) continue;
        switch (item.Kind) {
          case Labelled::Phone:
            C.Phones[item.Index].Label = label;
            break;
          case Labelled::Email:
            EmailLabels[item.Index] = label;
            break;
          case Labelled::Url:
            UrlLabels[item.Index] = label;
            break;
          case Labelled::Detail:
            // "spouse" of an Apple label, as the other details are named.
            C.Details[item.Index].Label = label;
            if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') {
              C.Details[item.Index].Label[0] = static_cast<char>(label[0] - 'a' + 'A');
            }
            break;
        }
      }
    }
    for (std::size_t i = 0; i < C.Emails.size(); ++i) {
      C.Emails[i] = WithLabel(std::move(C.Emails[i]), EmailLabels[i]);
    }
    for (std::size_t i = 0; i < C.Urls.size(); ++i) {
      C.Urls[i] = WithLabel(std::move(C.Urls[i]), UrlLabels[i]);
    }
  }

  // Finish gives the card's unread properties to unread, unless the card is
  // one of ours, whose own properties say nothing that the card lacks.
  void Finish(std::vector<std::string>& unread) {
    ApplyLabels();
    if (!C.Exact) {
      for (std::string& name : Unread) {
        if (unread.size() < kMaxUnreadNames &&
            std::find(unread.begin(), unread.end(), name) == unread.end()) {
          unread.push_back(std::move(name));
        }
      }
    }
    if (C.Exact && Firm) {
      Replace(C.LastName, std::move(OrgName));
      Replace(C.CareOf, std::move(OrgUnit));
      Replace(C.Organization, {});
    }
    ImportedContact imported = MapContactToCard(C);
    imported.Line = StartLine;
    Sink(std::move(imported));
    Held.Clear();
  }

  // An item of a group that an Apple label may name.
  void Group(const Property& p, Labelled kind, std::size_t index) {
    if (p.Group.empty()) return;
    GroupedItem item{kind, index, std::string(p.Group)};
    const std::size_t bytes = sizeof(GroupedItem) + TextBytes(item.Group);
    Keep(Grouped, std::move(item), bytes);
  }

  void Note(std::string note) {
    if (std::find(C.Dropped.begin(), C.Dropped.end(), note) != C.Dropped.end()) return;
    const std::size_t bytes = TextBytes(note);
    Keep(C.Dropped, std::move(note), bytes);
  }

  // Room for one more of what the list already holds items of.
  bool Room(std::size_t items, std::string_view what) {
    if (items < Limits.MaxItems) return true;
    Note(std::string(what) + " beyond " + std::to_string(Limits.MaxItems));
    return false;
  }

  // Takes in one property of the card (defined with the table below).
  void Add(const Property& p, bool overflow);

  void TakeVersion(const Property& p) {
    std::string_view v = TrimBlanks(p.Value);
    Version = v.starts_with("2") ? 21 : v.starts_with("4") ? 40 : 30;
  }

  void TakeProductId(const Property& p) {
    if (TrimBlanks(p.Value).starts_with(kVcardProductPrefix)) C.Exact = true;
  }

  void TakeName(const Property& p) {
    std::vector<std::string_view>& comps = Comps;
    comps.clear();
    SplitRawInto(p.Value, ';', comps);
    comps.resize(std::max<std::size_t>(comps.size(), 5));
    Replace(C.LastName, DecodeList(comps[0], p, " "));
    std::string first = DecodeList(comps[1], p, " ");
    std::string more = DecodeList(comps[2], p, " ");
    if (!more.empty()) first += (first.empty() ? "" : " ") + more;
    Replace(C.FirstName, std::move(first));
    // Honorifics before and after the name go to the notes (once, however
    // often N comes).
    SetDetail(p, "Prefix", DecodeList(comps[3], p, ", "));
    SetDetail(p, "Suffix", DecodeList(comps[4], p, ", "));
  }

  void SetDetail(const Property& p, std::string_view label, std::string text) {
    for (ContactDetail& d : C.Details) {
      if (d.Label == label) {
        Replace(d.Text, std::move(text));
        return;
      }
    }
    Detail(p, DetailKind::Other, label, std::move(text));
  }

  void TakeFormattedName(const Property& p) { Replace(C.FullName, Decode(p.Value, p, true)); }

  void TakeKind(const Property& p) { Firm = SameAsciiText(TrimBlanks(p.Value), "org"); }

  void TakeOrganization(const Property& p) {
    if (C.Exact && OrgName.empty() && OrgUnit.empty()) {
      // Our firm's name and c/o line, each as it stands.
      Comps.clear();
      SplitRawInto(p.Value, ';', Comps);
      Replace(OrgName, Decode(Comps[0], p, true));
      if (Comps.size() > 1) Replace(OrgUnit, Decode(Comps[1], p, true));
    }
    if (!C.Organization.empty()) return;
    std::string org;
    Comps.clear();
    SplitRawInto(p.Value, ';', Comps);
    for (std::string_view part : Comps) {
      std::string v = Decode(part, p, true);
      if (v.empty()) continue;
      if (!org.empty()) org += ", ";
      org += v;
    }
    Replace(C.Organization, std::move(org));
  }

  void TakeAddress(const Property& p) {
    std::vector<std::string_view>& comps = Comps;
    comps.clear();
    SplitRawInto(p.Value, ';', comps);
    comps.resize(std::max<std::size_t>(comps.size(), 7));
    ContactAddress a;
    std::vector<std::string_view>& street = Street;
    street.clear();
    if (Version >= 30) {
      SplitRawInto(comps[2], ',', street);
    } else {
      street.push_back(comps[2]);
    }
    std::size_t bytes = sizeof(ContactAddress);
    auto line = [&](std::string l) {
      if (!Room(a.Lines.size(), "ADR line")) return;
      bytes += TextBytes(l);
      a.Lines.push_back(std::move(l));
    };
    for (std::string_view part : street) {
      ForEachLine(Decode(part, p, true), [&](std::string&& l) {
        line(std::move(l));
        return true;
      });
    }
    for (int k : {1, 0}) {
      std::string extra = DecodeList(comps[k], p, ", ");
      if (!TrimBlanks(extra).empty()) line(std::move(extra));
    }
    a.City = DecodeList(comps[3], p, " ");
    a.Region = DecodeList(comps[4], p, " ");
    a.PostalCode = DecodeList(comps[5], p, " ");
    a.Country = DecodeList(comps[6], p, " ");
    bytes += a.Lines.capacity() * sizeof(std::string) + TextBytes(a.City) + TextBytes(a.Region) +
             TextBytes(a.PostalCode) + TextBytes(a.Country);
    Keep(C.Addresses, std::move(a), bytes);
  }

  // The TYPE values of a telephone, and vCard 2.1's bare ones (";CELL")
  // but for the encoding words.
  // They are views into p's parameters, kept in types (cleared first).
  void PhoneTypes(const Property& p, std::vector<std::string_view>& types) const {
    types.clear();
    for (const Param& param : p.Params()) {
      if (SameAsciiText(param.Name, "TYPE")) {
        for (std::string_view v : param.Values) {
          if (C.Exact) {
            types.emplace_back(v);
          } else {
            SplitRawInto(v, ',', types);
          }
        }
      } else if (param.Name.empty() && !param.Values.empty()) {
        bool encoding = false;
        for (std::string_view w : kEncodingWords) encoding |= SameAsciiText(param.Values[0], w);
        if (!encoding) types.push_back(param.Values[0]);
      }
    }
  }

  // The number of a telephone: its text, or the number of a tel: URI with
  // its extension.
  std::string PhoneNumber(const Property& p) const {
    const Param* value_type = FindParam(p, "VALUE");
    // Our own export writes every number as the text it is, whatever it
    // begins with.
    const bool uri = (value_type && !value_type->Values.empty() &&
                      SameAsciiText(value_type->Values[0], "uri")) ||
                     (!C.Exact && StartsWithAsciiText(TrimBlanks(p.Value), "tel:"));
    if (!uri) return Decode(p.Value, p, true);
    std::string_view v = TrimBlanks(p.Value);
    if (StartsWithAsciiText(v, "tel:")) v.remove_prefix(4);
    std::string number(v.substr(0, v.find(';')));
    if (std::size_t ext = AsciiLowerCase(v).find(";ext="); ext != std::string::npos) {
      std::string_view digits = v.substr(ext + 5);
      number += " x" + std::string(digits.substr(0, digits.find(';')));
    }
    return Decode(number, p, false);
  }

  void TakeTelephone(const Property& p) {
    std::vector<std::string_view>& types = Types;
    PhoneTypes(p, types);
    ContactPhone phone;
    phone.Number = PhoneNumber(p);
    if (const Param* label = FindParam(p, "X-ABLABEL"); C.Exact && label != nullptr) {
      // Our label beside its standard type.
      for (std::string_view v : label->Values) {
        if (!phone.Label.empty()) phone.Label += ',';
        phone.Label += v;
      }
    } else if (C.Exact) {
      for (std::string_view t : types) {
        if (!phone.Label.empty()) phone.Label += ',';
        phone.Label += t;
      }
    } else {
      phone.Label = LabelFromTypes(types);
    }
    Group(p, Labelled::Phone, C.Phones.size());
    const std::size_t bytes =
        sizeof(ContactPhone) + TextBytes(phone.Number) + TextBytes(phone.Label);
    Keep(C.Phones, std::move(phone), bytes);
  }

  // An Apple label for the telephone of its group.
  void TakeGroupLabel(const Property& p) {
    if (p.Group.empty() || GroupLabels.size() >= Limits.MaxItems) return;
    std::string text = Decode(p.Value, p, true);
    std::pair<std::string, std::string> label{std::string(p.Group),
                                              C.Exact ? std::move(text) : GroupLabel(text)};
    const std::size_t bytes = sizeof(label) + TextBytes(label.first) + TextBytes(label.second);
    Keep(GroupLabels, std::move(label), bytes);
  }

  // A mail or web address, with its TYPE words as its label.
  void TakeAddressOf(const Property& p, std::vector<std::string>& list,
                     std::vector<std::string>& labels, Labelled kind) {
    Group(p, kind, list.size());
    std::string text = Decode(p.Value, p, true);
    PhoneTypes(p, Types);
    std::string label = LabelFromTypes(Types);
    const std::size_t bytes = TextBytes(text) + TextBytes(label) + 2 * sizeof(std::string);
    Keep(labels, std::move(label), 0);
    Keep(list, std::move(text), bytes);
  }

  void TakeEmail(const Property& p) { TakeAddressOf(p, C.Emails, EmailLabels, Labelled::Email); }
  void TakeUrl(const Property& p) { TakeAddressOf(p, C.Urls, UrlLabels, Labelled::Url); }

  void TakeBirthday(const Property& p) { Replace(C.Birthday, Decode(p.Value, p, true)); }

  // A detail for the notes: "Title: Manager". A date that stands for no
  // date is nothing.
  void Detail(const Property& p, DetailKind kind, std::string_view label, std::string text) {
    if (TrimBlanks(text).empty()) return;
    if (label == "Anniversary" && IsEmptyDate(text)) return;
    if (!Room(C.Details.size(), p.Name)) return;
    Group(p, Labelled::Detail, C.Details.size());
    ContactDetail detail{kind, std::string(label), std::move(text)};
    const std::size_t bytes =
        sizeof(ContactDetail) + TextBytes(detail.Label) + TextBytes(detail.Text);
    Keep(C.Details, std::move(detail), bytes);
  }

  void TakeTitle(const Property& p) {
    Detail(p, DetailKind::Company, "Title", Decode(p.Value, p, true));
  }
  void TakeRole(const Property& p) {
    Detail(p, DetailKind::Company, "Role", Decode(p.Value, p, true));
  }
  void TakeNickname(const Property& p) {
    Detail(p, DetailKind::Other, "Nickname", DecodeList(p.Value, p, ", "));
  }
  void TakeCategories(const Property& p) {
    Detail(p, DetailKind::Other, "Categories", DecodeList(p.Value, p, ", "));
  }
  void TakeAnniversary(const Property& p) {
    Detail(p, DetailKind::Other, "Anniversary", Decode(p.Value, p, true));
  }
  // An Apple date of the user's own ("X-ABDATE"), named by its label.
  void TakeOtherDate(const Property& p) {
    Detail(p, DetailKind::Other, "Date", Decode(p.Value, p, true));
  }
  void TakeRelated(const Property& p) {
    Detail(p, DetailKind::Other, "Related", Decode(p.Value, p, true));
  }
  // An instant messaging address, as IMPP or a property of its service.
  void TakeMessaging(const Property& p) {
    std::string text = Decode(p.Value, p, true);
    if (!SameAsciiText(p.Name, "IMPP")) {
      std::string service = AsciiLowerCase(p.Name.substr(2));  // without "X-"
      text = WithLabel(std::move(text), service);
    }
    Detail(p, DetailKind::Other, "IM", std::move(text));
  }

  void TakeNote(const Property& p) {
    ForEachLine(Decode(p.Value, p, true), [&](std::string&& l) {
      if (!Room(C.NoteLines.size(), "NOTE line")) return false;
      const std::size_t bytes = TextBytes(l);
      Keep(C.NoteLines, std::move(l), bytes);
      return true;
    });
  }

  void TakeRevision(const Property& p) { C.Revised = ParseIsoDate(TrimBlanks(p.Value)); }
};

// The properties a card takes something from, and those that shape the
// file; every other property is passed over. A new property is one more
// row and, when the card takes something from it, a Take function.
struct PropertyRule {
  std::string_view Name;  // matched in any case
  Prop Id;
  // How the card takes it in; nothing for the lines that shape the file.
  void (CardReader::*Take)(const Property&);
  // A text the card keeps: a line cut at the line limit is reported.
  bool Kept;
  // For a property that adds to a list of the contact's (at most MaxItems
  // of them): how many the list holds.
  std::size_t (*Items)(const Contact&);
};

constexpr PropertyRule kProperties[] = {
    {"BEGIN", Prop::Begin, nullptr, false, nullptr},
    {"END", Prop::End, nullptr, false, nullptr},
    {"AGENT", Prop::Agent, nullptr, false, nullptr},
    {"VERSION", Prop::Content, &CardReader::TakeVersion, false, nullptr},
    {"PRODID", Prop::Content, &CardReader::TakeProductId, false, nullptr},
    {"N", Prop::Content, &CardReader::TakeName, true, nullptr},
    {"FN", Prop::Content, &CardReader::TakeFormattedName, true, nullptr},
    {"KIND", Prop::Content, &CardReader::TakeKind, false, nullptr},
    {"ORG", Prop::Content, &CardReader::TakeOrganization, true, nullptr},
    {"ADR", Prop::Content, &CardReader::TakeAddress, true,
     [](const Contact& c) { return c.Addresses.size(); }},
    {"TEL", Prop::Content, &CardReader::TakeTelephone, true,
     [](const Contact& c) { return c.Phones.size(); }},
    {"X-ABLABEL", Prop::Content, &CardReader::TakeGroupLabel, false, nullptr},
    {"EMAIL", Prop::Content, &CardReader::TakeEmail, true,
     [](const Contact& c) { return c.Emails.size(); }},
    {"URL", Prop::Content, &CardReader::TakeUrl, true,
     [](const Contact& c) { return c.Urls.size(); }},
    {"BDAY", Prop::Content, &CardReader::TakeBirthday, false, nullptr},
    {"NOTE", Prop::Content, &CardReader::TakeNote, true, nullptr},
    {"REV", Prop::Content, &CardReader::TakeRevision, false, nullptr},
    // Kept in the notes.
    {"TITLE", Prop::Content, &CardReader::TakeTitle, true, nullptr},
    {"ROLE", Prop::Content, &CardReader::TakeRole, true, nullptr},
    {"NICKNAME", Prop::Content, &CardReader::TakeNickname, true, nullptr},
    {"CATEGORIES", Prop::Content, &CardReader::TakeCategories, true, nullptr},
    {"ANNIVERSARY", Prop::Content, &CardReader::TakeAnniversary, true, nullptr},
    {"X-ANNIVERSARY", Prop::Content, &CardReader::TakeAnniversary, true, nullptr},
    {"X-ABDATE", Prop::Content, &CardReader::TakeOtherDate, true, nullptr},
    {"RELATED", Prop::Content, &CardReader::TakeRelated, true, nullptr},
    {"X-ABRELATEDNAMES", Prop::Content, &CardReader::TakeRelated, true, nullptr},
    {"IMPP", Prop::Content, &CardReader::TakeMessaging, true, nullptr},
    {"X-AIM", Prop::Content, &CardReader::TakeMessaging, true, nullptr},
    {"X-ICQ", Prop::Content, &CardReader::TakeMessaging, true, nullptr},
    {"X-JABBER", Prop::Content, &CardReader::TakeMessaging, true, nullptr},
    {"X-MSN", Prop::Content, &CardReader::TakeMessaging, true, nullptr},
    {"X-YAHOO", Prop::Content, &CardReader::TakeMessaging, true, nullptr},
    {"X-SKYPE", Prop::Content, &CardReader::TakeMessaging, true, nullptr},
    {"X-GOOGLE-TALK", Prop::Content, &CardReader::TakeMessaging, true, nullptr},
};

constexpr std::size_t kLongestPropertyName = [] {
  std::size_t longest = 0;
  for (const PropertyRule& rule : kProperties) longest = std::max(longest, rule.Name.size());
  return longest;
}();

// The rules by the first letter of their names: the rules of letter c are
// kRulesByLetter.Order[Start[c - 'a']] up to [Start[c - 'a' + 1]].
constexpr std::size_t kRuleCount = std::size(kProperties);
struct RulesByLetter {
  std::array<std::uint8_t, kRuleCount> Order{};
  std::array<std::uint8_t, 27> Start{};
};
constexpr RulesByLetter kRulesByLetter = [] {
  RulesByLetter by;
  std::size_t at = 0;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    by.Start[static_cast<std::size_t>(letter - 'a')] = static_cast<std::uint8_t>(at);
    for (std::size_t i = 0; i < kRuleCount; ++i) {
      if (AsciiLower(kProperties[i].Name[0]) == letter)
        by.Order[at++] = static_cast<std::uint8_t>(i);
    }
  }
  by.Start[26] = static_cast<std::uint8_t>(at);
  return by;
}();
static_assert(kRulesByLetter.Start[26] == kRuleCount, "every rule's name begins with a letter");

const PropertyRule* RuleOf(std::string_view name) {
  if (name.empty() || name.size() > kLongestPropertyName) return nullptr;
  const char first = AsciiLower(name[0]);
  if (first < 'a' || first > 'z') return nullptr;
  const auto letter = static_cast<std::size_t>(first - 'a');
  for (std::size_t at = kRulesByLetter.Start[letter]; at < kRulesByLetter.Start[letter + 1]; ++at) {
    const PropertyRule& rule = kProperties[kRulesByLetter.Order[at]];
    if (rule.Name.size() == name.size() && SameAsciiText(name, rule.Name)) return &rule;
  }
  return nullptr;
}

// The bytes that end the parts of a property line's name and parameters,
// one bit each, so that a scan for any of several asks one table.
enum LineStop : std::uint8_t {
  kStopColon = 1,
  kStopSemicolon = 2,
  kStopEquals = 4,
  kStopComma = 8,
  kStopDot = 16,
};
constexpr std::array<std::uint8_t, 256> kLineStops = [] {
  std::array<std::uint8_t, 256> stops{};
  stops[':'] = kStopColon;
  stops[';'] = kStopSemicolon;
  stops['='] = kStopEquals;
  stops[','] = kStopComma;
  stops['.'] = kStopDot;
  return stops;
}();

// The place of the first byte of line from `from` on that is one of
// stops, or line.size(). Where sixteen bytes of the line are left they are
// looked at in one block (every stop compared at once, the first hit taken
// from the mask); the bytes after the last whole block one by one. No load
// reaches past the line's end.
std::size_t ScanTo(std::string_view line, std::size_t from, unsigned stops) {
  std::size_t i = from;
#if defined(__SSE2__)
  if (stops != 0 && i + 16 <= line.size()) {
    // A stop not asked for compares as one that is, which adds nothing.
    const char asked = (stops & kStopColon) != 0       ? ':'
                       : (stops & kStopSemicolon) != 0 ? ';'
                       : (stops & kStopEquals) != 0    ? '='
                       : (stops & kStopComma) != 0     ? ','
                                                       : '.';
    const auto stop_byte = [stops, asked](unsigned stop, char byte) {
      return _mm_set1_epi8((stops & stop) != 0 ? byte : asked);
    };
    const __m128i colon = stop_byte(kStopColon, ':');
    const __m128i semicolon = stop_byte(kStopSemicolon, ';');
    const __m128i equals = stop_byte(kStopEquals, '=');
    const __m128i comma = stop_byte(kStopComma, ',');
    const __m128i dot = stop_byte(kStopDot, '.');
    for (; i + 16 <= line.size(); i += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + i));
      const __m128i hits = _mm_or_si128(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, colon), _mm_cmpeq_epi8(block, semicolon)),
                       _mm_or_si128(_mm_cmpeq_epi8(block, equals), _mm_cmpeq_epi8(block, comma))),
          _mm_cmpeq_epi8(block, dot));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
      if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
    }
  }
#endif
  while (i < line.size() && (kLineStops[static_cast<unsigned char>(line[i])] & stops) == 0) ++i;
  return i;
}

// RFC 6868 parameter value escapes of vCard 4.0: ^^, ^' and ^n.
std::string DecodeCaret(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '^' && i + 1 < v.size()) {
      const char n = v[i + 1];
      if (n == '^' || n == '\'' || n == 'n' || n == 'N') {
        out.push_back(n == '^' ? '^' : n == '\'' ? '"' : '\n');
        ++i;
        continue;
      }
    }
    out.push_back(v[i]);
  }
  return out;
}

enum class LineKind { Property, Other, Damaged };

// At most max_params parameters of at most max_values values each are
// kept; the rest are passed over.
LineKind ParseProperty(std::string_view line, int version, std::size_t max_params,
                       std::size_t max_values, Property& p) {
  p.Group = {};
  p.Count = 0;
  if (!p.Made.empty()) p.Made.clear();
  Param passed_over;  // a parameter past max_params
  // The name ends at the first semicolon or colon; a group before it ends
  // at the name's last dot, found on the way by the same scan.
  std::size_t last_dot = std::string_view::npos;
  std::size_t i = ScanTo(line, 0, kStopSemicolon | kStopColon | kStopDot);
  while (i < line.size() && line[i] == '.') {
    last_dot = i;
    i = ScanTo(line, i + 1, kStopSemicolon | kStopColon | kStopDot);
  }
  if (i >= line.size()) return LineKind::Damaged;
  std::string_view name = TrimBlanks(Part(line, 0, i));
  if (last_dot != std::string_view::npos) {
    // Blanks are trimmed at the name's ends only, so the dot stays in it.
    const auto dot = static_cast<std::size_t>(line.data() + last_dot - name.data());
    p.Group = Part(name, 0, dot);
    name = Part(name, dot + 1, name.size());
  }
  p.Name = name;
  p.Rule = RuleOf(name);
  if (p.Rule == nullptr) {
    p.Id = Prop::Other;
    return LineKind::Other;
  }
  p.Id = p.Rule->Id;
  while (i < line.size() && line[i] == ';') {
    ++i;
    const std::size_t start = i;
    i = ScanTo(line, i, kStopEquals | kStopSemicolon | kStopColon);
    if (i >= line.size()) return LineKind::Damaged;
    if (p.Count < max_params && p.Count == p.Kept.size()) p.Kept.emplace_back();
    Param& param = p.Count < max_params ? p.Kept[p.Count] : passed_over;
    param.Name = {};
    param.Values.clear();
    if (line[i] != '=') {
      param.Values.emplace_back(TrimBlanks(Part(line, start, i)));
    } else {
      param.Name = TrimBlanks(Part(line, start, i));
      ++i;
      // Values separated by commas; a quoted value may hold , ; and :.
      for (;;) {
        std::string_view quoted;
        bool was_quoted = false;
        if (i < line.size() && line[i] == '"') {
          const std::size_t close = line.find('"', i + 1);
          if (close == std::string_view::npos) return LineKind::Damaged;
          quoted = Part(line, i + 1, close);
          was_quoted = true;
          i = close + 1;
        }
        const std::size_t rest = i;
        i = ScanTo(line, i, kStopComma | kStopSemicolon | kStopColon);
        if (i >= line.size()) return LineKind::Damaged;
        if (param.Values.size() < max_values) {
          // The value as it stands in the line where it can be: most are.
          const std::string_view after = Part(line, rest, i);
          std::string_view value = after;
          if (was_quoted && !after.empty()) {
            value = p.Made.emplace_back(std::string(quoted) + std::string(after));
          } else if (was_quoted) {
            value = quoted;
          }
          if (version >= 40 && value.find('^') != std::string_view::npos) {
            value = p.Made.emplace_back(DecodeCaret(value));
          }
          param.Values.push_back(value);
        }
        if (line[i] != ',') break;
        ++i;
      }
    }
    if (p.Count < max_params) ++p.Count;
  }
  if (i >= line.size() || line[i] != ':') return LineKind::Damaged;
  p.Value = Part(line, i + 1, line.size());
  NoteEncoding(p);
  return LineKind::Property;
}

void CardReader::Add(const Property& p, bool overflow) {
  const PropertyRule& rule = *p.Rule;
  if (rule.Take == nullptr) return;  // a BEGIN or END of something else than a card
  if (rule.Items != nullptr && !Room(rule.Items(C), rule.Name)) return;
  if (overflow && rule.Kept) Note(std::string(p.Name) + " longer than the line limit");
  (this->*rule.Take)(p);
}

void Problem(std::vector<std::string>& problems, const ContactLimits& limits, int line,
             std::string_view text) {
  if (problems.size() < limits.MaxProblems) {
    problems.push_back("line " + std::to_string(line) + ": " + std::string(text));
  }
}

}  // namespace

void ReadVcards(std::string_view bytes, const ContactSink& sink, std::vector<std::string>& problems,
                ContactBudget& budget, const ContactLimits& limits) {
  bytes = StripByteOrderMark(bytes);
  LineSource source(bytes);
  CardReader reader{limits, sink, {budget}, {}, 30, 0,  {}, {}, false,
                    {},     {},   {},       {}, {}, {}, {}, {}, {}};
  std::vector<std::string> unread;  // of the whole file
  // Cards nested in cards are counted, never held.
  std::size_t depth = 0;
  bool any_card = false;
  bool agent_pending = false;
  std::string line;
  Property p;
  while (!source.AtEnd() && !budget.Exceeded) {
    std::string_view physical = source.Next();
    const int number = source.LineNumber();
    bool overflow = false;
    // A line that goes on in no other is read where it stands in the file;
    // only a folded one is joined, copied once into line.
    const bool qp =
        physical.ends_with('=') && AsksQuotedPrintable(physical.substr(0, limits.MaxLineBytes));
    std::string_view text;
    if ((!qp || source.AtEnd()) && !source.NextIsContinuation() &&
        physical.size() <= limits.MaxLineBytes) {
      text = physical;
    } else {
      line.clear();
      auto append = [&](std::string_view part) {
        const std::size_t room = limits.MaxLineBytes - std::min(limits.MaxLineBytes, line.size());
        if (part.size() > room) overflow = true;
        line.append(part.substr(0, room));
      };
      append(physical);
      bool soft_break = qp;
      for (;;) {
        if (soft_break && !source.AtEnd()) {
          // A quoted-printable soft line break: "=" ends the line and the
          // text goes on at the start of the next one.
          if (!overflow && line.ends_with('=')) line.pop_back();
          std::string_view next = source.Next();
          append(next);
          soft_break = next.ends_with('=');
        } else if (source.NextIsContinuation()) {
          append(source.Next().substr(1));
          soft_break = qp && line.ends_with('=');
        } else {
          break;
        }
      }
      text = line;
    }
    if (TrimBlanks(text).empty()) continue;
    const LineKind kind = ParseProperty(text, reader.Version, limits.MaxParams, limits.MaxItems, p);
    if (kind == LineKind::Damaged) {
      if (depth > 0) Problem(problems, limits, number, "no name and colon, line skipped");
      continue;
    }
    const bool after_agent = agent_pending;
    agent_pending = false;
    if (kind == LineKind::Other) {
      if (depth == 1) reader.NotRead(p.Name);
      continue;
    }
    if (p.Id == Prop::Begin && SameAsciiText(TrimBlanks(p.Value), "VCARD")) {
      any_card = true;
      if (depth == 1 && !after_agent) {
        // A card begins inside a card that never ended (a cut-off export):
        // the first ends here, rather than swallowing the rest as nested.
        Problem(problems, limits, reader.StartLine, "card without END:VCARD, ended at the next");
        reader.Finish(unread);
        reader.Begin(number);
        continue;
      }
      if (depth == 0) reader.Begin(number);
      ++depth;
      continue;
    }
    if (depth == 1 && p.Id == Prop::Agent) {
      // vCard 2.1 writes an agent's card on the lines after an empty AGENT.
      agent_pending = TrimBlanks(p.Value).empty();
      reader.NotRead(p.Name);
      continue;
    }
    if (p.Id == Prop::End && SameAsciiText(TrimBlanks(p.Value), "VCARD")) {
      if (depth == 0) continue;
      if (--depth == 0) reader.Finish(unread);
      continue;
    }
    if (depth != 1) continue;
    if (p.Base64) {
      reader.NotRead(p.Name);
      continue;
    }
    reader.Add(p, overflow);
  }
  if (budget.Exceeded) return;
  if (depth > 0) {
    Problem(problems, limits, reader.StartLine, "card without END:VCARD, read to the file's end");
    reader.Finish(unread);
  }
  if (!any_card) Problem(problems, limits, 1, "no BEGIN:VCARD in the file");
  if (!unread.empty()) {
    std::string names = "properties not read:";
    for (std::size_t i = 0; i < unread.size(); ++i) names += (i ? ", " : " ") + unread[i];
    if (unread.size() == kMaxUnreadNames) names += ", ...";
    problems.push_back(std::move(names));
  }
}

ContactFile ReadVcards(std::string_view bytes, const ContactLimits& limits) {
  ContactFile file;
  ContactBudget budget = BudgetFor(bytes.size(), limits);
  ReadVcards(bytes, KeepWhole(file, budget), file.Problems, budget, limits);
  file.Exceeded = budget.Exceeded;
  return file;
}

bool LooksLikeVcard(std::string_view bytes) {
  return StartsWithAsciiText(TrimBlanks(StripByteOrderMark(bytes)), "BEGIN:VCARD");
}

}  // namespace qdex
