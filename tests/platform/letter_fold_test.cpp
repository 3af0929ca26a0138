#include "platform/letter_fold.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace qdex::test {
namespace {

// Text in the code page, each character by the code page's own table.
std::string Cp437(std::u32string_view text) {
  std::string bytes;
  for (char32_t c : text) {
    const std::optional<std::uint8_t> byte = UnicodeToCp437(c);
    EXPECT_TRUE(byte.has_value()) << "U+" << std::hex << static_cast<std::uint32_t>(c);
    bytes.push_back(static_cast<char>(byte.value_or('?')));
  }
  return bytes;
}

std::string Utf8(std::u32string_view text) {
  std::string utf8;
  for (char32_t c : text) AppendUtf8(utf8, c);
  return utf8;
}

// The C library's letters and capitals, read through the code page's
// glyphs: an account of the code page that owes nothing to the tables.
class LetterTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

TEST_F(LetterTablesTest, LettersAreTheCodePagesLetters) {
  for (int b = 32; b < 256; ++b) {
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_EQ(IsCp437Letter(static_cast<char>(b)), std::iswalpha(static_cast<wint_t>(glyph)) != 0)
        << "byte " << std::hex << b;
  }
}

TEST_F(LetterTablesTest, EveryLetterWithACapitalInTheCodePageIsUpperCased) {
  int pairs = 0;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const auto capital =
        static_cast<char32_t>(std::towupper(static_cast<wint_t>(Cp437ToUnicode(byte))));
    std::uint8_t expected = byte;
    if (b >= 32 && capital != Cp437ToUnicode(byte)) {
      if (auto in_page = UnicodeToCp437(capital)) expected = *in_page;
    }
    EXPECT_EQ(static_cast<std::uint8_t>(UpperLetter(static_cast<char>(b))), expected)
        << "byte " << std::hex << b;
    if (expected != byte) ++pairs;
  }
  EXPECT_EQ(pairs, 26 + 10) << "a..z and the ten pairs above 127";
}

TEST(LetterFoldTest, FoldingIgnoresCaseAndAccentsAndNothingElse) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const std::uint8_t folded = kLetterFold[static_cast<std::size_t>(b)];
    // A letter and its capital fold alike, and folding twice changes nothing.
    EXPECT_EQ(FoldLetter(UpperLetter(c)), FoldLetter(c)) << "byte " << std::hex << b;
    EXPECT_EQ(FoldLetter(static_cast<char>(folded)), static_cast<char>(folded)) << b;
    if (!IsCp437Letter(c)) {
      EXPECT_EQ(folded, b) << "a byte that is no letter stays, byte " << b;
    }
    // An accented Latin letter goes to the letter its look-alike shows.
    if (b >= 128 && folded < 128) {
      const char look_alike = Cp437GlyphOf(static_cast<std::uint8_t>(b)).Ascii;
      EXPECT_EQ(folded, static_cast<std::uint8_t>(UpperLetter(look_alike))) << b;
    }
  }
}

struct FoldCase {
  const char32_t* Typed;
  const char32_t* Stored;
  bool Found;
};

class FoldedSearchTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldedSearchTest, TypedTextAgainstStoredText) {
  const FoldCase& c = GetParam();
  const std::string stored = Cp437(c.Stored);
  const std::string_view fields[] = {stored};
  EXPECT_EQ(FoldedKeyIn(fields, FoldText(Cp437(c.Typed))), c.Found)
      << Utf8(c.Typed) << " in " << Utf8(c.Stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FoldedSearchTest,
    ::testing::Values(FoldCase{U"MÜLLER", U"Müller", true}, FoldCase{U"müller", U"Müller", true},
                      FoldCase{U"Muller", U"Müller", true}, FoldCase{U"müller", U"MULLER", true},
                      FoldCase{U"ller", U"Müller", true}, FoldCase{U"mueller", U"Müller", false},
                      FoldCase{U"ÅSTRÖM", U"åström", true}, FoldCase{U"astrom", U"Åström", true},
                      FoldCase{U"ÉLISE", U"élise", true}, FoldCase{U"elise", U"Élise", true},
                      FoldCase{U"ÆBLE", U"æble", true}, FoldCase{U"aeble", U"Æble", false},
                      FoldCase{U"ç", U"FRANÇOIS", true}, FoldCase{U"francois", U"François", true},
                      FoldCase{U"ÑANDU", U"ñandú", true}, FoldCase{U"nandu", U"Ñandú", true},
                      FoldCase{U"ÿ", U"Y", true}, FoldCase{U"â", U"Ä", true},
                      FoldCase{U"σ", U"Σ", true}, FoldCase{U"φ", U"Φ", true},
                      FoldCase{U"ß", U"ss", false}, FoldCase{U"ß", U"Strauß", true},
                      FoldCase{U"µ", U"M", false}, FoldCase{U"½", U"1/2", false},
                      FoldCase{U"£", U"l", false}, FoldCase{U"{", U"[", false},
                      FoldCase{U"Müllers", U"Müller", false}, FoldCase{U"", U"", true}));

// A key found wherever it stands in a long field and not found when one of
// its letters is missing there: at every place from the first byte to the
// last, in texts of every length up to a few words of the search, each
// start letter plain, small or accented; the text around it of a letter
// that starts no key, of the key's own first letter (a start to try at
// every byte), or of the byte next to it.
TEST(FoldedSearchPlaceTest, KeyAtEveryPlaceOfTextsOfEveryLength) {
  struct StartCase {
    std::string Stored;  // the key as it stands in the text
    const char* Key;     // folded
  };
  const StartCase starts[] = {{"Elm", "ELM"},
                              {"elm", "ELM"},
                              {"\x82lm", "ELM"},  // é
                              {"\x91"
                               "b",
                               "\x92"
                               "B"}};  // æ
  for (const char filler : {'x', 'e', 'D'}) {
    for (const StartCase& start : starts) {
      for (std::size_t length = start.Stored.size(); length <= 40; ++length) {
        for (std::size_t at = 0; at + start.Stored.size() <= length; ++at) {
          std::string text(length, filler);
          text.replace(at, start.Stored.size(), start.Stored);
          const std::string_view fields[] = {text};
          EXPECT_TRUE(FoldedKeyIn(fields, start.Key))
              << start.Key << " at " << at << " of " << length << " among " << filler;
          text[at + start.Stored.size() - 1] = 'x';
          EXPECT_FALSE(FoldedKeyIn(fields, start.Key))
              << start.Key << " cut at " << at << " among " << filler;
        }
      }
    }
  }
}

// The search that looks at many bytes at once against the plain one (fold
// the whole text, then look for the key) on random texts of every length
// up to a few blocks: texts and keys of a few letters, small, capital and
// accented, bytes next to them in the code page (D and F beside E, 0xFF
// and 0x7F), so that most starts look right for a byte or two and then
// fail; each key at least once cut from the text itself.
TEST(FoldedSearchPlaceTest, SameAnswerAsFoldingTheWholeText) {
  const std::string alphabet = "eEDFlLm\x82\x88\x90\x91\x92\xFF\x7F ";
  std::mt19937 rng(24);
  auto random_text = [&](std::size_t size) {
    std::string text(size, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    return text;
  };
  for (std::size_t length = 0; length <= 80; ++length) {
    for (int round = 0; round < 60; ++round) {
      const std::string text = random_text(length);
      std::string key = FoldText(random_text(1 + rng() % 4));
      if (round % 3 == 0 && length > 0) {
        const std::size_t at = rng() % length;
        key = FoldText(text.substr(at, 1 + rng() % 4));
      }
      const bool plain = FoldText(text).find(key) != std::string::npos;
      EXPECT_EQ(FoldedKeyInText(text, key), plain) << "key " << key << " in " << text;
      const std::string_view fields[] = {text};
      EXPECT_EQ(FoldedKeyIn(fields, key), plain) << "key " << key << " in " << text;
    }
  }
}

// Fields that are views into one buffer, with bytes between them that no
// field holds (separators, the cut-off end of a field too long): every key
// made of the buffer's bytes is found exactly where the fields one by one
// find it, also keys with ";" that run from one field into the next.
TEST(FoldedOrderedFieldsTest, SameAnswerAsTheFieldsOneByOne) {
  using namespace std::string_literals;
  const std::string buffer =
      "\x02\x1E\x00Sm\x82th\x1CJohn\x1C\x1C"
      "c/o M\x84ry;xQQ\x1C"s;
  const auto view = [&buffer](std::size_t at, std::size_t size) {
    return std::string_view(buffer).substr(at, size);
  };
  // Last name, first name, an empty field, and a c/o line cut before ";xQQ".
  const std::string_view fields[] = {view(3, 5), view(9, 4), std::string_view(), view(15, 8)};
  std::vector<std::string> keys = {"",    ";",     "TH;JOHN", "JOHN;;C", "N;",   ";C/O", "Q",
                                   "XQQ", "SMETH", "\x1C",    "H\x1CJ",  "RY;X", "MARY", "M\x84RY"};
  for (std::size_t at = 0; at < buffer.size(); ++at) {
    for (std::size_t size = 1; at + size <= buffer.size() && size <= 6; ++size) {
      keys.push_back(FoldText(buffer.substr(at, size)));
    }
  }
  for (const std::string& key : keys) {
    EXPECT_EQ(FoldedKeyInOrderedFields(fields, key), FoldedKeyIn(fields, key)) << key;
  }
  EXPECT_TRUE(FoldedKeyInOrderedFields(fields, "SMETH"));
  EXPECT_FALSE(FoldedKeyInOrderedFields(fields, "XQQ")) << "only in the bytes cut off";
  const std::string_view nothing[] = {std::string_view(), std::string_view()};
  EXPECT_FALSE(FoldedKeyInOrderedFields(nothing, "A"));
}

struct JoinCase {
  std::vector<std::string> Fields;
  const char* Key;  // already folded
  bool Found;
};

class FoldedJoinTest : public ::testing::TestWithParam<JoinCase> {};

// The fields stand as if joined by ";": a key can run from one into the
// next, never past the last.
TEST_P(FoldedJoinTest, KeyAgainstJoinedFields) {
  const JoinCase& c = GetParam();
  std::vector<std::string_view> views(c.Fields.begin(), c.Fields.end());
  EXPECT_EQ(FoldedKeyIn(views, c.Key), c.Found) << c.Key;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FoldedJoinTest,
    ::testing::Values(
        JoinCase{{"Smith", "John"}, "TH;JO", true}, JoinCase{{"Smith", "John"}, "TH;;JO", false},
        JoinCase{{"Smith", "John"}, ";JO", true}, JoinCase{{"Smith", "John"}, "SMITH;", true},
        JoinCase{{"Smith", "John"}, "JOHN;", false}, JoinCase{{"Smith", "John"}, "SMITHJ", false},
        JoinCase{{"Ann", "", "Bo"}, "ANN;;BO", true}, JoinCase{{"Ann", "", "Bo"}, "N;;B", true},
        JoinCase{{"a;b", "c"}, "A;B;C", true}, JoinCase{{"M\x81ller", "Jo"}, "ULLER;J", true},
        JoinCase{{"Jo", "Smith"}, "JOSMITH", false}, JoinCase{{"x", "yz"}, "YZ", true},
        JoinCase{{}, "A", false}, JoinCase{{}, "", true}));

}  // namespace
}  // namespace qdex::test
