// The card record, its packed form, the name key and packed dates.
#include "store/card_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "platform/letter_fold.h"
#include "tests/support/cards.h"
#include "tests/support/today.h"

namespace qdex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;

// The text fields of a card by member, in packed order, so that the order
// the code under test uses is checked against the members themselves.
std::array<TextRef, kTextFieldCount> Fields(CardRecord& c) {
  return {c.LastName.Ref(),
          c.FirstName.Ref(),
          c.CareOf.Ref(),
          c.Address1.Ref(),
          c.Address2.Ref(),
          c.City.Ref(),
          c.State.Ref(),
          c.Zip.Ref(),
          c.Phones[0].Number.Ref(),
          c.Phones[0].Label.Ref(),
          c.Phones[1].Number.Ref(),
          c.Phones[1].Label.Ref(),
          c.Phones[2].Number.Ref(),
          c.Phones[2].Label.Ref(),
          c.Phones[3].Number.Ref(),
          c.Phones[3].Label.Ref(),
          c.Notes[0].Ref(),
          c.Notes[1].Ref(),
          c.Notes[2].Ref(),
          c.Notes[3].Ref(),
          c.Notes[4].Ref(),
          c.Notes[5].Ref(),
          c.Notes[6].Ref()};
}

constexpr std::array<std::size_t, kTextFieldCount> kCapacity = {
    27, 27, 27, 27, 27, 18, 2, 10, 21, 10, 21, 10, 21, 10, 21, 10, 34, 34, 34, 34, 34, 34, 34};

Texts TextsOf(const CardRecord& card) {
  CardRecord copy = card;
  Texts texts;
  for (const TextRef& field : Fields(copy)) texts.emplace_back(field.View());
  return texts;
}

CardRecord MakeCard(const Texts& texts, std::uint16_t date = 0) {
  CardRecord card = BlankCardRecord();
  auto fields = Fields(card);
  for (std::size_t i = 0; i < texts.size(); ++i) fields[i].Assign(texts[i]);
  card.Date.Value = date;
  return card;
}

Texts EmptyTexts() { return Texts(kTextFieldCount); }

// Empty texts but for the fields given by number.
Texts With(std::initializer_list<std::pair<int, std::string>> fields) {
  Texts texts = EmptyTexts();
  for (const auto& [i, text] : fields) texts[i] = text;
  return texts;
}

Bytes RecordOf(const PackedCard& packed) {
  auto record = packed.Record();
  return Bytes(record.begin(), record.end());
}

// A record as the file holds it, built by hand: start byte, length word,
// each field and its separator, the date, separator and end byte. Fields
// may be longer than their capacity here, as in a damaged file.
Bytes Pack(const Texts& texts, std::uint16_t date) {
  Bytes out = {0x02, 0, 0};
  for (const auto& text : texts) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0x1C);
  }
  out.push_back(static_cast<std::uint8_t>(date & 0xFF));
  out.push_back(static_cast<std::uint8_t>(date >> 8));
  out.push_back(0x1C);
  out.push_back(0x03);
  out[1] = static_cast<std::uint8_t>(out.size() & 0xFF);
  out[2] = static_cast<std::uint8_t>(out.size() >> 8);
  return out;
}

// Decodes from a heap buffer of exactly the given size, so that a read
// past its end is caught by the address sanitizer.
CardRecord DecodeExact(const Bytes& bytes) {
  Bytes copy = bytes;
  return DecodeCard(std::span<const std::uint8_t>(copy.data(), copy.size()));
}

void ExpectFieldsWithinCapacity(CardRecord& card) {
  auto fields = Fields(card);
  for (int i = 0; i < kTextFieldCount; ++i) {
    EXPECT_LE(*fields[i].Length, kCapacity[i]) << "field " << i;
  }
}

std::string RandomText(std::mt19937& rng, std::size_t capacity) {
  std::size_t length = std::uniform_int_distribution<std::size_t>(0, capacity)(rng);
  std::uniform_int_distribution<int> byte(0, 254);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    int b = byte(rng);
    if (b >= 0x1C) ++b;  // any byte but the separator
    text.push_back(static_cast<char>(b));
  }
  return text;
}

Texts RandomTexts(std::mt19937& rng) {
  Texts texts;
  for (std::size_t cap : kCapacity) texts.push_back(RandomText(rng, cap));
  return texts;
}

std::uint16_t LocalTodayValue() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<std::uint16_t>(
      (local.tm_year * 360 + (local.tm_mon + 1) * 32 + local.tm_mday) & 0xFFFF);
}

// ---------------------------------------------------------------- encoding

TEST(EncodeCard, EmptyCardIsThirtyBytes) {
  Bytes expected = {0x02, 0x1E, 0x00};
  expected.insert(expected.end(), 23, 0x1C);
  expected.insert(expected.end(), {0x00, 0x00, 0x1C, 0x03});

  PackedCard packed = EncodeCard(BlankCardRecord());
  EXPECT_EQ(packed.Length, kEmptyCardLength);
  EXPECT_EQ(RecordOf(packed), expected);
}

