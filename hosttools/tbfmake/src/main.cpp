// tbfmake: makes a tbf bitmap-font file (the set's own format) from a TrueType font, one strike per
// pixel height, each glyph rendered by FreeType in monochrome.
//
//   tbfmake -o out.tbf -s 12,16,24 [-m 0|1] [-d code] [-r first-last]... font.ttf
//
//   -s  strike heights in pixels (each strike's nominal size is its height)
//   -m  strike selection mode written to the file: 0 by height (default), 1 by nominal size
//   -d  default character code (default U+3013 when the font has it, else its first code)
//   -r  only the codes first to last (decimal, or hexadecimal with 0x); may be repeated; without
//       it every code of the font's Unicode character map is taken
//
// A glyph's bitmap is a cell of the strike's height: the baseline lies where the font's ascender
// and descender, scaled to the height, meet; the cell is as wide as the glyph's advance, and ink
// outside the cell is cut.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "tbf/writer.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: tbfmake -o out.tbf -s 12,16,24 [-m 0|1] [-d code] [-r first-last]... font.ttf\n");
}

bool ParseNumber(const std::string& text, unsigned long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (!end || *end != '\0') return false;
  *out = v;
  return true;
}

bool ParseSizes(const std::string& text, std::vector<uint16_t>* sizes) {
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    unsigned long v;
    if (!ParseNumber(item, &v) || v < 1 || v > 1024) return false;
    sizes->push_back(uint16_t(v));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return !sizes->empty();
}

bool ParseRange(const std::string& text, std::pair<uint32_t, uint32_t>* range) {
  const size_t dash = text.find('-', 1);
  unsigned long a, b;
  if (dash == std::string::npos) {
    if (!ParseNumber(text, &a)) return false;
    b = a;
  } else if (!ParseNumber(text.substr(0, dash), &a) || !ParseNumber(text.substr(dash + 1), &b)) {
    return false;
  }
  if (a > b || b > 0x10FFFF) return false;
  *range = {uint32_t(a), uint32_t(b)};
  return true;
}

// One glyph of a strike of `height` rows with the baseline at row `baseline`.
bool RenderGlyph(FT_Face face, uint32_t code, int height, int baseline, tbf::Glyph* glyph) {
  if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  const long advance = (slot->advance.x + 32) >> 6;
  const int width = int(std::clamp<long>(advance, 0, 0x7FFF));
  const size_t pitch = (size_t(width) + 7) / 8;
  glyph->width = int16_t(width);
  glyph->rows.assign(size_t(height) * pitch, 0);
  if (bm.pixel_mode != FT_PIXEL_MODE_MONO || !bm.buffer) return true;  // nothing to draw (a space)
  const int src_pitch = std::abs(bm.pitch);
  for (int y = 0; y < height; y++) {
    const int sy = y - (baseline - slot->bitmap_top);
    if (sy < 0 || sy >= int(bm.rows)) continue;
    const int row = bm.pitch >= 0 ? sy : int(bm.rows) - 1 - sy;
    const uint8_t* src = bm.buffer + size_t(row) * size_t(src_pitch);
    for (int x = 0; x < width; x++) {
      const int sx = x - slot->bitmap_left;
      if (sx < 0 || sx >= int(bm.width)) continue;
      if (src[sx >> 3] & (0x80 >> (sx & 7))) glyph->rows[size_t(y) * pitch + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, font_path;
  std::vector<uint16_t> sizes;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  unsigned long mode = 0, default_code = 0;
  bool have_default = false;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "-o" && has_value) {
      out = argv[++i];
    } else if (a == "-s" && has_value) {
      if (!ParseSizes(argv[++i], &sizes)) {
        std::fprintf(stderr, "tbfmake: bad strike heights \"%s\"\n", argv[i]);
        return 2;
      }
    } else if (a == "-m" && has_value) {
      if (!ParseNumber(argv[++i], &mode) || mode > 0xFFFF) {
        std::fprintf(stderr, "tbfmake: bad selection mode \"%s\"\n", argv[i]);
        return 2;
      }
    } else if (a == "-d" && has_value) {
      if (!ParseNumber(argv[++i], &default_code) || default_code > 0xFFFFFFFFul) {
        std::fprintf(stderr, "tbfmake: bad default code \"%s\"\n", argv[i]);
        return 2;
      }
      have_default = true;
    } else if (a == "-r" && has_value) {
      std::pair<uint32_t, uint32_t> r;
      if (!ParseRange(argv[++i], &r)) {
        std::fprintf(stderr, "tbfmake: bad code range \"%s\"\n", argv[i]);
        return 2;
      }
      ranges.push_back(r);
    } else if (!a.empty() && a[0] != '-' && font_path.empty()) {
      font_path = a;
    } else {
      Usage();
      return 2;
    }
  }
  if (out.empty() || font_path.empty() || sizes.empty()) {
    Usage();
    return 2;
  }

  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) {
    std::fprintf(stderr, "tbfmake: cannot start FreeType\n");
    return 1;
  }
  FT_Face face;
  if (FT_New_Face(library, font_path.c_str(), 0, &face) != 0 || FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    std::fprintf(stderr, "tbfmake: cannot open %s as a font with a Unicode character map\n", font_path.c_str());
    FT_Done_FreeType(library);
    return 1;
  }

  tbf::Font font;
  font.selectMode = uint16_t(mode);
  FT_UInt index;
  for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index)) {
    const bool wanted = ranges.empty() || std::any_of(ranges.begin(), ranges.end(), [&](const auto& r) {
                          return code >= r.first && code <= r.second;
                        });
    if (wanted) font.codes.push_back(uint32_t(code));
  }
  if (font.codes.empty()) {
    std::fprintf(stderr, "tbfmake: the font has none of the codes asked for\n");
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 1;
  }
  const bool has_geta = std::find(font.codes.begin(), font.codes.end(), 0x3013u) != font.codes.end();
  font.defaultCode = have_default ? uint32_t(default_code) : has_geta ? 0x3013u : font.codes.front();

  const long units = long(face->ascender) - long(face->descender);
  int status = 0;
  for (uint16_t height : sizes) {
    tbf::Strike strike;
    strike.height = height;
    strike.nominal = height;
    if (FT_Set_Pixel_Sizes(face, 0, height) != 0) {
      std::fprintf(stderr, "tbfmake: the font has no size %u\n", unsigned(height));
      status = 1;
      break;
    }
    const int baseline = units > 0 ? int((long(height) * face->ascender + units / 2) / units) : height;
    for (uint32_t code : font.codes) {
      tbf::Glyph glyph;
      if (!RenderGlyph(face, code, height, baseline, &glyph)) {
        glyph.width = 0;
        glyph.rows.clear();
      }
      strike.glyphs.push_back(std::move(glyph));
    }
    font.strikes.push_back(std::move(strike));
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (status != 0) return status;

  std::string why;
  const std::vector<uint8_t> file = tbf::Write(font, &why);
  if (file.empty()) {
    std::fprintf(stderr, "tbfmake: %s\n", why.c_str());
    return 1;
  }
  if (!plat::WriteFileAtomic(out, file.data(), file.size())) {
    std::fprintf(stderr, "tbfmake: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("tbfmake: %s: %zu codes, %zu strikes, %zu bytes\n", out.c_str(), font.codes.size(),
              font.strikes.size(), file.size());
  return 0;
}
