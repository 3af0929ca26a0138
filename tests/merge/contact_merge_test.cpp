// QDMERGE FILE.VCF and FILE.CSV: contacts go through the same merge as a
// card file's cards (duplicates asked about, options i and d, the pack),
// and what did not fit a card is reported at the end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "contacts/csv.h"
#include "contacts/vcard.h"
#include "merge/contact_source.h"
#include "platform/file_mapping.h"
#include "platform/files.h"
#include "tests/merge/merge_fixture.h"
#include "tests/support/forwarding_file_system.h"

namespace qdex::test {
namespace {

constexpr std::uint16_t kToday = kMergeDay.Value;
constexpr PackedDate kStoredDay = MakePackedDate(1989, 11, 3);

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every screen row from the first to the last that is not blank.
std::string ScreenText(const Console& con) {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += ScreenRow(con, row) + "\n";
  return text;
}

// Three contacts as a phone exports them: one already in the store, one
// new with a last name too long for its field and a character code page
// 437 lacks, and one with nothing to file it under.
const std::string kPhoneExport =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "N:Smith;John;;;\r\n"
    "FN:John Smith\r\n"
    "TEL;TYPE=CELL:+41 44 123 45 67\r\n"
    "NOTE:card B\r\n"
    "REV:1989-05-01T10:00:00Z\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "N:Wolfeschlegelsteinhausenbergerdorff;Hubert;;;\r\n"
    "TEL;TYPE=WORK:0041 44 987 65 43\r\n"
    "NOTE:likes \xE2\x98\x95\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "NOTE:who is this?\r\n"
    "END:VCARD\r\n";

class ContactMergeTest : public MergeTest {};

TEST_F(ContactMergeTest, VcardContactsAreMergedAskedAboutAndReported) {
  MakeTarget({{"Smith", "John", "card A", kStoredDay}});
  WriteText("contacts.VCF", kPhoneExport);
  device.Key('b');  // the file's Smith replaces the stored one

  EXPECT_EQ(Run({"contacts.VCF"}), 0);

  EXPECT_EQ(device.KeysLeft(), 0u) << "the dialogue was not shown";
  const std::vector<StoredCard> expected = {
      {"Smith", "John", "card B", kToday},
      {"Wolfeschlegelsteinhausenber", "Hubert", "likes ?", kToday}};
  EXPECT_EQ(CardsInStore(), expected);
  ExpectPacked(2);
  const std::string screen = ScreenText(con);
  EXPECT_NE(screen.find("QDMERGE completed."), std::string::npos) << screen;
  EXPECT_NE(screen.find("1 contact without a name passed over, at line 15"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("1 card lost text"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Wolfeschlegelsteinhausenber, Hubert: cut L Name; replaced Notes"),
            std::string::npos)
      << screen;
}

TEST_F(ContactMergeTest, OptionISkipsDuplicatesWithoutAsking) {
  MakeTarget({{"Smith", "John", "card A", kStoredDay}});
  WriteText("contacts.vcf", kPhoneExport);
  EXPECT_EQ(Run({"contacts.vcf", "i"}), 0);
  const std::vector<StoredCard> expected = {
      {"Smith", "John", "card A", kStoredDay.Value},
      {"Wolfeschlegelsteinhausenber", "Hubert", "likes ?", kToday}};
  EXPECT_EQ(CardsInStore(), expected);
}

// Contacts of the same file are duplicates of those merged before them,
// however many came in between: a shorter first name that begins a merged
// one's, and the same names again.
const std::string kRepeatedNames = [] {
  std::string text;
  auto contact = [&text](const std::string& last, const std::string& first,
                         const std::string& note) {
    text += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + last + ";" + first + ";;;\r\nNOTE:" + note +
            "\r\nEND:VCARD\r\n";
  };
  contact("Smith", "John", "first");
  for (int i = 0; i < 40; ++i)
    contact("Baker" + std::string(1, static_cast<char>('a' + i % 26)), "Ann" + std::to_string(i),
            "between");
  contact("Smith", "Jo", "shorter");
  contact("Smith", "John", "again");
  return text;
}();

std::vector<StoredCard> SmithsIn(const std::vector<StoredCard>& cards) {
  std::vector<StoredCard> smiths;
  for (const StoredCard& card : cards) {
    if (card.Last == "Smith") smiths.push_back(card);
  }
  return smiths;
}

TEST_F(ContactMergeTest, ContactsOfTheSameFileAreDuplicatesOfThoseBefore) {
  MakeTarget({});
  WriteText("contacts.vcf", kRepeatedNames);
  device.Key(kKeyEnter);  // Jo beside John
  device.Key('a');        // the second John is not added
  EXPECT_EQ(Run({"contacts.vcf"}), 0);
  EXPECT_EQ(device.KeysLeft(), 0u) << "a dialogue was not shown";
  const std::vector<StoredCard> cards = CardsInStore();
  EXPECT_EQ(cards.size(), 42u);
  EXPECT_EQ(SmithsIn(cards), (std::vector<StoredCard>{{"Smith", "Jo", "shorter", kToday},
                                                      {"Smith", "John", "first", kToday}}));
}

TEST_F(ContactMergeTest, OptionISkipsDuplicatesOfContactsMergedBefore) {
  MakeTarget({});
  WriteText("contacts.vcf", kRepeatedNames);
  EXPECT_EQ(Run({"contacts.vcf", "i"}), 0);
  const std::vector<StoredCard> cards = CardsInStore();
  EXPECT_EQ(cards.size(), 41u);
  EXPECT_EQ(SmithsIn(cards), (std::vector<StoredCard>{{"Smith", "John", "first", kToday}}));
  ExpectPacked(41);
}

// With d, a contact's REV decides; one without REV passes.
TEST_F(ContactMergeTest, OptionDReadsTheRevisionDate) {
  MakeTarget({});
  WriteText("contacts.vcf",
            "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Old;Otto;;;\r\nREV:19800501T000000Z\r\n"
            "END:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:4.0\r\nN:New;Nina;;;\r\nREV:19890601T000000Z\r\n"
            "END:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Plain;Paul;;;\r\nEND:VCARD\r\n");
  EXPECT_EQ(Run({"contacts.vcf", "/d=4/1/89"}), 0);
  const std::vector<StoredCard> expected = {{"New", "Nina", "", kToday},
                                            {"Plain", "Paul", "", kToday}};
  EXPECT_EQ(CardsInStore(), expected);
}

TEST_F(ContactMergeTest, CsvWithQuotedCommaAndLineBreak) {
  MakeTarget({});
  WriteText("book.Csv",
            "First Name,Last Name,Mobile Phone,Notes\r\n"
            "Ann,\"Adams, Jr.\",079 555 12 12,\"two\r\nlines\"\r\n"
            "Bob,Baker,,\r\n");
  EXPECT_EQ(Run({"book.Csv"}), 0);
  const std::vector<StoredCard> expected = {{"Adams, Jr.", "Ann", "two", kToday},
                                            {"Baker", "Bob", "", kToday}};
  EXPECT_EQ(CardsInStore(), expected);
}

// Contacts with no name but an address or a number are kept under "(no
// name)", each of them, with or without option i: a key that names nobody
// makes no duplicate. A contact with nothing to tell it by is passed over.
class NamelessMergeTest : public ContactMergeTest,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(NamelessMergeTest, ContactsWithoutANameAreFiledUnderNoName) {
  MakeTarget({{"(no name)", "", "stored before", kStoredDay}});
  WriteText("numbers.csv",
            "First Name,Last Name,E-mail Address,Mobile Phone,Notes\r\n"
            ",,who@example.com,,\r\n"
            ",,,555-0002,\r\n"
            ",,,555-0003,\r\n"
            ",,,,just a note\r\n");
  std::vector<std::string> args = {"numbers.csv"};
  if (*GetParam()) args.emplace_back(GetParam());

  EXPECT_EQ(Run(args), 0);

  EXPECT_EQ(device.KeysLeft(), 0u);
  std::vector<std::string> notes;
  for (const StoredCard& card : CardsInStore()) {
    EXPECT_EQ(card.Last, "(no name)");
    notes.push_back(card.Note);
  }
  std::sort(notes.begin(), notes.end());
  EXPECT_EQ(notes, (std::vector<std::string>{"E-mail: who@example.com", "Phone: 555-0002 (cell)",
                                             "Phone: 555-0003 (cell)", "stored before"}));
  const std::string screen = ScreenText(con);
  EXPECT_NE(screen.find("3 contacts without a name filed under \"(no name)\""), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("1 contact without a name passed over, at line 5"), std::string::npos)
      << screen;
}

INSTANTIATE_TEST_SUITE_P(Options, NamelessMergeTest, ::testing::Values("", "i"));

// The host's files, each handle as the host opens it, but mapping for
// reading as set: not at all (read into a buffer), or mapped and then cut
// to cut_to bytes behind the reader's back.
class MappingFileSystem : public ForwardingFileSystem {
 public:
  enum class Mapping { None, Mapped, CutShorter };
  MappingFileSystem(Mapping mapping, std::int64_t cut_to) : mapping_(mapping), cut_to_(cut_to) {}

  std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode, int* error) override {
    std::unique_ptr<FileHandle> file = Inner().Open(path, mode, error);
    if (!file) return file;
    return std::make_unique<Handle>(std::move(file), path, mapping_, cut_to_);
  }

 private:
  class Handle : public FileHandle {
   public:
    Handle(std::unique_ptr<FileHandle> file, std::string path, Mapping mapping, std::int64_t cut_to)
        : file_(std::move(file)), path_(std::move(path)), mapping_(mapping), cut_to_(cut_to) {}
    IoResult ReadAt(std::int64_t pos, std::span<std::uint8_t> buf) override {
      return file_->ReadAt(pos, buf);
    }
    IoResult WriteAt(std::int64_t pos, std::span<const std::uint8_t> bytes) override {
      return file_->WriteAt(pos, bytes);
    }
    std::int64_t Size(int* error) override { return file_->Size(error); }
    int Sync() override { return file_->Sync(); }
    int SetMode(int mode) override { return file_->SetMode(mode); }
    int Close() override { return file_->Close(); }
    int MapForReading(std::int64_t length, FileMapping& mapping) override {
      if (mapping_ == Mapping::None) return ENOSYS;
      const int mapped = file_->MapForReading(length, mapping);
      if (mapped == 0 && mapping_ == Mapping::CutShorter) {
        EXPECT_EQ(::truncate(path_.c_str(), cut_to_), 0);
      }
      return mapped;
    }

   private:
    std::unique_ptr<FileHandle> file_;
    std::string path_;
    Mapping mapping_;
    std::int64_t cut_to_;
  };

  Mapping mapping_;
  std::int64_t cut_to_;
};

// A contact file is read mapped where it can be and into a buffer where it
// cannot, with the same contacts either way; one cut shorter while it is
// read is refused, nothing of it kept.
TEST_F(ContactMergeTest, ContactFilesReadMappedOrNotAlike) {
  std::string text;
  for (int i = 0; i < 300; ++i) {
    text += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Name" + std::to_string(i) +
            ";Ann;;;\r\nTEL;TYPE=CELL:555 " + std::to_string(i) + "\r\nEND:VCARD\r\n";
  }
  text += "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:nobody\r\nEND:VCARD\r\n";
  WriteText("book.vcf", text);
  ASSERT_GT(text.size(), 4u * 4096);
  std::vector<std::vector<std::uint8_t>> cards[2];
  ContactSource sources[2];
  for (int mapped = 0; mapped < 2; ++mapped) {
    MappingFileSystem fs(
        mapped ? MappingFileSystem::Mapping::Mapped : MappingFileSystem::Mapping::None, 0);
    EXPECT_EQ(LoadContactFile(fs, "book.vcf", ContactFormat::Vcard, sources[mapped]), "");
    for (std::size_t i = 0; i < sources[mapped].Contacts.size(); ++i) {
      const PackedCard packed = EncodeCard(KeptCard(sources[mapped], i));
      cards[mapped].emplace_back(packed.Record().begin(), packed.Record().end());
    }
  }
  EXPECT_EQ(cards[0].size(), 300u);
  EXPECT_EQ(cards[1], cards[0]);
  EXPECT_EQ(sources[1].Nameless, sources[0].Nameless);
  EXPECT_EQ(sources[1].Problems, sources[0].Problems);

  MappingFileSystem cutting(MappingFileSystem::Mapping::CutShorter, 100);
  ContactSource cut;
  EXPECT_EQ(LoadContactFile(cutting, "book.vcf", ContactFormat::Vcard, cut),
            "Cannot read book.vcf (it was cut shorter while it was read)");
  EXPECT_TRUE(cut.Contacts.empty());
  EXPECT_TRUE(cut.Blocks.empty());
  EXPECT_TRUE(cut.Nameless.empty());
}

// A file that is not there, or not a regular file, is refused before the
// store is touched.
TEST_F(ContactMergeTest, OnlyRegularFilesAreRead) {
  ASSERT_EQ(mkfifo("pipe.vcf", 0600), 0);
  // Were the pipe opened, the test would wait for a writer: ended instead.
  alarm(60);
  for (const std::string name : {"missing.vcf", "folder.vcf", "pipe.vcf"}) {
    SCOPED_TRACE(name);
    if (name == "folder.vcf") dir.MakeDir(name);
    EXPECT_EQ(Run({name}), 1);
    EXPECT_NE(ScreenText(con).find("ERROR -- Cannot open " + name), std::string::npos);
    EXPECT_FALSE(Exists(kDataFileName));
  }
  alarm(0);
}

CardRecord FullCard(const std::string& last, const std::string& first) {
  CardRecord card = MakeCard(last, first, "first note");
  card.CareOf = "c/o Caf\x82 Z\x81rich, Inc.";
  card.Address1 =
      "Stra\xE1"
      "e 1; Hof";
  card.Address2 = "Postfach 12";
  card.City = "Z\x81rich";
  card.State = "ZH";
  card.Zip = "8001";
  card.Phones[0].Number = "+41 44 123 45 67";
  card.Phones[0].Label = "home";
  card.Phones[2].Number = "555-0101";
  card.Phones[2].Label = "a,b;c\"d";
  card.Notes[3] = "  indented  ";
  card.Notes[6] = "last \\n line";
  return card;
}

std::string Texts(const CardRecord& card) {
  std::string out;
  for (int i = 0; i < kTextFieldCount; ++i) {
    out += std::string(CardTextView(card, StoredField(i))) + "|";
  }
  return out;
}

std::vector<std::string> StoreTexts() {
  Store store(HostFileSystem());
  OpenStore(store, kDataFileName, kIndexFileName);
  std::vector<std::string> texts;
  CardRecord card;
  FirstCard(store, card);
  for (std::int32_t i = 0; i < EntryCount(store.Index()); ++i) {
    texts.push_back(Texts(card));
    NextCard(store, card);
  }
  CloseStore(store);
  return texts;
}

// Cards written out in either format and merged into an empty store come
// back field for field.
TEST_F(ContactMergeTest, ExportedCardsMergeBackIntoAnEmptyStore) {
  const std::vector<CardRecord> cards = {FullCard("Adams", "Ann"), FullCard("M\x81ller", "Ren\x82"),
                                         MakeCard("Zed")};
  std::vector<std::string> want;
  for (const CardRecord& c : cards) want.push_back(Texts(c));
  for (const std::string name : {"all.vcf", "all.csv"}) {
    SCOPED_TRACE(name);
    TempDir fresh;
    WriteText(name, name == "all.vcf" ? WriteVcards(cards) : WriteCsvCards(cards));
    EXPECT_EQ(Run({name}), 0);
    EXPECT_EQ(StoreTexts(), want);
    EXPECT_EQ(ScreenText(con).find("lost text"), std::string::npos) << ScreenText(con);
  }
}

// A report longer than the screen is paged below "QDMERGE completed.", so
// that neither it nor any line of the report scrolls out of view.
TEST_F(ContactMergeTest, LongReportIsPagedBelowTheCompletedLine) {
  MakeTarget({});
  std::string csv = "First Name,Last Name,Notes\r\n";
  for (int i = 0; i < 40; ++i) csv += ",,a note\r\n";
  for (int i = 0; i < 30; ++i) {
    csv += "Ann," + std::to_string(i + 10) + "Wolfeschlegelsteinhausenbergerdorff,\r\n";
  }
  WriteText("long.csv", csv);
  device.Key(kKeyEnter);

  EXPECT_EQ(Run({"long.csv"}), 0);

  EXPECT_EQ(device.KeysLeft(), 0u) << "two pages, one wait";
  EXPECT_EQ(CardsInStore().size(), 30u);
  // The first page, as it waited for the key.
  const std::vector<std::string>* first = nullptr;
  for (const auto& screen : device.Screens) {
    if (screen[24].starts_with("Press any key for more")) first = &screen;
  }
  ASSERT_NE(first, nullptr) << ScreenText(con);
  EXPECT_EQ((*first)[0].substr(0, 19), "QDMERGE completed. ");
  EXPECT_TRUE((*first)[1].starts_with("40 contacts without a name passed over, at line 2, 3, "))
      << (*first)[1];
  // The long line goes on in the rows below it, indented.
  EXPECT_TRUE((*first)[2].starts_with("    ")) << (*first)[2];
  // The last page: the completed line still on top, row 25 left blank.
  EXPECT_EQ(ScreenRow(con, 1).substr(0, 19), "QDMERGE completed. ");
  EXPECT_NE(ScreenText(con).find("39Wolfeschlegelsteinhausen"), std::string::npos)
      << ScreenText(con);
  EXPECT_EQ(ScreenRow(con, 25), Blanks(80));
}

// A card is passed over as nameless only for want of a name: names that
// begin with a blank or spell the hole's word are kept as cards.
TEST(ContactReport, OnlyNamelessContactsArePassedOver) {
  struct Case {
    const char* Last;
    const char* First;
    bool NoName;
    bool Kept;
  };
  constexpr Case cases[] = {
      {"Roe", "Jo", false, true}, {" **FREE**", "", false, true}, {" **free**", "", false, true},
      {" x", "", false, true},    {"", "", false, true},          {"Roe", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Last);
    ContactSource source;
    source.Budget = BudgetFor(0);
    ImportedContact contact;
    contact.Card = MakeCard(c.Last, c.First);
    contact.NoName = c.NoName;
    contact.Line = 7;
    KeepContact(source, std::move(contact));
    EXPECT_EQ(source.Contacts.size(), c.Kept ? 1u : 0u);
    EXPECT_EQ(source.Nameless, c.Kept ? std::vector<int>{} : std::vector<int>{7});
  }
}

// However many contacts lose text or have no name, every one is counted
// and the report stays bounded.
TEST(ContactReport, CountsEveryContactAndNamesABoundedNumber) {
  ContactSource source;
  source.FileName = "big.vcf";
  source.Budget = BudgetFor(0);
  for (int i = 0; i < 1500; ++i) {
    ImportedContact contact;
    contact.Card = MakeCard("Name" + std::to_string(i));
    contact.Losses.push_back({"Notes", LossKind::Cut});
    KeepContact(source, std::move(contact));
    source.LostText.push_back(static_cast<std::size_t>(i));
    ImportedContact nameless;
    nameless.NoName = true;
    nameless.Line = i + 1;
    KeepContact(source, std::move(nameless));
  }
  const std::vector<std::string> lines = ContactReport(source);
  ASSERT_EQ(lines.size(), 1u + 1u + 1000u + 1u);
  EXPECT_TRUE(lines[0].starts_with("1500 contacts without a name passed over, at line 1, 2, "));
  EXPECT_TRUE(lines[0].ends_with(", 100 and 1400 more")) << lines[0];
  EXPECT_EQ(lines[1], "1500 cards lost text (cut to fit, or characters shown as \"?\"):");
  EXPECT_EQ(lines[2], "  Name0: cut Notes");
  EXPECT_EQ(lines.back(), "  ... and 500 more");
}

// A number kept longer than the card shows is named apart from the text
// that was lost.
TEST(ContactReport, NamesTheNumbersKeptLongerThanTheCardShows) {
  ContactSource source;
  source.FileName = "phone.vcf";
  source.Budget = BudgetFor(0);
  ImportedContact both;
  both.Card = MakeCard("Smith", "Ann");
  both.Losses = {
      {"Phone 1", LossKind::Long}, {"Notes", LossKind::Cut}, {"Phone 3", LossKind::Long}};
  ImportedContact one;
  one.Card = MakeCard("Jones");
  one.Losses = {{"Phone 2", LossKind::Long}};
  KeepContact(source, std::move(both));
  KeepContact(source, std::move(one));
  MergeSource merge = SourceOf(source);
  SourceEntry entry;
  while (merge.NextEntry(entry)) merge.ReadCard(entry);
  EXPECT_EQ(ContactReport(source),
            (std::vector<std::string>{
                "1 card lost text (cut to fit, or characters shown as \"?\"):",
                "  Smith, Ann: cut Notes",
                "2 cards keep a telephone number longer than the 14 cells the card shows:",
                "  Smith, Ann: Phone 1, Phone 3",
                "  Jones: Phone 2",
            }));
}

TEST(ContactFormat, KnownByTheExtensionInAnyCase) {
  EXPECT_EQ(ContactFormatOf("a.vcf"), ContactFormat::Vcard);
  EXPECT_EQ(ContactFormatOf("dir/A.VCF"), ContactFormat::Vcard);
  EXPECT_EQ(ContactFormatOf("a.Csv"), ContactFormat::Csv);
  EXPECT_EQ(ContactFormatOf("OLD"), ContactFormat::None);
  EXPECT_EQ(ContactFormatOf("vcf"), ContactFormat::None);
  EXPECT_EQ(ContactFormatOf("a.csv.bak"), ContactFormat::None);
}

// Into a store that held no card, the merge looks a contact up as a
// duplicate only when a card merged before shares its last-name part; the
// cards kept are those of the same merge into a store that held a card
// already (every contact looked up), that card aside.
TEST_F(ContactMergeTest, OptionIIntoAnEmptyStoreKeepsWhatLookingUpEveryContactKeeps) {
  const std::string kLong = "Abcdefghijklmno";  // fills the last-name part
  struct Contact {
    std::string Last, First;
  };
  const std::vector<Contact> contacts = {
      {"Smith", "John"},
      {"Smith", "Jo"},
      {"Smith", ""},
      {"Smith", "Johnny"},
      {"smith", "john"},
      {"Jones", ""},
      {"Jones", "Al"},
      {kLong, "Kim"},
      {kLong + "p", "Kim"},
      {kLong + "q", "Kimberly"},
      {kLong.substr(0, 14), "Kim"},
      {"\xC3\xA9mile", "Zola"},
      {"\xC3\x89MILE", "zo"},
      {"Baker", "Ann"},
      {"Baker", "Ann"},
      {"Bakers", "Ann"},
      {"", "Solo"},
      {"", "Sol"},
  };
  std::string text;
  for (const Contact& c : contacts) {
    text += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + c.Last + ";" + c.First +
            ";;;\r\nNOTE:n\r\nEND:VCARD\r\n";
  }
  WriteText("contacts.vcf", text);
  std::vector<std::vector<StoredCard>> results;
  for (bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "empty store" : "store with a card");
    std::filesystem::remove(kDataFileName);
    std::filesystem::remove(kIndexFileName);
    MakeTarget(empty ? std::vector<SeedCard>{} : std::vector<SeedCard>{{"Zzzz", "Other"}});
    Store target{HostFileSystem()};
    Merger run_merger{target, con};
    run_merger.Arguments = {"contacts.vcf", "i"};
    int code = -1;
    EXPECT_TRUE(RunsToScriptEnd(con, [&] { code = RunQdmerge(run_merger); }));
    EXPECT_EQ(code, 0);
    std::vector<StoredCard> cards = CardsInStore();
    std::erase_if(cards, [](const StoredCard& c) { return c.Last == "Zzzz"; });
    results.push_back(cards);
  }
  EXPECT_EQ(results[0], results[1]);
  // Each key once; a shorter first name after a longer one, a last name
  // alone after the same one with a first name, and a last name cut to the
  // same fifteen letters are left out.
  EXPECT_EQ(results[0].size(), 13u);
}

}  // namespace
}  // namespace qdex::test
