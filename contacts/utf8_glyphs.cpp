/*
 * Builds once, on first use, the table of each card byte's UTF-8 that writers then only read.
 */
#include "contacts/utf8_glyphs.h"

#include <stdexcept>
#include <string>

#include "platform/cp437.h"

namespace qdex {

const Utf8GlyphTable& CardByteGlyphs() {
  static const Utf8GlyphTable table = [] {
    Utf8GlyphTable t{};
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      std::string utf8;
      if (byte >= 0x20 && byte < 0x7F) {
        utf8.push_back(static_cast<char>(byte));
      } else {
        // Byte 0x82 (é) becomes C3 A9, so its Length is 2.
        AppendUtf8(utf8, Cp437ToUnicode(byte));
      }
      // PutConverted's callers reserve three bytes per card byte, so a longer glyph could overrun
      // their buffers.
      if (utf8.empty() || utf8.size() > 3) throw std::logic_error("a glyph of more than 3 bytes");
      Utf8Glyph& glyph = t[byte];
      glyph.Bytes = {};
      for (std::size_t i = 0; i < utf8.size(); ++i) glyph.Bytes[i] = utf8[i];
      glyph.Length = static_cast<std::uint8_t>(utf8.size());
    }
    return t;
  }();
  return table;
}

}  // namespace qdex
