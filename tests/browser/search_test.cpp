// Finding cards: the find prompt, the key search, the general search, the
// speed search and the names on the command line. After every search the
// index cursor must be on the card held as current, which the following
// Down shows by going to the card after it.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "browser/browser.h"
#include "console/text_utils.h"
#include "tests/browser/browser_fixture.h"

namespace qdex::test {
namespace {

constexpr const char* kNoMatch = "No matching records found.  Press RETURN ";
constexpr const char* kIsThisTheOne = "Is this the one? ";
constexpr const char* kDialingOffMessage =
    "DIALING DISABLED -- Use QDEXINST to change.  Press any key...";

constexpr const char* kBoxTop =
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
constexpr const char* kBoxMiddle = "\xB3 Last:                  First:        \xB3";
constexpr const char* kBoxBottom =
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9";
constexpr const char* kLastNameHint = "TAB for First Name           ";
constexpr const char* kFirstNameHint = "BKSP or BACKTAB for Last Name";

// A last name of 20 letters: its name key holds only the first 15.
constexpr const char* kLongName = "Abcdefghijklmnopqrst";

class SearchTest : public BrowserTest {
 protected:
  // QDEX opened on the cards with the card screen drawn, then moved on by
  // `downs` presses of Down.
  void Open(const std::vector<Name>& names, int downs = 0) {
    SeedCards(names);
    StartOnSeededCards(downs);
  }
  void OpenRecords(const std::vector<CardRecord>& cards, int downs = 0) {
    SeedRecords(cards);
    StartOnSeededCards(downs);
  }
  static void SeedRecords(const std::vector<CardRecord>& cards) {
    RecordingSpeaker speaker;
    Store seed(HostFileSystem(), speaker);
    OpenStore(seed, kDataFileName, kIndexFileName);
    for (CardRecord card : cards) AddCard(seed, card);
    CloseStore(seed);
  }
  void StartOnSeededCards(int downs) {
    OpenQdex();
    DrawScreen();
    for (int i = 0; i < downs; ++i) DispatchCommand(browser, kKeyDown);
  }

  // Deletes a card of the pair on disk, leaving a hole in its place.
  static void DeleteOnDisk(const std::string& last_name) {
    RecordingSpeaker speaker;
    Store seed(HostFileSystem(), speaker);
    OpenStore(seed, kDataFileName, kIndexFileName);
    CardRecord card = BlankCardRecord();
    ASSERT_TRUE(FindCard(seed, card, UpperCase(last_name)));
    DeleteCard(seed, card);
    CloseStore(seed);
  }

  std::string Current() const {
    return browser.CurrentCard.LastName.Str() + "," + browser.CurrentCard.FirstName.Str();
  }

  // The invariant every search keeps: the entry under the index cursor
  // holds the current card, so Down goes on from it.
  void ExpectCursorOnCurrentCard(const std::string& next) {
    CardRecord at_cursor = BlankCardRecord();
    ReadCurrentCard(store, at_cursor);
    EXPECT_TRUE(SameCard(at_cursor, browser.CurrentCard))
        << "cursor on " << at_cursor.LastName.Str() << ", current " << Current();
    ASSERT_TRUE(DispatchCommand(browser, kKeyDown));
    EXPECT_EQ(Current(), next) << "Down after the search";
  }

  void ExpectNoMatchMessage() {
    EXPECT_EQ(Shown(1, 23, 51), Blanks(10) + kNoMatch) << ScreenDump(con);
    EXPECT_EQ(ScreenRow(con, 24), Blanks(80));
    EXPECT_EQ(ScreenRow(con, 25), Blanks(80));
    EXPECT_EQ(device.KeysLeft(), 1u) << "the key that ends the wait is left for the command loop";
  }

  int Beeps() const {
    int n = 0;
    for (const LoggedTone& tone : device.Tones()) n += tone.Hz == kBeepHz ? 1 : 0;
    return n;
  }

