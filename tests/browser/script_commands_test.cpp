// qdex --export, --find and --lookup: what they print on which stream,
// their exit codes, and that the store is left exactly as it was.
#include "browser/script_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "contacts/csv.h"
#include "contacts/vcard.h"
#include "platform/files.h"
#include "platform/pc_error.h"
#include "store/card_ops.h"
#include "store/pack.h"
#include "tests/support/cards.h"
#include "tests/support/crash_file_system.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"
#include "tests/support/today.h"

namespace qdex::test {
namespace {

struct Outcome {
  int Code;
  std::string Out;
  std::string Err;
};

Outcome RunScript(const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream err;
  const int code = RunScriptCommand(HostFileSystem(), arguments, out, err);
  return {code, out.str(), err.str()};
}

CardRecord Card(std::string_view last, std::string_view first, std::string_view care_of,
                std::string_view note, std::string_view phone, std::string_view label) {
  CardRecord card = MakeCard(last, first, note);
  card.CareOf = care_of;
  card.Phones[1].Number = phone;
  card.Phones[1].Label = label;
  return card;
}

class ScriptCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SeedCards(dir.Path(),
              {Card("Smith", "John", "Acme Corp.", "golf on sundays", "+41 44 123 45 67", "work"),
               Card("M\x81ller", "Ren\x82", "", "", "079 555 12 12", "cell"),
               Card("Gone", "Gary", "", "golf", "0041 44 123 45 67", ""),
               Card("Adams", "Ann", "", "", "", "")});
    // Gary becomes a hole, which nothing may print.
    Store store(HostFileSystem());
    OpenStore(store, kDataFileName, kIndexFileName);
    CardRecord card;
    ASSERT_TRUE(ReadCardByKey(store, card, "GONE"));
    DeleteCard(store, card);
    CloseStore(store);
    data_before = ReadBytes(kDataFileName);
    index_before = ReadBytes(kIndexFileName);
  }
  void ExpectStoreUnchanged() {
    EXPECT_EQ(ReadBytes(kDataFileName), data_before);
    EXPECT_EQ(ReadBytes(kIndexFileName), index_before);
    EXPECT_FALSE(Exists(kDataBackupName));
    EXPECT_FALSE(Exists(kIndexBackupName));
  }

  TempDir dir;
  ScopedEnv path{"PATH", ""};
  std::vector<std::uint8_t> data_before;
  std::vector<std::uint8_t> index_before;
};

// The fixture's three cards as the store holds them, in name order.
std::vector<CardRecord> CardsInNameOrder() {
  std::vector<CardRecord> cards;
  Store store(HostFileSystem());
  OpenStore(store, kDataFileName, kIndexFileName);
  for (const char* key : {"ADAMS", "M\x81LLER", "SMITH"}) {
    CardRecord card;
    EXPECT_TRUE(ReadCardByKey(store, card, key)) << key;
    cards.push_back(card);
  }
  CloseStore(store);
  return cards;
}

const char kSmithLine[] = "Smith, John\t+41 44 123 45 67 (work)\n";
const char kMullerLine[] = "M\xC3\xBCller, Ren\xC3\xA9\t079 555 12 12 (cell)\n";
const char kAdamsLine[] = "Adams, Ann\n";

TEST_F(ScriptCommandTest, ExportWritesEveryLiveCardInNameOrder) {
  const std::vector<CardRecord> cards = CardsInNameOrder();
  index_before = ReadBytes(kIndexFileName);
  // The files made read-only: an export needs nothing more.
  chmod(kDataFileName, 0444);
  chmod(kIndexFileName, 0444);
  for (const std::string_view format : {"vcard", "CSV"}) {
    SCOPED_TRACE(format);
    Outcome outcome = RunScript({"--export", std::string(format)});
    EXPECT_EQ(outcome.Code, 0) << outcome.Err;
    EXPECT_EQ(outcome.Err, "");
    EXPECT_EQ(outcome.Out, format == "vcard" ? WriteVcards(cards) : WriteCsvCards(cards));
  }
  EXPECT_EQ(RunScript({"--export=vcard"}).Out, WriteVcards(cards));
  ExpectStoreUnchanged();
}

