// Card operations: hole reuse, delete into a hole, replace, navigation with
// wrap-around, find by key, and a random run checked against a model.
#include "store/card_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/index_file.h"
#include "store/store_internal.h"
#include "tests/support/cards.h"
#include "tests/support/temp_dir.h"
#include "tests/support/today.h"

namespace qdex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ReplaceCard and AddCard are expected to stamp this date on a card, so the tests below compare a
// card's Date with it.
PackedDate Today() { return kTestToday; }

// A card whose packed form is exactly length bytes (30 plus its texts).
CardRecord CardOfLength(std::string_view last, std::size_t length) {
  CardRecord card = MakeCard(last);
  // The arithmetic is unsigned, so length must be at least 30 plus the size of last; a smaller
  // value would wrap to a huge rest and fill every remaining note line. For "MIKE" and 40 the rest
  // is 6; for "MIKE" and 34 it is 0 and the loop is skipped.
  std::size_t rest = length - 30 - last.size();
  for (std::size_t line = 1; line < kNoteLines && rest > 0; ++line) {
    std::size_t n = std::min<std::size_t>(rest, 34);
    card.Notes[line].Assign(std::string(n, 'x'));
    rest -= n;
  }
  return card;
}

// Where a hole lies in the data file and how many bytes it has. The defaulted equality lets whole
// lists of holes be compared at once.
struct Slot {
  std::int32_t Pos;
  std::int16_t Len;
  friend bool operator==(const Slot&, const Slot&) = default;
};

// Found by the test framework when a comparison of slots fails, so the message shows position and
// length instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Slot& s) {
  return os << "{" << s.Pos << ", " << s.Len << "}";
}

// The holes in key order; the cursor is put back where it was.
std::vector<Slot> Holes(Store& store) {
  // StateOf gives the index in a form that can be changed, which the walk needs since FirstKey and
  // NextKey move the cursor. An empty tree is answered before the loop, because the loop reads an
  // entry before it tests for the end.
  NameIndex& index = StateOf(store).Index;
  std::vector<Slot> holes;
  if (index.Root == kNoNode) return holes;
  NodeRef saved = index.Current;
  FirstKey(index);
  for (;;) {
    const IndexNode& at = index.CurrentEntry();
    // A hole of length 0 is listed too, since an exact fit leaves one behind and the tests expect
    // to see it.
    if (IsHoleKey(at.Key.View())) holes.push_back({at.Pos, at.Len});
    if (NextKey(index) == kIndexAtLast) break;
  }
  // Callers go on to check which entry the store stands on, so the walk must leave no trace. Only
  // the cursor needs restoring; the walk changes no entries.
  index.Current = saved;
  return holes;
}

// True when nothing is left on the card, which is what navigation gives when there is no live card
// to show.
bool IsBlank(const CardRecord& card) { return SameCard(card, BlankCardRecord()); }

class CardOpsTest : public ::testing::Test {
 protected:
  CardOpsTest() { CreateStore(store_, kDataFileName, kIndexFileName); }

  // Returns the card as AddCard left it, with the stamped date, and leaves the cursor on the new
  // entry, which AddAndDelete relies on.
  CardRecord Add(std::string_view last, std::string_view first = {}, std::string_view note = {}) {
    CardRecord card = MakeCard(last, first, note);
    AddCard(store_, card);
    return card;
  }

  // Cursor and card on the first card of that last name.
  CardRecord GoTo(std::string_view last) {
    CardRecord card;
    // An EXPECT is used because an ASSERT returns without a value and so cannot stand in a
    // function that returns a card. On a miss the test is marked failed and the card comes back as
    // it was constructed.
    EXPECT_TRUE(ReadCardByKey(store_, card, MakeNameKey(MakeCard(last))));
    return card;
  }

  // Adds a card and deletes it again, which leaves a hole of its bytes.
  Slot AddAndDelete(std::string_view last) {
    Add(last);
    // Position and length have to be taken before the delete: DeleteCard moves the cursor to the
    // previous live card, and the entry could no longer be read from there. The card passed to it
    // is output, so it can start out empty.
    Slot slot{store_.Index().CurrentEntry().Pos, store_.Index().CurrentEntry().Len};
    CardRecord card;
    DeleteCard(store_, card);
    return slot;
  }

  // Declared before store_, so the directory is there when the store is built and outlives it when
  // the fixture is torn down.
  TempDir dir_;
  Store store_{HostFileSystem()};
};

// Hole choice: the largest hole that holds the card, the first in key order
// among equals; otherwise the end of the file.
struct HoleCase {
  // One store layout and the card put into it. The holes share one key, so their key order is
  // simply the order in which they were added.
  const char* Name;
  std::vector<std::int16_t> Holes;  // lengths, in key order
  std::size_t CardLength;
  int Used;  // index into Holes, or -1 for an append
};

// With holes of 30, 60 and 60 a card of 40 goes to index 1, the first of the two that tie for
// largest, and leaves 20 bytes there. A card of 34 is the shortest that "MIKE" can make, so the
// hole of length 0 is tried against the smallest possible need.
const HoleCase kHoleCases[] = {
    {"first of two equal largest holes", {30, 60, 60}, 40, 1},
    {"larger than every hole goes to the end", {30, 60, 60}, 70, -1},
    {"exact fit leaves a hole of length 0", {40}, 40, 0},
    {"largest hole, not the first that fits", {50, 60}, 40, 1},
    {"a later larger hole wins", {60, 30, 70}, 40, 2},
    {"a hole of length 0 is never used", {0}, 34, -1},
};

