// What address books nobody here wrote make of our vCard export: abook
// keeps every telephone whose label means home, work, cell or fax, khard
// lists and finds every card. Each is skipped when its program is missing
// (make deps installs them).
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "contacts/cp437_text.h"
#include "contacts/vcard.h"
#include "contacts/vcard_dir.h"
#include "platform/ascii_text.h"
#include "tests/contacts/contact_fixtures.h"
#include "tests/support/cards.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

bool Installed(const char* program) { return access(program, X_OK) == 0; }

void ExportTo(const std::string& path, const std::vector<CardRecord>& cards) {
  VcardDirExport vdir;
  ASSERT_EQ(vdir.Begin(path, TodayDate()), "");
  for (const CardRecord& c : cards) vdir.Add(c);
  const VcardDirReport report = vdir.Finish();
  ASSERT_TRUE(report.Problems.empty()) << report.Problems.front();
}

std::string ReadText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

struct LabelledPhone {
  const char* Label;  // code page 437
  const char* AbookField;
};

// Labels in the languages of a European user, one card each (abook keeps
// one telephone of each kind per entry), and the field abook files it in.
constexpr LabelledPhone kLabels[] = {
    {"home", "phone"},        {"Privat", "phone"},          {"casa", "phone"},
    {"Maison", "phone"},      {"Zuhause", "phone"},         {"work", "workphone"},
    {"B\x81ro", "workphone"}, {"Office", "workphone"},      {"trabajo", "workphone"},
    {"Bureau", "workphone"},  {"ufficio", "workphone"},     {"cell", "mobile"},
    {"Mobile", "mobile"},     {"Handy", "mobile"},          {"M\xA2vil", "mobile"},
    {"portable", "mobile"},   {"cellulare", "mobile"},      {"Fax", "fax"},
    {"Telefax", "fax"},       {"Fax B\x81ro", "workphone"},
};

std::vector<CardRecord> LabelCards() {
  std::vector<CardRecord> cards;
  int n = 0;
  for (const LabelledPhone& l : kLabels) {
    CardRecord c = MakeCard("Card" + std::to_string(n), "Number");
    SetPhone(c, 0, "555-01" + std::to_string(10 + n), l.Label);
    cards.push_back(c);
    ++n;
  }
  return cards;
}

TEST(VcardPeers, AbookKeepsEveryTelephoneWhoseLabelMeansHomeWorkCellOrFax) {
  if (!Installed("/usr/bin/abook")) GTEST_SKIP() << "abook is not installed (make deps)";
  TempDir dir;
  const std::vector<CardRecord> cards = LabelCards();
  std::ofstream(dir.File("export.vcf"), std::ios::binary) << WriteVcards(cards);
  int status = 0;
  // abook wants a home for its settings; a private one is made here.
  const std::string out =
      RunCommand("HOME=" + dir.Path() + " /usr/bin/abook --convert --informat vcard --infile " +
                     dir.File("export.vcf") + " --outformat abook 2>&1",
                 status);
  ASSERT_EQ(status, 0) << out;
  std::string want;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    want += "name=Number Card" + std::to_string(i) + "|" + kLabels[i].AbookField + "=" +
            cards[i].Phones[0].Number.Str() + "|";
  }
  std::string got;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("name=") || line.find("phone=") != std::string::npos ||
        line.starts_with("mobile=") || line.starts_with("fax=")) {
      got += line + "|";
    }
  }
  EXPECT_EQ(got, want);
}

// khard in a home of its own, its address book a directory of one file per
// card, as a vCard directory export writes it.
class KhardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Installed("/usr/bin/khard")) GTEST_SKIP() << "khard is not installed (make deps)";
    book_ = dir_.MakeDir("book");
    dir_.MakeDir(".config");
    dir_.MakeDir(".config/khard");
    std::ofstream(dir_.File(".config/khard/khard.conf"))
        << "[addressbooks]\n[[book]]\npath = " << book_ << "/\n[general]\ndefault_action = list\n";
  }
  void Export(const std::vector<CardRecord>& cards) { ExportTo(book_, cards); }
  std::string Khard(const std::string& arguments) {
    int status = 0;
    const std::string out = RunCommand(
        "HOME=" + dir_.Path() + " LANG=C.UTF-8 /usr/bin/khard " + arguments + " 2>&1", status);
    EXPECT_EQ(status, 0) << arguments << "\n" << out;
    return out;
  }

  TempDir dir_;
  std::string book_;
};

