// QDMERGE DIR: a vCard directory (one file per contact, as our export and
// vdirsyncer keep it) merged as one contact file, its files in name order,
// the memory budget that of all of them, each report line naming its file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "contacts/vcard.h"
#include "contacts/vcard_dir.h"
#include "merge/contact_source.h"
#include "tests/merge/merge_fixture.h"

namespace qdex::test {
namespace {

constexpr std::uint16_t kToday = kMergeDay.Value;

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ScreenText(const Console& con) {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += ScreenRow(con, row) + "\n";
  return text;
}

std::string Card(const std::string& last, const std::string& first, const std::string& note) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + last + ";" + first + ";;;\r\nNOTE:" + note +
         "\r\nEND:VCARD\r\n";
}

std::string Texts(const CardRecord& card) {
  std::string out;
  for (int i = 0; i < kTextFieldCount; ++i) {
    out += std::string(CardTextView(card, StoredField(i))) + "|";
  }
  return out;
}

class ContactDirMergeTest : public MergeTest {};

TEST_F(ContactDirMergeTest, EveryVcfFileOfTheDirectoryIsMergedAndReportedByName) {
  MakeTarget({{"Smith", "John", "card A"}});
  dir.MakeDir("book");
  // Read in name order: a.vcf's Baker comes before b.vcf's, so that with
  // option i the one of b.vcf is the duplicate passed over.
  WriteText("book/b.vcf", Card("Baker", "Bob", "from b") + Card("Young", "Yves", "from b"));
  WriteText("book/a.vcf", Card("Baker", "Bob", "from a"));
  WriteText("book/C.VCF",
            "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:who is this?\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Cut;Carl;;;\r\n");
  WriteText("book/d.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:nobody\r\nEND:VCARD\r\n");
  // Neither read: not a .vcf file, and a link.
  WriteText("book/notes.txt", Card("Text", "Tom", "not read"));
  WriteText("elsewhere.vcf", Card("Link", "Lou", "not read"));
  ASSERT_EQ(::symlink("../elsewhere.vcf", "book/link.vcf"), 0);

  EXPECT_EQ(Run({"book/", "i"}), 0);

  const std::vector<StoredCard> expected = {
      {"Baker", "Bob", "from a", kToday},
      {"Cut", "Carl", "", kToday},
      {"Smith", "John", "card A", MakePackedDate(1988, 6, 1).Value},
      {"Young", "Yves", "from b", kToday}};
  EXPECT_EQ(CardsInStore(), expected);
  const std::string screen = ScreenText(con);
  EXPECT_NE(screen.find("QDMERGE completed."), std::string::npos) << screen;
  EXPECT_NE(screen.find("book/C.VCF: line 5: card without END:VCARD, read to the file's end"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("book/link.vcf: not a plain file, passed over"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("2 contacts without a name passed over, at C.VCF line 1, d.vcf line 1"),
            std::string::npos)
      << screen;
}

// Our own export, merged back into an empty store, gives the same cards.
TEST_F(ContactDirMergeTest, AnExportedDirectoryMergesBackWhole) {
  CardRecord firm = MakeCard("Acme GmbH", "", "a firm");
  firm.CareOf = "Einkauf";
  firm.Phones[0].Number = "555-0100";
  firm.Phones[0].Label = "B\x81ro";
  CardRecord person = MakeCard("Adams", "Ann", "a person");
  person.Phones[1].Number = "555-0101";
  person.Phones[1].Label = "Grandma";
  const std::vector<CardRecord> cards = {firm, person, MakeCard("Adams", "Ann", "again")};
  VcardDirExport vdir;
  ASSERT_EQ(vdir.Begin(dir.File("book"), TodayDate()), "");
  for (const CardRecord& c : cards) vdir.Add(c);
  ASSERT_TRUE(vdir.Finish().Problems.empty());
  device.Key(13);  // both cards of the same names stay

  EXPECT_EQ(Run({"book"}), 0);

  Store merged(HostFileSystem());
  OpenStore(merged, kDataFileName, kIndexFileName);
  std::vector<std::string> got;
  CardRecord card;
  FirstCard(merged, card);
  for (std::int32_t i = 0; i < EntryCount(merged.Index()); ++i) {
    got.push_back(Texts(card));
    NextCard(merged, card);
  }
  CloseStore(merged);
  std::vector<std::string> want;
  for (const CardRecord& c : cards) want.push_back(Texts(c));
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

// Each file alone is within the budget of its own size; together they
// are not within the budget of theirs, so the directory is refused.
TEST_F(ContactDirMergeTest, TheBudgetIsThatOfTheWholeDirectory) {
  dir.MakeDir("book");
  std::string many;
  for (int i = 0; i < 30000; ++i) many += "BEGIN:VCARD\nN:a\nEND:VCARD\n";
  WriteText("book/1.vcf", many);
  WriteText("book/2.vcf", many);
  ContactLimits limits;
  limits.MemoryPerByte = 1;
  limits.MemoryBase = 1024 * 1024;
  ContactSource source;
  for (const char* name : {"book/1.vcf", "book/2.vcf"}) {
    EXPECT_EQ(LoadContactFile(HostFileSystem(), name, ContactFormat::Vcard, source, limits), "");
    EXPECT_EQ(source.Contacts.size(), 30000u);
  }
  const std::string problem = LoadContactDirectory("book", source, limits);
  EXPECT_TRUE(problem.starts_with("book is too large to merge: its contacts would take more than"))
      << problem;
  EXPECT_TRUE(source.Contacts.empty());
}

TEST_F(ContactDirMergeTest, ADirectoryWithoutVcfFilesIsRefused) {
  dir.MakeDir("empty");
  WriteText("empty/readme.txt", "nothing");
  EXPECT_EQ(Run({"empty"}), 1);
  EXPECT_NE(ScreenText(con).find("ERROR -- No .vcf file in empty"), std::string::npos);
  EXPECT_FALSE(Exists(kDataFileName));
}

// A name that is a directory and a source pair alike stays the pair's.
TEST_F(ContactDirMergeTest, ASourcePairOfTheSameNameIsMergedAsBefore) {
  MakeTarget({});
  dir.MakeDir("OLD");
  WriteText("OLD/a.vcf", Card("Dir", "Dan", "from the directory"));
  MakeSource({{"Pair", "Pat", "from the pair"}});
  EXPECT_EQ(Run({"OLD"}), 0);
  const std::vector<StoredCard> expected = {{"Pair", "Pat", "from the pair", kToday}};
  EXPECT_EQ(CardsInStore(), expected);
}

}  // namespace
}  // namespace qdex::test
