/*
 * Turns CSV address lists into cards and writes cards back out as CSV. On the way in, the text is
 * brought to UTF-8 and the separator is picked from the first line; the header row is then
 * classified into one Column per field, and the later rows go through RowToContact and
 * MapContactToCard to the caller's sink. One CsvRecord is refilled for row after row, so the
 * header has to be classified before the next record is read. A header that holds the whole set of
 * names from CsvColumnNames marks the file as an export of this program, whose phones and notes
 * keep their slots. Writing uses those same names, so the header, the card rows and the reader's
 * check depend on one column order and spelling.
 */
#include "store/csv.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "store/cp437_text.h"

namespace qdex {
namespace {

// A record keeps at most this many fields. Those beyond it are parsed but not stored, so a row of
// bare separators cannot grow the record without limit.
constexpr std::size_t kMaxFields = 1024;

// One record's fields; a field longer than the limit keeps its start.
struct CsvRecord {
  // Fields and Quoted grow together, so Quoted[i] belongs to Fields[i].
  std::vector<std::string> Fields;
  // True when the field opened with a quote. RowToContact keeps the blanks of such a field and
  // trims the others.
  std::vector<bool> Quoted;
  // Set when a byte or a whole field was left out; RowToContact turns it into a single Dropped
  // entry.
  bool Overflow = false;
  // The line on which the record starts, counted from 1, even when quoted line breaks carry it
  // over several lines.
  int Line = 0;
};

// Splits the text into records in one forward pass. It holds a view, so the text must outlive it.
class CsvSource {
 public:
  CsvSource(std::string_view data, char sep, std::size_t max_field)
      : data_(data), sep_(sep), max_field_(max_field) {}

  // Next consumes the line break that ends a record, so a file ending in a line break gives no
  // extra empty record after it.
  bool AtEnd() const { return pos_ >= data_.size(); }

  // Reads one record; quoted fields may hold separators, doubled quotes
  // and line breaks.
  void Next(CsvRecord& r) {
    r.Fields.clear();
    r.Quoted.clear();
    r.Overflow = false;
    r.Line = line_;
    std::string field;
    bool quoted = false;
    // Past the limit, bytes are dropped but parsing goes on, so the separators and quotes after a
    // long field are still found in the right places.
    auto put = [&](char c) {
      if (field.size() < max_field_) {
        field.push_back(c);
      } else {
        r.Overflow = true;
      }
    };
    // Closes the current field. The clear is needed on both paths: a moved-from string has no
    // known content, and a field that was not stored still holds its bytes.
    auto end_field = [&] {
      if (r.Fields.size() < kMaxFields) {
        r.Fields.push_back(std::move(field));
        r.Quoted.push_back(quoted);
      } else {
        r.Overflow = true;
      }
      field.clear();
      quoted = false;
    };
    bool in_quotes = false;
    while (pos_ < data_.size()) {
      const char c = data_[pos_++];
      if (in_quotes) {
        if (c == '"') {
          // A doubled quote stands for one quote character: "a""b" in the file gives a"b. A single
          // one ends the quoted part, and characters after it up to the separator are added to the
          // same field.
          if (pos_ < data_.size() && data_[pos_] == '"') {
            put('"');
            ++pos_;
          } else {
            in_quotes = false;
          }
        } else {
          // Inside quotes only the line feed counts, so a CR LF pair there moves the line number
          // by one.
          if (c == '\n') ++line_;
          put(c);
        }
      } else if (c == '"' && field.empty() && !quoted) {
        // A quote opens a quoted field only as its first character. In 5" pipe it is plain text,
        // and so is a quote that follows a closed quoted part.
        in_quotes = quoted = true;
      } else if (c == sep_) {
        end_field();
      } else if (c == '\r' || c == '\n') {
        // CR LF is one line break; without this step the LF would come out as an empty record and
        // be counted as a second line.
        if (c == '\r' && pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
        ++line_;
        break;
      } else {
        put(c);
      }
    }
    // The last field has no separator after it. An empty line therefore gives one empty field, and
    // a quote left open ends with the data.
    end_field();
  }

 private:
  std::string_view data_;
  char sep_;
  std::size_t max_field_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// "E-mail 2 Address" -> "email2address".
std::string Normalize(std::string_view name) {
  // Bytes other than ASCII letters and digits are dropped, so case, blanks, hyphens and slashes do
  // not matter when headers are compared.
  std::string out;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c + 32));
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out.push_back(c);
    }
  }
  return out;
}

