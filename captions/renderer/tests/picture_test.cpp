// Composed screens against golden pictures (tolerance in caption_fixture.h): colours and
// half-tones, the edge ornament, flashing text in both phases, a four-gradation DRCS character and
// a 4-bit palette bitmap with a flashing colour. The plane is 960 x 540 over a blue-grey video
// layer; the pictures are the top-left 320 x 180. TV_UPDATE_GOLDEN=1 rewrites them.
#include "caption_fixture.h"
#include "png_maker.h"

namespace captest {
namespace {

class Pictures : public Captions {
 protected:
  void SetUp() override {
    Captions::SetUp();
    if (access(kCaptionFontFile, R_OK) != 0) GTEST_SKIP() << "caption font missing: " << kCaptionFontFile;
    Designate(1, 2, 1, 3, 4, 0, 1);  // alphanumerics in GL, Kanji in GR
  }
  static void Ascii(int type, const std::string& s) { Text(type, std::vector<uint8_t>(s.begin(), s.end())); }
  static void At(int type, int line, int column) { CC_Arib_text_position_control(type, 7, line, column, 0, 0); }
};

TEST_F(Pictures, ColoursAndHalfTones) {
  Window(1, 0, 10, 10, 300, 160);
  Output([] { CC_Arib_text_rcs(1, 0, 0, 255, 128); });  // half-transparent blue raster
  Colour(1, 0, 0xFFFFFFFF);
  Colour(1, 2, 0x000000FF);
  Ascii(1, "ABC");  // line 0: white on black
  At(1, 1, 0);
  Colour(1, 0, 0xFF0000FF);
  Colour(1, 2, 0x00FF0080);
  Ascii(1, "DEF");  // line 1: red on half-transparent green
  At(1, 2, 0);
  Colour(1, 2, 0x00000000);
  Colour(1, 0, 0x00FFFFFF);
  CC_Arib_text_set_size(1, 1);
  Ascii(1, "ghij");  // line 2: small cyan, no background
  CC_Arib_text_set_size(1, 0);
  At(1, 3, 2);
  Colour(1, 0, 0xAA5500FF);
  Colour(1, 2, 0x555555FF);
  Ascii(1, "K");  // line 3, third cell: brown on grey
  At(1, 5, 0);
  CC_Arib_text_set_size(1, 5);
  Colour(1, 0, 0xFFFF00FF);
  Colour(1, 2, 0xFFFFFF80);
  Text(1, {0xB0, 0xA1});  // lines 4-5: a Kanji at double size, yellow on half-transparent white
  Show(1);
  ExpectScreenMatchesGolden("colours.png", 320, 180);
}

TEST_F(Pictures, EdgeOrnament) {
  Window(1, 0, 10, 10, 300, 60);
  Colour(1, 0, 0xFFFFFFFF);
  Colour(1, 2, 0x00000000);
  CC_Arib_text_orn(1, 1, 255, 0, 0, 255);
  Ascii(1, "EDGE");
  CC_Arib_text_orn(1, 0, 0, 0, 0, 255);
  Ascii(1, "none");
  Show(1);
  ExpectScreenMatchesGolden("edge.png", 320, 180);
}

TEST_F(Pictures, FlashingTextInBothPhases) {
  Window(1, 0, 10, 10, 300, 60);
  Colour(1, 2, 0x0000FFFF);  // opaque blue background
  Colour(1, 0, 0xFFFFFFFF);
  Ascii(1, "ON");
  CC_Arib_text_flc(1, 1);
  Colour(1, 0, 0xFF0000FF);
  Ascii(1, "FLASH");
  CC_Arib_text_flc(1, 0);
  Show(1);
  ExpectScreenMatchesGolden("flash_phase0.png", 320, 180, 0);
  ExpectScreenMatchesGolden("flash_phase1.png", 320, 180, 1);
}

// A 36 x 36 pattern of four gradations: rings 0, 1, 2, 3 from the corners in.
std::vector<uint8_t> RingPattern() {
  std::vector<uint8_t> bytes(36 * 36 * 2 / 8);
  size_t bit = 0;
  for (int y = 0; y < 36; y++)
    for (int x = 0; x < 36; x++) {
      const int d = std::min(std::min(x, 35 - x), std::min(y, 35 - y));
      const int v = std::min(d / 4, 3);
      for (int k = 1; k >= 0; k--, bit++) bytes[bit / 8] |= uint8_t(((v >> k) & 1) << (7 - bit % 8));
    }
  return bytes;
}

TEST_F(Pictures, FourGradationDrcs) {
  Window(1, 0, 10, 10, 300, 80);
  const std::vector<uint8_t> ring = RingPattern();
  CC_Arib_text_drcs_entry(1, 2, 1, 0x41, 0x21, 2, 36, 36, ring.data());
  Output([] { CC_Arib_text_ssm(1, 36); });
  Colour(1, 0, 0xFFFFFFFF);
  Colour(1, 1, 0xAAAAAAFF);
  Colour(1, 3, 0x555555FF);
  Colour(1, 2, 0x0000AAFF);
  Designate(1, 14, 1, 3, 4, 0, 1);  // DRCS-1 in GL
  Text(1, {0x21, 0x21});
  Designate(1, 2, 1, 3, 4, 0, 1);
  Ascii(1, "X");
  Show(1);
  ExpectScreenMatchesGolden("drcs.png", 320, 180);
}

TEST_F(Pictures, PaletteBitmapWithAFlashingColour) {
  Window(0, 0, 10, 10, 200, 100);
  Output([] { CC_Arib_text_rcs(0, 255, 255, 255, 255); });  // the flash alternates with white
  PngRecipe recipe;
  recipe.width = 48, recipe.height = 24, recipe.colour_type = PNG_COLOR_TYPE_PALETTE, recipe.bit_depth = 4;
  recipe.palette = CaptionPalette(16);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 48; x++) recipe.samples.push_back(uint8_t(x / 3));  // sixteen stripes
  const std::vector<uint8_t> unit = BitmapUnit(20, 30, {1}, MakePng(recipe));
  const CC_Arib_bitmap bitmap = {unit.data(), uint32_t(unit.size())};
  ASSERT_EQ(Output([&] { CC_Arib_text_draw_bitmap(0, &bitmap); }).find("ERROR"), std::string::npos);
  Show(0);
  ExpectScreenMatchesGolden("bitmap_phase0.png", 320, 180, 0);
  ExpectScreenMatchesGolden("bitmap_phase1.png", 320, 180, 1);
}

}  // namespace
}  // namespace captest
