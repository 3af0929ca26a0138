// The bytes the exports write for awkward card texts, written out by hand:
// where a CSV field is quoted once it is UTF-8, and where a vCard line is
// folded.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "contacts/cp437_text.h"
#include "contacts/csv.h"
#include "contacts/vcard.h"
#include "platform/ascii_text.h"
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

// The writers copy plain bytes eight at a time and convert the others one
// by one: every byte value at every place of texts around those lengths
// must come out as converting byte by byte gives it.
constexpr std::size_t kTextLengths[] = {1, 7, 8, 9, 10, 15, 16, 17, 24, 27, 33, 34};

// A text of length bytes 'a' with byte at place.
std::string TextWithByteAt(std::size_t length, std::size_t place, int byte) {
  std::string text(length, 'a');
  text[place] = static_cast<char>(byte);
  return text;
}

std::string Utf8OfEach(std::string_view cp437, std::string_view escaped, std::string_view with) {
  std::string out;
  for (const char c : cp437) {
    if (const std::size_t at = escaped.find(c); at != std::string_view::npos && c != 0) {
      out += with.substr(2 * at, 2);
    } else {
      out += Cp437ToUtf8(std::string_view(&c, 1));
    }
  }
  return out;
}

// The line of a vCard that begins with name, its folds undone.
std::string UnfoldedLine(std::string vcf, std::string_view name) {
  for (std::size_t at; (at = vcf.find("\r\n ")) != std::string::npos;) vcf.erase(at, 3);
  const std::size_t start = vcf.find("\r\n" + std::string(name)) + 2;
  return vcf.substr(start, vcf.find("\r\n", start) - start);
}

TEST(VcardWrite, EveryByteAtEveryPlaceIsItsEscapedUtf8) {
  int failures = 0;
  for (const std::size_t length : kTextLengths) {
    for (std::size_t place = 0; place < length && failures < 10; ++place) {
      for (int byte = 0; byte < 256; ++byte) {
        const std::string text = TextWithByteAt(length, place, byte);
        CardRecord card = BlankCardRecord();
        card.LastName = "A";
        card.FirstName = "B";
        card.Notes[1] = text;
        const std::string note = UnfoldedLine(WriteVcards(std::vector<CardRecord>{card}), "NOTE:");
        const std::string expected = "NOTE:\\n" + Utf8OfEach(text, "\\,;", "\\\\\\,\\;");
        if (note != expected) {
          ADD_FAILURE() << "byte " << byte << " at " << place << " of " << length;
          ++failures;
        }
      }
    }
  }
}

TEST(VcardWrite, EveryByteAtEveryPlaceOfALabelIsItsQuotedUtf8) {
  // "Fax..." means fax whatever follows, so the label rides along as a
  // parameter: bare when it is letters, digits and hyphens, else quoted
  // with the caret escapes.
  int failures = 0;
  for (std::size_t place = 3; place < 10 && failures < 10; ++place) {
    for (int byte = 0; byte < 256; ++byte) {
      const std::string label = "Fax" + TextWithByteAt(7, place - 3, byte);
      CardRecord card = BlankCardRecord();
      card.LastName = "A";
      card.Phones[0].Number = "1";
      card.Phones[0].Label = label;
      const std::string tel = UnfoldedLine(WriteVcards(std::vector<CardRecord>{card}), "TEL");
      const bool bare = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                        (byte >= '0' && byte <= '9') || byte == '-';
      const std::string value = bare ? label : "\"" + Utf8OfEach(label, "^\"", "^^^'") + "\"";
      const std::string expected = "TEL;TYPE=fax;X-ABLABEL=" + value + ":1";
      if (tel != expected) {
        ADD_FAILURE() << "byte " << byte << " at " << place << ": " << tel;
        ++failures;
      }
    }
  }
}

TEST(CsvWrite, EveryByteAtEveryPlaceIsItsUtf8QuotedWhenItMustBe) {
  int failures = 0;
  for (const std::size_t length : kTextLengths) {
    if (length > 27) continue;  // a last name's length
    for (std::size_t place = 0; place < length && failures < 10; ++place) {
      for (int byte = 0; byte < 256; ++byte) {
        const std::string text = TextWithByteAt(length, place, byte);
        const std::string utf8 = Cp437ToUtf8(text);
        const bool quoted = utf8.front() == ' ' || utf8.back() == ' ' ||
                            utf8.find_first_of(",\"\r\n") != std::string::npos;
        std::string field = utf8;
        if (quoted) {
          field.clear();
          for (const char c : utf8) field += c == '"' ? std::string("\"\"") : std::string(1, c);
          field = "\"" + field + "\"";
        }
        if (CsvRowOfLastName(text) != field + ",,,,,,,,,,,,,,,,,,,,,,,\r\n") {
          ADD_FAILURE() << "byte " << byte << " at " << place << " of " << length;
          ++failures;
        }
      }
    }
  }
}

