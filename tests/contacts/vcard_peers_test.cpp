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
#include "platform/ascii_text.h"
#include "tests/contacts/contact_fixtures.h"
#include "tests/support/cards.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

std::string RunCommand(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    status = -1;
    return out;
  }
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  status = pclose(pipe);
  return out;
}

bool Installed(const char* program) { return access(program, X_OK) == 0; }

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
  void Export(const std::vector<CardRecord>& cards) {
    VcardUids uids;
    for (const CardRecord& c : cards) {
      const std::string uid = uids.Next(c);
      std::string vcf;
      AppendVcard(vcf, c, TodayDate(), uid);
      std::ofstream(book_ + "/" + uid + ".vcf", std::ios::binary) << vcf;
    }
  }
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

}  // namespace
}  // namespace qdex::test
