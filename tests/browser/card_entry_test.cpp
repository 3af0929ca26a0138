// F3, F2 and F4 as the command loop runs them: what reaches the file, what
// stays current and what the prompts show.

#include <ostream>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "tests/browser/browser_fixture.h"

namespace qdex::test {
namespace {

// The tests hand commands straight to DispatchCommand instead of running the command loop, so
// DataChanged, RedrawScreen and the screen can be looked at just as a command left them.
class CardEntryTest : public BrowserTest {
 protected:
  void Start(const std::vector<Name>& names) {
    // With no names nothing is seeded, and the store is opened in a directory that has no pair
    // yet.
    if (!names.empty()) SeedCards(names);
    OpenQdex();
    DrawScreen();
  }
  // Ends the run as a quit does (the index is saved when cards changed) and
  // reads the cards back from disk.
  std::vector<std::string> QuitAndReadBack() {
    // The quit comes first so that the names read back include whatever is written only then.
    // NamesOnDisk opens a store of its own, so its answer comes from the files and not from the
    // browser's memory.
    QuitQdex(browser);
    return NamesOnDisk();
  }
};

TEST_F(CardEntryTest, AddShowsAnEmptyFormWithItsPrompts) {
  Start({{"Adams", "Al"}});
  // The script holds no key, so the command stops at the form's first wait and the screen stays as
  // the user would see it there.
  RunUntilKeyWait([&] { DispatchCommand(browser, kKeyF3); });
  EXPECT_EQ(Shown(1, 23, 44), "PF2 -- Abort Edit   PF9  -- Save/Add Another");
  EXPECT_EQ(Shown(1, 24, 37), "                    PF10 -- Save/Done");
  EXPECT_EQ(ScreenAttr(con, 1, 23), AttrText);
  // The name fields are blank although Adams is the current card: the form for a new card does not
  // start from the one shown.
  EXPECT_EQ(Shown(11, 2, 5), Blanks(5));
  EXPECT_EQ(Shown(11, 3, 2), Blanks(2));
}

TEST_F(CardEntryTest, InvalidSecondCardIsRefusedAndF2KeepsTheFirst) {
  Start({});
  // F9 stores Jones and opens an empty form, F10 tries to save that form without a name, x answers
  // the refusal, and F2 leaves. The card stored before the refusal has to survive the abort.
  device.Type("Jones").Key(kKeyF9).Key(kKeyF10).Key('x').Key(kKeyF2);
  ASSERT_TRUE(DispatchCommand(browser, kKeyF3));
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Jones");
  EXPECT_TRUE(browser.DataChanged);
  EXPECT_TRUE(browser.RedrawScreen) << "the empty-file banner must go";
  EXPECT_EQ(LastNameShown(), PaddedTo("Jones", 27));
  DrawScreen();
  EXPECT_EQ(Shown(50, 22, 30), Blanks(30));
  EXPECT_EQ(QuitAndReadBack(), (std::vector<std::string>{"Jones,"}));
}

// Accented letters arrive as their PC bytes (u umlaut 0x81, e acute 0x82)
// and are stored so; the name key upper-cases only a to z. A character the
// PC set lacks (510) is refused with the beep and leaves nothing.
TEST_F(CardEntryTest, AccentedLettersAreStoredAsPcBytes) {
  Start({});
  device.Type("M\x81").Key(255 + 0xFF).Type("ller").Key(kKeyTab).Type("Ren\x82").Key(kKeyF10);
  ASSERT_TRUE(DispatchCommand(browser, kKeyF3));
  // One tone for the whole script: only the character 510 was refused, while the bytes 0x81 and
  // 0x82 were taken silently.
  ASSERT_EQ(device.Tones().size(), 1u);
  EXPECT_EQ(device.Tones()[0].Hz, 1000);
  EXPECT_EQ(QuitAndReadBack(), (std::vector<std::string>{"M\x81ller,Ren\x82"}));
  // The last name fills 15 places of the key: six bytes and nine blanks, then the first name. Both
  // accented bytes stand unchanged between the upper-cased letters.
  EXPECT_EQ(store.Index().CurrentEntry().Key.View(),
            std::string("M\x81LLER") + std::string(9, ' ') + "REN\x82");
}

TEST_F(CardEntryTest, InvalidNameWaitsForAKeyBelowTheFrame) {
  Start({});
  // The same keys as in the test above, but without the answer to the message, so the command
  // stops while the message is on the screen.
  device.Type("Jones").Key(kKeyF9).Key(kKeyF10);
  RunUntilKeyWait([&] { DispatchCommand(browser, kKeyF3); });
  EXPECT_EQ(Shown(1, 23, 33), "INVALID NAME -- Press any key... ");
  // The form's second prompt line has to go too, or its PF10 text would stand below the message.
  EXPECT_EQ(Shown(1, 24, 80), Blanks(80));
  EXPECT_EQ(device.Tones().size(), 1u) << "the bell";
  EXPECT_EQ(EntryCount(store.Index()), 1) << "the first card is stored already";
}

TEST_F(CardEntryTest, AbortedAddStoresNothingAndLeavesNoTrace) {
  Start({{"Adams", "Al"}});
  // The whole file is compared, not just the names, so that a record written and then abandoned
  // would show as well.
  const std::vector<std::uint8_t> data_before = ReadBytes(kDataFileName);
  device.Type("Zed").Key(kKeyTab).Type("Zoe").Key(kKeyF2);
  ASSERT_TRUE(DispatchCommand(browser, kKeyF3));
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Adams");
  EXPECT_FALSE(browser.DataChanged);
  EXPECT_FALSE(browser.RedrawScreen);
  EXPECT_EQ(LastNameShown(), PaddedTo("Adams", 27));
  EXPECT_EQ(Shown(11, 3, 27), PaddedTo("Al", 27));
  // RedrawScreen is false, so no later redraw would cover leftovers of the form. The whole screen
  // is searched because they could stand in any field.
  EXPECT_EQ(ScreenDump(con).find("Zed"), std::string::npos) << ScreenDump(con);
  EXPECT_EQ(ScreenDump(con).find("Zoe"), std::string::npos) << ScreenDump(con);
  EXPECT_EQ(ReadBytes(kDataFileName), data_before);
  EXPECT_EQ(EntryCount(store.Index()), 1);
}

TEST_F(CardEntryTest, F9StoresAndStartsAnotherCard) {
  Start({{"Adams", "Al"}});
  // Kim is entered after Lee but sorts before it, so the list read back shows name order and not
  // the order of entry.
  device.Type("Lee").Key(kKeyF9).Type("Kim").Key(kKeyF10);
  ASSERT_TRUE(DispatchCommand(browser, kKeyF3));
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Kim");
  EXPECT_EQ(LastNameShown(), PaddedTo("Kim", 27));
  EXPECT_EQ(Shown(1, 23, 80), Blanks(80));
  EXPECT_EQ(QuitAndReadBack(), (std::vector<std::string>{"Adams,Al", "Kim,", "Lee,"}));
}

TEST_F(CardEntryTest, AbortAfterF9KeepsTheCardStoredLast) {
  Start({{"Adams", "Al"}});
  device.Type("Lee").Key(kKeyF9).Type("Kim").Key(kKeyF2);
  ASSERT_TRUE(DispatchCommand(browser, kKeyF3));
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Lee");
  // The cursor is on Lee: the next card in name order follows it.
  ASSERT_TRUE(DispatchCommand(browser, kKeyDown));
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Adams");
  EXPECT_EQ(QuitAndReadBack(), (std::vector<std::string>{"Adams,Al", "Lee,"}));
}

// Each stored change is on disk when its command ends, before any quit:
// the card stored first of an F3 already when the form for the next one
// is open.
TEST_F(CardEntryTest, EveryStoredChangeIsOnDiskWhenItsCommandEnds) {
  Start({{"Adams", "Al"}, {"Baker", "Bo"}});
  device.Type("Lee").Key(kKeyF9).Type("Kim");
  // The script ends inside the second form: Kim is typed but not saved, and the exception leaves
  // the command there. Lee must be on disk by then, and Kim must not.
  EXPECT_THROW(DispatchCommand(browser, kKeyF3), ScriptExhausted);
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"Adams,Al", "Baker,Bo", "Lee,"}));

  device.Type("Kim").Key(kKeyF10);
  ASSERT_TRUE(DispatchCommand(browser, kKeyF3));
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"Adams,Al", "Baker,Bo", "Kim,", "Lee,"}));

  device.Type("X").Key(kKeyF10);
  ASSERT_TRUE(DispatchCommand(browser, kKeyF2));
  // The new name is taken from the browser, so the test does not depend on how the form combines X
  // with the old text. Starting with X, it sorts after Lee in any case.
  const std::string edited = browser.CurrentCard.LastName.Str();
  ASSERT_NE(edited, "Kim");
  EXPECT_EQ(NamesOnDisk(),
            (std::vector<std::string>{"Adams,Al", "Baker,Bo", "Lee,", edited + ","}));

  // The edited card is still the current one, so F4 deletes it and the two seeded cards remain
  // with Lee.
  device.Key('Y');
  ASSERT_TRUE(DispatchCommand(browser, kKeyF4));
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"Adams,Al", "Baker,Bo", "Lee,"}));
}

