// The bytes the exports write for awkward card texts, written out by hand:
// where a CSV field is quoted once it is UTF-8, and where a vCard line is
// folded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contacts/csv.h"
#include "contacts/vcard.h"
#include "store/card_record.h"

namespace qdex::test {
namespace {

// The CSV row of a card whose last name is text, without the header.
std::string CsvRowOfLastName(std::string_view text) {
  CardRecord card = BlankCardRecord();
  card.LastName = text;
  const std::string csv = WriteCsvCards(std::vector<CardRecord>{card});
  return csv.substr(csv.find("\r\n") + 2);
}

TEST(CsvWrite, CardBytesAreQuotedAsTheirUtf8Text) {
  struct Case {
    const char* Name;
    std::string Card;
    std::string Field;
  };
  const Case cases[] = {
      {"plain", "Smith", "Smith"},
      {"accent", "M\x81ller", "M\xC3\xBCller"},
      {"accent and comma", "M\x81ller, Jr", "\"M\xC3\xBCller, Jr\""},
      {"accent and quotation mark", "\x82 \"x\"", "\"\xC3\xA9 \"\"x\"\"\""},
      {"comma between accents", "\x81,\x81", "\"\xC3\xBC,\xC3\xBC\""},
      // The blank glyph of byte 0 is a space at the field's edge.
      {"leading byte 0", std::string("\0ab", 3), "\" ab\""},
      {"trailing byte 0", std::string("ab\0", 3), "\"ab \""},
      // Line-feed and carriage-return bytes are glyphs, no line breaks.
      {"control bytes", "a\nb\rc",
       "a\xE2\x97\x99"
       "b\xE2\x99\xAA"
       "c"},
      {"comma only", ",", "\",\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(CsvRowOfLastName(c.Card), c.Field + ",,,,,,,,,,,,,,,,,,,,,,,\r\n");
  }
}

// The NOTE property of a card with these note lines, as written.
std::string NoteLines(const std::vector<std::string>& notes) {
  CardRecord card = BlankCardRecord();
  card.LastName = "A";
  card.FirstName = "B";
  for (std::size_t j = 0; j < notes.size(); ++j) card.Notes[j] = notes[j];
  const std::string vcf = WriteVcards(std::vector<CardRecord>{card});
  const std::size_t start = vcf.find("NOTE:");
  return vcf.substr(start, vcf.find("END:VCARD") - start);
}

TEST(VcardWrite, LongLinesAreFoldedAtTheirLastWholeCharacter) {
  // Note lines hold 34 characters; "\\n" joins them.
  const std::string a(34, 'a'), b(34, 'b'), c(34, 'c'), d(34, 'd'), e(34, 'e');
  const std::string b33(33, 'b');
  struct Case {
    const char* Name;
    std::vector<std::string> Notes;
    std::string Lines;
  };
  const Case cases[] = {
      {"75 octets", {a, b}, "NOTE:" + a + "\\n" + b + "\r\n"},
      {"78 octets", {a, b, "z"}, "NOTE:" + a + "\\n" + b + "\r\n \\nz\r\n"},
      // A two-octet letter across the 75th octet goes whole to the next line.
      {"letter across the cut", {a, b33 + "\x81"}, "NOTE:" + a + "\\n" + b33 + "\r\n \xC3\xBC\r\n"},
      // The line is cut by octets: an escape's two may part.
      {"escape across the cut", {a, b33 + ","}, "NOTE:" + a + "\\n" + b33 + "\\\r\n ,\r\n"},
      // Continuation lines hold 74 octets after their blank.
      {"three lines",
       {a, b, c, d, e},
       "NOTE:" + a + "\\n" + b + "\r\n \\n" + c + "\\n" + d + "\\n\r\n " + e + "\r\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.Name);
    EXPECT_EQ(NoteLines(t.Notes), t.Lines);
  }
}

}  // namespace
}  // namespace qdex::test
