// Cards exported as vCard or CSV and read back come back whole: every
// field, labels and note lines included; and what other programs read in
// our vCard export.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "contacts/cp437_text.h"
#include "contacts/csv.h"
#include "contacts/vcard.h"
#include "platform/files.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "tests/contacts/contact_fixtures.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

// Cards that try every corner of the two formats: code page 437 accents
// (0x81 u-umlaut, 0x82 e-acute), the characters both formats escape, a
// telephone slot left empty between two used ones, a label without a
// number, ten-character labels with quotes and carets, note lines with
// gaps and blanks at either end, fields at full capacity, box and control
// glyphs, dates that the packed form can read two ways, and telephone
// texts that begin like a tel: address.
std::vector<CardRecord> FixtureCards() {
  std::vector<CardRecord> cards;
  CardRecord a = BlankCardRecord();
  a.LastName = "M\x81ller";
  a.FirstName = "Ren\x82";
  a.CareOf = "Caf\x82 Z\x81rich; Bar, Inc. \\";
  a.Address1 =
      "Stra\xE1"
      "e 1, Hof";
  a.City = "G\x94teborg";
  a.State = "ZH";
  a.Zip = "8001-1234";
  SetPhone(a, 0, "+41 44 123 45 67", "home");
  SetPhone(a, 2, "555-0101,,;9", "a\"b^c,d;e:");
  SetPhone(a, 3, "", "fax only");
  a.Notes[0] = "Line one";
  a.Notes[2] = "  indented, with blanks  ";
  a.Notes[3] = std::string(34, '=');
  a.Notes[6] = "last line \\n not a break";
  a.Date = MakePackedDate(1989, 12, 31);
  cards.push_back(a);

  CardRecord full = BlankCardRecord();
  for (int i = 0; i < kTextFieldCount; ++i) {
    TextRef t = CardText(full, StoredField(i));
    std::string text;
    for (std::size_t k = 0; k < t.Capacity; ++k)
      text.push_back(static_cast<char>('A' + (i + k) % 26));
    t.Assign(text);
  }
  full.Phones[1].Label = "toll free!";
  full.Date = MakePackedDate(1990, 1, 8);  // the same value as 16 December 1989
  cards.push_back(full);

  CardRecord glyphs = BlankCardRecord();
  glyphs.LastName = "\xDB\xB3\xC4\x01\x7F\xFF\x0D\x0A\x09\xE1\x9B";
  glyphs.FirstName = " lead and trail ";
  glyphs.Address2 = "only the second line";
  glyphs.Notes[4] = "\"quoted\" \xAE\xAF";
  cards.push_back(glyphs);

  CardRecord plain = BlankCardRecord();
  plain.LastName = "Li";
  plain.Date = MakePackedDate(2026, 12, 22);
  cards.push_back(plain);

  CardRecord nameless = BlankCardRecord();
  nameless.FirstName = "Solo";
  nameless.State = "N";
  SetPhone(nameless, 0, "", "");
  SetPhone(nameless, 1, "1", "");
  cards.push_back(nameless);

  // Telephone texts that read like a tel: address, typed as they stand.
  CardRecord uri = BlankCardRecord();
  uri.LastName = "Uri";
  SetPhone(uri, 0, "tel:+1 555, x", "home");
  SetPhone(uri, 1, "TEL:555;ext=9", "");
  cards.push_back(uri);
  return cards;
}

std::vector<CardRecord> RandomCards(int count) {
  std::mt19937 rng(20261222);
  std::vector<CardRecord> cards;
  for (int n = 0; n < count; ++n) {
    CardRecord c = BlankCardRecord();
    for (int i = 0; i < kTextFieldCount; ++i) {
      TextRef t = CardText(c, StoredField(i));
      std::string text(rng() % (t.Capacity + 1), ' ');
      for (char& ch : text) {
        // Any byte but 0x00 (shown, and so exported, as a blank) and the
        // field separator; mostly letters, so that folding lands anywhere.
        int b = rng() % 4 ? 'a' + static_cast<int>(rng() % 26) : 1 + static_cast<int>(rng() % 255);
        if (b == 0x1C) b = '#';
        ch = static_cast<char>(b);
      }
      t.Assign(text);
    }
    if (rng() % 2) {
      c.Date = MakePackedDate(1900 + static_cast<int>(rng() % 180),
                              1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 31));
    }
    cards.push_back(c);
  }
  return cards;
}

void ExpectSameCards(const std::vector<ImportedContact>& got, const std::vector<CardRecord>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("card " + std::to_string(i));
    EXPECT_EQ(Texts(got[i].Card), Texts(want[i]));
    EXPECT_EQ(got[i].Card.Date, want[i].Date);
    EXPECT_TRUE(got[i].Losses.empty()) << DescribeLosses(got[i]);
  }
}