TEST_F(CardOpsTest, AddCardChoosesTheLargestHole) {
  for (const HoleCase& c : kHoleCases) {
    SCOPED_TRACE(c.Name);
    // Every case has a directory and store of its own, since a hole left by one case could take
    // the card of the next. The fixture's own store plays no part here.
    TempDir dir;
    Store store(HostFileSystem());
    CreateStore(store, kDataFileName, kIndexFileName);
    // Live cards sort before the holes (empty last name) and after them.
    for (std::string_view last : {"", "ZULU"}) {
      CardRecord card = MakeCard(last, "AL");
      AddCard(store, card);
    }
    // The holes are laid directly behind the live cards. For lengths 30, 60 and 60 the file grows
    // by 150 bytes and the holes begin at start, start + 30 and start + 90. The fill value makes a
    // stray write into them visible later.
    std::int64_t start = store.DataSize();
    std::int64_t total = 0;
    for (std::int16_t len : c.Holes) total += len;
    WriteRecordBytes(store, start, Bytes(static_cast<std::size_t>(total), 0xEE));
    std::vector<Slot> holes;
    std::int32_t pos = static_cast<std::int32_t>(start);
    for (std::int16_t len : c.Holes) {
      // The hole entries go straight into the index, so a case can have lengths that deleting a
      // real card could not give, such as 0. A hole of length 0 does not advance pos.
      AddKey(StateOf(store).Index, FreeSlotKey, pos, len);
      holes.push_back({pos, len});
      pos += len;
    }
    std::int64_t end = store.DataSize();

    CardRecord card = CardOfLength("MIKE", c.CardLength);
    // Guards the case itself: a card of another length would fit different holes, and a failure
    // further down would then mislead.
    ASSERT_EQ(EncodeCard(card).Length, c.CardLength);
    AddCard(store, card);

    // A copy and not a reference, because the entry is still needed after the store has been
    // closed.
    const IndexNode entry = store.Index().CurrentEntry();
    EXPECT_EQ(entry.Key, MakeNameKey(card));
    EXPECT_EQ(entry.Len, static_cast<std::int16_t>(c.CardLength));
    std::vector<Slot> expected = holes;
    auto n = static_cast<std::int16_t>(c.CardLength);
    // The card takes the front of the hole and the rest stays a hole in the same place in key
    // order. For holes of 30, 60 and 60 and a card of 40, the second becomes position start + 70
    // with length 20. Without a fitting hole the list stays as it was and the file grows by the
    // card's length.
    if (c.Used >= 0) {
      Slot& used = expected[static_cast<std::size_t>(c.Used)];
      EXPECT_EQ(entry.Pos, used.Pos);
      used = {used.Pos + n, static_cast<std::int16_t>(used.Len - n)};
      EXPECT_EQ(store.DataSize(), end);
    } else {
      EXPECT_EQ(entry.Pos, end);
      EXPECT_EQ(store.DataSize(), end + n);
    }
    EXPECT_EQ(Holes(store), expected);

    // Only the card's bytes were written; the rest of a hole keeps its fill.
    CloseStore(store);
    Bytes file = ReadBytes(kDataFileName);
    // The range covers the filled bytes only. For an appended card entry.Pos equals end, so no
    // byte in the range belongs to the card and the whole fill must have survived.
    for (std::int64_t i = start; i < end; ++i) {
      bool in_card = i >= entry.Pos && i < entry.Pos + n;
      if (!in_card) {
        ASSERT_EQ(file[static_cast<std::size_t>(i)], 0xEE) << "byte " << i;
      }
    }
    Store reopened(HostFileSystem());
    OpenStore(reopened, kDataFileName, kIndexFileName);
    // The card with the empty last name sorts before the holes and the two others after them, so
    // the reopened walk has to step across the holes to list all three.
    EXPECT_EQ(LiveNames(reopened), (std::vector<std::string>{"", "MIKE", "ZULU"}));
  }
}

TEST_F(CardOpsTest, AddCardStampsTodayAndReadsBack) {
  CardRecord card = MakeCard("SMITH", "JOHN", "met at the fair");
  // Set beforehand so the test shows that AddCard overwrites a date already present, and does not
  // merely fill in a missing one.
  card.Date = PackedDate{7};
  PackedDate before = Today();
  AddCard(store_, card);

  EXPECT_TRUE(card.Date == before || card.Date == Today()) << card.Date.Value;
  EXPECT_EQ(store_.Index().CurrentEntry().Key, MakeNameKey(card));
  CardRecord back;
  ReadCurrentCard(store_, back);
  EXPECT_TRUE(SameCard(back, card));
}

TEST_F(CardOpsTest, CardNamedLikeTheHoleKeyIsACard) {
  // This card is 39 bytes long (30 plus 9 letters) and the hole left by ABLE is 34. If the card
  // were mistaken for a hole it would be the largest one, and BAKE would be written over it.
  Add(" **FREE**");
  Slot hole = AddAndDelete("ABLE");
  CardRecord fits = CardOfLength("BAKE", static_cast<std::size_t>(hole.Len));
  AddCard(store_, fits);

  EXPECT_EQ(store_.Index().CurrentEntry().Pos, hole.Pos);
  // BAKE is built to the hole's exact length, so the hole shrinks to length 0 just behind the new
  // card and keeps its entry in the index.
  EXPECT_EQ(Holes(store_), (std::vector<Slot>{{hole.Pos + hole.Len, 0}}));
  EXPECT_EQ(LiveNames(store_), (std::vector<std::string>{" **FREE**", "BAKE"}));
}

