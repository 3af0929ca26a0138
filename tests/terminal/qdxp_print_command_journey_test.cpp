// QDXP in tmux with a print command that never reads: a real termination
// signal ends the waiting program at once, with the terminal given back.

#include <gtest/gtest.h>
#include <signal.h>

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

}  // namespace
}  // namespace qdex::test
