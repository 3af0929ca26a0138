// Reading the CSV exports of mail programs and web mail by their header
// row, RFC 4180 quoting included.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "contacts/csv.h"
#include "tests/contacts/contact_fixtures.h"

namespace qdex::test {
namespace {

using Lines = std::vector<std::string>;

// A mail program's export: a quoted comma, a line break and doubled
// quotes inside fields, accented names, a column kept in the notes.
const std::string kOutlookCsv =
    "First Name,Middle Name,Last Name,Company,Business Street,Business City,Business State,"
    "Business Postal Code,Business Country/Region,Home Phone,Mobile Phone,Business Phone,"
    "E-mail Address,Notes,Categories\r\n"
    "Hans,,M\xC3\xBCller,\"M\xC3\xBCller & S\xC3\xB6hne, AG\",\"Bahnhofstrasse 1\r\n"
    "2. Stock\",Z\xC3\xBCrich,ZH,8001,Schweiz,044 123 45 67,079 555 12 12,+41 44 765 43 21,"
    "hans@example.ch,\"Says \"\"Gr\xC3\xBC"
    "ezi\"\", always\",Business\r\n"
    "Ann,Marie,Lee,,,,,,,,555-0100,,,,\r\n";

TEST(CsvContacts, MailProgramExportWithQuotedFields) {
  ContactFile file = ReadCsvContacts(kOutlookCsv);
  ASSERT_EQ(file.Contacts.size(), 2u);
  EXPECT_TRUE(file.Problems.empty());
  const ImportedContact& hans = file.Contacts[0];
  const CardRecord& c = hans.Card;
  EXPECT_EQ(c.LastName, "M\x81ller");
  EXPECT_EQ(c.FirstName, "Hans");
  EXPECT_EQ(c.CareOf, "M\x81ller & S\x94hne, AG");
  EXPECT_EQ(c.Address1, "Bahnhofstrasse 1");
  EXPECT_EQ(c.Address2, "2. Stock");
  EXPECT_EQ(c.City, "Z\x81rich");
  EXPECT_EQ(c.State, "ZH");
  EXPECT_EQ(c.Zip, "8001");
  EXPECT_EQ(c.Phones[0].Number, "044 123 45 67");
  EXPECT_EQ(c.Phones[0].Label, "home");
  EXPECT_EQ(c.Phones[1].Number, "079 555 12 12");
  EXPECT_EQ(c.Phones[1].Label, "cell");
  EXPECT_EQ(c.Phones[2].Number, "+41447654321");  // fitted into its 14 cells
  EXPECT_EQ(c.Phones[2].Label, "work");
  EXPECT_EQ(NoteLines(c),
            (Lines{"Says \"Gr\x81"
                   "ezi\", always",
                   "E-mail: hans@example.ch", "Country: Schweiz", "Categories: Business"}));
  EXPECT_TRUE(hans.Losses.empty());
  EXPECT_EQ(hans.Line, 2);

  const CardRecord& ann = file.Contacts[1].Card;
  EXPECT_EQ(ann.FirstName, "Ann Marie");
  EXPECT_EQ(ann.Phones[0].Number, "555-0100");
  EXPECT_EQ(ann.Phones[0].Label, "cell");
  // The quoted line break counted: the second contact starts on line 4.
  EXPECT_EQ(file.Contacts[1].Line, 4);
}

TEST(CsvContacts, WebMailPairsOfTypeAndValueColumns) {
  ContactFile file = ReadCsvContacts(
      "Name,Given Name,Family Name,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,"
      "Phone 2 - Value,E-mail 1 - Type,E-mail 1 - Value\n"
      "Jo Smith,Jo,Smith,* Mobile,+1 555 0100 ::: +1 555 0101,Work,+1 555 0200,* Home,"
      "jo@example.com ::: jo@work.example\n");
  ASSERT_EQ(file.Contacts.size(), 1u);
  const CardRecord& c = file.Contacts[0].Card;
  EXPECT_EQ(c.LastName, "Smith");
  EXPECT_EQ(c.FirstName, "Jo");
  EXPECT_EQ(c.Phones[0].Number, "+1 555 0100");
  EXPECT_EQ(c.Phones[0].Label, "mobile");
  EXPECT_EQ(c.Phones[1].Number, "+1 555 0101");
  EXPECT_EQ(c.Phones[2].Number, "+1 555 0200");
  EXPECT_EQ(c.Phones[2].Label, "work");
  // The label of a pair goes with each of its values.
  EXPECT_EQ(NoteLines(c),
            (Lines{"E-mail: jo@example.com (home)", "E-mail: jo@work.example (home)"}));
}

// A mail client's export: two address groups (the second goes to the
// notes whole), telephones under their own column names, a web page.
TEST(CsvContacts, SecondAddressGoesToTheNotes) {
  ContactFile file = ReadCsvContacts(
      "First Name,Last Name,Display Name,Nickname,Primary Email,Work Phone,Home Phone,"
      "Fax Number,Pager Number,Mobile Number,Home Address,Home Address 2,Home City,Home State,"
      "Home ZipCode,Home Country,Work Address,Work City,Work State,Work ZipCode,Web Page 1\n"
      "Eva,Berg,Eva Berg,evi,eva@example.se,08-123 456,,08-123 457,,070-123 45 67,"
      "Storgatan 1,,Stockholm,,111 22,Sweden,Kungsgatan 9,Uppsala,,753 21,https://eva.se\n");
  ASSERT_EQ(file.Contacts.size(), 1u);
  EXPECT_TRUE(file.Problems.empty());
  const CardRecord& c = file.Contacts[0].Card;
  EXPECT_EQ(c.Address1, "Storgatan 1");
  EXPECT_EQ(c.City, "Stockholm");
  EXPECT_EQ(c.Zip, "111 22");
  EXPECT_EQ(c.Phones[0].Number, "08-123 456");
  EXPECT_EQ(c.Phones[0].Label, "work");
  EXPECT_EQ(c.Phones[1].Label, "fax");
  EXPECT_EQ(c.Phones[2].Number, "070-123 45 67");
  EXPECT_EQ(c.Phones[2].Label, "cell");
  EXPECT_EQ(NoteLines(c), (Lines{"E-mail: eva@example.se", "URL: https://eva.se", "Country: Sweden",
                                 "Address: Kungsgatan 9, Uppsala 753", "21", "Nickname: evi"}));
  EXPECT_TRUE(file.Contacts[0].Losses.empty());
}

// Each kind of column by its name: a whole name, a number in its bounds, the
// shape of an e-mail or web address column, a part of an address; and
// names that look like them but are none.
TEST(CsvContacts, ColumnsAreKnownByTheirNames) {
  struct Case {
    const char* Column;
    const char* Value;
    const char* Filled;  // the card's fields that hold text, by our column names
  };
  const Case cases[] = {
      {"Surname", "Roe", "Last Name=Roe"},
      {"Given Name", "Jane", "Last Name=Doe; First Name=Jane"},
      {"Middle Name", "Q", "Last Name=Doe; First Name=Q"},
      {"Organization", "Acme", "Last Name=Doe; c/o=Acme"},
      {"c/o", "Ann", "Last Name=Doe; c/o=Ann"},
      {"Mobile Phone", "555 0100", "Last Name=Doe; Phone 1=555 0100; Label 1=cell"},
      {"Home Fax", "555 0100", "Last Name=Doe; Phone 1=555 0100; Label 1=home fax"},
      {"Phone 4", "555 0100", "Last Name=Doe; Phone 1=555 0100"},
      {"Phone 5", "555 0100", "Last Name=Doe"},
      {"Phone 2 - Value", "555 0100", "Last Name=Doe; Phone 1=555 0100"},
      {"Note 7", "hello", "Last Name=Doe; Note 1=hello"},
      {"Note 8", "hello", "Last Name=Doe"},
      {"E-mail 2 Address", "x@y.z", "Last Name=Doe; Note 1=E-mail: x@y.z"},
      {"Email Type", "home", "Last Name=Doe"},
      {"Personal Web Page", "https://x.y", "Last Name=Doe; Note 1=URL: https://x.y"},
      {"Website 1 - Type", "home", "Last Name=Doe"},
      {"Home City", "Bern", "Last Name=Doe; City=Bern"},
      {"Business Postal Code", "3000", "Last Name=Doe; ZIP=3000"},
      {"Address 1 - Street", "Main St 1", "Last Name=Doe; Address 1=Main St 1"},
      {"Address 1 - Address", "Main St 1", "Last Name=Doe"},
      {"Home Country/Region", "Sweden", "Last Name=Doe; Note 1=Country: Sweden"},
      {"Date of Birth", "1990-01-02", "Last Name=Doe; Note 1=Birthday: 1990-01-02"},
      {"Nickname", "Jo", "Last Name=Doe; Note 1=Nickname: Jo"},
      // Web mail's columns of today and of before, and those of mail
      // programs.
      {"Organization Name", "Acme", "Last Name=Doe; c/o=Acme"},
      {"Organization 1 - Title", "Boss", "Last Name=Doe; Note 1=Title: Boss"},
      {"Job Title", "Boss", "Last Name=Doe; Note 1=Title: Boss"},
      {"Phone 1 - Label", "Work", "Last Name=Doe; Label 1=work"},
      {"E-mail 1 - Value", "x@y.z", "Last Name=Doe; Note 1=E-mail: x@y.z"},
      {"Website 1 - Label", "blog", "Last Name=Doe"},
      {"Website 1 - Value", "https://x.y", "Last Name=Doe; Note 1=URL: https://x.y"},
      {"Relation 1 - Value", "Ann", "Last Name=Doe; Note 1=Related: Ann"},
      {"Event 1 - Value", "2001-05-06", "Last Name=Doe; Note 1=Date: 2001-05-06"},
      {"Custom Field 1 - Value", "blue", "Last Name=Doe; Note 1=Custom: blue"},
      {"IM 1 - Value", "jo@im.example", "Last Name=Doe; Note 1=IM: jo@im.example"},
      {"Address 1 - Formatted", "Main St 1", "Last Name=Doe; Address 1=Main St 1"},
      {"Labels", "* myContacts", "Last Name=Doe"},
      {"Labels", "* myContacts ::: Golf", "Last Name=Doe; Note 1=Groups: Golf"},
      {"Title", "Dr.", "Last Name=Doe; Note 1=Prefix: Dr."},
      {"Birthday", "0/0/00", "Last Name=Doe"},
      {"Anniversary", "0/0/00", "Last Name=Doe"},
      {"Anniversary", "5/6/2001", "Last Name=Doe; Note 1=Anniversary: 5/6/2001"},
      {"Gender", "Unspecified", "Last Name=Doe"},
      {"Gender", "Female", "Last Name=Doe; Note 1=Gender: Female"},
      {"Sensitivity", "Normal", "Last Name=Doe"},
      {"E-mail Display Name", "Jo Doe (x@y.z)", "Last Name=Doe"},
      {"Birth Year", "1980", "Last Name=Doe; Note 1=Birthday: 1980"},
      {"Birth Day", "7", "Last Name=Doe; Note 1=Birthday: day 07"},
      {"Birth Day", "1980-03-07", "Last Name=Doe; Note 1=Birthday: 1980-03-07"},
      {"Custom 2", "x", "Last Name=Doe; Note 1=Custom 2: x"},
  };
  const std::vector<std::string>& names = CsvColumnNames();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Column);
    const ContactFile file =
        ReadCsvContacts(std::string("Last Name,") + c.Column + "\r\nDoe," + c.Value + "\r\n");
    ASSERT_EQ(file.Contacts.size(), 1u);
    std::string filled;
    for (int i = 0; i < kTextFieldCount; ++i) {
      const std::string_view text = CardTextView(file.Contacts[0].Card, StoredField(i));
      if (text.empty()) continue;
      filled += (filled.empty() ? "" : "; ") + names[static_cast<std::size_t>(i)] + "=" +
                std::string(text);
    }
    EXPECT_EQ(filled, c.Filled);
  }
}

