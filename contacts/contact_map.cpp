#include "contacts/contact_map.h"

#include <algorithm>
#include <array>

#include "contacts/cp437_text.h"
#include "platform/ascii_text.h"

namespace qdex {
namespace {

constexpr std::size_t kNoteWidth = 34;
// The cells the card screen and its form give a telephone number.
constexpr std::size_t kNumberWidth = 14;

// Cuts text into lines of at most width characters, at the last blank that
// fits where there is one.
// Each line is handed to line as a view into text.
template <typename Line>
void WrapInto(std::string_view text, std::size_t width, Line line) {
  while (text.size() > width) {
    std::size_t cut = text.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) {
      line(text.substr(0, width));
      text.remove_prefix(width);
    } else {
      line(text.substr(0, cut));
      text.remove_prefix(cut + 1);
    }
  }
  line(text);
}

std::string JoinNonEmpty(const std::vector<std::string_view>& parts, std::string_view sep) {
  std::string out;
  for (std::string_view p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out.append(sep);
    out.append(p);
  }
  return out;
}

std::string AddressText(const ContactAddress& a) {
  std::vector<std::string_view> parts;
  for (const std::string& line : a.Lines) parts.push_back(TrimBlanks(line));
  std::string place =
      JoinNonEmpty({TrimBlanks(a.City), TrimBlanks(a.Region), TrimBlanks(a.PostalCode)}, " ");
  parts.push_back(place);
  parts.push_back(TrimBlanks(a.Country));
  return JoinNonEmpty(parts, ", ");
}

// Printable ASCII (IsPrintableAscii) is what Utf8ToCp437 gives back as it
// stands, with nothing replaced.

// The cells a UTF-8 text takes on the card.
std::size_t CellsOf(std::string_view utf8) {
  return IsPrintableAscii(utf8) ? utf8.size() : Utf8ToCp437(utf8).Text.size();
}

// What a long telephone number loses first to fit its cells: its blanks,
// then its dots and dashes.
constexpr bool IsNumberBlank(char c) { return c == ' ' || c == '\t' || c == '\xFF'; }
constexpr bool IsNumberMark(char c) { return c == '.' || c == '-'; }

class Mapper {
 public:
  explicit Mapper(ImportedContact& out) : out_(out) {}

  void Loss(std::string field, LossKind kind) {
    FieldLoss loss{std::move(field), kind};
    for (const FieldLoss& l : out_.Losses) {
      if (l == loss) return;
    }
    out_.Losses.push_back(std::move(loss));
  }

  // Stores UTF-8 text in a card field, reporting what it loses.
  void Put(TextRef field, std::string_view utf8, const char* name) {
    if (utf8.size() <= field.Capacity && IsPrintableAscii(utf8)) {
      field.Assign(utf8);  // plain ASCII that fits: nothing to convert or report
      return;
    }
    Cp437Text t = Utf8ToCp437(utf8);
    if (t.Replaced) Loss(name, LossKind::Replaced);
    if (t.Text.size() > field.Capacity) Loss(name, LossKind::Cut);
    field.Assign(t.Text);
  }

  // A telephone number, fitted into the cells the card shows it in: a
  // longer one loses its blanks, then its dots and dashes. One that still
  // does not fit is kept as it stands, and reported.
  void PutNumber(TextRef field, std::string_view utf8, const char* name) {
    if (utf8.size() <= kNumberWidth && IsPrintableAscii(utf8)) {
      field.Assign(utf8);  // nothing to convert, and it fits as it stands
      return;
    }
    Cp437Text t;
    std::string_view text = utf8;  // printable ASCII stands as it is
    if (!IsPrintableAscii(utf8)) {
      t = Utf8ToCp437(utf8);
      if (t.Replaced) Loss(name, LossKind::Replaced);
      text = t.Text;
    }
    // Dropping the dots and dashes after the blanks drops both from the
    // number as it stands. The blanks and the marks are counted in one
    // pass, and the kept bytes gathered only when they fit.
    std::size_t blanks = 0;
    std::size_t marks = 0;
    for (char c : text) {
      blanks += IsNumberBlank(c) ? 1 : 0;
      marks += IsNumberMark(c) ? 1 : 0;
    }
    for (int dropping = 0; dropping <= 2; ++dropping) {
      const std::size_t kept_bytes =
          text.size() - (dropping >= 1 ? blanks : 0) - (dropping >= 2 ? marks : 0);
      if (kept_bytes > kNumberWidth) continue;
      const auto kept = [dropping](char c) {
        return !(dropping >= 1 && IsNumberBlank(c)) && !(dropping >= 2 && IsNumberMark(c));
      };
      std::array<char, kNumberWidth> fitted;
      std::size_t length = 0;
      for (char c : text) {
        if (kept(c) && length < fitted.size()) fitted[length++] = c;
      }
      field.Assign(std::string_view(fitted.data(), length));
      return;
    }
    Loss(name, text.size() > field.Capacity ? LossKind::Cut : LossKind::Long);
    field.Assign(text);
  }