TEST(ContactsRoundTrip, VcardGivesBackEveryField) {
  const std::vector<CardRecord> cards = FixtureCards();
  const std::string vcf = WriteVcards(cards);
  ContactFile file = ReadVcards(vcf);
  EXPECT_TRUE(file.Problems.empty());
  ExpectSameCards(file.Contacts, cards);
}

TEST(ContactsRoundTrip, CsvGivesBackEveryField) {
  const std::vector<CardRecord> cards = FixtureCards();
  ContactFile file = ReadCsvContacts(WriteCsvCards(cards));
  EXPECT_TRUE(file.Problems.empty());
  ExpectSameCards(file.Contacts, cards);
}

TEST(ContactsRoundTrip, RandomCardsInBothFormats) {
  const std::vector<CardRecord> cards = RandomCards(300);
  ExpectSameCards(ReadVcards(WriteVcards(cards)).Contacts, cards);
  ExpectSameCards(ReadCsvContacts(WriteCsvCards(cards)).Contacts, cards);
}

TEST(ContactsRoundTrip, ImportIntoAnEmptyStoreGivesBackTheCards) {
  const std::vector<CardRecord> cards = FixtureCards();
  for (const bool csv : {false, true}) {
    SCOPED_TRACE(csv ? "csv" : "vcard");
    TempDir dir;
    Store store(HostFileSystem());
    CreateStore(store, kDataFileName, kIndexFileName);
    const std::string text = csv ? WriteCsvCards(cards) : WriteVcards(cards);
    ContactFile file = csv ? ReadCsvContacts(text) : ReadVcards(text);
    for (ImportedContact& c : file.Contacts) AddCard(store, c.Card);
    std::vector<std::string> stored;
    CardRecord card;
    FirstCard(store, card);
    for (std::int32_t i = 0; i < EntryCount(store.Index()); ++i) {
      stored.push_back(Texts(card));
      NextCard(store, card);
    }
    std::vector<std::string> want;
    for (const CardRecord& c : cards) want.push_back(Texts(c));
    std::sort(stored.begin(), stored.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(stored, want);
    CloseStore(store);
  }
}

TEST(VcardWrite, LinesAreFoldedEscapedAndEndedByCrLf) {
  CardRecord c = BlankCardRecord();
  c.LastName = "M\x81ller, Jr;";
  c.FirstName = "\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82";
  c.Notes[0] = std::string(34, 'x');
  c.Notes[1] = std::string(34, 'y');
  c.Notes[2] = std::string(34, 'z');
  SetPhone(c, 0, "555-0100", "work");
  SetPhone(c, 1, "555-0101", "toll free");
  const std::string vcf = WriteVcards(std::vector<CardRecord>{c});
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < vcf.size()) {
    const std::size_t end = vcf.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = vcf.substr(start, end - start);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_LE(line.size(), 75u) << line;
    // A line never starts with a UTF-8 continuation byte after the
    // folding blank: no character is split.
    if (line.size() > 1 && line[0] == ' ') {
      EXPECT_NE(static_cast<unsigned char>(line[1]) & 0xC0, 0x80);
    }
    lines.push_back(line);
    start = end + 2;
  }
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "BEGIN:VCARD");
  EXPECT_EQ(lines[1], "VERSION:4.0");
  EXPECT_EQ(lines[2], "PRODID:-//QUENDIREX//QDEX 2.11//EN");
  EXPECT_EQ(lines.back(), "END:VCARD");
  EXPECT_EQ(lines[3], "UID:" + CardUid(c, 1));
  EXPECT_EQ(lines[4].substr(0, 17), "N:M\xC3\xBCller\\, Jr\\;;");
  EXPECT_NE(vcf.find("\r\nTEL;TYPE=work:555-0100\r\n"), std::string::npos);
  // A label that means no standard type is its group's X-ABLabel.
  EXPECT_NE(vcf.find("\r\nitem1.TEL:555-0101\r\nitem1.X-ABLabel:toll free\r\n"), std::string::npos);
  // The notes are one NOTE property, folded: unfolded it holds the lines.
  std::string unfolded;
  for (const std::string& l : lines) unfolded += l[0] == ' ' ? l.substr(1) : "\n" + l;
  EXPECT_NE(unfolded.find("\nNOTE:" + std::string(34, 'x') + "\\n" + std::string(34, 'y') + "\\n" +
                          std::string(34, 'z') + "\n"),
            std::string::npos);
  // The twenty two-byte letters fill FN past 75 octets.
  EXPECT_NE(unfolded.find("\nFN:" + Cp437ToUtf8(c.FirstName.View()) + " M"), std::string::npos);
}

