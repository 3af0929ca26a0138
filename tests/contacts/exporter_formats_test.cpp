// The CSV files that web mail and mail programs export today, written by
// hand after their column lists: each contact comes in with its labels,
// company, birthday and details, and whatever a card does not keep is named
// in the report. Nothing goes silently.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "contacts/cp437_text.h"
#include "contacts/csv.h"
#include "contacts/vcard.h"
#include "platform/ascii_text.h"
#include "tests/contacts/contact_fixtures.h"

namespace qdex::test {
namespace {

using Lines = std::vector<std::string>;
using Row = std::vector<std::pair<std::string, std::string>>;  // column, value

// An exporter's file: its header row as the exporter writes it, and rows
// given by the columns that hold something (the others are empty).
struct ExporterFile {
  std::vector<std::string> Columns;
  // One entry per contact, in the order in which ExpectNoSilentLoss pairs them with the contacts
  // read. A row names each column at most once: CsvText copies it into a map, which keeps the
  // first of two equal keys.
  std::vector<Row> Rows;
  // Columns whose text says nothing that the card lacks (the address again
  // as one text beside its parts, an address's label when it is the card's
  // only one) and values that exporters write for "nothing".
  std::vector<std::string> SayNothing;
};

// Quotes are added just where CSV needs them: for a comma, a quote or a line break inside the
// value. A quote inside is doubled, so a"b becomes "a""b", while Calle Mayor 5 goes out as it
// stands. The addresses with \n in them depend on this to stay one field.
std::string Quoted(const std::string& v) {
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string out = "\"";
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Builds the whole file in memory: the header line, then one line per row, each ended by \r\n. The
// result is what the tests hand to ReadCsvContacts, so the reader has to find the columns by their
// names, as it would in a real export.
std::string CsvText(const ExporterFile& f) {
  std::string text;
  // The comma goes before each field but the first, so the line has no comma at its end, which
  // would count as one more, empty column.
  for (std::size_t i = 0; i < f.Columns.size(); ++i) text += (i ? "," : "") + Quoted(f.Columns[i]);
  text += "\r\n";
  for (const Row& row : f.Rows) {
    // Not const, because operator[] below has to add an empty string for a column that the row
    // leaves out. That is how the short rows of the fixtures grow to the full width of the header.
    std::map<std::string, std::string> values(row.begin(), row.end());
    for (const auto& [column, value] : row) {
      // The loop below walks over the header and not over the row, so a misspelt column name in a
      // fixture would drop its value without a trace, and ExpectNoSilentLoss would then blame the
      // reader. This check names the spelling instead, and the test goes on.
      EXPECT_NE(std::find(f.Columns.begin(), f.Columns.end(), column), f.Columns.end())
          << "the fixture's row names a column its header lacks: " << column;
    }
    // Empty fields are written too. With 4 columns and a value just in the third, the line is ,,x,
    // and the value still stands under its own heading.
    for (std::size_t i = 0; i < f.Columns.size(); ++i) {
      text += (i ? "," : "") + Quoted(values[f.Columns[i]]);
    }
    text += "\r\n";
  }
  return text;
}

// Lower case, without blanks and the marks that labels and fitted numbers
// lose on their way to the card.
std::string Folded(std::string_view text) {
  // Used on both sides of the comparison, on the card's text and on each word of the fixture, so
  // that a difference in form does not count as a loss. "+49 171 1234567" and "+491711234567" both
  // fold to the latter, and "555-0100" folds to "5550100". Other marks, such as '+', ':' and '/',
  // stay and have to match.
  std::string out;
  for (char c : AsciiLowerCase(text)) {
    if (!IsAsciiBlank(c) && c != '-' && c != '.' && c != '(' && c != ')' && c != '*') out += c;
  }
  return out;
}

// Joins the text fields of a card into one string to search in. The card holds code page 437 and
// the fixtures hold UTF-8, so the text is converted first; otherwise no word with an accent would
// be found.
std::string CardText(const CardRecord& card) {
  std::string text;
  for (int i = 0; i < kTextFieldCount; ++i) {
    // The '|' is not among the marks that Folded drops, so it still parts the fields afterwards.
    // Without it the end of one field and the start of the next could together look like a word
    // that the card does not hold.
    text += Cp437ToUtf8(CardTextView(card, StoredField(i))) + "|";
  }
  return Folded(text);
}

// Every word of every value that a row holds is on its card, or its column
// is named among those not read, or it says nothing; and no card lost text.
void ExpectNoSilentLoss(const ExporterFile& f, const ContactFile& file) {
  // The loop below indexes Contacts by the row's number, so the counts have to agree first. A
  // fatal assertion ends this helper, not the test that called it.
  ASSERT_EQ(file.Contacts.size(), f.Rows.size());
  // Stays empty when the report has no such line. The search further down then finds nothing in
  // it, no column is excused, and each value has to be on the card or in SayNothing.
  std::string not_read;
  for (const std::string& p : file.Problems) {
    // The whole line is kept, with its opening words. The blank after the colon is needed, since
    // the search below looks for a column's name with a blank in front of it, the first name in
    // the list included.
    if (p.starts_with("line 1: columns not read: ")) not_read = p;
  }
  // One list serves for column names and for values, and the loop asks it about both. "E-mail
  // Display Name" excuses a column whatever it holds, while "Normal" excuses a value in whatever
  // column it stands. The match is exact: "Normal" does not excuse "normal" or a longer text.
  auto says_nothing = [&](const std::string& s) {
    return std::find(f.SayNothing.begin(), f.SayNothing.end(), s) != f.SayNothing.end();
  };
  for (std::size_t r = 0; r < f.Rows.size(); ++r) {
    // Paired by position, so this also relies on the reader returning contacts in the order of the
    // file's rows, even for a row that has no name.
    const ImportedContact& contact = file.Contacts[r];
    // Finding each word is not enough: a field may have been cut after them or a character
    // replaced. The reader's own record of losses has to be empty as well, and is printed when it
    // is not.
    EXPECT_FALSE(LostText(contact)) << DescribeLosses(contact);
    const std::string card = CardText(contact.Card);
    for (const auto& [column, value] : f.Rows[r]) {
      if (says_nothing(column) || says_nothing(value)) continue;
      if (not_read.find(" " + column) != std::string::npos) continue;
      // The group that every contact of web mail is in says nothing.
      std::string text = value;
      for (const char* all : {"* myContacts", "* My Contacts"}) {
        // Works on the copy, since the fixtures are const and shared. "* myContacts ::: Golf"
        // becomes " ::: Golf", so that "golf" is still looked for while the group of everyone is
        // not. The two spellings are those of the two web mail fixtures.
        if (const std::size_t at = text.find(all); at != std::string::npos) {
          text.erase(at, std::string_view(all).size());
        }
      }
      // A view into text, so text must not be changed from here on; the groups are erased before
      // this for that reason.
      std::string_view rest = text;
      while (!rest.empty()) {
        // find_first_of gives npos when no break follows, and min turns that into the end of the
        // value, so the last word is taken whole.
        const std::size_t end = std::min(rest.find_first_of(" \r\n"), rest.size());
        const std::string word = Folded(rest.substr(0, end));
        // Steps over the word and the one break after it. At the last word end + 1 would lie past
        // the end, which remove_prefix does not allow, hence the min; rest is then empty and the
        // loop ends.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // Two breaks in a row give an empty word, and so does a lone "*", as in "* Work", once it
        // is folded. ":::" stands between several values in one field, as in "555-0100 :::
        // 555-0109", and is no text of the contact.
        if (word.empty() || word == ":::") continue;
        // Words are looked for one by one because the card may order, join or reshape them. A
        // birth month of "3" is found inside "1980-03-07", which folds to "19800307". A short word
        // can therefore match by chance, and the tests state the exact fields and note lines
        // besides.
        EXPECT_NE(card.find(word), std::string::npos) << "row " << r + 1 << ", " << column << ": \""
                                                      << word << "\" is not on the card " << card;
      }
    }
  }
}

// Web mail's export of today.
const ExporterFile kGoogleCsv = {{"First Name",
                                  "Middle Name",
                                  "Last Name",
                                  "Phonetic First Name",
                                  "Phonetic Middle Name",
                                  "Phonetic Last Name",
                                  "Name Prefix",
                                  "Name Suffix",
                                  "Nickname",
                                  "File As",
                                  "Organization Name",
                                  "Organization Title",
                                  "Organization Department",
                                  "Birthday",
                                  "Notes",
                                  "Photo",
                                  "Labels",
                                  "E-mail 1 - Label",
                                  "E-mail 1 - Value",
                                  "E-mail 2 - Label",
                                  "E-mail 2 - Value",
                                  "Phone 1 - Label",
                                  "Phone 1 - Value",
                                  "Phone 2 - Label",
                                  "Phone 2 - Value",
                                  "Phone 3 - Label",
                                  "Phone 3 - Value",
                                  "Address 1 - Label",
                                  "Address 1 - Formatted",
                                  "Address 1 - Street",
                                  "Address 1 - City",
                                  "Address 1 - PO Box",
                                  "Address 1 - Region",
                                  "Address 1 - Postal Code",
                                  "Address 1 - Country",
                                  "Address 1 - Extended Address",
                                  "Website 1 - Label",
                                  "Website 1 - Value",
                                  "Relation 1 - Label",
                                  "Relation 1 - Value",
                                  "Event 1 - Label",
                                  "Event 1 - Value",
                                  "Custom Field 1 - Label",
                                  "Custom Field 1 - Value"},
                                 {
                                     {{"First Name",
                                       "Mar\xC3\xAD"
                                       "a Jos\xC3\xA9"},
                                      {"Last Name",
                                       "Garc\xC3\xAD"
                                       "a"},
                                      {"Name Prefix", "Dra."},
                                      {"Organization Name", "Cl\xC3\xADnica Sol"},
                                      {"Organization Title", "Cardi\xC3\xB3loga"},
                                      {"Birthday", "1985-07-23"},
                                      {"Notes", "Prefers messages"},
                                      {"Photo", "https://photos.example/p/abc123"},
                                      {"Labels", "* myContacts"},
                                      {"E-mail 1 - Label", "* Work"},
                                      {"E-mail 1 - Value", "mj@clinica.example"},
                                      {"Phone 1 - Label", "M\xC3\xB3vil"},
                                      {"Phone 1 - Value", "+34 600 123 456"},
                                      {"Phone 2 - Label", "B\xC3\xBCro"},
                                      {"Phone 2 - Value", "+49 30 1234567"},
                                      {"Address 1 - Label", "Home"},
                                      {"Address 1 - Formatted",
                                       "Calle Mayor 5\nMadrid 28013\nEspa\xC3\xB1"
                                       "a"},
                                      {"Address 1 - Street", "Calle Mayor 5"},
                                      {"Address 1 - City", "Madrid"},
                                      {"Address 1 - Postal Code", "28013"},
                                      {"Address 1 - Country",
                                       "Espa\xC3\xB1"
                                       "a"},
                                      {"Website 1 - Label", "Blog"},
                                      {"Website 1 - Value", "https://pepa.example"}},
                                     {{"First Name", "Tom"},
                                      {"Middle Name", "J"},
                                      {"Last Name", "Baker"},
                                      {"Nickname", "Tommy"},
                                      {"File As", "Tommy B"},
                                      {"Labels", "* myContacts ::: Golf"},
                                      {"Phone 1 - Label", "Mobile"},
                                      {"Phone 1 - Value", "555-0100 ::: 555-0109"},
                                      {"Phone 2 - Label", "Home"},
                                      {"Phone 2 - Value", "555-0101"},
                                      {"Phone 3 - Label", "Work"},
                                      {"Phone 3 - Value", "555-0102"},
                                      {"Relation 1 - Label", "Spouse"},
                                      {"Relation 1 - Value", "Ann Baker"},
                                      {"Event 1 - Label", "Anniversary"},
                                      {"Event 1 - Value", "2001-06-09"},
                                      {"Custom Field 1 - Label", "Locker"},
                                      {"Custom Field 1 - Value", "42"}},
                                     // Only a number.
                                     {{"Labels", "* myContacts"},
                                      {"Phone 1 - Label", "Mobile"},
                                      {"Phone 1 - Value", "+44 7700 900123"}},
                                     // A firm.
                                     {{"Organization Name", "Acme Hardware"},
                                      {"Organization Department", "Sales"},
                                      {"Phone 1 - Label", "Work"},
                                      {"Phone 1 - Value", "555-0123"},
                                      {"Website 1 - Value", "https://acme.example"}},
                                 },
                                 {"Address 1 - Formatted", "Address 1 - Label"}};

// The four rows cover a contact with accents and foreign labels, one with several values in a
// field and labels of its own, one with nothing but a number, and a firm without a person.
TEST(ExporterFormats, WebMailCsvOfToday) {
  const ContactFile file = ReadCsvContacts(CsvText(kGoogleCsv));
  ExpectNoSilentLoss(kGoogleCsv, file);
  // Both named columns hold text in some row: Photo in the first, File As in the second. The
  // phonetic name columns are empty throughout and are not in the list. The exact comparison also
  // fails on any further problem line.
  EXPECT_EQ(file.Problems, (Lines{"line 1: columns not read: File As, Photo"}));

  const CardRecord& maria = file.Contacts[0].Card;
  // Code page 437 has one byte for each accented letter: \xA1 here for the two bytes \xC3\xAD of
  // the fixture. The literal is split before the "a" because a hex escape takes in every hex digit
  // that follows, and \xA1a would be read as one number.
  EXPECT_EQ(maria.LastName,
            "Garc\xA1"
            "a");
  EXPECT_EQ(maria.FirstName,
            "Mar\xA1"
            "a Jos\x82");
  // The company goes to CareOf when the contact also has a person's name. The last row of this
  // test shows the other case.
  EXPECT_EQ(maria.CareOf, "Cl\xA1nica Sol");
  // Labels arrive in lower case, and words that are not English are kept and not translated. The
  // accented letter is again one byte of code page 437.
  EXPECT_EQ(maria.Phones[0].Label, "m\xA2vil");
  EXPECT_EQ(maria.Phones[1].Label, "b\x81ro");
  // Comes from the street column. The formatted address, which repeats street, town and country in
  // one text, leaves no line in the notes below.
  EXPECT_EQ(maria.Address1, "Calle Mayor 5");
  EXPECT_EQ(maria.City, "Madrid");
  // The order of the lines is part of what is tested, and it is not the order of the columns: Name
  // Prefix stands before Birthday in the header, yet its line is last. The star of "* Work" is
  // gone, and the country has a line of its own.
  EXPECT_EQ(NoteLines(maria),
            (Lines{"Prefers messages", "E-mail: mj@clinica.example (work)", "Birthday: 1985-07-23",
                   "Title: Cardi\xA2loga", "URL: https://pepa.example (blog)",
                   "Country: Espa\xA4"
                   "a",
                   "Prefix: Dra."}));

  const CardRecord& tom = file.Contacts[1].Card;
  // The card's first name takes the middle name after a blank, so "Tom" and "J" become "Tom J".
  EXPECT_EQ(tom.FirstName, "Tom J");
  // One field, "555-0100 ::: 555-0109", fills two phone entries, and both take the label of that
  // field. The later numbers move down by one: Phone 2 of the file is at index 2 here and Phone 3
  // at index 3.
  EXPECT_EQ(tom.Phones[0].Number, "555-0100");
  EXPECT_EQ(tom.Phones[1].Number, "555-0109");
  EXPECT_EQ(tom.Phones[1].Label, "mobile");
  EXPECT_EQ(tom.Phones[2].Label, "home");
  EXPECT_EQ(tom.Phones[3].Label, "work");
  // Labels that the exporter's user chose become the heading of their line, as "Locker" does. The
  // group "* myContacts" is left out and "Golf" is kept.
  EXPECT_EQ(NoteLines(tom), (Lines{"Nickname: Tommy", "Groups: Golf", "Spouse: Ann Baker",
                                   "Anniversary: 2001-06-09", "Locker: 42"}));

  const ImportedContact& number = file.Contacts[2];
  // A row without a person or a firm still gives a contact, marked by this flag and filed under a
  // placeholder name, so that its number is not lost with the missing name.
  EXPECT_TRUE(number.FiledAsNoName);
  EXPECT_EQ(number.Card.LastName, "(no name)");
  // The note line keeps the number with the blanks of the file and adds the label in brackets.
  EXPECT_EQ(NoteLines(number.Card), (Lines{"Phone: +44 7700 900123 (mobile)"}));

  const CardRecord& firm = file.Contacts[3].Card;
  // With no person's name the firm becomes the name to file by, and CareOf stays empty so that the
  // firm is not on the card twice.
  EXPECT_EQ(firm.LastName, "Acme Hardware");
  EXPECT_EQ(firm.CareOf, "");
  // The web address has no label in this row, so no brackets follow it.
  EXPECT_EQ(NoteLines(firm), (Lines{"Department: Sales", "URL: https://acme.example"}));
}

// Web mail's export of before: "Given Name", "Phone 1 - Type", the
// organisation as "Organization 1 - ...".
const ExporterFile kGoogleClassicCsv = {
    {"Name",
     "Given Name",
     "Additional Name",
     "Family Name",
     "Yomi Name",
     "Given Name Yomi",
     "Additional Name Yomi",
     "Family Name Yomi",
     "Name Prefix",
     "Name Suffix",
     "Initials",
     "Nickname",
     "Short Name",
     "Maiden Name",
     "Birthday",
     "Gender",
     "Location",
     "Billing Information",
     "Directory Server",
     "Mileage",
     "Occupation",
     "Hobby",
     "Sensitivity",
     "Priority",
     "Subject",
     "Notes",
     "Language",
     "Photo",
     "Group Membership",
     "E-mail 1 - Type",
     "E-mail 1 - Value",
     "Phone 1 - Type",
     "Phone 1 - Value",
     "Phone 2 - Type",
     "Phone 2 - Value",
     "Address 1 - Type",
     "Address 1 - Formatted",
     "Address 1 - Street",
     "Address 1 - City",
     "Address 1 - PO Box",
     "Address 1 - Region",
     "Address 1 - Postal Code",
     "Address 1 - Country",
     "Address 1 - Extended Address",
     "Organization 1 - Type",
     "Organization 1 - Name",
     "Organization 1 - Yomi Name",
     "Organization 1 - Title",
     "Organization 1 - Department",
     "Organization 1 - Symbol",
     "Organization 1 - Location",
     "Organization 1 - Job Description",
     "Website 1 - Type",
     "Website 1 - Value"},
    {
        {{"Name", "J\xC3\xBCrgen M\xC3\xBCller"},
         {"Given Name", "J\xC3\xBCrgen"},
         {"Family Name", "M\xC3\xBCller"},
         {"Birthday", "1970-01-31"},
         {"Notes", "Kennt sich aus"},
         {"Group Membership", "* My Contacts"},
         {"E-mail 1 - Type", "* Work"},
         {"E-mail 1 - Value", "jm@firma.example"},
         {"Phone 1 - Type", "Mobile"},
         {"Phone 1 - Value", "+49 171 1234567"},
         {"Phone 2 - Type", "Work"},
         {"Phone 2 - Value", "+49 89 123456"},
         {"Address 1 - Type", "Work"},
         {"Address 1 - Formatted",
          "Hauptstra\xC3\x9F"
          "e 5\n80331 M\xC3\xBCnchen"},
         {"Address 1 - Street",
          "Hauptstra\xC3\x9F"
          "e 5"},
         {"Address 1 - City", "M\xC3\xBCnchen"},
         {"Address 1 - Region", "BY"},
         {"Address 1 - Postal Code", "80331"},
         {"Organization 1 - Type", "Work"},
         {"Organization 1 - Name", "Firma GmbH"},
         {"Organization 1 - Title", "Entwickler"},
         {"Website 1 - Type", "Homepage"},
         {"Website 1 - Value", "https://firma.example"}},
        {{"Name", "Ana Lima"},
         {"Given Name", "Ana"},
         {"Family Name", "Lima"},
         {"Gender", "female"},
         {"Group Membership", "* My Contacts ::: Amigos"},
         {"Phone 1 - Type", "Celular"},
         {"Phone 1 - Value", "+55 11 91234 5678"},
         {"Organization 1 - Name", "Acme"},
         {"Organization 1 - Department", "Vendas"}},
    },
    {"Address 1 - Formatted", "Address 1 - Type", "Organization 1 - Type"}};

TEST(ExporterFormats, WebMailCsvOfBefore) {
  const ContactFile file = ReadCsvContacts(CsvText(kGoogleClassicCsv));
  ExpectNoSilentLoss(kGoogleClassicCsv, file);
  // No column is excused by the report here. Apart from the three columns in SayNothing, each
  // value of both rows has to be found on its card.
  EXPECT_TRUE(file.Problems.empty());

  const CardRecord& juergen = file.Contacts[0].Card;
  EXPECT_EQ(juergen.LastName, "M\x81ller");
  EXPECT_EQ(juergen.CareOf, "Firma GmbH");
  // The blanks of "+49 171 1234567" are taken out in the phone field. Folded would hide such a
  // change, so the stored form is stated here.
  EXPECT_EQ(juergen.Phones[0].Number, "+491711234567");
  EXPECT_EQ(juergen.Phones[0].Label, "mobile");
  EXPECT_EQ(juergen.Phones[1].Label, "work");
  EXPECT_EQ(juergen.State, "BY");
  // The label "(homepage)" has a line to itself. Together with its address it would make a line of
  // 37 characters, while the longest line that these tests expect has 33.
  EXPECT_EQ(NoteLines(juergen),
            (Lines{"Kennt sich aus", "E-mail: jm@firma.example (work)", "Birthday: 1970-01-31",
                   "Title: Entwickler", "URL: https://firma.example", "(homepage)"}));

  const CardRecord& ana = file.Contacts[1].Card;
  EXPECT_EQ(ana.CareOf, "Acme");
  // A label in another language is kept in lower case, as with the labels of the export of today.
  EXPECT_EQ(ana.Phones[0].Label, "celular");
  // Gender comes before the department in the file but after it on the card. "* My Contacts" is
  // dropped here as "* myContacts" is in the other export.
  EXPECT_EQ(NoteLines(ana), (Lines{"Department: Vendas", "Gender: female", "Groups: Amigos"}));
}

// A mail program's export: every column it has, the words it writes for
// nothing ("0/0/00", "Normal", "Unspecified", "False", "SMTP").
const ExporterFile kOutlookCsv = {
    {"Title",
     "First Name",
     "Middle Name",
     "Last Name",
     "Suffix",
     "Company",
     "Department",
     "Job Title",
     "Business Street",
     "Business Street 2",
     "Business Street 3",
     "Business City",
     "Business State",
     "Business Postal Code",
     "Business Country/Region",
     "Home Street",
     "Home Street 2",
     "Home Street 3",
     "Home City",
     "Home State",
     "Home Postal Code",
     "Home Country/Region",
     "Other Street",
     "Other Street 2",
     "Other Street 3",
     "Other City",
     "Other State",
     "Other Postal Code",
     "Other Country/Region",
     "Assistant's Phone",
     "Business Fax",
     "Business Phone",
     "Business Phone 2",
     "Callback",
     "Car Phone",
     "Company Main Phone",
     "Home Fax",
     "Home Phone",
     "Home Phone 2",
     "ISDN",
     "Mobile Phone",
     "Other Fax",
     "Other Phone",
     "Pager",
     "Primary Phone",
     "Radio Phone",
     "TTY/TDD Phone",
     "Telex",
     "Account",
     "Anniversary",
     "Assistant's Name",
     "Billing Information",
     "Birthday",
     "Business Address PO Box",
     "Categories",
     "Children",
     "Directory Server",
     "E-mail Address",
     "E-mail Type",
     "E-mail Display Name",
     "E-mail 2 Address",
     "E-mail 2 Type",
     "E-mail 2 Display Name",
     "E-mail 3 Address",
     "E-mail 3 Type",
     "E-mail 3 Display Name",
     "Gender",
     "Government ID Number",
     "Hobby",
     "Home Address PO Box",
     "Initials",
     "Internet Free Busy",
     "Keywords",
     "Language",
     "Location",
     "Manager's Name",
     "Mileage",
     "Notes",
     "Office Location",
     "Organizational ID Number",
     "Other Address PO Box",
     "Priority",
     "Private",
     "Profession",
     "Referred By",
     "Sensitivity",
     "Spouse",
     "User 1",
     "User 2",
     "User 3",
     "User 4",
     "Web Page"},
    {
        {{"Title", "Mr."},
         {"First Name", "Hans"},
         {"Last Name", "M\xC3\xBCller"},
         {"Company", "M\xC3\xBCller AG"},
         {"Department", "Einkauf"},
         {"Job Title", "Leiter"},
         {"Business Street", "Bahnhofstrasse 1"},
         {"Business City", "Z\xC3\xBCrich"},
         {"Business State", "ZH"},
         {"Business Postal Code", "8001"},
         {"Business Phone", "+41 44 765 43 21"},
         {"Mobile Phone", "079 555 12 12"},
         {"Anniversary", "0/0/00"},
         {"Birthday", "0/0/00"},
         {"E-mail Address", "hans@mueller.example"},
         {"E-mail Type", "SMTP"},
         {"E-mail Display Name", "Hans M\xC3\xBCller (hans@mueller.example)"},
         {"Gender", "Unspecified"},
         {"Notes", "Ruft montags an"},
         {"Priority", "Normal"},
         {"Private", "False"},
         {"Sensitivity", "Normal"},
         {"Spouse", "Eva"},
         {"Web Page", "mueller.example"}},
        {{"First Name", "Ann"},
         {"Last Name", "Lee"},
         {"Home Street", "1 Elm St"},
         {"Home City", "Springfield"},
         {"Home Phone", "555-0100"},
         {"Business Address PO Box", "PO Box 12"},
         {"Business City", "Shelbyville"},
         {"Birthday", "3/15/1980"},
         {"Anniversary", "0/0/00"},
         {"Categories", "Friends"},
         {"Gender", "Female"},
         {"Priority", "Normal"},
         {"Private", "False"},
         {"Sensitivity", "Normal"}},
    },
    {"0/0/00", "SMTP", "Unspecified", "Normal", "False", "E-mail Display Name"}};

// The header has many more columns than the rows fill, and the rows hold fillers such as "Normal"
// and "False". The test shows that neither reach the card or the report.
TEST(ExporterFormats, MailProgramCsv) {
  const ContactFile file = ReadCsvContacts(CsvText(kOutlookCsv));
  ExpectNoSilentLoss(kOutlookCsv, file);
  // The fillers are excused by SayNothing in the check above, so this line is what shows that they
  // do not turn up as columns not read either.
  EXPECT_TRUE(file.Problems.empty());

  const CardRecord& hans = file.Contacts[0].Card;
  EXPECT_EQ(hans.CareOf, "M\x81ller AG");
  // This file has no label columns, so the label comes from the heading: "Business Phone" gives
  // "work" and "Mobile Phone" gives "cell". In the web mail files the label "Mobile" stays
  // "mobile".
  EXPECT_EQ(hans.Phones[0].Label, "work");
  EXPECT_EQ(hans.Phones[1].Label, "cell");
  // No birthday and no anniversary from "0/0/00".
  EXPECT_EQ(NoteLines(hans),
            (Lines{"Ruft montags an", "E-mail: hans@mueller.example", "Department: Einkauf",
                   "Title: Leiter", "URL: mueller.example", "Prefix: Mr.", "Spouse: Eva"}));

  // The business address comes first in the file, and so on the card.
  const CardRecord& ann = file.Contacts[1].Card;
  // The row has a post office box but no business street, so the box takes the address line,
  // together with the business city.
  EXPECT_EQ(ann.Address1, "PO Box 12");
  EXPECT_EQ(ann.City, "Shelbyville");
  // The second address has no fields left for it and is joined into one note line. The birthday is
  // kept as the file writes it, 3/15/1980, and not turned into the form with the year first.
  EXPECT_EQ(NoteLines(ann), (Lines{"Birthday: 3/15/1980", "Address: 1 Elm St, Springfield",
                                   "Categories: Friends", "Gender: Female"}));
}

// A mail client's export: the birthday in three columns.
const ExporterFile kThunderbirdCsv = {
    {"First Name",      "Last Name",     "Display Name", "Nickname",       "Primary Email",
     "Secondary Email", "Screen Name",   "Work Phone",   "Home Phone",     "Fax Number",
     "Pager Number",    "Mobile Number", "Home Address", "Home Address 2", "Home City",
     "Home State",      "Home ZipCode",  "Home Country", "Work Address",   "Work Address 2",
     "Work City",       "Work State",    "Work ZipCode", "Work Country",   "Job Title",
     "Department",      "Organization",  "Web Page 1",   "Web Page 2",     "Birth Year",
     "Birth Month",     "Birth Day",     "Custom 1",     "Custom 2",       "Custom 3",
     "Custom 4",        "Notes"},
    {
        {{"First Name", "Eva"},
         {"Last Name", "Berg"},
         {"Display Name", "Eva Berg"},
         {"Nickname", "evi"},
         {"Primary Email", "eva@example.se"},
         {"Work Phone", "08-123 456"},
         {"Mobile Number", "070-123 45 67"},
         {"Home Address", "Storgatan 1"},
         {"Home City", "Stockholm"},
         {"Home ZipCode", "111 22"},
         {"Home Country", "Sweden"},
         {"Job Title", "Redakt\xC3\xB6r"},
         {"Organization", "Tidningen"},
         {"Web Page 1", "https://eva.se"},
         {"Birth Year", "1980"},
         {"Birth Month", "3"},
         {"Birth Day", "7"},
         {"Notes", "Gillar kaffe"}},
        {{"First Name", "Olle"},
         {"Last Name", "Ek"},
         {"Secondary Email", "olle@work.example"},
         {"Screen Name", "olle_ek"},
         {"Birth Month", "12"},
         {"Birth Day", "24"},
         {"Custom 1", "Skiing"}},
    },
    {}};

TEST(ExporterFormats, MailClientCsvWithTheBirthdayInParts) {
  const ContactFile file = ReadCsvContacts(CsvText(kThunderbirdCsv));
  // SayNothing is empty for this file, so the three birthday columns are checked too. For the
  // second row, "12" and "24" are found in "--12-24", which folds to "1224".
  ExpectNoSilentLoss(kThunderbirdCsv, file);
  EXPECT_TRUE(file.Problems.empty());

  const CardRecord& eva = file.Contacts[0].Card;
  EXPECT_EQ(eva.CareOf, "Tidningen");
  EXPECT_EQ(eva.Phones[0].Label, "work");
  EXPECT_EQ(eva.Phones[1].Label, "cell");
  // Year 1980, month 3 and day 7 are joined into one date, with month and day filled up to two
  // digits: 1980-03-07. The parts leave no lines of their own.
  EXPECT_EQ(NoteLines(eva), (Lines{"Gillar kaffe", "E-mail: eva@example.se", "Birthday: 1980-03-07",
                                   "Title: Redakt\x94r", "URL: https://eva.se", "Country: Sweden",
                                   "Nickname: evi"}));

  // Without a year: month and day.
  EXPECT_EQ(
      NoteLines(file.Contacts[1].Card),
      (Lines{"E-mail: olle@work.example", "Birthday: --12-24", "IM: olle_ek", "Custom 1: Skiing"}));
}

// A vCard of web mail and one of a phone's address book: job title,
// nickname, categories, labels of mail and web addresses and of dates and
// related names kept; what is not read named once.
TEST(ExporterFormats, VcardDetailsAreKeptAndTheRestNamed) {
  // The prefix item1, item2 or item3 ties a property to the X-ABLabel that belongs to it. The
  // first card holds more details than its note has room for, on purpose; the second has no name
  // at all.
  const ContactFile file = ReadVcards(
      "BEGIN:VCARD\r\n"
      "VERSION:3.0\r\n"
      "FN:Tom Baker\r\n"
      "N:Baker;Tom;;Dr.;\r\n"
      "NICKNAME:Tommy\r\n"
      "EMAIL;TYPE=INTERNET;TYPE=WORK:tom@work.example\r\n"
      "TEL;TYPE=CELL:555-0100\r\n"
      "ORG:Acme;Research\r\n"
      "TITLE:Chief Scientist\r\n"
      "BDAY:1960-01-02\r\n"
      "item1.URL:https\\://tom.example\r\n"
      "item1.X-ABLabel:Blog\r\n"
      "item2.X-ABDATE:2001-06-09\r\n"
      "item2.X-ABLabel:_$!<Anniversary>!$_\r\n"
      "item3.X-ABRELATEDNAMES:Ann Baker\r\n"
      "item3.X-ABLabel:_$!<Spouse>!$_\r\n"
      "CATEGORIES:myContacts,Golf\r\n"
      "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRg==\r\n"
      "X-SOCIALPROFILE;type=twitter:https://twitter.example/tom\r\n"
      "NOTE:Met at the club\r\n"
      "END:VCARD\r\n"
      "BEGIN:VCARD\r\n"
      "VERSION:3.0\r\n"
      "EMAIL;TYPE=INTERNET:who@example.com\r\n"
      "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRg==\r\n"
      "END:VCARD\r\n");
  // Fatal, because both contacts are indexed below.
  ASSERT_EQ(file.Contacts.size(), 2u);
  // PHOTO is in both cards and is named once. X-ABLabel, X-ABDATE and X-ABRELATEDNAMES are not in
  // the list, although two of the details they carry find no room on the card.
  EXPECT_EQ(file.Problems, (Lines{"properties not read: PHOTO, X-SOCIALPROFILE"}));
  const CardRecord& tom = file.Contacts[0].Card;
  // The parts of ORG, divided by a semicolon in the vCard, are joined with a comma and a blank.
  EXPECT_EQ(tom.CareOf, "Acme, Research");
  // The backslash before the colon of the web address is taken out, and its label "Blog" keeps its
  // capital, unlike the labels of the CSV files.
  EXPECT_EQ(NoteLines(tom),
            (Lines{"Met at the club", "E-mail: tom@work.example (work)", "Birthday: 1960-01-02",
                   "Title: Chief Scientist", "URL: https://tom.example (Blog)", "Prefix: Dr.",
                   "Nickname: Tommy"}));
  // The note, mail, birthday, title, web address, prefix and nickname take up all the lines. The
  // anniversary, the spouse and the group "Golf" are left over, and the contact has to say that
  // something was cut.
  EXPECT_TRUE(HasLoss(file.Contacts[0], LossKind::Cut)) << "the seven lines are full";
  const ImportedContact& who = file.Contacts[1];
  EXPECT_TRUE(who.FiledAsNoName);
  EXPECT_EQ(who.Card.LastName, "(no name)");
  EXPECT_EQ(NoteLines(who.Card), (Lines{"E-mail: who@example.com"}));
}

// Apple's dates and related names take their labels; a card of ours
// names nothing it does not read.
TEST(ExporterFormats, VcardLabelsOfDatesAndRelatedNames) {
  // Few enough details that the labelled date and name both fit, which the test above cannot show.
  // The second card carries this program's own PRODID.
  const ContactFile file = ReadVcards(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Baker;Tom;;;\r\n"
      "item2.X-ABDATE:2001-06-09\r\nitem2.X-ABLabel:_$!<Anniversary>!$_\r\n"
      "item3.X-ABRELATEDNAMES:Ann Baker\r\nitem3.X-ABLabel:_$!<Spouse>!$_\r\n"
      "X-ANNIVERSARY:0000-00-00\r\n"
      "END:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//QUENDIREX//QDEX 2.11//EN\r\nN:Own;Card;;;\r\n"
      "X-FUTURE:of a later version\r\nEND:VCARD\r\n");
  ASSERT_EQ(file.Contacts.size(), 2u);
  // The marks _$!< and >!$_ around Apple's built-in labels are taken off. X-ANNIVERSARY with a
  // date of zeros adds no second anniversary line.
  EXPECT_EQ(NoteLines(file.Contacts[0].Card),
            (Lines{"Anniversary: 2001-06-09", "Spouse: Ann Baker"}));
  // X-FUTURE is not reported, whereas X-SOCIALPROFILE was in the test above, where the card had no
  // PRODID of ours. The date of zeros is not reported either.
  EXPECT_TRUE(file.Problems.empty());
}

}  // namespace
}  // namespace qdex::test
