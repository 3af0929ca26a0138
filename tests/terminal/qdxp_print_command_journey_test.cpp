// QDXP in tmux with a print command that never reads: a real termination
// signal ends the waiting program at once, with the terminal given back.
// And QDEX_PRINT_TEXT=utf-8: plain text reaching a file and a command.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/files.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace qdex::test {
namespace {

TEST(QdxpPrintCommandJourney, TerminationWhileWaitingForTheCommandEndsTheRun) {
  if (TmuxSession::TmuxProgram().empty()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession session;
  Store store(HostFileSystem());
  CreateStore(store, session.DataFile(kDataFileName), session.DataFile(kIndexFileName));
  CardRecord card = BlankCardRecord();
  card.LastName = "Adams";
  AddCard(store, card);
  CloseStore(store);
  // Long past every wait below: only the program's own end stops it.
  session.SetEnv("QDEX_PRN", "|exec /bin/sleep 120");
  // qdxp tells of a command that takes nothing after a second of its
  // clock, which runs five times as fast.
  session.SetClockRate(5);

  session.Start(TmuxSession::BuiltProgram("qdxp"));
  ASSERT_TRUE(session.WaitForText(20, 2, "      QUENDIREX Printing Utility"));
  // The end of the run: the printer reset waits for the command.
  session.Press("Escape");
  ASSERT_TRUE(session.WaitForText(
      1, 25, "Print command of PRN is not taking the output -- ESC cancels the print job"));
  session.Signal(SIGTERM);
  EXPECT_EQ(session.WaitForExit(5000), 128 + SIGTERM);
  ASSERT_TRUE(session.WaitForAnywhere(std::string(TmuxSession::kEndMarker)));
  const PaneModes modes = session.Modes();
  EXPECT_FALSE(modes.AlternateScreen);
  EXPECT_TRUE(modes.CursorVisible);
  EXPECT_FALSE(modes.KeypadMode);
  EXPECT_FALSE(modes.CursorKeysMode);
}

struct PlainDestination {
  const char* Name;
  bool Command;  // "|cat > FILE" instead of FILE itself
};

class PlainTextJourney : public ::testing::TestWithParam<PlainDestination> {};

TEST_P(PlainTextJourney, AbbreviatedPrintArrivesAsUtf8Text) {
  if (TmuxSession::TmuxProgram().empty()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession session;
  Store store(HostFileSystem());
  CreateStore(store, session.DataFile(kDataFileName), session.DataFile(kIndexFileName));
  for (const char* last : {"\x8Fngstr\x94m", "Adams"}) {
    CardRecord card = BlankCardRecord();
    card.LastName = last;
    card.Notes[1] = "\xC9\xCD\xBB";
    AddCard(store, card);
  }
  CloseStore(store);
  const std::string out = session.DataFile("printed.txt");
  session.SetEnv("QDEX_PRINT_TEXT", "utf-8");
  session.SetEnv("QDEX_PRN", GetParam().Command ? "|cat > '" + out + "'" : out);

  session.Start(TmuxSession::BuiltProgram("qdxp"));
  ASSERT_TRUE(session.WaitForText(20, 2, "      QUENDIREX Printing Utility"));
  session.Press("a");
  ASSERT_TRUE(session.WaitForText(1, 3, "Print job finished -- press any key..."));
  session.Press("x");
  ASSERT_TRUE(session.WaitForText(28, 11, "  Full Directory Print  "));
  session.Press("Escape");
  EXPECT_EQ(session.WaitForExit(), 0);

  std::ifstream in(out, std::ios::binary);
  const std::string printed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The book layout's upper-cased names and the note's frame as UTF-8, the
  // line ends as ever, and not one printer code.
  EXPECT_NE(printed.find("       ADAMS"), std::string::npos) << printed;
  EXPECT_NE(printed.find("       \xC3\x85NGSTR\xC3\x96M"), std::string::npos) << printed;
  EXPECT_NE(printed.find(" | \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\r\n"), std::string::npos)
      << printed;
  EXPECT_EQ(printed.find('\x1B'), std::string::npos);
  EXPECT_EQ(printed.find_first_of("\x0E\x0F"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Destinations, PlainTextJourney,
                         ::testing::Values(PlainDestination{"File", false},
                                           PlainDestination{"Command", true}),
                         [](const auto& case_info) { return std::string(case_info.param.Name); });

}  // namespace
}  // namespace qdex::test
