#include "platform/ascii_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qdex::test {
namespace {

// Only blank, tab, CR and LF are blanks: the other control bytes, the
// no-break space of Windows-1252 and code page 437 (0xA0, 0xFF) and the
// bytes of UTF-8 sequences are text.
TEST(AsciiText, WhichBytesAreBlanks) {
  struct Case {
    char Byte;
    bool Blank;
  };
  constexpr Case cases[] = {
      {' ', true},     {'\t', true},    {'\r', true},    {'\n', true},    {'\v', false},
      {'\f', false},   {'\0', false},   {'\x1C', false}, {'\x7F', false}, {'\xA0', false},
      {'\xFF', false}, {'\xC2', false}, {'x', false},    {'_', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.Byte)));
    EXPECT_EQ(IsAsciiBlank(c.Byte), c.Blank);
    const std::string text = std::string(1, c.Byte) + "a b" + std::string(2, c.Byte);
    EXPECT_EQ(TrimBlanks(text), c.Blank ? "a b" : text);
  }
}

TEST(AsciiText, TrimmingKeepsWhatLiesBetween) {
  struct Case {
    std::string_view Text;
    std::string_view Trimmed;
  };
  constexpr Case cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"x", "x"},
      {"\r\n  Doe, Jane \t", "Doe, Jane"},
      {"a \r\n b", "a \r\n b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(TrimBlanks(c.Text), c.Trimmed);
  }
}

// Only the 26 capitals change; the bytes beside them in ASCII and every
// byte of another character set (0xC4 is a capital in Windows-1252, 0x8E
// one in code page 437) stay as they are.
TEST(AsciiText, OnlyAsciiCapitalsAreLowered) {
  struct Case {
    char Byte;
    char Lower;
  };
  constexpr Case cases[] = {
      {'A', 'a'},       {'M', 'm'},       {'Z', 'z'},       {'a', 'a'}, {'z', 'z'},
      {'@', '@'},       {'[', '['},       {'`', '`'},       {'{', '{'}, {'0', '0'},
      {'\xC4', '\xC4'}, {'\x8E', '\x8E'}, {'\xE4', '\xE4'}, {'-', '-'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.Byte)));
    EXPECT_EQ(AsciiLower(c.Byte), c.Lower);
  }
  EXPECT_EQ(AsciiLowerCase("Quoted-Printable \xC3\x84RGER"), "quoted-printable \xC3\x84rger");
}

TEST(AsciiText, NamesMatchInEitherCase) {
  struct Case {
    std::string_view A;
    std::string_view B;
    bool Same;
  };
  constexpr Case cases[] = {
      {"QUOTED-PRINTABLE", "quoted-printable", true},
      {"X-ABLabel", "x-ablabel", true},
      {"", "", true},
      {"TEL", "TELX", false},
      {"TEL", "TE", false},
      {"@", "`", false},
      {"[", "{", false},
      {"\xC3\x84", "\xC3\xA4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.A) + " / " + std::string(c.B));
    EXPECT_EQ(SameAsciiText(c.A, c.B), c.Same);
    EXPECT_EQ(SameAsciiText(c.B, c.A), c.Same);
  }
  EXPECT_TRUE(StartsWithAsciiText("Tel:+41 44", "TEL:"));
  EXPECT_FALSE(StartsWithAsciiText("TE", "TEL:"));
  EXPECT_FALSE(StartsWithAsciiText("xtel:", "tel:"));
  EXPECT_TRUE(EndsWithAsciiText("Contacts.VCF", ".vcf"));
  EXPECT_FALSE(EndsWithAsciiText("vcf", ".vcf"));
  EXPECT_FALSE(EndsWithAsciiText("contacts.vcf.txt", ".vcf"));
}

// Every byte value at every place of texts of up to three words and a bit
// (the word-at-a-time check against one byte at a time), among printable
// neighbours of either edge (0x20, 0x7E).
TEST(AsciiText, PrintableAsciiIsFoundWordByWordAsByteByByte) {
  auto plain = [](std::string_view text) {
    for (char c : text) {
      if (c < 0x20 || c >= 0x7F) return false;
    }
    return true;
  };
  for (char filler : {' ', '~', 'a'}) {
    for (std::size_t length = 0; length <= 27; ++length) {
      std::string text(length, filler);
      ASSERT_TRUE(IsPrintableAscii(text)) << length;
      for (std::size_t at = 0; at < length; ++at) {
        for (int byte = 0; byte < 256; ++byte) {
          text[at] = static_cast<char>(byte);
          ASSERT_EQ(IsPrintableAscii(text), plain(text)) << length << " " << at << " " << byte;
        }
        text[at] = filler;
      }
    }
  }
}

}  // namespace
}  // namespace qdex::test
