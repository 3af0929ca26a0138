// The 1024-byte header block: defaults, and every field at its offset.
#include "store/header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/raw_format.h"
#include "tests/support/today.h"

namespace qdex::test {
namespace {

// Checks the codec between the raw header block and DataFileHeader, from both sides. Two tables,
// TextFields() and kWordFields, pair a literal byte offset with access to one struct member, so
// most tests loop over them instead of naming fields. The encoding tests change a struct and
// inspect raw bytes, the decoding tests plant raw bytes and inspect the struct, and the round
// trips join the two. Offsets are written out as numbers here, so a wrong constant in the codec
// cannot hide itself. A new header field needs an entry in the matching table to be covered by the
// loops.
std::uint16_t Word(const HeaderBlock& block, std::size_t at) { return RawU16(block, at); }

// Every string field of the block: where it starts, its capacity and the
// member it decodes into.
struct TextField {
  std::string Name;
  std::size_t Offset;
  std::size_t Capacity;
  // Hands out a reference into the header passed in, not a copy: tests write characters and the
  // length through it, so that header must outlive the TextRef.
  std::function<TextRef(DataFileHeader&)> Member;
};

std::vector<TextField> TextFields() {
  std::vector<TextField> fields = {
      {"ModemInit", 0x006, 40, [](DataFileHeader& h) { return h.ModemInit.Ref(); }},
      {"DialCommand", 0x02F, 8, [](DataFileHeader& h) { return h.DialCommand.Ref(); }},
      {"PrintDevice", 0x2C2, 5, [](DataFileHeader& h) { return h.PrintDevice.Ref(); }},
  };
  for (int k = 0; k < kDialCodeCount; ++k) {
    // A slot is one length byte plus 16 characters, hence the stride of 17: code 1 starts at 0x03A
    // + 17 = 0x04B. The lambda takes k by value because it runs after this loop has ended.
    fields.push_back({"DialCodes[" + std::to_string(k) + "]", 0x03A + 17u * k, 16,
                      [k](DataFileHeader& h) { return h.DialCodes[k].Ref(); }});
  }
  for (int k = 0; k < kPrinterCodeCount; ++k) {
    // Same scheme with 24 characters, a stride of 25: code 1 starts at 0x1FA + 25 = 0x213.
    fields.push_back({"PrinterCodes[" + std::to_string(k) + "]", 0x1FA + 25u * k, 24,
                      [k](DataFileHeader& h) { return h.PrinterCodes[k].Ref(); }});
  }
  return fields;
}

// Every 16-bit field, read and written as its raw bit pattern.
struct WordField {
  const char* Name;
  std::size_t Offset;
  // Plain function pointers are enough, since the lambdas the macros produce capture nothing.
  std::uint16_t (*Get)(const DataFileHeader&);
  void (*Set)(DataFileHeader&, std::uint16_t);
};

#define QDEX_INT_FIELD(name, member, offset)                                                    \
  WordField {                                                                                   \
    name, offset, [](const DataFileHeader& h) { return static_cast<std::uint16_t>(h.member); }, \
        [](DataFileHeader& h, std::uint16_t v) { h.member = static_cast<std::int16_t>(v); }     \
  }
// Dates need no cast, as PackedDate already holds an unsigned 16-bit Value.
#define QDEX_DATE_FIELD(name, member, offset)                                \
  WordField {                                                                \
    name, offset, [](const DataFileHeader& h) { return h.member.Value; },    \
        [](DataFileHeader& h, std::uint16_t v) { h.member = PackedDate{v}; } \
  }

const WordField kWordFields[] = {
    QDEX_INT_FIELD("Version", Version, 0x000),
    QDEX_DATE_FIELD("CreatedDate", CreatedDate, 0x002),
    QDEX_DATE_FIELD("LastPrintDate", LastPrintDate, 0x004),
    QDEX_INT_FIELD("ComPort", ComPort, 0x038),
    QDEX_INT_FIELD("RedialSeconds", RedialSeconds, 0x1F4),
    QDEX_INT_FIELD("UseBiosSerial", UseBiosSerial, 0x1F6),
    QDEX_INT_FIELD("SwapDisabled", SwapDisabled, 0x1F8),
    QDEX_INT_FIELD("PrintFormat", PrintOptions.PrintFormat, 0x2C8),
    QDEX_INT_FIELD("CardsPerPage", PrintOptions.CardsPerPage, 0x2CA),
    QDEX_INT_FIELD("DividingLines", PrintOptions.DividingLines, 0x2CC),
    QDEX_INT_FIELD("EmptyCardTreatment", PrintOptions.EmptyCardTreatment, 0x2CE),
    QDEX_INT_FIELD("PagesPerForm", PrintOptions.PagesPerForm, 0x2D0),
    QDEX_INT_FIELD("BlankLinesBetweenPages", PrintOptions.BlankLinesBetweenPages, 0x2D2),
    QDEX_INT_FIELD("InitialLetterAtTop", PrintOptions.InitialLetterAtTop, 0x2D4),
};

#undef QDEX_INT_FIELD
#undef QDEX_DATE_FIELD

// The first byte after InitialLetterAtTop, the word at 0x2D4. From here to the end of the 1024
// bytes, 298 bytes are reserved.
constexpr std::size_t kReservedStart = 0x2D6;

// A block of random bytes whose string lengths are all within capacity.
HeaderBlock RandomBlock(std::mt19937& rng) {
  HeaderBlock block;
  for (auto& b : block) b = static_cast<std::uint8_t>(rng());
  for (const TextField& f : TextFields()) {
    // Must follow the random fill, which also hit the length bytes. The remainder runs from 0 to
    // Capacity inclusive, so 0 to 5 for PrintDevice; a longer length would be cut on decoding and
    // the block would no longer round-trip.
    block[f.Offset] = static_cast<std::uint8_t>(rng() % (f.Capacity + 1));
  }
  return block;
}

// ---------------------------------------------------------------- defaults

TEST(HeaderDefaults, BytesAtTheirOffsets) {
  HeaderBlock block = EncodeHeader(DefaultHeader());

  EXPECT_EQ(Slice(block, 0x000, 2), (Bytes{0x01, 0x02}));  // Version 0x0201
  EXPECT_EQ(Word(block, 0x002), kTestToday.Value);         // created today
  EXPECT_EQ(Slice(block, 0x004, 2), (Bytes{0x00, 0x00}));  // never printed
  // 26 bytes are the length byte and the 25 characters of the string.
  EXPECT_EQ(Slice(block, 0x006, 26), Counted("ATX4 L3 S7=10 S11=55 S6=1"));
  EXPECT_EQ(Slice(block, 0x02F, 5), Counted("ATDT"));
  EXPECT_TRUE(block[0x38] == 0xFF && block[0x39] == 0xFF);  // dialing disabled
  // 442 bytes are 26 slots of 17, from 0x03A up to RedialSeconds at 0x1F4. The characters behind
  // the zero lengths must be zero as well.
  EXPECT_EQ(Slice(block, 0x03A, 442), Bytes(442, 0x00));    // no dialing codes
  EXPECT_EQ(Slice(block, 0x1F4, 2), (Bytes{15, 0}));
  EXPECT_EQ(Slice(block, 0x1F6, 2), (Bytes{0, 0}));
  EXPECT_EQ(Slice(block, 0x1F8, 2), (Bytes{0, 0}));
  EXPECT_EQ(Slice(block, 0x2C2, 4), (Bytes{3, 'P', 'R', 'N'}));
  // Seven words, low byte first: 1, 3, 1, 1, 2, 0, 1, in the order of the PrintOptions entries in
  // kWordFields.
  EXPECT_EQ(Slice(block, 0x2C8, 14), (Bytes{1, 0, 3, 0, 1, 0, 1, 0, 2, 0, 0, 0, 1, 0}));
  EXPECT_EQ(Slice(block, kReservedStart, kHeaderSize - kReservedStart),
            Bytes(kHeaderSize - kReservedStart, 0x00));
}

TEST(HeaderDefaults, PrinterCodes) {
  const Bytes expected[] = {
      {0x1B, 0x40},  // printer init
      {0x1B, 0x40},  // printer reset
      {0x1B, 0x47},  // bold on
      {0x1B, 0x48},  // bold off
      {0x0E},        // expanded on
      {},            // expanded off
      {0x0F},        // condensed on
      {0x1B, 0x30},  // 8 lines per inch
  };
  HeaderBlock block = EncodeHeader(DefaultHeader());
  for (std::size_t k = 0; k < std::size(expected); ++k) {
    std::size_t at = 0x1FA + 25 * k;
    // Builds the stored form, length byte first. The empty "expanded off" code becomes a single
    // zero byte, so its length is still checked.
    Bytes want(expected[k].size() + 1);
    want[0] = static_cast<std::uint8_t>(expected[k].size());
    std::copy(expected[k].begin(), expected[k].end(), want.begin() + 1);
    EXPECT_EQ(Slice(block, at, want.size()), want) << "printer code " << k;
  }
}

TEST(HeaderDefaults, StructValues) {
  DataFileHeader h = DefaultHeader();
  EXPECT_EQ(h.Version, 0x0201);
  EXPECT_NE(h.Version & kVersionBit, 0);
  EXPECT_EQ(h.LastPrintDate.Value, 0);
  EXPECT_EQ(h.ModemInit, "ATX4 L3 S7=10 S11=55 S6=1");
  EXPECT_EQ(h.DialCommand, "ATDT");
  EXPECT_EQ(h.ComPort, kDialingDisabled);
  for (const auto& code : h.DialCodes) EXPECT_TRUE(code.Empty());
  EXPECT_EQ(h.RedialSeconds, 15);
  EXPECT_EQ(h.PrinterCodes[BoldOff], "\x1B\x48");
  EXPECT_TRUE(h.PrinterCodes[ExpandedOff].Empty());
  EXPECT_EQ(h.PrintDevice, "PRN");
  EXPECT_EQ(h.PrintOptions.PagesPerForm, 2);
  EXPECT_EQ(h.PrintOptions.BlankLinesBetweenPages, 0);
}

// Defaults replace whatever a header held before, field by field.
TEST(HeaderDefaults, SetOverwritesEveryField) {
  // A fixed seed gives the same block on every run, so a failure can be repeated.
  std::mt19937 rng(3);
  HeaderBlock random = RandomBlock(rng);
  DataFileHeader h = DecodeHeader(random);
  SetHeaderDefaults(h);
  EXPECT_EQ(h.CreatedDate, kTestToday);

  DataFileHeader defaults = DefaultHeader();
  // The creation date was checked above; copying it keeps the word comparison below about the
  // other defaults.
  defaults.CreatedDate = h.CreatedDate;
  HeaderBlock block = EncodeHeader(h);
  HeaderBlock fresh = EncodeHeader(defaults);
  // The same block, up to the bytes behind each string's length.
  for (const TextField& f : TextFields()) {
    // View() stops at the string's length, so old characters behind it may differ without failing.
    // That is why the two blocks are not compared whole.
    EXPECT_EQ(f.Member(h).View(), f.Member(defaults).View()) << f.Name;
    EXPECT_EQ(block[f.Offset], fresh[f.Offset]) << f.Name;
  }
  for (const WordField& f : kWordFields) {
    EXPECT_EQ(Word(block, f.Offset), Word(fresh, f.Offset)) << f.Name;
  }
  EXPECT_EQ(Slice(block, 0x03A, 442), Bytes(442, 0x00));  // dialing codes all zero bytes
}

TEST(HeaderOffsets, MatchTheBlockLayout) {
  namespace at = header_offset;
  const std::pair<std::size_t, std::size_t> pairs[] = {
      {at::Version, 0x000},      {at::CreatedDate, 0x002},   {at::LastPrintDate, 0x004},
      {at::ModemInit, 0x006},    {at::DialCommand, 0x02F},   {at::ComPort, 0x038},
      {at::DialCodes, 0x03A},    {at::RedialSeconds, 0x1F4}, {at::UseBiosSerial, 0x1F6},
      {at::SwapDisabled, 0x1F8}, {at::PrinterCodes, 0x1FA},  {at::PrintDevice, 0x2C2},
      {at::PrintOptions, 0x2C8}, {at::Reserved2, 0x2D6},
  };
  // Ties the named constants to the literal offsets used throughout these tests.
  for (const auto& [constant, offset] : pairs) EXPECT_EQ(constant, offset);
}

// ---------------------------------------------------------------- encoding

// Changing one field changes its two bytes and nothing else.
TEST(EncodeHeader, EachWordAtItsOffset) {
  const DataFileHeader base = DefaultHeader();
  const HeaderBlock base_block = EncodeHeader(base);
  for (const WordField& f : kWordFields) {
    SCOPED_TRACE(f.Name);
    DataFileHeader h = base;
    // The two bytes differ, so a swapped order shows: 0x5A must come first, then 0xA5. The top bit
    // is set, which also takes the signed fields through a negative value.
    f.Set(h, 0xA55A);
    HeaderBlock block = EncodeHeader(h);
    EXPECT_EQ(block[f.Offset], 0x5A);
    EXPECT_EQ(block[f.Offset + 1], 0xA5);
    for (std::size_t i = 0; i < kHeaderSize; ++i) {
      if (i != f.Offset && i != f.Offset + 1) {
        ASSERT_EQ(block[i], base_block[i]) << "byte " << i;
      }
    }
  }
}

TEST(EncodeHeader, EachStringAtItsOffsetWithItsTailKept) {
  const DataFileHeader base = DefaultHeader();
  const HeaderBlock base_block = EncodeHeader(base);
  for (const TextField& f : TextFields()) {
    SCOPED_TRACE(f.Name);
    // The full capacity first, then 3, which leaves a tail of characters behind the length that
    // must still reach the block.
    for (std::size_t length : {f.Capacity, std::size_t{3}}) {
      DataFileHeader h = base;
      TextRef text = f.Member(h);
      // Fills the whole capacity whatever the length. In ModemInit the last character is 'a' + 39
      // = 136, beyond ASCII; it is compared below as an unsigned byte, so the sign of char does
      // not matter.
      for (std::size_t i = 0; i < f.Capacity; ++i) text.Chars[i] = static_cast<char>('a' + i);
      *text.Length = static_cast<std::uint8_t>(length);

      HeaderBlock block = EncodeHeader(h);
      EXPECT_EQ(block[f.Offset], length);
      for (std::size_t i = 0; i < f.Capacity; ++i) {
        ASSERT_EQ(block[f.Offset + 1 + i], 'a' + i) << "character " << i;
      }
      for (std::size_t i = 0; i < kHeaderSize; ++i) {
        // The field spans its length byte and Capacity characters, both ends included: 0x2C2 to
        // 0x2C7 for PrintDevice.
        if (i < f.Offset || i > f.Offset + f.Capacity) {
          ASSERT_EQ(block[i], base_block[i]) << "byte " << i;
        }
      }
    }
  }
}

TEST(EncodeHeader, ReservedTailIsAlwaysZero) {
  std::mt19937 rng(11);
  // The random block has filler in the reserved area too, so zeros here show that it is not
  // carried through the struct.
  HeaderBlock block = EncodeHeader(DecodeHeader(RandomBlock(rng)));
  EXPECT_EQ(Slice(block, kReservedStart, kHeaderSize - kReservedStart),
            Bytes(kHeaderSize - kReservedStart, 0x00));
}

// ---------------------------------------------------------------- decoding

TEST(DecodeHeader, ReadsEachFieldFromItsOffset) {
  for (const WordField& f : kWordFields) {
    HeaderBlock block{};
    block[f.Offset] = 0x34;
    block[f.Offset + 1] = 0xF2;
    DataFileHeader h = DecodeHeader(block);
    EXPECT_EQ(f.Get(h), 0xF234) << f.Name;
    for (const WordField& other : kWordFields) {
      // Compares addresses within the table, which identifies the entry itself. The rest of the
      // block is zero, so any other nonzero word was read from the wrong place.
      if (&other != &f) {
        EXPECT_EQ(other.Get(h), 0) << f.Name << " leaked into " << other.Name;
      }
    }
  }
  for (const TextField& f : TextFields()) {
    HeaderBlock block{};
    // The field's own name serves as text that differs from slot to slot, cut to fit:
    // "PrintDevice" becomes "Print".
    std::string text = f.Name.substr(0, f.Capacity);
    block[f.Offset] = static_cast<std::uint8_t>(text.size());
    std::copy(text.begin(), text.end(), block.begin() + static_cast<std::ptrdiff_t>(f.Offset + 1));
    DataFileHeader h = DecodeHeader(block);
    EXPECT_EQ(f.Member(h).View(), text) << f.Name;
  }
}

TEST(DecodeHeader, SignedWordsAndUnsignedDates) {
  HeaderBlock block{};
  block[0x038] = 0xFF;
  block[0x039] = 0xFF;
  block[0x004] = 0xFF;
  block[0x005] = 0xFF;
  block[0x2D4] = 0xFE;
  block[0x2D5] = 0xFF;
  DataFileHeader h = DecodeHeader(block);
  // The same bytes FF FF give -1 in a signed word and 0xFFFF in a date; FE FF gives -2.
  EXPECT_EQ(h.ComPort, -1);
  EXPECT_EQ(h.LastPrintDate.Value, 0xFFFF);
  EXPECT_EQ(h.PrintOptions.InitialLetterAtTop, -2);
}

// An unchanged header writes back the block it came from, bytes behind the
// string lengths included; only the reserved tail comes back as zeros.
TEST(DecodeHeader, ArbitraryBlockRoundTrips) {
  std::mt19937 rng(0x0201);
  for (int round = 0; round < 50; ++round) {
    HeaderBlock block = RandomBlock(rng);
    HeaderBlock expected = block;
    // Decoding drops the reserved bytes, so the expected block has them cleared before the
    // comparison.
    std::fill(expected.begin() + kReservedStart, expected.end(), 0);
    HeaderBlock again = EncodeHeader(DecodeHeader(block));
    for (std::size_t i = 0; i < kHeaderSize; ++i) {
      ASSERT_EQ(again[i], expected[i]) << "round " << round << " byte 0x" << std::hex << i;
    }
  }
}

// A damaged length byte yields at most the capacity and disturbs no other
// field.
TEST(DecodeHeader, OverlongLengthIsCutToCapacity) {
  const HeaderBlock fresh = EncodeHeader(DefaultHeader());
  for (const TextField& f : TextFields()) {
    // The smallest length that is too long and the largest a byte can hold: 41 and 255 for
    // ModemInit.
    for (std::uint8_t bad : {static_cast<std::uint8_t>(f.Capacity + 1), std::uint8_t{0xFF}}) {
      SCOPED_TRACE(f.Name + " length " + std::to_string(bad));
      HeaderBlock block = fresh;
      block[f.Offset] = bad;
      DataFileHeader h = DecodeHeader(block);
      TextRef text = f.Member(h);
      EXPECT_LE(*text.Length, f.Capacity);
      EXPECT_LE(text.View().size(), f.Capacity);

      HeaderBlock again = EncodeHeader(h);
      EXPECT_LE(again[f.Offset], f.Capacity);
      for (std::size_t i = 0; i < kHeaderSize; ++i) {
        if (i != f.Offset) {
          // Includes the field's own characters: cutting the length must leave them as they were,
          // with the length byte alone allowed to change.
          ASSERT_EQ(again[i], fresh[i]) << "byte " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace qdex::test
