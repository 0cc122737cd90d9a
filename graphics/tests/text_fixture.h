// Text tests: the engine started on the simulated board, the IPA Gothic TrueType font, and FreeType
// opened directly for the answers the engine's text must agree with.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"

namespace ozmotest {

inline const char* IpaGothic() { return "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"; }

inline bool HaveIpaGothic() {
  struct stat st;
  return stat(IpaGothic(), &st) == 0;
}

#define REQUIRE_IPA_GOTHIC() \
  if (!HaveIpaGothic()) GTEST_SKIP() << "font not installed: " << IpaGothic()

// FreeType's own view of a font at a pixel size.
class Reference {
 public:
  Reference(const char* path, int pixels) {
    FT_Init_FreeType(&library_);
    if (FT_New_Face(library_, path, 0, &face_) == 0) FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixels));
  }
  ~Reference() {
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  FT_Face face() const { return face_; }
  // Loads and renders a character (monochrome unless grey).
  FT_GlyphSlot Load(FT_ULong code, bool grey = false) {
    FT_Load_Char(face_, code, FT_LOAD_RENDER | (grey ? 0 : FT_LOAD_MONOCHROME));
    return face_->glyph;
  }
  int Advance(FT_ULong code) { return int((Load(code)->advance.x + 32) >> 6); }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// A plain engine with a drawing context holding the IPA Gothic font.
class TextEngine : public Engine {
 protected:
  // A context with the font at a height and attribute word, drawing `fg` on `bg`.
  int FontContext(int height, unsigned attr = 0, uint32_t fg = 0xFFFFFFFF, uint32_t bg = 0xFFFFFFFF) {
    const int ctx = Corv_Ozmo_NewContext(nullptr);
    EXPECT_GE(ctx, 0);
    EXPECT_EQ(Corv_Ozmo_SetCtx_FontInfo(ctx, IpaGothic(), height, attr), 1);
    Corv_Ozmo_SetCtx_ForeColor(ctx, fg);
    Corv_Ozmo_SetCtx_BackColor(ctx, bg);
    return ctx;
  }

  // Pixels of a rectangle that are not `colour`.
  static int Other(const __dev_info* d, int x0, int y0, int x1, int y1, uint32_t colour) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) n += Px(d, x, y) != colour;
    return n;
  }
  static int Count(const __dev_info* d, uint32_t colour) {
    return d->width * d->height - Other(d, 0, 0, d->width, d->height, colour);
  }
  // The leftmost and the topmost pixel that is not `background`.
  static std::pair<int, int> InkStart(const __dev_info* d, uint32_t background) {
    int x0 = d->width, y0 = d->height;
    for (int y = 0; y < d->height; y++)
      for (int x = 0; x < d->width; x++)
        if (Px(d, x, y) != background) x0 = std::min(x0, x), y0 = std::min(y0, y);
    return {x0, y0};
  }
};

}  // namespace ozmotest
