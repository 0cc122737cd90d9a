// Writing tbf bitmap-font files (the set's own font format, read by the "tbf" FreeType module).
//
// Layout written: the 100-byte header, the strike table (16 bytes a strike), the character map
// (4 bytes a code), then for each strike its width table (2 bytes a glyph), its glyph offset table
// (4 bytes a glyph) and its bitmaps. All numbers big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tbf {

constexpr uint32_t kMagic1 = 0x434F5256;  // "CORV"
constexpr uint32_t kMagic2 = 0x464E541A;
constexpr size_t kHeaderSize = 100;

// Header field offsets.
enum HeaderField : size_t {
  kMagic1At = 0,
  kMagic2At = 4,
  kGlyphCountAt = 8,
  kSelectModeAt = 14,
  kFileSizeAt = 16,
  kDefaultCodeAt = 84,
  kStrikeCountAt = 91,
  kStrikeTableAt = 92,
  kCharMapAt = 96,
};

// One glyph of a strike: `rows` holds the strike's height rows of (width + 7) / 8 bytes, the
// leftmost pixel in the most significant bit.
struct Glyph {
  int16_t width = 0;
  std::vector<uint8_t> rows;
};

struct Strike {
  uint16_t height = 0;   // rows of every glyph
  uint16_t nominal = 0;  // nominal size in pixels
  std::vector<Glyph> glyphs;  // one per code of the font, in the same order
};

// Strike selection modes.
enum SelectMode : uint16_t { kByHeight = 0, kByNominalSize = 1 };

struct Font {
  uint16_t selectMode = kByHeight;
  uint32_t defaultCode = 0;
  std::vector<uint32_t> codes;  // code of glyph index i + 1
  std::vector<Strike> strikes;
};

// The file, or an empty vector (with the reason in *error) when the font cannot be written: no
// codes or no strikes, more than 255 strikes, a strike without one glyph per code, a negative
// width or a bitmap of the wrong size, or a file beyond 4 GiB.
std::vector<uint8_t> Write(const Font& font, std::string* error = nullptr);

}  // namespace tbf