TEST(EncodeCard, LiAnnIsThirtyFiveBytesWithCaseKept) {
  CardRecord card = BlankCardRecord();
  card.LastName.Assign("Li");
  card.FirstName.Assign("Ann");

  Bytes expected = {0x02, 0x23, 0x00, 'L', 'i', 0x1C, 'A', 'n', 'n', 0x1C};
  expected.insert(expected.end(), 21, 0x1C);
  expected.insert(expected.end(), {0x00, 0x00, 0x1C, 0x03});

  PackedCard packed = EncodeCard(card);
  EXPECT_EQ(packed.Length, 35);
  EXPECT_EQ(RecordOf(packed), expected);
}

TEST(EncodeCard, EachNumberIsFollowedByItsLabel) {
  CardRecord card = BlankCardRecord();
  card.LastName.Assign("ln");
  card.FirstName.Assign("fn");
  card.CareOf.Assign("co");
  card.Address1.Assign("a1");
  card.Address2.Assign("a2");
  card.City.Assign("ci");
  card.State.Assign("st");
  card.Zip.Assign("zp");
  for (int k = 0; k < kPhoneCount; ++k) {
    const char digit = static_cast<char>('0' + k);
    card.Phones[k].Number.Assign(std::string{'n', digit});
    card.Phones[k].Label.Assign(std::string{'l', digit});
  }
  for (int k = 0; k < kNoteLines; ++k) {
    card.Notes[k].Assign(std::string{'t', static_cast<char>('0' + k)});
  }
  card.Date.Value = 0xBEEF;

  Bytes expected = Pack({"ln", "fn", "co", "a1", "a2", "ci", "st", "zp", "n0", "l0", "n1", "l1",
                         "n2", "l2", "n3", "l3", "t0", "t1", "t2", "t3", "t4", "t5", "t6"},
                        0xBEEF);
  EXPECT_EQ(RecordOf(EncodeCard(card)), expected);
}

TEST(DecodeCard, HandPackedTelephonesKeepEachNumberWithItsLabel) {
  const Bytes bytes(kFourPhoneRecord.begin(), kFourPhoneRecord.end());
  CardRecord card = DecodeCard(bytes);
  EXPECT_EQ(card.LastName.Str(), "Smith");
  EXPECT_EQ(card.FirstName.Str(), "Anna");
  for (int k = 0; k < kPhoneCount; ++k) {
    EXPECT_EQ(card.Phones[k].Number.Str(), kFourPhoneNumbers[k]) << "telephone " << k + 1;
    EXPECT_EQ(card.Phones[k].Label.Str(), kFourPhoneLabels[k]) << "telephone " << k + 1;
  }
  for (const auto& note : card.Notes) EXPECT_TRUE(note.Empty());
  EXPECT_EQ(card.Date.Value, 0x8C2F);

  // And back to exactly the bytes written by hand.
  EXPECT_EQ(RecordOf(EncodeCard(card)), bytes);
}

TEST(EncodeCard, FullCardIs557BytesAndTheRestOfTheBufferIsZero) {
  Texts texts;
  for (std::size_t i = 0; i < kCapacity.size(); ++i) {
    texts.emplace_back(kCapacity[i], static_cast<char>('A' + i));
  }
  PackedCard packed = EncodeCard(MakeCard(texts, 0x0102));

  EXPECT_EQ(packed.Length, 557);
  EXPECT_EQ(packed.Bytes[1], 0x2D);  // 557 = 0x022D, low byte first
  EXPECT_EQ(packed.Bytes[2], 0x02);
  EXPECT_EQ(RecordOf(packed), Pack(texts, 0x0102));
  for (std::size_t i = packed.Length; i < kCardBufferSize; ++i) {
    ASSERT_EQ(packed.Bytes[i], 0) << "at " << i;
  }
}

TEST(EncodeCard, UsesOnlyTheCountedCharacters) {
  CardRecord card = BlankCardRecord();
  card.LastName.Chars.fill('X');
  card.LastName.Length = 2;
  EXPECT_EQ(EncodeCard(card).Length, kEmptyCardLength + 2);
  EXPECT_EQ(EncodeCard(card).Bytes[5], 0x1C);
}

// Dates are read by position, so every byte value survives, separators too.
TEST(EncodeCard, DateIsLittleEndianAndAnyByteDecodes) {
  for (std::uint16_t date :
       std::initializer_list<std::uint16_t>{0x001C, 0x1C1C, 0x1C00, 0x031C, 0x0302, 0xFFFF}) {
    CardRecord card = BlankCardRecord();
    card.Zip.Assign("12345");
    card.Date.Value = date;
    PackedCard packed = EncodeCard(card);
    std::size_t at = packed.Length - 4u;
    EXPECT_EQ(packed.Bytes[at], date & 0xFF) << std::hex << date;
    EXPECT_EQ(packed.Bytes[at + 1], date >> 8) << std::hex << date;

    CardRecord back = DecodeExact(RecordOf(packed));
    EXPECT_EQ(back.Date.Value, date) << std::hex << date;
    EXPECT_EQ(TextsOf(back), TextsOf(card)) << std::hex << date;
  }
}

