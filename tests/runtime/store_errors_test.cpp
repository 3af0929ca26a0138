// The store's fatal errors of opening as the user of a program sees them,
// through the frame every program runs in: the exit code, the report on
// standard error, and the pair left as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "runtime/program.h"
#include "store/data_file.h"
#include "tests/support/cards.h"
#include "tests/support/headless_console.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A pair in the current directory holding one card per last name.
void MakePair(std::initializer_list<const char*> names) {
  std::vector<CardRecord> cards;
  for (const char* name : names) {
    CardRecord card = BlankCardRecord();
    card.LastName.Assign(name);
    cards.push_back(card);
  }
  SeedCards(".", std::move(cards));
}

class StoreDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  void KeepOriginals() {
    data_ = ReadBytes(kDataFileName);
    index_ = ReadBytes(kIndexFileName);
  }

  // Runs body as a program's main does and ends the process with its exit
  // code. What the program wrote on standard output is repeated on standard
  // error as "stdout:[...]", followed by whether the pair was left alone.
  [[noreturn]] void RunAsProgram(const std::function<int()>& body) {
    std::fflush(stdout);
    std::FILE* capture = std::tmpfile();
    int saved = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(capture), STDOUT_FILENO);
    ProgramSetup setup;
    setup.Name = "qdex";
    setup.OpenDevice = [] { return std::make_unique<HeadlessConsole>(); };
    setup.Out = &std::cout;
    setup.Err = &std::cerr;
    int code = RunProgram(setup, [&](ProgramContext&) { return body(); });
    std::cout.flush();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);

    std::string out;
    std::rewind(capture);
    for (int ch; (ch = std::fgetc(capture)) != EOF;) out.push_back(static_cast<char>(ch));
    std::cerr << "stdout:[" << out << "]\n";
    bool same = ReadBytes(kDataFileName) == data_ && ReadBytes(kIndexFileName) == index_;
    std::cerr << (same ? "files unchanged" : "files changed") << std::endl;
    dir_.reset();
    std::exit(code);
  }

  std::unique_ptr<TempDir> dir_ = std::make_unique<TempDir>();
  Bytes data_;
  Bytes index_;
};

TEST_F(StoreDeathTest, IndexWithPartialRecordIsAFatalReadError) {
  MakePair({"ALFA", "BRAVO"});
  Bytes index = ReadBytes(kIndexFileName);
  index.insert(index.end(), 5, 0);
  WriteBytes(kIndexFileName, index);
  KeepOriginals();

  EXPECT_EXIT(RunAsProgram([] {
                Store store(HostFileSystem());
                OpenStore(store, kDataFileName, kIndexFileName);
                return 0;
              }),
              ::testing::ExitedWithCode(100),
              "Runtime error 100 at LoadIndex\\.\n"
              "qdex: /.*/QDEX\\.IDX: disk read error \\(the file ends too soon\\)\n"
              "stdout:\\[\\]\nfiles unchanged");
}

TEST_F(StoreDeathTest, DataFileShorterThanHeaderIsAFatalReadError) {
  MakePair({"ALFA"});
  Bytes data = ReadBytes(kDataFileName);
  for (std::size_t length : {std::size_t{0}, kHeaderSize - 1}) {
    SCOPED_TRACE("data file of " + std::to_string(length) + " bytes");
    WriteBytes(kDataFileName, Bytes(data.begin(), data.begin() + static_cast<long>(length)));
    KeepOriginals();
    EXPECT_EXIT(RunAsProgram([] {
                  Store store(HostFileSystem());
                  OpenStore(store, kDataFileName, kIndexFileName);
                  return 0;
                }),
                ::testing::ExitedWithCode(100),
                "Runtime error 100 at OpenStore\\.\n"
                "qdex: /.*/QDEX\\.DAT: disk read error \\(the file ends too soon\\)\n"
                "stdout:\\[\\]\nfiles unchanged");
  }
}

}  // namespace
}  // namespace qdex::test