// Says where RowToContact puts a column's value. The Our... roles address fixed slots; PhoneType
// and PhoneValue are joined by their shared number.
enum class Role {
  Ignore,
  Last,
  First,
  Middle,
  Full,
  Company,
  CareOf,
  Street,
  City,
  Region,
  Zip,
  Country,
  Phone,       // a telephone column with its label
  OurPhone,    // telephone k of our export
  OurLabel,    // label k of our export
  PhoneType,   // "Phone 1 - Type" of a pair of columns
  PhoneValue,  // "Phone 1 - Value"
  Email,
  Url,
  Birthday,
  OurNote,  // note line k of our export
  Note,
  Date,
};

struct Column {
  Column(Role kind = Role::Ignore, int index = 0, std::string group = {})
      : Kind(kind), Index(index), Group(std::move(group)) {}
  Role Kind;
  // Zero-based for slots, note lines and street lines, but the number as it stands in the header
  // for PhoneType and PhoneValue.
  int Index;          // slot, note line, street line or pair number
  std::string Group;  // address group ("home", "business", ...) or label
};

bool DigitsOnly(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "phone3" with prefix "phone" -> 3; 0 when it is not of that form.
int Numbered(std::string_view n, std::string_view prefix, std::string_view suffix = {}) {
  // The length test asks for at least one character in between, which also keeps the prefix and
  // the suffix from overlapping.
  if (!n.starts_with(prefix) || !n.ends_with(suffix) || n.size() <= prefix.size() + suffix.size()) {
    return 0;
  }
  std::string_view mid = n.substr(prefix.size(), n.size() - prefix.size() - suffix.size());
  // Three digits at most, so stoi cannot overflow. "phone0" also gives 0 and so counts as no
  // match.
  if (!DigitsOnly(mid) || mid.size() > 3) return 0;
  return std::stoi(std::string(mid));
}

std::optional<Column> AddressColumn(std::string_view n) {
  // The empty group stands last and matches a bare "city" or "zip".
  static constexpr std::string_view kGroups[] = {"home", "business", "work", "other", "postal", ""};
  struct Part {
    std::string_view Suffix;
    Role Kind;
    int Line;
  };
  static constexpr Part kParts[] = {
      {"street", Role::Street, 0},
      {"street2", Role::Street, 1},
      {"street3", Role::Street, 2},
      {"address", Role::Street, 0},
      {"address2", Role::Street, 1},
      {"city", Role::City, 0},
      {"state", Role::Region, 0},
      {"region", Role::Region, 0},
      {"postalcode", Role::Zip, 0},
      {"zipcode", Role::Zip, 0},
      {"zip", Role::Zip, 0},
      {"countryregion", Role::Country, 0},
      {"country", Role::Country, 0},
      {"pobox", Role::Street, 3},
      {"extendedaddress", Role::Street, 4},
  };
  // Google's "Address 1 - Street" and the like.
  if (n.starts_with("address") && n.size() > 7 && n[7] >= '1' && n[7] <= '9') {
    // "address1street" splits into group "address1" and part "street". Only one digit is taken, so
    // "address12street" leaves "2street", which matches no part.
    std::string group(n.substr(0, 8));
    std::string_view rest = n.substr(8);
    for (const Part& p : kParts) {
      if (rest == p.Suffix && p.Suffix != "address" && p.Suffix != "address2") {
        return Column{p.Kind, p.Line, group};
      }
    }
    return std::nullopt;
  }
  for (std::string_view g : kGroups) {
    if (!n.starts_with(g)) continue;
    std::string_view rest = n.substr(g.size());
    for (const Part& p : kParts) {
      if (rest == p.Suffix) return Column{p.Kind, p.Line, std::string(g)};
    }
  }
  return std::nullopt;
}

// The tests run in order and the first match wins. A header that matches none becomes Ignore,
// which the caller reports as a column not read.
Column Classify(std::string_view header) {
  const std::string n = Normalize(header);
  // Our own columns.
  if (n == "lastname" || n == "surname" || n == "familyname") return {Role::Last};
  if (n == "firstname" || n == "givenname") return {Role::First};
  if (n == "middlename" || n == "additionalname") return {Role::Middle};
  if (n == "name" || n == "displayname" || n == "fullname") return {Role::Full};
  // "c/o" after Normalize.
  if (n == "co") return {Role::CareOf};
  // The empty group is the one AddressColumn gives a bare City, State or ZIP, so our street lines
  // and those columns form one address.
  if (n == "address1") return {Role::Street, 0, ""};
  if (n == "address2") return {Role::Street, 1, ""};
  if (n == "date") return {Role::Date};
  // Numbers beyond our slots fall through to the later tests, so Index stays within the slots that
  // RowToContact sets up.
  if (int k = Numbered(n, "phone"); k >= 1 && k <= kPhoneCount) return {Role::OurPhone, k - 1};
  if (int k = Numbered(n, "label"); k >= 1 && k <= kPhoneCount) return {Role::OurLabel, k - 1};
  if (int k = Numbered(n, "note"); k >= 1 && k <= kNoteLines) return {Role::OurNote, k - 1};
  if (n == "company" || n == "organization" || n == "organisation" || n == "companyname" ||
      n == "organization1name") {
    return {Role::Company};
  }
  // "Phone 1 - Type" is "phone1type" here and gives pair 1. The test for our own "Phone 1" let it
  // pass, since "1type" is not all digits.
  if (int k = Numbered(n, "phone", "type")) return {Role::PhoneType, k};
  if (int k = Numbered(n, "phone", "value")) return {Role::PhoneValue, k};
  // Normalized header and the label its numbers get; an empty label leaves them unlabelled. The
  // label travels in Column::Group.
  static constexpr std::pair<std::string_view, std::string_view> kPhones[] = {
      {"mobilephone", "cell"},
      {"mobile", "cell"},
      {"mobilenumber", "cell"},
      {"cellphone", "cell"},
      {"homephone", "home"},
      {"homephone2", "home"},
      {"businessphone", "work"},
      {"businessphone2", "work"},
      {"workphone", "work"},
      {"companymainphone", "work"},
      {"businessfax", "fax"},
      {"homefax", "home fax"},
      {"otherfax", "fax"},
      {"workfax", "fax"},
      {"fax", "fax"},
      {"faxnumber", "fax"},
      {"pager", "pager"},
      {"pagernumber", "pager"},
      {"otherphone", "other"},
      {"primaryphone", ""},
      {"carphone", "car"},
      {"assistantsphone", "assistant"},
      {"telephone", ""},
      {"phone", ""},
      {"radiophone", "radio"},
      {"isdn", "isdn"},
      {"telex", "telex"},
      {"callback", "callback"},
      {"ttytddphone", "tty"},
  };
  for (const auto& [name, label] : kPhones) {
    if (n == name) return {Role::Phone, 0, std::string(label)};
  }
  // Takes "email2address", "email1value" and "email2", but not "email1type", whose cells hold a
  // kind and not an address.
  if (n.starts_with("email") &&
      (n == "email" || n.ends_with("address") || n.ends_with("value") || DigitsOnly(n.substr(5)))) {
    return {Role::Email};
  }
  if (n == "primaryemail" || n == "secondemail" || n == "secondaryemail") return {Role::Email};
  if (n.starts_with("webpage") || n.starts_with("website") || n.ends_with("webpage") ||
      n == "url" || n == "homepage") {
    if (!n.ends_with("type")) return {Role::Url};
  }
  if (n == "birthday" || n == "bday" || n == "dateofbirth") return {Role::Birthday};
  if (n == "notes" || n == "note") return {Role::Note};
  if (auto a = AddressColumn(n)) return *a;
  return {};
}

// Google puts several values in one field, separated by " ::: ".
std::vector<std::string> SplitValues(const std::string& v) {
  // Gives at least one element: "a ::: b" gives two, and an empty string gives one empty value.
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = v.find(" ::: ", start);
    out.push_back(v.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 5;
  }
  return out;
}

// Google's "Mobile" or "* Mobile" (the first of its kind) as "mobile".
std::string LowerCaseLabel(std::string_view label) {
  label = TrimBlanks(label);
  if (label.starts_with("* ")) label.remove_prefix(2);
  std::string out(label);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// Builds one contact from a row. Cells are sorted into the contact and a few side lists first,
// then joined, because the order of the results must not depend on where name, phone and note
// columns stand in the file.
Contact RowToContact(const std::vector<Column>& columns, const CsvRecord& r, bool exact,
                     const ContactLimits& limits) {
  Contact c;
  c.Exact = exact;
  // The slots must exist before the loop, which assigns to them by index. An unused slot stays
  // empty in its place, so phone 3 remains phone 3 when phone 2 is blank.
  if (exact) {
    c.Phones.resize(kPhoneCount);
    c.NoteLines.resize(kNoteLines);
  }
  std::vector<std::string> free_notes;
  std::vector<std::string> middle;
  std::vector<std::pair<std::string, ContactAddress>> groups;
  std::vector<std::pair<int, ContactPhone>> pairs;
  // Finds or adds the address of a group. A later new group may move the vector's elements, so the
  // reference is good only until then.
  auto group = [&](const std::string& g) -> ContactAddress& {
    for (auto& [name, a] : groups) {
      if (name == g) return a;
    }
    groups.emplace_back(g, ContactAddress{});
    return groups.back().second;
  };
  // Finds or adds a numbered phone, so label and number meet whichever column comes first. The
  // same limit on the reference holds as for group.
  auto pair = [&](int k) -> ContactPhone& {
    for (auto& [n, p] : pairs) {
      if (n == k) return p;
    }
    pairs.emplace_back(k, ContactPhone{});
    return pairs.back().second;
  };
  auto room = [&](std::size_t n) { return n < limits.MaxItems; };
  for (std::size_t i = 0; i < columns.size() && i < r.Fields.size(); ++i) {
    const Column& col = columns[i];
    // Blanks around a field that was not quoted are the file's layout.
    const std::string v(r.Quoted[i] ? std::string_view(r.Fields[i]) : TrimBlanks(r.Fields[i]));
    // An empty cell leaves its target alone, so a second column for the same field does not wipe
    // the first one's value. Our phone and label columns go on even when empty.
    if (v.empty() && col.Kind != Role::OurPhone && col.Kind != Role::OurLabel) continue;
    switch (col.Kind) {
      case Role::Ignore:
        break;
      case Role::Last:
        c.LastName = v;
        break;
      case Role::First:
        c.FirstName = v;
        break;
      case Role::Middle:
        // Held back until the loop ends, since the middle name column may stand before the first
        // name.
        middle.push_back(v);
        break;
      case Role::Full:
        c.FullName = v;
        break;
      case Role::Company:
        // The first company column with a value wins; a repeated last or first name column
        // overwrites instead.
        if (c.Organization.empty()) c.Organization = v;
        break;
      case Role::CareOf:
        c.CareOf = v;
        break;
      case Role::Street: {
        ContactAddress& a = group(col.Group);
        // Lines skipped over are filled with empty ones: a lone "Street 3" has index 2 and makes
        // three lines, the first two empty.
        if (a.Lines.size() <= static_cast<std::size_t>(col.Index)) a.Lines.resize(col.Index + 1);
        a.Lines[col.Index] = v;
        break;
      }
      case Role::City:
        group(col.Group).City = v;
        break;
      case Role::Region:
        group(col.Group).Region = v;
        break;
      case Role::Zip:
        group(col.Group).PostalCode = v;
        break;
      case Role::Country:
        group(col.Group).Country = v;
        break;
      case Role::Phone:
        for (std::string& number : SplitValues(v)) {
          if (room(c.Phones.size())) c.Phones.push_back({std::move(number), col.Group});
        }
        break;
      case Role::OurPhone:
        if (exact) {
          c.Phones[col.Index].Number = v;
        } else {
          // Slots 0, 1, 2 become keys -1, -2, -3, which cannot meet the positive numbers of the
          // Type/Value pairs.
          pair(-1 - col.Index).Number = v;
        }
        break;
      case Role::OurLabel:
        if (exact) {
          c.Phones[col.Index].Label = v;
        } else {
          pair(-1 - col.Index).Label = v;
        }
        break;
      case Role::PhoneType:
        pair(col.Index).Label = v;
        break;
      case Role::PhoneValue:
        pair(col.Index).Number = v;
        break;
      case Role::Email:
        for (std::string& mail : SplitValues(v)) {
          if (room(c.Emails.size())) c.Emails.push_back(std::move(mail));
        }
        break;
      case Role::Url:
        if (room(c.Urls.size())) c.Urls.push_back(v);
        break;
      case Role::Birthday:
        c.Birthday = v;
        break;
      case Role::OurNote:
        if (exact) {
          c.NoteLines[col.Index] = v;
        } else {
          free_notes.push_back(v);
        }
        break;
      case Role::Note:
        for (std::string& l : SplitLines(v)) {
          if (room(free_notes.size())) free_notes.push_back(std::move(l));
        }
        break;
      case Role::Date:
        c.Revised = ParseIsoDate(v);
        break;
    }
  }
  // "Ann" with middle name "B" becomes "Ann B"; with no first name the middle name stands alone.
  for (const std::string& m : middle) c.FirstName += (c.FirstName.empty() ? "" : " ") + m;
  // Numbered pairs ("Phone 1 - Type"/"Phone 1 - Value", our Phone k/Label k
  // outside an exact file) go first, in their order, before single columns.
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    // Key -2 sorts as 2 and pair 1 as 1001, so our phones come before the Type/Value pairs.
    // Numbered stops at 999, so no two keys are equal and the unstable sort still gives one fixed
    // order.
    auto key = [](int n) { return n < 0 ? -n : 1000 + n; };
    return key(a.first) < key(b.first);
  });
  std::vector<ContactPhone> phones;
  for (auto& [n, p] : pairs) {
    // Several numbers in one field become several phones with the same label. Labels of our own
    // columns are kept as written; the others are lowered first.
    for (std::string& number : SplitValues(p.Number)) {
      phones.push_back({std::move(number), n < 0 ? p.Label : LowerCaseLabel(p.Label)});
    }
  }
  if (!exact) {
    phones.insert(phones.end(), c.Phones.begin(), c.Phones.end());
    c.Phones = std::move(phones);
  } else {
    // In an exact file the fixed slots must stay in front, so phones from further columns go
    // behind them.
    c.Phones.insert(c.Phones.end(), phones.begin(), phones.end());
  }
  for (auto& [name, a] : groups) {
    bool any = !a.City.empty() || !a.Region.empty() || !a.PostalCode.empty() || !a.Country.empty();
    for (const std::string& l : a.Lines) any |= !l.empty();
    if (any || (exact && name.empty())) c.Addresses.push_back(std::move(a));
  }
  // In an exact file these follow the fixed note slots, so lines from an additional notes column
  // do not shift them.
  for (std::string& l : free_notes) c.NoteLines.push_back(std::move(l));
  if (r.Overflow) c.Dropped.push_back("field longer than the limit");
  return c;
}