// The cards kept as a directory of one vCard file each: the same files as
// the export's cards, what was done on standard output, and a second run
// that finds nothing to do.
TEST_F(ScriptCommandTest, ExportToADirectoryWritesAFilePerCard) {
  const std::vector<CardRecord> cards = CardsInNameOrder();
  index_before = ReadBytes(kIndexFileName);
  Outcome outcome = RunScript({"--export", "vcard-dir", "book"});
  EXPECT_EQ(outcome.Code, 0) << outcome.Err;
  EXPECT_EQ(outcome.Err, "");
  EXPECT_EQ(outcome.Out, "book: 3 written, 0 unchanged, 0 removed\n");
  VcardUids uids;
  for (const CardRecord& card : cards) {
    const std::string uid = uids.Next(card);
    std::string want;
    AppendVcard(want, card, TodayDate(), uid);
    const std::vector<std::uint8_t> got = ReadBytes("book/" + uid + ".vcf");
    EXPECT_EQ(std::string(got.begin(), got.end()), want);
  }
  outcome = RunScript({"--export=VCARD-DIR", "book"});
  EXPECT_EQ(outcome.Code, 0) << outcome.Err;
  EXPECT_EQ(outcome.Out, "book: 0 written, 3 unchanged, 0 removed\n");
  ExpectStoreUnchanged();
}

// A link planted where a card's file goes is not written through: the
// card is named on standard error and the exit code says so.
TEST_F(ScriptCommandTest, ExportToADirectoryReportsWhatItLeftAlone) {
  CardRecord adams;
  {
    Store store(HostFileSystem());
    OpenStore(store, kDataFileName, kIndexFileName);
    ASSERT_TRUE(ReadCardByKey(store, adams, "ADAMS"));
    CloseStore(store);
  }
  index_before = ReadBytes(kIndexFileName);
  ASSERT_EQ(::mkdir("book", 0700), 0);
  WriteBytes("victim", {'x'});
  const std::string link = "book/" + CardUid(adams, 1) + ".vcf";
  ASSERT_EQ(::symlink("../victim", link.c_str()), 0);
  const Outcome outcome = RunScript({"--export", "vcard-dir", "book"});
  EXPECT_EQ(outcome.Code, 1);
  EXPECT_EQ(outcome.Err,
            "qdex: " + link + " is not a file of ours: left alone, card Adams, Ann not written\n");
  EXPECT_EQ(outcome.Out, "book: 2 written, 0 unchanged, 0 removed\n");
  EXPECT_EQ(ReadBytes("victim"), std::vector<std::uint8_t>{'x'});
  ExpectStoreUnchanged();
}

// A card stored today, in December, is exported with today's date, not
// with the day of January that its packed date also stands for.
TEST(ScriptCommand, ExportedDateIsNeverAfterToday) {
  TempDir dir;
  SetCalendarSource([] { return CalendarDate{2026, 12, 15}; });
  {
    Store store(HostFileSystem());
    OpenStore(store, kDataFileName, kIndexFileName);
    CardRecord card = MakeCard("Smith", "John");
    AddCard(store, card);
    EXPECT_EQ(card.Date, MakePackedDate(2027, 1, 7)) << "the same value";
    CloseStore(store);
  }
  const std::string vcard = RunScript({"--export", "vcard"}).Out;
  const std::string csv = RunScript({"--export", "csv"}).Out;
  SetDateSource([] { return kTestToday; });
  EXPECT_NE(vcard.find("\r\nREV:20261215T000000\r\n"), std::string::npos) << vcard;
  EXPECT_NE(csv.find(",2026-12-15\r\n"), std::string::npos) << csv;
}

struct FindCase {
  const char* Option;
  const char* Text;
  int Code;
  std::string Out;
};

