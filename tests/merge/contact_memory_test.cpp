// Contact files made to take memory: cards that never end, cards nested in
// cards, rows of one letter. Reading one holds at most a small multiple of
// its size plus a constant, whatever its shape; a file whose contacts would
// need more is refused before the store is touched.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "merge/contact_source.h"
#include "tests/merge/merge_fixture.h"
#include "tests/support/heap_meter.h"

namespace qdex::test {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;
// What the budget does not count: a line and its parts, a field, the
// mapping of one contact.
constexpr std::size_t kUncounted = kMiB;

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// head, then unit repeated until the text holds size bytes.
std::string Repeated(const std::string& head, const std::string& unit, std::size_t size) {
  std::string text = head;
  text.reserve(size + unit.size());
  while (text.size() < size) text += unit;
  return text;
}

struct BombCase {
  const char* Name;
  const char* File;
  std::function<std::string()> Make;
  bool Refused;
};

void PrintTo(const BombCase& c, std::ostream* os) { *os << c.Name; }

const BombCase kBombs[] = {
    // Each BEGIN ends the card before it: a contact of nothing a line.
    {"UnclosedCards", "unclosed.vcf", [] { return Repeated("", "BEGIN:VCARD\r\n", kMiB); }, false},
    // An agent's card, and cards begun inside it, as deep as the file goes.
    {"NestedAgentCards", "nested.vcf",
     [] { return Repeated("BEGIN:VCARD\r\nN:Agent\r\nAGENT:\r\n", "BEGIN:VCARD\r\n", kMiB); },
     false},
    {"NamedUnclosedCards", "named.vcf",
     [] { return Repeated("", "BEGIN:VCARD\r\nN:Name\r\n", kMiB); }, false},
    {"OneItemCardsEnded", "items.vcf",
     [] { return Repeated("", "BEGIN:VCARD\nN:a\nEMAIL:b\nEND:VCARD\n", kMiB); }, false},
    // Two bytes a contact: more cards than a file of this size may bring.
    {"OneLetterRows", "rows.csv", [] { return Repeated("Last Name\n", "a\n", kMiB); }, true},
    {"OneLetterRowsOfTwoColumns", "pairs.csv",
     [] { return Repeated("Last Name;Notes\n", "a;\n", kMiB); }, true},
};

class ContactBombTest : public ::testing::TestWithParam<BombCase> {
 protected:
  TempDir dir;
};

TEST_P(ContactBombTest, ReadsWithinASmallMultipleOfItsSizeOrIsRefused) {
  const BombCase& bomb = GetParam();
  std::size_t size = 0;
  {
    const std::string text = bomb.Make();
    size = text.size();
    WriteText(bomb.File, text);
  }
  // A budget of twice the size and 2 MiB: 4 MiB.
  ContactLimits limits;
  limits.MemoryBase = 2 * kMiB;
  ContactSource source;
  std::string problem;
  std::size_t peak = 0;
  {
    HeapMeter meter;
    problem =
        LoadContactFile(HostFileSystem(), bomb.File, ContactFormatOf(bomb.File), source, limits);
    peak = meter.PeakBytes();
  }
  // The file itself, and what reading it holds.
  EXPECT_LE(peak, size + BudgetFor(size, limits).Limit + kUncounted) << "size " << size;
  if (bomb.Refused) {
    EXPECT_EQ(problem, std::string(bomb.File) +
                           " is too large to merge: its contacts would take more than 4 MB");
    // Nothing of it is kept.
    EXPECT_TRUE(source.Contacts.empty());
    EXPECT_TRUE(source.Blocks.empty());
    EXPECT_TRUE(source.Nameless.empty());
  } else {
    EXPECT_EQ(problem, "");
    EXPECT_GT(source.Contacts.size() + source.Nameless.size(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Bombs, ContactBombTest, ::testing::ValuesIn(kBombs),
                         [](const ::testing::TestParamInfo<BombCase>& param_info) {
                           return std::string(param_info.param.Name);
                         });

class RefusedContactFileTest : public MergeTest {};

// With the budget qdmerge gives a file (twice its size and 32 MiB), the
// refusal comes before the store is opened: the pair keeps every byte.
TEST_F(RefusedContactFileTest, LeavesTheStoreAsItWas) {
  MakeTarget({{"Adams", "Ann", "stored"}, {"Baker", "Bob"}});
  const std::vector<std::uint8_t> data = ReadBytes(kDataFileName);
  const std::vector<std::uint8_t> index = ReadBytes(kIndexFileName);
  const std::size_t size = 2 * kMiB;
  WriteText("rows.csv", Repeated("Last Name\n", "a\n", size));

  std::size_t peak = 0;
  {
    HeapMeter meter;
    EXPECT_EQ(Run({"rows.csv", "i"}), 1);
    peak = meter.PeakBytes();
  }

  EXPECT_LE(peak, 3 * size + 32 * kMiB + kUncounted);
  EXPECT_EQ(ScreenRow(con, 3),
            PaddedTo("ERROR -- rows.csv is too large to merge: its contacts would take more than "
                     "36 MB",
                     80));
  bool aborted = false;
  for (int row = 4; row <= 6; ++row) aborted |= ScreenRow(con, row) == PaddedTo("Aborting!", 80);
  EXPECT_TRUE(aborted);
  EXPECT_EQ(ReadBytes(kDataFileName), data);
  EXPECT_EQ(ReadBytes(kIndexFileName), index);
  EXPECT_FALSE(Exists("QDEX.DBU"));
}

// Contacts kept packed come back as they were given: card, date, what
// they lost, the line they began on, across many blocks.
TEST(KeptContacts, ComeBackAsTheyWereGiven) {
  ContactSource source;
  source.Budget = BudgetFor(0);
  std::vector<ImportedContact> given;
  for (int i = 0; i < 20'000; ++i) {
    ImportedContact c;
    c.Card = MakeCard("Name" + std::to_string(i), i % 3 ? "First" : "", std::string(i % 35, 'n'));
    c.Card.Phones[i % 4].Number = std::to_string(i);
    c.Line = 3 * i + 1;
    if (i % 5 == 0) {
      c.Revised = MakePackedDate(1990, 1 + i % 12, 1 + i % 28);
      c.Card.Date = *c.Revised;
    }
    if (i % 7 == 0) c.Losses = {{"Notes", LossKind::Cut}, {"L Name", LossKind::Replaced}};
    given.push_back(c);
    KeepContact(source, std::move(c));
  }
  ASSERT_EQ(source.Contacts.size(), given.size());
  EXPECT_GT(source.Blocks.size(), 2u);
  for (std::size_t i = 0; i < given.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(SameCard(KeptCard(source, i), given[i].Card));
    EXPECT_EQ(source.Contacts[i].Line, given[i].Line);
    EXPECT_EQ(source.Contacts[i].Revised, given[i].Revised.has_value());
    EXPECT_EQ(KeptLosses(source, i), DescribeLosses(given[i]));
  }
  EXPECT_TRUE(source.Nameless.empty());
}

}  // namespace
}  // namespace qdex::test