TEST(EncodeCard, RandomCardsRoundTrip) {
  std::mt19937 rng(19890315);
  for (int round = 0; round < 500; ++round) {
    Texts texts = RandomTexts(rng);
    auto date = static_cast<std::uint16_t>(rng());
    CardRecord card = MakeCard(texts, date);
    // Bytes behind each length are not part of the card.
    for (TextRef field : Fields(card)) {
      for (std::size_t i = *field.Length; i < field.Capacity; ++i) field.Chars[i] = '\x1C';
    }

    PackedCard packed = EncodeCard(card);
    std::size_t total = kEmptyCardLength;
    for (const auto& t : texts) total += t.size();
    ASSERT_EQ(packed.Length, total) << "round " << round;
    ASSERT_EQ(RecordOf(packed), Pack(texts, date)) << "round " << round;

    CardRecord back = DecodeExact(RecordOf(packed));
    ASSERT_EQ(TextsOf(back), texts) << "round " << round;
    ASSERT_EQ(back.Date.Value, date) << "round " << round;
    ASSERT_TRUE(SameCard(back, card)) << "round " << round;
  }
}

// ---------------------------------------------------------------- decoding

TEST(DecodeCard, IgnoresTheHeadBytesAndTheLengthWord) {
  Bytes bytes = Pack(With({{0, "Smith"}, {1, "John"}}), 0x1234);
  bytes[0] = 0x7F;
  bytes[1] = 0xFF;
  bytes[2] = 0xFF;
  CardRecord card = DecodeExact(bytes);
  EXPECT_EQ(card.LastName, "Smith");
  EXPECT_EQ(card.FirstName, "John");
  EXPECT_EQ(card.Date.Value, 0x1234);
}

// Bytes read past a short record (the next record, a hole's leftovers) are
// never looked at once the date has been taken.
TEST(DecodeCard, StopsAtTheDate) {
  Bytes bytes = Pack(With({{0, "Li"}, {1, "Ann"}}), 0x0505);
  Bytes next = Pack(With({{0, "Other"}, {1, "Card"}}), 0x0606);
  bytes.insert(bytes.end(), next.begin(), next.end());
  CardRecord card = DecodeExact(bytes);
  Texts expected = EmptyTexts();
  expected[0] = "Li";
  expected[1] = "Ann";
  EXPECT_EQ(TextsOf(card), expected);
  EXPECT_EQ(card.Date.Value, 0x0505);
}

struct DamagedCase {
  const char* Name;
  Bytes Input;
  Texts Expected;
  std::uint16_t ExpectedDate;
};

Bytes OnlySeparators(std::size_t count) {
  Bytes bytes = {0x02, 0x00, 0x00};
  bytes.insert(bytes.end(), count, 0x1C);
  return bytes;
}

std::vector<DamagedCase> DamagedCases() {
  std::vector<DamagedCase> cases;
  const std::string a40(40, 'A');
  cases.push_back({"last name longer than its capacity", Pack(With({{0, a40}, {1, "Ann"}}), 0x1234),
                   With({{0, std::string(27, 'A')}, {1, "Ann"}}), 0x1234});
  cases.push_back({"state longer than its capacity", Pack(With({{6, "ABCDE"}, {7, "90210"}}), 7),
                   With({{6, "AB"}, {7, "90210"}}), 7});
  cases.push_back({"last note longer than its capacity",
                   Pack(With({{22, std::string(50, 'n')}}), 9), With({{22, std::string(34, 'n')}}),
                   9});

  Texts every_long, every_cut;
  for (int i = 0; i < kTextFieldCount; ++i) {
    std::string text;
    for (std::size_t k = 0; k < kCapacity[i] + 5; ++k)
      text.push_back(static_cast<char>('a' + (i + k) % 26));
    every_long.push_back(text);
    every_cut.push_back(text.substr(0, kCapacity[i]));
  }
  cases.push_back(
      {"every field longer than its capacity", Pack(every_long, 0xA5A5), every_cut, 0xA5A5});

  Bytes two_fields = {0x02, 0x23, 0x00, 'L', 'i', 0x1C, 'A', 'n', 'n', 0x1C};
  cases.push_back({"only two separators", two_fields, With({{0, "Li"}, {1, "Ann"}}), 0});
  cases.push_back({"empty buffer", {}, EmptyTexts(), 0});
  cases.push_back({"one byte", {0x02}, EmptyTexts(), 0});
  cases.push_back({"three bytes", {0x02, 0x1E, 0x00}, EmptyTexts(), 0});
  cases.push_back({"ten bytes of an empty card", OnlySeparators(7), EmptyTexts(), 0});
  cases.push_back({"ten bytes of Li Ann", two_fields, With({{0, "Li"}, {1, "Ann"}}), 0});
  cases.push_back({"all separators, no date", OnlySeparators(23), EmptyTexts(), 0});

  Bytes half_date = OnlySeparators(23);
  half_date.push_back(0x44);
  cases.push_back({"buffer ends inside the date", half_date, EmptyTexts(), 0});

  Bytes no_separator(kCardBufferSize, 'X');
  no_separator[0] = 0x02;
  cases.push_back(
      {"1024 bytes without a separator", no_separator, With({{0, std::string(27, 'X')}}), 0});

  Bytes all_separators(kCardBufferSize, 0x1C);
  cases.push_back({"1024 separators", all_separators, EmptyTexts(), 0x1C1C});
  return cases;
}