// An export writes each card from its record's bytes where they stand:
// damaged records must give what the decoded card gives.
TEST(ContactWriters, RecordBytesWriteAsTheirDecodedCard) {
  std::vector<std::uint8_t> whole = {kRecordStart, 0, 0};
  const std::string texts[kTextFieldCount] = {"M\x81ller, Jr",
                                              "Ren\x82",
                                              "c/o Firm; Unit",
                                              "1 Main St",
                                              "Suite \\2",
                                              "Town",
                                              "NY",
                                              "12345",
                                              "555-1",
                                              "Handy",
                                              "555-2",
                                              "B\x81ro",
                                              "555-3",
                                              "Grandma",
                                              "555-4",
                                              "fax",
                                              "Note one",
                                              std::string(40, 'n'),
                                              "",
                                              "x",
                                              "\"quoted\"",
                                              " blank ",
                                              "last"};
  for (int i = 0; i < kTextFieldCount; ++i) {
    if (i > 0) whole.push_back(kFieldSeparator);
    whole.insert(whole.end(), texts[i].begin(), texts[i].end());
  }
  whole.push_back(kFieldSeparator);
  const PackedDate date = MakePackedDate(2020, 5, 17);
  whole.push_back(static_cast<std::uint8_t>(date.Value & 0xFF));
  whole.push_back(static_cast<std::uint8_t>(date.Value >> 8));
  whole.push_back(kRecordEnd);
  whole[1] = static_cast<std::uint8_t>(whole.size() & 0xFF);
  whole[2] = static_cast<std::uint8_t>(whole.size() >> 8);
  // A record with no separators at all, and one whose last name runs past
  // its capacity.
  std::vector<std::vector<std::uint8_t>> records;
  records.push_back(std::vector<std::uint8_t>(3, kRecordStart));
  records.back().insert(records.back().end(), 200, 'z');
  records.push_back(whole);
  records.back().insert(records.back().begin() + 3, 30, 'L');
  // Every length the bytes may be cut to.
  for (std::size_t n = 0; n <= whole.size(); ++n)
    records.emplace_back(whole.begin(), whole.begin() + n);

  const CalendarDate today{2026, 1, 1};
  for (const std::vector<std::uint8_t>& bytes : records) {
    SCOPED_TRACE("record of " + std::to_string(bytes.size()) + " bytes");
    const CardRecord card = DecodeCard(bytes);
    const PackedFields fields = SplitPackedCard(bytes);
    std::string from_card, from_bytes;
    AppendVcard(from_card, card, today, "uid");
    AppendVcard(from_bytes, fields, today, "uid");
    EXPECT_EQ(from_bytes, from_card);
    from_card.clear();
    from_bytes.clear();
    AppendCsvCard(from_card, card, today);
    AppendCsvCard(from_bytes, fields, today);
    EXPECT_EQ(from_bytes, from_card);
    VcardUids by_card, by_names;
    EXPECT_EQ(by_names.Next(fields.Texts[0], fields.Texts[1]), by_card.Next(card));
  }
}

// A card's vCard put together the plain way, for the writer's fast paths
// to be held against: each byte converted alone, strings joined, each line
// folded by cutting what is left of it.
std::string PlainEscaped(std::string_view cp437) {
  std::string out;
  for (const char c : cp437) {
    if (c == '\\' || c == ',' || c == ';') {
      out += '\\';
      out += c;
    } else {
      out += Cp437ToUtf8(std::string_view(&c, 1));
    }
  }
  return out;
}