// --find compares as the general search does, --lookup by digits.
TEST_F(ScriptCommandTest, FindAndLookupPrintOneLinePerCard) {
  const FindCase cases[] = {
      {"--find", "smith", 0, kSmithLine},
      {"--find", "acme", 0, kSmithLine},            // c/o line
      {"--find", "JOHN;ACME", 0, kSmithLine},       // from one name field into the next
      {"--find", "Golf", 0, kSmithLine},            // notes; the hole's "golf" is not found
      {"--find", "m\xC3\xBCller", 0, kMullerLine},  // typed in UTF-8
      {"--find", "M\xC3\x9CLLER", 0, kMullerLine},  // without case ...
      {"--find", "Muller", 0, kMullerLine},         // ... and without accents
      {"--find", "LLER;REN\xC3\x89", 0, kMullerLine},
      {"--find", "Mueller", 1, ""},
      {"--find", "N", 0, std::string(kAdamsLine) + kMullerLine + kSmithLine},  // name order
      {"--find", "ACME;GOLF", 1, ""},  // never from c/o into the notes
      {"--find", "nobody", 1, ""},
      // The number that matched and its label come first.
      {"--lookup", "0041441234567", 0, "Smith, John\t+41 44 123 45 67\twork\n"},
      {"--lookup", "+41 79 555 12 12", 0, "M\xC3\xBCller, Ren\xC3\xA9\t079 555 12 12\tcell\n"},
      {"--lookup", "044 123 45 68", 1, ""},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(std::string(c.Option) + " " + c.Text);
    Outcome outcome = RunScript({c.Option, c.Text});
    EXPECT_EQ(outcome.Code, c.Code);
    EXPECT_EQ(outcome.Out, c.Out);
    EXPECT_EQ(outcome.Err, "");
  }
  ExpectStoreUnchanged();
}

// A lookup's line names the number that matched and its label in fields
// of their own, wherever the number stands on the card; the others follow
// in their order.
TEST(ScriptCommand, LookupNamesTheNumberThatMatched) {
  TempDir dir;
  ScopedEnv path{"PATH", ""};
  CardRecord card = MakeCard("Lang", "Lea");
  card.Phones[0] = {FixedText<21>("044 111 11 11"), FixedText<10>("home")};
  card.Phones[1] = {FixedText<21>("+41 79 222 22 22"), FixedText<10>("")};
  card.Phones[3] = {FixedText<21>("031 333 33 33"), FixedText<10>("B\x81ro")};
  CardRecord bare = MakeCard("Ort");
  bare.Phones[2] = {FixedText<21>("031 333 33 33"), FixedText<10>("")};
  SeedCards(dir.Path(), {card, bare});
  const FindCase cases[] = {
      {"--lookup", "0441111111", 0,
       "Lang, Lea\t044 111 11 11\thome\t+41 79 222 22 22\t031 333 33 33 (B\xC3\xBCro)\n"},
      {"--lookup", "0792222222", 0,
       "Lang, Lea\t+41 79 222 22 22\t\t044 111 11 11 (home)\t031 333 33 33 (B\xC3\xBCro)\n"},
      {"--lookup", "+41 31 333 33 33", 0,
       "Lang, Lea\t031 333 33 33\tB\xC3\xBCro\t044 111 11 11 (home)\t+41 79 222 22 22\n"
       "Ort\t031 333 33 33\t\n"},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.Text);
    Outcome outcome = RunScript({c.Option, c.Text});
    EXPECT_EQ(outcome.Code, c.Code);
    EXPECT_EQ(outcome.Out, c.Out);
  }
}

TEST_F(ScriptCommandTest, CommandLinesThatMakeNoSenseExitWithTwo) {
  const std::vector<std::vector<std::string>> lines = {
      {"--export"},
      {"--export", "xml"},
      {"--find"},
      {"--find="},
      {"--lookup"},
      {"--lookup", "123"},
      {"--find", "a", "b"},
      {"--export", "csv", "x"},
      {"--export", "vcard-dir"},
      {"--export=vcard-dir"},
      {"--export", "vcard-dir", ""},
      {"--export", "vcard-dir", "book", "x"},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line.size() > 1 ? line[0] + " " + line[1] : line[0]);
    Outcome outcome = RunScript(line);
    EXPECT_EQ(outcome.Code, 2);
    EXPECT_EQ(outcome.Out, "");
    EXPECT_NE(outcome.Err, "");
  }
  ExpectStoreUnchanged();
}

// A pack's temporary file beside a pair that another program holds: the
// pack may be under way there and the pair may not belong together, so
// nothing is read from it and nothing is put right.
TEST_F(ScriptCommandTest, PackUnderWayInAnotherProgramIsNotRead) {
  Store holder(HostFileSystem());
  OpenStore(holder, kDataFileName, kIndexFileName);
  const std::string mark = std::string(kIndexFileName) + ".pack";
  WriteBytes(mark, {1, 2, 3});
  Outcome outcome = RunScript({"--find", "smith"});
  EXPECT_EQ(outcome.Code, 1);
  EXPECT_EQ(outcome.Out, "");
  EXPECT_NE(outcome.Err.find("pack"), std::string::npos) << outcome.Err;
  ExpectStoreUnchanged();
  EXPECT_EQ(ReadBytes(mark), (std::vector<std::uint8_t>{1, 2, 3}));
}

