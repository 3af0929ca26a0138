// The note lines of an imported contact: its own note first, then what
// has no field of its own, most wanted first, so that the seven lines lose
// the least wanted when they run out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contacts/contact_map.h"
#include "tests/contacts/contact_fixtures.h"

namespace qdex::test {
namespace {

using Lines = std::vector<std::string>;

// A contact with one item of every kind that goes to the notes.
Contact EveryKindOfItem() {
  Contact c;
  c.LastName = "Roe";
  c.CareOf = "c/o Ann";
  c.Organization = "Acme";
  for (int i = 1; i <= 5; ++i) c.Phones.push_back({"555-010" + std::to_string(i), ""});
  c.Emails = {"r@x.y"};
  c.Birthday = "1970-01-02";
  c.Urls = {"https://x.y"};
  c.Addresses = {{{"1 Main St"}, "Bern", "Canton of Bern", "3000", "Switzerland", ""},
                 {{"2 Side St"}, "Thun", "", "", "", "work"}};
  // Given out of order: the kind decides where each goes.
  c.Details = {{DetailKind::Other, "Nickname", "Rick"}, {DetailKind::Company, "Title", "Boss"}};
  c.NoteLines = {"own note"};
  return c;
}

TEST(NoteOrder, OwnNoteFirstThenEachKindInItsPlace) {
  const ImportedContact imported = MapContactToCard(EveryKindOfItem());
  EXPECT_EQ(NoteLines(imported.Card),
            (Lines{"own note", "Phone: 555-0105", "E-mail: r@x.y", "Birthday: 1970-01-02",
                   "Company: Acme", "Title: Boss", "URL: https://x.y"}));
  // The rest did not fit, and the card says so.
  EXPECT_EQ(imported.Losses, (std::vector<FieldLoss>{{"Notes", LossKind::Cut}}));
}

TEST(NoteOrder, TheRestComesLastInItsOwnOrder) {
  Contact c = EveryKindOfItem();
  c.Phones.resize(4);
  c.Emails.clear();
  c.Urls.clear();
  c.Birthday.clear();
  c.Organization.clear();
  c.Details.erase(c.Details.begin() + 1);  // the title
  c.NoteLines.clear();
  const ImportedContact imported = MapContactToCard(c);
  EXPECT_EQ(NoteLines(imported.Card), (Lines{"State: Canton of Bern", "Country: Switzerland",
                                             "Address (work): 2 Side St, Thun", "Nickname: Rick"}));
  EXPECT_TRUE(imported.Losses.empty());
}

// A note of seven lines keeps them all; the items after it are cut.
TEST(NoteOrder, ALongOwnNoteIsKeptWhole) {
  Contact c;
  c.LastName = "Roe";
  c.Emails = {"r@x.y"};
  for (int i = 1; i <= 7; ++i) c.NoteLines.push_back("line " + std::to_string(i));
  const ImportedContact imported = MapContactToCard(c);
  EXPECT_EQ(imported.Card.Notes[0], "line 1");
  EXPECT_EQ(imported.Card.Notes[6], "line 7");
  EXPECT_TRUE(HasLoss(imported, LossKind::Cut));
}

// A file of ours gives every note line, empty ones too: lines past the
// seventh are a loss only when one of them holds text.
TEST(NoteOrder, LinesPastTheSeventhAreLostOnlyWhenTheyHoldText) {
  struct Case {
    Lines After;  // the lines after the seventh
    bool Lost;
  };
  const Case cases[] = {
      {{}, false}, {{""}, false}, {{"", ""}, false}, {{"", "ninth"}, true}, {{"eighth", ""}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.After.size()) + " lines after the seventh");
    Contact c;
    c.Exact = true;
    c.LastName = "Roe";
    for (int i = 1; i <= 7; ++i) c.NoteLines.push_back("line " + std::to_string(i));
    for (const std::string& line : k.After) c.NoteLines.push_back(line);
    const ImportedContact imported = MapContactToCard(c);
    EXPECT_EQ(imported.Card.Notes[0], "line 1");
    EXPECT_EQ(imported.Card.Notes[6], "line 7");
    EXPECT_EQ(HasLoss(imported, LossKind::Cut), k.Lost);
  }
}

// The street lines of the first address: a field of several lines gives
// several, blank ones go, and the second line takes all the rest; a file
// of ours keeps its lines as they stand.
TEST(NoteOrder, StreetLinesFillTheTwoAddressLines) {
  struct Case {
    bool Exact;
    Lines Street;
    const char* Address1;
    const char* Address2;
  };
  const Case cases[] = {
      {false, {"1 Main St\nApt 2"}, "1 Main St", "Apt 2"},
      {false, {"1 Main St\r\n\r\nApt 2\rRear"}, "1 Main St", "Apt 2, Rear"},
      {false, {"  Flat 3  ", "", "Back house"}, "Flat 3", "Back house"},
      {false, {"a", "b", "c"}, "a", "b, c"},
      {true, {"  Flat 3  ", "b"}, "  Flat 3  ", "b"},
      {true, {"a", "", "c", "", "e"}, "a", "c, e"},
      {true, {"", "", "c"}, "", "c"},
      {true, {"a", "b ", " c"}, "a", "b ,  c"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Street[0]);
    Contact c;
    c.Exact = k.Exact;
    c.LastName = "Roe";
    c.Addresses = {{k.Street, "Bern", "BE", "3000", "", ""}};
    const ImportedContact imported = MapContactToCard(c);
    EXPECT_EQ(imported.Card.Address1, k.Address1);
    EXPECT_EQ(imported.Card.Address2, k.Address2);
    EXPECT_EQ(imported.Card.State, "BE");
  }
}

// Dates that exporters write for "no date", and some that are dates.
TEST(NoteOrder, DatesOfOnlyZerosAreNoDates) {
  struct Case {
    const char* Birthday;
    bool Kept;
  };
  const Case cases[] = {{"0/0/00", false},    {"00.00.0000", false}, {"0000-00-00", false},
                        {"  ", false},        {"1/1/00", true},      {"--0203", true},
                        {"1980-03-15", true}, {"2000", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Birthday);
    Contact c;
    c.LastName = "Roe";
    c.Birthday = k.Birthday;
    const Lines notes = NoteLines(MapContactToCard(c).Card);
    EXPECT_EQ(notes.size(), k.Kept ? 1u : 0u);
  }
}

// No name, no firm: an e-mail address or a number files the card under
// "(no name)" and stands in the notes (the number also in its slot);
// anything else leaves nothing to file it under.
TEST(NoteOrder, ContactsWithoutANameAreFiledUnderNoName) {
  Contact mail;
  mail.Emails = {" who@x.y "};
  mail.Phones = {{"555-0101", "cell"}};
  ImportedContact a = MapContactToCard(mail);
  EXPECT_TRUE(a.FiledAsNoName);
  EXPECT_FALSE(a.NoName);
  EXPECT_EQ(a.Card.LastName, "(no name)");
  EXPECT_EQ(a.Card.Phones[0].Number, "555-0101");
  EXPECT_EQ(NoteLines(a.Card), (Lines{"E-mail: who@x.y"}));

  Contact phone;
  phone.Phones = {{"  ", "home"}, {"555-0102", "cell"}};
  ImportedContact b = MapContactToCard(phone);
  EXPECT_TRUE(b.FiledAsNoName);
  EXPECT_EQ(NoteLines(b.Card), (Lines{"Phone: 555-0102 (cell)"}));

  Contact note_only;
  note_only.NoteLines = {"who?"};
  note_only.Phones = {{"", "home"}};
  ImportedContact c = MapContactToCard(note_only);
  EXPECT_TRUE(c.NoName);
  EXPECT_FALSE(c.FiledAsNoName);

  // A file of ours is read as it stands.
  Contact own = mail;
  own.Exact = true;
  EXPECT_FALSE(MapContactToCard(own).FiledAsNoName);
}

}  // namespace
}  // namespace qdex::test
