// Card text to and from the character sets of contact files, the packed
// date as a calendar date, and the telephone matching of a lookup.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "contacts/contact_map.h"
#include "contacts/cp437_text.h"
#include "contacts/phone_lookup.h"
#include "tests/contacts/contact_fixtures.h"

namespace qdex::test {
namespace {

TEST(ContactText, EveryCardByteComesBackFromUtf8) {
  for (int b = 1; b < 256; ++b) {
    if (b == 0x1C) continue;
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = Cp437ToUtf8(byte);
    EXPECT_TRUE(IsValidUtf8(utf8)) << b;
    const Cp437Text back = Utf8ToCp437(utf8);
    EXPECT_EQ(back.Text, byte) << b;
    EXPECT_EQ(back.Replaced, 0) << b;
  }
  EXPECT_EQ(Cp437ToUtf8("M\x81ller"), "M\xC3\xBCller");
}

// A sequence put at every place among ASCII bytes is told valid or not
// wherever it stands, in the words of eight bytes or after them.
TEST(ContactText, Utf8IsCheckedAtEveryPlace) {
  struct Case {
    std::string_view Sequence;
    bool Valid;
  };
  constexpr Case cases[] = {
      {"\xC3\xA9", true},  {"\xE2\x82\xAC", true},  {"\xF0\x9F\x98\x80", true},
      {"\x80", false},     {"\xC3", false},         {"\xC0\x80", false},
      {"\xE2\x82", false}, {"\xED\xA0\x80", false}, {"\xFF", false},
  };
  for (const Case& c : cases) {
    for (std::size_t length = 0; length <= 20; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        std::string text(length, 'a');
        text.insert(at, c.Sequence);
        EXPECT_EQ(IsValidUtf8(text), c.Valid) << length << " " << at;
      }
    }
  }
}

TEST(ContactText, CharactersTheCodePageLacks) {
  struct Case {
    const char* Utf8;
    const char* Cp437;
    int Replaced;
  };
  const Case cases[] = {
      {"Caf\xC3\xA9", "Caf\x82", 0},   // precomposed e-acute
      {"Cafe\xCC\x81", "Caf\x82", 0},  // e and a combining acute
      {"O\xE2\x80\x99"
       "Brien",
       "O'Brien", 1},                                       // typographic apostrophe
      {"\xE2\x80\x9Cquoted\xE2\x80\x9D", "\"quoted\"", 2},  // typographic quotes
      {"wait\xE2\x80\xA6", "wait...", 1},                   // ellipsis
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "?\xA2"
       "d?",
       2},                                    // Polish L-stroke and z-acute
      {"\xE6\x9D\xB1\xE4\xBA\xAC", "??", 2},  // two CJK characters
      {"x\xF0\x9F\x98\x80y", "x?y", 1},       // an emoji
      {"bad\xC3(", "bad?(", 1},               // a broken sequence
      {"\xC0\xAF", "??", 2},                  // an overlong slash
      {"a\tb\r\nc", "a b  c", 0},             // blanks for tab and breaks
      {"a\x1C"
       "b\x07",
       "a?b?", 2},               // the separator, a bell
      {"\xE2\x88\x9F", "?", 1},  // the separator's glyph
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Utf8);
    const Cp437Text t = Utf8ToCp437(c.Utf8);
    EXPECT_EQ(t.Text, c.Cp437);
    EXPECT_EQ(t.Replaced, c.Replaced);
  }
}

TEST(ContactText, CharacterSetsOfOlderExports) {
  EXPECT_EQ(TextToUtf8("Ren\xE9", "ISO-8859-1"), "Ren\xC3\xA9");
  EXPECT_EQ(TextToUtf8("Ren\xE9", ""), "Ren\xC3\xA9");  // not UTF-8: Windows-1252
  EXPECT_EQ(TextToUtf8("\x93q\x94", "windows-1252"), "\xE2\x80\x9Cq\xE2\x80\x9D");
  EXPECT_EQ(TextToUtf8("Ren\xC3\xA9", "utf-8"), "Ren\xC3\xA9");
  EXPECT_EQ(TextToUtf8("M\x81ller", "IBM437"), "M\xC3\xBCller");
  // The character set's name in any case; Windows-1252 and ISO-8859-1
  // bytes are read as Windows-1252 even where they would be UTF-8.
  EXPECT_EQ(TextToUtf8("M\x81ller", "ibm437"), "M\xC3\xBCller");
  EXPECT_EQ(TextToUtf8("\xC3\xA9", "Latin1"), "\xC3\x83\xC2\xA9");
}