std::string PlainParamValue(std::string_view cp437) {
  const bool bare = !cp437.empty() && std::all_of(cp437.begin(), cp437.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
  if (bare) return std::string(cp437);
  std::string out = "\"";
  for (const char c : cp437) {
    out += c == '^' ? "^^" : c == '"' ? "^'" : Cp437ToUtf8(std::string_view(&c, 1));
  }
  return out + "\"";
}

std::string PlainFolded(std::string line) {
  std::string out;
  std::size_t limit = 75;
  while (line.size() > limit) {
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    if (cut == 0) cut = limit;
    out += line.substr(0, cut) + "\r\n ";
    line.erase(0, cut);
    limit = 74;
  }
  return out + line + "\r\n";
}

using CardTexts = std::array<std::string, kTextFieldCount>;

std::string PlainVcard(const CardTexts& texts, PackedDate date, CalendarDate today,
                       std::string_view uid) {
  auto text = [&texts](CardField field) -> const std::string& {
    return texts[static_cast<std::size_t>(field)];
  };
  const std::string& last = text(CardField::LastName);
  const std::string& first = text(CardField::FirstName);
  const std::string& care_of = text(CardField::CareOf);
  std::string out = "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:" + VcardProductId() +
                    "\r\nUID:" + std::string(uid) + "\r\n";
  const bool firm = first.empty() && !last.empty();
  if (firm) out += "KIND:org\r\n";
  out +=
      PlainFolded(firm ? "N:;;;;" : "N:" + PlainEscaped(last) + ";" + PlainEscaped(first) + ";;;");
  std::string name = PlainEscaped(first);
  if (!first.empty() && !last.empty()) name += ' ';
  name += PlainEscaped(last);
  if (first.empty() && last.empty()) name += PlainEscaped(care_of);
  out += PlainFolded("FN:" + name);
  if (firm) {
    out += PlainFolded("ORG:" + PlainEscaped(last) +
                       (care_of.empty() ? "" : ";" + PlainEscaped(care_of)));
  } else if (!care_of.empty()) {
    out += PlainFolded("ORG:" + PlainEscaped(care_of));
  }
  const std::string& address2 = text(CardField::Address2);
  if (!text(CardField::Address1).empty() || !address2.empty() || !text(CardField::City).empty() ||
      !text(CardField::State).empty() || !text(CardField::Zip).empty()) {
    out += PlainFolded("ADR:;;" + PlainEscaped(text(CardField::Address1)) +
                       (address2.empty() ? "" : "\\n" + PlainEscaped(address2)) + ";" +
                       PlainEscaped(text(CardField::City)) + ";" +
                       PlainEscaped(text(CardField::State)) + ";" +
                       PlainEscaped(text(CardField::Zip)) + ";");
  }
  int used = 0;
  for (int k = 0; k < kPhoneCount; ++k) {
    if (!text(PhoneNumberField(k)).empty() || !text(PhoneLabelField(k)).empty()) used = k + 1;
  }
  int groups = 0;
  for (int k = 0; k < used; ++k) {
    const std::string& label = text(PhoneLabelField(k));
    const std::string number = PlainEscaped(text(PhoneNumberField(k)));
    const std::string types = StandardPhoneTypes(label);
    if (!label.empty() && types.empty()) {
      const std::string group = "item" + std::to_string(++groups);
      out += PlainFolded(group + ".TEL:" + number);
      out += PlainFolded(group + ".X-ABLabel:" + PlainEscaped(label));
      continue;
    }
    std::string line = "TEL";
    if (!types.empty()) {
      line += ";TYPE=";
      line += SameAsciiText(label, types) ? label : types + ";X-ABLABEL=" + PlainParamValue(label);
    }
    out += PlainFolded(line + ":" + number);
  }
  int notes = 0;
  for (int j = 0; j < kNoteLines; ++j) {
    if (!text(NoteField(j)).empty()) notes = j + 1;
  }
  if (notes > 0) {
    std::string line = "NOTE:";
    for (int j = 0; j < notes; ++j) line += (j > 0 ? "\\n" : "") + PlainEscaped(text(NoteField(j)));
    out += PlainFolded(line);
  }
  std::string iso = PackedDateToIso(date, today);
  iso.erase(std::remove(iso.begin(), iso.end(), '-'), iso.end());
  if (!iso.empty()) out += "REV:" + iso + "T000000\r\n";
  return out + "END:VCARD\r\n";
}

// Awkward texts: runs of plain letters broken by escapes, carets and
// quotation marks, bytes of 0x80 and above, control bytes and byte 0, at
// lengths around the sixteen and eight bytes copied at once.
std::string AwkwardText(std::mt19937& random, std::size_t longest) {
  static constexpr std::size_t kLengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33};
  std::size_t length = kLengths[random() % std::size(kLengths)];
  if (random() % 4 == 0) length = random() % (longest + 1);
  length = std::min(length, longest);
  const int odd_share = static_cast<int>(random() % 4);  // none, few, some, many
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    const int odd = static_cast<int>(random() % 12) < odd_share * odd_share;
    if (!odd) {
      text += static_cast<char>(' ' + random() % 95);
    } else {
      static constexpr char kEscapes[] = "\\,;^\"";
      switch (random() % 3) {
        case 0:
          text += kEscapes[random() % 5];
          break;
        case 1:
          text += static_cast<char>(0x80 + random() % 128);
          break;
        default:
          text += static_cast<char>(random() % 2 ? random() % 32 : 0x7F);
      }
    }
  }
  return text;
}

