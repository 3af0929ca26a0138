// Keys as one 16-bit code each: a character code, or 255 + scan code for an
// extended key; key lists; the refusal beep; delays.
#pragma once

#include <cstdint>
#include <span>

#include "console/console.h"

namespace qdex {

using KeyCode = std::int16_t;

inline constexpr KeyCode kKeyF1 = 314;
inline constexpr KeyCode kKeyF2 = 315;
inline constexpr KeyCode kKeyF3 = 316;
inline constexpr KeyCode kKeyF4 = 317;
inline constexpr KeyCode kKeyF5 = 318;
inline constexpr KeyCode kKeyF6 = 319;
inline constexpr KeyCode kKeyF7 = 320;
inline constexpr KeyCode kKeyF8 = 321;
inline constexpr KeyCode kKeyF9 = 322;
inline constexpr KeyCode kKeyF10 = 323;
inline constexpr KeyCode kKeyShiftF10 = 348;
inline constexpr KeyCode kKeyShiftTab = 270;
inline constexpr KeyCode kKeyHome = 326;
inline constexpr KeyCode kKeyUp = 327;
inline constexpr KeyCode kKeyPgUp = 328;
inline constexpr KeyCode kKeyLeft = 330;
inline constexpr KeyCode kKeyRight = 332;
inline constexpr KeyCode kKeyEnd = 334;
inline constexpr KeyCode kKeyDown = 335;
inline constexpr KeyCode kKeyPgDn = 336;
inline constexpr KeyCode kKeyIns = 337;
inline constexpr KeyCode kKeyDel = 338;
inline constexpr KeyCode kKeyCtrlLeft = 370;
inline constexpr KeyCode kKeyCtrlRight = 371;
inline constexpr KeyCode kKeyEnter = 13;
inline constexpr KeyCode kKeyCtrlEnter = 10;
inline constexpr KeyCode kKeyBackspace = 8;
inline constexpr KeyCode kKeyTab = 9;
inline constexpr KeyCode kKeyEsc = 27;

// A key list ends with the sentinel, which is not a member; 0 matches no key.
inline constexpr KeyCode kKeyListEnd = 32767;
using KeyList = std::span<const KeyCode>;

inline constexpr KeyCode FormExitKeys[] = {kKeyF2,    kKeyF9,       kKeyF10, kKeyUp,     kKeyDown,
                                           kKeyEnter, kKeyShiftTab, kKeyTab, kKeyListEnd};
inline constexpr KeyCode EditingKeys[] = {kKeyLeft,      kKeyRight, kKeyHome, kKeyEnd, kKeyCtrlLeft,
                                          kKeyCtrlRight, kKeyIns,   kKeyDel,  kKeyEsc, kKeyListEnd};

bool KeyInList(KeyCode key, KeyList list);

// One character of the keyboard device's raw stream: an extended key comes
// as 27 and then its scan code. Waits for a key; never echoes.
std::uint8_t ReadKeyboardChar(Console& con);
// One code of the console's own key read, as QDMERGE reads it: an extended
// key comes as 0 and then its scan code.
std::uint8_t ReadConsoleChar(Console& con);
// True when a keystroke (or the second half of an extended one) waits.
bool KeyWaiting(Console& con);
// Reads one key: 27 followed by a waiting character c gives 255 + c.
KeyCode ReadKeyCode(Console& con);
// Reads and drops every waiting keystroke.
void DiscardTypeAhead(Console& con);

// Tones and waits. Each sends the screen to the terminal first.
void Tone(Console& con, int hz, int ms);
void Beep(Console& con);
void Delay(Console& con, int ms);
// The warning before a command that destroys data: three beeps, 75 ms apart.
void WarningBeeps(Console& con);

}  // namespace qdex