struct CutShortCase {
  const char* Name;
  FaultPlan Fault;  // where the pack stops
  // --find N after the recovery: every live card, in name order.
  std::string Found;
  bool Packed;  // the pair is the packed one
};

void PrintTo(const CutShortCase& c, std::ostream* os) { *os << c.Name; }

class PackCutShortTest : public ScriptCommandTest,
                         public ::testing::WithParamInterface<CutShortCase> {};

// A pack that stopped part of the way (a kill or a failure leaves these
// files) is put right by the script command itself when no program holds
// the pair, as an open would, and the command answers from the pair.
TEST_P(PackCutShortTest, ScriptFinishesTheRecoveryAndAnswers) {
  {
    FaultyFileSystem files;
    Store store(files);
    OpenStore(store, kDataFileName, kIndexFileName);
    files.Arm(GetParam().Fault);
    EXPECT_THROW(PackStore(store), RuntimeError);
  }
  bool marks = false;
  for (const char* name : {"QDEX.IDX.pack", "QDEX.DAT.pack", "QDEX.DBU.pack", "QDEX.IBU.pack"}) {
    marks = marks || Exists(name);
  }
  ASSERT_TRUE(marks) << "the pack left its files";

  Outcome outcome = RunScript({"--find", "n"});
  EXPECT_EQ(outcome.Code, 0) << outcome.Err;
  EXPECT_EQ(outcome.Err, "");
  EXPECT_EQ(outcome.Out, GetParam().Found);
  for (const char* name :
       {"QDEX.IDX.pack", "QDEX.DAT.pack", "QDEX.DBU.pack", "QDEX.IBU.pack", "QDEX.IDX.part"}) {
    EXPECT_FALSE(Exists(name)) << name;
  }
  if (GetParam().Packed) {
    EXPECT_EQ(ReadBytes(kIndexFileName).size(), 3 * 39u) << "the hole is gone";
    EXPECT_EQ(ReadBytes(kDataBackupName), data_before);
  } else {
    ExpectStoreUnchanged();
  }
  // Put right for good: qdex itself finds nothing more to do.
  Store store(HostFileSystem());
  OpenStore(store, kDataFileName, kIndexFileName);
  EXPECT_EQ(store.Recovered(), PackRecovery::None);
}

const CutShortCase kCutShort[] = {
    // The fourth rename puts the new data file in place, after the commit.
    {"AfterItsNewPairWasWhole",
     {.FailAt = 4, .Error = EIO, .Persistent = true, .Kinds = OpBit(FsOp::Rename)},
     std::string(kAdamsLine) + kMullerLine + kSmithLine,
     true},
    // The fourth write is the new data file's cards.
    {"WhileItWroteTheNewDataFile",
     {.FailAt = 4, .Error = EIO, .Persistent = true, .Kinds = OpBit(FsOp::Write)},
     std::string(kAdamsLine) + kMullerLine + kSmithLine,
     false},
};

INSTANTIATE_TEST_SUITE_P(Moments, PackCutShortTest, ::testing::ValuesIn(kCutShort),
                         [](const ::testing::TestParamInfo<CutShortCase>& case_info) {
                           return std::string(case_info.param.Name);
                         });

// A crash at any moment of a pack: after the restart, --find answers
// from the old pair or the packed one, and leaves no file of the pack.
TEST(ScriptCommand, EveryCrashOfAPackLeavesAPairToAnswerFrom) {
  ScopedEnv path{"PATH", ""};
  int crashes = 0;
  bool packed = false;
  for (std::size_t n = 1; !packed && n < 400; ++n) {
    SCOPED_TRACE("crash at operation " + std::to_string(n));
    CrashFileSystem fs(n);
    {
      Store store(fs);
      CreateStore(store, kDataFileName, kIndexFileName);
      for (const char* name : {"Smith", "Gone", "Adams"}) {
        CardRecord card = MakeCard(name, "", "golf");
        AddCard(store, card);
      }
      CardRecord card;
      ASSERT_TRUE(ReadCardByKey(store, card, "GONE"));
      DeleteCard(store, card);
      CloseStore(store);
      fs.FlushAll();
    }
    try {
      Store store(fs);
      OpenStore(store, kDataFileName, kIndexFileName);
      fs.CrashAfter(n);
      PackStore(store);
      packed = true;
      fs.CrashAfter(0);
    } catch (const SimulatedCrash&) {
      ++crashes;
    }
    fs.Restart();
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunScriptCommand(fs, {"--find", "golf"}, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), "Adams\nSmith\n");
    EXPECT_EQ(err.str(), "");
    for (const std::string& name : fs.Names()) {
      EXPECT_EQ(name.find(kPackSuffix), std::string::npos) << name << " was left behind";
    }
  }
  EXPECT_TRUE(packed);
  EXPECT_GT(crashes, 0);
}