  void Answer(const std::string& answers) {
    for (char c : answers) device.Key(static_cast<unsigned char>(c));
  }
};

CardRecord CardWith(const char* last, const char* first,
                    const std::function<void(CardRecord&)>& fill) {
  CardRecord card = CardNamed(last, first);
  fill(card);
  return card;
}

// The find prompt.

TEST_F(SearchTest, PromptAsksForTheKeyBelowTheFrame) {
  Open({{"Adams", "Al"}});
  HideCursor(con);
  device.Type("ab");
  RunUntilKeyWait([&] { FindPrompt(browser, ""); });
  EXPECT_EQ(Shown(1, 23, 23), "     Enter search key: ");
  EXPECT_EQ(Shown(24, 23, 15), PaddedTo("ab", 15));
  EXPECT_EQ(ScreenAttr(con, 6, 23), AttrText);
  EXPECT_EQ(ScreenAttr(con, 24, 23), AttrInput);
  EXPECT_EQ(ScreenAttr(con, 38, 23), AttrInput);
  EXPECT_EQ(ScreenAttr(con, 39, 23), AttrText);
  EXPECT_EQ(Shown(39, 23, 6), Blanks(6));
  EXPECT_EQ(Shown(45, 23, 36), PaddedTo("Press ENTER for Key Search,", 36));
  EXPECT_EQ(Shown(45, 24, 36), "      CTRL-ENTER for General Search.");
  EXPECT_EQ(ScreenAttr(con, 51, 24), AttrText);
  EXPECT_EQ(CursorColumn(con), 26);
  EXPECT_EQ(CursorRow(con), 23);
  EXPECT_TRUE(con.Screen.CursorVisible);
}

class PromptKeepsEditingTest : public SearchTest, public ::testing::WithParamInterface<int> {};

// The key leaves the text as it is and puts the cursor back at the start
// of the field: the "s" then overwrites the "x". Were the field ended, or
// the cursor left after the text, "XMITH" or "XMITHS" would find nothing.
TEST_P(PromptKeepsEditingTest, TextStaysAndTheCursorGoesBackToTheStart) {
  Open({{"Adams", "Al"}, {"Smith", "Sam"}, {"Taylor", "Ty"}});
  device.Type("xmith").Key(GetParam()).Type("s").Key(kKeyEnter).Key('y');
  EXPECT_EQ(FindPrompt(browser, ""), 1);
  EXPECT_EQ(Current(), "Smith,Sam");
  EXPECT_TRUE(device.Tones().empty());
  EXPECT_EQ(device.KeysLeft(), 0u);
}

TEST_P(PromptKeepsEditingTest, FieldIsEditedAgainInItsPlace) {
  Open({{"Adams", "Al"}});
  device.Type("ab").Key(kKeyLeft).Key(GetParam());
  RunUntilKeyWait([&] { FindPrompt(browser, ""); });
  EXPECT_EQ(CursorColumn(con), 24);
  EXPECT_EQ(CursorRow(con), 23);
  EXPECT_EQ(Shown(24, 23, 15), PaddedTo("ab", 15));
  EXPECT_EQ(ScreenAttr(con, 38, 23), AttrInput);
  EXPECT_EQ(Shown(39, 23, 6), Blanks(6));
  EXPECT_EQ(ScreenAttr(con, 39, 23), AttrText);
  EXPECT_TRUE(device.Tones().empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, PromptKeepsEditingTest,
                         ::testing::Values(kKeyF10, kKeyUp, kKeyDown, kKeyShiftTab, kKeyTab));

struct EmptyTextCase {
  const char* Name;
  std::vector<int> Keys;
};

void PrintTo(const EmptyTextCase& c, std::ostream* os) { *os << c.Name; }

class PromptWithoutTextTest : public SearchTest,
                              public ::testing::WithParamInterface<EmptyTextCase> {};

TEST_P(PromptWithoutTextTest, SearchesNothingAndLeavesThePrompt) {
  Open({{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}}, 1);
  for (int key : GetParam().Keys) device.Key(key);
  EXPECT_EQ(FindPrompt(browser, ""), 0);
  EXPECT_EQ(Shown(6, 23, 17), "Enter search key:");
  EXPECT_EQ(Shown(45, 24, 36), "      CTRL-ENTER for General Search.");
  EXPECT_EQ(device.KeysLeft(), 0u);
  EXPECT_TRUE(device.Tones().empty());
  EXPECT_EQ(LastNameShown(), PaddedTo("Baker", 27));
  EXPECT_EQ(Current(), "Baker,Bo");
  ExpectCursorOnCurrentCard("Clark,Cy");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, PromptWithoutTextTest,
    ::testing::Values(EmptyTextCase{"Enter", {kKeyEnter}},
                      EmptyTextCase{"CtrlEnter", {kKeyCtrlEnter}}, EmptyTextCase{"Esc", {kKeyEsc}},
                      EmptyTextCase{"TypedAndRubbedOut",
                                    {'b', 'a', kKeyBackspace, kKeyBackspace, kKeyEnter}},
                      EmptyTextCase{"AfterAKeyThatGoesOn", {kKeyTab, kKeyCtrlEnter}}),
    [](const ::testing::TestParamInfo<EmptyTextCase>& info) {
      return std::string(info.param.Name);
    });

TEST_F(SearchTest, EscWithTextClearsThePromptAndSearchesNothing) {
  Open({{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}}, 1);
  device.Type("clark").Key(kKeyEsc);
  EXPECT_EQ(FindPrompt(browser, ""), 0);
  EXPECT_EQ(ScreenRow(con, 23), Blanks(80));
  EXPECT_EQ(ScreenRow(con, 24), Blanks(80));
  EXPECT_EQ(device.KeysLeft(), 0u);
  EXPECT_EQ(LastNameShown(), PaddedTo("Baker", 27));
  ExpectCursorOnCurrentCard("Clark,Cy");
}

// The key search.

TEST_F(SearchTest, KeySearchOffersTheFirstCandidateInPlaceOfTheCard) {
  Open({{"Adams", "Al"}, {"Smith", "Al"}, {"Taylor", "Dorothea"}}, 2);
  device.Type("smi").Key(kKeyEnter);
  RunUntilKeyWait([&] { FindPrompt(browser, ""); });
  EXPECT_EQ(Shown(1, 23, 80), PaddedTo(Blanks(10) + kIsThisTheOne, 80));
  EXPECT_EQ(ScreenRow(con, 24), Blanks(80)) << "the prompt's second line is gone";
  EXPECT_EQ(LastNameShown(), PaddedTo("Smith", 27));
  EXPECT_EQ(Shown(11, 3, 27), PaddedTo("Al", 27)) << "no trace of Dorothea";
  EXPECT_EQ(CursorColumn(con), 28);
  EXPECT_EQ(CursorRow(con), 23);
  EXPECT_TRUE(con.Screen.CursorVisible);
  EXPECT_EQ(Current(), "Taylor,Dorothea") << "nothing is current before an answer";
}

struct KeySearchCase {
  const char* Name;
  std::vector<qdex::test::Name> Cards;
  int Downs;  // presses of Down before F6
  const char* Typed;
  const char* Answers;
  int Result;
  const char* Current;
  const char* Next;
};

void PrintTo(const KeySearchCase& c, std::ostream* os) { *os << c.Name; }

class KeySearchTest : public SearchTest, public ::testing::WithParamInterface<KeySearchCase> {};

TEST_P(KeySearchTest, OffersTheCardsWithTheKeyInNameOrder) {
  const KeySearchCase& c = GetParam();
  Open(c.Cards, c.Downs);
  device.Type(c.Typed).Key(kKeyEnter);
  Answer(c.Answers);
  if (c.Result == 0) device.Key(kKeyEnter);  // for the message
  EXPECT_EQ(FindPrompt(browser, ""), c.Result);
  EXPECT_EQ(Current(), c.Current);
  EXPECT_TRUE(device.Tones().empty());
  EXPECT_FALSE(con.Screen.CursorVisible);
  if (c.Result == 0) {
    ExpectNoMatchMessage();
  } else {
    EXPECT_EQ(device.KeysLeft(), 0u);
    EXPECT_EQ(LastNameShown(), PaddedTo(browser.CurrentCard.LastName.Str(), 27));
  }
  ExpectCursorOnCurrentCard(c.Next);
}

const std::vector<Name> kSharedPrefix = {
    {"Adams", "Al"}, {"Smith", "Bo"}, {"Smith", "Al"}, {"Smithers", "Cy"}, {"Taylor", "Di"}};
const std::vector<Name> kLastOnly = {{"Adams", "Al"}, {"Baker", "Bo"}, {"Zorn", "Zoe"}};
const std::vector<Name> kSameLastName = {{"Smith", "Bo"}, {"Smith", "Al"}, {"Smithers", "Cy"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, KeySearchTest,
    ::testing::Values(
        KeySearchCase{"FirstOfSeveral", kSharedPrefix, 4, "smi", "y", 1, "Smith,Al", "Smith,Bo"},
        KeySearchCase{"SecondOfSeveral", kSharedPrefix, 4, "smi", "ny", 1, "Smith,Bo",
                      "Smithers,Cy"},
        KeySearchCase{"LastOfSeveral", kSharedPrefix, 4, "smi", "nny", 1, "Smithers,Cy",
                      "Taylor,Di"},
        KeySearchCase{"AllRefused", kSharedPrefix, 4, "smi", "nnn", 0, "Taylor,Di", "Adams,Al"},
        KeySearchCase{"EnterAccepts", kSharedPrefix, 0, "smith", "\r", 1, "Smith,Al", "Smith,Bo"},
        KeySearchCase{"NoNameBeginsWithTheKey", kSharedPrefix, 1, "smy", "", 0, "Smith,Al",
                      "Smith,Bo"},
        KeySearchCase{"KeyOfAFirstNameOnly", kSharedPrefix, 0, "al", "", 0, "Adams,Al", "Smith,Al"},
        KeySearchCase{"LastCardAccepted", kLastOnly, 1, "z", "y", 1, "Zorn,Zoe", "Adams,Al"},
        KeySearchCase{"LastCardRefusedWrapsToANonMatch", kLastOnly, 1, "z", "n", 0, "Baker,Bo",
                      "Zorn,Zoe"},
        // The first candidate comes through the name key, blank-filled after
        // the last name; the next is compared with the last name itself.
        KeySearchCase{"KeyEndingInABlankFindsTheFirst", kSameLastName, 2, "smith ", "y", 1,
                      "Smith,Al", "Smith,Bo"},
        KeySearchCase{"KeyEndingInABlankStopsAtTheNext", kSameLastName, 2, "smith ", "n", 0,
                      "Smithers,Cy", "Smith,Al"},
        KeySearchCase{"SameKeyWithoutTheBlankGoesOn", kSameLastName, 2, "smith", "ny", 1,
                      "Smith,Bo", "Smithers,Cy"}),
    [](const ::testing::TestParamInfo<KeySearchCase>& info) {
      return std::string(info.param.Name);
    });

struct AnswerCase {
  const char* Name;
  std::vector<int> Keys;
  int Beeps;
  int Result;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.Name; }

class AnswerTest : public SearchTest, public ::testing::WithParamInterface<AnswerCase> {};

// The answer is read character by character: an extended key is two
// refused characters, 27 and its scan code.
TEST_P(AnswerTest, OnlyYEnterAndNAnswer) {
  const AnswerCase& c = GetParam();
  Open({{"Adams", "Al"}, {"Smith", "Sam"}});
  for (int key : c.Keys) device.Key(key);
  if (c.Result == 0) device.Key(kKeyEnter);
  EXPECT_EQ(KeySearch(browser, "SMITH"), c.Result);
  EXPECT_EQ(Beeps(), c.Beeps);
  EXPECT_EQ(Current(), c.Result == 1 ? "Smith,Sam" : "Adams,Al");
  EXPECT_EQ(device.KeysLeft(), c.Result == 1 ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AnswerTest,
    ::testing::Values(AnswerCase{"CapitalY", {'Y'}, 0, 1}, AnswerCase{"SmallY", {'y'}, 0, 1},
                      AnswerCase{"Enter", {kKeyEnter}, 0, 1}, AnswerCase{"CapitalN", {'N'}, 0, 0},
                      AnswerCase{"SmallN", {'n'}, 0, 0},
                      AnswerCase{"OtherLetter", {'x', 'y'}, 1, 1},
                      AnswerCase{"Blank", {' ', 'n'}, 1, 0},
                      AnswerCase{"Esc", {kKeyEsc, 'y'}, 1, 1},
                      AnswerCase{"CtrlEnter", {kKeyCtrlEnter, 'y'}, 1, 1},
                      AnswerCase{"FunctionKey", {kKeyF2, 'y'}, 2, 1},
                      AnswerCase{"ArrowKey", {kKeyDown, kKeyUp, 'n'}, 4, 0}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.Name); });

TEST_F(SearchTest, NoMatchMessageWaitsForAKeyWithoutReadingIt) {
  Open({{"Adams", "Al"}, {"Baker", "Bo"}});
  device.Key('q', 5050);
  const std::int64_t start = device.NowMs();
  EXPECT_EQ(KeySearch(browser, "Q"), 0);
  EXPECT_EQ(device.NowMs() - start, 5100) << "tested every 100 ms";
  ExpectNoMatchMessage();
  EXPECT_EQ(ScreenAttr(con, 11, 23), AttrText);
  EXPECT_TRUE(device.Tones().empty());
}

TEST_F(SearchTest, NoMatchMessageStillWaitsAfterTheLastKey) {
  Open({{"Adams", "Al"}});
  RunUntilKeyWait([&] { KeySearch(browser, "Q"); });
  EXPECT_EQ(Shown(11, 23, 41), kNoMatch);
}

// The general search.

// Baker has the word only where the search does not look.
const std::vector<CardRecord>& BoatCards() {
  static const std::vector<CardRecord> cards = {
      CardWith("Adams", "Al", [](CardRecord& c) { c.Notes[0] = "Sold him the boat"; }),
      CardWith("Baker", "Bo",
               [](CardRecord& c) {
                 c.Address1 = "1 Boat Lane";
                 c.Address2 = "Boatyard";
                 c.City = "Boatville";
                 c.Zip = "BOAT";
                 c.Phones[0].Number = "BOAT-1";
                 c.Phones[0].Label = "Boat";
               }),
      CardWith("Clark", "Cy", [](CardRecord& c) { c.Notes[6] = "BOAT show in May"; }),
      CardWith("Zorn", "Zoe", [](CardRecord& c) { c.CareOf = "c/o Boathouse"; }),
  };
  return cards;
}

struct GeneralSearchCase {
  const char* Name;
  const char* Answers;
  int Result;
  const char* Current;
  const char* Next;
};

void PrintTo(const GeneralSearchCase& c, std::ostream* os) { *os << c.Name; }

class GeneralSearchTest : public SearchTest,
                          public ::testing::WithParamInterface<GeneralSearchCase> {};

// The search starts at the first card in name order although Clark is
// current, and reads every card once.
TEST_P(GeneralSearchTest, OffersEachCardWithTheTextFromTheFirstCard) {
  const GeneralSearchCase& c = GetParam();
  OpenRecords(BoatCards(), 2);
  device.Type("boat").Key(kKeyCtrlEnter);
  Answer(c.Answers);
  if (c.Result == 0) device.Key(kKeyEnter);
  EXPECT_EQ(FindPrompt(browser, ""), c.Result);
  EXPECT_EQ(Current(), c.Current);
  EXPECT_TRUE(device.Tones().empty());
  EXPECT_FALSE(con.Screen.CursorVisible);
  if (c.Result == 0) {
    ExpectNoMatchMessage();
  } else {
    EXPECT_EQ(device.KeysLeft(), 0u);
    EXPECT_EQ(Shown(11, 23, 17), kIsThisTheOne) << "no message after an accepted card";
    EXPECT_EQ(LastNameShown(), PaddedTo(browser.CurrentCard.LastName.Str(), 27));
  }
  ExpectCursorOnCurrentCard(c.Next);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, GeneralSearchTest,
    ::testing::Values(GeneralSearchCase{"First", "y", 1, "Adams,Al", "Baker,Bo"},
                      GeneralSearchCase{"Second", "ny", 1, "Clark,Cy", "Zorn,Zoe"},
                      GeneralSearchCase{"LastInNameOrder", "nny", 1, "Zorn,Zoe", "Adams,Al"},
                      GeneralSearchCase{"NoneAccepted", "nnn", 0, "Clark,Cy", "Zorn,Zoe"}),
    [](const ::testing::TestParamInfo<GeneralSearchCase>& info) {
      return std::string(info.param.Name);
    });

struct SearchedTextCase {
  const char* Key;
  bool Found;
};

void PrintTo(const SearchedTextCase& c, std::ostream* os) { *os << '"' << c.Key << '"'; }

class SearchedTextTest : public SearchTest,
                         public ::testing::WithParamInterface<SearchedTextCase> {};

// One card: the names and "c/o" line joined by ";" are one text, the notes
// joined by ";" another.
TEST_P(SearchedTextTest, KeyIsLookedForInTheNamesAndInTheNotes) {
  OpenRecords({CardWith("Smith", "Anna", [](CardRecord& c) {
    c.CareOf = "Box Co";
    c.Address1 = "Elm St";
    c.City = "Austin";
    c.State = "TX";
    c.Zip = "73301";
    c.Phones[0].Number = "555-0100";
    c.Phones[0].Label = "Home";
    c.Notes[0] = "Top floor";
    c.Notes[1] = "ring twice";
    c.Notes[6] = "end";
  })});
  device.Key('y');
  if (!GetParam().Found) device.Key(kKeyEnter);
  EXPECT_EQ(GeneralSearch(browser, GetParam().Key), GetParam().Found ? 1 : 0);
  EXPECT_EQ(Shown(11, 23, 17), GetParam().Found ? kIsThisTheOne : "No matching recor");
  EXPECT_EQ(device.KeysLeft(), GetParam().Found ? 0u : 2u);
  ExpectCursorOnCurrentCard("Smith,Anna");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SearchedTextTest,
    ::testing::Values(SearchedTextCase{"ANNA", true}, SearchedTextCase{"TH;AN", true},
                      SearchedTextCase{"NA;BOX", true}, SearchedTextCase{"SMITH;ANNA;BOX CO", true},
                      SearchedTextCase{"FLOOR;RING", true}, SearchedTextCase{"TWICE;;;;;END", true},
                      SearchedTextCase{"CO;TOP", false}, SearchedTextCase{"CO;", false},
                      SearchedTextCase{";SMITH", false}, SearchedTextCase{"END;", false},
                      SearchedTextCase{"ELM", false}, SearchedTextCase{"AUSTIN", false},
                      SearchedTextCase{"TX", false}, SearchedTextCase{"73301", false},
                      SearchedTextCase{"555", false}, SearchedTextCase{"HOME", false}));

TEST_F(SearchTest, GeneralSearchBlinksSearchingWhileItReads) {
  // The screen reaches the terminal during the search; what it showed on
  // row 23 each time is kept.
  class WatchedConsole : public HeadlessConsole {
   public:
    void Present(CellBuffer& screen) override {
      Rows.push_back(ScreenTextOf(screen));
      Attrs.push_back(screen.AttrAt(11, 23));
      HeadlessConsole::Present(screen);
    }
    std::string ScreenTextOf(const CellBuffer& screen) const {
      std::string text;
      for (int column = 11; column < 11 + 18; ++column) text.push_back(screen.CharAt(column, 23));
      return text;
    }
    std::vector<std::string> Rows;
    std::vector<std::uint8_t> Attrs;
  };
  SeedCards({{"Adams", "Al"}, {"Baker", "Al"}, {"Clark", "Cy"}});
  WatchedConsole watched;
  Console watched_con{watched};
  Store watched_store{HostFileSystem(), watched};
  Browser watched_browser{watched_store, watched_con};
  InitScreen(watched_con);
  OpenStore(watched_store, kDataFileName, kIndexFileName);
  FirstCard(watched_store, watched_browser.CurrentCard);
  watched.Key('n').Key('n').Key(kKeyEnter);
  EXPECT_EQ(GeneralSearch(watched_browser, "AL"), 0);
  bool seen = false;
  for (std::size_t i = 0; i < watched.Rows.size(); ++i) {
    if (watched.Rows[i] == "Searching...      ") {
      seen = true;
      EXPECT_EQ(watched.Attrs[i], AttrText + 128);
    }
  }
  EXPECT_TRUE(seen);
}

// A single blank.

class SingleBlankTest : public SearchTest {
 protected:
  // Baker's entry becomes a hole, whose key " **FREE**" begins with a blank.
  void SetUp() override {
    SeedCards({{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}});
    DeleteOnDisk("Baker");
    StartOnSeededCards(0);
  }
};

TEST_F(SingleBlankTest, KeySearchFindsNoCardAmongTheHoles) {
  device.Type(" ").Key(kKeyEnter).Key(kKeyEnter);
  EXPECT_EQ(FindPrompt(browser, ""), 0);
  ExpectNoMatchMessage();
  EXPECT_EQ(Current(), "Adams,Al");
  ExpectCursorOnCurrentCard("Clark,Cy");
}

TEST_F(SingleBlankTest, SpeedSearchRefusesTheBlank) {
  device.Type(" ").Key(kKeyEnter);
  EXPECT_EQ(SpeedSearch(browser), 0);
  EXPECT_EQ(ToneFrequencies(), std::vector<int>{kBeepHz});
  EXPECT_EQ(Shown(9, 24, 15), Blanks(15));
  EXPECT_EQ(LastNameShown(), PaddedTo("Adams", 27));
  ExpectCursorOnCurrentCard("Clark,Cy");
}

TEST_F(SearchTest, GeneralSearchForABlankOffersEveryCardWithOne) {
  SeedRecords({CardNamed("Van Dyke", "Vi"), CardNamed("Smith", "Mary Ann"), CardNamed("Jones"),
               CardWith("Brown", "Bo", [](CardRecord& c) { c.Notes[3] = "a b"; }),
               CardWith("Young", "Yo", [](CardRecord& c) { c.CareOf = "c/o X"; }),
               CardWith("Moss", "Mo", [](CardRecord& c) { c.Address1 = "1 Elm St"; })});
  DeleteOnDisk("Jones");  // its hole's key begins with a blank
  StartOnSeededCards(0);
  Answer("nnnnnnnnnn");
  EXPECT_EQ(GeneralSearch(browser, " "), 0);
  EXPECT_EQ(device.KeysLeft(), 10u - 4u) << "Brown, Smith, Van Dyke and Young are offered";
}

// The speed search.

TEST_F(SearchTest, SpeedSearchDrawsItsBoxBelowTheFrame) {
  Open({{"Adams", "Al"}});
  RunUntilKeyWait([&] { SpeedSearch(browser); });
  EXPECT_EQ(Shown(1, 23, 40), kBoxTop);
  EXPECT_EQ(Shown(1, 24, 40), kBoxMiddle);
  EXPECT_EQ(Shown(1, 25, 40), kBoxBottom);
  for (int row = 23; row <= 25; ++row) {
    EXPECT_EQ(ScreenAttr(con, 1, row), AttrFrame);
    EXPECT_EQ(ScreenAttr(con, 40, row), AttrFrame);
  }
  EXPECT_EQ(Shown(50, 24, 29), kLastNameHint);
  EXPECT_EQ(Shown(50, 25, 21), "ESC or RETURN to end.");
  EXPECT_EQ(ScreenAttr(con, 50, 25), AttrText);
  EXPECT_EQ(CursorColumn(con), 9);
  EXPECT_EQ(CursorRow(con), 24);
  EXPECT_EQ(con.Screen.Video.Cursor, CursorStyle::Underline);
  EXPECT_EQ(con.TextAttr, AttrData);
}

TEST_F(SearchTest, SpeedSearchShowsTheCardAsTheNameIsTyped) {
  Open({{"Adams", "Alexander"}, {"Baker", "Bo"}, {"Bates", "Bea"}, {"Clark", "Cy"}});
  device.Type("ba");
  RunUntilKeyWait([&] { SpeedSearch(browser); });
  EXPECT_EQ(Current(), "Baker,Bo");
  EXPECT_EQ(LastNameShown(), PaddedTo("Baker", 27));
  EXPECT_EQ(Shown(11, 3, 27), PaddedTo("Bo", 27));
  EXPECT_EQ(Shown(9, 24, 15), PaddedTo("BA", 15));
  EXPECT_EQ(ScreenAttr(con, 9, 24), AttrData);
  EXPECT_EQ(ScreenAttr(con, 10, 24), AttrData);
  EXPECT_EQ(CursorColumn(con), 11);
}

TEST_F(SearchTest, SpeedSearchTakesBackALetterThatNoNameContinues) {
  Open({{"Adams", "Al"}, {"Smith", "Sam"}, {"Smythe", "Sy"}});
  device.Type("smx");
  RunUntilKeyWait([&] { SpeedSearch(browser); });
  EXPECT_EQ(ToneFrequencies(), std::vector<int>{kBeepHz});
  EXPECT_EQ(Shown(9, 24, 4), "SM  ");
  EXPECT_EQ(ScreenAttr(con, 11, 24), AttrFrame);
  EXPECT_EQ(CursorColumn(con), 11);
  EXPECT_EQ(LastNameShown(), PaddedTo("Smith", 27));
  EXPECT_EQ(Current(), "Smith,Sam");
}

TEST_F(SearchTest, SpeedSearchGoesOnFromTheKeyWithoutTheRefusedLetter) {
  Open({{"Adams", "Al"}, {"Smith", "Sam"}, {"Smythe", "Sy"}});
  device.Type("smxy").Key(kKeyEnter);
  EXPECT_EQ(SpeedSearch(browser), 0);
  EXPECT_EQ(ToneFrequencies(), std::vector<int>{kBeepHz});
  EXPECT_EQ(Current(), "Smythe,Sy");
  ExpectCursorOnCurrentCard("Adams,Al");
}

TEST_F(SearchTest, SpeedSearchBackspaceKeepsTheCardShown) {
  Open({{"Baker", "Bo"}, {"Bates", "Bea"}, {"Clark", "Cy"}});
  device.Type("bat").Key(kKeyBackspace);
  RunUntilKeyWait([&] { SpeedSearch(browser); });
  EXPECT_EQ(LastNameShown(), PaddedTo("Bates", 27));
  EXPECT_EQ(Shown(9, 24, 4), "BA  ");
  EXPECT_EQ(ScreenAttr(con, 11, 24), AttrFrame);
  EXPECT_EQ(CursorColumn(con), 11);
  EXPECT_TRUE(device.Tones().empty());
}

TEST_F(SearchTest, SpeedSearchAfterBackspaceSearchesTheShortenedKey) {
  Open({{"Baker", "Bo"}, {"Bates", "Bea"}, {"Clark", "Cy"}});
  device.Type("bat").Key(kKeyBackspace).Type("k").Key(kKeyEnter);
  EXPECT_EQ(SpeedSearch(browser), 0);
  EXPECT_EQ(Current(), "Baker,Bo");
  EXPECT_TRUE(device.Tones().empty());
  ExpectCursorOnCurrentCard("Bates,Bea");
}

TEST_F(SearchTest, SpeedSearchRefusesWhatDoesNotFitOrHasNoPlaceToGo) {
  Open({{kLongName, "Al"}, {"Zed", "Zoe"}});
  // Backspace and Shift-TAB at the start of the last name, then one letter
  // more than the 15 cells of the last name hold.
  device.Key(kKeyBackspace).Key(kKeyShiftTab).Type("abcdefghijklmnop");
  RunUntilKeyWait([&] { SpeedSearch(browser); });
  EXPECT_EQ(ToneFrequencies(), (std::vector<int>{kBeepHz, kBeepHz, kBeepHz}));
  EXPECT_EQ(Shown(9, 24, 16), "ABCDEFGHIJKLMNO ");
  EXPECT_EQ(CursorColumn(con), 24);
  EXPECT_EQ(Current(), std::string(kLongName) + ",Al");
}

TEST_F(SearchTest, SpeedSearchTabCompletesTheLastNameToFifteenCharacters) {
  Open({{kLongName, "Al"}, {kLongName, "Bo"}, {"Zed", "Zoe"}});
  device.Type("ab").Key(kKeyTab);
  RunUntilKeyWait([&] { SpeedSearch(browser); });
  EXPECT_EQ(Shown(9, 24, 15), "ABcdefghijklmno");
  EXPECT_EQ(ScreenAttr(con, 10, 24), AttrData);
  EXPECT_EQ(ScreenAttr(con, 11, 24), AttrFrame);
  EXPECT_EQ(ScreenAttr(con, 23, 24), AttrFrame);
  EXPECT_EQ(Shown(24, 24, 9), "  First: ") << "nothing past the 15th character";
  EXPECT_EQ(CursorColumn(con), 33);
  EXPECT_EQ(con.TextAttr, AttrData);
  EXPECT_EQ(Shown(50, 24, 29), kFirstNameHint);
  EXPECT_EQ(ScreenAttr(con, 50, 24), AttrText);
}

TEST_F(SearchTest, SpeedSearchTabFillsAShortNameWithBlanks) {
  Open({{"Lee", "Al"}, {"Lee", "Bo"}, {"Leeds", "Cy"}});
  device.Key(kKeyTab).Type("b").Key(kKeyEnter);
  EXPECT_EQ(SpeedSearch(browser), 0);
  EXPECT_EQ(Current(), "Lee,Bo");
  EXPECT_TRUE(device.Tones().empty());
  ExpectCursorOnCurrentCard("Leeds,Cy");
}

struct SpeedCase {
  const char* Name;
  std::vector<int> Keys;  // Enter is added
  int Beeps;
  const char* Current;
  std::string Next;
};

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.Name; }

class SpeedFirstNameTest : public SearchTest, public ::testing::WithParamInterface<SpeedCase> {};

// Three cards share the first 15 characters of their last name.
TEST_P(SpeedFirstNameTest, FirstNameNarrowsTheCardsWithTheSameLastName) {
  const SpeedCase& c = GetParam();
  Open({{kLongName, "Al"}, {kLongName, "Bob"}, {kLongName, "Bonnie"}, {"Zed", "Zoe"}});
  for (int key : c.Keys) device.Key(key);
  device.Key(kKeyEnter);
  EXPECT_EQ(SpeedSearch(browser), 0);
  EXPECT_EQ(Beeps(), c.Beeps);
  EXPECT_EQ(Current(), std::string(kLongName) + "," + c.Current);
  ExpectCursorOnCurrentCard(c.Next);
}

const std::string kLong = std::string(kLongName) + ",";

INSTANTIATE_TEST_SUITE_P(
    Keys, SpeedFirstNameTest,
    ::testing::Values(SpeedCase{"Narrowed", {'a', kKeyTab, 'b', 'o', 'n'}, 0, "Bonnie", "Zed,Zoe"},
                      SpeedCase{"TabInTheFirstNameDoesNothing",
                                {'a', kKeyTab, 'b', kKeyTab, 'o'},
                                0,
                                "Bob",
                                kLong + "Bonnie"},
                      SpeedCase{"FiveLettersAtMost",
                                {'a', kKeyTab, 'b', 'o', 'n', 'n', 'i', 'e'},
                                1,
                                "Bonnie",
                                "Zed,Zoe"},
                      SpeedCase{"LetterNoFirstNameContinues",
                                {'a', kKeyTab, 'b', 'x', 'o', 'n'},
                                1,
                                "Bonnie",
                                "Zed,Zoe"},
                      SpeedCase{"BackspaceInTheFirstName",
                                {'a', kKeyTab, 'b', 'o', 'n', kKeyBackspace, 'b'},
                                0,
                                "Bob",
                                kLong + "Bonnie"},
                      // Back in the last name the key is "A" again: "AX" finds nothing,
                      // "AB" the first of the three.
                      SpeedCase{"ShiftTabBackToTheLastName",
                                {'a', kKeyTab, 'b', kKeyShiftTab, 'x', 'b'},
                                1,
                                "Al",
                                kLong + "Bob"},
                      SpeedCase{"BackspaceAtTheFirstNamesStart",
                                {'a', kKeyTab, kKeyBackspace, 'b', 'c'},
                                0,
                                "Al",
                                kLong + "Bob"}),
    [](const ::testing::TestParamInfo<SpeedCase>& info) { return std::string(info.param.Name); });

TEST_F(SearchTest, SpeedSearchTabInTheFirstNameLeavesTheCursor) {
  Open({{kLongName, "Al"}, {kLongName, "Bob"}, {"Zed", "Zoe"}});
  device.Type("a").Key(kKeyTab).Type("b").Key(kKeyTab);
  RunUntilKeyWait([&] { SpeedSearch(browser); });
  EXPECT_EQ(Shown(33, 24, 2), "B ");
  EXPECT_EQ(CursorColumn(con), 34);
  EXPECT_TRUE(device.Tones().empty());
}

TEST_F(SearchTest, SpeedSearchShiftTabWipesTheFirstNameAndKeepsTheCard) {
  Open({{kLongName, "Al"}, {kLongName, "Bob"}, {"Zed", "Zoe"}});
  device.Type("ab").Key(kKeyTab).Type("bo").Key(kKeyShiftTab);
  RunUntilKeyWait([&] { SpeedSearch(browser); });
  EXPECT_EQ(Shown(1, 24, 40), std::string("\xB3 Last: AB") + Blanks(15) + "First:        \xB3");
  EXPECT_EQ(ScreenAttr(con, 9, 24), AttrData);
  EXPECT_EQ(ScreenAttr(con, 10, 24), AttrData);
  EXPECT_EQ(ScreenAttr(con, 11, 24), AttrFrame);
  EXPECT_EQ(ScreenAttr(con, 33, 24), AttrFrame);
  EXPECT_EQ(CursorColumn(con), 11);
  EXPECT_EQ(Shown(50, 24, 29), kLastNameHint);
  EXPECT_EQ(Current(), std::string(kLongName) + ",Bob");
  EXPECT_EQ(Shown(11, 3, 27), PaddedTo("Bob", 27));
}

TEST_F(SearchTest, SpeedSearchEnterKeepsTheCardFound) {
  Open({{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}});
  device.Type("b").Key(kKeyEnter);
  EXPECT_EQ(SpeedSearch(browser), 0);
  EXPECT_EQ(Current(), "Baker,Bo");
  EXPECT_EQ(con.Screen.Shape, (CursorShape{15, 15}));
  EXPECT_EQ(con.Screen.Video.Cursor, CursorStyle::Hidden);
  EXPECT_EQ(con.TextAttr, AttrText);
  EXPECT_EQ(Shown(1, 24, 9), "\xB3 Last: B") << "the box stays until the loop redraws";
  ExpectCursorOnCurrentCard("Clark,Cy");
}

TEST_F(SearchTest, SpeedSearchEscBringsBackTheCardShownBefore) {
  Open({{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}, {"Dole", "Di"}}, 1);
  device.Type("do").Key(kKeyEsc);
  EXPECT_EQ(SpeedSearch(browser), 0);
  EXPECT_EQ(Current(), "Baker,Bo");
  EXPECT_EQ(con.Screen.Shape, (CursorShape{15, 15}));
  EXPECT_EQ(con.TextAttr, AttrText);
  ExpectCursorOnCurrentCard("Clark,Cy");
}

class SpeedSearchEndKeyTest : public SearchTest, public ::testing::WithParamInterface<int> {};

TEST_P(SpeedSearchEndKeyTest, OtherKeysEndTheSearchAndComeBack) {
  Open({{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}});
  device.Type("b").Key(GetParam());
  EXPECT_EQ(SpeedSearch(browser), GetParam());
  EXPECT_EQ(Current(), "Baker,Bo");
  EXPECT_TRUE(device.Tones().empty());
  EXPECT_EQ(con.Screen.Shape, (CursorShape{15, 15}));
  EXPECT_EQ(con.TextAttr, AttrText);
  ExpectCursorOnCurrentCard("Clark,Cy");
}

INSTANTIATE_TEST_SUITE_P(Keys, SpeedSearchEndKeyTest,
                         ::testing::Values(kKeyF2, kKeyF1, kKeyF6, kKeyDown, kKeyHome, kKeyEnd,
                                           kKeyLeft, '{', '~', 127, 200, kKeyCtrlEnter, 1));

// The command loop around the searches.

TEST_F(SearchTest, TabTypingThenF2EditsTheCardFound) {
  SeedCards({{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}});
  device.Key(kKeyTab).Type("ba").Key(kKeyF2);
  device.Type("Q").Key(kKeyF10);  // the form opens on the last name
  device.Key(kKeyShiftF10);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"Adams,Al", "Clark,Cy", "Qaker,Bo"}));
  EXPECT_TRUE(device.Tones().empty());
}