TEST(DecodeCard, DamagedRecordsStayInBounds) {
  for (const DamagedCase& c : DamagedCases()) {
    SCOPED_TRACE(c.Name);
    CardRecord card = DecodeExact(c.Input);
    ExpectFieldsWithinCapacity(card);
    EXPECT_EQ(TextsOf(card), c.Expected);
    EXPECT_EQ(card.Date.Value, c.ExpectedDate);
  }
}

// Cutting a record anywhere keeps every field whose separator was read and
// leaves every later field empty. The field the cut falls into may keep
// what was read of it, or nothing, but never more.
TEST(DecodeCard, RecordCutAtEveryLength) {
  std::mt19937 rng(7);
  Texts texts = RandomTexts(rng);
  for (auto& t : texts) {
    if (t.empty()) t = "x";  // every field present, so every cut lands inside something
  }
  const std::uint16_t date = 0x2B1C;
  Bytes full = Pack(texts, date);
  std::vector<std::size_t> separator_at;
  for (std::size_t i = 3; i < full.size() && separator_at.size() < kTextFieldCount; ++i) {
    if (full[i] == 0x1C) separator_at.push_back(i);
  }
  ASSERT_EQ(separator_at.size(), static_cast<std::size_t>(kTextFieldCount));
  const std::size_t date_at = separator_at.back() + 1;

  for (std::size_t n = 0; n <= full.size(); ++n) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    CardRecord card = DecodeExact(cut);
    ExpectFieldsWithinCapacity(card);
    Texts got = TextsOf(card);
    for (int i = 0; i < kTextFieldCount; ++i) {
      std::size_t start = i == 0 ? 3 : separator_at[i - 1] + 1;
      if (separator_at[i] < n) {
        EXPECT_EQ(got[i], texts[i]) << "field " << i;
      } else if (start < n) {
        std::string read = texts[i].substr(0, n - start);
        EXPECT_TRUE(got[i].empty() || got[i] == read) << "field " << i << " got " << got[i].size();
      } else {
        EXPECT_EQ(got[i], "") << "field " << i;
      }
    }
    EXPECT_EQ(card.Date.Value, n >= date_at + 2 ? date : 0);
  }
}

// Fields are split eight bytes at a time: a separator at every place of a
// word, after bytes that differ from it by one bit, splits where a look at
// each byte would.
TEST(SplitPackedCard, SeparatorAtEveryPlaceOfAWord) {
  CardRecord capacities;
  const std::uint8_t fillers[] = {'a', 0x9C, 0x1D, 0x0C, 0x3C, 0x1E, 0xFF};
  for (const std::uint8_t filler : fillers) {
    for (std::size_t length = 0; length <= 40; ++length) {
      Texts texts(kTextFieldCount);
      for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i] = std::string(i == 0 ? length : (length + i) % 17, static_cast<char>(filler));
      }
      const Bytes record = Pack(texts, 0x4321);
      const PackedFields fields = SplitPackedCard(record);
      for (int i = 0; i < kTextFieldCount; ++i) {
        const std::size_t capacity = CardText(capacities, StoredField(i)).Capacity;
        const std::string expected = texts[static_cast<std::size_t>(i)].substr(0, capacity);
        EXPECT_EQ(fields.Texts[static_cast<std::size_t>(i)], expected)
            << "field " << i << ", filler " << int{filler} << ", length " << length;
      }
      EXPECT_EQ(fields.Date.Value, 0x4321) << "filler " << int{filler} << ", length " << length;
    }
  }
}

// What the header promises for any bytes at all, checked on random buffers
// that are rich in separators so that all fields get exercised.
TEST(DecodeCard, RandomBuffersDecodeSafely) {
  std::mt19937 rng(1024);
  std::uniform_int_distribution<std::size_t> length(0, kCardBufferSize);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> separator_odds(2, 40);
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Bytes bytes(length(rng));
    int odds = separator_odds(rng);
    for (auto& b : bytes) {
      b = static_cast<std::uint8_t>(byte(rng) % odds == 0 ? 0x1C : byte(rng));
    }
    CardRecord card = DecodeExact(bytes);
    ExpectFieldsWithinCapacity(card);

    // Reference: the separated fields from offset 3, each cut to capacity.
    std::size_t pos = 3;
    int i = 0;
    Texts got = TextsOf(card);
    for (; i < kTextFieldCount && pos <= bytes.size(); ++i) {
      std::size_t end = pos;
      while (end < bytes.size() && bytes[end] != 0x1C) ++end;
      if (end == bytes.size()) break;  // the cut-off field is checked above only
      std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                       bytes.begin() + static_cast<std::ptrdiff_t>(end));
      ASSERT_EQ(got[i], text.substr(0, kCapacity[i])) << "field " << i;
      pos = end + 1;
    }
    for (int k = i + 1; k < kTextFieldCount; ++k) ASSERT_EQ(got[k], "") << "field " << k;
    if (i == kTextFieldCount && pos + 2 <= bytes.size()) {
      ASSERT_EQ(card.Date.Value, bytes[pos] | (bytes[pos + 1] << 8));
    } else {
      ASSERT_EQ(card.Date.Value, 0);
    }
  }
}

