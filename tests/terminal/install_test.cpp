// `make install` into a scratch DESTDIR: the installed qdex runs from there,
// answers --version and finds its installed help with F1; `make uninstall`
// takes every file away again.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace qdex::test {
namespace {

namespace fs = std::filesystem;

// Installs into a temporary directory with make, tries the installed tree and uninstalls it again,
// all in one test because each stage needs the one before. Shell runs the commands and leaves
// their output in a file, which Slurp reads back for comparisons and failure messages. The
// terminal part has its own scope, so its session is gone before the uninstall.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Nothing can be escaped inside single quotes, so a quote in the text closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a shell command with its output in log; its exit status.
int Shell(const std::string& command, const fs::path& log) {
  // The redirection truncates the log, so it holds the last command only; std::system returns a
  // wait status, which is decoded below, with -1 for anything but a normal exit.
  const int status = std::system((command + " > " + Quote(log) + " 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<fs::path> FilesUnder(const fs::path& root) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Directories are passed over, so empty ones do not count as leftovers.
    if (!entry.is_directory()) files.push_back(entry.path());
  }
  return files;
}

TEST(InstallTest, InstalledQdexRunsAndFindsItsHelp) {
  if (TmuxSession::TmuxProgram().empty()) GTEST_SKIP() << "tmux is not installed";
  TempDir scratch;
  const fs::path dest = scratch.File("dest");
  const fs::path log = scratch.File("make.log");
  const std::string make = "make -s -C " + Quote(QDEX_SOURCE_DIR) +
                           " BUILD=" + Quote(QDEX_BUILD_DIR) + " DESTDIR=" + Quote(dest) +
                           " PREFIX=/opt/quendirex";
  ASSERT_EQ(Shell(make + " install", log), 0) << Slurp(log);

  // Without a leading slash: appending an absolute path would replace dest instead of extending
  // it.
  const fs::path prefix = dest / "opt/quendirex";
  const fs::path qdex = prefix / "bin/qdex";
  ASSERT_TRUE(fs::exists(qdex)) << Slurp(log);
  EXPECT_EQ(Slurp(prefix / "share/quendirex/QDEX.HLP"),
            Slurp(TmuxSession::BuiltFile("share/quendirex/QDEX.HLP")));
  for (const char* page :
       {"man1/qdex.1", "man1/qdxp.1", "man1/qdmerge.1", "man1/qdexinst.1", "man5/quendirex.5"}) {
    EXPECT_TRUE(fs::exists(prefix / "share/man" / page)) << page;
  }
  for (const char* other : {"qdxp", "qdmerge", "qdexinst"}) {
    EXPECT_EQ(fs::exists(prefix / "bin" / other), fs::exists(TmuxSession::BuiltProgram(other)))
        << other << " is installed exactly when it is built";
  }

  const fs::path version = scratch.File("version.txt");
  ASSERT_EQ(Shell(Quote(qdex) + " --version", version), 0);
  EXPECT_EQ(Slurp(version), "qdex (QUENDIREX) 2.11\n");

  // The help text is neither in the data directory nor along PATH: only
  // beside the installed program.
  std::string first_line;
  {
    std::ifstream help(prefix / "share/quendirex/QDEX.HLP", std::ios::binary);
    std::getline(help, first_line);
    // getline keeps the carriage return of a CR LF line end, and Row drops trailing blanks, so
    // both are cut here to make the two comparable.
    while (!first_line.empty() && (first_line.back() == '\r' || first_line.back() == ' ')) {
      first_line.pop_back();
    }
  }
  ASSERT_FALSE(first_line.empty());
  {
    TmuxSession session;
    session.Start(qdex.string());
    ASSERT_TRUE(session.WaitForAnywhere("DATA FILE IS EMPTY"));
    session.Press("F1");
    ASSERT_TRUE(session.WaitUntil(
        [&](const Screen& s) {
          // Row 1 holds at most the pane's 80 columns, so a longer line is compared by its start.
          return s.Row(1) == first_line.substr(0, 80) && s.Contains("ESC to leave Help");
        },
        "the installed help's first page"));
    session.Press("Escape");
    ASSERT_TRUE(session.WaitForAnywhere("DATA FILE IS EMPTY"));
    session.Press("S-F10");
    ASSERT_EQ(session.WaitForExit(), 0);
  }

  ASSERT_EQ(Shell(make + " uninstall", log), 0) << Slurp(log);
  const std::vector<fs::path> left = FilesUnder(dest);
  // The message is evaluated only on failure, so front() is not called on an empty vector.
  EXPECT_TRUE(left.empty()) << left.front();
  // Checked apart, since FilesUnder would not report an empty directory.
  EXPECT_FALSE(fs::exists(prefix / "share/quendirex"));
}

}  // namespace
}  // namespace qdex::test
