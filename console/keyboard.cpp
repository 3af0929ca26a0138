// The keyboard device: single keystrokes without echo, an extended key as
// 27 and then its scan code; key codes joined from that stream; tones and
// waits, each of which first lets the terminal catch up with the screen.
#include "console/keyboard.h"

namespace qdex {

std::uint8_t ReadConsoleChar(Console& con) {
  if (con.PendingScan != 0) {
    std::uint8_t scan = con.PendingScan;
    con.PendingScan = 0;
    return scan;
  }
  PresentScreen(con);
  for (;;) {
    KeyStroke stroke = con.Device.ReadKey();
    if (stroke.Char != 0) return stroke.Char;
    // A stroke with neither character nor scan code is no key at all.
    if (stroke.Scan == 0) continue;
    con.PendingScan = stroke.Scan;
    return 0;
  }
}

std::uint8_t ReadKeyboardChar(Console& con) {
  // The keyboard device gives the first half of an extended key as 27.
  const bool scan_follows = con.PendingScan == 0;
  std::uint8_t c = ReadConsoleChar(con);
  return c == 0 && scan_follows ? static_cast<std::uint8_t>(kKeyEsc) : c;
}

bool KeyWaiting(Console& con) {
  PresentScreen(con);
  return con.PendingScan != 0 || con.Device.KeyWaiting();
}

KeyCode ReadKeyCode(Console& con) {
  std::uint8_t first = ReadKeyboardChar(con);
  if (first == kKeyEsc && KeyWaiting(con)) {
    return static_cast<KeyCode>(255 + ReadKeyboardChar(con));
  }
  return first;
}

void DiscardTypeAhead(Console& con) {
  while (KeyWaiting(con)) ReadKeyboardChar(con);
}

void Tone(Console& con, int hz, int ms) {
  PresentScreen(con);
  con.Device.Tone(hz, ms);
}

void Beep(Console& con) { Tone(con, kBeepHz, kBeepMs); }

void Delay(Console& con, int ms) {
  PresentScreen(con);
  con.Device.Delay(ms);
}

void WarningBeeps(Console& con) {
  Beep(con);
  Delay(con, 75);
  Beep(con);
  Delay(con, 75);
  Beep(con);
}

}  // namespace qdex
