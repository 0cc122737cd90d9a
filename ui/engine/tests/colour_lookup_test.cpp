// Software blending on 8-bit planes: the nearest reference index of a colour, one index over
// another, and the two drawing helpers on an 8-bit surface of the board.
#include "pelo/colour_lookup.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

using namespace peloxx;

TEST(ColourLookup, NearestIndexOfAColour) {
  struct Case {
    uint32_t colour;
    unsigned char index;
  };
  const Case cases[] = {
      {0xFF606060, 50},   // grey 96: the grey range
      {0xFF808080, 120},  // grey 128 lies outside the grey ranges: the cube
      {0xFF141414, 56},   {0xFFFFFFFF, 187}, {0xFF000000, 53}, {0xFF2A2A2A, 49}, {0xFFD4D4D4, 52},
      {0x80FF0000, 7},    // translucent: 1 + red part 6
      {0xB000FF80, 1 + 0 + 40 + 1},
      {0x10FFFFFF, 0},    // nearly transparent
      {0xE8FF0000, 53 + 108},  // t 23: still opaque
      {0xE6FF0000, 7},         // t 25: translucent
      {0x19FFFFFF, 48},        // t 230: translucent white
      {0x18FFFFFF, 0},         // t 231
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OSD_FindNearestColourIndex(c.colour), c.index) << std::hex << c.colour;
    // The one-colour cache answers the same the second time.
    EXPECT_EQ(OSD_FindNearestColourIndex(c.colour), c.index) << std::hex << c.colour;
  }
}

TEST(ColourLookup, OneIndexOverAnother) {
  struct Case {
    unsigned char destination, source, result;
  };
  const Case cases[] = {
      {187, 1, 50},          // translucent black over white
      {187, 48, 187},        // translucent white over white
      {53, 48, 51},          // translucent white over black: the index of 0xB3B3B3
      {53, 1, 53},           // translucent black over black
      {120, 60, 60},         // an opaque source covers
      {0, 7, 7},             // over transparent: the source
      {30, 7, 7},            // over translucent: the source
      {120, 0, 120},         // a transparent source leaves the pixel
      {49, 48, 51},          // grey over grey
      {53 + 108, 1 + 8, 53 + 27 + 3},  // translucent dark green over red: the blend tables
  };
  for (const Case& c : cases) {
    unsigned char pixel = c.destination;
    OSD_BlendPixels(&pixel, c.source);
    EXPECT_EQ(pixel, c.result) << int(c.destination) << " under " << int(c.source);
  }
  // The two-slot cache never changes a result: alternate three blends twice.
  for (int round = 0; round < 2; round++)
    for (const Case& c : {cases[0], cases[2], cases[9]}) {
      unsigned char pixel = c.destination;
      OSD_BlendPixels(&pixel, c.source);
      EXPECT_EQ(pixel, c.result);
    }
}

TEST(ColourLookup, ReferencePaletteWords) {
  EXPECT_EQ(ReferencePaletteWord(0), 0xFF000000u);
  EXPECT_EQ(ReferencePaletteWord(1), 0x4C000000u);
  EXPECT_EQ(ReferencePaletteWord(48), 0x4CFFFFFFu);
  EXPECT_EQ(ReferencePaletteWord(50), 0x00555555u);
  EXPECT_EQ(ReferencePaletteWord(53), 0x00000000u);
  EXPECT_EQ(ReferencePaletteWord(187), 0x00FFFFFFu);
  EXPECT_EQ(ReferencePaletteWord(53 + 27 * 2 + 3 * 4 + 1), 0x007F7F7Fu);
  EXPECT_EQ(ReferencePaletteWord(188), 0u);
}

class Lookup : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    canvas_ = peloCreateCanvas(64, 32, ColorMode8);
    ASSERT_NE(canvas_, nullptr);
    device_ = AsCanvasBase(canvas_)->GetDevice();
    tvtest::Fill(device_, 53);  // opaque black
  }
  // Pixels that differ from black.
  std::vector<std::pair<int, int>> Touched() const {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < 32; y++)
      for (int x = 0; x < 64; x++)
        if (tvtest::Px(device_, x, y) != 53) out.emplace_back(x, y);
    return out;
  }
  PELOObjPtr<ICanvas> canvas_;
  __dev_info* device_ = nullptr;
};

std::vector<std::pair<int, int>> Area(int x1, int y1, int x2, int y2) {
  std::vector<std::pair<int, int>> out;
  for (int y = y1; y < y2; y++)
    for (int x = x1; x < x2; x++) out.emplace_back(x, y);
  return out;
}

TEST_F(Lookup, ABitmapTouchesExactlyItsPixels) {
  // A 3 x 2 bitmap whose rows are 8 bytes apart, taken from column 1 of row 1.
  std::vector<unsigned char> bitmap(8 * 3, 0);
  for (int r = 1; r < 3; r++)
    for (int c = 1; c < 4; c++) bitmap[r * 8 + c] = static_cast<unsigned char>(100 + r * 10 + c);
  MHEG_draw_bitmap(device_, 10, 20, 8, 3, 2, bitmap.data(), 1, 1);
  EXPECT_EQ(Touched(), Area(10, 20, 13, 22));
  EXPECT_EQ(tvtest::Px(device_, 10, 20), 111u);
  EXPECT_EQ(tvtest::Px(device_, 12, 21), 123u);
}

TEST_F(Lookup, HelpersStayInsideTheDevice) {
  std::vector<unsigned char> bitmap(10 * 10, 90);
  MHEG_draw_bitmap(device_, -3, -4, 10, 10, 10, bitmap.data(), 0, 0);    // top left
  MHEG_draw_bitmap(device_, 60, 28, 10, 10, 10, bitmap.data(), 0, 0);    // bottom right
  MHEG_displayRectangle(device_, -5, 10, 2, 11, 70);                     // left edge
  MHEG_displayRectangle(device_, 62, -3, 70, 0, 70);                     // right and top edges
  std::vector<std::pair<int, int>> want = Area(0, 0, 7, 6);
  for (auto p : Area(62, 0, 64, 1))
    if (std::find(want.begin(), want.end(), p) == want.end()) want.push_back(p);
  for (auto p : Area(0, 10, 3, 12)) want.push_back(p);
  for (auto p : Area(60, 28, 64, 32)) want.push_back(p);
  std::sort(want.begin(), want.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
  EXPECT_EQ(Touched(), want);
  // A translucent colour over opaque black blends; an opaque one covers.
  MHEG_displayRectangle(device_, 20, 20, 21, 20, 48);
  EXPECT_EQ(tvtest::Px(device_, 20, 20), 51u);
  // Devices that are not 8-bit are left alone.
  PELOObjPtr<ICanvas> deep(peloCreateCanvas(4, 4, ColorMode32));
  __dev_info* d = AsCanvasBase(deep)->GetDevice();
  tvtest::Fill(d, 0x11223344);
  MHEG_displayRectangle(d, 0, 0, 3, 3, 90);
  EXPECT_EQ(tvtest::Px(d, 1, 1), 0x11223344u);
}

}  // namespace
}  // namespace screentest