  // Note text for the note lines: converted, then cut into lines.
  void AddNote(std::string_view utf8) {
    if (IsPrintableAscii(utf8)) {
      WrapInto(utf8, kNoteWidth,
               [this](std::string_view l) { PutNoteLine(l); });  // nothing to convert
      return;
    }
    Cp437Text t = Utf8ToCp437(utf8);
    if (t.Replaced) Loss("Notes", LossKind::Replaced);
    WrapInto(t.Text, kNoteWidth, [this](std::string_view l) { PutNoteLine(l); });
  }

  // The note lines go straight into the card's; lines past the seventh
  // are lost unless they are all empty.
  void StoreNotes() {
    if (lost_note_lines_) Loss("Notes", LossKind::Cut);
  }

 private:
  void PutNoteLine(std::string_view line) {
    if (note_lines_ < static_cast<std::size_t>(kNoteLines)) {
      out_.Card.Notes[note_lines_].Assign(line);
    } else if (!line.empty()) {
      lost_note_lines_ = true;
    }
    ++note_lines_;
  }

  ImportedContact& out_;
  std::size_t note_lines_ = 0;
  bool lost_note_lines_ = false;
};

constexpr const char* kNumberNames[] = {"Phone 1", "Phone 2", "Phone 3", "Phone 4"};
constexpr const char* kLabelNames[] = {"Label 1", "Label 2", "Label 3", "Label 4"};

}  // namespace

bool HasLoss(const ImportedContact& contact, LossKind kind) {
  for (const FieldLoss& l : contact.Losses) {
    if (l.Kind == kind) return true;
  }
  return false;
}

bool LostText(const ImportedContact& contact) {
  for (const FieldLoss& l : contact.Losses) {
    if (l.Kind != LossKind::Long) return true;
  }
  return false;
}

namespace {

std::string NameOf(const ImportedContact& contact) {
  std::string text = Cp437ToUtf8(contact.Card.LastName.View());
  if (!contact.Card.FirstName.Empty()) text += ", " + Cp437ToUtf8(contact.Card.FirstName.View());
  return text;
}

}  // namespace

std::string DescribeLongNumbers(const ImportedContact& contact) {
  std::string fields;
  for (const FieldLoss& l : contact.Losses) {
    if (l.Kind != LossKind::Long) continue;
    fields += fields.empty() ? " " : ", ";
    fields += l.Field;
  }
  return fields.empty() ? fields : NameOf(contact) + ":" + fields;
}

std::string DescribeLosses(const ImportedContact& contact) {
  if (!LostText(contact)) return {};
  std::string text = NameOf(contact) + ":";
  constexpr std::pair<LossKind, const char*> kKinds[] = {
      {LossKind::Cut, "cut"}, {LossKind::Replaced, "replaced"}, {LossKind::Dropped, "dropped"}};
  bool first_kind = true;
  for (const auto& [kind, word] : kKinds) {
    std::string fields;
    for (const FieldLoss& l : contact.Losses) {
      if (l.Kind != kind) continue;
      fields += fields.empty() ? " " : ", ";
      fields += l.Field;
    }
    if (fields.empty()) continue;
    if (!first_kind) text += ";";
    text += " ";
    text += word;
    text += fields;
    first_kind = false;
  }
  return text;
}

namespace {

// One contact mapped onto its card, step by step. Whatever has no field of
// its own goes to the notes after the contact's own note, most wanted
// first: telephones past the fourth, mail addresses, the birthday, the
// company details (a company beside our c/o, a job title), web addresses,
// then the rest (a long region, the country, further addresses, other
// details). When the lines run out, the least wanted are the ones cut.
class ContactMapping {
 public:
  ContactMapping(const Contact& c, ImportedContact& out)
      : c_(c), out_(out), card_(out.Card), m_(out), exact_(c.Exact) {}