bool NeedsQuotes(std::string_view v) {
  // front and back need at least one character.
  if (v.empty()) return false;
  // The reader trims fields that are not quoted, so blanks at the ends survive only inside quotes.
  if (v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t') return true;
  return v.find_first_of(",\"\r\n") != std::string_view::npos;
}

// Writes one field so that CsvSource reads the same text back: a"b becomes "a""b".
void AppendField(std::string& out, std::string_view utf8) {
  if (!NeedsQuotes(utf8)) {
    out.append(utf8);
    return;
  }
  out.push_back('"');
  for (char c : utf8) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

}  // namespace

// The header names in the order AppendCsvCard writes its values: text fields, then the date.
// Classify must know each name and the exact check looks for every one, so a change here has to be
// matched in both places.
const std::vector<std::string>& CsvColumnNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {"Last Name", "First Name", "c/o",   "Address 1",
                                  "Address 2", "City",       "State", "ZIP"};
    for (int k = 1; k <= kPhoneCount; ++k) {
      n.push_back("Phone " + std::to_string(k));
      n.push_back("Label " + std::to_string(k));
    }
    for (int j = 1; j <= kNoteLines; ++j) n.push_back("Note " + std::to_string(j));
    n.push_back("Date");
    return n;
  }();
  return names;
}

