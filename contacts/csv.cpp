#include "contacts/csv.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "contacts/cp437_text.h"
#include "platform/ascii_text.h"
#include "platform/cp437.h"

namespace qdex {
namespace {

// What one record was: how many fields it had, whether one of them was
// longer than the limit, and the line it began on.
struct CsvRecord {
  std::size_t Fields = 0;
  bool Overflow = false;
  int Line = 0;
};

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

class CsvSource {
 public:
  // A file that is not UTF-8 is read as Windows-1252, field by field.
  CsvSource(std::string_view data, char sep, std::size_t max_field, bool windows_1252)
      : data_(data), sep_(sep), max_field_(max_field), windows_1252_(windows_1252) {}

  bool AtEnd() const { return pos_ >= data_.size(); }

  // Reads one record and hands each field to on_field(place, text, quoted)
  // as it ends, so that no row is held whole however many fields it has;
  // quoted fields may hold separators, doubled quotes and line breaks. A
  // field longer than the limit keeps its start.
  template <typename OnField>
  CsvRecord Next(OnField&& on_field) {
    CsvRecord r;
    r.Line = line_;
    field_.clear();
    bool quoted = false;
    auto put = [&](char c) {
      if (field_.size() < max_field_) {
        field_.push_back(c);
      } else {
        r.Overflow = true;
      }
    };
    auto end_field = [&] {
      if (windows_1252_ && !IsAscii(field_)) field_ = TextToUtf8(field_, "WINDOWS-1252");
      on_field(r.Fields++, field_, quoted);
      field_.clear();
      quoted = false;
    };
    bool in_quotes = false;
    while (pos_ < data_.size()) {
      const char c = data_[pos_++];
      if (in_quotes) {
        if (c == '"') {
          if (pos_ < data_.size() && data_[pos_] == '"') {
            put('"');
            ++pos_;
          } else {
            in_quotes = false;
          }
        } else {
          if (c == '\n') ++line_;
          put(c);
        }
      } else if (c == '"' && field_.empty() && !quoted) {
        in_quotes = quoted = true;
      } else if (c == sep_) {
        end_field();
      } else if (c == '\r' || c == '\n') {
        if (c == '\r' && pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
        ++line_;
        break;
      } else {
        put(c);
      }
    }
    end_field();
    return r;
  }

 private:
  std::string_view data_;
  char sep_;
  std::size_t max_field_;
  bool windows_1252_;
  std::string field_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// "E-mail 2 Address" -> "email2address".
std::string Normalize(std::string_view name) {
  std::string out;
  for (char c : name) {
    const char lower = AsciiLower(c);
    if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) out.push_back(lower);
  }
  return out;
}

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
  Detail,        // kept in the notes: Index is its DetailKind, Group its label
  Flag,          // the same, unless it holds the word that says nothing
  Redundant,     // read, but it holds nothing that other columns do not
  Formatted,     // an address as one text: read when its parts are empty
  AddressLabel,  // the label of an address group
  PairLabel,     // "E-mail 1 - Label" of a pair of columns (Group: e-mail, ...)
  PairValue,     // "E-mail 1 - Value"
  PairService,   // "IM 1 - Service"
  BirthYear,     // a birthday in parts
  BirthMonth,
  BirthDay,
  Groups,  // the groups a contact is in, separated by " ::: "
};

struct Column {
  Column(Role kind = Role::Ignore, int index = 0, std::string group = {})
      : Kind(kind), Index(index), Group(std::move(group)) {}
  Role Kind;
  int Index;          // slot, note line, street line or pair number
  std::string Group;  // address group ("home", "business", ...) or label
};

bool DigitsOnly(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "phone3" with prefix "phone" -> 3; 0 when it is not of that form.
int Numbered(std::string_view n, std::string_view prefix, std::string_view suffix = {}) {
  if (!n.starts_with(prefix) || !n.ends_with(suffix) || n.size() <= prefix.size() + suffix.size()) {
    return 0;
  }
  std::string_view mid = n.substr(prefix.size(), n.size() - prefix.size() - suffix.size());
  if (!DigitsOnly(mid) || mid.size() > 3) return 0;
  return std::stoi(std::string(mid));
}

std::optional<Column> AddressColumn(std::string_view n) {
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
      {"addresspobox", Role::Street, 3},
      {"extendedaddress", Role::Street, 4},
  };
  // Google's "Address 1 - Street" and the like.
  if (n.starts_with("address") && n.size() > 7 && n[7] >= '1' && n[7] <= '9') {
    std::string group(n.substr(0, 8));
    std::string_view rest = n.substr(8);
    if (rest == "label" || rest == "type") return Column{Role::AddressLabel, 0, group};
    if (rest == "formatted") return Column{Role::Formatted, 0, group};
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

// The columns known by their whole name (normalised): what each holds, and
// for an address part its line and group, for a telephone its label.
struct NamedColumn {
  std::string_view Name;
  Role Kind;
  int Index = 0;
  std::string_view Group = {};
};

constexpr NamedColumn kNamedColumns[] = {
    // Our own columns, and the names that others give them.
    {"lastname", Role::Last},
    {"surname", Role::Last},
    {"familyname", Role::Last},
    {"firstname", Role::First},
    {"givenname", Role::First},
    {"middlename", Role::Middle},
    {"additionalname", Role::Middle},
    {"name", Role::Full},
    {"displayname", Role::Full},
    {"fullname", Role::Full},
    {"co", Role::CareOf},
    {"address1", Role::Street, 0},
    {"address2", Role::Street, 1},
    {"date", Role::Date},
    {"company", Role::Company},
    {"organization", Role::Company},
    {"organisation", Role::Company},
    {"companyname", Role::Company},
    {"organization1name", Role::Company},
    // Telephones, each with the label its column gives it.
    {"mobilephone", Role::Phone, 0, "cell"},
    {"mobile", Role::Phone, 0, "cell"},
    {"mobilenumber", Role::Phone, 0, "cell"},
    {"cellphone", Role::Phone, 0, "cell"},
    {"homephone", Role::Phone, 0, "home"},
    {"homephone2", Role::Phone, 0, "home"},
    {"businessphone", Role::Phone, 0, "work"},
    {"businessphone2", Role::Phone, 0, "work"},
    {"workphone", Role::Phone, 0, "work"},
    {"companymainphone", Role::Phone, 0, "work"},
    {"businessfax", Role::Phone, 0, "fax"},
    {"homefax", Role::Phone, 0, "home fax"},
    {"otherfax", Role::Phone, 0, "fax"},
    {"workfax", Role::Phone, 0, "fax"},
    {"fax", Role::Phone, 0, "fax"},
    {"faxnumber", Role::Phone, 0, "fax"},
    {"pager", Role::Phone, 0, "pager"},
    {"pagernumber", Role::Phone, 0, "pager"},
    {"otherphone", Role::Phone, 0, "other"},
    {"primaryphone", Role::Phone, 0, ""},
    {"carphone", Role::Phone, 0, "car"},
    {"assistantsphone", Role::Phone, 0, "assistant"},
    {"telephone", Role::Phone, 0, ""},
    {"phone", Role::Phone, 0, ""},
    {"radiophone", Role::Phone, 0, "radio"},
    {"isdn", Role::Phone, 0, "isdn"},
    {"telex", Role::Phone, 0, "telex"},
    {"callback", Role::Phone, 0, "callback"},
    {"ttytddphone", Role::Phone, 0, "tty"},
    // The rest.
    {"primaryemail", Role::Email},
    {"secondemail", Role::Email},
    {"secondaryemail", Role::Email},
    {"url", Role::Url},
    {"homepage", Role::Url},
    {"birthday", Role::Birthday},
    {"bday", Role::Birthday},
    {"dateofbirth", Role::Birthday},
    {"notes", Role::Note},
    {"note", Role::Note},
    // Kept in the notes: company details, then the rest.
    {"organizationname", Role::Company},
    {"jobtitle", Role::Detail, 0, "Title"},
    {"organizationtitle", Role::Detail, 0, "Title"},
    {"organization1title", Role::Detail, 0, "Title"},
    {"department", Role::Detail, 0, "Department"},
    {"organizationdepartment", Role::Detail, 0, "Department"},
    {"organization1department", Role::Detail, 0, "Department"},
    {"organization1jobdescription", Role::Detail, 0, "Job"},
    {"organization1location", Role::Detail, 0, "Office"},
    {"organization1symbol", Role::Detail, 0, "Symbol"},
    {"officelocation", Role::Detail, 0, "Office"},
    {"profession", Role::Detail, 0, "Profession"},
    {"occupation", Role::Detail, 0, "Occupation"},
    {"managersname", Role::Detail, 0, "Manager"},
    {"assistantsname", Role::Detail, 0, "Assistant"},
    {"title", Role::Detail, 1, "Prefix"},  // a mail program's "Mr." or "Dr."
    {"nameprefix", Role::Detail, 1, "Prefix"},
    {"suffix", Role::Detail, 1, "Suffix"},
    {"namesuffix", Role::Detail, 1, "Suffix"},
    {"nickname", Role::Detail, 1, "Nickname"},
    {"shortname", Role::Detail, 1, "Short name"},
    {"maidenname", Role::Detail, 1, "Maiden name"},
    {"initials", Role::Detail, 1, "Initials"},
    {"screenname", Role::Detail, 1, "IM"},
    {"spouse", Role::Detail, 1, "Spouse"},
    {"children", Role::Detail, 1, "Children"},
    {"anniversary", Role::Detail, 1, "Anniversary"},
    {"categories", Role::Detail, 1, "Categories"},
    {"keywords", Role::Detail, 1, "Keywords"},
    {"hobby", Role::Detail, 1, "Hobby"},
    {"language", Role::Detail, 1, "Language"},
    {"location", Role::Detail, 1, "Location"},
    {"referredby", Role::Detail, 1, "Referred by"},
    {"account", Role::Detail, 1, "Account"},
    {"mileage", Role::Detail, 1, "Mileage"},
    {"billinginformation", Role::Detail, 1, "Billing"},
    {"directoryserver", Role::Detail, 1, "Directory"},
    {"governmentidnumber", Role::Detail, 1, "Government ID"},
    {"organizationalidnumber", Role::Detail, 1, "Organizational ID"},
    {"internetfreebusy", Role::Detail, 1, "Free/busy"},
    {"user1", Role::Detail, 1, "User 1"},
    {"user2", Role::Detail, 1, "User 2"},
    {"user3", Role::Detail, 1, "User 3"},
    {"user4", Role::Detail, 1, "User 4"},
    {"custom1", Role::Detail, 1, "Custom 1"},
    {"custom2", Role::Detail, 1, "Custom 2"},
    {"custom3", Role::Detail, 1, "Custom 3"},
    {"custom4", Role::Detail, 1, "Custom 4"},
    {"gender", Role::Flag, 1, "Gender"},
    {"priority", Role::Flag, 1, "Priority"},
    {"sensitivity", Role::Flag, 1, "Sensitivity"},
    {"private", Role::Flag, 1, "Private"},
    {"labels", Role::Groups},
    {"groupmembership", Role::Groups},
    // A mail program's "SMTP" beside each address, and the address again
    // with the name.
    {"emailtype", Role::Redundant},
    {"email2type", Role::Redundant},
    {"email3type", Role::Redundant},
    {"emaildisplayname", Role::Redundant},
    {"email2displayname", Role::Redundant},
    {"email3displayname", Role::Redundant},
    {"organization1type", Role::Redundant},
    // A birthday in parts.
    {"birthyear", Role::BirthYear},
    {"birthmonth", Role::BirthMonth},
};

// The words that a mail program writes in a column when it has nothing to
// say there.
struct FlagDefault {
  std::string_view Label;
  std::string_view Nothing;
};

constexpr FlagDefault kFlagDefaults[] = {
    {"Gender", "Unspecified"},
    {"Priority", "Normal"},
    {"Sensitivity", "Normal"},
    {"Private", "False"},
};

bool SaysNothing(std::string_view label, std::string_view value) {
  for (const FlagDefault& f : kFlagDefaults) {
    if (f.Label == label) return SameAsciiText(TrimBlanks(value), f.Nothing);
  }
  return false;
}

// The columns numbered k ("phone3", "phone3type"): prefix, k, suffix.
struct NumberedColumn {
  std::string_view Prefix;
  std::string_view Suffix;
  Role Kind;
  int Last;  // the highest k, 0 for no bound
  int Base;  // the column's index for k = 1
  std::string_view Group = {};
};

constexpr NumberedColumn kNumberedColumns[] = {
    // Our telephone slots, their labels and the note lines.
    {"phone", "", Role::OurPhone, kPhoneCount, 0},
    {"label", "", Role::OurLabel, kPhoneCount, 0},
    {"note", "", Role::OurNote, kNoteLines, 0},
    // Web mail's pairs of columns ("Phone 1 - Type" or "- Label", "Phone 1
    // - Value"), of telephones, mail and web addresses and the like.
    {"phone", "type", Role::PhoneType, 0, 1},
    {"phone", "label", Role::PhoneType, 0, 1},
    {"phone", "value", Role::PhoneValue, 0, 1},
    {"email", "type", Role::PairLabel, 0, 1, "email"},
    {"email", "label", Role::PairLabel, 0, 1, "email"},
    {"email", "value", Role::PairValue, 0, 1, "email"},
    {"website", "type", Role::PairLabel, 0, 1, "website"},
    {"website", "label", Role::PairLabel, 0, 1, "website"},
    {"website", "value", Role::PairValue, 0, 1, "website"},
    {"relation", "type", Role::PairLabel, 0, 1, "relation"},
    {"relation", "label", Role::PairLabel, 0, 1, "relation"},
    {"relation", "value", Role::PairValue, 0, 1, "relation"},
    {"event", "type", Role::PairLabel, 0, 1, "event"},
    {"event", "label", Role::PairLabel, 0, 1, "event"},
    {"event", "value", Role::PairValue, 0, 1, "event"},
    {"customfield", "type", Role::PairLabel, 0, 1, "customfield"},
    {"customfield", "label", Role::PairLabel, 0, 1, "customfield"},
    {"customfield", "value", Role::PairValue, 0, 1, "customfield"},
    {"im", "type", Role::PairLabel, 0, 1, "im"},
    {"im", "label", Role::PairLabel, 0, 1, "im"},
    {"im", "service", Role::PairService, 0, 1, "im"},
    {"im", "value", Role::PairValue, 0, 1, "im"},
};

// The kinds of pairs in the order their items go to the contact; the
// label of a detail that has no label column of its own.
struct PairKind {
  std::string_view Group;
  std::string_view Label;
};

constexpr PairKind kPairKinds[] = {
    {"email", ""},     {"website", ""}, {"relation", "Related"},
    {"event", "Date"}, {"im", "IM"},    {"customfield", "Custom"},
};

std::size_t PairOrder(std::string_view group) {
  for (std::size_t i = 0; i < std::size(kPairKinds); ++i) {
    if (kPairKinds[i].Group == group) return i;
  }
  return std::size(kPairKinds);
}

// "email", "email2", "emailaddress", "email2address", "email1value".
bool IsEmailColumn(std::string_view n) {
  return n.starts_with("email") && (n == "email" || n.ends_with("address") ||
                                    n.ends_with("value") || DigitsOnly(n.substr(5)));
}

// "webpage", "website1value", "personalwebpage", but not "website1type".
bool IsWebColumn(std::string_view n) {
  return (n.starts_with("webpage") || n.starts_with("website") || n.ends_with("webpage")) &&
         !n.ends_with("type");
}

// The role of a column by its name, normalised: by its whole name, by its
// number, by the shape of an e-mail or web address column, or as a part of
// an address.
Column Classify(const std::string& n) {
  for (const NamedColumn& c : kNamedColumns) {
    if (n == c.Name) return {c.Kind, c.Index, std::string(c.Group)};
  }
  for (const NumberedColumn& c : kNumberedColumns) {
    const int k = Numbered(n, c.Prefix, c.Suffix);
    if (k >= 1 && (c.Last == 0 || k <= c.Last)) {
      return {c.Kind, k - 1 + c.Base, std::string(c.Group)};
    }
  }
  if (IsEmailColumn(n)) return {Role::Email};
  if (IsWebColumn(n)) return {Role::Url};
  if (auto a = AddressColumn(n)) return *a;
  return {};
}

// Google puts several values in one field, separated by " ::: ".
std::vector<std::string> SplitValues(const std::string& v) {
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

// Google's "Mobile" or "* Mobile" (the first of its kind) as "Mobile".
std::string_view PlainLabel(std::string_view label) {
  label = TrimBlanks(label);
  if (label.starts_with("* ")) label.remove_prefix(2);
  return TrimBlanks(label);
}

// ... and as "mobile".
std::string LowerCaseLabel(std::string_view label) { return AsciiLowerCase(PlainLabel(label)); }

// The role of a column by the name it has in the file: a birthday's day
// ("Birth Day", beside "Birth Year" and "Birth Month") is told from a
// whole birthday ("Birthday") by the blank between its words.
Column ClassifyName(std::string_view name) {
  const std::string n = Normalize(name);
  Column col = Classify(n);
  if (col.Kind == Role::Birthday && n == "birthday" &&
      AsciiLowerCase(TrimBlanks(name)) != "birthday") {
    col.Kind = Role::BirthDay;
  }
  return col;
}

bool DigitsOrEmpty(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A birthday from its parts: "1980-03-05", "--03-05" without a year, or
// the parts that there are; a part of only zeros is none. A day that is
// not a number is taken for a whole date.
std::string BirthdayFromParts(std::string_view year, std::string_view month, std::string_view day) {
  year = TrimBlanks(year);
  month = TrimBlanks(month);
  day = TrimBlanks(day);
  if (!DigitsOrEmpty(day) || day.size() > 2) return std::string(day);
  auto part = [](std::string_view v, std::size_t width) {
    if (IsEmptyDate(v)) return std::string();
    if (!DigitsOrEmpty(v)) return std::string(v);
    std::string text(v);
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
  };
  std::string y = part(year, 4);
  const std::string m = part(month, 2);
  const std::string d = part(day, 2);
  if (m.empty() && d.empty()) return y;
  if (m.empty()) return y.empty() ? "day " + d : y + ", day " + d;
  return (y.empty() ? "-" : y) + "-" + m + (d.empty() ? "" : "-" + d);
}

// A column that is read, and where it stands in the record.
struct KnownColumn {
  std::size_t Place;
  Column Col;
};

// Whether any row held text in a column, by its place: the report names
// the columns that are not read and did.
struct UnreadColumns {
  std::vector<bool> Filled;
};

// One row made into a contact field by field, as the fields are read: only
// the columns that are read keep anything, and each list keeps at most
// MaxItems entries, so a row holds no more than its contact however wide
// it is. What the contact holds is charged to the budget.
class RowReader {
 public:
  RowReader(const std::vector<KnownColumn>& columns, UnreadColumns& unread, bool exact,
            const ContactLimits& limits, ContactBudget& budget)
      : columns_(columns), unread_(unread), exact_(exact), limits_(limits), held_{budget} {
    c_.Exact = exact;
    if (exact) {
      c_.Phones.resize(kPhoneCount);
      c_.NoteLines.resize(kNoteLines);
      held_.Add(kPhoneCount * sizeof(ContactPhone) + kNoteLines * sizeof(std::string));
    }
  }
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;
  ~RowReader() { held_.Clear(); }

  // Some field of the row, read or not, holds more than blanks.
  bool AnyText() const { return any_text_; }

  void Field(std::size_t place, std::string& text, bool quoted) {
    const bool blank = TrimBlanks(text).empty();
    if (!blank) any_text_ = true;
    while (next_ < columns_.size() && columns_[next_].Place < place) ++next_;
    if (next_ == columns_.size() || columns_[next_].Place != place) {
      if (!blank && place < unread_.Filled.size()) unread_.Filled[place] = true;
      return;
    }
    const Column& col = columns_[next_].Col;
    // Blanks around a field that was not quoted are the file's layout.
    std::string v = quoted ? std::move(text) : std::string(TrimBlanks(text));
    if (v.empty() && col.Kind != Role::OurPhone && col.Kind != Role::OurLabel) return;
    switch (col.Kind) {
      case Role::Ignore:
        break;
      case Role::Last:
        held_.Set(c_.LastName, std::move(v));
        break;
      case Role::First:
        held_.Set(c_.FirstName, std::move(v));
        break;
      case Role::Middle:
        if (Room(middle_)) Keep(middle_, std::move(v));
        break;
      case Role::Full:
        held_.Set(c_.FullName, std::move(v));
        break;
      case Role::Company:
        if (c_.Organization.empty()) held_.Set(c_.Organization, std::move(v));
        break;
      case Role::CareOf:
        held_.Set(c_.CareOf, std::move(v));
        break;
      case Role::Street: {
        ContactAddress& a = Group(col.Group);
        if (a.Lines.size() <= static_cast<std::size_t>(col.Index)) {
          held_.Add((col.Index + 1 - a.Lines.size()) * sizeof(std::string));
          a.Lines.resize(col.Index + 1);
        }
        held_.Set(a.Lines[col.Index], std::move(v));
        break;
      }
      case Role::City:
        held_.Set(Group(col.Group).City, std::move(v));
        break;
      case Role::Region:
        held_.Set(Group(col.Group).Region, std::move(v));
        break;
      case Role::Zip:
        held_.Set(Group(col.Group).PostalCode, std::move(v));
        break;
      case Role::Country:
        held_.Set(Group(col.Group).Country, std::move(v));
        break;
      case Role::Phone:
        for (std::string& number : SplitValues(v)) {
          if (!Room(c_.Phones)) break;
          held_.Add(sizeof(ContactPhone) + TextBytes(number) + TextBytes(col.Group));
          c_.Phones.push_back({std::move(number), col.Group});
        }
        break;
      case Role::OurPhone:
        if (exact_) {
          held_.Set(c_.Phones[col.Index].Number, std::move(v));
        } else if (ContactPhone* p = Pair(-1 - col.Index)) {
          held_.Set(p->Number, std::move(v));
        }
        break;
      case Role::OurLabel:
        if (exact_) {
          held_.Set(c_.Phones[col.Index].Label, std::move(v));
        } else if (ContactPhone* p = Pair(-1 - col.Index)) {
          held_.Set(p->Label, std::move(v));
        }
        break;
      case Role::PhoneType:
        if (ContactPhone* p = Pair(col.Index)) held_.Set(p->Label, std::move(v));
        break;
      case Role::PhoneValue:
        if (ContactPhone* p = Pair(col.Index)) held_.Set(p->Number, std::move(v));
        break;
      case Role::Email:
        for (std::string& mail : SplitValues(v)) {
          if (!Room(c_.Emails)) break;
          Keep(c_.Emails, std::move(mail));
        }
        break;
      case Role::Url:
        if (Room(c_.Urls)) Keep(c_.Urls, std::move(v));
        break;
      case Role::Birthday:
        held_.Set(c_.Birthday, std::move(v));
        break;
      case Role::OurNote:
        if (exact_) {
          held_.Set(c_.NoteLines[col.Index], std::move(v));
        } else if (Room(free_notes_)) {
          Keep(free_notes_, std::move(v));
        }
        break;
      case Role::Note:
        for (std::string& l : SplitLines(v)) {
          if (!Room(free_notes_)) break;
          Keep(free_notes_, std::move(l));
        }
        break;
      case Role::Date:
        c_.Revised = ParseIsoDate(v);
        break;
      case Role::Detail:
        AddDetail(static_cast<DetailKind>(col.Index), col.Group, std::move(v));
        break;
      case Role::Flag:
        if (!SaysNothing(col.Group, v)) AddDetail(DetailKind::Other, col.Group, std::move(v));
        break;
      case Role::Redundant:
        break;
      case Role::Formatted:
        if (Room(formatted_)) {
          held_.Add(sizeof(formatted_[0]) + TextBytes(col.Group) + TextBytes(v));
          formatted_.emplace_back(col.Group, std::move(v));
        }
        break;
      case Role::AddressLabel:
        held_.Set(Group(col.Group).Label, LowerCaseLabel(v));
        break;
      case Role::PairLabel:
        if (OtherPair* p = Other(col)) held_.Set(p->Label, std::string(PlainLabel(v)));
        break;
      case Role::PairValue:
        if (OtherPair* p = Other(col)) held_.Set(p->Value, std::move(v));
        break;
      case Role::PairService:
        if (OtherPair* p = Other(col)) held_.Set(p->Service, std::move(v));
        break;
      case Role::BirthYear:
      case Role::BirthMonth:
      case Role::BirthDay:
        held_.Set(
            birth_[static_cast<std::size_t>(col.Kind) - static_cast<std::size_t>(Role::BirthYear)],
            std::move(v));
        break;
      case Role::Groups: {
        // Every contact of a web mail export is in "My Contacts": that
        // says nothing.
        std::string groups;
        for (const std::string& g : SplitValues(v)) {
          const std::string_view name = PlainLabel(g);
          if (name.empty() || SameAsciiText(name, "myContacts") ||
              SameAsciiText(name, "My Contacts")) {
            continue;
          }
          groups += (groups.empty() ? "" : ", ") + std::string(name);
        }
        AddDetail(DetailKind::Other, "Groups", std::move(groups));
        break;
      }
    }
  }

  // The contact of the row, once its last field is read.
  Contact& Finish(bool overflow) {
    for (const std::string& m : middle_) c_.FirstName += (c_.FirstName.empty() ? "" : " ") + m;
    // Numbered pairs ("Phone 1 - Type"/"Phone 1 - Value", our Phone k/Label
    // k outside an exact file) go first, in their order, before single
    // columns.
    std::sort(pairs_.begin(), pairs_.end(), [](const auto& a, const auto& b) {
      auto key = [](int n) { return n < 0 ? -n : 1000 + n; };
      return key(a.first) < key(b.first);
    });
    std::vector<ContactPhone> phones;
    for (auto& [n, p] : pairs_) {
      for (std::string& number : SplitValues(p.Number)) {
        phones.push_back({std::move(number), n < 0 ? p.Label : LowerCaseLabel(p.Label)});
      }
    }
    if (!exact_) {
      phones.insert(phones.end(), c_.Phones.begin(), c_.Phones.end());
      c_.Phones = std::move(phones);
    } else {
      c_.Phones.insert(c_.Phones.end(), phones.begin(), phones.end());
    }
    for (auto& [group, text] : formatted_) Group(group);
    for (auto& [name, a] : groups_) {
      bool any =
          !a.City.empty() || !a.Region.empty() || !a.PostalCode.empty() || !a.Country.empty();
      for (const std::string& l : a.Lines) any |= !l.empty();
      if (!any) {
        // Only the address as one text: its lines are the street.
        for (auto& [group, text] : formatted_) {
          if (group != name) continue;
          a.Lines = SplitLines(text);
          any = !a.Lines.empty();
        }
      }
      if (any || (exact_ && name.empty())) c_.Addresses.push_back(std::move(a));
    }
    FinishPairs();
    if (!birth_[0].empty() || !birth_[1].empty() || !birth_[2].empty()) {
      std::string parts = BirthdayFromParts(birth_[0], birth_[1], birth_[2]);
      if (c_.Birthday.empty() || IsEmptyDate(c_.Birthday)) {
        c_.Birthday = std::move(parts);
      } else if (!parts.empty() && parts != c_.Birthday) {
        AddDetail(DetailKind::Other, "Birthday", std::move(parts));
      }
    }
    for (std::string& l : free_notes_) c_.NoteLines.push_back(std::move(l));
    if (overflow) c_.Dropped.push_back("field longer than the limit");
    return c_;
  }

 private:
  template <typename T>
  bool Room(const std::vector<T>& list) const {
    return list.size() < limits_.MaxItems;
  }

  // An item of a pair of columns other than a telephone's.
  struct OtherPair {
    std::size_t Order;  // of its kind, in kPairKinds
    int K;
    std::string Label;
    std::string Value;
    std::string Service;
  };

  OtherPair* Other(const Column& col) {
    const std::size_t order = PairOrder(col.Group);
    for (OtherPair& p : other_pairs_) {
      if (p.Order == order && p.K == col.Index) return &p;
    }
    if (!Room(other_pairs_)) return nullptr;
    held_.Add(sizeof(OtherPair));
    other_pairs_.push_back({order, col.Index, {}, {}, {}});
    return &other_pairs_.back();
  }

  void AddDetail(DetailKind kind, std::string_view label, std::string text) {
    if (TrimBlanks(text).empty() || !Room(c_.Details)) return;
    if (label == "Anniversary" && IsEmptyDate(text)) return;
    ContactDetail d{kind, std::string(label), std::move(text)};
    held_.Add(sizeof(ContactDetail) + TextBytes(d.Label) + TextBytes(d.Text));
    c_.Details.push_back(std::move(d));
  }

  // Pairs of columns in the order of their kinds, then of their numbers:
  // mail and web addresses with their labels, the other pairs as details
  // named by their labels.
  void FinishPairs() {
    std::sort(other_pairs_.begin(), other_pairs_.end(), [](const OtherPair& a, const OtherPair& b) {
      return a.Order != b.Order ? a.Order < b.Order : a.K < b.K;
    });
    for (OtherPair& p : other_pairs_) {
      if (p.Order >= std::size(kPairKinds)) continue;
      const PairKind& kind = kPairKinds[p.Order];
      for (std::string& value : SplitValues(p.Value)) {
        if (TrimBlanks(value).empty()) continue;
        if (kind.Group == "email" || kind.Group == "website") {
          std::vector<std::string>& list = kind.Group == "email" ? c_.Emails : c_.Urls;
          if (!Room(list)) break;
          const std::string label = AsciiLowerCase(p.Label);
          Keep(list, WithLabel(std::move(value), label));
        } else if (kind.Group == "im") {
          std::string how = JoinWords(p.Service, p.Label);
          AddDetail(DetailKind::Other, kind.Label, WithLabel(std::move(value), how));
        } else if (kind.Group != "event" || !IsEmptyDate(value)) {
          AddDetail(DetailKind::Other, p.Label.empty() ? kind.Label : p.Label, std::move(value));
        }
      }
    }
  }

  // "jo@example.com (work)".
  static std::string WithLabel(std::string text, std::string_view label) {
    if (label.empty()) return text;
    text += " (";
    text += label;
    text += ')';
    return text;
  }

  static std::string JoinWords(std::string_view a, std::string_view b) {
    a = PlainLabel(a);
    b = PlainLabel(b);
    if (a.empty() || SameAsciiText(a, b)) return std::string(b);
    if (b.empty()) return std::string(a);
    return std::string(a) + ", " + std::string(b);
  }
  void Keep(std::vector<std::string>& list, std::string text) {
    held_.Add(TextBytes(text));
    list.push_back(std::move(text));
  }
  ContactAddress& Group(const std::string& g) {
    for (auto& [name, a] : groups_) {
      if (name == g) return a;
    }
    held_.Add(sizeof(groups_[0]) + TextBytes(g));
    groups_.emplace_back(g, ContactAddress{});
    return groups_.back().second;
  }
  // The telephone of pair k; nothing past MaxItems pairs.
  ContactPhone* Pair(int k) {
    for (auto& [n, p] : pairs_) {
      if (n == k) return &p;
    }
    if (!Room(pairs_)) return nullptr;
    held_.Add(sizeof(pairs_[0]));
    pairs_.emplace_back(k, ContactPhone{});
    return &pairs_.back().second;
  }

  const std::vector<KnownColumn>& columns_;
  UnreadColumns& unread_;
  const bool exact_;
  const ContactLimits& limits_;
  ContactCharge held_;
  Contact c_;
  std::vector<std::string> free_notes_;
  std::vector<std::string> middle_;
  std::vector<std::pair<std::string, ContactAddress>> groups_;
  std::vector<std::pair<int, ContactPhone>> pairs_;
  std::vector<OtherPair> other_pairs_;
  std::vector<std::pair<std::string, std::string>> formatted_;  // group, text
  std::string birth_[3];                                        // year, month, day
  std::size_t next_ = 0;                                        // the first column not yet passed
  bool any_text_ = false;
};

// One pass over the field (find_first_of would look each byte up in the
// set of four apart).
bool NeedsQuotes(std::string_view v) {
  if (v.empty()) return false;
  if (IsAsciiBlank(v.front()) || IsAsciiBlank(v.back())) return true;
  for (char c : v) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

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

namespace {

constexpr std::size_t kHeaderlessFields = 5;

// ',' unless the first line has none and has ';' or tabs.
char SeparatorOf(std::string_view bytes) {
  const std::string_view first_line = bytes.substr(0, bytes.find_first_of("\r\n"));
  if (first_line.find(',') != std::string_view::npos) return ',';
  if (first_line.find(';') != std::string_view::npos) return ';';
  if (first_line.find('\t') != std::string_view::npos) return '\t';
  return ',';
}

// The columns of a file, as its header row names them.
struct CsvHeader {
  std::vector<KnownColumn> Columns;  // the columns that are read
  UnreadColumns Unread;              // of those that are not, which held text
  std::optional<CsvSource> Names;    // at the header row, to name them
  std::size_t ReportAt = 0;          // where the report of them goes in Problems
  std::size_t Fields = 0;            // how many fields a row should have
  bool Exact = false;                // a file of ours: every one of our columns is there
};

// Reads the header row from source, leaving it at the first row of
// contacts; false when the budget is spent before. The row is read twice:
// once to learn how many columns we read and how long the names of the
// others are, so that the budget is charged before anything is taken, and
// once to keep them, each list made to its size.
bool ReadHeader(CsvSource& source, ContactBudget& budget, std::vector<std::string>& problems,
                CsvHeader& header) {
  static const std::vector<std::string> ours = [] {
    std::vector<std::string> names;
    for (const std::string& name : CsvColumnNames()) names.push_back(Normalize(name));
    return names;
  }();
  const CsvSource start = source;
  std::vector<bool> ours_seen(ours.size());
  std::size_t known = 0;
  std::size_t unknown_count = 0;
  std::size_t unknown_length = 0;
  bool first_named = false;
  constexpr std::string_view kUnknownStart = "line 1: columns not read:";
  const CsvRecord head = source.Next([&](std::size_t place, std::string& name, bool) {
    if (place == 0) first_named = !TrimBlanks(name).empty();
    const std::string n = Normalize(name);
    for (std::size_t i = 0; i < ours.size(); ++i) {
      if (n == ours[i]) ours_seen[i] = true;
    }
    if (ClassifyName(name).Kind != Role::Ignore) {
      ++known;
    } else if (!TrimBlanks(name).empty()) {
      ++unknown_count;
      unknown_length += name.size();
    }
  });
  std::vector<KnownColumn>& columns = header.Columns;
  ContactCharge held{budget};  // for as long as the file is read
  held.Add(known * sizeof(KnownColumn));
  if (unknown_count > 0) {
    // Which held text, and the report of them at the end.
    held.Add(head.Fields / 8 + 1);
    held.Add(kUnknownStart.size() + unknown_length + 2 * unknown_count);
  }
  if (budget.Exceeded) return false;
  columns.reserve(known);
  if (unknown_count > 0) {
    header.Unread.Filled.assign(head.Fields, false);
    header.Names = start;
  }
  source = start;
  source.Next([&](std::size_t place, std::string& name, bool) {
    Column col = ClassifyName(name);
    if (col.Kind != Role::Ignore) {
      columns.push_back({place, std::move(col)});
    }
  });
  header.Fields = head.Fields;
  // Address books that write no header row (abook) give five fields a
  // row: name, e-mail, telephone, notes, nickname. A first row that names
  // none of the columns we know, in that shape, is read as such a row; the
  // nickname goes to the notes.
  if (head.Fields == kHeaderlessFields && columns.empty() && first_named) {
    columns = {{0, Column{Role::Full}},
               {1, Column{Role::Email}},
               {2, Classify("homephone")},
               {3, Column{Role::Note}},
               {4, Classify("nickname")}};
    problems.push_back("line 1: no header row; read as name, e-mail, telephone, notes, nickname");
    header.Unread = {};
    header.Names.reset();
    source = start;
    return true;
  }
  header.Exact = std::all_of(ours_seen.begin(), ours_seen.end(), [](bool b) { return b; });
  header.ReportAt = problems.size();
  return true;
}

// "line 1: columns not read: A, B": the columns that are not read and held
// text in some row, in their order, in the place of the header's report.
void ReportUnread(CsvHeader& header, std::vector<std::string>& problems) {
  if (!header.Names) return;
  std::string line;
  header.Names->Next([&](std::size_t place, std::string& name, bool) {
    if (!header.Unread.Filled[place] || TrimBlanks(name).empty() ||
        ClassifyName(name).Kind != Role::Ignore) {
      return;
    }
    line += line.empty() ? "line 1: columns not read: " : ", ";
    line += name;
  });
  if (line.empty()) return;
  problems.insert(problems.begin() + static_cast<std::ptrdiff_t>(header.ReportAt), std::move(line));
}

}  // namespace

void ReadCsvContacts(std::string_view bytes, const ContactSink& sink,
                     std::vector<std::string>& problems, ContactBudget& budget,
                     const ContactLimits& limits) {
  bytes = StripByteOrderMark(bytes);
  const bool windows_1252 = !IsValidUtf8(bytes);
  CsvSource source(bytes, SeparatorOf(bytes), limits.MaxValueBytes, windows_1252);
  if (source.AtEnd()) {
    problems.push_back("line 1: empty file, no header row");
    return;
  }
  CsvHeader header;
  if (!ReadHeader(source, budget, problems, header)) return;
  while (!source.AtEnd() && !budget.Exceeded) {
    RowReader row(header.Columns, header.Unread, header.Exact, limits, budget);
    const CsvRecord record = source.Next(
        [&](std::size_t place, std::string& text, bool quoted) { row.Field(place, text, quoted); });
    if (!row.AnyText()) continue;
    if (record.Fields > header.Fields && problems.size() < limits.MaxProblems) {
      problems.push_back("line " + std::to_string(record.Line) + ": more fields than columns");
    }
    ImportedContact imported = MapContactToCard(row.Finish(record.Overflow));
    imported.Line = record.Line;
    sink(std::move(imported));
  }
  if (!budget.Exceeded) ReportUnread(header, problems);
}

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

}  // namespace qdex