  void Map() {
    const bool org_is_name = PutNames();
    PutCareOf(org_is_name);
    if (!c_.Addresses.empty()) PutFirstAddress(c_.Addresses.front());
    PutPhones();
    PutNotes();
    for (const std::string& d : c_.Dropped) m_.Loss(d, LossKind::Dropped);
    if (exact_) {
      // A file of ours keeps a card without a last name as it was, but a
      // card with no text at all has nothing to be filed under.
      bool any_text = false;
      for (int i = 0; i < kTextFieldCount; ++i) {
        any_text |= !TrimBlanks(CardTextView(card_, StoredField(i))).empty();
      }
      out_.NoName = !any_text;
    }
  }

 private:
  // A file of ours is read as it stands; others' texts lose their blanks at
  // either end.
  std::string_view Text(const std::string& s) const {
    return exact_ ? std::string_view(s) : TrimBlanks(s);
  }

  // Names: N (or the name columns); else the formatted name split at its
  // last blank; a firm (formatted name = organisation) keeps it whole.
  // True when the organisation became the name.
  bool PutNames() {
    std::string last(Text(c_.LastName));
    std::string first(Text(c_.FirstName));
    bool org_is_name = false;
    if (!exact_ && last.empty() && first.empty()) {
      std::string_view full = TrimBlanks(c_.FullName);
      std::string_view org = TrimBlanks(c_.Organization);
      if (!full.empty()) {
        std::size_t blank = full.find_last_of(" \t");
        if (full == org || blank == std::string_view::npos) {
          last = full;
          org_is_name = full == org;
        } else {
          last = TrimBlanks(full.substr(blank + 1));
          first = TrimBlanks(full.substr(0, blank));
        }
      } else if (!org.empty()) {
        last = org;
        org_is_name = true;
      } else if (HasText(c_.Emails) || HasPhone()) {
        // Nothing to call it by but an address or a number: it is filed
        // under a name that says so, and the address or number is in the
        // notes, where a search of the notes finds it.
        last = kNoNameLastName;
        out_.FiledAsNoName = true;
      }
    }
    if (!exact_ && last.empty() && !first.empty()) {
      // A given name alone ("Cher") is the name the card is filed under.
      last = std::move(first);
      first.clear();
    }
    m_.Put(card_.LastName.Ref(), last, "L Name");
    m_.Put(card_.FirstName.Ref(), first, "F Name");
    // Decided on the card's own text: a name of nothing the card can show
    // (an accent on nothing) leaves nothing to file it under.
    out_.NoName = TrimBlanks(card_.LastName.View()).empty() && !exact_;
    return org_is_name;
  }

  // The c/o line: our own column, else the organisation.
  void PutCareOf(bool org_is_name) {
    std::string_view org = Text(c_.Organization);
    if (!Text(c_.CareOf).empty()) {
      m_.Put(card_.CareOf.Ref(), Text(c_.CareOf), "c/o");
      company_ = org;
    } else if (!org_is_name) {
      m_.Put(card_.CareOf.Ref(), org, "c/o");
    }
  }

  void PutFirstAddress(const ContactAddress& a) {
    // The first line and the second are views into the contact's own
    // lines; only a second line joined from the third and those after it
    // (those not empty, by ", ") is a text of its own.
    std::string_view lines[2];
    std::size_t count = 0;
    std::string joined;
    auto add = [&](std::string_view l) {
      if (count < 2) {
        lines[count++] = l;
        return;
      }
      if (count++ == 2) joined.assign(lines[1]);
      if (l.empty()) return;
      if (!joined.empty()) joined.append(", ");
      joined.append(l);
    };
    for (const std::string& l : a.Lines) {
      if (exact_) {
        add(l);
        continue;
      }
      // A street field of several lines gives several address lines.
      std::string_view rest = l;
      while (!rest.empty()) {
        const std::size_t end = std::min({rest.find('\r'), rest.find('\n'), rest.size()});
        if (!TrimBlanks(rest.substr(0, end)).empty()) add(TrimBlanks(rest.substr(0, end)));
        rest.remove_prefix(std::min(end + 1, rest.size()));
      }
    }
    if (count > 2) lines[1] = joined;
    if (count > 0) m_.Put(card_.Address1.Ref(), lines[0], "Addr 1");
    if (count > 1) m_.Put(card_.Address2.Ref(), lines[1], "Addr 2");
    m_.Put(card_.City.Ref(), Text(a.City), "City");
    // A region longer than the two-letter state goes to the notes whole.
    std::string_view region = Text(a.Region);
    if (!exact_ && CellsOf(region) > card_.State.Capacity) {
      long_region_ = region;
    } else {
      m_.Put(card_.State.Ref(), region, "ST");
    }
    m_.Put(card_.Zip.Ref(), Text(a.PostalCode), "ZIP");
  }

