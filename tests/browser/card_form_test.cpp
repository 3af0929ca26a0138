// The card form: the order of its fields, its exit keys and the work copy.

#include <ostream>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "tests/browser/browser_fixture.h"
#include "views/card_view.h"

namespace qdex::test {
namespace {

// Scripted runs of EditCardForm that check where typed text lands, which key ends the form and
// what becomes of the caller's card. A test queues its keys on the device first and then calls the
// form, which reads them in that order until one of them ends it. F10 and F9 put the edits into
// the card, while F2 drops them. The mode argument decides about F9: with 'A', a new card, it ends
// the form, and with 'E', an existing card, it is refused with a beep.
class CardFormTest : public BrowserTest {
 protected:
  // The order counts: drawing puts the frame colour under the fields, so blanking them in data
  // colour has to come last.
  void SetUp() override {
    OpenQdex();
    DrawScreen();
    ClearCardFields(browser.Con);
  }
};

TEST_F(CardFormTest, TabVisitsTheFieldsInFormOrderAndWraps) {
  // Field i gets the letter 'A' + i, so the 23 fields get 'A' to 'W'. The 23rd TAB wraps to the
  // last name, where "X" then overwrites the "A" typed first.
  for (int i = 0; i < kTextFieldCount; ++i) {
    device.Type(std::string(1, static_cast<char>('A' + i))).Key(kKeyTab);
  }
  device.Type("X").Key(kKeyF10);
  CardRecord card = BlankCardRecord();
  EXPECT_EQ(EditCardForm(browser, card, 'A'), kKeyF10);

  EXPECT_EQ(card.LastName.Str(), "X");  // after the last note line comes the last name
  EXPECT_EQ(card.FirstName.Str(), "B");
  EXPECT_EQ(card.City.Str(), "F");
  EXPECT_EQ(card.State.Str(), "G");
  EXPECT_EQ(card.Zip.Str(), "H");
  // The four numbers come before the four labels.
  EXPECT_EQ(card.Phones[0].Number.Str(), "I");
  EXPECT_EQ(card.Phones[3].Number.Str(), "L");
  EXPECT_EQ(card.Phones[0].Label.Str(), "M");
  EXPECT_EQ(card.Phones[3].Label.Str(), "P");
  EXPECT_EQ(card.Notes[0].Str(), "Q");
  EXPECT_EQ(card.Notes[6].Str(), "W");
  EXPECT_FALSE(con.Screen.CursorVisible);
}

struct MoveCase {
  const char* Name;
  std::vector<int> Keys;
  CardField Field;  // where the typed text must land
};

// GoogleTest finds this overload through the argument's namespace and prints the case by name
// instead of dumping the bytes of the struct.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.Name; }

std::vector<int> Repeat(int key, int times) {
  // The parentheses choose the count-and-value constructor; braces would ask for a list of two
  // elements.
  return std::vector<int>(static_cast<std::size_t>(times), key);
}

std::vector<int> Then(std::vector<int> keys, std::vector<int> more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

class CardFormMoveTest : public CardFormTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(CardFormMoveTest, TypedTextLandsInTheFieldReached) {
  const MoveCase& c = GetParam();
  for (int key : c.Keys) device.Key(key);
  device.Type("q").Key(kKeyF10);
  CardRecord card = BlankCardRecord();
  ASSERT_EQ(EditCardForm(browser, card, 'A'), kKeyF10);
  // Checks all the fields, not just the target, so text that also leaks into a neighbour fails the
  // case.
  for (int i = 0; i < kTextFieldCount; ++i) {
    EXPECT_EQ(std::string(CardTextView(card, StoredField(i))), StoredField(i) == c.Field ? "q" : "")
        << "field " << i;
  }
}

// Counted from 0 in form order, the last name is 0, ZIP 7, the numbers 8 to 11, the labels 12 to
// 15 and the notes 16 to 22. So 12 TABs reach the first label, one SHIFT-TAB from there gives 11,
// the fourth number, and 23 TABs wrap to 0.
INSTANTIATE_TEST_SUITE_P(
    Moves, CardFormMoveTest,
    ::testing::Values(
        MoveCase{"NoMoveStartsAtLastName", {}, CardField::LastName},
        MoveCase{"UpOnLastNameGoesToLastNote", {kKeyUp}, CardField::Note7},
        MoveCase{"ShiftTabOnLastNameGoesToLastNote", {kKeyShiftTab}, CardField::Note7},
        MoveCase{"TabOnLastNoteGoesToLastName", Repeat(kKeyTab, 23), CardField::LastName},
        MoveCase{"DownOnLastNoteGoesToLastName", Repeat(kKeyDown, 23), CardField::LastName},
        MoveCase{"TabFromZipGoesToFirstNumber", Repeat(kKeyTab, 8), CardField::Number1},
        MoveCase{"TabFromFirstNumberGoesToSecondNumber", Repeat(kKeyTab, 9), CardField::Number2},
        MoveCase{"TabFromFourthLabelGoesToFirstNote", Repeat(kKeyTab, 16), CardField::Note1},
        MoveCase{"TabFromFourthNumberGoesToFirstLabel", Repeat(kKeyTab, 12), CardField::Label1},
        MoveCase{"ShiftTabFromFirstLabelGoesToFourthNumber",
                 Then(Repeat(kKeyTab, 12), {kKeyShiftTab}), CardField::Number4},
        MoveCase{"EnterAndDownGoForward", {kKeyEnter, kKeyDown, kKeyEnter}, CardField::Address1},
        MoveCase{"UpGoesBack", {kKeyTab, kKeyTab, kKeyTab, kKeyUp}, CardField::CareOf},
        MoveCase{"StateFollowsCity", Repeat(kKeyEnter, 6), CardField::State}),
    [](const ::testing::TestParamInfo<MoveCase>& param_info) {
      return std::string(param_info.param.Name);
    });

TEST_F(CardFormTest, FieldIsHighlightedWhileEditedAndColouredBackWhenLeft) {
  device.Key(kKeyTab);
  CardRecord card = BlankCardRecord();
  // TAB is the only key queued, so the form is caught waiting in the first name on row 3, with the
  // last name on row 2 just left.
  RunUntilKeyWait([&] { EditCardForm(browser, card, 'A'); });
  EXPECT_EQ(ScreenAttr(con, 11, 3), AttrInput);
  EXPECT_EQ(ScreenAttr(con, 37, 3), AttrInput);  // the whole width of 27
  EXPECT_EQ(ScreenAttr(con, 11, 2), AttrData);
  EXPECT_EQ(ScreenAttr(con, 37, 2), AttrData);
}

TEST_F(CardFormTest, F2DropsEveryEditAndLeavesTheCardAsItWas) {
  CardRecord card = CardNamed("Smith", "Anna");
  // A note that the keys never visit, so the comparison covers untouched text as well as the two
  // names edited and dropped.
  card.Notes[3].Assign("keep me");
  const CardRecord original = card;
  device.Type("Jo").Key(kKeyTab).Type("Bob").Key(kKeyUp).Type("zz").Key(kKeyF2);
  EXPECT_EQ(EditCardForm(browser, card, 'E'), kKeyF2);
  EXPECT_TRUE(SameCard(card, original));
  EXPECT_FALSE(con.Screen.CursorVisible);
}

TEST_F(CardFormTest, ExistingCardRefusesF9AndStartsInOverwriteMode) {
  CardRecord card = CardNamed("Smith", "Anna");
  // Insert mode is switched on beforehand to prove that the form switches it off: "B" over "Smith"
  // gives "Bmith", where inserting would give "BSmith".
  con.InsertMode = true;
  device.Key(kKeyF9).Type("B").Key(kKeyF10);
  EXPECT_EQ(EditCardForm(browser, card, 'E'), kKeyF10);
  EXPECT_EQ(device.ToneFrequencies(), std::vector<int>{kBeepHz});
  EXPECT_EQ(card.LastName.Str(), "Bmith");
  EXPECT_FALSE(con.InsertMode);
}

TEST_F(CardFormTest, NewCardEndsWithF9AndKeepsTheText) {
  CardRecord card = BlankCardRecord();
  device.Type("Lee").Key(kKeyTab).Type("Ann").Key(kKeyF9);
  EXPECT_EQ(EditCardForm(browser, card, 'A'), kKeyF9);
  EXPECT_EQ(card.LastName.Str(), "Lee");
  EXPECT_EQ(card.FirstName.Str(), "Ann");
  EXPECT_TRUE(device.Tones().empty());
}

TEST_F(CardFormTest, NumberLongerThanItsFieldSurvivesUnchanged) {
  CardRecord card = CardNamed("Smith");
  card.Phones[0].Number.Assign("1-800-555-0123 ext 99");  // 21 characters, field of 14
  // Nine TABs enter the first number and leave it again for the second. Writing the 14-column
  // field back on leaving would cut the text to "1-800-555-0123".
  for (int i = 0; i < 9; ++i) device.Key(kKeyTab);
  device.Key(kKeyF10);
  ASSERT_EQ(EditCardForm(browser, card, 'E'), kKeyF10);
  EXPECT_EQ(card.Phones[0].Number.Str(), "1-800-555-0123 ext 99");
}

}  // namespace
}  // namespace qdex::test