TEST_F(CardEntryTest, EditShowsItsPrompt) {
  Start({{"Adams", "Al"}});
  RunUntilKeyWait([&] { DispatchCommand(browser, kKeyF2); });
  EXPECT_EQ(Shown(1, 23, 37), "    PF2 -- Abort Edit   PF10 -- Save ");
  // Column 11 of row 2 is where the last name starts; its input colour shows that the field is
  // open for editing.
  EXPECT_EQ(ScreenAttr(con, 11, 2), AttrInput);
}

TEST_F(CardEntryTest, EditedNameWithLeadingBlankIsRefusedThenStoredInNewOrder) {
  Start({{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}});
  // The blank replaces the A, and F10 refuses " dams". After x answers the message, typing starts
  // again at the first letter, so Z replaces the blank and gives "Zdams".
  device.Type(" ").Key(kKeyF10).Key('x').Type("Z").Key(kKeyF10);
  ASSERT_TRUE(DispatchCommand(browser, kKeyF2));
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Zdams");
  EXPECT_EQ(browser.CurrentCard.FirstName.Str(), "Al");
  EXPECT_TRUE(browser.DataChanged);
  EXPECT_FALSE(browser.RedrawScreen);
  EXPECT_EQ(LastNameShown(), PaddedTo("Zdams", 27));
  EXPECT_EQ(Shown(1, 23, 60), Blanks(60));
  // Zdams is last now: the next card wraps to the first.
  ASSERT_TRUE(DispatchCommand(browser, kKeyDown));
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Baker");
  EXPECT_EQ(QuitAndReadBack(), (std::vector<std::string>{"Baker,Bo", "Clark,Cy", "Zdams,Al"}));
}