TEST_F(KhardTest, KhardListsAndFindsEveryCard) {
  std::vector<CardRecord> cards = LabelCards();
  cards.push_back(MakeCard("M\x81ller", "Ren\x82"));
  cards.push_back(MakeCard("M\x81ller", "Ren\x82"));  // the same names twice
  CardRecord firm = MakeCard("Acme GmbH", "");
  SetPhone(firm, 0, "555-0999", "Grandma");
  cards.push_back(firm);
  Export(cards);

  // Every card by its UID, the firm as an organisation.
  const std::string list = Khard("list --parsable --fields uid,name,kind");
  std::set<std::string> got;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) got.insert(line);
  std::set<std::string> want;
  VcardUids uids;
  for (const CardRecord& c : cards) {
    const std::string first = Cp437ToUtf8(c.FirstName.View());
    const std::string name = (first.empty() ? "" : first + " ") + Cp437ToUtf8(c.LastName.View());
    want.insert(uids.Next(c) + "\t" + name + "\t" +
                (first.empty() ? "organisation" : "individual"));
  }
  EXPECT_EQ(got, want) << list;

  // Every number with its label, the standard type beside it.
  const std::string phones = Khard("phone --parsable");
  for (std::size_t i = 0; i < std::size(kLabels); ++i) {
    const std::string number = cards[i].Phones[0].Number.Str();
    const std::size_t at = phones.find(number + "\tNumber Card" + std::to_string(i) + "\t");
    ASSERT_NE(at, std::string::npos) << number << "\n" << phones;
    const std::string line = AsciiLowerCase(phones.substr(at, phones.find('\n', at) - at));
    std::istringstream types(StandardPhoneTypes(kLabels[i].Label));
    for (std::string type; std::getline(types, type, ',');) {
      EXPECT_NE(line.find(type), std::string::npos) << line;
    }
  }
  EXPECT_NE(phones.find("555-0999\tAcme GmbH\tGrandma"), std::string::npos) << phones;
  // A search by name finds the card.
  EXPECT_NE(Khard("phone --parsable Card7").find(cards[7].Phones[0].Number.Str()),
            std::string::npos);
}

// vdirsyncer, which publishes a vCard directory to a CardDAV server, syncs
// our export to a second directory of its own: every card arrives, and a
// card changed or removed in the store is changed or removed there.
TEST(VcardPeers, VdirsyncerSyncsTheExportedDirectory) {
  if (!Installed("/usr/bin/vdirsyncer")) GTEST_SKIP() << "vdirsyncer is not installed (make deps)";
  TempDir dir;
  const std::string ours = dir.MakeDir("ours");
  const std::string theirs = dir.MakeDir("theirs");
  std::ofstream(dir.File("config")) << "[general]\nstatus_path = \"" << dir.File("status")
                                    << "/\"\n"
                                       "[pair cards]\na = \"ours\"\nb = \"theirs\"\n"
                                       "collections = null\n"
                                       "[storage ours]\ntype = \"filesystem\"\npath = \""
                                    << ours
                                    << "/\"\nfileext = \".vcf\"\n"
                                       "[storage theirs]\ntype = \"filesystem\"\npath = \""
                                    << theirs << "/\"\nfileext = \".vcf\"\n";
  auto vdirsyncer = [&](const std::string& command) {
    int status = 0;
    const std::string out =
        RunCommand("HOME=" + dir.Path() + " LANG=C.UTF-8 /usr/bin/vdirsyncer -c " +
                       dir.File("config") + " " + command + " </dev/null 2>&1",
                   status);
    EXPECT_EQ(status, 0) << command << "\n" << out;
  };
  // Every card of the export is in their directory, by its UID.
  auto expect_synced = [&](const std::vector<CardRecord>& cards) {
    VcardUids uids;
    std::set<std::string> want;
    for (const CardRecord& c : cards) want.insert(uids.Next(c));
    std::set<std::string> got;
    Directory theirs_dir;
    ASSERT_EQ(theirs_dir.Open(theirs), 0);
    std::vector<DirectoryEntry> entries;
    ASSERT_EQ(theirs_dir.List(entries), 0);
    for (const DirectoryEntry& e : entries) {
      const std::string text = ReadText(theirs + "/" + e.Name);
      const std::size_t uid = text.find("\r\nUID:");
      ASSERT_NE(uid, std::string::npos) << e.Name;
      got.insert(text.substr(uid + 6, text.find("\r\n", uid + 2) - uid - 6));
    }
    EXPECT_EQ(got, want);
  };

  std::vector<CardRecord> cards = LabelCards();
  cards.push_back(MakeCard("Acme GmbH", ""));
  cards.push_back(MakeCard("Acme GmbH", ""));
  ExportTo(ours, cards);
  vdirsyncer("discover");
  vdirsyncer("sync");
  expect_synced(cards);

  cards[0].Notes[0] = "changed";
  cards.pop_back();
  ExportTo(ours, cards);
  vdirsyncer("sync");
  expect_synced(cards);
  const std::string changed = ReadText(theirs + "/" + CardUid(cards[0], 1) + ".vcf");
  EXPECT_NE(changed.find("\r\nNOTE:changed\r\n"), std::string::npos) << changed;
}

}  // namespace
}  // namespace qdex::test