TEST_F(CardOpsTest, DeleteCardWritesNothingAndLeavesAHoleOfTheCard) {
  Add("ALFA");
  Add("BRAVO", "", "to be deleted");
  Add("CHARLIE");
  // Brings both files up to date, so the bytes read next are a true picture of the store before
  // the delete.
  CommitStore(store_);
  const Bytes data_before = ReadBytes(kDataFileName);
  const std::size_t records_before = ReadBytes(kIndexFileName).size() / kIndexRecordSize;

  GoTo("BRAVO");
  // Copied before the delete, because the entry changes into a hole and the cursor moves on to
  // another card.
  IndexNode deleted = store_.Index().CurrentEntry();
  CardRecord card;
  DeleteCard(store_, card);

  // Compared once straight after the delete and again after the close, so a write put off until
  // closing would be caught as well.
  EXPECT_EQ(ReadBytes(kDataFileName), data_before);
  CloseStore(store_);
  EXPECT_EQ(ReadBytes(kDataFileName), data_before);
  Bytes index = ReadBytes(kIndexFileName);
  // The same number of records shows that the deleted card's entry became the hole's entry: none
  // was added and none dropped.
  ASSERT_EQ(index.size(), records_before * kIndexRecordSize);
  int holes = 0;
  // Reads the saved records one by one in file order, without the index code, so the result does
  // not depend on a walk of the tree being right.
  for (std::size_t at = 0; at < index.size(); at += kIndexRecordSize) {
    IndexNode node = DecodeIndexRecord(
        std::span<const std::uint8_t, kIndexRecordSize>(&index[at], kIndexRecordSize));
    EXPECT_NE(node.Key, deleted.Key);
    if (IsHoleKey(node.Key.View())) {
      ++holes;
      EXPECT_EQ(node.Pos, deleted.Pos);
      EXPECT_EQ(node.Len, deleted.Len);
    }
  }
  EXPECT_EQ(holes, 1);
}

// DeleteCard hands back the card before the deleted one, wrapping round.
TEST_F(CardOpsTest, DeleteCardGivesThePreviousLiveCard) {
  // In name order the cards are ALFA, BRAVO, CHARLIE. The cards are added in another order, so
  // "previous" can only come from the keys; deleting ALFA has to wrap round to CHARLIE.
  const std::pair<const char*, const char*> cases[] = {
      {"BRAVO", "ALFA"}, {"ALFA", "CHARLIE"}, {"CHARLIE", "BRAVO"}};
  for (auto [victim, previous] : cases) {
    SCOPED_TRACE(victim);
    TempDir dir;
    Store store(HostFileSystem());
    CreateStore(store, kDataFileName, kIndexFileName);
    for (const char* name : {"BRAVO", "CHARLIE", "ALFA"}) {
      CardRecord card = MakeCard(name);
      AddCard(store, card);
    }
    CardRecord card;
    ASSERT_TRUE(ReadCardByKey(store, card, MakeNameKey(MakeCard(victim))));
    DeleteCard(store, card);

    EXPECT_EQ(card.LastName, previous);
    EXPECT_EQ(store.Index().CurrentEntry().Key, MakeNameKey(MakeCard(previous)));
    // EntryCount leaves holes out: three cards were added and one deleted, which gives 2 although
    // the hole still has its entry.
    EXPECT_EQ(EntryCount(store.Index()), 2);
  }
}

TEST_F(CardOpsTest, DeletingTheOnlyCardLeavesNoCardToShow) {
  Slot hole = AddAndDelete("ALFA");
  EXPECT_EQ(EntryCount(store_.Index()), 0);
  EXPECT_EQ(Holes(store_), std::vector<Slot>{hole});

  // The card is filled with other contents first, so a blank result proves that the call cleared
  // it. A call that did nothing would fail.
  CardRecord card = MakeCard("JUNK");
  NextCard(store_, card);
  EXPECT_TRUE(IsBlank(card));
  card = MakeCard("JUNK");
  PrevCard(store_, card);
  EXPECT_TRUE(IsBlank(card));
}

enum class Move { First, Last, Next, Prev };

// Lets the tables below give a step as data. Whichever step is taken, it leaves its result both in
// card and in the store's cursor.
void Navigate(Store& store, CardRecord& card, Move move) {
  switch (move) {
    case Move::First:
      return FirstCard(store, card);
    case Move::Last:
      return LastCard(store, card);
    case Move::Next:
      return NextCard(store, card);
    case Move::Prev:
      return PrevCard(store, card);
  }
}

TEST_F(CardOpsTest, EmptyIndexGivesTheBlankCard) {
  for (Move move : {Move::First, Move::Last, Move::Next, Move::Prev}) {
    CardRecord card = MakeCard("JUNK", "J", "note");
    card.Date = PackedDate{123};
    Navigate(store_, card, move);
    EXPECT_TRUE(IsBlank(card)) << static_cast<int>(move);
    // With no entry at all the cursor must stay unset, since there is nothing it could stand on.
    EXPECT_EQ(store_.Index().Current, kNoNode);
  }
}

TEST_F(CardOpsTest, HolesOnlyGiveTheBlankCard) {
  // Here the index is not empty, yet no entry is a live card. A step that skips holes and wraps
  // must notice that it has gone round once, or it would never end.
  AddKey(StateOf(store_).Index, FreeSlotKey, 1024, 0);
  AddKey(StateOf(store_).Index, FreeSlotKey, 1024, 0);
  for (Move move : {Move::First, Move::Last, Move::Next, Move::Prev}) {
    CardRecord card = MakeCard("JUNK", "J", "note");
    card.Date = PackedDate{123};
    Navigate(store_, card, move);
    EXPECT_TRUE(IsBlank(card)) << static_cast<int>(move);
  }
}

