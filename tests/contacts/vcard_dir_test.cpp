// A vCard directory kept by the export: a file per card named by its UID,
// written whole, left alone while its card is unchanged, removed when its
// card is gone; files that are not ours, links among them, never touched.
#include "contacts/vcard_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/contacts/contact_fixtures.h"
#include "tests/support/cards.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

constexpr CalendarDate kToday{2026, 12, 22};

std::string ReadText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// What tells one version of a file from another: its inode and its time.
struct FileVersion {
  ino_t Inode = 0;
  std::int64_t ModifiedNs = 0;
  std::string Text;
  friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

FileVersion VersionOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_mtim.tv_sec * 1'000'000'000 + st.st_mtim.tv_nsec, ReadText(path)};
}

// Every name in the directory, and whether it is a link.
std::map<std::string, bool> Listing(const std::string& path) {
  Directory dir;
  EXPECT_EQ(dir.Open(path), 0);
  std::vector<DirectoryEntry> entries;
  EXPECT_EQ(dir.List(entries), 0);
  std::map<std::string, bool> names;
  for (const DirectoryEntry& e : entries) {
    struct stat st;
    ::lstat((path + "/" + e.Name).c_str(), &st);
    names[e.Name] = S_ISLNK(st.st_mode);
  }
  return names;
}

class VcardDirTest : public ::testing::Test {
 protected:
  VcardDirReport Export(const std::vector<CardRecord>& cards) {
    VcardDirExport vdir;
    EXPECT_EQ(vdir.Begin(book, kToday), "");
    for (const CardRecord& c : cards) vdir.Add(c);
    return vdir.Finish();
  }
  std::string FileOf(const CardRecord& card, int place = 1) const {
    return book + "/" + CardUid(card, place) + ".vcf";
  }
  std::string VcardOf(const CardRecord& card, int place = 1) const {
    std::string text;
    AppendVcard(text, card, kToday, CardUid(card, place));
    return text;
  }

  TempDir dir;
  std::string book = dir.Path() + "/book";
};

TEST_F(VcardDirTest, WrittenChangedAndWrittenAgain) {
  CardRecord adams = MakeCard("Adams", "Ann", "first note");
  const CardRecord smith = MakeCard("Smith", "John", "one");
  const CardRecord smith_too = MakeCard("Smith", "John", "the other");
  const CardRecord firm = MakeCard("Acme GmbH", "");
  // The directory is made when it is missing.
  const VcardDirReport first = Export({adams, smith, smith_too, firm});
  EXPECT_EQ(first.Written, 4);
  EXPECT_EQ(first.Unchanged, 0);
  EXPECT_EQ(first.Removed, 0);
  EXPECT_TRUE(first.Problems.empty());
  EXPECT_EQ(ReadText(FileOf(adams)), VcardOf(adams));
  EXPECT_EQ(ReadText(FileOf(smith, 1)), VcardOf(smith, 1));
  EXPECT_EQ(ReadText(FileOf(smith_too, 2)), VcardOf(smith_too, 2));
  EXPECT_EQ(ReadText(FileOf(firm)), VcardOf(firm));

  // Files that are not ours: another program's card, a text, a file with a
  // name of our form but not our text, and a link of our form to a file of
  // ours elsewhere.
  const std::string foreign_card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:x\r\nFN:X\r\nEND:VCARD\r\n";
  WriteText(book + "/friend.vcf", foreign_card);
  WriteText(book + "/notes.txt", "keep me");
  const std::string look_alike = book + "/qdex-0123456789abcdef-1.vcf";
  WriteText(look_alike, foreign_card);
  const std::string elsewhere = dir.File("elsewhere.vcf");
  WriteText(elsewhere, VcardOf(MakeCard("Link", "Target")));
  const std::string link = book + "/" + CardUid(MakeCard("Link", "Target"), 1) + ".vcf";
  ASSERT_EQ(::symlink(elsewhere.c_str(), link.c_str()), 0);
  const std::map<std::string, bool> foreign = {{"friend.vcf", false},
                                               {"notes.txt", false},
                                               {"qdex-0123456789abcdef-1.vcf", false},
                                               {link.substr(book.size() + 1), true}};

  const FileVersion smith_before = VersionOf(FileOf(smith, 1));
  const FileVersion smith_too_before = VersionOf(FileOf(smith_too, 2));
  adams.Notes[0] = "changed note";
  const VcardDirReport second = Export({adams, smith, smith_too});
  EXPECT_EQ(second.Written, 1);
  EXPECT_EQ(second.Unchanged, 2);
  EXPECT_EQ(second.Removed, 1);
  EXPECT_TRUE(second.Problems.empty()) << second.Problems.front();

  EXPECT_EQ(ReadText(FileOf(adams)), VcardOf(adams));
  EXPECT_EQ(VersionOf(FileOf(smith, 1)), smith_before);
  EXPECT_EQ(VersionOf(FileOf(smith_too, 2)), smith_too_before);
  EXPECT_FALSE(Exists(FileOf(firm)));
  // Nothing else is there but the foreign files, as they were; no file
  // half written is left behind.
  std::map<std::string, bool> want = foreign;
  for (const std::string& f : {FileOf(adams), FileOf(smith, 1), FileOf(smith_too, 2)}) {
    want[f.substr(book.size() + 1)] = false;
  }
  EXPECT_EQ(Listing(book), want);
  EXPECT_EQ(ReadText(book + "/friend.vcf"), foreign_card);
  EXPECT_EQ(ReadText(look_alike), foreign_card);
  EXPECT_EQ(ReadText(book + "/notes.txt"), "keep me");
  EXPECT_EQ(ReadText(elsewhere), VcardOf(MakeCard("Link", "Target")));
}

