// Key codes from the keyboard device, key lists, tones and the screen
// reaching the terminal at every wait.

#include "console/keyboard.h"

#include <string>
#include <vector>

#include "console/screen.h"
#include "tests/console/console_fixture.h"

namespace qdex::test {
namespace {

using KeyboardTest = ConsoleTest;

// Codes holds one entry for each expected ReadKeyCode result.
struct KeyCase {
  const char* Name;
  std::vector<int> Keys;  // scripted a second apart
  std::vector<int> Codes;
};

// An extended key is 255 plus its scan code: Up has scan code 72, the letter 'H', and gives 327.
// Esc followed a second later by 'A' stays two codes, because nothing was waiting when Esc was
// read.
TEST_F(KeyboardTest, ReadKeyCodeGivesOneCodePerKey) {
  const KeyCase cases[] = {
      {"letters and controls", {'a', 'Z', 13, 10, 8, 9, 255}, {'a', 'Z', 13, 10, 8, 9, 255}},
      {"function keys", {kKeyF1, kKeyF7, kKeyF10, kKeyShiftF10}, {314, 320, 323, 348}},
      {"cursor keys",
       {kKeyUp, kKeyDown, kKeyLeft, kKeyRight, kKeyHome, kKeyEnd, kKeyPgUp, kKeyPgDn},
       {327, 335, 330, 332, 326, 334, 328, 336}},
      {"editing keys",
       {kKeyIns, kKeyDel, kKeyCtrlLeft, kKeyCtrlRight, kKeyShiftTab},
       {337, 338, 370, 371, 270}},
      {"a lone escape", {27, 'A'}, {27, 'A'}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (int key : c.Keys) device.Key(key);
    std::vector<int> codes;
    for (std::size_t i = 0; i < c.Codes.size(); ++i) codes.push_back(ReadKeyCode(con));
    EXPECT_EQ(codes, c.Codes);
    // Reading exactly as many codes as expected must use up the script. A key that gave too few or
    // too many codes would leave something here or in PendingScan.
    EXPECT_EQ(device.KeysLeft(), 0u);
    EXPECT_EQ(con.PendingScan, 0);
  }
}

TEST_F(KeyboardTest, EscapeJoinsWithATypedAheadKey) {
  device.Key(kKeyEsc).KeyTypedAhead('A').Key(kKeyEsc).KeyTypedAhead(kKeyEsc);
  // 255 + 65 is 320, the code of F7, so the two cannot be told apart.
  EXPECT_EQ(ReadKeyCode(con), 320);  // the same as F7
  EXPECT_EQ(ReadKeyCode(con), 255 + 27);
}

// One stroke of an extended key takes two raw reads, with the scan code held in the console in
// between. ReadKeyCode puts these two halves together again.
TEST_F(KeyboardTest, RawStreamGivesEscapeThenTheScanCode) {
  device.Key(kKeyUp).Key('x');
  EXPECT_EQ(ReadKeyboardChar(con), 27);
  EXPECT_TRUE(KeyWaiting(con));  // the second half waits
  EXPECT_EQ(ReadKeyboardChar(con), 'H');
  // 'x' is scripted a second later, so it is not waiting yet; the read below waits for it.
  EXPECT_FALSE(KeyWaiting(con));
  EXPECT_EQ(ReadKeyboardChar(con), 'x');
}

// The empty stroke is passed over and the same call goes on to the next key, so a caller never
// gets 0 for it.
TEST_F(KeyboardTest, AStrokeWithoutCodesIsNoKey) {
  device.Key(0).Key('q');
  EXPECT_EQ(ReadKeyCode(con), 'q');
}

TEST_F(KeyboardTest, KeyWaitingSeesOnlyKeysAlreadyTyped) {
  device.Key('a').KeyTypedAhead('b').Key('c');
  EXPECT_EQ(ReadKeyCode(con), 'a');
  EXPECT_TRUE(KeyWaiting(con));
  EXPECT_EQ(ReadKeyCode(con), 'b');
  EXPECT_FALSE(KeyWaiting(con));
  // Lets the clock run until 'c', scripted a second after the others, has been typed.
  Delay(con, 1000);
  EXPECT_TRUE(KeyWaiting(con));
}

TEST_F(KeyboardTest, DiscardTypeAheadDropsWaitingKeysOnly) {
  device.Key('a').KeyTypedAhead(kKeyF3).KeyTypedAhead('b').Key('c');
  EXPECT_EQ(ReadKeyboardChar(con), 'a');
  DiscardTypeAhead(con);
  EXPECT_EQ(con.PendingScan, 0);
  // Only 'c' is left, as it had not been typed when the discard ran. F3 goes as a whole, with no
  // scan code left pending.
  EXPECT_EQ(device.KeysLeft(), 1u);
  EXPECT_EQ(ReadKeyCode(con), 'c');
}

TEST_F(KeyboardTest, DiscardTypeAheadDropsAPendingScanCode) {
  device.Key(kKeyDown).Key('z');
  EXPECT_EQ(ReadKeyboardChar(con), 27);
  // Left pending, the second half of Down would come out of the next read as an ordinary 'P' (335
  // - 255 = 80).
  DiscardTypeAhead(con);
  EXPECT_EQ(ReadKeyCode(con), 'z');
}

TEST_F(KeyboardTest, KeyInList) {
  const KeyCode only_sentinel[] = {kKeyListEnd};
  // A 0 is an empty slot: it matches nothing, not even key 0, but does not end the list. Only the
  // end mark does, and it is never found itself.
  const KeyCode with_empty_slot[] = {kKeyF2, 0, kKeyEnter, kKeyListEnd, kKeyF9};
  EXPECT_FALSE(KeyInList(kKeyF2, only_sentinel));
  EXPECT_FALSE(KeyInList(0, only_sentinel));
  EXPECT_FALSE(KeyInList(0, with_empty_slot));
  EXPECT_TRUE(KeyInList(kKeyF2, with_empty_slot));
  EXPECT_TRUE(KeyInList(kKeyEnter, with_empty_slot));  // found beyond the empty slot
  EXPECT_FALSE(KeyInList(kKeyF9, with_empty_slot));    // beyond the sentinel
  EXPECT_FALSE(KeyInList(kKeyListEnd, with_empty_slot));
}

TEST_F(KeyboardTest, SharedListsHoldTheirKeys) {
  // Written as numbers, so that a changed key constant shows up as well as a changed list.
  const KeyCode form[] = {315, 322, 323, 327, 335, 13, 270, 9};
  const KeyCode editing[] = {330, 332, 326, 334, 370, 371, 337, 338, 27};
  for (KeyCode key : form) EXPECT_TRUE(KeyInList(key, FormExitKeys)) << key;
  for (KeyCode key : editing) EXPECT_TRUE(KeyInList(key, EditingKeys)) << key;
  EXPECT_FALSE(KeyInList(kKeyEsc, FormExitKeys));
  EXPECT_FALSE(KeyInList(kKeyBackspace, EditingKeys));
}

TEST_F(KeyboardTest, TonesAndDelaysTakeTheirTime) {
  Beep(con);
  Tone(con, 300, 800);
  Delay(con, 250);
  EXPECT_EQ(ToneLog(), (std::vector<std::pair<int, int>>{{1000, 30}, {300, 800}}));
  // The device's clock moves by the length of each tone and delay, 1080 ms in all, with no real
  // waiting.
  EXPECT_EQ(device.NowMs(), 30 + 800 + 250);
}

struct WaitPoint {
  const char* Name;
  // A plain function pointer is enough because the lambdas below capture nothing.
  void (*Wait)(Console&);
};

TEST_F(KeyboardTest, EveryWaitSendsTheScreenFirst) {
  const WaitPoint waits[] = {
      {"ReadKeyCode", [](Console& c) { ReadKeyCode(c); }},
      {"ReadKeyboardChar", [](Console& c) { ReadKeyboardChar(c); }},
      {"KeyWaiting", [](Console& c) { KeyWaiting(c); }},
      {"Tone", [](Console& c) { Tone(c, 440, 10); }},
      {"Beep", [](Console& c) { Beep(c); }},
      {"Delay", [](Console& c) { Delay(c, 5); }},
      {"PresentScreen", [](Console& c) { PresentScreen(c); }},
  };
  for (const WaitPoint& w : waits) {
    SCOPED_TRACE(w.Name);
    // Keeps the two reading calls supplied; the calls that read nothing leave it for the clean-up
    // at the end of the loop.
    device.Key('k');
    WriteAt(con, 1, 7, 7, "changed");
    // Without a changed row to begin with, the check for a clean mask after the wait would prove
    // nothing.
    ASSERT_NE(con.Screen.Video.DirtyRows, 0u);
    const int presents = device.Presents();
    w.Wait(con);
    EXPECT_EQ(con.Screen.Video.DirtyRows, 0u);
    EXPECT_GT(device.Presents(), presents);
    // Drops what is waiting, then reads any key not yet due, so the next case starts with an empty
    // script.
    DiscardTypeAhead(con);
    while (device.KeysLeft() > 0) ReadKeyboardChar(con);
  }
}

TEST_F(KeyboardTest, PulseSendsTheScreenEveryHundredMilliseconds) {
  PresentScreen(con);
  const int presents = device.Presents();
  // Called on the device and not through the console, whose own Delay would send the screen and
  // spoil the count.
  device.Delay(99);
  Pulse(con);
  EXPECT_EQ(device.Presents(), presents);
  device.Delay(1);
  Pulse(con);
  EXPECT_EQ(device.Presents(), presents + 1);
  // The next hundred milliseconds run from this send, so the pulse at 150 sends nothing.
  EXPECT_EQ(con.LastPresentMs, 100);
  device.Delay(50);
  Pulse(con);
  EXPECT_EQ(device.Presents(), presents + 1);
}

}  // namespace
}  // namespace qdex::test
