/*
 * Checks the FreeType build in two steps: that a freshly initialised library has the listed
 * modules and lacks cff, and that it can load, scale and render a real Japanese glyph from a
 * system font, skipping that test where the font is absent.
 */
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <string>
#include <sys/stat.h>

namespace {

TEST(FreeType, DefaultModulesInTheSetsOrder) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  const char* expected[] = {"truetype", "sfnt", "autofitter", "raster1", "smooth", "psnames"};
  for (const char* name : expected) EXPECT_NE(FT_Get_Module(lib, name), nullptr) << name;
  EXPECT_EQ(FT_Get_Module(lib, "cff"), nullptr);
  FT_Done_FreeType(lib);
}

TEST(FreeType, RendersAJapaneseGlyphFromIpaGothic) {
  const char* path = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
  struct stat st;
  if (stat(path, &st) != 0) GTEST_SKIP() << "fonts-ipafont-gothic not installed";
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, path, 0, &face), 0);
  ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 24), 0);
  FT_UInt glyph = FT_Get_Char_Index(face, 0x3042);  // HIRAGANA LETTER A
  // Index 0 means the font has no glyph for the character.
  ASSERT_NE(glyph, 0u);
  ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_RENDER), 0);
  // The bitmap belongs to the face's glyph slot, so it is read before FT_Done_Face.
  EXPECT_GT(face->glyph->bitmap.width, 10u);
  EXPECT_GT(face->glyph->bitmap.rows, 10u);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

}  // namespace
