// Pages made straight from the data file's mapped bytes print exactly what
// pages of decoded cards print (a file system that cannot map the file
// gives those), damaged records included; and a file cut short under a
// print is a read error, never text made of the lost bytes.

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc_error.h"
#include "store/card_walk.h"
#include "tests/print/print_fixture.h"
#include "tests/support/faulty_file_system.h"

namespace qdex::test {
namespace {

// What is done to a card's record once it is stored.
using Damage = std::function<void(std::vector<std::uint8_t>&)>;

// Field separators from the n-th on become letters: the fields run together
// past their capacities, and, for the last record of the file, on to its end.
Damage SeparatorsToLetters(int from) {
  return [from](std::vector<std::uint8_t>& bytes) {
    int seen = 0;
    for (std::uint8_t& b : bytes) {
      if ((b == kFieldSeparator && seen++ >= from) || (b == kRecordEnd && seen > from)) b = 'q';
    }
  };
}

// One separator taken out: every later field one place early, the date read
// from the wrong bytes.
Damage DropSeparator(int n) {
  return [n](std::vector<std::uint8_t>& bytes) {
    int seen = 0;
    for (auto it = bytes.begin(); it != bytes.end(); ++it) {
      if (*it == kFieldSeparator && seen++ == n) {
        bytes.erase(it);
        bytes.push_back('z');  // the record keeps its length
        return;
      }
    }
  };
}

CardRecord FullCard(const std::string& last, int n) {
  CardRecord card = MakeCard(last, "First" + std::to_string(n), "note " + std::to_string(n));
  card.CareOf = std::string(27, 'c');
  card.Address1 = std::to_string(n) + " Long Road";
  card.Address2 = n % 2 == 0 ? "" : "Flat " + std::to_string(n);
  card.City = std::string(18, 'C');
  card.State = "ST";
  card.Zip = std::string(10, '9');
  for (int k = 0; k < kPhoneCount; ++k) {
    card.Phones[static_cast<std::size_t>(k)] = {
        FixedText<21>(std::string(21, '5')),
        FixedText<10>(k == 2 ? "" : "label" + std::to_string(k))};
  }
  for (int j = 1; j < kNoteLines; ++j) {
    card.Notes[static_cast<std::size_t>(j)] = std::string(static_cast<std::size_t>(j * 5), 'n');
  }
  card.Date = MakePackedDate(2020, 1 + n % 12, 1 + n % 28);
  return card;
}

struct DamagedCard {
  CardRecord Card;
  Damage Harm;  // empty: the record stays whole
};

// Cards under several letters (a group spans pages), accented and blank
// names, each kind of damaged record; the last one added lies at the end
// of the file and runs into it.
std::vector<DamagedCard> AwkwardCards() {
  std::vector<DamagedCard> cards;
  for (int n = 0; n < 30; ++n) {
    const std::string last =
        std::string(1, static_cast<char>('A' + n % 4)) + "name" + std::to_string(n);
    cards.push_back({FullCard(last, n), {}});
  }
  cards.push_back({FullCard(std::string(27, 'S'), 40), {}});
  cards.push_back({FullCard("\x81"
                            "ber",
                            41),
                   {}});  // u with diaeresis in the card code page
  cards.push_back({FullCard("", 42), {}});
  cards.push_back({FullCard("Bdropped", 43), DropSeparator(0)});
  cards.push_back({FullCard("Bphone", 44), DropSeparator(9)});
  cards.push_back({FullCard("Cmerged", 45), SeparatorsToLetters(1)});
  cards.push_back({FullCard("Anotes", 46), SeparatorsToLetters(17)});
  cards.push_back({FullCard("Dlast", 47), SeparatorsToLetters(3)});
  return cards;
}

// The options of a run: the layout and its page, with several cards a page.
PrintOptionSet OptionsFor(int format) {
  PrintOptionSet options{};
  options.PrintFormat = static_cast<std::int16_t>(format);
  options.CardsPerPage = 5;
  options.DividingLines = 1;
  options.EmptyCardTreatment = 1;
  options.InitialLetterAtTop = 1;
  options.PagesPerForm = 2;
  options.BlankLinesBetweenPages = 1;
  return options;
}

enum class Selection { Full, KeySearchAll, KeySearchTag, LetterGroup, LetterGroupSince };

struct WalkPrintCase {
  const char* Name;
  Selection Pick;
  int Format;
  const char* Holds;  // a text that the print must hold
};

class WalkPrintTest : public ::testing::TestWithParam<WalkPrintCase> {
 protected:
  void SetUp() override {
    Store seed(HostFileSystem());
    OpenStore(seed, kDataFileName, kIndexFileName);
    for (const DamagedCard& d : AwkwardCards()) {
      CardRecord card = d.Card;
      AddCard(seed, card);
      card.Date = d.Card.Date;
      const PackedCard packed = EncodeCard(card);
      std::vector<std::uint8_t> bytes(packed.Record().begin(), packed.Record().end());
      if (d.Harm) d.Harm(bytes);
      WriteRecordBytes(seed, seed.Index().CurrentEntry().Pos, bytes);
    }
    CloseStore(seed);
  }