constexpr std::size_t kHeaderlessFields = 5;

// Hands contacts to the sink one at a time and keeps none itself. The row loop stops once
// budget.Exceeded is set, so what the sink got before that stands. Problems are appended to the
// caller's list.
void ReadCsvContacts(std::string_view bytes, const ContactSink& sink,
                     std::vector<std::string>& problems, ContactBudget& budget,
                     const ContactLimits& limits) {
  // Left in place, the byte order mark would stand before the quote of a quoted first header, and
  // that quote would then be read as text.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // Declared out here because bytes, and later the CsvSource, may point into it until the last row
  // is read.
  std::string converted;
  if (!IsValidUtf8(bytes)) {
    converted = TextToUtf8(bytes, "WINDOWS-1252");
    bytes = converted;
  }
  const std::string_view first_line = bytes.substr(0, bytes.find_first_of("\r\n"));
  char sep = ',';
  // Decided on the first line alone: a comma there wins even beside semicolons, then a semicolon,
  // then a tab. With none of them the comma stays.
  if (first_line.find(',') == std::string_view::npos) {
    if (first_line.find(';') != std::string_view::npos)
      sep = ';';
    else if (first_line.find('\t') != std::string_view::npos)
      sep = '\t';
  }
  CsvSource source(bytes, sep, limits.MaxValueBytes);
  CsvRecord record;
  if (source.AtEnd()) {
    problems.push_back("line 1: empty file, no header row");
    return;
  }
  source.Next(record);
  std::vector<Column> columns;
  std::vector<std::string> unknown;
  for (const std::string& h : record.Fields) {
    columns.push_back(Classify(h));
    if (columns.back().Kind == Role::Ignore && !TrimBlanks(h).empty()) unknown.push_back(h);
  }
  // Address books that write no header row (abook) give five fields a
  // row: name, e-mail, telephone, notes, nickname. A first row that names
  // none of the columns we know, in that shape, is read as such a row; the
  // nickname goes to the notes.
  bool headerless = false;
  if (record.Fields.size() == kHeaderlessFields &&
      std::all_of(columns.begin(), columns.end(),
                  [](const Column& c) { return c.Kind == Role::Ignore; }) &&
      !TrimBlanks(record.Fields[0]).empty()) {
    headerless = true;
    // Classify supplies the phone column so that its label comes from the same table as a real
    // "Home Phone" header.
    columns = {Column{Role::Full}, Column{Role::Email}, Classify("Home Phone"), Column{Role::Note},
               Column{Role::Note}};
    unknown.clear();
    problems.push_back("line 1: no header row; read as name, e-mail, telephone, notes, nickname");
  }
  // A file of ours: every one of our columns is there.
  bool exact = !headerless;
  // Names are compared in normalized form and in any order, and additional columns do no harm; one
  // missing name is enough to make the file a foreign one.
  for (const std::string& name : CsvColumnNames()) {
    exact &= std::any_of(record.Fields.begin(), record.Fields.end(),
                         [&](const std::string& h) { return Normalize(h) == Normalize(name); });
  }
  if (!unknown.empty()) {
    std::string text = "line 1: columns not read:";
    for (std::size_t i = 0; i < unknown.size(); ++i) text += (i ? ", " : " ") + unknown[i];
    problems.push_back(std::move(text));
  }
  // A file without a header has its first contact in record already, so the first turn of the loop
  // must not call Next, which would overwrite it.
  bool first_row_pending = headerless;
  while ((first_row_pending || !source.AtEnd()) && !budget.Exceeded) {
    if (!first_row_pending) source.Next(record);
    first_row_pending = false;
    // An empty line arrives as one empty field and is skipped here, as is a row of bare
    // separators.
    const bool blank = std::all_of(record.Fields.begin(), record.Fields.end(),
                                   [](const std::string& f) { return TrimBlanks(f).empty(); });
    if (blank) continue;
    // The surplus fields are not used, since RowToContact stops at the last column. The row itself
    // is still read, and the limit keeps a long file from flooding the list.
    if (record.Fields.size() > columns.size() && problems.size() < limits.MaxProblems) {
      problems.push_back("line " + std::to_string(record.Line) + ": more fields than columns");
    }
    ImportedContact imported = MapContactToCard(RowToContact(columns, record, exact, limits));
    imported.Line = record.Line;
    sink(std::move(imported));
  }
}

