// A phone's contacts merged in tmux: qdmerge contacts.vcf asks about the
// one contact already in the store, reports the card that lost text, and
// qdex then shows the imported cards. The same store answers qdex
// --export and --lookup with no terminal at all.

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/files.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace qdex::test {
namespace {

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Runs a command without a terminal: standard input from /dev/null.
// A command of the test run, with nothing in and its errors left out.
std::string RunQuietCommand(const std::string& command, int& status) {
  return RunCommand(command + " </dev/null 2>/dev/null", status);
}

struct ContactsJourney : ::testing::Test {
  void SetUp() override {
    if (TmuxSession::TmuxProgram().empty()) GTEST_SKIP() << "tmux is not installed";
    for (const char* program : {"qdmerge", "qdex"}) {
      ASSERT_EQ(::access(TmuxSession::BuiltProgram(program).c_str(), X_OK), 0)
          << program << " is not built";
    }
  }
  TmuxSession session;
};

TEST_F(ContactsJourney, VcardMergedWithOneDuplicateThenShownInQdex) {
  {
    Store store(HostFileSystem());
    CreateStore(store, session.DataFile("QDEX.DAT"), session.DataFile("QDEX.IDX"));
    CardRecord card = BlankCardRecord();
    card.LastName = "Smith";
    card.FirstName = "John";
    card.Notes[0] = "the stored card";
    AddCard(store, card);
    CloseStore(store);
  }
  std::ofstream(session.DataFile("contacts.vcf"), std::ios::binary)
      << "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;John\r\nTEL;CELL:079 555 12 12\r\n"
         "NOTE:the phone's card\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Andersson;Åsa;;;\r\n"
         "TEL;TYPE=work:+46 8 123 456 78\r\nNOTE:likes \xE2\x98\x95\r\nEND:VCARD\r\n";

  session.Start(TmuxSession::BuiltProgram("qdmerge"), {"contacts.vcf"});
  ASSERT_TRUE(session.WaitForText(25, 24, "ESC for neither, or RETURN for both: "));
  const Screen& dialogue = session.LastScreen();
  EXPECT_EQ(dialogue.Text(11, 15, 16), "the stored card ");
  EXPECT_EQ(dialogue.Text(50, 15, 15), "the phone's car");
  session.Type("b");
  ASSERT_EQ(session.WaitForExit(), 0);
  ASSERT_TRUE(session.WaitForText(1, 1, "QDMERGE completed."));
  ASSERT_TRUE(session.WaitForAnywhere("1 card lost text"));
  EXPECT_TRUE(session.LastScreen().Contains("Andersson, \xC3\x85sa: replaced Notes"))
      << session.LastScreen().Dump();

  session.Start(TmuxSession::BuiltProgram("qdex"));
  // Å takes two bytes of the padded text.
  ASSERT_TRUE(session.WaitUntil(
      [](const Screen& s) {
        return s.Text(11, 2, 27) == Padded("Andersson", 27) &&
               s.Text(11, 3, 27) == Padded("\xC3\x85sa", 28) &&
               s.Text(11, 15, 27) == Padded("likes ?", 27);
      },
      "the imported card of Andersson"));
  session.Press("S-F10");
  EXPECT_EQ(session.WaitForExit(), 0);

  const std::string in_dir =
      "cd '" + session.DataFile("") + "' && PATH= " + TmuxSession::BuiltProgram("qdex");
  int status = 0;
  EXPECT_EQ(RunQuietCommand(in_dir + " --lookup 0041795551212", status),
            "Smith, John\t079 555 12 12\tcell\n");
  EXPECT_EQ(WEXITSTATUS(status), 0);
  RunQuietCommand(in_dir + " --lookup 0041795551213", status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string csv = RunQuietCommand(in_dir + " --export csv", status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(csv.starts_with("Last Name,First Name,")) << csv;
  EXPECT_NE(csv.find("\r\nAndersson,\xC3\x85sa,"), std::string::npos) << csv;
  RunQuietCommand(in_dir + " --export", status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

// A report longer than the screen: the first page waits below the closing
// line, and when qdmerge has ended the last page stands in the terminal
// with the closing line still on top.
TEST_F(ContactsJourney, LongReportIsPagedAndStaysInViewAfterTheEnd) {
  std::string csv = "First Name,Last Name,Notes\r\n";
  for (int i = 0; i < 40; ++i) csv += ",,a note\r\n";
  for (int i = 0; i < 30; ++i) {
    csv += "Ann," + std::to_string(i + 10) + "Wolfeschlegelsteinhausenbergerdorff,\r\n";
  }
  std::ofstream(session.DataFile("long.csv"), std::ios::binary) << csv;

  session.Start(TmuxSession::BuiltProgram("qdmerge"), {"long.csv"});
  ASSERT_TRUE(session.WaitForText(1, 25, "Press any key for more, or ESC to end the report..."));
  const Screen& first = session.LastScreen();
  EXPECT_EQ(first.Text(1, 1, 18), "QDMERGE completed.");
  EXPECT_EQ(first.Text(1, 2, 39), "40 contacts without a name passed over,");
  session.Press("Enter");
  ASSERT_EQ(session.WaitForExit(), 0);
  ASSERT_TRUE(session.WaitForText(1, 1, "QDMERGE completed."));
  EXPECT_TRUE(session.LastScreen().Contains("39Wolfeschlegelsteinhausen"))
      << session.LastScreen().Dump();
}

// qdex --export vcard-dir from a script, the built program run without a
// terminal: the files written and the exit code; a link planted at a
// card's file left alone and the exit code 1.
TEST(VcardDirectoryScript, ExportWritesTheFilesAndSaysWhenItLeftOneAlone) {
  const std::string qdex = TmuxSession::BuiltProgram("qdex");
  ASSERT_EQ(::access(qdex.c_str(), X_OK), 0) << "qdex is not built";
  TempDir dir;
  {
    Store store(HostFileSystem());
    CreateStore(store, dir.File("QDEX.DAT"), dir.File("QDEX.IDX"));
    for (const char* name : {"Adams", "Baker"}) {
      CardRecord card = BlankCardRecord();
      card.LastName = name;
      card.FirstName = "Ann";
      AddCard(store, card);
    }
    CloseStore(store);
  }
  const std::string in_dir = "cd '" + dir.Path() + "' && PATH= " + qdex;
  int status = 0;
  EXPECT_EQ(RunQuietCommand(in_dir + " --export vcard-dir book", status),
            "book: 2 written, 0 unchanged, 0 removed\n");
  EXPECT_EQ(WEXITSTATUS(status), 0);
  Directory book;
  ASSERT_EQ(book.Open(dir.File("book")), 0);
  std::vector<DirectoryEntry> files;
  ASSERT_EQ(book.List(files), 0);
  ASSERT_EQ(files.size(), 2u);
  for (const DirectoryEntry& f : files) EXPECT_TRUE(f.Name.starts_with("qdex-")) << f.Name;

  ASSERT_EQ(::unlink(dir.File("book/" + files[0].Name).c_str()), 0);
  std::ofstream(dir.File("victim")) << "precious";
  ASSERT_EQ(::symlink("../victim", dir.File("book/" + files[0].Name).c_str()), 0);
  EXPECT_EQ(RunQuietCommand(in_dir + " --export vcard-dir book", status),
            "book: 0 written, 1 unchanged, 0 removed\n");
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream victim(dir.File("victim"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "precious");
}

}  // namespace
}  // namespace qdex::test
