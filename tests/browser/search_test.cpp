// Finding cards by key and by text: the find prompt, the key search with its
// candidates and answers, and the general search. After every search the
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
#include "tests/browser/search_fixture.h"

namespace qdex::test {
namespace {

// Drives FindPrompt, KeySearch and GeneralSearch with queued keys and compares the screen, the
// tones, the unread keys and the current card with what is expected. FindPrompt reads the text and
// hands it to the key search on Enter or to the general search on Ctrl-Enter; both offer
// candidates until one is accepted, giving 1, or none is left, giving 0. A candidate is displayed
// before it is accepted, but the current card changes only on acceptance. Keys for the answers and
// for the no-match message must therefore be queued in that order before the call.
TEST_F(SearchTest, PromptAsksForTheKeyBelowTheFrame) {
  Open({{"Adams", "Al"}});
  HideCursor(con);
  // No ending key follows, so the run stops inside the field with the text still being edited.
  device.Type("ab");
  RunUntilKeyWait([&] { FindPrompt(browser, ""); });
  EXPECT_EQ(Shown(1, 23, 23), "     Enter search key: ");
  EXPECT_EQ(Shown(24, 23, 15), PaddedTo("ab", 15));
  EXPECT_EQ(ScreenAttr(con, 6, 23), AttrText);
  // The input field is 15 cells wide, columns 24 to 38. Its first and last cell and the cell after
  // it are tested to catch a field drawn too short or too long.
  EXPECT_EQ(ScreenAttr(con, 24, 23), AttrInput);
  EXPECT_EQ(ScreenAttr(con, 38, 23), AttrInput);
  EXPECT_EQ(ScreenAttr(con, 39, 23), AttrText);
  EXPECT_EQ(Shown(39, 23, 6), Blanks(6));
  EXPECT_EQ(Shown(45, 23, 36), PaddedTo("Press ENTER for Key Search,", 36));
  EXPECT_EQ(Shown(45, 24, 36), "      CTRL-ENTER for General Search.");
  // The second line begins with six blanks at column 45, so column 51 holds the first letter of
  // CTRL-ENTER.
  EXPECT_EQ(ScreenAttr(con, 51, 24), AttrText);
  // Two letters typed from column 24 leave the cursor on column 26.
  EXPECT_EQ(CursorColumn(con), 26);
  EXPECT_EQ(CursorRow(con), 23);
  EXPECT_TRUE(con.Screen.CursorVisible);
}

// The parameter is a key that neither ends the prompt nor changes its text.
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
  // An empty queue shows that the prompt went on after the key and that Enter and 'y' were both
  // used.
  EXPECT_EQ(device.KeysLeft(), 0u);
}

TEST_P(PromptKeepsEditingTest, FieldIsEditedAgainInItsPlace) {
  Open({{"Adams", "Al"}});
  // After "ab" the cursor is on column 26 and Left moves it to 25. The tested key must bring it to
  // 24, which differs from both places.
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

// Keys typed at the prompt that end it with an empty field.
struct EmptyTextCase {
  const char* Name;
  std::vector<int> Keys;
};

void PrintTo(const EmptyTextCase& c, std::ostream* os) { *os << c.Name; }

class PromptWithoutTextTest : public SearchTest,
                              public ::testing::WithParamInterface<EmptyTextCase> {};

TEST_P(PromptWithoutTextTest, SearchesNothingAndLeavesThePrompt) {
  // One Down makes Baker current, so a search that went to the first card would be noticed.
  Open({{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}}, 1);
  for (int key : GetParam().Keys) device.Key(key);
  EXPECT_EQ(FindPrompt(browser, ""), 0);
  // The prompt is still on the screen: with nothing to search, no question or message replaces it.
  EXPECT_EQ(Shown(6, 23, 17), "Enter search key:");
  EXPECT_EQ(Shown(45, 24, 36), "      CTRL-ENTER for General Search.");
  EXPECT_EQ(device.KeysLeft(), 0u);
  EXPECT_TRUE(device.Tones().empty());
  EXPECT_EQ(LastNameShown(), PaddedTo("Baker", 27));
  EXPECT_EQ(Current(), "Baker,Bo");
  ExpectCursorOnCurrentCard("Clark,Cy");
}

// "ba" would have found Baker, but two Backspaces empty the field before Enter. In the last case
// Tab keeps the prompt open and Ctrl-Enter then ends it.
INSTANTIATE_TEST_SUITE_P(
    Ends, PromptWithoutTextTest,
    ::testing::Values(EmptyTextCase{"Enter", {kKeyEnter}},
                      EmptyTextCase{"CtrlEnter", {kKeyCtrlEnter}}, EmptyTextCase{"Esc", {kKeyEsc}},
                      EmptyTextCase{"TypedAndRubbedOut",
                                    {'b', 'a', kKeyBackspace, kKeyBackspace, kKeyEnter}},
                      EmptyTextCase{"AfterAKeyThatGoesOn", {kKeyTab, kKeyCtrlEnter}}),
    [](const ::testing::TestParamInfo<EmptyTextCase>& param_info) {
      return std::string(param_info.param.Name);
    });

TEST_F(SearchTest, EscWithTextClearsThePromptAndSearchesNothing) {
  Open({{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}}, 1);
  // The text would match Clark, so any search made in spite of Esc would show by offering that
  // card.
  device.Type("clark").Key(kKeyEsc);
  EXPECT_EQ(FindPrompt(browser, ""), 0);
  // Unlike an empty field, which leaves the prompt standing, Esc over typed text blanks both
  // prompt rows.
  EXPECT_EQ(ScreenRow(con, 23), Blanks(80));
  EXPECT_EQ(ScreenRow(con, 24), Blanks(80));
  EXPECT_EQ(device.KeysLeft(), 0u);
  EXPECT_EQ(LastNameShown(), PaddedTo("Baker", 27));
  ExpectCursorOnCurrentCard("Clark,Cy");
}

// The key search.

TEST_F(SearchTest, KeySearchOffersTheFirstCandidateInPlaceOfTheCard) {
  // Taylor is current after two Downs. Dorothea is longer than Al, so letters left behind from her
  // name would show in the first-name field.
  Open({{"Adams", "Al"}, {"Smith", "Al"}, {"Taylor", "Dorothea"}}, 2);
  device.Type("smi").Key(kKeyEnter);
  RunUntilKeyWait([&] { FindPrompt(browser, ""); });
  EXPECT_EQ(Shown(1, 23, 80), PaddedTo(Blanks(10) + kIsThisTheOne, 80));
  EXPECT_EQ(ScreenRow(con, 24), Blanks(80)) << "the prompt's second line is gone";
  EXPECT_EQ(LastNameShown(), PaddedTo("Smith", 27));
  EXPECT_EQ(Shown(11, 3, 27), PaddedTo("Al", 27)) << "no trace of Dorothea";
  // The question takes 17 cells, columns 11 to 27, and the cursor waits right behind it.
  EXPECT_EQ(CursorColumn(con), 28);
  EXPECT_EQ(CursorRow(con), 23);
  EXPECT_TRUE(con.Screen.CursorVisible);
  EXPECT_EQ(Current(), "Taylor,Dorothea") << "nothing is current before an answer";
}

struct KeySearchCase {
  const char* Name;
  // Written out in full because the member Name above hides the type of the same name inside this
  // struct.
  std::vector<qdex::test::Name> Cards;
  int Downs;  // presses of Down before F6
  const char* Typed;
  // Answers to the successive questions, in order; "\r" is Enter.
  const char* Answers;
  int Result;
  const char* Current;
  // The card one Down must reach from Current. The order is a ring: after Taylor, the last card,
  // comes Adams.
  const char* Next;
};

void PrintTo(const KeySearchCase& c, std::ostream* os) { *os << c.Name; }

class KeySearchTest : public SearchTest, public ::testing::WithParamInterface<KeySearchCase> {};

TEST_P(KeySearchTest, OffersTheCardsWithTheKeyInNameOrder) {
  const KeySearchCase& c = GetParam();
  Open(c.Cards, c.Downs);
  device.Type(c.Typed).Key(kKeyEnter);
  Answer(c.Answers);
  // Queued behind the answers, since a search without an accepted card ends with a message that
  // waits for a key.
  if (c.Result == 0) device.Key(kKeyEnter);  // for the message
  EXPECT_EQ(FindPrompt(browser, ""), c.Result);
  EXPECT_EQ(Current(), c.Current);
  // Valid answers must not beep, nor may running out of candidates.
  EXPECT_TRUE(device.Tones().empty());
  EXPECT_FALSE(con.Screen.CursorVisible);
  if (c.Result == 0) {
    ExpectNoMatchMessage();
  } else {
    // Checked only after an accepted card: the key that ends the no-match message is not read by
    // the search and stays queued.
    EXPECT_EQ(device.KeysLeft(), 0u);
    // The displayed card and the one held as current must be the same after acceptance.
    EXPECT_EQ(LastNameShown(), PaddedTo(browser.CurrentCard.LastName.Str(), 27));
  }
  ExpectCursorOnCurrentCard(c.Next);
}

// Smith,Bo stands before Smith,Al on purpose, so that offers in the order of entry would fail. In
// name order the cards are Adams, Smith Al, Smith Bo, Smithers and Taylor, and four Downs reach
// Taylor.
const std::vector<Name> kSharedPrefix = {
    {"Adams", "Al"}, {"Smith", "Bo"}, {"Smith", "Al"}, {"Smithers", "Cy"}, {"Taylor", "Di"}};
// The only match for "z" is the last card, so going on from it wraps round to Adams.
const std::vector<Name> kLastOnly = {{"Adams", "Al"}, {"Baker", "Bo"}, {"Zorn", "Zoe"}};
const std::vector<Name> kSameLastName = {{"Smith", "Bo"}, {"Smith", "Al"}, {"Smithers", "Cy"}};

// For "smi" the offers are Smith Al, Smith Bo and Smithers, so "nny" takes the third and "nnn"
// refuses them all. For "z" the card after Zorn is Adams, which lacks the key, and the search ends
// there instead of running round again. Cases with empty answers expect no question at all.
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
    [](const ::testing::TestParamInfo<KeySearchCase>& param_info) {
      return std::string(param_info.param.Name);
    });

struct AnswerCase {
  const char* Name;
  std::vector<int> Keys;
  // Number of refused characters, each giving one beep.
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
  // Called without the prompt, so the key is given in capitals, the form in which the prompt
  // passes it on.
  EXPECT_EQ(KeySearch(browser, "SMITH"), c.Result);
  EXPECT_EQ(Beeps(), c.Beeps);
  EXPECT_EQ(Current(), c.Result == 1 ? "Smith,Sam" : "Adams,Al");
  // After a refusal the Enter queued for the message is still there, because the message waits for
  // a key but does not take it.
  EXPECT_EQ(device.KeysLeft(), c.Result == 1 ? 0u : 1u);
}

// ArrowKey shows the count: two arrows make four refused characters and four beeps, and then 'n'
// refuses the card. Esc and Ctrl-Enter are single characters and beep once. The question stays
// open after a refused character, so the valid answer behind it still counts.
INSTANTIATE_TEST_SUITE_P(Keys, AnswerTest,
                         ::testing::Values(AnswerCase{"CapitalY", {'Y'}, 0, 1},
                                           AnswerCase{"SmallY", {'y'}, 0, 1},
                                           AnswerCase{"Enter", {kKeyEnter}, 0, 1},
                                           AnswerCase{"CapitalN", {'N'}, 0, 0},
                                           AnswerCase{"SmallN", {'n'}, 0, 0},
                                           AnswerCase{"OtherLetter", {'x', 'y'}, 1, 1},
                                           AnswerCase{"Blank", {' ', 'n'}, 1, 0},
                                           AnswerCase{"Esc", {kKeyEsc, 'y'}, 1, 1},
                                           AnswerCase{"CtrlEnter", {kKeyCtrlEnter, 'y'}, 1, 1},
                                           AnswerCase{"FunctionKey", {kKeyF2, 'y'}, 2, 1},
                                           AnswerCase{"ArrowKey", {kKeyDown, kKeyUp, 'n'}, 4, 0}),
                         [](const ::testing::TestParamInfo<AnswerCase>& param_info) {
                           return std::string(param_info.param.Name);
                         });

TEST_F(SearchTest, NoMatchMessageWaitsForAKeyWithoutReadingIt) {
  Open({{"Adams", "Al"}, {"Baker", "Bo"}});
  // The key comes after 5050 ms. A wait that looks every 100 ms misses it at 5000 and sees it at
  // 5100.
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
  // With an empty queue the message must stay and wait, not return by itself.
  RunUntilKeyWait([&] { KeySearch(browser, "Q"); });
  EXPECT_EQ(Shown(11, 23, 41), kNoMatch);
}

// The general search.

// Baker has the word only where the search does not look.
const std::vector<CardRecord>& BoatCards() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The word stands in the first note, in the last of the seven notes and in the "c/o"
  // line, covering both ends of the notes.
  static const std::vector<CardRecord> cards = {
      CardWith("Adams", "Al", [](CardRecord& c) { c.Notes[0] = "Sold him the boat"; }),
      CardWith("Baker", "Bo",
               [](CardRecord& c) {
                 // Address, city, zip and phones are not searched, so Baker must never be offered.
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
  // Two Downs make Clark current, in the middle of the order.
  OpenRecords(BoatCards(), 2);
  // Ctrl-Enter chooses the general search; Enter would look for a last name beginning with "boat".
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
    // The message would be written over the question in the same place, so the question still
    // standing there proves that none was shown.
    EXPECT_EQ(Shown(11, 23, 17), kIsThisTheOne) << "no message after an accepted card";
    EXPECT_EQ(LastNameShown(), PaddedTo(browser.CurrentCard.LastName.Str(), 27));
  }
  ExpectCursorOnCurrentCard(c.Next);
}

// The offers are Adams, Clark and Zorn. Starting at Clark instead would make "y" accept Clark in
// the first case. With "nnn" all three are refused and Clark, current before the search, is
// current again.
INSTANTIATE_TEST_SUITE_P(
    Answers, GeneralSearchTest,
    ::testing::Values(GeneralSearchCase{"First", "y", 1, "Adams,Al", "Baker,Bo"},
                      GeneralSearchCase{"Second", "ny", 1, "Clark,Cy", "Zorn,Zoe"},
                      GeneralSearchCase{"LastInNameOrder", "nny", 1, "Zorn,Zoe", "Adams,Al"},
                      GeneralSearchCase{"NoneAccepted", "nnn", 0, "Clark,Cy", "Zorn,Zoe"}),
    [](const ::testing::TestParamInfo<GeneralSearchCase>& param_info) {
      return std::string(param_info.param.Name);
    });

struct SearchedTextCase {
  const char* Key;
  bool Found;
};

// The suite has no name generator, so the key itself is printed to identify a failed case.
void PrintTo(const SearchedTextCase& c, std::ostream* os) { *os << '"' << c.Key << '"'; }

class SearchedTextTest : public SearchTest,
                         public ::testing::WithParamInterface<SearchedTextCase> {};

// One card: the names and "c/o" line joined by ";" are one text, the notes
// joined by ";" another.
TEST_P(SearchedTextTest, KeyIsLookedForInTheNamesAndInTheNotes) {
  // The two searched texts are "Smith;Anna;Box Co" and "Top floor;ring twice;;;;;end". The four
  // empty notes between the second and the seventh still add their separators, which makes five in
  // a row.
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
  // When nothing is offered, neither key is read: 'y' ends the wait for the message without being
  // taken, and Enter is still behind it.
  EXPECT_EQ(device.KeysLeft(), GetParam().Found ? 0u : 2u);
  ExpectCursorOnCurrentCard("Smith,Anna");
}

// "CO;TOP" fails because names and notes are never joined. "CO;", ";SMITH" and "END;" fail because
// a separator stands only between parts, not before the first or after the last. The keys from
// "ELM" on occur only in fields that are not searched.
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

struct FoldingCase {
  const char* Typed;  // code page 437, as typed at the prompt
  bool Found;
};

void PrintTo(const FoldingCase& c, std::ostream* os) { *os << '"' << c.Typed << '"'; }

class GeneralSearchFoldingTest : public SearchTest,
                                 public ::testing::WithParamInterface<FoldingCase> {};

// Letters compare without case and without their accents, in the names
// and in the notes alike.
TEST_P(GeneralSearchFoldingTest, TypedTextFindsTheCardWithOrWithoutAccents) {
  // Adams is there to be current when the search fails, so that the final check can tell the two
  // outcomes apart.
  OpenRecords({MakeCard("Adams", "Al"), CardWith("M\x81ller", "Ren\x82", [](CardRecord& c) {
                 // The literal is split after \xE1 because the following "e" is a hexadecimal
                 // digit and would be read as part of the escape.
                 c.Notes[2] =
                     "\x8Fngstr\x94m Stra\xE1"
                     "e";
               })});
  device.Type(GetParam().Typed).Key(kKeyCtrlEnter).Key('y');
  // Without a match 'y' already ends the message wait; Enter is a spare behind it.
  if (!GetParam().Found) device.Key(kKeyEnter);
  EXPECT_EQ(FindPrompt(browser, ""), GetParam().Found ? 1 : 0);
  EXPECT_EQ(Current(), GetParam().Found ? "M\x81ller,Ren\x82" : "Adams,Al");
}

// An accented letter folds to one plain letter: "Muller" finds the card, "mueller" does not. The
// sharp s matches itself but not "SS", so "STRASS" fails. "ller;r" runs across the separator
// between last and first name.
INSTANTIATE_TEST_SUITE_P(
    Typed, GeneralSearchFoldingTest,
    ::testing::Values(FoldingCase{"M\x9ALLER", true}, FoldingCase{"m\x81ller", true},
                      FoldingCase{"Muller", true}, FoldingCase{"ren\x90", true},
                      FoldingCase{"RENE", true}, FoldingCase{"ller;r", true},
                      FoldingCase{"angstr", true}, FoldingCase{"\x86NGSTR\x99M", true},
                      FoldingCase{"STRA\xE1", true}, FoldingCase{"STRASS", false},
                      FoldingCase{"mueller", false}, FoldingCase{"M\x9AL\x8ALER", false}));

TEST_F(SearchTest, GeneralSearchBlinksSearchingWhileItReads) {
  // The screen reaches the terminal during the search; what it showed on
  // row 23 each time is kept.
  class WatchedConsole : public HeadlessConsole {
   public:
    // Takes its copy of the row before passing the screen on, so that text shown only for a moment
    // during the search is caught.
    void Present(CellBuffer& screen) override {
      Rows.push_back(ScreenTextOf(screen));
      Attrs.push_back(screen.AttrAt(11, 23));
      HeadlessConsole::Present(screen);
    }
    std::string ScreenTextOf(const CellBuffer& screen) const {
      std::string text;
      // 18 cells are one more than the question takes, so letters of a question not fully cleared
      // would spoil the comparison with "Searching...".
      for (int column = 11; column < 11 + 18; ++column) text.push_back(screen.CharAt(column, 23));
      return text;
    }
    std::vector<std::string> Rows;
    // Runs parallel to Rows: the same index belongs to the same call of Present.
    std::vector<std::uint8_t> Attrs;
  };
  SeedCards({{"Adams", "Al"}, {"Baker", "Al"}, {"Clark", "Cy"}});
  // A second console, store and browser are built here, because the search must draw on the
  // watching console. They open the files that SeedCards has just written.
  WatchedConsole watched;
  Console watched_con{watched};
  Store watched_store{HostFileSystem()};
  Browser watched_browser{watched_store, watched_con};
  // The screen must be set up, the store open and a card current before the search is called
  // directly.
  InitScreen(watched_con);
  OpenStore(watched_store, kDataFileName, kIndexFileName);
  FirstCard(watched_store, watched_browser.CurrentCard);
  // "AL" is in the first names of Adams and Baker, so two refusals are needed before Enter ends
  // the message.
  watched.Key('n').Key('n').Key(kKeyEnter);
  EXPECT_EQ(GeneralSearch(watched_browser, "AL"), 0);
  bool seen = false;
  for (std::size_t i = 0; i < watched.Rows.size(); ++i) {
    if (watched.Rows[i] == "Searching...      ") {
      seen = true;
      // Adding 128 sets the top bit of the attribute, which makes text blink in text mode.
      EXPECT_EQ(watched.Attrs[i], AttrText + 128);
    }
  }
  // Without this the loop would also pass if the text had never appeared.
  EXPECT_TRUE(seen);
}

// A single blank.

class SingleBlankTest : public SearchTest {
 protected:
  // Baker's entry becomes a hole, whose key " **FREE**" begins with a blank.
  void SetUp() override {
    SeedCards({{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}});
    // Deleting must come after seeding and before the cards are opened, so that the browser starts
    // on an index that already has the hole.
    DeleteOnDisk("Baker");
    StartOnSeededCards(0);
  }
};

TEST_F(SingleBlankTest, KeySearchFindsNoCardAmongTheHoles) {
  // The first Enter ends the prompt, the second the no-match message. Offering the hole would use
  // up the second as an acceptance.
  device.Type(" ").Key(kKeyEnter).Key(kKeyEnter);
  EXPECT_EQ(FindPrompt(browser, ""), 0);
  ExpectNoMatchMessage();
  EXPECT_EQ(Current(), "Adams,Al");
  ExpectCursorOnCurrentCard("Clark,Cy");
}

TEST_F(SingleBlankTest, SpeedSearchRefusesTheBlank) {
  device.Type(" ").Key(kKeyEnter);
  EXPECT_EQ(SpeedSearch(browser), 0);
  // One beep is for the blank; Enter ends the search silently.
  EXPECT_EQ(device.ToneFrequencies(), std::vector<int>{kBeepHz});
  EXPECT_EQ(Shown(9, 24, 15), Blanks(15));
  EXPECT_EQ(LastNameShown(), PaddedTo("Adams", 27));
  ExpectCursorOnCurrentCard("Clark,Cy");
}

TEST_F(SearchTest, GeneralSearchForABlankOffersEveryCardWithOne) {
  // The blank stands in a last name, a first name, a note and a "c/o" line. Moss has one only in
  // the address and must not be offered.
  SeedRecords({CardNamed("Van Dyke", "Vi"), CardNamed("Smith", "Mary Ann"), CardNamed("Jones"),
               CardWith("Brown", "Bo", [](CardRecord& c) { c.Notes[3] = "a b"; }),
               CardWith("Young", "Yo", [](CardRecord& c) { c.CareOf = "c/o X"; }),
               CardWith("Moss", "Mo", [](CardRecord& c) { c.Address1 = "1 Elm St"; })});
  DeleteOnDisk("Jones");  // its hole's key begins with a blank
  StartOnSeededCards(0);
  // More refusals than there can be offers, so that the number left over tells how many cards were
  // offered.
  Answer("nnnnnnnnnn");
  EXPECT_EQ(GeneralSearch(browser, " "), 0);
  EXPECT_EQ(device.KeysLeft(), 10u - 4u) << "Brown, Smith, Van Dyke and Young are offered";
}

// The speed search.

}  // namespace
}  // namespace qdex::test