// A store to build, a place to start and one step. Expected doubles as the note of the card
// reached, since the cards are numbered in the order of Add.
struct NavCase {
  const char* Name;
  std::vector<const char*> Add;     // last names, in the order added
  std::vector<const char*> Delete;  // turned into holes afterwards
  const char* From;                 // the first card of this last name
  Move Step;
  int Expected;  // position in Add of the card reached
};

// The hole key starts with a space, so with D deleted the order is hole, A, B, C; going back from
// A passes the hole and wraps to C, index 2. In the last case two spaces sort before the hole key,
// giving "", "  A", hole; going back from "" wraps to the end, passes the hole and stops at index
// 1.
const NavCase kNavCases[] = {
    {"next from the last wraps to the first", {"B", "C", "A"}, {}, "C", Move::Next, 2},
    {"prev from the first wraps to the last", {"B", "C", "A"}, {}, "A", Move::Prev, 1},
    {"next passes over a hole", {"A", "B", "C"}, {"B"}, "A", Move::Next, 2},
    {"prev passes over a hole", {"A", "B", "C"}, {"B"}, "C", Move::Prev, 0},
    {"prev from the first passes the leading holes",
     {"A", "B", "C", "D"},
     {"D"},
     "A",
     Move::Prev,
     2},
    {"next from the last wraps past the leading holes",
     {"A", "B", "C", "D"},
     {"D"},
     "C",
     Move::Next,
     0},
    {"an empty last name sorts before the holes", {"", "A", "B"}, {"B"}, "", Move::Next, 1},
    {"prev from an empty last name wraps", {"", "A", "B"}, {"B"}, "", Move::Prev, 1},
    {"next steps among equal keys", {"A", "A", "B"}, {}, "A", Move::Next, 1},
    {"prev from the first wraps to the last of equal highest keys",
     {"A", "C", "C"},
     {},
     "A",
     Move::Prev,
     2},
    {"prev from the first passes the holes after the last card",
     {"", "  A", "B"},
     {"B"},
     "",
     Move::Prev,
     1},
};

TEST_F(CardOpsTest, NavigationSkipsHolesAndWrapsAround) {
  for (const NavCase& c : kNavCases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    Store store(HostFileSystem());
    CreateStore(store, kDataFileName, kIndexFileName);
    // The serial in the note tells cards of equal names apart; the last name alone could not show
    // which of two was reached.
    int serial = 0;
    for (const char* name : c.Add) {
      CardRecord card = MakeCard(name, "", std::to_string(serial++));
      AddCard(store, card);
    }
    CardRecord card;
    for (const char* name : c.Delete) {
      ASSERT_TRUE(ReadCardByKey(store, card, MakeNameKey(MakeCard(name))));
      DeleteCard(store, card);
    }
    // Done after the deletes, because each of them moves the cursor to another card.
    ASSERT_TRUE(ReadCardByKey(store, card, MakeNameKey(MakeCard(c.From))));

    Navigate(store, card, c.Step);

    EXPECT_EQ(card.LastName, c.Add[static_cast<std::size_t>(c.Expected)]);
    EXPECT_EQ(card.Notes[0], std::to_string(c.Expected));
    CardRecord at;
    ReadCurrentCard(store, at);
    EXPECT_TRUE(SameCard(at, card)) << "the cursor is not on the card read";
  }
}

// ReplaceCard with the name unchanged, among cards of equal keys too.
struct ReplaceCase {
  const char* Name;
  std::vector<const char*> Add;            // last names; the note holds the position in this list
  int Edited;                              // position in Add of the card edited
  std::vector<std::string> ExpectedNotes;  // notes of the live cards in name order afterwards
};

// The new version goes behind the cards with the same key. In the second case the notes read 1
// (JONES), 0 and 2 (SMITH) at first; editing card 0 leaves 1, 2, edited.
const ReplaceCase kReplaceCases[] = {
    {"only card of its name", {"JONES", "SMITH", "ADAMS"}, 1, {"2", "0", "edited"}},
    {"first of two equal names", {"SMITH", "JONES", "SMITH"}, 0, {"1", "2", "edited"}},
    {"second of two equal names", {"SMITH", "JONES", "SMITH"}, 2, {"1", "0", "edited"}},
};

TEST_F(CardOpsTest, ReplaceCardWithUnchangedNameEndsOnTheNewVersion) {
  for (const ReplaceCase& c : kReplaceCases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    Store store(HostFileSystem());
    CreateStore(store, kDataFileName, kIndexFileName);
    for (std::size_t i = 0; i < c.Add.size(); ++i) {
      CardRecord card = MakeCard(c.Add[i], "", std::to_string(i));
      AddCard(store, card);
    }
    CardRecord card;
    // Walks by note because a lookup by key stops at the first of several equal names and could
    // not reach the second SMITH.
    FirstCard(store, card);
    while (card.Notes[0] != std::to_string(c.Edited)) NextCard(store, card);
    IndexNode old = store.Index().CurrentEntry();
    std::int64_t end = store.DataSize();
    std::size_t entries = TreeSize(store.Index());

    card.Notes[0].Assign("edited");
    // An old date that ReplaceCard has to overwrite with today's.
    card.Date = PackedDate{1};
    ReplaceCard(store, card);

    EXPECT_EQ(card.Notes[0], "edited");
    EXPECT_EQ(card.Date, Today());
    const IndexNode& now = store.Index().CurrentEntry();
    EXPECT_EQ(now.Key, old.Key);
    EXPECT_EQ(now.Pos, end);  // no hole was free, so it went to the end
    CardRecord at;
    ReadCurrentCard(store, at);
    EXPECT_TRUE(SameCard(at, card));
    EXPECT_EQ(Holes(store), (std::vector<Slot>{{old.Pos, old.Len}}));
    // The number of live cards is unchanged, but the tree has one entry more: the new version gets
    // its own entry and the old one stays as a hole. With three cards EntryCount stays 3 while
    // TreeSize goes from 3 to 4.
    EXPECT_EQ(EntryCount(store.Index()), static_cast<std::int32_t>(c.Add.size()));
    EXPECT_EQ(TreeSize(store.Index()), entries + 1);

    std::vector<std::string> notes;
    FirstCard(store, at);
    // Counted by the number of cards, since NextCard wraps round and gives no sign of the end.
    for (std::size_t i = 0; i < c.Add.size(); ++i, NextCard(store, at)) {
      notes.push_back(at.Notes[0].Str());
    }
    EXPECT_EQ(notes, c.ExpectedNotes);
  }
}