// A file that another version of ours wrote is read back as exactly as
// one of this version; other programs' files get the guesses.
TEST(VcardRead, OurOwnFilesAreReadExactlyWhateverVersionWroteThem) {
  struct Case {
    const char* ProductId;
    bool Exact;
  };
  const Case cases[] = {
      {"-//QUENDIREX//QDEX 2.11//EN", true},
      {"-//QUENDIREX//QDEX 2.00//EN", true},
      {"-//Apple Inc.//iPhone OS 17.0//EN", false},
      {"-//QUENDIREX", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ProductId);
    // An exact reading keeps the label's words as they stand; a guessing
    // one drops "pref".
    const ContactFile file =
        ReadVcards(std::string("BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:") + c.ProductId +
                   "\r\nN:Doe;Jane;;;\r\nTEL;TYPE=pref:555\r\nEND:VCARD\r\n");
    ASSERT_EQ(file.Contacts.size(), 1u);
    EXPECT_EQ(file.Contacts[0].Card.Phones[0].Label.Str(), c.Exact ? "pref" : "");
  }
}

TEST(CsvWrite, HeaderRowAndQuotingOnlyWhereNeeded) {
  CardRecord c = BlankCardRecord();
  c.LastName = "Smith, Jr";
  c.FirstName = "Ann";
  c.CareOf = "say \"hi\"";
  c.Address1 = " lead";
  SetPhone(c, 0, "555-0100", "home");
  c.Date = MakePackedDate(1989, 3, 15);
  const std::string csv = WriteCsvCards(std::vector<CardRecord>{c});
  EXPECT_EQ(csv,
            "Last Name,First Name,c/o,Address 1,Address 2,City,State,ZIP,Phone 1,Label 1,Phone 2,"
            "Label 2,Phone 3,Label 3,Phone 4,Label 4,Note 1,Note 2,Note 3,Note 4,Note 5,Note 6,"
            "Note 7,Date\r\n"
            "\"Smith, Jr\",Ann,\"say \"\"hi\"\"\",\" lead\",,,,,555-0100,home,,,,,,,,,,,,,,"
            "1989-03-15\r\n");
}

// What another program makes of our export: python3-vobject parses it and
// prints each card's names and numbers.
std::string Python() {
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

TEST(VcardWrite, AnotherVcardReaderReadsOurExport) {
  int status = 0;
  RunCommand(Python() + " -c 'import vobject' 2>/dev/null", status);
  if (status != 0) GTEST_SKIP() << "python3-vobject is not installed";
  TempDir dir;
  std::vector<CardRecord> cards = FixtureCards();
  cards.erase(cards.begin() + 2);  // control glyphs say nothing here
  {
    std::ofstream vcf(dir.File("export.vcf"), std::ios::binary);
    vcf << WriteVcards(cards);
    std::ofstream py(dir.File("read.py"));
    py << "import sys, vobject\n"
          "text = open(sys.argv[1], encoding='utf-8', newline='').read()\n"
          "for card in vobject.readComponents(text):\n"
          "    n = card.n.value\n"
          "    org = card.org.value[0] if 'org' in card.contents else ''\n"
          "    tels = [t.value for t in card.contents.get('tel', [])]\n"
          "    sys.stdout.write('|'.join([card.uid.value, card.fn.value, n.family, n.given, org]\n"
          "                              + tels) + '\\n')\n";
  }
  const std::string out = RunCommand("PYTHONIOENCODING=utf-8 " + Python() + " " +
                                         dir.File("read.py") + " " + dir.File("export.vcf"),
                                     status);
  ASSERT_EQ(status, 0) << out;
  std::string want;
  VcardUids uids;
  for (const CardRecord& c : cards) {
    std::string first = Cp437ToUtf8(c.FirstName.View());
    std::string last = Cp437ToUtf8(c.LastName.View());
    // A firm has its name as FN and ORG, and an empty N.
    const bool firm = first.empty() && !last.empty();
    std::string line =
        uids.Next(c) + "|" + first + (first.empty() || last.empty() ? "" : " ") + last;
    line.append("|").append(firm ? "" : last).append("|").append(first);
    line.append("|").append(firm ? last : Cp437ToUtf8(c.CareOf.View()));
    int used = 0;
    for (int k = 0; k < kPhoneCount; ++k) {
      if (!c.Phones[k].Number.Empty() || !c.Phones[k].Label.Empty()) used = k + 1;
    }
    for (int k = 0; k < used; ++k) {
      line.push_back('|');
      line.append(Cp437ToUtf8(c.Phones[k].Number.View()));
    }
    want += line + "\n";
  }
  EXPECT_EQ(out, want);
}

}  // namespace
}  // namespace qdex::test
