// What abook, an address book nobody here wrote, makes of our vCard
// export, and what we make of abook's own vCard output. Skipped when
// abook is not installed.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "contacts/cp437_text.h"
#include "contacts/vcard.h"
#include "tests/merge/merge_fixture.h"
#include "tests/support/processes.h"

namespace qdex::test {
namespace {

bool HaveAbook() { return access("/usr/bin/abook", X_OK) == 0; }

// abook keeps these four kinds of telephone, by their vCard type, and
// writes them in this order.
CardRecord PeerCard(std::string_view last, std::string_view first, std::string_view home,
                    std::string_view work, std::string_view cell, std::string_view fax) {
  CardRecord card = MakeCard(last, first);
  card.Phones[0].Number = home;
  card.Phones[0].Label = "home";
  card.Phones[1].Number = work;
  card.Phones[1].Label = "work";
  card.Phones[2].Number = fax;
  card.Phones[2].Label = "fax";
  card.Phones[3].Number = cell;
  card.Phones[3].Label = "cell";
  return card;
}

std::vector<CardRecord> PeerCards() {
  return {PeerCard("Adams", "Ann", "555-0101", "555-0102", "079 555 12 12", "555-0104"),
          PeerCard("M\x81ller", "Ren\x82", "+41 44 123 45 67", "", "", ""),
          PeerCard("O'Brien", "Pat", "", "(217) 555-0199", "", "")};
}

// A number from another program's file comes back fitted into the 14
// cells the card shows it in: the one longer number here loses its blanks.
std::string MergedBack(const std::string& number) {
  return number == "+41 44 123 45 67" ? "+41441234567" : number;
}

// The fields of each entry of abook's own file format ("[0]", then
// name=..., phone=...), one text per entry.
std::vector<std::string> AbookEntries(const std::string& text) {
  std::vector<std::string> entries;
  std::istringstream in(text);
  std::string line;
  bool in_entry = false;
  while (std::getline(in, line)) {
    if (line.starts_with("[")) {
      in_entry = line != "[format]";
      if (in_entry) entries.emplace_back();
      continue;
    }
    if (!in_entry || line.empty()) continue;
    entries.back() += line + "|";
  }
  return entries;
}

std::string Utf8(const FixedText<27>& text) { return Cp437ToUtf8(text.View()); }

class AbookTest : public MergeTest {
 protected:
  void SetUp() override {
    MergeTest::SetUp();
    if (!HaveAbook()) GTEST_SKIP() << "abook is not installed";
    std::ofstream(dir.File("export.vcf"), std::ios::binary) << WriteVcards(PeerCards());
  }
  std::string Abook(const std::string& arguments) {
    int status = 0;
    // abook wants a home for its settings; a private one is made here.
    std::string out = RunCommand(
        "HOME=" + dir.Path() + " /usr/bin/abook --convert " + arguments + " 2>/dev/null", status);
    EXPECT_EQ(status, 0) << arguments;
    return out;
  }
};

TEST_F(AbookTest, AbookReadsNamesAndNumbersOfOurExport) {
  const std::vector<CardRecord> cards = PeerCards();
  // Its own format keeps every kind of number.
  const std::vector<std::string> entries =
      AbookEntries(Abook("--informat vcard --infile export.vcf --outformat abook"));
  ASSERT_EQ(entries.size(), cards.size());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const CardRecord& c = cards[i];
    std::string want = "name=" + Cp437ToUtf8(c.FirstName.View()) + " " + Utf8(c.LastName) + "|";
    const char* keys[] = {"phone", "workphone", "fax", "mobile"};
    for (int k = 0; k < kPhoneCount; ++k) {
      if (!c.Phones[k].Number.Empty()) {
        want += std::string(keys[k]) + "=" + c.Phones[k].Number.Str() + "|";
      }
    }
    EXPECT_EQ(entries[i], want);
  }
  // Its CSV: the name and the home number.
  const std::string csv = Abook("--informat vcard --infile export.vcf --outformat csv");
  std::string want;
  for (const CardRecord& c : cards) {
    want += "\"" + Cp437ToUtf8(c.FirstName.View()) + " " + Utf8(c.LastName) + "\",\"\",\"" +
            c.Phones[0].Number.Str() + "\",\"\",\"\"\n";
  }
  EXPECT_EQ(csv, want);
}

// abook's vCard (the 2.1 style, bare types) merged into an empty store.
TEST_F(AbookTest, AbookVcardOutputMergesBack) {
  Abook("--informat vcard --infile export.vcf --outformat abook --outfile book.abook");
  Abook("--informat abook --infile book.abook --outformat vcard --outfile back.vcf");
  EXPECT_EQ(Run({"back.vcf"}), 0);
  Store read(HostFileSystem());
  OpenStore(read, kDataFileName, kIndexFileName);
  CardRecord card;
  FirstCard(read, card);
  const std::vector<CardRecord> cards = PeerCards();
  ASSERT_EQ(EntryCount(read.Index()), static_cast<std::int32_t>(cards.size()));
  for (const CardRecord& want : cards) {
    SCOPED_TRACE(want.LastName.Str());
    EXPECT_EQ(card.LastName.Str(), want.LastName.Str());
    EXPECT_EQ(card.FirstName.Str(), want.FirstName.Str());
    std::vector<std::string> got_numbers;
    std::vector<std::string> want_numbers;
    for (int k = 0; k < kPhoneCount; ++k) {
      if (!card.Phones[k].Number.Empty()) {
        got_numbers.push_back(card.Phones[k].Number.Str() + " " + card.Phones[k].Label.Str());
      }
      if (!want.Phones[k].Number.Empty()) {
        want_numbers.push_back(MergedBack(want.Phones[k].Number.Str()) + " " +
                               want.Phones[k].Label.Str());
      }
    }
    EXPECT_EQ(got_numbers, want_numbers);
    NextCard(read, card);
  }
  CloseStore(read);
}

// abook's CSV has no header row: name, e-mail, home telephone, notes,
// nickname.
TEST_F(AbookTest, AbookCsvOutputMergesBack) {
  Abook("--informat vcard --infile export.vcf --outformat csv --outfile back.csv");
  EXPECT_EQ(Run({"back.csv"}), 0);
  std::vector<StoredCard> want;
  for (const CardRecord& c : PeerCards())
    want.push_back({c.LastName.Str(), c.FirstName.Str(), "", kMergeDay.Value});
  EXPECT_EQ(CardsInStore(), want);
  EXPECT_NE(ScreenDump(con).find("no header row"), std::string::npos) << ScreenDump(con);
  Store read(HostFileSystem());
  OpenStore(read, kDataFileName, kIndexFileName);
  CardRecord card;
  FirstCard(read, card);
  for (const CardRecord& c : PeerCards()) {
    SCOPED_TRACE(c.LastName.Str());
    std::string numbers;
    for (const PhoneEntry& p : card.Phones) numbers += p.Number.Str() + "(" + p.Label.Str() + ")";
    const std::string home = MergedBack(c.Phones[0].Number.Str());
    EXPECT_EQ(numbers, home.empty() ? "()()()()" : home + "(home)()()()");
    NextCard(read, card);
  }
  CloseStore(read);
}

}  // namespace
}  // namespace qdex::test