// Collects the whole file in memory through the streaming overload, with a budget derived from the
// input's size. Exceeded is copied after the read because the budget is local.
ContactFile ReadCsvContacts(std::string_view bytes, const ContactLimits& limits) {
  ContactFile file;
  ContactBudget budget = BudgetFor(bytes.size(), limits);
  ReadCsvContacts(bytes, KeepWhole(file, budget), file.Problems, budget, limits);
  file.Exceeded = budget.Exceeded;
  return file;
}

void AppendCsvHeader(std::string& out) {
  const auto& names = CsvColumnNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out.push_back(',');
    AppendField(out, names[i]);
  }
  out.append("\r\n");
}

// Writes one row in the order of CsvColumnNames: the text fields by their stored index, then the
// date.
void AppendCsvCard(std::string& out, const CardRecord& card) {
  for (int i = 0; i < kTextFieldCount; ++i) {
    if (i) out.push_back(',');
    const std::string_view text = CardTextView(card, StoredField(i));
    // Card bytes below 0x20 become glyphs, so only these ASCII characters
    // can call for quotes; plain ASCII needs no conversion.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    // Bytes from 0x80 up fail the test whether char is signed or not, so they take the conversion.
    if (ascii) {
      AppendField(out, text);
    } else {
      AppendField(out, Cp437ToUtf8(text));
    }
  }
  out.push_back(',');
  out.append(PackedDateToIso(card.Date));
  out.append("\r\n");
}

std::string WriteCsvCards(std::span<const CardRecord> cards) {
  std::string out;
  // An estimate to save regrowth, not a limit: 10 cards reserve 1536 bytes, and longer rows still
  // fit because the string grows.
  out.reserve(cards.size() * 128 + 256);
  AppendCsvHeader(out);
  for (const CardRecord& card : cards) AppendCsvCard(out, card);
  return out;
}

}  // namespace qdex
