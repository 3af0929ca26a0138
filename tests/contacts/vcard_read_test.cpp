// Reading the vCards that phones and address books export, and what the
// reader does with files that are damaged, huge or hostile.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "contacts/vcard.h"
#include "tests/contacts/contact_fixtures.h"

namespace qdex::test {
namespace {

using Lines = std::vector<std::string>;

TEST(VcardRead, Version21QuotedPrintableAndCharsets) {
  ContactFile file = ReadVcards(kVcard21Phone);
  ASSERT_EQ(file.Contacts.size(), 2u);
  EXPECT_TRUE(file.Problems.empty());
  const CardRecord& c = file.Contacts[0].Card;
  EXPECT_EQ(c.LastName, "M\x81ller");
  EXPECT_EQ(c.FirstName, "J\x81rgen");
  EXPECT_EQ(c.Phones[0].Number, "+491711234567");  // fitted into its 14 cells
  EXPECT_EQ(c.Phones[0].Label, "cell");
  EXPECT_EQ(c.Phones[1].Number, "089 123456");
  EXPECT_EQ(c.Phones[1].Label, "home");
  // The CR LF encoded inside the street splits it into two address lines.
  EXPECT_EQ(c.Address1,
            "Hauptstra\xE1"
            "e 5");
  EXPECT_EQ(c.Address2, "Hinterhaus");
  EXPECT_EQ(c.City, "M\x81nchen");
  EXPECT_EQ(c.State, "BY");
  EXPECT_EQ(c.Zip, "80331");
  EXPECT_EQ(NoteLines(c),
            (Lines{"Erste Zeile", "Zweite Zeile ist etwas l\x84nger", "Country: Deutschland"}));
  EXPECT_TRUE(file.Contacts[0].Losses.empty());
  EXPECT_EQ(file.Contacts[0].Line, 1);

  const CardRecord& latin = file.Contacts[1].Card;
  EXPECT_EQ(latin.LastName, "Dupr\x82");
  EXPECT_EQ(latin.FirstName, "Ren\x82");
  EXPECT_EQ(latin.Phones[0].Label, "work fax");
  EXPECT_EQ(file.Contacts[1].Line, 12);
}

TEST(VcardRead, Version30GroupsLabelsAndEscapes) {
  ContactFile file = ReadVcards(kVcard30AddressBook);
  ASSERT_EQ(file.Contacts.size(), 3u);
  const ImportedContact& sean = file.Contacts[0];
  const CardRecord& c = sean.Card;
  // The typographic apostrophe is not in the code page: a look-alike, and
  // the card says so.
  EXPECT_EQ(c.LastName, "O'Brien");
  EXPECT_EQ(c.FirstName, "Se\xA0n");
  EXPECT_EQ(sean.Losses, (std::vector<FieldLoss>{{"L Name", LossKind::Replaced}}));
  EXPECT_EQ(c.CareOf, "Acme, Inc., Sales");
  EXPECT_EQ(c.Phones[0].Number, "+1(555)5550100");  // fitted into its 14 cells
  EXPECT_EQ(c.Phones[0].Label, "cell");
  EXPECT_EQ(c.Phones[1].Label, "Grandma");
  EXPECT_EQ(c.Address1, "1 Infinite Loop");
  EXPECT_EQ(c.City, "Cupertino");
  EXPECT_EQ(c.State, "CA");
  EXPECT_EQ(c.Zip, "95014");
  EXPECT_EQ(NoteLines(c),
            (Lines{"Met at the conference, 2019.", "Line folding is used by every", "exporter.",
                   "E-mail: sean@example.com (home)", "Country: United States"}));
  // Apple's hint at the address format is the one property not read.
  EXPECT_EQ(file.Problems, (Lines{"properties not read: X-ABADR"}));
  ASSERT_TRUE(sean.Revised.has_value());
  EXPECT_EQ(*sean.Revised, MakePackedDate(2023, 4, 15));
  EXPECT_EQ(c.Date, MakePackedDate(2023, 4, 15));

  // No N: the formatted name split at its last blank; no TYPE: no label.
  const CardRecord& mary = file.Contacts[1].Card;
  EXPECT_EQ(mary.LastName, "Jones");
  EXPECT_EQ(mary.FirstName, "Mary Ann");
  EXPECT_EQ(mary.Phones[0].Number, "555-0199");
  EXPECT_EQ(mary.Phones[0].Label, "");
  EXPECT_FALSE(file.Contacts[1].Revised.has_value());
  EXPECT_EQ(mary.Date, PackedDate{});

  // A firm keeps its whole name as the last name and no c/o line.
  const CardRecord& firm = file.Contacts[2].Card;
  EXPECT_EQ(firm.LastName, "Acme Hardware");
  EXPECT_EQ(firm.FirstName, "");
  EXPECT_EQ(firm.CareOf, "");
  EXPECT_EQ(firm.Phones[0].Label, "work");
}

TEST(VcardRead, Version40AfterTheRfcExample) {
  ContactFile file = ReadVcards(kVcard40Rfc);
  ASSERT_EQ(file.Contacts.size(), 1u);
  const ImportedContact& simon = file.Contacts[0];
  const CardRecord& c = simon.Card;
  EXPECT_EQ(c.LastName, "Perreault");
  EXPECT_EQ(c.FirstName, "Simon");
  EXPECT_EQ(c.CareOf, "Viagenie");
  EXPECT_EQ(c.Address1, "2875 Laurier");
  EXPECT_EQ(c.Address2, "Suite D2-630");
  EXPECT_EQ(c.City, "Quebec");
  EXPECT_EQ(c.State, "QC");
  EXPECT_EQ(c.Zip, "G1V 2M2");
  EXPECT_EQ(c.Phones[0].Number, "+1-418-656-9254 x102");
  EXPECT_EQ(c.Phones[0].Label, "work");
  // Too long for the card's 14 cells: the number loses its dashes.
  EXPECT_EQ(c.Phones[1].Number, "+14182626501");
  // "work cell video text" does not fit: whole words are kept, the rest
  // is reported.
  EXPECT_EQ(c.Phones[1].Label, "work cell");
  // Even without its dashes the first number does not fit: it is kept
  // whole and named.
  EXPECT_EQ(simon.Losses,
            (std::vector<FieldLoss>{{"Phone 1", LossKind::Long}, {"Label 2", LossKind::Cut}}));
  // A note that does not fit on one line is broken at its last blank. The
  // items go in their order (mail, birthday, web, the rest), each with its
  // type; the honorifics after the name and the anniversary are kept.
  EXPECT_EQ(NoteLines(c),
            (Lines{"E-mail:", "simon.perreault@viagenie.ca (work)", "Birthday: --0203",
                   "URL: http://nomis80.org (home)", "Country: Canada", "Suffix: ing. jr, M.Sc.",
                   "Anniversary: 20090808T1430-0500"}));
  EXPECT_EQ(file.Problems, (Lines{"properties not read: GENDER, LANG, GEO, KEY, TZ"}));
}

// A telephone's label is its type words in lower case, each once: a word
// that the label already holds (even inside a longer word) is left out,
// and so are the words that say nothing.
TEST(VcardRead, PhoneLabelsTakeEachTypeWordOnce) {
  struct Case {
    std::string_view Params;
    std::string_view Label;
  };
  constexpr Case cases[] = {
      {";TYPE=WORK,work", "work"},
      {";TYPE=homework;TYPE=WORK", "homework"},
      {";TYPE=ab,Xab", "ab xab"},
      {";type=CELL;type=VOICE;type=pref", "cell"},
      {";TYPE=x-custom,FAX;TYPE= Fax ", "fax"},
      {";HOME;FAX;ENCODING=8BIT", "home fax"},
      {";TYPE=voice,pref,internet", ""},
      {";TYPE=ab,a,b,ba", "ab ba"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Params);
    const std::string v = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jo;;;\r\nTEL" +
                          std::string(c.Params) + ":555-0100\r\nEND:VCARD\r\n";
    ContactFile file = ReadVcards(v);
    ASSERT_EQ(file.Contacts.size(), 1u);
    EXPECT_EQ(file.Contacts[0].Card.Phones[0].Number, "555-0100");
    EXPECT_EQ(file.Contacts[0].Card.Phones[0].Label, c.Label);
  }
}

// Parameter values as a file of ours names its labels: quoted, quoted
// with more after the quote, several of them, and vCard 4.0's ^ escapes
// (only in 4.0), with the parameter's name in any case.
TEST(VcardRead, ParameterValuesAreReadWhole) {
  struct Case {
    std::string_view Version;
    std::string_view Params;
    std::string_view Label;
  };
  constexpr Case cases[] = {
      {"4.0", ";X-ABLABEL=desk", "desk"},         {"4.0", ";x-abLabel=Lo", "Lo"},
      {"4.0", ";X-ABLABEL=\"a,b\"", "a,b"},       {"4.0", ";X-ABLABEL=\"a;:\"b", "a;:b"},
      {"4.0", ";TYPE=cell;X-ABLABEL=x,y", "x,y"}, {"4.0", ";X-ABLABEL=\"\",z", "z"},
      {"4.0", ";X-ABLABEL=\"^'q^'\"", "\"q\""},   {"4.0", ";X-ABLABEL=^^1", "^1"},
      {"4.0", ";X-ABLABEL=\"^^\"^'", "^\""},      {"3.0", ";X-ABLABEL=^^1", "^^1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Params);
    const std::string v = "BEGIN:VCARD\r\nVERSION:" + std::string(c.Version) +
                          "\r\nPRODID:-//QUENDIREX//QDEX 2.11//EN\r\nN:Doe;Jo;;;\r\nTEL" +
                          std::string(c.Params) + ":555-0100\r\nEND:VCARD\r\n";
    ContactFile file = ReadVcards(v);
    ASSERT_EQ(file.Contacts.size(), 1u);
    EXPECT_EQ(file.Contacts[0].Card.Phones[0].Number, "555-0100");
    EXPECT_EQ(file.Contacts[0].Card.Phones[0].Label, c.Label);
  }
}

TEST(VcardRead, TwelvePhonesFillTheSlotsThenTheNotes) {
  std::string v = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Many;Phones;;;\r\n";
  for (int i = 1; i <= 12; ++i) {
    v += "TEL;TYPE=" + std::string(i % 2 ? "HOME" : "WORK") + ":555-01" + (i < 10 ? "0" : "") +
         std::to_string(i) + "\r\n";
  }
  v += "END:VCARD\r\n";
  ContactFile file = ReadVcards(v);
  ASSERT_EQ(file.Contacts.size(), 1u);
  const ImportedContact& many = file.Contacts[0];
  for (int k = 0; k < kPhoneCount; ++k) {
    EXPECT_EQ(many.Card.Phones[k].Number, "555-010" + std::to_string(k + 1));
  }
  EXPECT_EQ(many.Card.Phones[3].Label, "work");
  // Phones 5 to 11 take the seven note lines; the twelfth is reported.
  EXPECT_EQ(many.Card.Notes[0], "Phone: 555-0105 (home)");
  EXPECT_EQ(many.Card.Notes[6], "Phone: 555-0111 (home)");
  EXPECT_EQ(many.Losses, (std::vector<FieldLoss>{{"Notes", LossKind::Cut}}));
  EXPECT_EQ(DescribeLosses(many), "Many, Phones: cut Notes");
}

TEST(VcardRead, LongNoteIsWrappedAndTheRestReported) {
  std::string note;
  while (note.size() < 300) note += "word" + std::to_string(note.size() % 10) + " ";
  note.resize(300);
  ContactFile file =
      ReadVcards("BEGIN:VCARD\nVERSION:3.0\nN:Long;Note;;;\nNOTE:" + note + "\nEND:VCARD\n");
  ASSERT_EQ(file.Contacts.size(), 1u);
  const CardRecord& c = file.Contacts[0].Card;
  std::string kept;
  for (const auto& line : c.Notes) {
    EXPECT_LE(line.View().size(), 34u);
    EXPECT_FALSE(line.Empty());
    kept += line.Str() + " ";
  }
  // The seven lines hold the note's start, broken at blanks.
  EXPECT_EQ(note.substr(0, kept.size() - 1), kept.substr(0, kept.size() - 1));
  EXPECT_LT(kept.size(), note.size());
  EXPECT_TRUE(HasLoss(file.Contacts[0], LossKind::Cut));
}

TEST(VcardRead, FieldsLongerThanTheCardAreCutAndReported) {
  ContactFile file = ReadVcards(
      "BEGIN:VCARD\nVERSION:4.0\n"
      "N:Featherstonehaugh-Cholmondeley-Smythe;Anna;;;\n"
      "TEL;TYPE=x-assistant-mobile:+44 20 7946 0000 extension 1234\n"
      "ADR:;;1 Road;Llanfairpwllgwyngyll;Anglesey;LL61 5UJ;\n"
      "END:VCARD\n");
  ASSERT_EQ(file.Contacts.size(), 1u);
  const ImportedContact& c = file.Contacts[0];
  EXPECT_EQ(c.Card.LastName, "Featherstonehaugh-Cholmonde");
  EXPECT_EQ(c.Card.LastName.View().size(), 27u);
  EXPECT_EQ(c.Card.Phones[0].Number.View().size(), 21u);
  EXPECT_EQ(c.Card.City, "Llanfairpwllgwyngy");
  // A region that is not a two-letter state goes whole to the notes.
  EXPECT_EQ(c.Card.State, "");
  EXPECT_EQ(NoteLines(c.Card), (Lines{"State: Anglesey"}));
  EXPECT_EQ(c.Losses,
            (std::vector<FieldLoss>{
                {"L Name", LossKind::Cut}, {"City", LossKind::Cut}, {"Phone 1", LossKind::Cut}}));
  EXPECT_EQ(DescribeLosses(c), "Featherstonehaugh-Cholmonde, Anna: cut L Name, City, Phone 1");
}

// The card screen gives a number 14 cells: a longer one loses its blanks,
// then its dots and dashes; one that still does not fit is kept as it
// stands (up to the 21 characters a number holds) and reported.
TEST(ContactNumbers, LongNumbersAreFittedIntoTheirFourteenCells) {
  struct Case {
    const char* Read;  // UTF-8
    const char* Stored;
    std::vector<FieldLoss> Losses;
  };
  const Case cases[] = {
      {"+46 8 123 45 67", "+4681234567", {}},
      {"0041 44 123 45 67", "0041441234567", {}},
      {"(555) 123-4567", "(555) 123-4567", {}},  // 14 already
      {"+1 (555) 123-4567", "+1(555)1234567", {}},
      {"+46\xC2\xA0"
       "8\xC2\xA0"
       "123\xC2\xA0"
       "45\xC2\xA0"
       "67",
       "+4681234567",
       {}},
      {"555.123.4567 ext 89", "555.123.4567 ext 89", {{"Phone 1", LossKind::Long}}},
      {"+1 555.123.4567 99", "+1555123456799", {}},  // fits once the dots go too
      {"555-123-4567-89", "555123456789", {}},       // no blanks to drop first
      {"555\t123\t4567 89 1", "5551234567891", {}},  // a tab is a blank
      {"+1 555 123 4567 \xF0\x9F\x93\x9E", "+15551234567?", {{"Phone 1", LossKind::Replaced}}},
      {"+44 20 7946 0000 extension 1234", "+44 20 7946 0000 exte", {{"Phone 1", LossKind::Cut}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Read);
    Contact contact;
    contact.LastName = "Smith";
    contact.Phones.push_back({c.Read, "work"});
    const ImportedContact imported = MapContactToCard(contact);
    EXPECT_EQ(imported.Card.Phones[0].Number, c.Stored);
    EXPECT_EQ(imported.Card.Phones[0].Label, "work");
    EXPECT_EQ(imported.Losses, c.Losses);
  }
  // A file this system wrote keeps every number as it stands.
  Contact own;
  own.Exact = true;
  own.LastName = "Smith";
  own.Phones.push_back({"+46 8 123 45 67 89 01", ""});
  const ImportedContact exact = MapContactToCard(own);
  EXPECT_EQ(exact.Card.Phones[0].Number, "+46 8 123 45 67 89 01");
  EXPECT_TRUE(exact.Losses.empty());
}

TEST(VcardRead, NestedAgentCardsAndUnknownPropertiesAreSkipped) {
  ContactFile file = ReadVcards(
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Boss;Big\r\n"
      "AGENT:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nN:Assistant;Some\r\nTEL:555-9999\r\nEND:VCARD\r\n"
      "PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n /9j/4AAQSkZJRgABAQEASABIAAD\r\n QxQTEhMTEhMT\r\n\r\n"
      "TEL;WORK:555-0001\r\nX-CUSTOM;FOO=bar:ignored\r\nEND:VCARD\r\n");
  ASSERT_EQ(file.Contacts.size(), 1u);
  // Each is named once in the report, the agent's own card not at all.
  EXPECT_EQ(file.Problems, (Lines{"properties not read: AGENT, PHOTO, X-CUSTOM"}));
  const CardRecord& c = file.Contacts[0].Card;
  EXPECT_EQ(c.LastName, "Boss");
  EXPECT_EQ(c.Phones[0].Number, "555-0001");
  EXPECT_EQ(c.Phones[1].Number, "");
  EXPECT_TRUE(NoteLines(c).empty());
}

TEST(VcardRead, DamagedFilesAreReadAsFarAsTheyGo) {
  struct Case {
    const char* Name;
    std::string Text;
    std::size_t Contacts;
    std::size_t Problems;
  };
  const Case cases[] = {
      {"empty", "", 0, 1},
      {"no card", "hello\nworld\n", 0, 1},
      {"no END", "BEGIN:VCARD\nN:Open;Ended\n", 1, 1},
      {"line without colon", "BEGIN:VCARD\nN:A;B\ngarbage\nEND:VCARD\n", 1, 1},
      {"unterminated quote", "BEGIN:VCARD\nTEL;TYPE=\"work:1\nN:Q;R\nEND:VCARD\n", 1, 1},
      {"END outside", "END:VCARD\nBEGIN:VCARD\nN:X;Y\nEND:VCARD\n", 1, 0},
      {"BOM and CR only",
       "\xEF\xBB\xBF"
       "BEGIN:VCARD\rN:Mac;Old\rEND:VCARD\r",
       1, 0},
      {"cut-off card", "BEGIN:VCARD\nN:Cut;Off\nBEGIN:VCARD\nN:Next;One\nEND:VCARD\n", 2, 1},
      {"dangling QP", "BEGIN:VCARD\nNOTE;QUOTED-PRINTABLE:abc=\n", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ContactFile file = ReadVcards(c.Text);
    EXPECT_EQ(file.Contacts.size(), c.Contacts);
    EXPECT_EQ(file.Problems.size(), c.Problems);
  }
  EXPECT_EQ(ReadVcards("BEGIN:VCARD\rN:Mac;Old\rEND:VCARD\r").Contacts[0].Card.LastName, "Mac");
  // A card with nothing that could name it is still given, marked.
  const ContactFile nameless = ReadVcards("BEGIN:VCARD\nNOTE:who?\nEND:VCARD\n");
  ASSERT_EQ(nameless.Contacts.size(), 1u);
  EXPECT_TRUE(nameless.Contacts[0].NoName);
  EXPECT_FALSE(ReadVcards(kVcard40Rfc).Contacts[0].NoName);
  // A name of nothing the card can show (an accent on nothing) is no name.
  for (const char* vanishing : {"N:\xCC\x98;;;;", "FN:\xCC\x98 \xCC\x81"}) {
    SCOPED_TRACE(vanishing);
    const ContactFile file =
        ReadVcards(std::string("BEGIN:VCARD\nVERSION:3.0\n") + vanishing + "\nEND:VCARD\n");
    ASSERT_EQ(file.Contacts.size(), 1u);
    EXPECT_TRUE(file.Contacts[0].NoName);
  }
}

// Line ends that a transfer doubled (CR CR LF) or mixed (CR-ended with a
// stray CRLF) leave a line break at one end of a line: it is a blank there,
// not part of the name or the value.
TEST(VcardRead, LineBreaksLeftAtTheEndsOfLinesAreBlanks) {
  const char* const files[] = {
      ("BEGIN:VCARD\r\r\nVERSION:3.0\r\r\nN:Doe;Jane;;;\r\r\nTEL;TYPE=cell:555 0100\r\r\n"
       "END:VCARD\r\r\n"),
      "BEGIN:VCARD\rVERSION:3.0\r\nN:Doe;Jane;;;\r\nTEL;TYPE=cell:555 0100\rEND:VCARD\r",
      "BEGIN:VCARD\nVERSION:3.0\n\rN:Doe;Jane;;;\nTEL;TYPE=cell\r:555 0100\n\r\nEND:VCARD\n",
  };
  for (const char* text : files) {
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    const ContactFile file = ReadVcards(text);
    EXPECT_EQ(file.Problems, std::vector<std::string>{});
    ASSERT_EQ(file.Contacts.size(), 1u);
    const CardRecord& c = file.Contacts[0].Card;
    EXPECT_EQ(c.LastName.Str(), "Doe");
    EXPECT_EQ(c.FirstName.Str(), "Jane");
    EXPECT_EQ(c.Phones[0].Number.Str(), "555 0100");
    EXPECT_EQ(c.Phones[0].Label.Str(), "cell");
  }
}

TEST(VcardRead, VcardFilesAreToldFromCsv) {
  EXPECT_TRUE(LooksLikeVcard(kVcard21Phone));
  EXPECT_TRUE(LooksLikeVcard("\xEF\xBB\xBF\r\n  begin:vcard\r\n"));
  EXPECT_FALSE(LooksLikeVcard("Last Name,First Name\r\nBEGIN:VCARD,x\r\n"));
  EXPECT_FALSE(LooksLikeVcard(""));
  EXPECT_FALSE(LooksLikeVcard("BEGIN:VCAR"));
}

TEST(VcardRead, HugeLinesAndListsStayWithinTheLimits) {
  ContactLimits limits;
  limits.MaxLineBytes = 1000;
  limits.MaxItems = 5;
  std::string v = "BEGIN:VCARD\nVERSION:3.0\nN:Huge;File;;;\n";
  v += "PHOTO;ENCODING=b:" + std::string(200000, 'A') + "\n";  // skipped, no word
  v += "NOTE:" + std::string(5000, 'n');                       // cut at the line limit
  for (int i = 0; i < 100; ++i) v += "\n " + std::string(100, 'm');
  v += "\n";
  for (int i = 0; i < 50; ++i) v += "EMAIL:user" + std::to_string(i) + "@example.com\n";
  v += "END:VCARD\n";
  ContactFile file = ReadVcards(v, limits);
  ASSERT_EQ(file.Contacts.size(), 1u);
  const ImportedContact& c = file.Contacts[0];
  EXPECT_EQ(c.Card.LastName, "Huge");
  // The note comes first and fills the lines; the addresses are cut.
  EXPECT_EQ(c.Card.Notes[0], std::string(34, 'n'));
  EXPECT_EQ(c.Card.Notes[6], std::string(34, 'n'));
  EXPECT_TRUE(HasLoss(c, LossKind::Cut));
  EXPECT_EQ(DescribeLosses(c),
            "Huge, File: cut Notes; dropped NOTE longer than the line limit, EMAIL beyond 5");
}

// A line is read where it stands unless it is folded: either way, the line
// limit counts the whole unfolded line, and a line that ends the file ends
// a quoted-printable value as it is.
TEST(VcardRead, TheLineLimitCountsFoldedAndPlainLinesAlike) {
  ContactLimits limits;
  limits.MaxLineBytes = 40;
  const std::string n35(35, 'n');
  struct Case {
    std::string Note;  // the NOTE line(s), line ends included
    std::string Kept;  // the note lines joined
    bool Over;         // reported as longer than the line limit
  };
  const Case cases[] = {
      {"NOTE:" + n35 + "\n", n35, false},
      {"NOTE:" + n35 + "x\n", n35, true},
      {"NOTE:" + std::string(20, 'n') + "\n " + std::string(15, 'n') + "\n", n35, false},
      {"NOTE:" + std::string(20, 'n') + "\n " + std::string(16, 'n') + "\n", n35, true},
      {"NOTE;QUOTED-PRINTABLE:abc=\r\n def\n", "abc def", false},
      // The "=" of a soft line break counts until the next line comes.
      {"NOTE;QUOTED-PRINTABLE:ab=\n" + std::string(16, 'c') + "\n", "ab" + std::string(16, 'c'),
       false},
      {"NOTE;QUOTED-PRINTABLE:ab=\n" + std::string(17, 'c') + "\n", "ab" + std::string(16, 'c'),
       true},
      {"NOTE;QUOTED-PRINTABLE:abc=", "abc=", false},  // the file's last line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Note);
    const bool last = !c.Note.ends_with('\n');
    const ContactFile file = ReadVcards("BEGIN:VCARD\nVERSION:2.1\nN:Limit;Line\n" + c.Note +
                                            (last ? std::string() : std::string("END:VCARD\n")),
                                        limits);
    ASSERT_EQ(file.Contacts.size(), 1u);
    std::string kept;
    for (const std::string& line : NoteLines(file.Contacts[0].Card)) kept += line;
    EXPECT_EQ(kept, c.Kept);
    EXPECT_EQ(DescribeLosses(file.Contacts[0]).find("NOTE longer than the line limit") !=
                  std::string::npos,
              c.Over);
    EXPECT_EQ(file.Problems.size(), last ? 1u : 0u);
  }
}

// A value is taken as it stands only when it has nothing to decode: an
// escape or a byte past ASCII at any place of a value of any length is
// still decoded.
// The name, the parameters and their values end wherever the line says:
// each kind of end is put at every place of the first forty bytes, so
// that it falls at each place of a block the reader scans at once and in
// the bytes after the last block.
TEST(VcardRead, NamesAndParametersEndAtEveryPlace) {
  struct Case {
    const char* What;
    std::string (*Line)(std::size_t n);  // a TEL property with n bytes of padding
    const char* Label;                   // what the telephone is labelled
  };
  const Case cases[] = {
      {"group", [](std::size_t n) { return std::string(n, 'g') + ".TEL;TYPE=CELL:555-0100"; },
       "cell"},
      {"group of a group with its label",
       [](std::size_t n) {
         const std::string group = "x." + std::string(n, 'g');
         return group + ".TEL:555-0100\n" + group + ".X-ABLabel:_$!<Mobile>!$_";
       },
       "mobile"},
      {"parameter value",
       [](std::size_t n) { return "TEL;X-PAD=" + std::string(n, 'p') + ";TYPE=FAX:555-0100"; },
       "fax"},
      {"bare parameter",
       [](std::size_t n) { return "TEL;X-" + std::string(n, 'q') + ";TYPE=WORK:555-0100"; },
       "work"},
      {"list of values",
       [](std::size_t n) { return "TEL;TYPE=x-" + std::string(n, 'r') + ",HOME:555-0100"; },
       "home"},
      {"quoted value",
       [](std::size_t n) {
         return "TEL;X-Q=\"" + std::string(n, 's') + ",;:\";TYPE=PAGER:555-0100";
       },
       "pager"},
      {"value with blanks before the colon",
       [](std::size_t n) { return "TEL;TYPE=CELL" + std::string(n, ' ') + ":555-0100"; }, "cell"},
  };
  for (const Case& c : cases) {
    for (std::size_t n = 0; n <= 40; ++n) {
      const std::string line = c.Line(n);
      SCOPED_TRACE(line);
      const ContactFile file =
          ReadVcards("BEGIN:VCARD\nVERSION:3.0\nN:Stop;Place\n" + line + "\nEND:VCARD\n");
      ASSERT_EQ(file.Contacts.size(), 1u);
      EXPECT_EQ(file.Contacts[0].Card.Phones[0].Number, "555-0100");
      EXPECT_EQ(file.Contacts[0].Card.Phones[0].Label, c.Label);
    }
  }
  // A line with no colon is damaged wherever it stops; the card reads on.
  for (std::size_t n = 0; n <= 40; ++n) {
    const std::string line = "TEL;TYPE=" + std::string(n, 'a') + ";X=" + std::string(n, 'b');
    SCOPED_TRACE(line);
    const ContactFile file = ReadVcards("BEGIN:VCARD\nVERSION:3.0\nN:Stop;Place\n" + line +
                                        "\nTEL:555-0199\nEND:VCARD\n");
    ASSERT_EQ(file.Contacts.size(), 1u);
    EXPECT_EQ(file.Contacts[0].Card.Phones[0].Number, "555-0199");
    EXPECT_EQ(file.Contacts[0].Card.Phones[1].Number, "");
    ASSERT_FALSE(file.Problems.empty());
    EXPECT_NE(file.Problems[0].find("no name and colon"), std::string::npos);
  }
}

// A property's name is matched in any case, and only a name that is the
// same but for the case of its letters: bytes a case away from a letter's
// (a control byte, a mark, a byte with its top bit set) and a zero byte at
// the end are other names.
TEST(VcardRead, PropertyNamesMatchInAnyCaseOnly) {
  struct Case {
    std::string Name;
    bool Read;
  };
  const Case cases[] = {
      {"TEL", true},
      {"tel", true},
      {"TeL", true},
      {"g.tEl", true},
      {"T%L", false},
      {"T\x05L", false},
      {"T\xC5L", false},
      {"T\xE5L", false},
      {"TE\x0C", false},
      {"TE\xCC", false},
      {std::string("TEL\0", 4), false},
      {"TELL", false},
      {"TE", false},
      {"T{L", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const ContactFile file =
        ReadVcards("BEGIN:VCARD\nVERSION:3.0\nN:Case;Name\n" + c.Name + ":555-0100\nEND:VCARD\n");
    ASSERT_EQ(file.Contacts.size(), 1u);
    EXPECT_EQ(file.Contacts[0].Card.Phones[0].Number, c.Read ? "555-0100" : "");
    EXPECT_EQ(file.Problems.empty(), c.Read);
  }
}

TEST(VcardRead, EscapesAndLatinLettersAreDecodedAtEveryPlace) {
  struct Case {
    const char* Name;
    std::string Raw;   // put into the value
    std::string Kept;  // what the card shows in its place
  };
  const Case cases[] = {
      {"escaped comma", "\\,", ","},
      {"escaped backslash", "\\\\", "\\"},
      {"Latin-1 letter", "\xE9", "\x82"},
      {"escaped semicolon and colon", "\\;\\:", ";:"},
      {"two escapes in a row", "\\,\\,", ",,"},
      {"escaped backslash before a comma", "\\\\\\,", "\\,"},
      {"backslash before a plain letter", "\\q", "\\q"},
      {"UTF-8 letter", "\xC3\xA9", "\x82"},
      {"UTF-8 letter and an escape", "\xC3\xA9\\;", "\x82;"},
  };
  for (const Case& c : cases) {
    for (std::size_t length = 0; length < 20; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        const std::string value = std::string(at, 'a') + c.Raw + std::string(length - at, 'b');
        SCOPED_TRACE(std::string(c.Name) + " in " + value);
        const ContactFile file =
            ReadVcards("BEGIN:VCARD\nVERSION:3.0\nN:Place;Escape\nNOTE:" + value + "\nEND:VCARD\n");
        ASSERT_EQ(file.Contacts.size(), 1u);
        EXPECT_EQ(file.Contacts[0].Card.Notes[0].Str(),
                  std::string(at, 'a') + c.Kept + std::string(length - at, 'b'));
      }
    }
  }
}

// The parameters that say how a value is encoded are read as a whole: a
// bare word or the first ENCODING, and the first CHARSET, whatever else
// the line has.
TEST(VcardRead, EncodingParametersDecideHowTheValueIsRead) {
  struct Case {
    const char* Line;  // the NOTE property
    std::string Note;  // the first note line, or "" when it is not read
  };
  const Case cases[] = {
      {"NOTE;CHARSET=ISO-8859-1:caf\xE9", "caf\x82"},
      {"NOTE;CHARSET=UTF-8;CHARSET=ISO-8859-1:caf\xC3\xA9", "caf\x82"},
      {"NOTE;CHARSET=ISO-8859-1;CHARSET=UTF-8:caf\xC3\xA9", "cafA?"},
      {"NOTE;ENCODING=QUOTED-PRINTABLE:caf=C3=A9", "caf\x82"},
      {"NOTE;QUOTED-PRINTABLE;CHARSET=ISO-8859-1:caf=E9", "caf\x82"},
      {"NOTE;TYPE=WORK;quoted-printable:a=3Db", "a=b"},
      {"NOTE;ENCODING=8BIT;ENCODING=QUOTED-PRINTABLE:a=3Db", "a=3Db"},
      {"NOTE;TYPE=X;ENCODING=b:QUJD", ""},
      {"NOTE;BASE64:QUJD", ""},
      {"NOTE;Encoding=Base64:QUJD", ""},
      {"NOTE;TYPE=X:plain \\, text", "plain , text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    const ContactFile file = ReadVcards(std::string("BEGIN:VCARD\nVERSION:2.1\nN:Code;Word\n") +
                                        c.Line + "\nEND:VCARD\n");
    ASSERT_EQ(file.Contacts.size(), 1u);
    EXPECT_EQ(file.Contacts[0].Card.Notes[0].Str(), c.Note);
  }
}

// Random damage to real-shaped files: whatever comes of it, the reader
// stays within its buffers (the sanitizer build watches) and every card it
// gives has fields within their capacities.
TEST(VcardRead, RandomDamageNeverBreaksTheReader) {
  const std::string seeds[] = {kVcard21Phone, kVcard30AddressBook, kVcard40Rfc};
  std::mt19937 rng(1234);
  const std::string alphabet =
      ":;=,\\\"\r\n .^-\x80\xC3\xFF"
      "ABCtel";
  for (int round = 0; round < 600; ++round) {
    std::string text = seeds[round % 3];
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
    ContactFile file = ReadVcards(text);
    for (const ImportedContact& c : file.Contacts) {
      for (int i = 0; i < kTextFieldCount; ++i) {
        const std::string_view t = CardTextView(c.Card, StoredField(i));
        ASSERT_EQ(t.find('\x1C'), std::string_view::npos);
      }
    }
  }
}

}  // namespace
}  // namespace qdex::test