  static bool HasText(const std::vector<std::string>& list) {
    return std::any_of(list.begin(), list.end(),
                       [](const std::string& s) { return !TrimBlanks(s).empty(); });
  }
  bool HasPhone() const {
    return std::any_of(c_.Phones.begin(), c_.Phones.end(),
                       [](const ContactPhone& p) { return !TrimBlanks(p.Number).empty(); });
  }

  static std::string PhoneLine(std::string_view number, std::string_view label) {
    std::string line = "Phone: " + std::string(number);
    if (!label.empty()) line += " (" + std::string(label) + ")";
    return line;
  }

  // Telephones: four slots, then the notes.
  void PutPhones() {
    std::size_t slot = 0;
    for (const ContactPhone& p : c_.Phones) {
      std::string_view number = Text(p.Number);
      std::string_view label = Text(p.Label);
      if (!exact_ && number.empty() && label.empty()) continue;
      if (slot < static_cast<std::size_t>(kPhoneCount)) {
        PutPhone(card_.Phones[slot], number, label, slot);
        ++slot;
      } else if (!number.empty() || !label.empty()) {
        phones_.push_back(PhoneLine(number, label));
      }
    }
    if (out_.FiledAsNoName && !HasText(c_.Emails)) {
      // The number that the card is known by, where a search finds it.
      for (const ContactPhone& p : c_.Phones) {
        if (TrimBlanks(p.Number).empty()) continue;
        phones_.insert(phones_.begin(), PhoneLine(TrimBlanks(p.Number), TrimBlanks(p.Label)));
        break;
      }
    }
  }

  void PutPhone(PhoneEntry& phone, std::string_view number, std::string_view label,
                std::size_t slot) {
    if (exact_) {
      m_.Put(phone.Number.Ref(), number, kNumberNames[slot]);
    } else {
      m_.PutNumber(phone.Number.Ref(), number, kNumberNames[slot]);
    }
    std::string_view words = label;
    if (!exact_ && words.size() > phone.Label.Capacity) {
      // Type words that do not fit go whole, not cut in the middle.
      const std::size_t blank = words.rfind(' ', phone.Label.Capacity);
      if (blank != std::string_view::npos && blank > 0) {
        words = words.substr(0, blank);
        m_.Loss(kLabelNames[slot], LossKind::Cut);
      }
    }
    m_.Put(phone.Label.Ref(), words, kLabelNames[slot]);
  }

  // One line of the extras, put together in a buffer kept from line to
  // line, and put in the notes.
  void Extra(std::string_view head, std::string_view text) {
    line_.assign(head);
    line_.append(text);
    m_.AddNote(line_);
  }
  void ExtraDetail(const ContactDetail& d) {
    if (d.Label.empty()) {
      m_.AddNote(TrimBlanks(d.Text));
      return;
    }
    line_.assign(d.Label);
    line_.append(": ");
    line_.append(TrimBlanks(d.Text));
    m_.AddNote(line_);
  }

