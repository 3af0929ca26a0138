// What an export gives other programs: a UID per card that stays the same
// from one export to the next, telephones with the standard type their
// label means and the label itself kept, firms as organisations; and all
// of it read back by us as the same cards.
#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "contacts/vcard.h"
#include "tests/contacts/contact_fixtures.h"
#include "tests/support/cards.h"

namespace qdex::test {
namespace {

TEST(PhoneTypes, LabelsMeanTheStandardTypesInTheLanguagesUsersWriteThem) {
  struct Case {
    const char* Label;  // code page 437
    const char* Types;
  };
  const Case cases[] = {
      {"cell", "cell"},
      {"Mobile", "cell"},
      {"Handy", "cell"},
      {"M\xA2vil", "cell"},  // Móvil
      {"MOVIL", "cell"},
      {"portable", "cell"},
      {"cellulare", "cell"},
      {"Celular", "cell"},
      {"Natel", "cell"},
      {"Handynr.", "cell"},
      {"home", "home"},
      {"Privat", "home"},
      {"casa", "home"},
      {"Maison", "home"},
      {"Zuhause", "home"},
      {"Priv\x82", "home"},  // Privé
      {"work", "work"},
      {"Office", "work"},
      {"B\x81ro", "work"},  // Büro
      {"BUERO", "work"},
      {"Arbeit", "work"},
      {"Gesch\x84"
       "ft",
       "work"},  // Geschäft
      {"trabajo", "work"},
      {"Bureau", "work"},
      {"ufficio", "work"},
      {"fax", "fax"},
      {"Telefax", "fax"},
      {"Pager", "pager"},
      {"Pieper", "pager"},
      {"voice", "voice"},
      {"Telefon", "voice"},
      {"Festnetz", "voice"},
      // Several words, or a compound, give several types in a fixed order.
      {"Fax B\x81ro", "work,fax"},
      {"work fax", "work,fax"},
      {"Handy priv", "home,cell"},
      {"Diensthandy", "work,cell"},
      {"Tel. privat", "home,voice"},
      // Words that mean none of them.
      {"", ""},
      {"Grandma", ""},
      {"toll free", ""},
      {"a\"b^c,d;e:", ""},
      {"cellar", ""},
      {"teller", ""},
      {"domino", ""},
      {"network", ""},
      {"Homephone", "home,voice"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StandardPhoneTypes(c.Label), c.Types) << c.Label;
  }
  // Labels met before are remembered: asked again in the other order, and
  // in turn with a label of the same length and first letter, each still
  // gives its own types.
  for (auto c = std::rbegin(cases); c != std::rend(cases); ++c) {
    EXPECT_EQ(StandardPhoneTypes(c->Label), c->Types) << c->Label;
  }
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(StandardPhoneTypes("Privat"), "home");
    EXPECT_EQ(StandardPhoneTypes("Pieper"), "pager");
  }
}

// Cards by hand and the vCard they give, line for line.
TEST(VcardExport, APersonAndAFirmAsWrittenForOtherPrograms) {
  CardRecord person = MakeCard("Adams", "Ann");
  person.CareOf = "Acme";
  SetPhone(person, 0, "555-0101", "home");
  SetPhone(person, 1, "079 555 12 12", "Handy");
  SetPhone(person, 2, "555-0103", "Grandma");
  SetPhone(person, 3, "555-0104", "");
  CardRecord firm = MakeCard("Acme GmbH", "");
  firm.CareOf = "Einkauf";
  SetPhone(firm, 0, "555-0200", "B\x81ro");
  SetPhone(firm, 1, "555-0201", "Fax");

  EXPECT_EQ(WriteVcards(std::vector<CardRecord>{person, firm}),
            "BEGIN:VCARD\r\n"
            "VERSION:4.0\r\n"
            "PRODID:" +
                VcardProductId() +
                "\r\n"
                "UID:qdex-633fbd9400fc9950-1\r\n"
                "N:Adams;Ann;;;\r\n"
                "FN:Ann Adams\r\n"
                "ORG:Acme\r\n"
                "TEL;TYPE=home:555-0101\r\n"
                "TEL;TYPE=cell;X-ABLABEL=Handy:079 555 12 12\r\n"
                "item1.TEL:555-0103\r\n"
                "item1.X-ABLabel:Grandma\r\n"
                "TEL:555-0104\r\n"
                "END:VCARD\r\n"
                "BEGIN:VCARD\r\n"
                "VERSION:4.0\r\n"
                "PRODID:" +
                VcardProductId() +
                "\r\n"
                "UID:qdex-a5c5882875faaaf5-1\r\n"
                "KIND:org\r\n"
                "N:;;;;\r\n"
                "FN:Acme GmbH\r\n"
                "ORG:Acme GmbH;Einkauf\r\n"
                "TEL;TYPE=work;X-ABLABEL=\"B\xC3\xBCro\":555-0200\r\n"
                "TEL;TYPE=Fax:555-0201\r\n"
                "END:VCARD\r\n");
}

// The places are counted in a table that grows as names come: many names,
// each met again after thousands of others, keep their counts through every
// growth, whichever way a UID is asked for, and through room asked for.
TEST(VcardExport, PlacesOfManyNamesSurviveTheTableGrowing) {
  VcardUids uids;
  std::map<std::string, int> seen;
  for (int round = 0; round < 3; ++round) {
    // Room asked for on the way moves the counts too.
    if (round == 1) uids.Reserve(20000);
    for (int n = 0; n < 5000; ++n) {
      const CardRecord card = MakeCard("Name" + std::to_string(n % (1000 + 2000 * round)), "X");
      const int place = ++seen[card.LastName.Str()];
      const std::string expected = CardUid(card, place);
      switch (n % 3) {
        case 0:
          ASSERT_EQ(uids.Next(card), expected) << round << " " << n;
          break;
        case 1:
          ASSERT_EQ(uids.Next(card.LastName.View(), card.FirstName.View()), expected) << n;
          break;
        default:
          ASSERT_EQ(uids.NextOf(uids.HashOf(card.LastName.View(), card.FirstName.View())), expected)
              << round << " " << n;
          break;
      }
    }
  }
}

TEST(VcardExport, UidsAreTheNamesHashInHexadecimalAndThePlace) {
  // The 64-bit FNV-1a of the last name, byte 0x1C and the first name,
  // worked out by hand: a UID must never change from one version to the
  // next.
  struct Case {
    const char* Last;
    const char* First;
    int Place;
    const char* Uid;
  };
  const Case cases[] = {
      {"M\x81ller", "Ren\x82", 1, "qdex-b772ebe5036b2ca1-1"},
      {"M\x81ller", "Ren\x82", 1234567890, "qdex-b772ebe5036b2ca1-1234567890"},
      {"", "", 10, "qdex-af63d14c8601d9db-10"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CardUid(MakeCard(c.Last, c.First), c.Place), c.Uid);
    std::array<char, kCardUidLongest> room;
    const char* end = PutCardUid(room.data(), VcardUids().HashOf(c.Last, c.First), c.Place);
    EXPECT_EQ(std::string_view(room.data(), static_cast<std::size_t>(end - room.data())), c.Uid);
  }
}

TEST(VcardExport, UidsStayTheSameFromOneExportToTheNext) {
  CardRecord a = MakeCard("Smith", "John");
  CardRecord a_again = a;
  a_again.Notes[0] = "changed notes";
  SetPhone(a_again, 0, "555", "home");
  CardRecord b = MakeCard("Smith", "Jane");
  CardRecord c = MakeCard("smith", "John");  // case counts
  CardRecord swapped = MakeCard("John", "Smith");

  // Only the names and the place among cards of the same names count.
  EXPECT_EQ(CardUid(a, 1), CardUid(a_again, 1));
  EXPECT_NE(CardUid(a, 1), CardUid(a, 2));
  for (const CardRecord* other : {&b, &c, &swapped}) EXPECT_NE(CardUid(*other, 1), CardUid(a, 1));

  // In an export, the second card of the same names is the second place.
  VcardUids uids;
  EXPECT_EQ(uids.Next(a), CardUid(a, 1));
  EXPECT_EQ(uids.Next(b), CardUid(b, 1));
  EXPECT_EQ(uids.Next(a_again), CardUid(a, 2));
  EXPECT_EQ(uids.Next(a), CardUid(a, 3));
  // The same cards written twice give the same UIDs.
  const std::vector<CardRecord> cards = {a, b, a_again};
  EXPECT_EQ(WriteVcards(cards), WriteVcards(cards));
}

TEST(VcardExport, UidFormIsKnownAgain) {
  struct Case {
    std::string Text;
    bool Ours;
  };
  const Case cases[] = {
      {CardUid(MakeCard("Li", ""), 1), true}, {CardUid(MakeCard("M\x81ller", "Ren\x82"), 12), true},
      {"qdex-0123456789abcdef-1", true},      {"qdex-0123456789abcdef-0", false},
      {"qdex-0123456789abcdef-01", false},    {"qdex-0123456789ABCDEF-1", false},
      {"qdex-0123456789abcde-1", false},      {"qdex-0123456789abcdef-", false},
      {"qdex-0123456789abcdef-1x", false},    {"qdex-0123456789abcdef-1234567890", false},
      {"xdex-0123456789abcdef-1", false},     {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsCardUid(c.Text), c.Ours) << c.Text;
}

// Our labels and firms come back as they were: a file written by hand in
// the export's form.
TEST(VcardExport, OurLabelsAndFirmsAreReadBackAsTheSameCards) {
  const ContactFile file = ReadVcards(
      "BEGIN:VCARD\r\n"
      "VERSION:4.0\r\n"
      "PRODID:-//QUENDIREX//QDEX 2.11//EN\r\n"
      "UID:qdex-a5c5882875faaaf5-1\r\n"
      "KIND:org\r\n"
      "N:;;;;\r\n"
      "FN:Acme\\, Ltd\r\n"
      "ORG:Acme\\, Ltd;c/o Einkauf\\; Lager\r\n"
      "TEL;TYPE=work;X-ABLABEL=\"B\xC3\xBCro\":555-0200\r\n"
      "TEL;TYPE=Fax:555-0201\r\n"
      "item1.TEL:555-0202\r\n"
      "item1.X-ABLabel:_$!<x>!$_\r\n"
      "TEL;TYPE=home,cell;X-ABLABEL=\"a^'b,c\":555-0203\r\n"
      "END:VCARD\r\n"
      "BEGIN:VCARD\r\n"
      "VERSION:4.0\r\n"
      "PRODID:-//QUENDIREX//QDEX 2.11//EN\r\n"
      "N:Adams;Ann;;;\r\n"
      "ORG:Acme\\, Ltd\r\n"
      "END:VCARD\r\n");
  ASSERT_EQ(file.Contacts.size(), 2u);
  const CardRecord& firm = file.Contacts[0].Card;
  EXPECT_EQ(firm.LastName.Str(), "Acme, Ltd");
  EXPECT_EQ(firm.FirstName.Str(), "");
  EXPECT_EQ(firm.CareOf.Str(), "c/o Einkauf; Lager");
  EXPECT_EQ(firm.Phones[0].Label.Str(), "B\x81ro");
  EXPECT_EQ(firm.Phones[1].Label.Str(), "Fax");
  EXPECT_EQ(firm.Phones[2].Label.Str(), "_$!<x>!$_");
  EXPECT_EQ(firm.Phones[3].Label.Str(), "a\"b,c");
  EXPECT_EQ(firm.Phones[3].Number.Str(), "555-0203");
  EXPECT_TRUE(file.Contacts[0].Losses.empty()) << DescribeLosses(file.Contacts[0]);
  // A person's ORG stays the c/o line.
  EXPECT_EQ(file.Contacts[1].Card.LastName.Str(), "Adams");
  EXPECT_EQ(file.Contacts[1].Card.CareOf.Str(), "Acme, Ltd");
}

// Every kind of label, a firm with and without a c/o line, and names at
// full length go out and come back whole.
TEST(VcardExport, LabelsAndFirmsGoOutAndComeBackWhole) {
  std::vector<CardRecord> cards;
  const char* labels[] = {"home",   "Home",       "HANDY",     "M\xA2vil", "B\x81ro ", " privat",
                          "Fax",    "work,fax",   "Grandma",   "",         "\"q\" ^x", "fax;x:y",
                          "Pieper", "1234567890", "_$!<a>!$_", "voice"};
  for (std::size_t i = 0; i < std::size(labels); i += kPhoneCount) {
    CardRecord c = MakeCard("Person" + std::to_string(i), "P");
    for (int k = 0; k < kPhoneCount && i + static_cast<std::size_t>(k) < std::size(labels); ++k) {
      SetPhone(c, k, "555-01" + std::to_string(i) + std::to_string(k),
               labels[i + static_cast<std::size_t>(k)]);
    }
    cards.push_back(c);
  }
  CardRecord firm = MakeCard("Acme; Sons, Ltd \\", "");
  firm.CareOf = "c/o Lager; Tor 2";
  SetPhone(firm, 1, "555-0300", "B\x81ro");
  cards.push_back(firm);
  cards.push_back(MakeCard("Solo Firm", ""));
  CardRecord blank_firm = MakeCard(" ", "");
  blank_firm.CareOf = "only c/o";
  cards.push_back(blank_firm);

  const ContactFile file = ReadVcards(WriteVcards(cards));
  ASSERT_EQ(file.Contacts.size(), cards.size());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    SCOPED_TRACE(Texts(cards[i]));
    EXPECT_EQ(Texts(file.Contacts[i].Card), Texts(cards[i]));
    EXPECT_TRUE(file.Contacts[i].Losses.empty()) << DescribeLosses(file.Contacts[i]);
  }
}

}  // namespace
}  // namespace qdex::test
