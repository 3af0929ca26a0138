// What the search tests share: QDEX opened on seeded cards, the texts of
// the prompts and the speed-search box, and the invariant every search
// keeps (the index cursor on the card held as current).
#pragma once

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

inline constexpr const char* kNoMatch = "No matching records found.  Press RETURN ";
inline constexpr const char* kIsThisTheOne = "Is this the one? ";
inline constexpr const char* kDialingOffMessage =
    "DIALING DISABLED -- Use QDEXINST to change.  Press any key...";

inline constexpr const char* kBoxTop =
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
inline constexpr const char* kBoxMiddle = "\xB3 Last:                  First:        \xB3";
inline constexpr const char* kBoxBottom =
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9";
inline constexpr const char* kLastNameHint = "TAB for First Name           ";
inline constexpr const char* kFirstNameHint = "BKSP or BACKTAB for Last Name";

// A last name of 20 letters: its name key holds only the first 15.
inline constexpr const char* kLongName = "Abcdefghijklmnopqrst";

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
  static void SeedRecords(const std::vector<CardRecord>& cards) { test::SeedCards(".", cards); }
  void StartOnSeededCards(int downs) {
    OpenQdex();
    DrawScreen();
    for (int i = 0; i < downs; ++i) DispatchCommand(browser, kKeyDown);
  }

  // Deletes a card of the pair on disk, leaving a hole in its place.
  static void DeleteOnDisk(const std::string& last_name) {
    Store seed(HostFileSystem());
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

inline CardRecord CardWith(const char* last, const char* first,
                           const std::function<void(CardRecord&)>& fill) {
  CardRecord card = CardNamed(last, first);
  fill(card);
  return card;
}

// The find prompt.

}  // namespace qdex::test
