// Contact files made to take memory: lists as long as a line can make
// them, cards that never end, thousands of columns, a header of nothing
// but names. What the reader holds, the contacts it hands over included,
// stays within the file's budget (a multiple of its size plus a constant,
// here a small one) and a little more; once the budget is spent it stops.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "contacts/csv.h"
#include "contacts/vcard.h"
#include "tests/support/heap_meter.h"

namespace qdex::test {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// head, then unit repeated until the text holds size bytes, then tail.
std::string Repeated(const std::string& head, const std::string& unit, std::size_t size,
                     const std::string& tail = "") {
  std::string text = head;
  text.reserve(size + unit.size() + tail.size());
  while (text.size() < size) text += unit;
  return text + tail;
}

// One line of a card: name, then unit repeated to nearly the line limit.
std::string LongLine(const std::string& name, const std::string& unit, const std::string& end) {
  return Repeated(name, unit, 60 * 1024, end + "\r\n");
}

struct HostileCase {
  const char* Name;
  bool Csv;
  std::function<std::string()> Make;
  bool Exceeded;  // the budget runs out before the end
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.Name; }

const HostileCase kHostile[] = {
    // Every comma of the street starts an address line.
    {"StreetOfManyLines", false,
     [] {
       std::string v = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Street;Many\r\n";
       for (int i = 0; i < 40; ++i) v += LongLine("ADR:;;", "a,", ";City;;;");
       return v + "END:VCARD\r\n";
     },
     false},
    {"TypeListsOfTelephones", false,
     [] {
       std::string v = "BEGIN:VCARD\r\nN:Types;Many\r\n";
       for (int i = 0; i < 40; ++i) v += LongLine("TEL;TYPE=", "a,", ":555");
       return v + "END:VCARD\r\n";
     },
     false},
    {"NoteOfLineBreaks", false,
     [] {
       std::string v = "BEGIN:VCARD\r\nN:Note;Breaks\r\n";
       for (int i = 0; i < 40; ++i) v += LongLine("NOTE:", "\\n", "");
       return v + "END:VCARD\r\n";
     },
     false},
    {"NameOfManyParts", false,
     [] {
       std::string v = "BEGIN:VCARD\r\n";
       for (int i = 0; i < 40; ++i) v += LongLine("N:", "a,;", "");
       return v + "END:VCARD\r\n";
     },
     false},
    {"UnclosedCards", false, [] { return Repeated("", "BEGIN:VCARD\r\n", kMiB); }, true},
    {"NestedAgentCards", false,
     [] { return Repeated("BEGIN:VCARD\r\nN:Agent\r\nAGENT:\r\n", "BEGIN:VCARD\r\n", kMiB); },
     false},
    {"HeaderOfUnknownColumns", true,
     [] { return Repeated("Last Name", ",x", 2 * kMiB, "\r\nSmith\r\n"); }, false},
    // More columns to read than the budget of the file holds.
    {"HeaderOfNoteColumns", true,
     [] {
       return Repeated("Last Name", ",Notes", kMiB, "\r\n") + Repeated("Smith", ",n", kMiB, "\r\n");
     },
     true},
    {"HeaderOfMiddleNames", true,
     [] {
       return Repeated("Last Name", ",Middle Name", kMiB, "\r\n") +
              Repeated("Smith", ",m", 4096, "\r\n");
     },
     true},
    {"ManyPairsOfPhoneColumns", true,
     [] {
       std::string header = "Last Name";
       std::string row = "Smith";
       for (int k = 1; k <= 999; ++k) {
         header += ",Phone " + std::to_string(k) + " - Value";
         row += "," + std::to_string(k);
       }
       return header + "\r\n" + Repeated("", row + "\r\n", kMiB);
     },
     false},
    {"RowOfManyFields", true,
     [] { return Repeated("Last Name,Notes\r\nSmith", ",", 2 * kMiB, "\r\n"); }, false},
    {"OneLetterRows", true, [] { return Repeated("Last Name\n", "a\n", kMiB); }, true},
};

class HostileContactTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileContactTest, ReaderStaysWithinTheBudgetOfTheFile) {
  const std::string text = GetParam().Make();
  ContactLimits limits;
  limits.MemoryBase = 256 * 1024;
  std::size_t peak = 0;
  {
    HeapMeter meter;
    ContactFile file = GetParam().Csv ? ReadCsvContacts(text, limits) : ReadVcards(text, limits);
    peak = meter.PeakBytes();
    EXPECT_EQ(file.Exceeded, GetParam().Exceeded);
    if (!file.Exceeded) {
      EXPECT_GE(file.Contacts.size(), 1u);
    }
  }
  // What the budget does not count: a line and its parts, a field, the
  // mapping of one contact.
  constexpr std::size_t kUncounted = kMiB;
  EXPECT_LE(peak, BudgetFor(text.size(), limits).Limit + kUncounted)
      << "file of " << text.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Files, HostileContactTest, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<HostileCase>& param_info) {
                           return std::string(param_info.param.Name);
                         });

// The items of the contact being read count against the budget even when
// the sink keeps nothing; the depth of cards nested in cards does not.
TEST(ContactBudget, ItemsCountAndNestingDoesNot) {
  const std::string value(4000, 'm');
  std::string items = "BEGIN:VCARD\r\nN:Items;Big\r\n";
  for (int i = 0; i < 32; ++i) items += "EMAIL:" + value + "\r\n";
  items += "END:VCARD\r\n";
  const std::string nested =
      Repeated("BEGIN:VCARD\r\nN:Agent\r\nAGENT:\r\n", "BEGIN:VCARD\r\n", kMiB);
  struct Case {
    const char* Name;
    const std::string& Text;
    std::size_t Limit;
    bool Exceeded;
  };
  const Case cases[] = {
      {"items past the limit", items, 64 * 1024, true},
      {"items within it", items, 256 * 1024, false},
      {"deep nesting", nested, 4 * 1024, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ContactBudget budget;
    budget.Limit = c.Limit;
    std::size_t handed = 0;
    std::vector<std::string> problems;
    ReadVcards(
        c.Text, [&](ImportedContact&&) { ++handed; }, problems, budget);
    EXPECT_EQ(budget.Exceeded, c.Exceeded);
    // A contact that spent the budget is not handed over; one that did not
    // gives back what it held.
    EXPECT_EQ(handed, c.Exceeded ? 0u : 1u);
    if (!c.Exceeded) {
      EXPECT_EQ(budget.Used, 0u);
    }
  }
}

}  // namespace
}  // namespace qdex::test