struct FollowUpCase {
  const char* Name;
  std::vector<int> Keys;
  const char* Current;
  std::vector<std::string> OnDisk;
};

void PrintTo(const FollowUpCase& c, std::ostream* os) { *os << c.Name; }

struct FailedSearch {
  const char* Name;
  std::vector<int> Keys;
};

void PrintTo(const FailedSearch& c, std::ostream* os) { *os << c.Name; }

class AfterAFailedSearchTest
    : public SearchTest,
      public ::testing::WithParamInterface<std::tuple<FailedSearch, FollowUpCase>> {};

// Baker is current when the search starts and nothing is taken: every
// command after it acts on Baker.
TEST_P(AfterAFailedSearchTest, CommandsActOnTheCardShownBefore) {
  const auto& [search, follow_up] = GetParam();
  SeedCards(
      {{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}, {"Smith", "Sam"}, {"Smythe", "Sy"}});
  device.Key(kKeyDown);
  for (int key : search.Keys) device.Key(key);
  for (int key : follow_up.Keys) device.Key(key);
  device.Key(kKeyShiftF10);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(Current(), follow_up.Current);
  EXPECT_EQ(NamesOnDisk(), follow_up.OnDisk);
}

const std::vector<std::string> kUnchanged = {"Adams,Al", "Baker,Bo", "Clark,Cy", "Smith,Sam",
                                             "Smythe,Sy"};

