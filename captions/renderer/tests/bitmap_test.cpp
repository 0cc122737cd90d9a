// Caption bitmaps: RGB, RGBA and palette PNGs drawn into the window of the caption type that drew
// them as caption palette indexes (flashing colours to their flashing entries), a type without a
// window refused, grey pictures refused with their line, and units that end early or lie about
// their header drawing nothing and reading nothing past their end. The test pictures are checked
// by pngcheck, which we did not write.
#include <sys/wait.h>

#include <cstdlib>
#include <memory>

#include "caption_fixture.h"
#include "png_maker.h"

namespace captest {
namespace {

class Bitmaps : public Captions {
 protected:
  void SetUp() override {
    Captions::SetUp();
    Window(0, 0, 0, 0, 120, 60);
    Window(1, 0, 0, 300, 120, 60);
    RecordCalls(true);
  }
  // Draws a unit held in a buffer of exactly its size (a read past it is caught).
  static int Draw(int type, const std::vector<uint8_t>& unit, std::string* out = nullptr) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[unit.size()]);
    std::copy(unit.begin(), unit.end(), exact.get());
    const CC_Arib_bitmap bitmap = {exact.get(), uint32_t(unit.size())};
    int r = 0;
    const std::string o = Output([&] { r = CC_Arib_text_draw_bitmap(type, &bitmap); });
    if (out) *out = o;
    return r;
  }
  static int Copies() {
    int n = 0;
    for (const EngineCall& c : TakeCalls()) n += c.what == "copy";
    return n;
  }
  // pngcheck's verdict on a stream: true when it finds the file sound. Skips without pngcheck.
  static bool PngcheckAccepts(const std::vector<uint8_t>& png, const std::string& name) {
    const std::string path = tvtest::Root() + "/" + name;
    tvtest::WriteFile(path, png.data(), png.size());
    const int status = std::system(("pngcheck -q " + path + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  static bool HavePngcheck() { return std::system("command -v pngcheck >/dev/null 2>&1") == 0; }
};

// Eight colours and what the caption palette makes of them.
const uint8_t kRgb[8][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255},
                            {0, 0, 0},   {255, 255, 0}, {170, 0, 0}, {0, 0, 85}};
const int kRgbIndex[8] = {1, 2, 4, 7, 0, 3, 9, 16};

TEST_F(Bitmaps, ColourTypesTwoThreeAndSixAreDrawnAsPaletteIndexes) {
  const __dev_info* window = ACGWindowSurface(1);
  PngRecipe rgb;
  rgb.width = 4, rgb.height = 2, rgb.colour_type = PNG_COLOR_TYPE_RGB;
  for (const auto& c : kRgb) rgb.samples.insert(rgb.samples.end(), c, c + 3);
  PngRecipe rgba = rgb;
  rgba.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
  rgba.samples.clear();
  const uint8_t alphas[8] = {255, 200, 100, 0, 254, 127, 126, 255};
  for (int i = 0; i < 8; i++) {
    rgba.samples.insert(rgba.samples.end(), kRgb[i], kRgb[i] + 3);
    rgba.samples.push_back(alphas[i]);
  }
  PngRecipe palette4;
  palette4.width = 4, palette4.height = 2, palette4.colour_type = PNG_COLOR_TYPE_PALETTE, palette4.bit_depth = 4;
  palette4.palette = CaptionPalette(16);
  palette4.samples = {1, 2, 3, 8, 9, 10, 15, 0};
  PngRecipe palette8 = palette4;
  palette8.bit_depth = 8;
  palette8.palette = CaptionPalette(129);
  palette8.samples = {1, 66, 128, 8, 64, 65, 7, 0};
  struct Case {
    const char* what;
    const PngRecipe* recipe;
    std::vector<uint8_t> flashing;
    std::vector<int> want;  // the eight window pixels
  };
  const std::vector<Case> cases = {
      {"RGB", &rgb, {}, {kRgbIndex, kRgbIndex + 8}},
      {"RGBA: opaque, half, transparent", &rgba, {}, {1, 65 + 2, 8, 8, 0, 65 + 3, 8, 16}},
      {"4-bit palette", &palette4, {}, {1, 2, 3, 8, 9, 10, 15, 0}},
      {"4-bit palette, red flashing", &palette4, {1}, {130, 2, 3, 8, 9, 10, 15, 0}},
      {"8-bit palette, three flashing", &palette8, {1, 66, 64}, {130, 130, 128, 8, 192, 65, 7, 0}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> png = MakePng(*c.recipe);
    if (HavePngcheck()) {
      EXPECT_TRUE(PngcheckAccepts(png, "picture.png")) << c.what;
    }
    ASSERT_EQ(Draw(1, BitmapUnit(10, 6, c.flashing, png)), 0) << c.what;
    EXPECT_EQ(Copies(), 1) << c.what;
    std::vector<int> got;
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 4; x++) got.push_back(Px(window, 10 + x, 6 + y));
    EXPECT_EQ(got, c.want) << c.what;
  }
  EXPECT_EQ(aribcc::GetAribText(1)->has_content, 1);
  EXPECT_EQ(aribcc::GetAribText(1)->bitmap_x, 10);
  // The palette picture's colours went into the plane with the caption palette's opacity.
  EXPECT_EQ(simgfx::PaletteEntry(1, 66) >> 24, 0x40u);
  EXPECT_EQ(simgfx::PaletteEntry(1, 8) >> 24, 0x00u);
  EXPECT_EQ(simgfx::PaletteEntry(1, 9) >> 24, 0x7Fu);
}

TEST_F(Bitmaps, GreyPicturesAreRefusedWithTheirLine) {
  PngRecipe grey;
  grey.width = 2, grey.height = 2, grey.colour_type = PNG_COLOR_TYPE_GRAY;
  grey.samples = {0, 80, 160, 255};
  PngRecipe grey_alpha = grey;
  grey_alpha.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA;
  grey_alpha.samples = {0, 255, 80, 255, 160, 255, 255, 255};
  std::string out;
  EXPECT_EQ(Draw(0, BitmapUnit(0, 0, {}, MakePng(grey)), &out), -1);
  EXPECT_NE(out.find("gray scale picture not supported!"), std::string::npos) << out;
  EXPECT_EQ(Draw(0, BitmapUnit(0, 0, {}, MakePng(grey_alpha)), &out), -1);
  EXPECT_NE(out.find("gray scale picture with alpha not supported!"), std::string::npos) << out;
  EXPECT_EQ(Copies(), 0);
}

TEST_F(Bitmaps, UnitsThatEndEarlyDrawNothingAndReadNothingPastTheirEnd) {
  PngRecipe rgb;
  rgb.width = 16, rgb.height = 16, rgb.colour_type = PNG_COLOR_TYPE_RGB;
  for (int i = 0; i < 16 * 16; i++) rgb.samples.insert(rgb.samples.end(), kRgb[i % 8], kRgb[i % 8] + 3);
  const std::vector<uint8_t> png = MakePng(rgb);
  const std::vector<size_t> cuts = {png.size() - 1, png.size() / 2, 40, 8, 1};
  for (size_t cut : cuts) {
    const std::vector<uint8_t> truncated(png.begin(), png.begin() + long(cut));
    if (HavePngcheck()) {
      EXPECT_FALSE(PngcheckAccepts(truncated, "truncated.png")) << cut;
    }
    EXPECT_EQ(Draw(0, BitmapUnit(0, 0, {}, truncated)), -1) << cut;
  }
  // Headers that promise more than the unit holds.
  std::string out;
  EXPECT_EQ(Draw(0, {0, 0, 0}, &out), -1);
  EXPECT_NE(out.find("too short"), std::string::npos) << out;
  EXPECT_EQ(Draw(0, {0, 0, 0, 0, 5, 1, 2}), -1);
  const CC_Arib_bitmap none = {nullptr, 0};
  out = Output([&] { EXPECT_EQ(CC_Arib_text_draw_bitmap(0, &none), -1); });
  EXPECT_NE(out.find("pbitmap is NULL!"), std::string::npos);
  EXPECT_EQ(Copies(), 0);
  // A flashing colour past the palette is skipped with its line; the picture is drawn.
  EXPECT_EQ(Draw(0, BitmapUnit(0, 0, {200}, png), &out), 0);
  EXPECT_NE(out.find("get arib palette failed for the flash color 200"), std::string::npos) << out;
  EXPECT_EQ(Copies(), 1);
}

// Each caption type's bitmap goes into its own window (the other stays clear) and is presented
// with that type's text; the window that a type has not made yet refuses the bitmap.
TEST_F(Bitmaps, EachTypeDrawsIntoItsOwnWindow) {
  PngRecipe red;
  red.width = 4, red.height = 2, red.colour_type = PNG_COLOR_TYPE_RGB;
  for (int i = 0; i < 8; i++) red.samples.insert(red.samples.end(), kRgb[0], kRgb[0] + 3);
  const std::vector<uint8_t> png = MakePng(red);
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    const __dev_info* own = ACGWindowSurface(type);
    const __dev_info* other = ACGWindowSurface(1 - type);
    Output([&] {
      CC_Arib_text_clearscreen(0);
      CC_Arib_text_clearscreen(1);
    });
    ASSERT_EQ(Draw(type, BitmapUnit(20, 10, {}, png)), 0);
    EXPECT_EQ(Copies(), 1);
    EXPECT_EQ(Count(own, 20, 10, 24, 12, 1), 8);
    EXPECT_EQ(Count(other, 0, 0, 120, 60, 1), 0);
    EXPECT_EQ(aribcc::GetAribText(type)->has_content, 1);
    EXPECT_EQ(aribcc::GetAribText(1 - type)->has_content, 0);
  }
}

class BitmapsWithoutWindows : public Bitmaps {
 protected:
  void SetUp() override {
    Captions::SetUp();
    RecordCalls(true);
  }
};

TEST_F(BitmapsWithoutWindows, ATypeWithoutAWindowRefusesTheBitmap) {
  PngRecipe rgb;
  rgb.width = 2, rgb.height = 1, rgb.colour_type = PNG_COLOR_TYPE_RGB;
  rgb.samples = {255, 0, 0, 0, 255, 0};
  const std::vector<uint8_t> unit = BitmapUnit(0, 0, {}, MakePng(rgb));
  // Only the caption's window: the caption draws, the superimposed text has nowhere to draw.
  Window(1, 0, 0, 300, 120, 60);
  std::string out;
  EXPECT_EQ(Draw(1, unit), 0);
  EXPECT_EQ(Count(ACGWindowSurface(1), 0, 0, 2, 1, 1), 1);
  EXPECT_EQ(Draw(0, unit, &out), -1);
  EXPECT_NE(out.find("no window to draw the bitmap into"), std::string::npos) << out;
  EXPECT_EQ(aribcc::GetAribText(0)->has_content, 0);
}

}  // namespace
}  // namespace captest