// Only a whole byte order mark at the very start goes, and only one.
TEST(ContactText, ByteOrderMark) {
  struct Case {
    std::string_view Text;
    std::string_view Stripped;
  };
  constexpr Case cases[] = {
      {"\xEF\xBB\xBFN:x", "N:x"},
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
      {"\xEF\xBBx", "\xEF\xBBx"},
      {"x\xEF\xBB\xBF", "x\xEF\xBB\xBF"},
      {" \xEF\xBB\xBF", " \xEF\xBB\xBF"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StripByteOrderMark(c.Text), c.Stripped) << c.Text;
}

TEST(ContactText, PackedDatesAsCalendarDates) {
  // A packed date can stand for two days: a November or December day and a
  // day early in the next year (15 December 2026 and 7 January 2027 both
  // pack to 126 * 360 + 12 * 32 + 15 = 127 * 360 + 1 * 32 + 7). The reading
  // given is the latest that is not after today; when both are, the
  // earlier. Either packs back to the same value.
  struct Case {
    PackedDate Date;
    CalendarDate Today;
    const char* Iso;
  };
  const Case cases[] = {
      {MakePackedDate(1989, 3, 15), {1989, 3, 15}, "1989-03-15"},
      {MakePackedDate(2026, 11, 30), {2027, 6, 1}, "2026-11-30"},
      {MakePackedDate(2026, 12, 15), {2026, 12, 15}, "2026-12-15"},
      {MakePackedDate(2026, 12, 15), {2026, 12, 31}, "2026-12-15"},
      {MakePackedDate(2026, 12, 15), {2027, 1, 6}, "2026-12-15"},
      {MakePackedDate(2026, 12, 15), {2027, 1, 7}, "2027-01-07"},
      {MakePackedDate(2027, 1, 7), {2027, 3, 1}, "2027-01-07"},
      {MakePackedDate(1989, 12, 31), {1989, 3, 15}, "1989-12-31"},  // both after today
      {MakePackedDate(1989, 12, 31), {1990, 1, 23}, "1990-01-23"},
      {PackedDate{}, {1989, 3, 15}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Iso);
    EXPECT_EQ(PackedDateToIso(c.Date, c.Today), c.Iso);
    if (c.Date.Value != 0) {
      EXPECT_EQ(ParseIsoDate(PackedDateToIso(c.Date, c.Today)), c.Date);
    }
  }
  EXPECT_EQ(ParseIsoDate("19890315"), MakePackedDate(1989, 3, 15));
  EXPECT_EQ(ParseIsoDate("1989-03-15T10:00:00Z"), MakePackedDate(1989, 3, 15));
  EXPECT_EQ(ParseIsoDate("19890315T100000Z"), MakePackedDate(1989, 3, 15));
  for (const char* bad : {"", "1989", "1989-3-15", "19891315", "18990101", "198903150", "--0315"}) {
    EXPECT_FALSE(ParseIsoDate(bad).has_value()) << bad;
  }
  // The last day a packed date holds; a later one would wrap round to a
  // day that never was.
  EXPECT_EQ(ParseIsoDate("2081-11-23"), PackedDate{0xFFFF});
  EXPECT_EQ(PackedDateToIso(PackedDate{0xFFFF}, CalendarDate{2081, 11, 23}), "2081-11-23");
  for (const char* late : {"2081-11-24", "2081-12-01", "20820101", "2225-07-13", "9999-12-31"}) {
    EXPECT_FALSE(ParseIsoDate(late).has_value()) << late;
  }
}

TEST(PhoneLookup, NumbersMatchByTheirLastDigits) {
  struct Case {
    const char* Card;
    const char* Caller;
    bool Same;
  };
  const Case cases[] = {
      {"+41 44 123 45 67", "0041441234567", true},  // international prefixes
      {"+41 44 123 45 67", "044 123 45 67", true},  // national trunk zero
      {"(217) 555-0101", "2175550101", true},
      {"(217) 555-0101", "555-0101", true},  // seven digits are enough
      {"555-0101", "1-217-555-0101", true},  // either way round
      {"555-010", "217-555-010", false},     // six digits are not
      {"(217) 555-0101", "(217) 555-0102", false},
      {"+41 44 123 45 67", "+41 44 123 45 6", false},
      {"", "", false},
      {"no number", "1234567", false},
      {"1234567", "1234567", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Card) + " / " + c.Caller);
    EXPECT_EQ(SameTelephoneNumber(c.Card, c.Caller), c.Same);
    EXPECT_EQ(SameTelephoneNumber(c.Caller, c.Card), c.Same);
  }
}

