// Keys as the terminals send them: each capability's sequence from the
// terminfo entry goes through ncurses (a pipe as the terminal's input) into
// the decoder that the terminal device uses.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/key_table.h"

// Last: curses defines macros with common names.
#include <curses.h>
#include <term.h>

namespace qdex {
void PrintTo(const KeyStroke& k, std::ostream* os) {
  *os << "{char " << int{k.Char} << ", scan 0x" << std::hex << int{k.Scan} << std::dec << "}";
}
}  // namespace qdex

namespace qdex::test {
namespace {

constexpr KeyStroke Extended(std::uint8_t scan) { return {0, scan}; }

// A terminfo entry opened as a curses screen, reading from a pipe.
class PipeTerminal {
 public:
  explicit PipeTerminal(const char* name) {
    int fds[2];
    if (pipe(fds) != 0) return;
    write_fd_ = fds[1];
    in_ = fdopen(fds[0], "r");
    out_ = std::fopen("/dev/null", "w");
    if (in_ == nullptr || out_ == nullptr) return;
    screen_ = newterm(name, out_, in_);
  }
  ~PipeTerminal() {
    if (screen_ != nullptr) {
      endwin();
      delscreen(screen_);
    }
    if (in_ != nullptr) std::fclose(in_);
    if (out_ != nullptr) std::fclose(out_);
    if (write_fd_ >= 0) close(write_fd_);
  }
  PipeTerminal(const PipeTerminal&) = delete;
  PipeTerminal& operator=(const PipeTerminal&) = delete;