// A label of those address books meet, or an awkward one.
std::string AwkwardLabel(std::mt19937& random, std::size_t longest) {
  // Labels that differ only in bytes 0 at their end, too.
  static constexpr std::string_view kLabels[] = {"",
                                                 "home",
                                                 "Work",
                                                 "FAX",
                                                 "Handy",
                                                 "B\x81ro",
                                                 "Grandma",
                                                 "x\"y^z",
                                                 "Fax privat",
                                                 "Mobile",
                                                 "Telefax",
                                                 "pager",
                                                 "Tel.",
                                                 "Privat-1",
                                                 "Fax 2",
                                                 "Fax\x82\"^",
                                                 "Office,",
                                                 "cell phone",
                                                 "\x81"
                                                 "ber",
                                                 "voice",
                                                 ";",
                                                 {"\0", 1},
                                                 {"Fax\0", 4},
                                                 {"Fax\0\0", 5}};
  if (random() % 3 == 0) return AwkwardText(random, longest);
  return std::string(kLabels[random() % std::size(kLabels)].substr(0, longest));
}

// Cards whose texts fit their fields, and texts of a record's bytes that
// run past them (a damaged record).
CardTexts AwkwardCard(std::mt19937& random, std::size_t longest_text) {
  CardRecord blank = BlankCardRecord();
  CardTexts texts;
  for (int i = 0; i < kTextFieldCount; ++i) {
    const std::size_t capacity =
        longest_text != 0 ? longest_text : CardText(blank, StoredField(i)).Capacity;
    const bool label = i >= static_cast<int>(CardField::Number1) &&
                       i < static_cast<int>(CardField::Note1) && (i % 2) == 1;
    texts[static_cast<std::size_t>(i)] =
        label ? AwkwardLabel(random, capacity) : AwkwardText(random, capacity);
  }
  // Empty names often, for the firms and the cards named by their c/o line.
  if (random() % 4 == 0) texts[static_cast<std::size_t>(CardField::FirstName)].clear();
  if (random() % 6 == 0) texts[static_cast<std::size_t>(CardField::LastName)].clear();
  return texts;
}

PackedFields FieldsOfTexts(const CardTexts& texts, PackedDate date) {
  PackedFields fields;
  for (std::size_t i = 0; i < texts.size(); ++i) fields.Texts[i] = texts[i];
  fields.Date = date;
  return fields;
}

TEST(VcardWrite, AwkwardCardsWriteAsThePlainWayGivesThem) {
  std::mt19937 random(20261222);
  const CalendarDate today{2026, 12, 22};
  int failures = 0;
  for (int n = 0; n < 4000 && failures < 5; ++n) {
    // Every third card's texts run up to 60 bytes each, past their fields.
    const CardTexts texts = AwkwardCard(random, n % 3 == 2 ? 60 : 0);
    const PackedDate date{static_cast<std::uint16_t>(random() % 3 ? random() : 0)};
    std::string written;
    AppendVcard(written, FieldsOfTexts(texts, date), today, "u-1");
    const std::string plain = PlainVcard(texts, date, today, "u-1");
    if (written != plain) {
      ADD_FAILURE() << "card " << n << ":\n" << written << "\nbut the plain way:\n" << plain;
      ++failures;
    }
  }
}

TEST(VcardWrite, CardsOfAnExportTakeTheirUidsInOrder) {
  // Names come back, so that places count up; the labels run through
  // more than the writer keeps.
  std::mt19937 random(7);
  const CalendarDate today{2026, 12, 22};
  VcardExportWriter writer(today, 10);
  VcardUids uids;
  std::string written;
  bool twelfth = false;
  for (int n = 0; n < 3000; ++n) {
    CardTexts texts = AwkwardCard(random, 0);
    texts[0] = "Name" + std::to_string(random() % 50);
    texts[1] = random() % 2 ? "A" : "";
    written.assign("before");
    writer.Append(written, FieldsOfTexts(texts, PackedDate{}));
    const std::string uid = uids.Next(texts[0], texts[1]);
    twelfth = twelfth || uid.ends_with("-12");
    if (written != "before" + PlainVcard(texts, PackedDate{}, today, uid)) {
      ADD_FAILURE() << "card " << n << ":\n" << written;
      break;
    }
  }
  EXPECT_TRUE(twelfth) << "no name came back twelve times";
}

TEST(VcardWrite, ACardOfFarMoreTextThanAnyRecordHoldsIsRefused) {
  CardTexts texts;
  for (std::string& text : texts) text = std::string(60, ',');
  std::string out;
  AppendVcard(out, FieldsOfTexts(texts, PackedDate{}), CalendarDate{}, "u");
  EXPECT_EQ(out, PlainVcard(texts, PackedDate{}, CalendarDate{}, "u"));
  for (std::string& text : texts) text = std::string(200, '\xB0');
  EXPECT_THROW(AppendVcard(out, FieldsOfTexts(texts, PackedDate{}), CalendarDate{}, "u"),
               std::length_error);
}

}  // namespace
}  // namespace qdex::test