TEST(CsvContacts, SeparatorsEncodingsAndOddRows) {
  struct Case {
    const char* Name;
    std::string Text;
    std::vector<std::string> LastNames;
  };
  const Case cases[] = {
      {"semicolons", "Last Name;First Name\r\nDoe;Jane\r\nRoe;Rick\r\n", {"Doe", "Roe"}},
      {"tabs", "Last Name\tFirst Name\nDoe\tJane\n", {"Doe"}},
      {"Windows-1252", "Last Name,First Name\nDupr\xE9,Ren\xE9\n", {"Dupr\x82"}},
      {"BOM, no final line end", "\xEF\xBB\xBFLast Name,Notes\nDoe,x", {"Doe"}},
      {"blank rows", "Last Name\n\n,\nDoe\n\n", {"Doe"}},
      {"rows of quoted blanks and line breaks",
       "Last Name,Notes\n\"\r\n\",\" \n\t\"\nDoe,x\n",
       {"Doe"}},
      {"short and long rows", "Last Name,First Name\nDoe\nRoe,Rick,extra\n", {"Doe", "Roe"}},
      {"unquoted blanks trimmed", "Last Name,First Name\n  Doe  , Jane\n", {"Doe"}},
      {"quoted blanks", "Last Name\n\"  Doe \"\n", {"Doe"}},
      {"unterminated quote", "Last Name,Notes\nDoe,\"open\nRoe,x\n", {"Doe"}},
      {"header only", "Last Name,First Name\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ContactFile file = ReadCsvContacts(c.Text);
    std::vector<std::string> names;
    for (const ImportedContact& contact : file.Contacts)
      names.push_back(contact.Card.LastName.Str());
    EXPECT_EQ(names, c.LastNames);
  }
  EXPECT_TRUE(ReadCsvContacts("").Contacts.empty());
  EXPECT_EQ(ReadCsvContacts("").Problems.size(), 1u);
}

// A spreadsheet of many columns: every one is read, however far right it
// stands, and the ones nobody knows are named, each of them.
TEST(CsvContacts, EveryColumnIsReadHoweverWide) {
  std::string header;
  std::string row;
  Lines unknown;
  for (int i = 1; i <= 10'000; ++i) {
    header += "Extra " + std::to_string(i) + ",";
    row += std::to_string(i) + ",";
    unknown.push_back("Extra " + std::to_string(i));
  }
  header += "Last Name";  // column 10,001
  row += "Smith";
  for (int i = 0; i < 5'000; ++i) {
    header += ",";
    row += ",";
  }
  header += "Mobile Phone,Notes\r\n";  // columns 15,002 and 15,003
  row += "555-0101,far right\r\n";
  ContactFile file = ReadCsvContacts(header + row + row.substr(0, 20) + "\r\n");
  ASSERT_EQ(file.Contacts.size(), 2u);
  const ImportedContact& smith = file.Contacts[0];
  EXPECT_FALSE(smith.NoName);
  EXPECT_EQ(smith.Card.LastName, "Smith");
  EXPECT_EQ(smith.Card.Phones[0].Number, "555-0101");
  EXPECT_EQ(smith.Card.Phones[0].Label, "cell");
  EXPECT_EQ(NoteLines(smith.Card), (Lines{"far right"}));
  EXPECT_TRUE(smith.Losses.empty());
  // A row that ends before the names holds none.
  EXPECT_TRUE(file.Contacts[1].NoName);
  ASSERT_EQ(file.Problems.size(), 1u);
  std::string listed = "line 1: columns not read:";
  for (std::size_t i = 0; i < unknown.size(); ++i) listed += (i ? ", " : " ") + unknown[i];
  EXPECT_EQ(file.Problems[0], listed);
}

// In a file of ours a row is read back as it stands, but a row whose
// card would hold no text at all (only a date, or text beyond the columns)
// has nothing to file a card under.
TEST(CsvContacts, OurRowWithNoTextIsNotACard) {
  std::string text;
  AppendCsvHeader(text);
  const std::string empty_fields(kTextFieldCount, ',');  // 23 texts, then the date
  text += empty_fields + "1990-02-14\r\n";
  text += empty_fields + ",beyond the columns\r\n";
  text += "," + std::string(kTextFieldCount - 1, ',') + "\r\n";  // blank: no contact
  text += ",Cher" + std::string(kTextFieldCount - 1, ',') + "\r\n";
  ContactFile file = ReadCsvContacts(text);
  ASSERT_EQ(file.Contacts.size(), 3u);
  EXPECT_TRUE(file.Contacts[0].NoName);
  EXPECT_TRUE(file.Contacts[1].NoName);
  // A first name alone is kept where it stood.
  EXPECT_FALSE(file.Contacts[2].NoName);
  EXPECT_EQ(file.Contacts[2].Card.LastName, "");
  EXPECT_EQ(file.Contacts[2].Card.FirstName, "Cher");
}

TEST(CsvContacts, NamesFromOtherColumnsWhenTheNameColumnsAreEmpty) {
  ContactFile file = ReadCsvContacts(
      "First Name,Last Name,Display Name,Company,E-mail Address,Mobile Phone\n"
      ",,Mary Ann Jones,,,\n"
      ",,,Acme Corp,,555-0001\n"
      ",,,,who@example.com,\n"
      ",,,,,555-0002\n"
      "Cher,,,,,\n"
      ",,,,,\n");
  std::vector<std::string> names;
  for (const ImportedContact& c : file.Contacts) names.push_back(c.Card.LastName.Str());
  // With neither name nor firm, an address or a number is all there is: it
  // is filed under "(no name)" and stands in the notes.
  EXPECT_EQ(names, (Lines{"Jones", "Acme Corp", "(no name)", "(no name)", "Cher"}));
  EXPECT_EQ(NoteLines(file.Contacts[2].Card), (Lines{"E-mail: who@example.com"}));
  EXPECT_EQ(file.Contacts[3].Card.Phones[0].Number, "555-0002");
  EXPECT_EQ(NoteLines(file.Contacts[3].Card), (Lines{"Phone: 555-0002 (cell)"}));
  EXPECT_FALSE(file.Contacts[0].FiledAsNoName);
  EXPECT_FALSE(file.Contacts[1].FiledAsNoName);
  EXPECT_TRUE(file.Contacts[2].FiledAsNoName);
  EXPECT_TRUE(file.Contacts[3].FiledAsNoName);
  EXPECT_FALSE(file.Contacts[4].FiledAsNoName);
  EXPECT_EQ(file.Contacts[4].Card.FirstName, "");
  EXPECT_EQ(file.Contacts[0].Card.FirstName, "Mary Ann");
  EXPECT_EQ(file.Contacts[1].Card.CareOf, "");
  for (const ImportedContact& c : file.Contacts) EXPECT_FALSE(c.NoName);
}

// An address book that writes no header row: name, e-mail, telephone,
// notes, nickname, every field quoted. Another shape without a header is
// not guessed at.
TEST(CsvContacts, FiveFieldRowsWithoutAHeaderRow) {
  ContactFile file = ReadCsvContacts(
      "\"Ann Adams\",\"ann@example.org\",\"555-0101\",\"likes golf\",\"annie\"\n"
      "\"Bob Baker\",\"\",\"\",\"\",\"\"\n");
  ASSERT_EQ(file.Contacts.size(), 2u);
  EXPECT_EQ(file.Problems,
            (Lines{"line 1: no header row; read as name, e-mail, telephone, notes, nickname"}));
  const CardRecord& ann = file.Contacts[0].Card;
  EXPECT_EQ(ann.LastName, "Adams");
  EXPECT_EQ(ann.FirstName, "Ann");
  EXPECT_EQ(ann.Phones[0].Number, "555-0101");
  EXPECT_EQ(ann.Phones[0].Label, "home");
  EXPECT_EQ(NoteLines(ann), (Lines{"likes golf", "E-mail: ann@example.org", "Nickname: annie"}));
  EXPECT_EQ(file.Contacts[1].Card.LastName, "Baker");

  ContactFile other = ReadCsvContacts("Ann Adams,555-0101\nBob Baker,555-0102\n");
  EXPECT_EQ(other.Problems, (Lines{"line 1: columns not read: Ann Adams, 555-0101"}));
  ASSERT_EQ(other.Contacts.size(), 1u);
  EXPECT_TRUE(other.Contacts[0].NoName);
}

TEST(CsvContacts, HugeFieldsAreBounded) {
  ContactLimits limits;
  limits.MaxValueBytes = 100;
  std::string text = "Last Name,Notes\nDoe,\"" + std::string(1'000'000, 'x') + "\"\nRoe,y\n";
  ContactFile file = ReadCsvContacts(text, limits);
  ASSERT_EQ(file.Contacts.size(), 2u);
  // The field keeps its first 100 bytes, and the card says it lost more.
  EXPECT_EQ(NoteLines(file.Contacts[0].Card),
            (Lines{std::string(34, 'x'), std::string(34, 'x'), std::string(32, 'x')}));
  EXPECT_TRUE(HasLoss(file.Contacts[0], LossKind::Dropped));
  EXPECT_EQ(file.Contacts[1].Card.LastName, "Roe");
}

// Random damage to a real-shaped export: the reader stays within its
// buffers (the sanitizer build watches) and never lets the field separator
// into a card.
TEST(CsvContacts, RandomDamageNeverBreaksTheReader) {
  std::mt19937 rng(4180);
  const std::string alphabet =
      ",\"\r\n; \t\x80\xC3\xFF"
      "Ab1";
  for (int round = 0; round < 600; ++round) {
    std::string text = kOutlookCsv;
    const int edits = 1 + static_cast<int>(rng() % 12);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0:
          text[at] = alphabet[rng() % alphabet.size()];
          break;
        case 1:
          text.erase(at, 1 + rng() % 8);
          break;
        default:
          text.insert(at, 1, alphabet[rng() % alphabet.size()]);
      }
    }
    for (const ImportedContact& c : ReadCsvContacts(text).Contacts) {
      for (int i = 0; i < kTextFieldCount; ++i) {
        ASSERT_EQ(CardTextView(c.Card, StoredField(i)).find('\x1C'), std::string_view::npos);
      }
    }
  }
}

}  // namespace
}  // namespace qdex::test
