// A fresh QDXP for each test: a temporary directory made current, a
// headless console, the store and the print run, its printed bytes kept in
// memory; cards seeded before QDXP opens the pair; expected bytes read from
// the hand-written files of golden/.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "print/print.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "tests/support/cards.h"
#include "tests/support/headless_console.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {

class MemoryPrinter : public PrinterOutput {
 public:
  explicit MemoryPrinter(std::string& sink) : sink_(sink) {}
  int Write(std::span<const std::uint8_t> bytes, std::size_t* taken) override {
    sink_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    *taken = bytes.size();
    return 0;
  }
  void WaitForRoom(int) override {}
  std::size_t Unread() override { return 0; }
  std::optional<PrinterStatus> EndedEarly() override { return std::nullopt; }
  PrinterStatus Close(int* error) override {
    *error = 0;
    return {};
  }

 private:
  std::string& sink_;
};

// Today as the date line of a page shows it, worked out here on its own:
// month/day/four-digit year, right-aligned in 64.
inline std::string TodayLine() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::ostringstream text;
  text << local.tm_mon + 1 << '/' << local.tm_mday << '/' << local.tm_year + 1900;
  std::string date = text.str();
  return std::string(64 - date.size(), ' ') + date;
}

// The bytes a golden file stands for (see golden/README); with plain, the
// same print as plain UTF-8 text: the printer codes (the defaults: <ESC>
// and the character after it, <SO>, <SI>) left out, the card characters
// the goldens use as their UTF-8 (<8F> Å, <90> É, <94> ö), line ends and
// form feeds as they are.
inline std::string ReadGolden(const std::string& name, bool plain) {
  const std::filesystem::path path =
      std::filesystem::path(QDEX_SOURCE_DIR) / "tests" / "print" / "golden" / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::string bytes;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    bool line_end = line.back() == '$';
    if (line_end) line.pop_back();
    if (line == "@TODAY@") line = TodayLine();
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '{') {
        std::size_t close = line.find('}', i);
        std::string inside = line.substr(i + 1, close - i - 1);
        std::size_t digits = inside.find_first_not_of("0123456789");
        char fill = digits == std::string::npos ? ' ' : inside[digits];
        bytes.append(std::stoul(inside.substr(0, digits)), fill);
        i = close;
      } else if (line[i] == '<') {
        std::size_t close = line.find('>', i);
        std::string code = line.substr(i + 1, close - i - 1);
        if (plain && code == "ESC")
          ++close;  // the code's second byte goes too
        else if (plain && (code == "SO" || code == "SI"))
          ;
        else if (plain && code == "8F")
          bytes += "\xC3\x85";
        else if (plain && code == "90")
          bytes += "\xC3\x89";
        else if (plain && code == "94")
          bytes += "\xC3\xB6";
        else if (plain && code.size() == 2 && code != "FF" && code != "CR")
          ADD_FAILURE() << "no UTF-8 written down for <" << code << "> in " << name;
        else if (code == "ESC")
          bytes.push_back('\x1B');
        else if (code == "SO")
          bytes.push_back('\x0E');
        else if (code == "SI")
          bytes.push_back('\x0F');
        else if (code == "FF")
          bytes.push_back('\x0C');
        else if (code == "CR")
          bytes.push_back('\r');
        else if (code.size() == 2 && std::isxdigit(static_cast<unsigned char>(code[0])) &&
                 std::isxdigit(static_cast<unsigned char>(code[1])))
          bytes.push_back(static_cast<char>(std::stoi(code, nullptr, 16)));
        else
          ADD_FAILURE() << "unknown code <" << code << "> in " << name;
        i = close;
      } else {
        bytes.push_back(line[i]);
      }
    }
    if (line_end) bytes += "\r\n";
  }
  return bytes;
}

inline std::string GoldenBytes(const std::string& name) { return ReadGolden(name, false); }
inline std::string GoldenText(const std::string& name) { return ReadGolden(name, true); }