// Editing the card with the lowest key, whether it is the root of the tree
// or a leaf, and whatever its new name.
TEST_F(CardOpsTest, EditingTheFirstCardHolesOnlyItsOldEntry) {
  struct Case {
    const char* Name;
    std::vector<const char*> Add;
    const char* NewName;
    std::vector<std::string> Expected;
  };
  // The order of adding shapes the tree. ALFA added first becomes the root with the other names to
  // its right; added last, it hangs as a leaf below BRAVO.
  const Case cases[] = {
      {"first card is the root, name kept",
       {"ALFA", "DELTA", "BRAVO", "ECHO"},
       "ALFA",
       {"ALFA", "BRAVO", "DELTA", "ECHO"}},
      {"first card is the root, renamed to sort last",
       {"ALFA", "DELTA", "BRAVO", "ECHO"},
       "ZULU",
       {"BRAVO", "DELTA", "ECHO", "ZULU"}},
      {"first card is a leaf, name kept",
       {"DELTA", "BRAVO", "ECHO", "ALFA"},
       "ALFA",
       {"ALFA", "BRAVO", "DELTA", "ECHO"}},
      {"first card is a leaf, renamed to stay first",
       {"DELTA", "BRAVO", "ECHO", "ALFA"},
       "AARON",
       {"AARON", "BRAVO", "DELTA", "ECHO"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    Store store(HostFileSystem());
    CreateStore(store, kDataFileName, kIndexFileName);
    for (const char* name : c.Add) {
      CardRecord card = MakeCard(name);
      AddCard(store, card);
    }
    CardRecord card;
    FirstCard(store, card);
    ASSERT_EQ(card.LastName, "ALFA");
    // Taken before the replace, so the check below can show that the one hole is this entry and
    // that no neighbour was turned into a hole by mistake.
    IndexNode old = store.Index().CurrentEntry();

    card.LastName.Assign(c.NewName);
    ReplaceCard(store, card);

    EXPECT_EQ(card.LastName, c.NewName);
    EXPECT_EQ(Holes(store), (std::vector<Slot>{{old.Pos, old.Len}}));
    EXPECT_EQ(LiveNames(store), c.Expected);
    EXPECT_EQ(EntryCount(store.Index()), 4);
  }
}

// FindCard: the first live card whose key begins with the key; a failure
// changes nothing (the refusal's beep is the caller's).
struct FindCase {
  const char* Name;
  std::vector<const char*> Cards;    // "LAST" or "LAST/FIRST"
  std::vector<const char*> Deleted;  // of those, turned into holes
  std::string Key;
  const char* Found;  // last name read, or nullptr when nothing is found
};

// The hole key sorts before " ZED", so a search for a space meets the hole first and must step on
// to the live card. In the last case the cut leaves a key ending in ROBER, so XYZ plays no part
// and the card is found.
const FindCase kFindCases[] = {
    {"S finds SMALL before SNOW", {"SNOW", "SMALL"}, {}, "S", "SMALL"},
    {"SN finds SNOW", {"SNOW", "SMALL"}, {}, "SN", "SNOW"},
    {"full key", {"SNOW", "SMALL"}, {}, "SNOW           ", "SNOW"},
    {"keys are matched byte for byte", {"SNOW", "SMALL"}, {}, "s", nullptr},
    {"nothing after the last key", {"SNOW", "SMALL"}, {}, "ZZ", nullptr},
    {"a space where only holes begin with it", {"SNOW", "SMALL", "GONE"}, {"GONE"}, " ", nullptr},
    {"the hole key itself", {"SNOW", "GONE"}, {"GONE"}, std::string(FreeSlotKey), nullptr},
    {"a space finds an empty last name before the holes", {"SNOW", "", "GONE"}, {"GONE"}, " ", ""},
    {"a space finds a name after the holes", {"SNOW", " ZED", "GONE"}, {"GONE"}, " ", " ZED"},
    {"a key longer than 20 characters is cut",
     {"SNOW/ROBERT"},
     {},
     "SNOW           ROBERTXYZ",
     "SNOW"},
};

TEST_F(CardOpsTest, FindCardFindsTheFirstLiveCardWithThePrefix) {
  for (const FindCase& c : kFindCases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    Store store(HostFileSystem());
    CreateStore(store, kDataFileName, kIndexFileName);
    for (std::string_view entry : c.Cards) {
      // A slash separates last name from first name; without one the whole text is the last name.
      auto slash = entry.find('/');
      CardRecord card = slash == std::string_view::npos
                            ? MakeCard(entry)
                            : MakeCard(entry.substr(0, slash), entry.substr(slash + 1));
      AddCard(store, card);
    }
    CardRecord card;
    for (const char* name : c.Deleted) {
      ASSERT_TRUE(ReadCardByKey(store, card, MakeNameKey(MakeCard(name))));
      DeleteCard(store, card);
    }
    // Puts the cursor and the card on a known place after the deletes have moved them, so a failed
    // search can be shown to leave both alone.
    ASSERT_TRUE(ReadCardByKey(store, card, MakeNameKey(MakeCard("SNOW"))));
    NodeRef was_on = store.Index().Current;
    const CardRecord shown = card;

    bool found = FindCard(store, card, c.Key);

    if (c.Found != nullptr) {
      EXPECT_TRUE(found);
      EXPECT_EQ(card.LastName, c.Found);
      // On success the cursor has to stand on the card that was read, or a later replace or delete
      // would hit another card.
      EXPECT_EQ(store.Index().CurrentEntry().Key, MakeNameKey(card));
    } else {
      EXPECT_FALSE(found);
      EXPECT_EQ(store.Index().Current, was_on);
      EXPECT_TRUE(SameCard(card, shown));
    }
  }
}

// A remembered cursor goes back on its entry after the cursor moved, and
// is unset instead when the index changed meanwhile.
struct MarkCase {
  const char* Name;
  std::function<void(Store&)> Between;
  bool Back;  // on the remembered entry, else unset
};

// Reading and committing leave the entries alone, so the mark holds. Opening the pair again brings
// back the same cards, but the index is loaded anew and an old node reference means nothing in it.
const MarkCase kMarkCases[] = {
    {"cards read elsewhere",
     [](Store& store) {
       CardRecord card;
       NextCard(store, card);
       ASSERT_TRUE(FindCard(store, card, "C"));
     },
     true},
    {"the store committed", [](Store& store) { CommitStore(store); }, true},
    {"a card added",
     [](Store& store) {
       CardRecord card = MakeCard("DELTA");
       AddCard(store, card);
     },
     false},
    {"a card deleted",
     [](Store& store) {
       CardRecord card;
       FirstCard(store, card);
       DeleteCard(store, card);
     },
     false},
    {"the pair opened afresh",
     [](Store& store) {
       CloseStore(store);
       OpenStore(store, kDataFileName, kIndexFileName);
     },
     false},
};

TEST_F(CardOpsTest, RememberedCursorGoesBackWhileTheIndexStaysAsItWas) {
  for (const MarkCase& c : kMarkCases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    Store store(HostFileSystem());
    CreateStore(store, kDataFileName, kIndexFileName);
    for (const char* name : {"ALFA", "BRAVO", "CHARLIE"}) {
      CardRecord card = MakeCard(name);
      AddCard(store, card);
    }
    CardRecord card;
    ASSERT_TRUE(ReadCardByKey(store, card, "BRAVO"));
    const NodeRef bravo = store.Index().Current;
    const CursorMark mark = RememberCursor(store);
    c.Between(store);
    PutCursorBack(store, mark);
    // After the add and after the delete BRAVO itself is still in the index, yet the cursor must
    // be unset: the mark depends on the index as a whole and not on its own entry. Nor may the
    // cursor stay where Between left it.
    EXPECT_EQ(store.Index().Current, c.Back ? bravo : kNoNode);
  }
}

TEST_F(CardOpsTest, ReadCardByKeyThatMatchesNothingChangesNothing) {
  Add("SMALL");
  CardRecord card = Add("SNOW");
  NodeRef was_on = store_.Index().Current;
  const CardRecord shown = card;

  // "SO" shares its first letter with both cards but begins neither key, so a search that settled
  // for the nearest entry would be caught.
  EXPECT_FALSE(ReadCardByKey(store_, card, "SO"));
  EXPECT_EQ(store_.Index().Current, was_on);
  EXPECT_TRUE(SameCard(card, shown));
}

// A random run of adds, deletes, replaces and commits, checked after every
// step against a model of the live cards in name order; a reopened store
// must show the same.
class CardModel {
 public:
  // Makes the note that identifies a card. NewCard uses each number once, so cards with the same
  // name can still be told apart.
  static std::string Serial(int n) {
    std::string serial = std::to_string(n);
    serial.insert(serial.begin(), '#');
    return serial;
  }

  explicit CardModel(unsigned seed) : random_(seed) {}

  CardRecord NewCard() {
    // Seven last names and four first names make 28 pairs, so equal keys turn up often in a run of
    // 300 steps. The list mixes upper and lower case, an empty name, one that sorts just after the
    // holes and one of 23 letters.
    static const char* const kLast[] = {
        "ADAMS", "BAKER", "baker", "", " ZED", "CLARK", "MONTGOMERY-WINTERBOTTOM"};
    static const char* const kFirst[] = {"", "ANN", "ANNABELLE", "BOB"};
    CardRecord card = MakeCard(kLast[Pick(std::size(kLast))], kFirst[Pick(std::size(kFirst))],
                               Serial(next_serial_++));
    card.City.Assign(std::string(Pick(19), 'c'));
    for (std::size_t line = 1; line < kNoteLines; ++line) {
      // The second factor is 0 or 1, so about half of the lines are empty and the others have up
      // to 34 letters. Cards of very different lengths give holes that fit some later cards and
      // not others.
      card.Notes[line].Assign(std::string(Pick(35) * Pick(2), 'n'));
    }
    return card;
  }

  std::size_t Pick(std::size_t n) {
    // Gives 0 to n - 1. n must not be 0, as n - 1 would wrap to the largest value; the random run
    // therefore checks for an empty model before it picks a card.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

  // Live cards by key; among equal keys, in the order stored.
  std::multimap<std::string, CardRecord> Cards;

 private:
  std::mt19937 random_;
  int next_serial_ = 0;
};

::testing::AssertionResult WalkMatches(Store& store, const CardModel& model) {
  // The count is compared first, because a store with surplus cards could otherwise agree with the
  // model for the whole length of the walk. The walk moves the cursor, so the next step must
  // position itself again.
  if (EntryCount(store.Index()) != static_cast<std::int32_t>(model.Cards.size())) {
    return ::testing::AssertionFailure()
           << "EntryCount " << EntryCount(store.Index()) << ", model " << model.Cards.size();
  }
  CardRecord card;
  FirstCard(store, card);
  std::size_t i = 0;
  for (const auto& [key, expected] : model.Cards) {
    if (!SameCard(card, expected)) {
      return ::testing::AssertionFailure() << "card " << i << " is " << card.Notes[0].Str()
                                           << ", expected " << expected.Notes[0].Str();
    }
    NextCard(store, card);
    ++i;
  }
  // After as many steps as there are cards, the walk must be back on the first one. With an empty
  // model the loop did not run, and the card must be the blank one that FirstCard gives.
  if (model.Cards.empty() ? !IsBlank(card) : !SameCard(card, model.Cards.begin()->second)) {
    return ::testing::AssertionFailure() << "no wrap-around to the first card";
  }
  return ::testing::AssertionSuccess();
}

// Puts the cursor on the card with the model entry's serial.
void MoveTo(Store& store, const CardRecord& target, CardRecord& card) {
  // The key may be shared, so the card is looked for by its note. The loop is bounded by the
  // number of cards: NextCard wraps, and a missing serial would keep it going for ever. The check
  // after the loop then fails.
  FirstCard(store, card);
  for (std::int32_t i = 0; i < EntryCount(store.Index()) && card.Notes[0] != target.Notes[0].View();
       ++i) {
    NextCard(store, card);
  }
  ASSERT_EQ(card.Notes[0], target.Notes[0].View());
}

TEST_F(CardOpsTest, RandomChangesMatchAModel) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir;
    CardModel model(seed);
    {
      Store store(HostFileSystem());
      CreateStore(store, kDataFileName, kIndexFileName);
      for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Out of 100 rolls, 0 to 44 add a card, 45 to 69 delete one, 70 to 84 replace one under
        // its old name, 85 to 96 replace it with a wholly new card, and 97 to 99 commit. An empty
        // model forces an add, since there is nothing to pick.
        std::size_t roll = model.Pick(100);
        auto& cards = model.Cards;
        if (cards.empty() || roll < 45) {
          CardRecord card = model.NewCard();
          AddCard(store, card);
          // Stored after AddCard, so the model's copy has the stamped date. emplace puts an equal
          // key behind those already there, which is the order the index keeps.
          cards.emplace(MakeNameKey(card), card);
        } else if (roll < 97) {
          auto victim = std::next(cards.begin(), static_cast<long>(model.Pick(cards.size())));
          CardRecord card;
          // A failed ASSERT inside MoveTo only leaves MoveTo, so this stops the test before it
          // deletes or replaces the wrong card.
          ASSERT_NO_FATAL_FAILURE(MoveTo(store, victim->second, card));
          if (roll < 70) {
            // From the first card PrevCard wraps to the last card.
            auto before = victim != cards.begin() ? std::prev(victim) : std::prev(cards.end());
            DeleteCard(store, card);
            ASSERT_TRUE(SameCard(card, before->second)) << "DeleteCard gave the wrong card";
            cards.erase(victim);
          } else {
            CardRecord edited = model.NewCard();
            if (roll < 85) {  // same name, new contents
              edited.LastName = card.LastName;
              edited.FirstName = card.FirstName;
            }
            card = edited;
            ReplaceCard(store, card);
            ASSERT_EQ(card.Notes[0], edited.Notes[0].View()) << "ReplaceCard left another card";
            // The model entry is erased and added anew, even for an unchanged name, because a
            // replaced card moves behind the others of its key. The copy kept is the one
            // ReplaceCard dated.
            cards.erase(victim);
            cards.emplace(MakeNameKey(card), card);
          }
        } else {
          // A commit must change nothing that can be seen; the walk below checks this against the
          // same model.
          CommitStore(store);
        }
        ASSERT_TRUE(WalkMatches(store, model));
      }
      CloseStore(store);
    }
    Store reopened(HostFileSystem());
    OpenStore(reopened, kDataFileName, kIndexFileName);
    EXPECT_TRUE(WalkMatches(reopened, model));
  }
}

