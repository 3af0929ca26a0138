// From QDEX's F9 into QDXP in tmux: the options dialogue, an abbreviated
// print to a file, and back to QDEX with the date of the print run stored.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "store/header.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace qdex::test {
namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct QdxpJourney : ::testing::Test {
  void SetUp() override {
    if (TmuxSession::TmuxProgram().empty()) GTEST_SKIP() << "tmux is not installed";
    Store store(HostFileSystem());
    CreateStore(store, session.DataFile(kDataFileName), session.DataFile(kIndexFileName));
    for (const char* name : {"Adams", "Baker", "Barton"}) {
      CardRecord card = BlankCardRecord();
      card.LastName = name;
      AddCard(store, card);
    }
    CloseStore(store);
    session.SetEnv("QDEX_PRN", session.DataFile("printed.txt"));
  }
  TmuxSession session;
};

TEST_F(QdxpJourney, FromF9ThroughAPrintToAFileAndBack) {
  session.Start(TmuxSession::BuiltProgram("qdex"));
  ASSERT_TRUE(session.WaitForText(3, 2, "L Name: Adams"));
  session.Press("F9");
  ASSERT_TRUE(session.WaitForText(20, 2, "      QUENDIREX Printing Utility"));
  EXPECT_TRUE(session.WaitForText(28, 11, "  Full Directory Print  "));
  EXPECT_EQ(session.LastScreen().Attr(30, 11), 0x70);

  // The options: PRN, then CARD, the rest as they are.
  session.Press("c");
  ASSERT_TRUE(session.WaitForText(1, 3, "Print device: PRN"));
  session.Press("Enter");
  session.Type(" ");
  ASSERT_TRUE(session.WaitForText(15, 4, "CARD"));
  for (int i = 0; i < 7; ++i) session.Press("Enter");
  ASSERT_TRUE(session.WaitForText(10, 19, "Changes will be effective for this session only"));
  session.Press("Enter");

  ASSERT_TRUE(session.WaitForText(20, 4, "             Version 2.01"));
  session.Press("a");
  ASSERT_TRUE(session.WaitForText(1, 3, "Print job finished -- press any key..."));
  EXPECT_TRUE(session.LastScreen().Contains("Printing pages for A... 1 page."));
  EXPECT_TRUE(session.LastScreen().Contains("Printing pages for B... 1 page."));
  session.Press("x");
  ASSERT_TRUE(session.WaitForText(28, 11, "  Full Directory Print  "));
  session.Press("Escape");

  ASSERT_TRUE(session.WaitForText(3, 2, "L Name: Adams"));
  const std::string printed = FileText(session.DataFile("printed.txt"));
  // Card layout: the bold upper-cased last names, a date line per page, the
  // printer reset and a carriage return at the end.
  EXPECT_NE(printed.find("       \x1BG"
                         "ADAMS\x1BH\r\n"),
            std::string::npos);
  EXPECT_NE(printed.find("       \x1BG"
                         "BARTON\x1BH\r\n"),
            std::string::npos);
  EXPECT_EQ(printed.substr(printed.size() - 3), "\x1B@\r");
  // The programs run on the test day (faketime): each page's date line.
  EXPECT_NE(printed.find("\r\n" + std::string(55, ' ') + "3/15/1989\r\n"), std::string::npos);

  const std::string header = FileText(session.DataFile(kDataFileName)).substr(0, kHeaderSize);
  const std::uint16_t today = TodayPacked().Value;
  EXPECT_EQ(static_cast<std::uint8_t>(header[header_offset::LastPrintDate]), today & 0xFF);
  EXPECT_EQ(static_cast<std::uint8_t>(header[header_offset::LastPrintDate + 1]), today >> 8);
  // The options of the run are not stored: the format is still BOOK.
  EXPECT_EQ(header[header_offset::PrintOptions], 1);

  session.Press("S-F10");
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST_F(QdxpJourney, APrintDeviceThatCannotBeOpenedEndsTheRunWithItsMessage) {
  session.SetEnv("QDEX_PRN", session.DataFile("no-such-directory/printer"));
  const std::string before = FileText(session.DataFile(kDataFileName));
  session.Start(TmuxSession::BuiltProgram("qdxp"));
  EXPECT_EQ(session.WaitForExit(), 1);
  ASSERT_TRUE(session.WaitForAnywhere("ERROR:  Unable to open print device PRN"));
  EXPECT_TRUE(session.LastScreen().Contains("Aborting..."));
  // No date is stored: the data file is as it was.
  EXPECT_EQ(FileText(session.DataFile(kDataFileName)), before);
}

}  // namespace
}  // namespace qdex::test