TEST_F(CardEntryTest, EditAbortedAtOnceChangesNothing) {
  Start({{"Adams", "Al"}, {"Baker", "Bo"}});
  const std::vector<std::uint8_t> data_before = ReadBytes(kDataFileName);
  // Q changes only the form. F2 has to bring back both the card in memory and the name on the
  // screen, and the data file must keep every byte.
  device.Type("Q").Key(kKeyF2);
  ASSERT_TRUE(DispatchCommand(browser, kKeyF2));
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Adams");
  EXPECT_FALSE(browser.DataChanged);
  EXPECT_EQ(LastNameShown(), PaddedTo("Adams", 27));
  EXPECT_EQ(ReadBytes(kDataFileName), data_before);
}

TEST_F(CardEntryTest, EditAbortedAfterARefusedNameRestoresTheCard) {
  Start({{"Adams", "Al"}, {"Baker", "Bo"}});
  // Unlike the abort above, this one follows a failed attempt to save. The refused name must not
  // have become the current card on the way.
  device.Type(" ").Key(kKeyF10).Key('x').Key(kKeyF2);
  ASSERT_TRUE(DispatchCommand(browser, kKeyF2));
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Adams");
  EXPECT_FALSE(browser.DataChanged);
}

TEST_F(CardEntryTest, DeletingTheOnlyCardIsRefused) {
  Start({{"Smith", "Anna"}});
  RunUntilKeyWait([&] { DispatchCommand(browser, kKeyF4); });
  EXPECT_EQ(Shown(11, 23, 50), "Cannot delete the last record left -- press ENTER:");
  // Exactly three beeps: the refusal sounds the same warning as the delete question and adds no
  // further tone before it waits.
  EXPECT_EQ(device.ToneFrequencies(), (std::vector<int>{kBeepHz, kBeepHz, kBeepHz}));
}

TEST_F(CardEntryTest, RefusedDeleteKeepsTheCard) {
  Start({{"Smith", "Anna"}});
  device.Key(kKeyEnter);
  ASSERT_TRUE(DispatchCommand(browser, kKeyF4));
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), "Smith");
  EXPECT_EQ(EntryCount(store.Index()), 1);
  EXPECT_FALSE(browser.DataChanged);
  // The command leaves the message for the next redraw to remove, while an aborted add repairs the
  // screen itself and leaves this flag false.
  EXPECT_TRUE(browser.RedrawScreen);
}