// Queued cards land where AddCard one after another puts them: the same
// data file, the same entries, the same cursor, with holes in the store or
// none, with a card named like the hole key, with equal keys.
struct QueueCase {
  // Both stores of a case are prepared alike from Before and Deleted, and then get the cards of
  // Queued by the two different ways.
  const char* Name;
  std::vector<const char*> Before;   // cards added first
  std::vector<const char*> Deleted;  // of those, deleted into holes
  std::vector<const char*> Queued;
};

// In the third case the holes have 45 and 38 bytes. ADAMS (37) takes the larger and leaves 8,
// TURNER (38) fills the other exactly, and MILLERSONS (42) and AB (34) go to the end. Queued cards
// must follow the same sequence, as each choice depends on what the card before it left.
const QueueCase kQueueCases[] = {
    {"an empty store", {}, {}, {"KING", "ABLE", "KING", "ZULU"}},
    {"a store without holes", {"BAKER", "MILLER"}, {}, {"BAKER", "ADAMS", "YATES"}},
    {"holes that take some of the cards",
     {"BAKER", "MILLERSON", "CO"},
     {"MILLERSON", "CO"},
     {"ADAMS", "TURNER", "MILLERSONS", "AB"}},
    {"a card named like the hole key", {"BAKER"}, {}, {"ABLE", " **FREE**", "CHARLIE"}},
    {"nothing queued", {"BAKER"}, {"BAKER"}, {}},
};

