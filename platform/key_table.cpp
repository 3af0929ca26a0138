#include "platform/key_table.h"

#include <curses.h>
#include <langinfo.h>
#include <term.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "platform/cp437.h"

namespace qdex {
namespace {

constexpr KeyStroke Extended(std::uint8_t scan) { return {0, scan}; }
constexpr KeyStroke Character(std::uint8_t c) { return {c, 0}; }

// Terminals put the shifted function keys in one of two places. A VT220
// keyboard has F11 to F20, which the Linux console, rxvt and their kin send
// for Shift-F1 to Shift-F10 (kf11-kf20). xterm and its descendants send the
// twelve function keys with a Shift parameter (kf13-kf24), so Shift-F10 is
// kf22 there and kf20 is Shift-F8.
enum class Layout : std::uint8_t { Any, Vt220, Xterm };

struct KeyBinding {
  const char* Capability;
  KeyStroke Stroke;
  Layout Only = Layout::Any;
};

// First binding wins when two capabilities give the same key code.
constexpr KeyBinding kBindings[] = {
    {"kf1", Extended(0x3B)},
    {"kf2", Extended(0x3C)},
    {"kf3", Extended(0x3D)},
    {"kf4", Extended(0x3E)},
    {"kf5", Extended(0x3F)},
    {"kf6", Extended(0x40)},
    {"kf7", Extended(0x41)},
    {"kf8", Extended(0x42)},
    {"kf9", Extended(0x43)},
    {"kf10", Extended(0x44)},
    // Shift-F1 to Shift-F10.
    {"kf11", Extended(0x54), Layout::Vt220},
    {"kf12", Extended(0x55), Layout::Vt220},
    {"kf13", Extended(0x56), Layout::Vt220},
    {"kf14", Extended(0x57), Layout::Vt220},
    {"kf15", Extended(0x58), Layout::Vt220},
    {"kf16", Extended(0x59), Layout::Vt220},
    {"kf17", Extended(0x5A), Layout::Vt220},
    {"kf18", Extended(0x5B), Layout::Vt220},
    {"kf19", Extended(0x5C), Layout::Vt220},
    {"kf20", Extended(0x5D), Layout::Vt220},
    {"kf13", Extended(0x54), Layout::Xterm},
    {"kf14", Extended(0x55), Layout::Xterm},
    {"kf15", Extended(0x56), Layout::Xterm},
    {"kf16", Extended(0x57), Layout::Xterm},
    {"kf17", Extended(0x58), Layout::Xterm},
    {"kf18", Extended(0x59), Layout::Xterm},
    {"kf19", Extended(0x5A), Layout::Xterm},
    {"kf20", Extended(0x5B), Layout::Xterm},
    {"kf21", Extended(0x5C), Layout::Xterm},
    {"kf22", Extended(0x5D), Layout::Xterm},
    // F11, F12 and their shifted forms, as the enhanced PC keyboard gives them.
    {"kf11", Extended(0x85), Layout::Xterm},
    {"kf12", Extended(0x86), Layout::Xterm},
    {"kf23", Extended(0x87), Layout::Xterm},
    {"kf24", Extended(0x88), Layout::Xterm},
    {"kcbt", Extended(0x0F)},   // Shift-Tab
    {"kcbt2", Extended(0x0F)},  // the Linux console's second Shift-Tab
    {"khome", Extended(0x47)},
    {"kcuu1", Extended(0x48)},  // Up
    {"kpp", Extended(0x49)},    // PgUp
    {"kcub1", Extended(0x4B)},  // Left
    {"kcuf1", Extended(0x4D)},  // Right
    {"kend", Extended(0x4F)},
    {"kcud1", Extended(0x50)},  // Down
    {"knp", Extended(0x51)},    // PgDn
    {"kich1", Extended(0x52)},  // Ins
    {"kdch1", Extended(0x53)},  // Del
    // The keypad's corners and a VT220's Find and Select keys sit where the
    // PC has Home, PgUp, End and PgDn.
    {"ka1", Extended(0x47)},
    {"ka3", Extended(0x49)},
    {"kc1", Extended(0x4F)},
    {"kc3", Extended(0x51)},
    {"kfnd", Extended(0x47)},
    {"kslt", Extended(0x4F)},
    // Ctrl with the cursor keys (extended names).
    {"kLFT5", Extended(0x73)},
    {"kRIT5", Extended(0x74)},
    {"kEND5", Extended(0x75)},
    {"kNXT5", Extended(0x76)},
    {"kHOM5", Extended(0x77)},
    {"kPRV5", Extended(0x84)},
    {"kent", Character(13)},  // keypad Enter
    {"kbs", Character(8)},
};

// Ctrl-Enter where a terminal tells it from Enter: the "CSI u" form and
// xterm's modifyOtherKeys form. PC Ctrl-Enter is Ctrl-J.
constexpr const char* kCtrlEnterSequences[] = {"\033[13;5u", "\033[27;5;13~"};

// What xterm and its descendants send with modifiers, taught to ncurses when
// the terminal's entry does not name them: tmux, for one, sends these under
// TERM=screen, whose entry lists neither Ctrl-Left nor Shift-F10.
struct KnownSequence {
  const char* Sequence;
  KeyStroke Stroke;
};
constexpr KnownSequence kXtermSequences[] = {
    {"\033[1;5D", Extended(0x73)},  // Ctrl-Left
    {"\033[1;5C", Extended(0x74)},  // Ctrl-Right
    {"\033[1;2P", Extended(0x54)},  // Shift-F1 to Shift-F10
    {"\033[1;2Q", Extended(0x55)},  {"\033[1;2R", Extended(0x56)},  {"\033[1;2S", Extended(0x57)},
    {"\033[15;2~", Extended(0x58)}, {"\033[17;2~", Extended(0x59)}, {"\033[18;2~", Extended(0x5A)},
    {"\033[19;2~", Extended(0x5B)}, {"\033[20;2~", Extended(0x5C)}, {"\033[21;2~", Extended(0x5D)},
    {"\033[1~", Extended(0x47)},  // Home and End as some terminals send them
    {"\033[4~", Extended(0x4F)},    {"\033[H", Extended(0x47)},     {"\033[F", Extended(0x4F)},
};

Layout CurrentLayout() {
  // The VT220's F20 key: the terminal numbers its keys as that keyboard does.
  const char* kf20 = CapabilityString("kf20");
  return kf20 != nullptr && std::strcmp(kf20, "\033[34~") == 0 ? Layout::Vt220 : Layout::Xterm;
}

// A key code that ncurses gives for no key, for a sequence taught to it.
int FreeKeyCode() {
  for (int code = KEY_MAX + 1; code < KEY_MAX + 1024; ++code) {
    if (has_key(code) == FALSE) return code;
  }
  return 0;
}

}  // namespace

KeyDecoder KeyDecoder::ForCurrentScreen() {
  raw();  // Ctrl-C and Ctrl-Break are keys, not an end
  noecho();
  nonl();  // Enter gives 13, not 10
  intrflush(stdscr, FALSE);
  meta(stdscr, TRUE);
  keypad(stdscr, TRUE);
  set_escdelay(25);

  KeyDecoder decoder;
  const char* codeset = nl_langinfo(CODESET);
  decoder.utf8_input_ = std::strcmp(codeset, "UTF-8") == 0 ||
                        std::strcmp(codeset, "ANSI_X3.4-1968") == 0 ||
                        std::strcmp(codeset, "ASCII") == 0;
  auto learn = [&decoder](int code, KeyStroke stroke) {
    if (code <= 0) return;  // not a key, or only the prefix of longer ones
    for (const auto& known : decoder.codes_) {
      if (known.first == code) return;
    }
    decoder.codes_.emplace_back(code, stroke);
  };

  const Layout layout = CurrentLayout();
  for (const KeyBinding& binding : kBindings) {
    if (binding.Only != Layout::Any && binding.Only != layout) continue;
    const char* sequence = CapabilityString(binding.Capability);
    if (sequence != nullptr) learn(key_defined(sequence), binding.Stroke);
  }
  auto teach = [&learn](const char* sequence, KeyStroke stroke) {
    int code = key_defined(sequence);
    if (code == 0) {
      code = FreeKeyCode();
      if (code == 0 || define_key(sequence, code) == ERR) return;
    }
    learn(code, stroke);
  };
  for (const char* sequence : kCtrlEnterSequences) teach(sequence, Character(10));
  for (const KnownSequence& known : kXtermSequences) teach(known.Sequence, known.Stroke);
  return decoder;
}

KeyInput KeyDecoder::Read(int timeout_ms) const {
  // Bytes, not wide characters: curses gives up on bytes that are no
  // character in the locale and takes the keys typed after them along. The
  // characters are put together here instead.
  wtimeout(stdscr, timeout_ms);
  const int value = wgetch(stdscr);
  if (value == ERR) return {};
  if (value == KEY_RESIZE) return {KeyInput::Kind::Resized, {}};
  if (value >= KEY_MIN) {
    if (auto stroke = Decode(true, static_cast<std::uint32_t>(value))) {
      return {KeyInput::Kind::Stroke, *stroke};
    }
    return {KeyInput::Kind::Dropped, {}};
  }
  if (value == 27 && DropUnknownSequence()) return {KeyInput::Kind::Dropped, {}};
  const std::optional<char32_t> character = ReadCharacter(value);
  if (!character) return {KeyInput::Kind::Stroke, kUnusableCharacter};
  if (auto stroke = Decode(false, static_cast<std::uint32_t>(*character))) {
    return {KeyInput::Kind::Stroke, *stroke};
  }
  // Ctrl-Space has no PC character; a character the PC set lacks is refused.
  if (*character == 0) return {KeyInput::Kind::Dropped, {}};
  return {KeyInput::Kind::Stroke, kUnusableCharacter};
}

std::optional<char32_t> KeyDecoder::ReadCharacter(int first) const {
  const auto lead = static_cast<unsigned char>(first);
  if (lead < 0x80) return lead;
  // The rest of a character comes with its first byte; a short wait covers
  // a terminal that sends it in pieces.
  constexpr int kContinuationWaitMs = 25;
  auto next_byte = [] {
    wtimeout(stdscr, kContinuationWaitMs);
    return wgetch(stdscr);
  };
  if (!utf8_input_) {
    std::mbstate_t state{};
    char byte = static_cast<char>(lead);
    for (int i = 0; i < 8; ++i) {
      wchar_t wide = 0;
      const std::size_t used = std::mbrtowc(&wide, &byte, 1, &state);
      if (used == static_cast<std::size_t>(-1)) return std::nullopt;
      if (used != static_cast<std::size_t>(-2)) return static_cast<char32_t>(wide);
      const int more = next_byte();
      if (more == ERR || more >= KEY_MIN) {
        if (more != ERR) ungetch(more);
        return std::nullopt;
      }
      byte = static_cast<char>(more);
    }
    return std::nullopt;
  }
  int length = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return std::nullopt;  // a continuation byte or a byte UTF-8 never uses
  }
  for (int i = 1; i < length; ++i) {
    const int more = next_byte();
    if (more == ERR) return std::nullopt;
    if (more >= KEY_MIN || (more & 0xC0) != 0x80) {
      ungetch(more);  // the start of the next key
      return std::nullopt;
    }
    code = (code << 6) | static_cast<char32_t>(more & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are no characters.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return std::nullopt;
  }
  return code;
}

bool KeyDecoder::DropUnknownSequence() const {
  // ncurses has waited its escape delay and matched no key, so whatever
  // follows the ESC has already arrived. A control sequence the terminal
  // sent for a key nobody knows is dropped whole, rather than typed.
  wtimeout(stdscr, 0);
  int next = wgetch(stdscr);
  if (next == ERR) return false;
  if (next != '[' && next != 'O') {
    ungetch(next);  // a key typed after ESC: it may join it as on the PC
    return false;
  }
  if (next == 'O') {
    wgetch(stdscr);
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    next = wgetch(stdscr);
    if (next == ERR) break;
    if (next >= 0x40 && next <= 0x7E) break;  // the final byte
  }
  return true;
}

std::optional<KeyStroke> KeyDecoder::Decode(bool is_key_code, std::uint32_t value) const {
  if (is_key_code) {
    for (const auto& [code, stroke] : codes_) {
      if (static_cast<std::uint32_t>(code) == value) return stroke;
    }
    return std::nullopt;
  }
  if (value == 0) return std::nullopt;     // Ctrl-Space: no PC character
  if (value == 0x7F) return Character(8);  // DEL is the Backspace key
  if (value > 0x10FFFF) return std::nullopt;
  if (auto byte = UnicodeToCp437(static_cast<char32_t>(value))) return Character(*byte);
  return std::nullopt;
}

const char* CapabilityString(const char* name) {
  const char* value = tigetstr(name);
  // terminfo's (char*)-1: the capability is not a string one.
  if (value == nullptr || reinterpret_cast<std::intptr_t>(value) == -1 || *value == '\0') {
    return nullptr;
  }
  return value;
}

}  // namespace qdex