  // What has no field of its own, in the order of the notes.
  void PutExtras() {
    for (const std::string& phone : phones_) m_.AddNote(phone);
    for (const std::string& e : c_.Emails) {
      if (!TrimBlanks(e).empty()) Extra("E-mail: ", TrimBlanks(e));
    }
    if (!IsEmptyDate(c_.Birthday)) Extra("Birthday: ", TrimBlanks(c_.Birthday));
    if (!company_.empty()) Extra("Company: ", company_);
    for (const ContactDetail& d : c_.Details) {
      if (d.Kind == DetailKind::Company && !TrimBlanks(d.Text).empty()) ExtraDetail(d);
    }
    for (const std::string& u : c_.Urls) {
      if (!TrimBlanks(u).empty()) Extra("URL: ", TrimBlanks(u));
    }
    if (!long_region_.empty()) Extra("State: ", long_region_);
    if (!c_.Addresses.empty() && !TrimBlanks(c_.Addresses.front().Country).empty()) {
      Extra("Country: ", TrimBlanks(c_.Addresses.front().Country));
    }
    for (std::size_t i = 1; i < c_.Addresses.size(); ++i) {
      const std::string a = AddressText(c_.Addresses[i]);
      const std::string_view label = TrimBlanks(c_.Addresses[i].Label);
      if (a.empty()) continue;
      Extra(label.empty() ? "Address: " : "Address (" + std::string(label) + "): ", a);
    }
    for (const ContactDetail& d : c_.Details) {
      if (d.Kind == DetailKind::Other && !TrimBlanks(d.Text).empty()) ExtraDetail(d);
    }
  }

  // The contact's own note lines (others' without their blank lines and
  // trailing blanks), then the extras.
  void PutNotes() {
    if (exact_) {
      for (const std::string& l : c_.NoteLines) m_.AddNote(l);
    } else {
      for (const std::string& l : c_.NoteLines) {
        std::string_view line = l;
        while (!line.empty() && IsAsciiBlank(line.back())) line.remove_suffix(1);
        if (!TrimBlanks(line).empty()) m_.AddNote(line);
      }
    }
    PutExtras();
    m_.StoreNotes();
  }

  const Contact& c_;
  ImportedContact& out_;
  CardRecord& card_;
  Mapper m_;
  const bool exact_;
  std::vector<std::string> phones_;  // past the fourth
  std::string line_;                 // the extra being put together
  std::string company_;              // beside our c/o
  std::string long_region_;
};

}  // namespace

ImportedContact MapContactToCard(const Contact& c) {
  ImportedContact out;
  BlankCard(out.Card);
  out.Revised = c.Revised;
  if (c.Revised) out.Card.Date = *c.Revised;
  ContactMapping(c, out).Map();
  return out;
}

bool IsEmptyDate(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == '0' || c == '/' || c == '-' || c == '.' || IsAsciiBlank(c);
  });
}

std::string PackedDateToIso(PackedDate date, CalendarDate today) {
  const DateReadings readings = ReadingsOf(date);
  if (readings.Count == 0) return {};
  CalendarDate day = readings.Days[0];
  for (int i = 1; i < readings.Count; ++i) {
    if (readings.Days[static_cast<std::size_t>(i)] <= today) {
      day = readings.Days[static_cast<std::size_t>(i)];
    }
  }
  const int year = day.Year;  // at most 2082
  std::string iso = "0000-00-00";
  iso[0] = static_cast<char>('0' + year / 1000);
  iso[1] = static_cast<char>('0' + year / 100 % 10);
  iso[2] = static_cast<char>('0' + year / 10 % 10);
  iso[3] = static_cast<char>('0' + year % 10);
  iso[5] = static_cast<char>('0' + day.Month / 10);
  iso[6] = static_cast<char>('0' + day.Month % 10);
  iso[8] = static_cast<char>('0' + day.Day / 10);
  iso[9] = static_cast<char>('0' + day.Day % 10);
  return iso;
}

std::optional<PackedDate> ParseIsoDate(std::string_view text) {
  auto digits = [&](std::size_t at, std::size_t n, int& value) {
    if (text.size() < at + n) return false;
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      value = value * 10 + (text[i] - '0');
    }
    return true;
  };
  int year, month, day;
  if (!digits(0, 4, year)) return std::nullopt;
  const bool dashed = text.size() > 4 && text[4] == '-';
  if (dashed) {
    if (!digits(5, 2, month) || text.size() < 8 || text[7] != '-' || !digits(8, 2, day)) {
      return std::nullopt;
    }
  } else if (!digits(4, 2, month) || !digits(6, 2, day)) {
    return std::nullopt;
  }
  const std::size_t end = dashed ? 10 : 8;
  if (text.size() > end && text[end] >= '0' && text[end] <= '9') return std::nullopt;
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  // Past 23 November 2081 the packed value would wrap round to a day that
  // never was.
  if ((year - 1900) * 360 + month * 32 + day > 0xFFFF) return std::nullopt;
  return MakePackedDate(year, month, day);
}

}  // namespace qdex
