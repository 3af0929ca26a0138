// Keys of the terminal as PC keystrokes: one table from terminfo capability
// names to the PC character/scan pair, resolved against the key codes that
// ncurses gives for the terminal in use. Sequences are never parsed here;
// ncurses matches them (keypad mode, short escape delay).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/console_device.h"

namespace qdex {

// The terminfo string of a capability of the current terminal, or null
// when the entry lacks it.
const char* CapabilityString(const char* name);

// What one read of the keyboard gave.
struct KeyInput {
  enum class Kind : std::uint8_t {
    None,     // nothing arrived in time
    Stroke,   // a key with a PC keystroke
    Dropped,  // a key the PC keyboard has no keystroke for
    Resized,  // the terminal changed its size
  };
  Kind What = Kind::None;
  KeyStroke Stroke;
};

// What a typed character that code page 437 lacks, or bytes that are no
// character at all, give: a key no program accepts, so each refuses it as
// it refuses any unusable key (the field editors with their beep).
inline constexpr KeyStroke kUnusableCharacter{0, 0xFF};

class KeyDecoder {
 public:
  // Sets up key input on the current curses screen (raw keys without echo,
  // Enter as 13, keypad, 25 ms escape delay, the Ctrl-Enter sequences of
  // terminals that send one) and learns which key code ncurses gives for
  // each key of the table.
  static KeyDecoder ForCurrentScreen();

  // Reads one key of the current screen, waiting up to timeout_ms (0: only
  // what has arrived).
  KeyInput Read(int timeout_ms) const;

  // Decodes a curses key code when is_key_code is set, else a character
  // (a Unicode code point).
  std::optional<KeyStroke> Decode(bool is_key_code, std::uint32_t value) const;

 private:
  // After an ESC: reads and drops the rest of a control sequence no key
  // matched; false when the ESC stands alone or a typed key follows it.
  bool DropUnknownSequence() const;
  // The character that starts with byte `first` (the terminal's bytes
  // decoded in the locale's character set), or nothing when the bytes are
  // no character; a byte that cannot continue it is left for the next read.
  std::optional<char32_t> ReadCharacter(int first) const;

  std::vector<std::pair<int, KeyStroke>> codes_;
  // UTF-8 input (a UTF-8 locale, or plain ASCII "C", under which terminals
  // send UTF-8 all the same); otherwise the locale's own multibyte form.
  bool utf8_input_ = true;
};

}  // namespace qdex
