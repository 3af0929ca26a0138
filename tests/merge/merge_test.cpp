// Merging a source pair into the store: new cards, duplicates with and
// without the dialogue, the date filter, and what the store holds after
// the pack.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "platform/pc_error.h"
#include "store/index_file.h"
#include "tests/merge/merge_fixture.h"

namespace qdex::test {
namespace {

// Three different days let a card's Date show its path: a card added by the merge carries the
// merge day, a stored card left alone keeps kStoredDay, and kSourceDay should not turn up in a
// result. kToday is the raw 16-bit value because StoredCard holds its date that way.
constexpr std::uint16_t kToday = kMergeDay.Value;
constexpr PackedDate kStoredDay = MakePackedDate(1989, 11, 3);
constexpr PackedDate kSourceDay = MakePackedDate(1987, 4, 20);

// The keys of a pair's index records, in file order.
std::vector<std::string> IndexKeys(const std::string& path) {
  // Works on the raw file instead of an open store, so hole records are returned along with the
  // cards.
  std::vector<std::uint8_t> bytes = ReadBytes(path);
  std::vector<std::string> keys;
  // Only whole records are decoded: leftover bytes at the end are passed over, and an empty file
  // gives an empty list.
  for (std::size_t at = 0; at + kIndexRecordSize <= bytes.size(); at += kIndexRecordSize) {
    IndexNode node = DecodeIndexRecord(
        std::span<const std::uint8_t, kIndexRecordSize>(&bytes[at], kIndexRecordSize));
    // Stores an owned copy of the key, since node ends with this pass of the loop.
    keys.emplace_back(node.Key.View());
  }
  return keys;
}

// The source is added as Smith, Adams, Jones, which is not name order, so the sorted result comes
// from the store and not from the order of arrival. Baker's unchanged date shows that cards
// already stored are not dated anew.
TEST_F(MergeTest, ThreeNewCardsJoinTheStoreInKeyOrderWithTodaysDate) {
  MakeTarget({{"Baker", "Beth", "", kStoredDay}});
  MakeSource({{"Smith", "John", "", kSourceDay},
              {"Adams", "Ann", "", kSourceDay},
              {"Jones", "Jim", "", kSourceDay}});
  // Taken before the run, so that the comparison afterwards covers every byte of both source
  // files.
  const std::vector<std::uint8_t> source_index = ReadBytes("OLD.IDX");
  const std::vector<std::uint8_t> source_data = ReadBytes("OLD.DAT");

  EXPECT_EQ(Run({"OLD"}), 0);

  const std::vector<StoredCard> expected = {{"Adams", "Ann", "", kToday},
                                            {"Baker", "Beth", "", kStoredDay.Value},
                                            {"Jones", "Jim", "", kToday},
                                            {"Smith", "John", "", kToday}};
  EXPECT_EQ(CardsInStore(), expected);
  ExpectPacked(4);
  EXPECT_TRUE(Exists(kDataBackupName));
  EXPECT_TRUE(device.Tones().empty());
  // The source is only read.
  EXPECT_EQ(ReadBytes("OLD.IDX"), source_index);
  EXPECT_EQ(ReadBytes("OLD.DAT"), source_data);
  // The last screen: the closing line alone.
  EXPECT_EQ(ScreenRow(con, 1).substr(0, 19), "QDMERGE completed. ");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(ScreenRow(con, row), Blanks(80)) << row;
}

// No MakeTarget here: the directory holds only the OLD pair when the run starts. The seeds have
// SeedCard's default day, 1 June 1988, so kToday in the result again shows the new date given by
// the merge.
TEST_F(MergeTest, MissingStoreIsCreatedAndFilled) {
  MakeSource({{"Smith", "John"}, {"Adams", "Ann"}});
  EXPECT_EQ(Run({"OLD"}), 0);
  const std::vector<StoredCard> expected = {{"Adams", "Ann", "", kToday},
                                            {"Smith", "John", "", kToday}};
  EXPECT_EQ(CardsInStore(), expected);
  ExpectPacked(2);
}

// Adams has no match in the store and is still added: the option settles duplicates only. The note
// and the old date together prove that the surviving Smith is the stored one.
TEST_F(MergeTest, OptionIKeepsTheStoredCardWithoutAsking) {
  MakeTarget({{"Smith", "John", "stored", kStoredDay}});
  MakeSource({{"Smith", "John", "source"}, {"Adams", "Ann"}});
  // No key is scripted: a dialogue would fail the test.
  EXPECT_EQ(Run({"OLD", "/i"}), 0);
  const std::vector<StoredCard> expected = {{"Adams", "Ann", "", kToday},
                                            {"Smith", "John", "stored", kStoredDay.Value}};
  EXPECT_EQ(CardsInStore(), expected);
  ExpectPacked(2);
}

TEST_F(MergeTest, UpperCaseOptionsAreNotOptions) {
  MakeTarget({{"Smith", "John", "stored", kStoredDay}});
  MakeSource({{"Smith", "John", "source", MakePackedDate(1980, 1, 1)}});
  device.Key('A');
  EXPECT_EQ(Run({"OLD", "/I/D=3/15/89"}), 0);
  EXPECT_EQ(device.KeysLeft(), 0u) << "the dialogue was not shown";
  const std::vector<StoredCard> expected = {{"Smith", "John", "stored", kStoredDay.Value}};
  EXPECT_EQ(CardsInStore(), expected);
}

TEST_F(MergeTest, OptionDTakesOnlyCardsStoredOnOrAfterTheDate) {
  // Added B, A, C: the index holds them in that order, C last.
  MakeSource({{"Bright", "Bo", "15 March", MakePackedDate(1989, 3, 15)},
              {"Early", "Eve", "1 March", MakePackedDate(1989, 3, 1)},
              {"Late", "Lou", "14 March", MakePackedDate(1989, 3, 14)}});
  // Guards the premise of the test: the last index record must be one that the filter drops, so
  // that the merge also has to end properly after a skipped card.
  ASSERT_EQ(IndexKeys("OLD.IDX").back().substr(0, 4), "LATE");
  EXPECT_EQ(Run({"OLD", "/d=3/15/89"}), 0);
  const std::vector<StoredCard> expected = {{"Bright", "Bo", "15 March", kToday}};
  EXPECT_EQ(CardsInStore(), expected);
}

// The since date of option d against a source of cards from both centuries.
struct SinceCase {
  // The whole parameter as given to Run. The test name generator below cuts off its first three
  // characters, so each option here has to start with "/d=".
  const char* Option;
  std::vector<std::string> Merged;  // last names, in name order
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in its
// messages; without it the struct would be printed as raw bytes.
void PrintTo(const SinceCase& c, std::ostream* os) { *os << c.Option; }

// GoogleTest builds a new fixture object for each parameter, so each case has its own directory,
// console and store.
class SinceDateTest : public MergeTest, public ::testing::WithParamInterface<SinceCase> {};

TEST_P(SinceDateTest, TakesTheCardsStoredOnOrAfterIt) {
  // The newest card last, so that a filter which passes it over ends the
  // merge there.
  MakeSource({{"Before", "", "", MakePackedDate(1989, 3, 1)},
              {"Eighty", "", "", MakePackedDate(1989, 3, 15)},
              {"Fourteenth", "", "", MakePackedDate(2024, 3, 14)},
              {"Fifteenth", "", "", MakePackedDate(2024, 3, 15)},
              {"Zenith", "", "", MakePackedDate(2081, 11, 23)}});
  EXPECT_EQ(Run({"OLD", GetParam().Option}), 0) << ScreenDump(con);
  std::vector<std::string> merged;
  // CardsInStore returns name order, which is why the cases list Fifteenth before Fourteenth
  // although it is the later date.
  for (const StoredCard& card : CardsInStore()) merged.push_back(card.Last);
  EXPECT_EQ(merged, GetParam().Merged);
}

// A year below 1900 counts from 1900: 89 gives 1989, and 124 gives 2024 with the same result as
// 3/15/2024. An all-zero date lets every card through. The limit is inclusive, as Zenith passes on
// its own day, 11/23/2081; one day later is refused in BadDateIsRefusedBeforeAnyFileIsTouched, as
// is the day before 1/1/1900.
INSTANTIATE_TEST_SUITE_P(
    Dates, SinceDateTest,
    ::testing::Values(
        SinceCase{"/d=0/0/0", {"Before", "Eighty", "Fifteenth", "Fourteenth", "Zenith"}},
        SinceCase{"/d=00/00/0000", {"Before", "Eighty", "Fifteenth", "Fourteenth", "Zenith"}},
        SinceCase{"/d=1/1/1900", {"Before", "Eighty", "Fifteenth", "Fourteenth", "Zenith"}},
        SinceCase{"/d=3/15/89", {"Eighty", "Fifteenth", "Fourteenth", "Zenith"}},
        SinceCase{"/d=3/15/1989", {"Eighty", "Fifteenth", "Fourteenth", "Zenith"}},
        SinceCase{"/d=3/15/2024", {"Fifteenth", "Zenith"}},
        SinceCase{"/d=3/15/124", {"Fifteenth", "Zenith"}}, SinceCase{"/d=11/23/2081", {"Zenith"}}),
    [](const ::testing::TestParamInfo<SinceCase>& param_info) {
      // GoogleTest allows no slash in a parameter name. "/d=3/15/89" loses its first three
      // characters and becomes Since_3_15_89. Names must also be unique, so two options may not
      // differ only in those three characters.
      std::string name;
      for (char c : std::string(param_info.param.Option).substr(3)) {
        name.push_back(c == '/' ? '_' : c);
      }
      return "Since_" + name;
    });

TEST_F(MergeTest, OptionsIAndDTogether) {
  MakeTarget({{"Smith", "John", "stored", kStoredDay}});
  // Each card meets a different rule: Smith passes the date but matches a stored card, Adams
  // passes and is new, Otto is too old. No key is scripted, so a dialogue about Smith would fail
  // the test.
  MakeSource({{"Smith", "John", "source", MakePackedDate(1989, 5, 1)},
              {"Adams", "Ann", "", MakePackedDate(1989, 5, 1)},
              {"Old", "Otto", "", MakePackedDate(1980, 5, 1)}});
  // "di" first: the date starts at the fourth character all the same.
  EXPECT_EQ(Run({"OLD", "di=4/1/89"}), 0);
  const std::vector<StoredCard> expected = {{"Adams", "Ann", "", kToday},
                                            {"Smith", "John", "stored", kStoredDay.Value}};
  EXPECT_EQ(CardsInStore(), expected);
}

// The dialogue over a stored Smith, John (card A) and the source's (card B).
struct DialogueCase {
  const char* Name;
  std::vector<int> Keys;
  std::vector<StoredCard> Expected;
  // Number of 1000 Hz tones expected in the whole run.
  int Beeps;
};

class DialogueTest : public MergeTest, public ::testing::WithParamInterface<DialogueCase> {};

// The note and the date both tell the two cards apart. Card B is expected with kToday, although
// its source is dated kSourceDay, because the merge dates it anew.
const StoredCard kCardA = {"Smith", "John", "card A", kStoredDay.Value};
const StoredCard kCardB = {"Smith", "John", "card B", kToday};

TEST_P(DialogueTest, ChoiceDecidesWhichCardsStay) {
  const DialogueCase& c = GetParam();
  MakeTarget({{"Smith", "John", "card A", kStoredDay}});
  MakeSource({{"Smith", "John", "card B", kSourceDay}});
  for (int key : c.Keys) device.Key(key);

  EXPECT_EQ(Run({"OLD"}), 0);

  EXPECT_EQ(device.KeysLeft(), 0u);
  EXPECT_EQ(CardsInStore(), c.Expected);
  // Parentheses matter here: this is Beeps copies of 1000, not a list of two values. With 0 beeps
  // the vector is empty, so those cases also check that the run was silent.
  std::vector<int> beeps(static_cast<std::size_t>(c.Beeps), 1000);
  EXPECT_EQ(device.ToneFrequencies(), beeps);
  // With no card left the index may still hold hole records, which ExpectPacked rejects.
  // NeitherCardLeftLeavesNoBlankCard checks that outcome instead.
  if (!c.Expected.empty()) ExpectPacked(c.Expected.size());
}

// Return keeps both cards, with the stored one ahead of the merged one under their equal key. In
// the last case x, space and Ctrl-Enter beep once each, making 3, and the dialogue goes on waiting
// until b ends it.
INSTANTIATE_TEST_SUITE_P(
    Keys, DialogueTest,
    ::testing::Values(DialogueCase{"A", {'A'}, {kCardA}, 0},
                      DialogueCase{"LowerA", {'a'}, {kCardA}, 0},
                      DialogueCase{"B", {'B'}, {kCardB}, 0},
                      DialogueCase{"LowerB", {'b'}, {kCardB}, 0},
                      DialogueCase{"Return", {kKeyEnter}, {kCardA, kCardB}, 0},
                      DialogueCase{"Esc", {kKeyEsc}, {}, 0},
                      // F7 comes as 0 and then 65: the 0 beeps, the 65 is A.
                      DialogueCase{"F7", {kKeyF7}, {kCardA}, 1},
                      DialogueCase{"OtherKeysBeep", {'x', ' ', kKeyCtrlEnter, 'b'}, {kCardB}, 3}),
    [](const ::testing::TestParamInfo<DialogueCase>& param_info) { return param_info.param.Name; });

// Esc drops the stored card as well as the source's. As it was the only one, the store ends
// without a live card, which is the case DialogueTest leaves out of its pack check.
TEST_F(MergeTest, NeitherCardLeftLeavesNoBlankCard) {
  MakeTarget({{"Smith", "John", "card A", kStoredDay}});
  MakeSource({{"Smith", "John", "card B"}});
  device.Key(kKeyEsc);
  EXPECT_EQ(Run({"OLD"}), 0);
  Store after(HostFileSystem());
  OpenStore(after, kDataFileName, kIndexFileName);
  EXPECT_EQ(EntryCount(after.Index()), 0);
  // Nothing but holes: the next qdex shows an empty file.
  for (const std::string& key : IndexKeys(kIndexFileName)) EXPECT_EQ(key, FreeSlotKey);
  EXPECT_EQ(ScreenRow(con, 1).substr(0, 18), kMergeCompleted);
}

// A source key matches when the stored key begins with it, so JO finds JOHN. The Enter is used up
// only if the dialogue appears, and it keeps both cards.
TEST_F(MergeTest, ShorterSourceKeyMatchesLongerStoredKey) {
  MakeTarget({{"Smith", "John", "stored", kStoredDay}});
  MakeSource({{"Smith", "Jo", "source"}});
  device.Key(kKeyEnter);
  EXPECT_EQ(Run({"OLD"}), 0);
  EXPECT_EQ(device.KeysLeft(), 0u) << "no dialogue for JO against JOHN";
  const std::vector<StoredCard> expected = {{"Smith", "Jo", "source", kToday},
                                            {"Smith", "John", "stored", kStoredDay.Value}};
  EXPECT_EQ(CardsInStore(), expected);
}

// The reverse of the test above: JOHN is not the beginning of JO, so the card is added without a
// question. No key is scripted, and a dialogue would fail the run.
TEST_F(MergeTest, LongerSourceKeyDoesNotMatchShorterStoredKey) {
  MakeTarget({{"Smith", "Jo", "stored", kStoredDay}});
  MakeSource({{"Smith", "John", "source"}});
  EXPECT_EQ(Run({"OLD"}), 0);
  const std::vector<StoredCard> expected = {{"Smith", "Jo", "stored", kStoredDay.Value},
                                            {"Smith", "John", "source", kToday}};
  EXPECT_EQ(CardsInStore(), expected);
}

// The store starts empty, so the only possible match is the card merged a moment earlier.
// Duplicates are thus looked up in the store as it stands during the run, not as it was at the
// start.
TEST_F(MergeTest, SecondSourceCardWithTheSameKeyAsksAboutTheFirst) {
  MakeSource({{"Smith", "John", "first"}, {"Smith", "John", "second"}});
  device.Key(kKeyEnter);
  EXPECT_EQ(Run({"OLD"}), 0);
  EXPECT_EQ(device.KeysLeft(), 0u);
  const std::vector<StoredCard> both = {{"Smith", "John", "first", kToday},
                                        {"Smith", "John", "second", kToday}};
  EXPECT_EQ(CardsInStore(), both);
}

// Choosing B removes card A even when card A itself came in during this same run.
TEST_F(MergeTest, SecondSourceCardChosenReplacesTheFirst) {
  MakeSource({{"Smith", "John", "first"}, {"Smith", "John", "second"}});
  device.Key('B');
  EXPECT_EQ(Run({"OLD"}), 0);
  const std::vector<StoredCard> second = {{"Smith", "John", "second", kToday}};
  EXPECT_EQ(CardsInStore(), second);
}

TEST_F(MergeTest, HolesAreNotCards) {
  // The source's hole, and a hole of the store whose bytes still hold a
  // card named like the source's: neither takes part.
  {
    Store source(HostFileSystem());
    CreateStore(source, "OLD.DAT", "OLD.IDX");
    CardRecord card = MakeCard("Gone", "Gary");
    AddCard(source, card);
    card = MakeCard("Kept", "Kim");
    AddCard(source, card);
    ASSERT_TRUE(FindCard(source, card, "GONE"));
    DeleteCard(source, card);
    card = MakeCard("Smith", "John", "source");
    AddCard(source, card);
    CloseStore(source);

    Store target(HostFileSystem());
    CreateStore(target, kDataFileName, kIndexFileName);
    card = MakeCard("Smith", "John", "deleted");
    AddCard(target, card);
    card = MakeCard("Zorn", "Zed");
    AddCard(target, card);
    ASSERT_TRUE(FindCard(target, card, "SMITH"));
    DeleteCard(target, card);
    CloseStore(target);
  }
  // Three cards were added and one deleted. Three records mean that Smith did not take over Gone's
  // slot, so the source really does still hold a hole for the merge to pass over.
  ASSERT_EQ(IndexKeys("OLD.IDX").size(), 3u);
  EXPECT_EQ(Run({"OLD"}), 0);
  // Zorn has kToday without being merged: it was added directly above, while the fixture's date
  // source already gave the merge day.
  const std::vector<StoredCard> expected = {{"Kept", "Kim", "", kToday},
                                            {"Smith", "John", "source", kToday},
                                            {"Zorn", "Zed", "", kToday}};
  EXPECT_EQ(CardsInStore(), expected);
  ExpectPacked(3);
}

TEST_F(MergeTest, EmptySourceIntoEmptyStore) {
  MakeSource({});
  EXPECT_EQ(Run({"OLD"}), 0);
  EXPECT_TRUE(CardsInStore().empty());
  // An empty data file is still 1024 bytes long, the offset at which ExpectPacked expects the
  // first card; an empty index has no bytes at all.
  EXPECT_EQ(ReadBytes(kDataFileName).size(), 1024u);
  EXPECT_EQ(ReadBytes(kIndexFileName).size(), 0u);
  EXPECT_EQ(ScreenRow(con, 1).substr(0, 18), kMergeCompleted);
}

// ---- refusals and damaged sources ---------------------------------------

TEST_F(MergeTest, BadDateIsRefusedBeforeAnyFileIsTouched) {
  MakeSource({{"Smith", "John"}});
  // The list covers wrong separators, missing parts, a month and a day out of range, letters, and
  // years beyond both ends. 0/0/89 is refused although 0/0/0 is accepted. All passes share one
  // directory, so the target may be made only after the loop.
  for (const char* option :
       {"/d=3-15-89", "/d=3/15", "/d=13/1/89", "/d=3/32/89", "/d=x/1/89", "/d=", "/d", "/d=x",
        "/d=3/15/99999", "/d=12/31/1899", "/d=11/24/2081", "/d=1/1/2082", "/d=0/0/89"}) {
    SCOPED_TRACE(option);
    EXPECT_NE(Run({"OLD", option}), 0);
    EXPECT_FALSE(Exists(kDataFileName)) << "the store was opened";
    EXPECT_EQ(ScreenText(con, 1, 1, 51), kMergeTitle);
    EXPECT_EQ(ScreenRow(con, 3).find("/d=3/15/89") != std::string::npos, true) << ScreenDump(con);
    EXPECT_EQ(ScreenText(con, 1, 4, 10), "Aborting! ");
  }
  // Second half: with a store already present, a refused date must leave both of its files byte
  // for byte as they were.
  MakeTarget({{"Baker", "Beth"}});
  const std::vector<std::uint8_t> data = ReadBytes(kDataFileName);
  const std::vector<std::uint8_t> index = ReadBytes(kIndexFileName);
  EXPECT_NE(Run({"OLD", "/id=1.1.89"}), 0);
  EXPECT_EQ(ReadBytes(kDataFileName), data);
  EXPECT_EQ(ReadBytes(kIndexFileName), index);
}

TEST_F(MergeTest, WithoutParameterShowsUsageAndTouchesNothing) {
  EXPECT_EQ(Run({}), 0);
  const std::vector<std::string> expected = {
      kMergeTitle,
      "",
      "Usage:  QDMERGE [drive][path][filename]",
      "     where      [drive] is an optional DOS drive letter (D:)",
      "                [path] is an optional subdirectory name",
      "       and      [filename] is an 8-letter DOS filename",
      "                           with no extension.",
      "",
      "QDMERGE will add the records in the named file to your",
      "existing QDEX data files.  Any records that match keys",
      "already in your file will be shown to you first, and  ",
      "you may choose either one, both, or neither as you like.",
      "",
      "QDMERGE must be called from the directory where your ",
      "target files reside.",
      "",
  };
  // Screen rows count from 1 and the vector from 0. Padding to 80 columns also proves that nothing
  // stands to the right of the text. The 16 entries fill rows 1 to 16, so row 17 is the first that
  // must be blank.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(ScreenRow(con, static_cast<int>(i) + 1), PaddedTo(expected[i], 80))
        << "row " << i + 1;
  }
  EXPECT_EQ(ScreenRow(con, 17), Blanks(80));
  EXPECT_FALSE(Exists(kDataFileName));
  EXPECT_FALSE(Exists(kIndexFileName));
}

TEST_F(MergeTest, MissingSourceFilesAreNamedAsTyped) {
  // The name keeps its lower case in the message while the extension is added in capitals. The
  // index is tried first, so the data file is named only once an old.IDX exists, for which an
  // empty file is enough.
  EXPECT_EQ(Run({"old"}), 1);
  EXPECT_EQ(ScreenRow(con, 3), PaddedTo("ERROR -- Cannot open old.IDX", 80));
  EXPECT_EQ(ScreenRow(con, 4), PaddedTo("Aborting!", 80));
  // The store was opened, so it now exists.
  EXPECT_EQ(ReadBytes(kDataFileName).size(), 1024u);

  WriteBytes("old.IDX", {});
  EXPECT_EQ(Run({"old"}), 1);
  EXPECT_EQ(ScreenRow(con, 3), PaddedTo("ERROR -- Cannot open old.DAT", 80));
  EXPECT_EQ(ScreenRow(con, 4), PaddedTo("Aborting!", 80));

  // A directory is not a file to merge.
  dir.MakeDir("sub.DAT");
  WriteBytes("sub.IDX", {});
  EXPECT_EQ(Run({"sub"}), 1);
  EXPECT_EQ(ScreenRow(con, 3), PaddedTo("ERROR -- Cannot open sub.DAT", 80));
}

TEST_F(MergeTest, StoreItselfIsRefusedUnderAnyName) {
  MakeTarget({{"Baker", "Beth"}});
  // One alias is a hard link and the other a symbolic link, so comparing names or paths cannot
  // reveal that they are the store's own files.
  ASSERT_EQ(::link(kDataFileName, "ALIAS.DAT"), 0);
  ASSERT_EQ(::symlink(kIndexFileName, "ALIAS.IDX"), 0);
  const std::vector<std::uint8_t> data = ReadBytes(kDataFileName);
  const std::vector<std::uint8_t> index = ReadBytes(kIndexFileName);
  for (const std::string& name :
       {std::string("QDEX"), std::string("./QDEX"), std::string("ALIAS")}) {
    SCOPED_TRACE(name);
    EXPECT_NE(Run({name}), 0);
    EXPECT_EQ(ScreenRow(con, 3),
              PaddedTo("ERROR -- " + name + " is the data file being merged into", 80));
    EXPECT_EQ(ScreenRow(con, 4), PaddedTo("Aborting!", 80));
    EXPECT_EQ(ReadBytes(kDataFileName), data);
    EXPECT_EQ(ReadBytes(kIndexFileName), index);
    EXPECT_FALSE(Exists(kDataBackupName));
  }
}

TEST_F(MergeTest, PartialIndexRecordNamesTheSourceAndKeepsWhatWasMerged) {
  MakeTarget({{"Baker", "Beth", "", kStoredDay}});
  MakeSource({{"Smith", "John"}, {"Adams", "Ann"}});
  std::vector<std::uint8_t> index = ReadBytes("OLD.IDX");
  // The 20 extra bytes are less than a record: the two whole records still read normally, and the
  // next read comes up short.
  index.resize(index.size() + 20, 0);
  WriteBytes("OLD.IDX", index);

  // Called directly and not through Run, so that the error reaches this try block and its code and
  // place can be checked.
  merger.Arguments = {"OLD"};
  try {
    RunQdmerge(merger);
    // Without this line the test would pass if no error were thrown.
    ADD_FAILURE() << "the damaged index went unnoticed";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Code, kErrDiskRead);
    EXPECT_NE(error.Place.find("OLD.IDX"), std::string::npos) << error.Place;
  }
  // Both whole records were merged and stay; the pack did not run.
  const std::vector<StoredCard> expected = {{"Adams", "Ann", "", kToday},
                                            {"Baker", "Beth", "", kStoredDay.Value},
                                            {"Smith", "John", "", kToday}};
  EXPECT_EQ(CardsInStore(), expected);
  // A completed run leaves a backup, as the first test checks, so its absence shows that the pack
  // was not reached.
  EXPECT_FALSE(Exists(kDataBackupName));
}

TEST_F(MergeTest, HangUpInTheDialogueKeepsWhatWasMerged) {
  MakeTarget({{"Smith", "John", "stored", kStoredDay}});
  // Moore and Adams come before Smith in the index, so they are already merged when the dialogue
  // opens. The unanswered duplicate leaves the stored card in place and the source's card out.
  MakeSource({{"Moore", "Max"}, {"Adams", "Ann"}, {"Smith", "John", "source"}});
  device.Signal(SIGHUP);
  // The shell's convention for an end by signal: SIGHUP is 1, so the code is 129.
  EXPECT_EQ(Run({"OLD"}), 128 + SIGHUP);
  const std::vector<StoredCard> expected = {{"Adams", "Ann", "", kToday},
                                            {"Moore", "Max", "", kToday},
                                            {"Smith", "John", "stored", kStoredDay.Value}};
  EXPECT_EQ(CardsInStore(), expected);
}

}  // namespace
}  // namespace qdex::test
