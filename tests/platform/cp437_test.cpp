/*
 * Holds the code page 437 table against the C library and against glyphs written out by hand, then
 * checks the text made from it. The fixture sets LC_CTYPE to a UTF-8 locale because iswprint and
 * wcwidth answer by the current locale, and skips its tests where that locale is missing. The
 * hand-written cases pin single glyphs, which the round trip to Unicode and back cannot do, since
 * two tables that share a mistake would still agree. UTF-8 encoding is tested without the fixture,
 * under whatever locale is current.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace qdex::test {
namespace {

class Cp437Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  // The locale belongs to the whole process, so the startup locale is put back; gtest calls this
  // after a skipped SetUp too.
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

TEST_F(Cp437Test, EveryByteHasAPrintableGlyphAndLookAlike) {
  for (int byte = 0; byte < 256; ++byte) {
    const Cp437Glyph& glyph = Cp437GlyphOf(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(std::iswprint(static_cast<wint_t>(glyph.Unicode)))
        << "byte " << byte << " U+" << std::hex << static_cast<std::uint32_t>(glyph.Unicode);
    // One cell each, or the rest of the row would shift.
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(glyph.Unicode)), 1) << "byte " << byte;
    // The look-alike must be printable ASCII, 0x20 to 0x7E, so that no control code reaches plain
    // text.
    EXPECT_GE(glyph.Ascii, ' ') << "byte " << byte;
    EXPECT_LE(glyph.Ascii, '~') << "byte " << byte;
  }
}

TEST_F(Cp437Test, ScreenBoxCharactersAreTheExpectedGlyphs) {
  struct Case {
    std::uint8_t Byte;
    char32_t Glyph;
  };
  const Case cases[] = {
      {0xC9, U'╔'},
      {0xCD, U'═'},
      {0xBB, U'╗'},
      {0xBA, U'║'},
      {0xC8, U'╚'},
      {0xBC, U'╝'},
      {0xC7, U'╟'},
      {0xC4, U'─'},
      {0xB6, U'╢'},
      {0xDB, U'█'},
      {0xDF, U'▀'},
      {0xDC, U'▄'},
      {0xDA, U'┌'},
      {0xBF, U'┐'},
      {0xC0, U'└'},
      {0xD9, U'┘'},
      {0xB3, U'│'},
      {0x18, U'↑'},
      {0x19, U'↓'},
      // Control codes stored in a cell show their PC glyphs.
      {0x00, U' '},
      {0x01, U'☺'},
      {0x07, U'•'},
      {0x0D, U'♪'},
      {0x1B, U'←'},
      {0x1F, U'▼'},
      {0x7F, U'⌂'},
      {0x82, U'é'},
      {0xE1, U'ß'},
      {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(Cp437ToUnicode(c.Byte)),
              static_cast<std::uint32_t>(c.Glyph))
        << "byte 0x" << std::hex << int{c.Byte};
  }
}

TEST_F(Cp437Test, ReverseMapIsTheInverseWhereDefined) {
  // Starts at 1 because bytes 0 and 0x20 both show a space and the way back gives 0x20, so 0
  // cannot return to itself.
  for (int byte = 1; byte < 256; ++byte) {
    auto back = UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(byte)));
    ASSERT_TRUE(back.has_value()) << "byte " << byte;
    EXPECT_EQ(*back, byte);
  }
  // Typed controls are keys, not glyphs; the blank of code 0 types a space.
  EXPECT_EQ(UnicodeToCp437(U'\r'), 13);
  // Two code points lead to 27: U+001B itself and the left arrow that the byte shows, which the
  // loop has covered.
  EXPECT_EQ(UnicodeToCp437(U'\x1b'), 27);
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
  // A character outside the page gives no value, not a near match: U+00AD has none although U+00A0
  // is byte 0xFF.
  for (char32_t foreign : {U'€', U'ſ', U'中', U'\U0001F600', U'\u00AD'}) {
    EXPECT_FALSE(UnicodeToCp437(foreign).has_value())
        << "U+" << std::hex << static_cast<std::uint32_t>(foreign);
  }
}

TEST_F(Cp437Test, BoxAndBlockCharactersHaveLineDrawingFallbacks) {
  for (int byte = 0; byte < 256; ++byte) {
    const Cp437Glyph& glyph = Cp437GlyphOf(static_cast<std::uint8_t>(byte));
    const bool box = glyph.Unicode >= 0x2500 && glyph.Unicode <= 0x259F;
    // Compared as an equality, so it fails both for a box character without a fallback and for
    // another glyph that has one, such as byte 0x1F, whose U+25BC lies past the range.
    EXPECT_EQ(glyph.Acs != 0, box) << "byte " << byte;
  }
  EXPECT_EQ(Cp437GlyphOf(0xC9).Acs, 'l');  // upper left corner
  EXPECT_EQ(Cp437GlyphOf(0xCD).Acs, 'q');  // horizontal line
  EXPECT_EQ(Cp437GlyphOf(0xBA).Acs, 'x');  // vertical line
  EXPECT_EQ(Cp437GlyphOf(0xD9).Acs, 'j');  // lower right corner
}

TEST_F(Cp437Test, CellsBecomeUtf8OrAsciiText) {
  const std::vector<std::uint8_t> cells = {0xC9, 0xCD, 0xBB, 0x1B, 'A', 0x00, 0x82, 0x03};
  EXPECT_EQ(Cp437ToText(cells, true), "╔═╗←A é♥");
  // Eight cells give eight characters, so columns still line up: the corners become '+', the arrow
  // '<', code 0 a space and the heart 'V'.
  EXPECT_EQ(Cp437ToText(cells, false), "+=+<A eV");
}

TEST(Utf8Test, EncodesEveryLength) {
  struct Case {
    char32_t CodePoint;
    std::string Bytes;
  };
  // U+07FF and U+FFFF are the last code points of two and three bytes, where a wrong limit would
  // show: the eleven one bits of U+07FF fill DF BF exactly.
  const Case cases[] = {
      {U'A', "A"},
      {U'\u00E9', "\xC3\xA9"},
      {U'\u2554', "\xE2\x95\x94"},
      {U'\U0001F600', "\xF0\x9F\x98\x80"},
      {U'\u07FF', "\xDF\xBF"},
      {U'\uFFFF', "\xEF\xBF\xBF"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendUtf8(out, c.CodePoint);
    EXPECT_EQ(out, c.Bytes) << "U+" << std::hex << static_cast<std::uint32_t>(c.CodePoint);
  }
}

}  // namespace
}  // namespace qdex::test