// Printed bytes made readable for a failure message: one line per line,
// control bytes as <hex>.
inline std::string Readable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\n') {
      out += "$\n";
    } else if (c == '\r') {
      continue;
    } else if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Compared readably first (line by line in the failure message), then byte
// for byte (line ends included).
#define EXPECT_PRINTED(expected, actual)                               \
  do {                                                                 \
    const std::string expected_bytes = (expected);                     \
    const std::string actual_bytes = (actual);                         \
    EXPECT_EQ(Readable(expected_bytes), Readable(actual_bytes));       \
    EXPECT_TRUE(expected_bytes == actual_bytes) << "line ends differ"; \
  } while (false)

struct PhoneText {
  const char* Number;
  const char* Label;
};

class PrintTest : public ::testing::Test {
 protected:
  // Cards added to a new pair in the current directory, before QDXP opens
  // it; a card with a Date other than 0 is stored with that date (the shared
  // seeding dates every card today).
  void SeedCards(const std::vector<CardRecord>& cards) {
    Store seed(HostFileSystem());
    OpenStore(seed, kDataFileName, kIndexFileName);
    for (CardRecord card : cards) {
      const PackedDate wanted = card.Date;
      AddCard(seed, card);
      if (wanted.Value != 0) {
        card.Date = wanted;
        PackedCard packed = EncodeCard(card);
        WriteRecordBytes(seed, seed.Index().CurrentEntry().Pos, packed.Record());
      }
    }
    CloseStore(seed);
  }

  // QDXP's start-up without the print device: the printed bytes stay in
  // memory.
  void OpenPrint() {
    InitScreen(con);
    OpenStore(store, kDataFileName, kIndexFileName);
    run.Settings = store.Header();
    FillBlankForm(run.BlankForm);
    run.Codes = run.Settings.PrinterCodes;
    run.PrintFile = std::make_unique<MemoryPrinter>(printed);
    run.PrintFileDevice = "PRN";
  }

  std::string Printed() {
    FlushPrintFile(run);
    return printed;
  }

  PrintOptionSet& Options() { return run.Settings.PrintOptions; }

  // The compact settings of the selection tests: labels, the letter, one
  // card per page, nothing for an empty slot, never a form feed.
  void CompactOptions(int cards_per_page = 1) {
    Options() = PrintOptionSet{3, static_cast<std::int16_t>(cards_per_page), 0, 3, 0, 0, 1};
  }

  void RunUntilKeyWait(const std::function<void()>& body) {
    EXPECT_THROW(body(), ScriptExhausted) << ScreenDump(con);
  }

  TempDir dir;
  ScopedEnv path{"PATH", ""};
  ScopedEnv vmode{"VMODE", ""};
  HeadlessConsole device;
  Console con{device};
  Store store{HostFileSystem()};
  PrintRun run{store, con};
  std::string printed;
};

// The three cards of the layout goldens.
inline std::vector<CardRecord> LayoutCards() {
  CardRecord smith = MakeCard("Smith", "John", "Golf");
  smith.CareOf = "Acme Corp";
  smith.Address1 = "12 Main St";
  smith.Address2 = "Suite 4";
  smith.City = "Springfield";
  smith.State = "IL";
  smith.Zip = "62701";
  smith.Phones[0] = {FixedText<21>("217-555-0101"), FixedText<10>("home")};
  smith.Phones[1] = {FixedText<21>("217-555-0102"), FixedText<10>("work")};
  smith.Phones[3] = {FixedText<21>("555-0199"), FixedText<10>("fax")};
  smith.Notes[1] = "likes tea";
  CardRecord stone = MakeCard("Stone", "Amy", "tennis");
  stone.Address1 = "1 Elm Rd";
  stone.City = "Boston";
  stone.State = "MA";
  stone.Zip = "02108";
  return {smith, MakeCard("Sanders"), stone};
}

}  // namespace qdex::test