// The comparison from the ends of the numbers against the plain account:
// both numbers' significant digits built, the longer ending with the
// shorter over at least seven. Random numbers of digits, zeros in front,
// blanks, signs and brackets, many of them sharing their last digits, some
// with one digit of the shared part changed.
TEST(PhoneLookup, DigitsFromTheEndAgreeWithBothNumbersBuilt) {
  std::mt19937 rng(24);
  auto prefix = [&rng](const char* bytes, std::size_t kinds) {
    std::string text;
    for (std::size_t n = rng() % 6; n > 0; --n) text.push_back(bytes[rng() % kinds]);
    return text;
  };
  int same = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string tail;
    for (std::size_t n = 3 + rng() % 12; n > 0; --n) tail.push_back("0123 45"[rng() % 7]);
    const std::string a = prefix("0123456789 -)", 13) + tail;
    std::string b = prefix("00+( -", 6);
    switch (round % 4) {
      case 0:  // the same tail, other digits in front
        b += prefix("0123456789 -)", 13) + tail;
        break;
      case 1:  // the same tail only
        b += tail;
        break;
      case 2:  // its end only
        b += tail.substr(tail.size() / 2);
        break;
      default:  // one digit of the tail changed
        b += tail;
        b[b.size() - 1 - rng() % tail.size()] = '9';
        break;
    }
    std::string da = SignificantDigits(a);
    std::string db = SignificantDigits(b);
    if (da.size() > db.size()) std::swap(da, db);
    const bool plain = da.size() >= kMinMatchDigits && std::string_view(db).ends_with(da);
    same += plain ? 1 : 0;
    EXPECT_EQ(SameTelephoneDigits(a, SignificantDigits(b)), plain) << a << " / " << b;
    EXPECT_EQ(SameTelephoneDigits(b, SignificantDigits(a)), plain) << b << " / " << a;
  }
  EXPECT_GT(same, 400) << "too few pairs that match to tell anything";
}

TEST(PhoneLookup, MatchingPhoneAndFindLine) {
  CardRecord card = BlankCardRecord();
  card.LastName = "M\x81ller";
  card.FirstName = "Hans";
  SetPhone(card, 0, "+41 44 123 45 67", "work");
  SetPhone(card, 2, "079 555 12 12", "");
  SetPhone(card, 3, "", "fax");
  EXPECT_EQ(MatchingPhone(card, "0795551212"), 2);
  EXPECT_EQ(MatchingPhone(card, "0041441234567"), 0);
  EXPECT_EQ(MatchingPhone(card, "0041441234568"), -1);
  EXPECT_EQ(FindLine(card), "M\xC3\xBCller, Hans\t+41 44 123 45 67 (work)\t079 555 12 12");
  CardRecord bare = BlankCardRecord();
  bare.LastName = "Tab\x09";  // a control byte shows as its glyph, never raw
  EXPECT_EQ(FindLine(bare), "Tab\xE2\x97\x8B");
}

}  // namespace
}  // namespace qdex::test