// What stands at the name of a card's file and is not ours stays, and the
// card is reported rather than written through it.
TEST_F(VcardDirTest, WhatIsNotOursAtACardsNameIsLeftAlone) {
  const CardRecord card = MakeCard("Adams", "Ann");
  const CardRecord other = MakeCard("Brown", "Bob");
  struct Case {
    const char* What;
    bool Link;
  };
  for (const Case c :
       {Case{"a link to another file", true}, Case{"another program's file", false}}) {
    SCOPED_TRACE(c.What);
    TempDir case_dir;
    book = case_dir.Path() + "/book";
    ASSERT_EQ(::mkdir(book.c_str(), 0700), 0);
    const std::string victim = case_dir.File("victim");
    WriteText(victim, "precious");
    if (c.Link) {
      ASSERT_EQ(::symlink(victim.c_str(), FileOf(card).c_str()), 0);
    } else {
      WriteText(FileOf(card), "precious");
    }
    const VcardDirReport report = Export({card, other});
    EXPECT_EQ(report.Written, 1);
    ASSERT_EQ(report.Problems.size(), 1u);
    EXPECT_EQ(report.Problems[0], FileOf(card) +
                                      " is not a file of ours: left alone, card Adams, Ann not "
                                      "written");
    EXPECT_EQ(ReadText(victim), "precious");
    EXPECT_EQ(ReadText(FileOf(card)), "precious");
    EXPECT_EQ(Listing(book).at(FileOf(card).substr(book.size() + 1)), c.Link);
    EXPECT_EQ(ReadText(FileOf(other)), VcardOf(other));
  }
}

TEST_F(VcardDirTest, ADirectoryThatCannotBeOpenedIsSaidSo) {
  WriteText(book, "a file, not a directory");
  VcardDirExport vdir;
  EXPECT_EQ(vdir.Begin(book, kToday), "cannot open the directory " + book + ": Not a directory");
  EXPECT_EQ(ReadText(book), "a file, not a directory");
}

TEST(VcardDir, PathsInADirectoryHaveOneSlash) {
  EXPECT_EQ(PathInDirectory("book", "a.vcf"), "book/a.vcf");
  EXPECT_EQ(PathInDirectory("book/", "a.vcf"), "book/a.vcf");
  EXPECT_EQ(PathInDirectory("/", "a.vcf"), "/a.vcf");
}

TEST(VcardDir, OurFilesAreKnownByNameUidAndProductId) {
  const std::string uid = "qdex-0123456789abcdef-1";
  const std::string ours =
      "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//QUENDIREX//QDEX 2.00//EN\r\nUID:" + uid +
      "\r\nN:A;B;;;\r\nEND:VCARD\r\n";
  struct Case {
    std::string Name;
    std::string Text;
    bool Ours;
  };
  const Case cases[] = {
      {uid + ".vcf", ours, true},
      {uid + ".VCF", ours, false},
      {uid + ".vcf.bak", ours, false},
      {"qdex-0123456789abcdef-2.vcf", ours, false},  // another UID inside
      {"friend.vcf", ours, false},
      {uid + ".vcf", "BEGIN:VCARD\r\nUID:" + uid + "\r\nEND:VCARD\r\n", false},  // no PRODID
      {uid + ".vcf", "BEGIN:VCARD\r\nPRODID:-//QUENDIREX//QDEX 2.11//EN\r\nEND:VCARD\r\n", false},
      {uid + ".vcf", "BEGIN:VCARD\r\nPRODID:-//QUENDIREX//\r\nNOTE:UID:" + uid + "\r\n", false},
      {uid + ".vcf", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsOurCardFile(c.Name, c.Text), c.Ours) << c.Name << "\n" << c.Text;
  }
}

}  // namespace
}  // namespace qdex::test