  bool Open() const { return screen_ != nullptr; }
  bool Send(std::string_view bytes) const {
    return write(write_fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

 private:
  int write_fd_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  SCREEN* screen_ = nullptr;
};

// The capability's sequence in the current entry, empty when it lacks it.
std::string Sequence(const char* capability) {
  const char* value = tigetstr(capability);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

std::string Visible(std::string_view bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      text += "\\E";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

struct Entry {
  const char* Name;
  // The Linux console numbers its keys as a VT220 (Shift-F1 to Shift-F10
  // are kf11-kf20); xterm and its descendants add a Shift parameter to the
  // twelve function keys (kf13-kf24).
  bool Vt220Keys;
  // The keys that the entry has no capability for.
  std::set<std::string> Missing;
};

struct Key {
  const char* Name;
  const char* Capability;
  const char* Vt220Capability;  // where it differs
  KeyStroke Expected;
};

void PrintTo(const Entry& entry, std::ostream* os) { *os << entry.Name; }
void PrintTo(const Key& key, std::ostream* os) { *os << key.Name; }

const Entry kEntries[] = {
    {"xterm-256color", false, {}},
    {"tmux-256color", false, {}},
    {"screen-256color",
     false,
     {"Shift-F1", "Shift-F2", "Shift-F3", "Shift-F4", "Shift-F5", "Shift-F6", "Shift-F7",
      "Shift-F8", "Shift-F9", "Shift-F10", "Ctrl-Left", "Ctrl-Right"}},
    {"linux", true, {"Ctrl-Left", "Ctrl-Right"}},
};

const Key kKeys[] = {
    {"F1", "kf1", nullptr, Extended(0x3B)},
    {"F2", "kf2", nullptr, Extended(0x3C)},
    {"F3", "kf3", nullptr, Extended(0x3D)},
    {"F4", "kf4", nullptr, Extended(0x3E)},
    {"F5", "kf5", nullptr, Extended(0x3F)},
    {"F6", "kf6", nullptr, Extended(0x40)},
    {"F7", "kf7", nullptr, Extended(0x41)},
    {"F8", "kf8", nullptr, Extended(0x42)},
    {"F9", "kf9", nullptr, Extended(0x43)},
    {"F10", "kf10", nullptr, Extended(0x44)},
    {"Shift-F1", "kf13", "kf11", Extended(0x54)},
    {"Shift-F2", "kf14", "kf12", Extended(0x55)},
    {"Shift-F3", "kf15", "kf13", Extended(0x56)},
    {"Shift-F4", "kf16", "kf14", Extended(0x57)},
    {"Shift-F5", "kf17", "kf15", Extended(0x58)},
    {"Shift-F6", "kf18", "kf16", Extended(0x59)},
    {"Shift-F7", "kf19", "kf17", Extended(0x5A)},
    {"Shift-F8", "kf20", "kf18", Extended(0x5B)},
    {"Shift-F9", "kf21", "kf19", Extended(0x5C)},
    {"Shift-F10", "kf22", "kf20", Extended(0x5D)},
    {"Shift-Tab", "kcbt", nullptr, Extended(0x0F)},
    {"Up", "kcuu1", nullptr, Extended(0x48)},
    {"Down", "kcud1", nullptr, Extended(0x50)},
    {"Left", "kcub1", nullptr, Extended(0x4B)},
    {"Right", "kcuf1", nullptr, Extended(0x4D)},
    {"Home", "khome", nullptr, Extended(0x47)},
    {"End", "kend", nullptr, Extended(0x4F)},
    {"PgUp", "kpp", nullptr, Extended(0x49)},
    {"PgDn", "knp", nullptr, Extended(0x51)},
    {"Ins", "kich1", nullptr, Extended(0x52)},
    {"Del", "kdch1", nullptr, Extended(0x53)},
    {"Ctrl-Left", "kLFT5", nullptr, Extended(0x73)},
    {"Ctrl-Right", "kRIT5", nullptr, Extended(0x74)},
};

const char* CapabilityOf(const Entry& entry, const Key& key) {
  return entry.Vt220Keys && key.Vt220Capability != nullptr ? key.Vt220Capability : key.Capability;
}

// The keys an entry lacks have no sequence in it, and are keys of the table.
TEST(KeyDecodingMissingKeys, HaveNoSequenceInTheirEntry) {
  for (const Entry& entry : kEntries) {
    PipeTerminal terminal(entry.Name);
    if (!terminal.Open()) continue;  // the decoding test names the entry
    for (const std::string& name : entry.Missing) {
      const Key* key = nullptr;
      for (const Key& k : kKeys) {
        if (k.Name == name) key = &k;
      }
      ASSERT_NE(key, nullptr) << entry.Name << " lists " << name << ", which is no key";
      const char* capability = CapabilityOf(entry, *key);
      EXPECT_EQ(Sequence(capability), "") << entry.Name << " now has " << capability << " for "
                                          << name << ": take it off the missing list";
    }
  }
}

// Every pair of an entry and a key it has.
std::vector<std::tuple<Entry, Key>> KeysOfEntries() {
  std::vector<std::tuple<Entry, Key>> pairs;
  for (const Entry& entry : kEntries) {
    for (const Key& key : kKeys) {
      if (entry.Missing.count(key.Name) == 0) pairs.emplace_back(entry, key);
    }
  }
  return pairs;
}

class KeyDecodingTest : public ::testing::TestWithParam<std::tuple<Entry, Key>> {};

TEST_P(KeyDecodingTest, TerminfoSequenceGivesThePcKey) {
  const auto& [entry, key] = GetParam();
  PipeTerminal terminal(entry.Name);
  if (!terminal.Open()) {
    GTEST_SKIP() << "terminfo entry " << entry.Name << " is not installed (ncurses-term)";
  }
  KeyDecoder decoder = KeyDecoder::ForCurrentScreen();

  const char* capability = CapabilityOf(entry, key);
  const std::string sequence = Sequence(capability);
  ASSERT_FALSE(sequence.empty()) << entry.Name << " lacks " << capability << " for " << key.Name
                                 << ": put it on the missing list";

  ASSERT_TRUE(terminal.Send(sequence));
  KeyInput input = decoder.Read(2000);
  EXPECT_EQ(input.What, KeyInput::Kind::Stroke) << capability << " = " << Visible(sequence);
  EXPECT_EQ(input.Stroke, key.Expected) << capability << " = " << Visible(sequence);
  // The whole sequence made one key: nothing of it is left to read.
  EXPECT_EQ(decoder.Read(0).What, KeyInput::Kind::None) << Visible(sequence);
}

INSTANTIATE_TEST_SUITE_P(AllEntries, KeyDecodingTest, ::testing::ValuesIn(KeysOfEntries()),
                         [](const ::testing::TestParamInfo<std::tuple<Entry, Key>>& param_info) {
                           std::string name = std::string(std::get<0>(param_info.param).Name) +
                                              "_" + std::get<1>(param_info.param).Name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// Plain characters and the sequences that no terminfo entry names.
class TypedInputTest : public ::testing::Test {
 protected:
  struct Case {
    const char* What;
    std::string_view Bytes;
    KeyInput::Kind Kind;
    KeyStroke Expected;
  };

  void SetUp() override {
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }

  // Each case's bytes, sent on their own to a fresh terminal of the entry,
  // give one read of the expected kind and nothing after it.
  static void Check(const char* entry, std::span<const Case> cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.What);
      PipeTerminal terminal(entry);
      if (!terminal.Open()) GTEST_SKIP() << entry << " is not installed";
      KeyDecoder decoder = KeyDecoder::ForCurrentScreen();
      ASSERT_TRUE(terminal.Send(c.Bytes));
      KeyInput input = decoder.Read(2000);
      EXPECT_EQ(input.What, c.Kind);
      if (c.Kind == KeyInput::Kind::Stroke) {
        EXPECT_EQ(input.Stroke, c.Expected);
      }
      EXPECT_EQ(decoder.Read(0).What, KeyInput::Kind::None);
    }
  }
};

TEST_F(TypedInputTest, CharactersBecomePcBytes) {
  using enum KeyInput::Kind;
  const Case cases[] = {
      {"Enter", "\r", Stroke, {13, 0}},
      {"Ctrl-J (Ctrl-Enter)", "\n", Stroke, {10, 0}},
      {"keypad Enter", "\033OM", Stroke, {13, 0}},
      {"Ctrl-Enter, CSI u", "\033[13;5u", Stroke, {10, 0}},
      {"Ctrl-Enter, modifyOtherKeys", "\033[27;5;13~", Stroke, {10, 0}},
      {"Backspace as DEL", "\x7f", Stroke, {8, 0}},
      {"Backspace as ^H", "\b", Stroke, {8, 0}},
      {"Tab", "\t", Stroke, {9, 0}},
      {"lone Esc", "\033", Stroke, {27, 0}},
      {"Ctrl-C is a key", "\x03", Stroke, {3, 0}},
      {"letter", "q", Stroke, {'q', 0}},
      {"e acute", "\xC3\xA9", Stroke, {0x82, 0}},
      {"box line", "\xE2\x94\x80", Stroke, {0xC4, 0}},
      {"pound sign", "\xC2\xA3", Stroke, {0x9C, 0}},
      {"euro sign, not in the PC set", "\xE2\x82\xAC", Stroke, kUnusableCharacter},
      {"Ctrl-Space", std::string_view("\0", 1), Dropped, {}},
  };
  Check("xterm-256color", cases);
}

// tmux sends xterm's modified keys whatever TERM says; under screen-256color,
// whose entry names neither, they still decode, and a sequence no key
// matches is dropped whole instead of being typed into a field.
TEST_F(TypedInputTest, XtermSequencesUnderAnEntryThatLacksThem) {
  using enum KeyInput::Kind;
  const Case cases[] = {
      {"Ctrl-Left", "\033[1;5D", Stroke, {0, 0x73}},
      {"Ctrl-Right", "\033[1;5C", Stroke, {0, 0x74}},
      {"Shift-F10", "\033[21;2~", Stroke, {0, 0x5D}},
      {"Shift-F1", "\033[1;2P", Stroke, {0, 0x54}},
      {"unknown control sequence", "\033[99;7X", Dropped, {}},
      {"unknown SS3 sequence", "\033Oz", Dropped, {}},
  };
  Check("screen-256color", cases);
}

// ESC with a key typed right after it stays two keys, which the console
// then joins as the PC did.
TEST_F(TypedInputTest, EscFollowedByATypedKey) {
  PipeTerminal terminal("xterm-256color");
  ASSERT_TRUE(terminal.Open());
  KeyDecoder decoder = KeyDecoder::ForCurrentScreen();
  ASSERT_TRUE(terminal.Send("\033A"));
  EXPECT_EQ(decoder.Read(2000).Stroke, (KeyStroke{27, 0}));
  EXPECT_EQ(decoder.Read(0).Stroke, (KeyStroke{'A', 0}));
  EXPECT_EQ(decoder.Read(0).What, KeyInput::Kind::None);
}

// Every read of a burst, until nothing is left.
std::vector<KeyStroke> ReadBurst(const PipeTerminal& terminal, std::string_view bytes) {
  KeyDecoder decoder = KeyDecoder::ForCurrentScreen();
  std::vector<KeyStroke> strokes;
  if (!terminal.Send(bytes)) return strokes;
  for (int timeout = 2000; strokes.size() < 32; timeout = 50) {
    KeyInput input = decoder.Read(timeout);
    if (input.What == KeyInput::Kind::None) break;
    if (input.What == KeyInput::Kind::Stroke) strokes.push_back(input.Stroke);
  }
  return strokes;
}

constexpr KeyStroke Char(char c) { return {static_cast<std::uint8_t>(c), 0}; }

// Bytes that are no character give one refused key each and never take the
// keys typed after them along, in a UTF-8 locale and in the plain C locale
// (whose terminals send UTF-8 all the same).
TEST(BurstDecodingTest, BytesThatDoNotDecodeKeepTheKeysAfterThem) {
  const std::vector<KeyStroke> accented = {Char('A'), {0x82, 0}, Char('B'), Char('C'), Char('D')};
  const KeyStroke bad = kUnusableCharacter;
  struct Burst {
    const char* What;
    std::string_view Bytes;
    std::vector<KeyStroke> Expected;
  };
  const Burst bursts[] = {
      {"e acute in a word",
       "A\xC3\xA9"
       "BCD",
       accented},
      {"u umlaut and n tilde", "\xC3\xBC\xC3\xB1", {{0x81, 0}, {0xA4, 0}}},
      {"Latin-1 byte alone",
       "A\xE9"
       "BCD",
       {Char('A'), bad, Char('B'), Char('C'), Char('D')}},
      {"lead byte cut short",
       "A\xC3"
       "BC",
       {Char('A'), bad, Char('B'), Char('C')}},
      {"stray continuation", "\xA9x", {bad, Char('x')}},
      {"overlong slash", "\xC0\xAFz", {bad, bad, Char('z')}},
      {"not in the PC set, then a letter",
       "\xE2\x82\xAC"
       "e",
       {bad, Char('e')}},
      {"cut short before a function key", "\xE2\x82\x1bOP", {bad, {0, 0x3B}}},
  };
  for (const char* locale : {"C.UTF-8", "C"}) {
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;
    for (const Burst& burst : bursts) {
      SCOPED_TRACE(std::string(locale) + ": " + burst.What);
      PipeTerminal terminal("xterm-256color");
      ASSERT_TRUE(terminal.Open());
      EXPECT_EQ(ReadBurst(terminal, burst.Bytes), burst.Expected);
    }
  }
  std::setlocale(LC_ALL, "C");
}

TEST_F(TypedInputTest, NothingTypedIsNothingRead) {
  PipeTerminal terminal("xterm-256color");
  ASSERT_TRUE(terminal.Open());
  KeyDecoder decoder = KeyDecoder::ForCurrentScreen();
  EXPECT_EQ(decoder.Read(0).What, KeyInput::Kind::None);
  ASSERT_TRUE(terminal.Send("ab"));
  EXPECT_EQ(decoder.Read(0).Stroke, (KeyStroke{'a', 0}));
  EXPECT_EQ(decoder.Read(0).Stroke, (KeyStroke{'b', 0}));
  EXPECT_EQ(decoder.Read(0).What, KeyInput::Kind::None);
}

}  // namespace
}  // namespace qdex::test
