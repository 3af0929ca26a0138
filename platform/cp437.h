// Code page 437, the PC character set, as the terminal shows it: every byte
// of a cell has a Unicode glyph, an ASCII look-alike for terminals that
// cannot show Unicode, and for the box and block characters the letter of
// the terminal's line-drawing set.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qdex {

struct Cp437Glyph {
  char32_t Unicode;
  char Ascii;
  // The curses alternate character set letter ('q' for a horizontal line,
  // ...), or 0 when the line-drawing set has no such shape.
  char Acs;
};

const Cp437Glyph& Cp437GlyphOf(std::uint8_t byte);

inline char32_t Cp437ToUnicode(std::uint8_t byte) { return Cp437GlyphOf(byte).Unicode; }

// The byte of a typed character: ASCII (controls included) as itself, any
// other character that code page 437 holds as its byte; nothing otherwise.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

// Cells as text: UTF-8 glyphs, or the ASCII look-alikes.
std::string Cp437ToText(std::span<const std::uint8_t> bytes, bool utf8);

void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace qdex