// An index entry with its own copy of the key, so it can be kept and compared after the cursor has
// moved on.
struct Entry {
  std::string Key;
  std::int32_t Pos;
  std::int16_t Len;
  friend bool operator==(const Entry&, const Entry&) = default;
};

std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{" << e.Key << ", " << e.Pos << ", " << e.Len << "}";
}

// Lists live cards and holes alike in key order. The cursor is put back as in Holes, because the
// test goes on to compare the cursors of the two stores.
std::vector<Entry> Entries(Store& store) {
  NameIndex& index = StateOf(store).Index;
  std::vector<Entry> entries;
  if (index.Root == kNoNode) return entries;
  NodeRef saved = index.Current;
  FirstKey(index);
  for (;;) {
    const IndexNode& at = index.CurrentEntry();
    entries.push_back({std::string(at.Key.View()), at.Pos, at.Len});
    if (NextKey(index) == kIndexAtLast) break;
  }
  index.Current = saved;
  return entries;
}

TEST(QueuedCards, LandWhereAddCardPutsThem) {
  for (const QueueCase& c : kQueueCases) {
    SCOPED_TRACE(c.Name);
    TempDir plain_dir;
    Store plain{HostFileSystem()};
    // Two pairs are open at once, so each store is given full paths in its own directory.
    CreateStore(plain, plain_dir.File("Q.DAT"), plain_dir.File("Q.IDX"));
    TempDir queued_dir;
    Store queued{HostFileSystem()};
    CreateStore(queued, queued_dir.File("Q.DAT"), queued_dir.File("Q.IDX"));
    for (Store* store : {&plain, &queued}) {
      for (const char* name : c.Before) {
        CardRecord card = MakeCard(name, "", "a note");
        AddCard(*store, card);
      }
      for (const char* name : c.Deleted) {
        CardRecord card;
        ASSERT_TRUE(ReadCardByKey(*store, card, MakeNameKey(MakeCard(name))));
        DeleteCard(*store, card);
      }
    }
    QueuedCards queue;
    for (const char* name : c.Queued) {
      CardRecord card = MakeCard(name, "JO");
      AddCard(plain, card);
      // A second card built from the same texts, since AddCard has already changed the first one
      // by dating it.
      CardRecord same = MakeCard(name, "JO");
      QueueCard(queue, same);
    }
    const std::vector<Entry> before = Entries(queued);
    if (!c.Queued.empty()) {
      EXPECT_EQ(Entries(queued), before);  // queued cards are not in the store yet
    }
    AddQueuedCards(queued, queue);
    // The queue must be left empty, or adding it again would store the same cards twice.
    EXPECT_TRUE(queue.Entries.empty());
    EXPECT_TRUE(queue.Records.empty());
    EXPECT_EQ(Entries(queued), Entries(plain));
    // With nothing queued no card was added, so there is no new entry on which the cursors could
    // be compared.
    if (!c.Queued.empty()) {
      EXPECT_EQ(queued.Index().CurrentEntry().Pos, plain.Index().CurrentEntry().Pos);
    }
    CloseStore(plain);
    CloseStore(queued);
    // Read after both stores are closed, so the files are complete. Comparing bytes goes further
    // than Entries does: it also covers what is left inside the holes and the order of the records
    // in the index file.
    EXPECT_EQ(ReadBytes(queued_dir.File("Q.DAT")), ReadBytes(plain_dir.File("Q.DAT")));
    EXPECT_EQ(ReadBytes(queued_dir.File("Q.IDX")), ReadBytes(plain_dir.File("Q.IDX")));
  }
}

