// tbfmake end to end: a tbf file made from the IPA Gothic TrueType font opens through FreeType's tbf
// module, and its glyphs are FreeType's own monochrome renderings.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tvtest/tvtest.h"

namespace {

const char kFont[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// Gives the program's exit code, or -1 when it did not end normally. Its output is discarded, so
// the tests judge by code and files alone.
int RunTbfmake(const std::string& args) {
  const std::string command = std::string(TBFMAKE_PATH) + " " + args + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Counts the set pixels, leaving out the padding bits at the end of each row. Pixel x = 9 is in
// byte 1, shifted down by 6. Only the amount of ink is compared, not its place.
int Ink(const FT_Bitmap& bm) {
  int n = 0;
  for (unsigned y = 0; y < bm.rows; y++)
    for (unsigned x = 0; x < bm.width; x++)
      n += (bm.buffer[size_t(y) * size_t(std::abs(bm.pitch)) + x / 8] >> (7 - x % 8)) & 1;
  return n;
}

TEST(Tbfmake, MakesStrikesThatFreeTypeOpens) {
  if (!Exists(kFont)) GTEST_SKIP() << "font not installed: " << kFont;
  const std::string out = tvtest::Root() + "/fonts/test.tbf";
  // The last two ranges are given out of order on purpose: the tool walks the font's character
  // map, so the order of the options does not matter.
  ASSERT_EQ(RunTbfmake("-o " + out + " -s 12,16 -r 0x41-0x5A -r 0x3042 -r 0x3013 " + kFont), 0);

  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face tbf, ttf;
  ASSERT_EQ(FT_New_Face(library, out.c_str(), 0, &tbf), 0);
  ASSERT_EQ(FT_New_Face(library, kFont, 0, &ttf), 0);
  EXPECT_EQ(reinterpret_cast<FT_Module>(tbf->driver), FT_Get_Module(library, "tbf"));
  // 26 letters, two more characters and glyph 0, which has no code in the file.
  EXPECT_EQ(tbf->num_glyphs, 26 + 2 + 1);
  EXPECT_EQ(FT_Get_Char_Index(tbf, 'A'), 1u);
  EXPECT_EQ(FT_Get_Char_Index(tbf, 0x3013), 27u);  // codes in order
  EXPECT_EQ(FT_Get_Char_Index(tbf, 0x3042), 28u);

  for (FT_UInt pixels : {12u, 16u}) {
    SCOPED_TRACE(pixels);
    ASSERT_EQ(FT_Set_Pixel_Sizes(tbf, 0, pixels), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(ttf, 0, pixels), 0);
    for (FT_ULong code : {FT_ULong('A'), FT_ULong('W'), FT_ULong(0x3042)}) {
      SCOPED_TRACE(code);
      ASSERT_EQ(FT_Load_Char(ttf, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
      // Advances are in 1/64 pixel. Adding 32 rounds to the nearest pixel, as the tool does for
      // the cell width.
      const int advance = int((ttf->glyph->advance.x + 32) >> 6);
      const int ink = Ink(ttf->glyph->bitmap);
      ASSERT_EQ(FT_Load_Glyph(tbf, FT_Get_Char_Index(tbf, code), FT_LOAD_DEFAULT), 0);
      EXPECT_EQ(tbf->glyph->bitmap.rows, pixels);
      EXPECT_EQ(int(tbf->glyph->bitmap.width), advance);
      // Without this, two blank glyphs would pass the comparison below.
      EXPECT_GT(ink, 0);
      EXPECT_EQ(Ink(tbf->glyph->bitmap), ink);  // the whole rendering fits its cell
    }
  }
  // A code the file lacks gives glyph 1.
  EXPECT_EQ(FT_Get_Char_Index(tbf, 0x4E00), 1u);
  FT_Done_Face(tbf);
  FT_Done_Face(ttf);
  FT_Done_FreeType(library);
}

// Code 2 means the arguments were refused, before any font is opened, so this test runs without
// the font installed. The missing font file passes the argument checks and fails later with 1.
TEST(Tbfmake, RefusesBadArguments) {
  const std::string out = tvtest::Root() + "/bad.tbf";
  EXPECT_EQ(RunTbfmake("-o " + out + " " + kFont), 2);                 // no strike heights
  EXPECT_EQ(RunTbfmake("-o " + out + " -s 12,x " + kFont), 2);         // bad height
  EXPECT_EQ(RunTbfmake("-o " + out + " -s 12 -r 9-1 " + kFont), 2);    // empty range
  EXPECT_EQ(RunTbfmake("-o " + out + " -s 12 " + tvtest::Root() + "/missing.ttf"), 1);
  EXPECT_FALSE(Exists(out));
}

}  // namespace