// The telephone numbers alone, read no further than the last of them, and
// the names alone are the ones the whole split finds: on random buffers
// rich in separators, of every length, and on the damaged records above.
TEST(PackedPhoneNumbers, SameAsTheWholeSplit) {
  std::mt19937 rng(15);
  std::vector<Bytes> inputs;
  for (const DamagedCase& c : DamagedCases()) inputs.push_back(c.Input);
  for (int round = 0; round < 1500; ++round) {
    Bytes bytes(rng() % (kCardBufferSize + 40));
    const std::uint32_t odds = 2 + static_cast<std::uint32_t>(rng() % 30);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng() % odds == 0 ? 0x1C : rng() % 256);
    inputs.push_back(bytes);
  }
  for (const Bytes& bytes : inputs) {
    const PackedFields fields = SplitPackedCard(bytes);
    const auto numbers = PackedPhoneNumbers(bytes);
    for (int k = 0; k < kPhoneCount; ++k) {
      ASSERT_EQ(numbers[static_cast<std::size_t>(k)],
                fields.Texts[static_cast<std::size_t>(PhoneNumberField(k))])
          << "telephone " << k << " of " << bytes.size() << " bytes";
    }
    const auto names = PackedNames(bytes);
    ASSERT_EQ(names[0], fields.Texts[static_cast<std::size_t>(CardField::LastName)])
        << bytes.size() << " bytes";
    ASSERT_EQ(names[1], fields.Texts[static_cast<std::size_t>(CardField::FirstName)])
        << bytes.size() << " bytes";
  }
}

// ---------------------------------------------------------------- blank card

// ---------------------------------------------------------------- whole records

// The bytes begin with the encoding of the card they decode to: then, and
// only then, they may be copied as they stand instead of being encoded anew.
bool BeginsWithItsOwnEncoding(const Bytes& bytes, std::size_t* length) {
  const PackedCard again = EncodeCard(DecodeExact(bytes));
  const Bytes record = RecordOf(again);
  *length = record.size();
  return bytes.size() >= record.size() && std::equal(record.begin(), record.end(), bytes.begin());
}