INSTANTIATE_TEST_SUITE_P(
    Searches, AfterAFailedSearchTest,
    ::testing::Combine(
        ::testing::Values(
            FailedSearch{"KeySearchRefused", {kKeyF6, 's', 'm', kKeyEnter, 'n', 'n', 'x'}},
            FailedSearch{"KeySearchWithoutMatch", {kKeyF6, 'q', kKeyEnter, 'x'}},
            FailedSearch{"GeneralSearchRefused", {kKeyF6, 's', 'm', kKeyCtrlEnter, 'n', 'n', 'x'}},
            FailedSearch{"SpeedSearchEsc", {kKeyTab, 's', 'm', 'y', kKeyEsc}}),
        ::testing::Values(FollowUpCase{"Up", {kKeyUp}, "Adams,Al", kUnchanged},
                          FollowUpCase{"Down", {kKeyDown}, "Clark,Cy", kUnchanged},
                          FollowUpCase{
                              "F2",
                              {kKeyF2, 'Q', kKeyF10},
                              "Qaker,Bo",
                              {"Adams,Al", "Clark,Cy", "Qaker,Bo", "Smith,Sam", "Smythe,Sy"}},
                          FollowUpCase{"F4",
                                       {kKeyF4, 'Y'},
                                       "Clark,Cy",
                                       {"Adams,Al", "Clark,Cy", "Smith,Sam", "Smythe,Sy"}})),
    [](const ::testing::TestParamInfo<std::tuple<FailedSearch, FollowUpCase>>& info) {
      return std::string(std::get<0>(info.param).Name) + "Then" + std::get<1>(info.param).Name;
    });