TEST_F(CardEntryTest, DeleteAsksAfterThreeBeeps75MsApart) {
  Start({{"Adams", "Al"}, {"Baker", "Bo"}});
  RunUntilKeyWait([&] { DispatchCommand(browser, kKeyF4); });
  EXPECT_EQ(Shown(11, 23, 14), "Are you sure? ");
  ASSERT_EQ(device.Tones().size(), 3u);
  for (std::size_t i = 1; i < 3; ++i) {
    // The times of two neighbouring tones differ by the length of one tone plus the pause of 75
    // ms, so the pause alone would be too little.
    EXPECT_EQ(device.Tones()[i].AtMs - device.Tones()[i - 1].AtMs, kBeepMs + 75);
  }
  // The cursor shows only while the question waits for its answer; the delete cases below check
  // that it is hidden again afterwards.
  EXPECT_TRUE(con.Screen.CursorVisible);
}

// One answer to the delete question on the file Adams, Baker, Clark. Up wraps from the first card,
// so one move stands on Clark and two on Baker.
struct DeleteCase {
  const char* Name;
  int UpKeys;  // moves from the first card before F4
  std::vector<int> Answer;
  const char* ShownAfter;
  std::vector<std::string> Left;
};

// GoogleTest finds this function by its name and prints the case's name in a failure instead of
// the bytes of the struct.
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.Name; }

class DeleteTest : public CardEntryTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteTest, LeavesTheCardsAndTheCurrentCard) {
  const DeleteCase& c = GetParam();
  Start({{"Adams", "Al"}, {"Baker", "Bo"}, {"Clark", "Cy"}});
  for (int i = 0; i < c.UpKeys; ++i) ASSERT_TRUE(DispatchCommand(browser, kKeyUp));
  for (int key : c.Answer) device.Key(key);
  ASSERT_TRUE(DispatchCommand(browser, kKeyF4));
  EXPECT_EQ(browser.CurrentCard.LastName.Str(), c.ShownAfter);
  // Each case starts with three cards, so two left means that one was deleted. The size thus also
  // tells whether DataChanged is expected.
  EXPECT_EQ(browser.DataChanged, c.Left.size() == 2);
  EXPECT_FALSE(con.Screen.CursorVisible);
  // Checked before DrawScreen, because the command itself has to clear the question; a redraw
  // first would hide that it had not.
  EXPECT_EQ(Shown(1, 23, 50), Blanks(50));
  DrawScreen();
  EXPECT_EQ(LastNameShown(), PaddedTo(c.ShownAfter, 27));
  EXPECT_EQ(QuitAndReadBack(), c.Left);
}

// The answers cover both cases of Y and N. Deleting moves to the next card in name order, and from
// the last card, Clark, round to Adams. In the last case x and Enter must leave the question open
// until n ends it.
INSTANTIATE_TEST_SUITE_P(
    Answers, DeleteTest,
    ::testing::Values(
        DeleteCase{"FirstCardGivesTheNext", 0, {'y'}, "Baker", {"Baker,Bo", "Clark,Cy"}},
        DeleteCase{"MiddleCardGivesTheNext", 2, {'Y'}, "Clark", {"Adams,Al", "Clark,Cy"}},
        DeleteCase{"LastCardGivesTheFirst", 1, {'Y'}, "Adams", {"Adams,Al", "Baker,Bo"}},
        DeleteCase{"AnsweredNo", 0, {'N'}, "Adams", {"Adams,Al", "Baker,Bo", "Clark,Cy"}},
        DeleteCase{"OtherKeysOnlyBuzz",
                   0,
                   {'x', kKeyEnter, 'n'},
                   "Adams",
                   {"Adams,Al", "Baker,Bo", "Clark,Cy"}}),
    [](const ::testing::TestParamInfo<DeleteCase>& param_info) {
      // The case's name becomes part of the test's name, where GoogleTest takes only letters,
      // digits and underscores; it must also differ from case to case.
      return std::string(param_info.param.Name);
    });

TEST_F(CardEntryTest, WrongAnswersToTheDeletePromptBuzz) {
  Start({{"Adams", "Al"}, {"Baker", "Bo"}});
  device.Key('x').Key('N');
  ASSERT_TRUE(DispatchCommand(browser, kKeyF4));
  // The three beeps belong to the question, and the 300 Hz buzz is the reply to x. N is a valid
  // answer and adds no tone.
  EXPECT_EQ(device.ToneFrequencies(), (std::vector<int>{kBeepHz, kBeepHz, kBeepHz, 300}));
}

}  // namespace
}  // namespace qdex::test
