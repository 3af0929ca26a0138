// The console of one program: the screen layer's state over the cell
// buffer, the keyboard device, the text output at the cursor and the field
// editors' shared insert mode. One instance per program, made in main.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console_device.h"

namespace qdex {

// Screen attributes shared by the programs.
inline constexpr std::uint8_t AttrFrame = 7;
inline constexpr std::uint8_t AttrData = 15;
inline constexpr std::uint8_t AttrText = 7;
inline constexpr std::uint8_t AttrInput = 112;
inline constexpr std::uint8_t AttrAlert = 143;
inline constexpr std::uint8_t AttrBlink = 128;
// The blinking text colour of "Writing ...", "Erasing ..." and the like.
inline constexpr std::uint8_t AttrTextBlink = AttrText + AttrBlink;

// A cursor shape: start and end scan line.
struct CursorShape {
  std::uint8_t Start = 6;
  std::uint8_t End = 7;
  friend constexpr bool operator==(const CursorShape&, const CursorShape&) = default;
};

struct ScreenState {
  CellBuffer Video;
  std::uint8_t ClearAttr = 7;
  bool BiosOutput = false;
  bool MonoMapping = false;
  bool CursorVisible = true;
  CursorShape SavedCursorShape;
  CursorShape Shape;  // the shape in force
  // The BIOS video mode byte: 3 (colour text) on this host, 7 would be the
  // monochrome adapter.
  std::uint8_t VideoMode = 3;
};

struct Console {
  explicit Console(ConsoleDevice& device) : Device(device) {}

  ConsoleDevice& Device;
  ScreenState Screen;
  // The keyboard device's one-byte buffer: the scan code of an extended key
  // waiting to be read as the second half of its pair (0 when none).
  std::uint8_t PendingScan = 0;
  // Console output's current text attribute.
  std::uint8_t TextAttr = 7;
  // Shared by both field editors and every field.
  bool InsertMode = false;
  // When the screen last reached the terminal, for long work (Pulse).
  std::int64_t LastPresentMs = 0;
};

// Sends the screen to the terminal now.
void PresentScreen(Console& con);
// During long work that waits for nothing: sends the screen when it has not
// been sent for 100 ms.
void Pulse(Console& con);

}  // namespace qdex