// Names on the command line.

struct PresetCase {
  const char* Name;
  const char* Preset;
  const char* Answers;
  const char* Current;
};

void PrintTo(const PresetCase& c, std::ostream* os) { *os << c.Name; }

class PresetTest : public SearchTest, public ::testing::WithParamInterface<PresetCase> {};

// The two cards after the first share the first 20 characters of their
// last name, which is as much of a given name as is searched.
TEST_P(PresetTest, PresetIsSearchedUpperCasedWithoutAPrompt) {
  const PresetCase& c = GetParam();
  Open({{"Adams", "Al"},
        {"Abcdefghijklmnopqrstuvwxyz", "Pqrst"},
        {kLongName, "Zed"},
        {"Smith", "Sam"}});
  HideCursor(con);
  Answer(c.Answers);
  RunUntilKeyWait([&] { FindPrompt(browser, c.Preset); });
  EXPECT_EQ(Shown(11, 23, 17), kIsThisTheOne);
  EXPECT_EQ(Shown(6, 23, 5), Blanks(5)) << "no prompt";
  EXPECT_EQ(Shown(11, 2, 27), PaddedTo(c.Current, 27));
  EXPECT_TRUE(con.Screen.CursorVisible);
}

INSTANTIATE_TEST_SUITE_P(
    Presets, PresetTest,
    ::testing::Values(PresetCase{"LowerCase", "smith", "", "Smith"},
                      PresetCase{"MixedCase", "sMiTh", "", "Smith"},
                      PresetCase{"CutToTwentyCharacters", "abcdefghijklmnopqrstuvwxyz", "n",
                                 kLongName}),
    [](const ::testing::TestParamInfo<PresetCase>& info) { return std::string(info.param.Name); });