// A packed record queues as the card it decodes to: a whole one as it
// stands, dated today; a damaged one as DecodeCard reads it.
TEST(QueuedCards, RecordsQueueAsTheirCards) {
  std::vector<CardRecord> cards = {MakeCard("SMITH", "JOHN", "a note"), MakeCard("o'neil"),
                                   BlankCardRecord(), CardOfLength("LONG", 300)};
  // An old date in a whole record, so the comparison shows that QueueRecord dates it anew as
  // QueueCard does, and does not pass the stored date on.
  cards[0].Date = PackedDate{1234};
  std::vector<Bytes> records;
  for (const CardRecord& card : cards) {
    const PackedCard packed = EncodeCard(card);
    records.emplace_back(packed.Record().begin(), packed.Record().end());
  }
  // Damaged: cut before its end, and a field past its capacity.
  records.push_back(Bytes(records[0].begin(), records[0].end() - 5));
  // A copy, so the whole record it comes from stays in the list and is tested as well.
  Bytes wide = records[1];
  wide.insert(wide.begin() + 3, 40, 'W');
  records.push_back(wide);
  for (const Bytes& record : records) {
    SCOPED_TRACE(::testing::PrintToString(record));
    QueuedCards from_record;
    QueueRecord(from_record, record);
    QueuedCards from_card;
    // Decoding and queueing the card is the yardstick. QueueRecord may take a shorter way, but it
    // must end with the same bytes, key and length.
    CardRecord card = DecodeCard(record);
    QueueCard(from_card, card);
    EXPECT_EQ(from_record.Records, from_card.Records);
    // An ASSERT, because the lines below read the first entry and must not run on an empty list.
    ASSERT_EQ(from_record.Entries.size(), 1u);
    EXPECT_EQ(from_record.Entries[0].Key, from_card.Entries[0].Key);
    EXPECT_EQ(from_record.Entries[0].Length, from_card.Entries[0].Length);
  }
}

}  // namespace
}  // namespace qdex::test