TEST(WholeRecordLength, HandPackedRecords) {
  Texts full;
  for (std::size_t i = 0; i < kCapacity.size(); ++i) full.push_back(std::string(kCapacity[i], 'a'));
  const Bytes smith = Pack(With({{0, "smith"}, {1, "John"}, {16, "note"}}), 0x0A0B);
  auto changed = [](Bytes b, std::size_t at, std::uint8_t value) {
    b[at] = value;
    return b;
  };
  auto followed_by = [](Bytes b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return b;
  };
  Texts too_many = EmptyTexts();
  too_many.push_back("");
  Texts too_few = EmptyTexts();
  too_few.pop_back();
  Bytes long_word = followed_by(smith, {0x00});
  long_word[1] = static_cast<std::uint8_t>(long_word[1] + 1);
  Bytes huge_word = followed_by(smith, Bytes(1100, 0x1C));
  huge_word[1] = 0x01;
  huge_word[2] = 0x04;  // 1025
  struct Case {
    const char* Name;
    Bytes Input;
    std::size_t Length;  // 0: not whole
  };
  const Case cases[] = {
      {"empty card", Pack(EmptyTexts(), 0), 30},
      {"every field at its capacity", Pack(full, 0xFFFF), 557},
      {"date bytes that look like a separator and an end", Pack(With({{0, "Li"}}), 0x031C), 32},
      {"the next record behind it", followed_by(smith, smith), smith.size()},
      {"a field one past its capacity", Pack(With({{6, "CAL"}}), 0), 0},
      {"a last name one past its capacity", Pack(With({{0, std::string(28, 'x')}}), 0), 0},
      {"24 fields", Pack(too_many, 0), 0},
      {"22 fields", Pack(too_few, 0), 0},
      {"length word one short", changed(smith, 1, static_cast<std::uint8_t>(smith[1] - 1)), 0},
      {"length word one long", long_word, 0},
      {"length word past 1024", huge_word, 0},
      {"wrong start byte", changed(smith, 0, 0x01), 0},
      {"wrong end byte", changed(smith, smith.size() - 1, 0x04), 0},
      {"wrong separator after the date", changed(smith, smith.size() - 2, 0x1B), 0},
      {"cut before its end byte", Bytes(smith.begin(), smith.end() - 1), 0},
      {"nothing", Bytes{}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes exact = c.Input;  // on the heap at its own size: no read past it goes unseen
    EXPECT_EQ(WholeRecordLength(std::span<const std::uint8_t>(exact.data(), exact.size())),
              c.Length);
    EXPECT_EQ(RecordIsWhole(exact), c.Length != 0);
    std::size_t encoded = 0;
    EXPECT_EQ(BeginsWithItsOwnEncoding(exact, &encoded), c.Length != 0);
    if (c.Length != 0) {
      EXPECT_EQ(encoded, c.Length);
    }
  }
}

// Every byte of some records set to each value that means something to the
// format, and every cut of them: a record is found whole exactly when it
// begins with its own encoding, at that encoding's length.
TEST(WholeRecordLength, WholeExactlyWhenTheBytesAreTheirOwnEncoding) {
  std::mt19937 rng(11);
  std::vector<Bytes> records = {Pack(EmptyTexts(), 0x1C03),
                                Pack(With({{0, "Li"}, {1, "Ann"}, {22, "x"}}), 0x0302)};
  for (int i = 0; i < 3; ++i) records.push_back(Pack(RandomTexts(rng), 0x1C1C));
  const std::uint8_t values[] = {0x00, 0x02, 0x03, 0x1C, 'a', 0xFF};
  std::size_t whole = 0, damaged = 0;
  auto check = [&](const Bytes& bytes) {
    std::size_t encoded = 0;
    const bool own = BeginsWithItsOwnEncoding(bytes, &encoded);
    const std::size_t length = WholeRecordLength(bytes);
    ASSERT_EQ(length, own ? encoded : 0) << "record of " << bytes.size() << " bytes";
    ++(own ? whole : damaged);
  };
  for (const Bytes& record : records) {
    for (std::size_t at = 0; at < record.size(); ++at) {
      for (std::uint8_t value : values) {
        Bytes changed = record;
        changed[at] = value;
        check(changed);
      }
    }
    for (std::size_t n = 0; n <= record.size(); ++n) {
      check(Bytes(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(n)));
    }
  }
  // Both answers came up many times.
  EXPECT_GT(whole, 100u);
  EXPECT_GT(damaged, 100u);
}

TEST(BlankCard, ClearsEveryFieldToSpacesAndTheDate) {
  CardRecord card;
  for (TextRef field : Fields(card)) {
    field.Assign(std::string(field.Capacity, 'q'));
  }
  card.Date.Value = 4711;

  BlankCard(card);
  auto fields = Fields(card);
  for (int i = 0; i < kTextFieldCount; ++i) {
    EXPECT_EQ(*fields[i].Length, 0) << "field " << i;
    EXPECT_EQ(std::string(fields[i].Chars, fields[i].Capacity), std::string(kCapacity[i], ' '))
        << "field " << i;
  }
  EXPECT_EQ(card.Date.Value, 0);

  CardRecord fresh = BlankCardRecord();
  EXPECT_EQ(TextsOf(fresh), EmptyTexts());
  EXPECT_EQ(fresh.Notes[6].Chars[33], ' ');
  EXPECT_EQ(fresh.Date.Value, 0);
}

// ---------------------------------------------------------------- card helpers

TEST(CardText, StoredFieldsFollowThePackedOrder) {
  CardRecord card = BlankCardRecord();
  auto fields = Fields(card);
  for (int i = 0; i < kTextFieldCount; ++i) {
    TextRef ref = CardText(card, StoredField(i));
    EXPECT_EQ(ref.Chars, fields[i].Chars) << "field " << i;
    EXPECT_EQ(ref.Length, fields[i].Length) << "field " << i;
    EXPECT_EQ(ref.Capacity, kCapacity[i]) << "field " << i;
    const std::string text = std::string{'v', static_cast<char>('A' + i)};
    ref.Assign(text);
    EXPECT_EQ(CardTextView(card, StoredField(i)), text);
  }
}

TEST(SameCard, ComparesTextsAndDateOnly) {
  const CardRecord base = MakeCard(With({{0, "Smith"}, {1, "John"}, {22, "last note"}}), 500);
  struct Case {
    const char* Name;
    void (*Change)(CardRecord&);
    bool Same;
  };
  const Case cases[] = {
      {"unchanged", [](CardRecord&) {}, true},
      {"bytes behind a length", [](CardRecord& c) { c.LastName.Chars[20] = '#'; }, true},
      {"date", [](CardRecord& c) { c.Date.Value = 501; }, false},
      {"one letter of the last note", [](CardRecord& c) { c.Notes[6].Chars[0] = 'L'; }, false},
      {"a shorter text", [](CardRecord& c) { c.FirstName.Length = 3; }, false},
      {"a text moved to the next field",
       [](CardRecord& c) {
         c.LastName.Assign("Smit");
         c.FirstName.Assign("hJohn");
       },
       false},
      {"a label", [](CardRecord& c) { c.Phones[3].Label.Assign("fax"); }, false},
  };
  for (const Case& c : cases) {
    CardRecord other = base;
    c.Change(other);
    EXPECT_EQ(SameCard(base, other), c.Same) << c.Name;
    EXPECT_EQ(SameCard(other, base), c.Same) << c.Name;
  }
}

// ---------------------------------------------------------------- name key

TEST(MakeNameKey, Examples) {
  struct Case {
    std::string Last;
    std::string First;
    std::string Key;
  };
  const Case cases[] = {
      {"Smith", "John", "SMITH" + std::string(10, ' ') + "JOHN"},
      {"Li", "Ann", "LI" + std::string(13, ' ') + "ANN"},
      {"Abcdefghijklmnopqrst", "Bartholo", "ABCDEFGHIJKLMNOBARTH"},
      {std::string(27, 'w'), std::string(27, 'v'), std::string(15, 'W') + std::string(5, 'V')},
      {"", "", std::string(15, ' ')},
      {"", "Cher", std::string(15, ' ') + "CHER"},
      {" smith ", " jo ", " SMITH " + std::string(8, ' ') + " JO "},
      {"o'brien-3z", "@`{[]", "O'BRIEN-3Z     @`{[]"},
      {"m\x81ller", "\xE1\xA4z", "M\x81LLER" + std::string(9, ' ') + "\xE1\xA4Z"},
      {"\x80\xFF\xE0", "", "\x80\xFF\xE0" + std::string(12, ' ')},
  };
  for (const Case& c : cases) {
    CardRecord card = BlankCardRecord();
    card.LastName.Assign(c.Last);
    card.FirstName.Assign(c.First);
    std::string key = MakeNameKey(card);
    EXPECT_EQ(key, c.Key) << "last name '" << c.Last << "'";
    EXPECT_EQ(MakeNameKey(c.Last, c.First), c.Key) << "last name '" << c.Last << "'";
    EXPECT_GE(key.size(), kLastNameKeyPart);
    EXPECT_LE(key.size(), kNameKeyCapacity);
  }
}

TEST(MakeNameKey, OnlyLowerCaseLettersChange) {
  for (int b = 1; b < 256; ++b) {
    CardRecord card = BlankCardRecord();
    card.LastName.Assign(std::string(1, static_cast<char>(b)));
    char expected = (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : static_cast<char>(b);
    ASSERT_EQ(MakeNameKey(card)[0], expected) << "byte " << b;
  }
}

// ---------------------------------------------------------------- dates

TEST(PackedDate, Values) {
  struct Case {
    int Year, Month, Day;
    std::uint16_t Value;
  };
  const Case cases[] = {
      {1989, 3, 15, 89 * 360 + 3 * 32 + 15},
      {1900, 1, 1, 33},
      {1989, 12, 31, 89 * 360 + 12 * 32 + 31},
      {1990, 1, 1, 90 * 360 + 32 + 1},
      {2000, 2, 29, 100 * 360 + 2 * 32 + 29},
      {2082, 12, 31, (182 * 360 + 12 * 32 + 31) - 65536},
      {2083, 1, 1, 377},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakePackedDate(c.Year, c.Month, c.Day).Value, c.Value)
        << c.Year << "-" << c.Month << "-" << c.Day;
  }
}

TEST(PackedDate, OrderIsUnsignedAndFollowsTheValue) {
  // Late in one year packs above early in the next.
  EXPECT_GT(MakePackedDate(1989, 12, 31), MakePackedDate(1990, 1, 1));
  // Values from 1991 on have the top bit set and still compare higher.
  EXPECT_GT(MakePackedDate(1992, 1, 1), MakePackedDate(1989, 3, 15));
  EXPECT_GT(MakePackedDate(2050, 6, 1), MakePackedDate(1990, 6, 1));
  // After the wrap, dates compare low again.
  EXPECT_LT(MakePackedDate(2083, 1, 1), MakePackedDate(1989, 3, 15));
  EXPECT_EQ(MakePackedDate(1989, 3, 15), PackedDate{32151});
}

TEST(PackedDate, SplitByThreeSixty) {
  struct Case {
    PackedDate Date;
    SplitDate Split;
  };
  const Case cases[] = {
      {MakePackedDate(1989, 3, 15), {89, 3, 15}},    {MakePackedDate(1900, 1, 1), {0, 1, 1}},
      {MakePackedDate(2000, 10, 31), {100, 10, 31}},  // 10 * 32 + 31 = 351, still right
      {MakePackedDate(1989, 11, 30), {90, 0, 22}},    // 382 reaches into the next year
      {MakePackedDate(1989, 12, 31), {90, 1, 23}},   {PackedDate{0xFFFF}, {182, 0, 15}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitPackedDate(c.Date), c.Split) << "value " << c.Date.Value;
  }
}

// The only test that looks at the host's calendar: TodayPacked's own
// source. Every other test runs on the fixed test day.
TEST(PackedDate, TodayIsTheLocalDateUnlessASourceIsSet) {
  EXPECT_EQ(TodayPacked(), kTestToday);
  SetDateSource({});
  std::uint16_t before = LocalTodayValue();
  PackedDate today = TodayPacked();
  std::uint16_t after = LocalTodayValue();
  SetDateSource([] { return kTestToday; });
  EXPECT_TRUE(today.Value == before || today.Value == after)
      << today.Value << " vs " << before << "/" << after;
  SetDateSource([] { return MakePackedDate(2001, 2, 3); });
  EXPECT_EQ(TodayPacked(), MakePackedDate(2001, 2, 3));
  SetDateSource([] { return kTestToday; });
}

// The look at a whole record before a search splits it never misses a key
// that a field holds, however the record is damaged (its length word too
// short or too long, separators lost, its bytes cut short, other bytes
// behind it), and finds nothing that is nowhere in its bytes.
TEST(PackedCardMayHold, NeverMissesAKeyThatAFieldHolds) {
  std::mt19937 rng(24);
  auto letters = [&rng](std::size_t most) {
    std::string text(rng() % (most + 1), 'a');
    for (char& c : text) c = static_cast<char>("abcdefghij\x82\x84 -"[rng() % 14]);
    return text;
  };
  for (int round = 0; round < 400; ++round) {
    CardRecord card = BlankCardRecord();
    for (int i = 0; i < kTextFieldCount; ++i) {
      CardText(card, StoredField(i)).Assign(letters(i < 8 ? 20 : 9));
    }
    PackedCard packed = EncodeCard(card);
    std::vector<std::uint8_t> bytes(packed.Bytes.begin(), packed.Bytes.begin() + packed.Length);
    switch (round % 5) {
      case 0:
        break;
      case 1:  // a length word that ends the record early
        bytes[1] = static_cast<std::uint8_t>(rng() % packed.Length);
        bytes[2] = 0;
        break;
      case 2:  // separators lost: the fields run on into what follows
        for (std::uint8_t& b : bytes) {
          if (b == kFieldSeparator && rng() % 3 == 0) b = 'x';
        }
        bytes.insert(bytes.end(), {'g', 'h', 'i', kFieldSeparator, 'j', 'j'});
        break;
      case 3:  // the bytes cut short
        bytes.resize(3 + rng() % (bytes.size() - 3));
        break;
      default:  // a length word past the bytes read
        bytes[1] = 0xFF;
        bytes[2] = 0x03;
        break;
    }
    const PackedFields fields = SplitPackedCard(bytes);
    for (std::string_view text : fields.Texts) {
      for (std::size_t at = 0; at < text.size(); ++at) {
        const std::string key = FoldText(text.substr(at, 1 + rng() % 4));
        ASSERT_TRUE(PackedCardMayHold(bytes, key)) << "round " << round << " key " << key;
      }
    }
    EXPECT_FALSE(PackedCardMayHold(bytes, "ZZ")) << "round " << round;
    EXPECT_TRUE(PackedCardMayHold(bytes, "Z;Z")) << "a key with ; may be anywhere";
  }
}

// A whole record, built by hand: every field at its capacity or within it,
// then each way of not being whole, with a field at its capacity or one
// past it in every place.
TEST(RecordIsWhole, TakesOnlyARecordAsTheEncoderBuildsIt) {
  Texts full = EmptyTexts();
  for (std::size_t i = 0; i < kTextFieldCount; ++i) full[i] = std::string(kCapacity[i], 'x');
  EXPECT_TRUE(RecordIsWhole(Pack(full, 0x0102)));
  EXPECT_TRUE(RecordIsWhole(Pack(EmptyTexts(), 0)));
  for (std::size_t i = 0; i < kTextFieldCount; ++i) {
    SCOPED_TRACE(i);
    Texts at_capacity = EmptyTexts();
    at_capacity[i] = std::string(kCapacity[i], 'c');
    EXPECT_TRUE(RecordIsWhole(Pack(at_capacity, 7)));
    Texts past = at_capacity;
    past[i] += 'c';
    EXPECT_FALSE(RecordIsWhole(Pack(past, 7)));
  }
  const Bytes record = Pack(With({{0, "SMITH"}, {16, "a note"}}), 0x1C1C);
  ASSERT_TRUE(RecordIsWhole(record));
  // Bytes after the record do not matter; fewer bytes than its length do.
  Bytes longer = record;
  longer.push_back(0x55);
  EXPECT_TRUE(RecordIsWhole(longer));
  for (std::size_t cut = 0; cut < record.size(); ++cut) {
    EXPECT_FALSE(RecordIsWhole(Bytes(record.begin(), record.begin() + static_cast<long>(cut))))
        << cut;
  }
  struct Damage {
    const char* Name;
    std::size_t At;
    std::uint8_t Byte;
  };
  const Damage damages[] = {
      {"start byte", 0, 0x03},
      {"a separator gone", 3 + 5, 'x'},
      {"a separator more", 3 + 2, 0x1C},
      {"separator after the date", record.size() - 2, 0x00},
      {"end byte", record.size() - 1, 0x1C},
  };
  for (const Damage& d : damages) {
    Bytes damaged = record;
    damaged[d.At] = d.Byte;
    EXPECT_FALSE(RecordIsWhole(damaged)) << d.Name;
  }
  for (std::uint16_t length :
       {std::uint16_t{29}, static_cast<std::uint16_t>(record.size() + 1), std::uint16_t{1025}}) {
    Bytes wrong_length = record;
    wrong_length.resize(1100, 0);
    wrong_length[1] = static_cast<std::uint8_t>(length & 0xFF);
    wrong_length[2] = static_cast<std::uint8_t>(length >> 8);
    EXPECT_FALSE(RecordIsWhole(wrong_length)) << length;
  }
}

}  // namespace
}  // namespace qdex::test