TEST_F(SearchTest, TwoNamesAreSearchedAndDialedInOrderBeforeTheFirstCommand) {
  SeedCards({{"Adams", "Al"}, {"Jones", "Jo"}, {"Smith", "Sam"}});
  browser.Arguments = {"smith", "jones"};
  // Each card accepted, then the key the dial screen reads.
  device.Key('y').Key('k').Key('y').Key('k');
  ASSERT_TRUE(StartQdex(browser));
  EXPECT_EQ(device.KeysLeft(), 0u);
  EXPECT_TRUE(device.Tones().empty());
  EXPECT_EQ(Current(), "Jones,Jo") << "the second name is looked up last";
  ExpectCursorOnCurrentCard("Smith,Sam");
}

TEST_F(SearchTest, AcceptedNameOpensTheDialScreen) {
  SeedCards({{"Adams", "Al"}, {"Smith", "Sam"}});
  browser.Arguments = {"Smith"};
  device.Key('y');
  RunUntilKeyWait([&] { StartQdex(browser); });
  EXPECT_EQ(Shown(1, 23, 80), PaddedTo(Blanks(8) + kDialingOffMessage, 80));
  EXPECT_EQ(ScreenRow(con, 24), Blanks(80));
  EXPECT_EQ(ScreenRow(con, 25), Blanks(80));
  EXPECT_EQ(Shown(1, 1, 2), "\xC9\xCD") << "on the card screen";
  EXPECT_EQ(LastNameShown(), PaddedTo("Smith", 27));
}