TEST(ScriptCommand, PipeInPlaceOfTheIndexIsNotOpened) {
  TempDir dir;
  ScopedEnv path{"PATH", ""};
  SeedCards(dir.Path(), {MakeCard("Smith")});
  ASSERT_EQ(std::remove(kIndexFileName), 0);
  ASSERT_EQ(mkfifo(kIndexFileName, 0600), 0);
  // Were the pipe opened, the test would wait for a writer: ended instead.
  alarm(60);
  Outcome outcome = RunScript({"--find", "smith"});
  EXPECT_EQ(outcome.Code, 1);
  EXPECT_NE(outcome.Err.find("not a regular file"), std::string::npos) << outcome.Err;
  alarm(0);
}

TEST(ScriptCommand, WithoutAStoreNothingIsCreated) {
  TempDir dir;
  ScopedEnv path{"PATH", ""};
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{"--export", "csv"}, {"--find", "x"}, {"--lookup", "0441234567"}}) {
    Outcome outcome = RunScript(line);
    EXPECT_EQ(outcome.Code, 1);
    EXPECT_EQ(outcome.Out, "");
    EXPECT_NE(outcome.Err.find("QDEX.DAT"), std::string::npos);
  }
  EXPECT_FALSE(Exists(kDataFileName));
  EXPECT_FALSE(Exists(kIndexFileName));
}

// QDEX_DIR decides which pair answers: the current directory's and PATH's
// are not read, and nothing is made anywhere when it holds none.
TEST(ScriptCommand, QdexDirIsWhereThePairIsRead) {
  TempDir dir;
  const std::string cards = dir.MakeDir("cards");
  const std::string empty = dir.MakeDir("empty");
  const std::string on_path = dir.MakeDir("on_path");
  SeedCards(cards, {MakeCard("Smith", "John", "golf")});
  SeedCards(dir.Path(), {MakeCard("Here", "", "golf")});
  SeedCards(on_path, {MakeCard("Path", "", "golf")});
  ScopedEnv path{"PATH", on_path};
  struct Case {
    std::string QdexDir;
    int Code;
    std::string Out;
    std::string ErrHolds;
  };
  const Case cases[] = {
      {cards, 0, "Smith, John\n", ""},
      {"cards", 0, "Smith, John\n", ""},  // from the current directory
      {"", 0, "Here\n", ""},              // unset: the usual search
      {empty, 1, "", "no card file " + empty + "/QDEX.DAT\n"},
      {dir.File("nowhere"), 1, "", "QDEX_DIR=" + dir.File("nowhere") + ": no such directory"},
      {dir.File("QDEX.DAT"), 1, "", "QDEX_DIR=" + dir.File("QDEX.DAT") + ": not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.QdexDir);
    ScopedEnv qdex_dir{"QDEX_DIR", c.QdexDir};
    Outcome outcome = RunScript({"--find", "golf"});
    EXPECT_EQ(outcome.Code, c.Code);
    EXPECT_EQ(outcome.Out, c.Out);
    EXPECT_NE(outcome.Err.find(c.ErrHolds), std::string::npos) << outcome.Err;
    if (c.ErrHolds.empty()) {
      EXPECT_EQ(outcome.Err, "");
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(empty));
}

TEST(ScriptCommand, OnlyItsOwnOptionsAreScriptCommands) {
  EXPECT_TRUE(IsScriptCommand({"--export", "csv"}));
  EXPECT_TRUE(IsScriptCommand({"--find=x"}));
  EXPECT_TRUE(IsScriptCommand({"--lookup"}));
  EXPECT_FALSE(IsScriptCommand({}));
  EXPECT_FALSE(IsScriptCommand({"Smith"}));
  EXPECT_FALSE(IsScriptCommand({"--exports"}));
  EXPECT_FALSE(IsScriptCommand({"Smith", "--find"}));
}

}  // namespace
}  // namespace qdex::test