  // The bytes one selection prints with the pair opened on files.
  std::string PrintOn(FileSystem& files, const WalkPrintCase& c) {
    HeadlessConsole device;
    Console con{device};
    Store store{files};
    PrintRun run{store, con};
    std::string printed;
    InitScreen(con);
    OpenStore(store, kDataFileName, kIndexFileName);
    run.Settings = store.Header();
    run.Settings.PrintOptions = OptionsFor(c.Format);
    FillBlankForm(run.BlankForm);
    run.Codes = run.Settings.PrinterCodes;
    run.PrintFile = std::make_unique<MemoryPrinter>(printed);
    run.PrintFileDevice = "PRN";
    switch (c.Pick) {
      case Selection::Full:
        device.Key(kKeyEnter);
        FullDirectoryPrint(run);
        break;
      case Selection::KeySearchAll:
        device.Key(kKeyEnter);
        KeySearchPrint(run);
        break;
      case Selection::KeySearchTag:
        device.Type("q").Key(kKeyEnter);
        KeySearchPrint(run);
        break;
      case Selection::LetterGroup:
        for (char letter : std::string("ABCDS")) PrintLetterGroup(run, letter);
        break;
      case Selection::LetterGroupSince:
        for (char letter : std::string("ABCD")) {
          PrintLetterGroupSince(run, letter, MakePackedDate(2020, 6, 1));
        }
        break;
    }
    FlushPrintFile(run);
    CloseStore(store);
    return printed;
  }

  TempDir dir;
};

TEST_P(WalkPrintTest, MappedBytesPrintAsDecodedCards) {
  FaultyFileSystem unmappable;
  const std::string decoded = PrintOn(unmappable, GetParam());
  const std::string mapped = PrintOn(HostFileSystem(), GetParam());
  EXPECT_NE(decoded.find(GetParam().Holds), std::string::npos) << GetParam().Name;
  EXPECT_PRINTED(decoded, mapped);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, WalkPrintTest,
    ::testing::Values(WalkPrintCase{"FullBook", Selection::Full, 1, "First42"},
                      WalkPrintCase{"FullCard", Selection::Full, 2, "First41"},
                      WalkPrintCase{"FullLabel", Selection::Full, 3, "First40"},
                      WalkPrintCase{"KeySearchAllBook", Selection::KeySearchAll, 1, "First42"},
                      WalkPrintCase{"KeySearchAllLabel", Selection::KeySearchAll, 3, "First29"},
                      WalkPrintCase{"KeySearchTagCard", Selection::KeySearchTag, 2, "CMERGED"},
                      WalkPrintCase{"KeySearchTagBook", Selection::KeySearchTag, 1, "CMERGED"},
                      WalkPrintCase{"GroupsCard", Selection::LetterGroup, 2, "First29"},
                      WalkPrintCase{"GroupsSinceBook", Selection::LetterGroupSince, 1, "First6"}),
    [](const ::testing::TestParamInfo<WalkPrintCase>& param) { return param.param.Name; });

// A print command that cuts the data file short when it is handed its first
// block, as another program might meanwhile.
class CuttingPrinter : public MemoryPrinter {
 public:
  CuttingPrinter(std::string& sink, std::string path)
      : MemoryPrinter(sink), path_(std::move(path)) {}
  int Write(std::span<const std::uint8_t> bytes, std::size_t* taken) override {
    if (!cut_) {
      EXPECT_EQ(::truncate(path_.c_str(), 4096), 0);
      cut_ = true;
    }
    return MemoryPrinter::Write(bytes, taken);
  }

 private:
  std::string path_;
  bool cut_ = false;
};

class CutPrintTest : public PrintTest {};

// The first block goes out in the middle of a page; the file is cut then,
// and the rest of that page would be made of the lost bytes.
TEST_F(CutPrintTest, FileCutShortDuringAPrintIsAReadError) {
  std::vector<CardRecord> cards;
  for (int n = 0; n < 2000; ++n) cards.push_back(FullCard("Name" + std::to_string(n), n));
  SeedCards(cards);
  OpenPrint();
  Options() = OptionsFor(1);
  run.PrintFile = std::make_unique<CuttingPrinter>(printed, store.DataPath());
  device.Key(kKeyEnter);
  try {
    FullDirectoryPrint(run);
    FAIL() << "the print went on past the end of the file";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Code, kErrDiskRead);
    EXPECT_EQ(error.Place, "ReadCard");
  }
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed.find('\0'), std::string::npos);
  FlushPrintFile(run);  // what was left to go out
  EXPECT_EQ(printed.find('\0'), std::string::npos);
}

}  // namespace
}  // namespace qdex::test