TEST_F(SearchTest, DialScreenWithDialingOffTakesOneKey) {
  Open({{"Adams", "Al"}});
  WriteAt(con, 1, 25, AttrText, "old");
  device.Key(kKeyF2).Key('x');
  DialScreen(browser, browser.CurrentCard);
  EXPECT_EQ(device.KeysLeft(), 1u) << "both halves of F2 are one key";
  EXPECT_EQ(Shown(9, 23, 61), kDialingOffMessage);
  EXPECT_EQ(ScreenRow(con, 25), Blanks(80));
  EXPECT_EQ(Current(), "Adams,Al");
}

TEST_F(SearchTest, NameMatchingNothingShowsTheMessageOnTheCardScreen) {
  SeedCards({{"Adams", "Al"}});
  browser.Arguments = {"zz"};
  RunUntilKeyWait([&] { StartQdex(browser); });
  EXPECT_EQ(Shown(11, 23, 41), kNoMatch);
  EXPECT_EQ(Shown(1, 1, 2), "\xC9\xCD");
}

TEST_F(SearchTest, KeyEndingTheNoMatchWaitIsNotACommand) {
  SeedCards({{"Adams", "Al"}, {"Baker", "Bo"}});
  browser.Arguments = {"zz"};
  device.Key(kKeyDown).Key(kKeyShiftF10);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(Current(), "Adams,Al");
  EXPECT_TRUE(device.Tones().empty());
}

struct NotANameCase {
  const char* Name;
  std::vector<std::string> Arguments;
};

void PrintTo(const NotANameCase& c, std::ostream* os) { *os << c.Name; }

class NotANameTest : public SearchTest, public ::testing::WithParamInterface<NotANameCase> {};

// A card whose name begins with each parameter, so that a search would
// stop at "Is this the one?" and take the keys meant for the command loop.
TEST_P(NotANameTest, ParameterIsNotSearched) {
  SeedCards({{"/2 Club", ""}, {"/b", ""}, {"X/y", ""}, {"Adams", "Al"}});
  browser.Arguments = GetParam().Arguments;
  device.Key('x').Key(kKeyShiftF10);  // 'x' ends the port check's wait
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(Beeps(), 0);
  EXPECT_EQ(Current(), "/2 Club,");
}

INSTANTIATE_TEST_SUITE_P(Arguments, NotANameTest,
                         ::testing::Values(NotANameCase{"SlashTwo", {"/2"}},
                                           NotANameCase{"SlashB", {"/2", "/b"}},
                                           NotANameCase{"SlashInside", {"/2", "x/y"}},
                                           NotANameCase{"Empty", {"/2", ""}}),
                         [](const ::testing::TestParamInfo<NotANameCase>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
}  // namespace qdex::test
