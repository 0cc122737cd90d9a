// Screens with pictures: patterns tiled from the UI description's images, and an 8-bit scene
// blended in software against the reference palette. (Image files show through the engine's
// blending on the 7-bit-alpha chips only, so these run there.)
#include "pelo/colour_lookup.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

using namespace peloxx;

class Pictures : public Screen {
 protected:
  // A 12 x 10 picture: a colour ramp, opaque but for a translucent column.
  static uint32_t Tile(int x, int y) {
    const uint32_t alpha = x == 11 ? 0x80u : 0xFFu;
    return (alpha << 24) | (uint32_t(40 + x * 18) << 16) | (uint32_t(30 + y * 20) << 8) | 0x60;
  }
  Scene* Open(short width, short height, unsigned int colourMode, std::vector<pelotest::ResourceEntry> more) {
    if (!OpenOsd(width, height, colourMode, 2, more)) return nullptr;
    return static_cast<Scene*>(OpenScene(width, height));
  }
  IWidget* Add(ILayer* layer, unsigned int classId, std::initializer_list<std::pair<AttrIndex, int>> values) {
    IWidget* w = Make(classId);
    Set(w, values);
    layer->AddWidget(w);
    return w;
  }
  simgfx::Image Shown(short width, short height) {
    osd_->Show(1);
    osd_->Update(false, false);
    return tvtest::ComposeScreen(width, height);
  }
};

TEST_F(Pictures, TiledPatterns) {
  WriteFile("tile.img", ImageFile(12, 10, Tile));
  // Entry 2 is the picture; entry 3 names a picture that is not there.
  Scene* scene = Open(160, 120, 5, {{"img", "tile.img"}, {"img", "gone.img"}});
  ASSERT_NE(scene, nullptr);
  osd_->SetSceneBackground(1, 0x202020, 255);
  ILayer* layer = MakeLayer();
  scene->AddLayer(layer);
  Add(layer, 3, {{AttrX, 5}, {AttrY, 5}, {AttrWidth, 70}, {AttrHeight, 50}, {AttrImage, 2}, {AttrOffsetX, 3}, {AttrOffsetY, 2}});
  Add(layer, 3, {{AttrX, 85}, {AttrY, 8}, {AttrWidth, 60}, {AttrHeight, 44}, {AttrImage, 2}, {AttrOffsetX, -4},
                 {AttrOffsetY, 5}, {AttrBlending, 160}});
  Add(layer, 3, {{AttrX, 10}, {AttrY, 70}, {AttrWidth, 30}, {AttrHeight, 30}, {AttrImage, 3}});
  // A pattern scrolled under a layer's window.
  ILayer* window = MakeLayer();
  Set(window, {{AttrX, 60}, {AttrY, 65}, {AttrWidth, 90}, {AttrHeight, 45}, {AttrScrollX, 7}, {AttrScrollY, 3}});
  layer->AddWidget(window);
  Add(window, 3, {{AttrWidth, 120}, {AttrHeight, 60}, {AttrImage, 2}});
  tvtest::ExpectMatchesGolden(Shown(160, 120), Golden(std::string("patterns-") + BoardChip().name + ".png"),
                              tvtest::kNear);
}

TEST_F(Pictures, TilesStartAtThePatternsTileOrigin) {
  WriteFile("tile.img", ImageFile(12, 10, [](int x, int y) { return Tile(x % 11, y); }));
  Scene* scene = Open(100, 80, 5, {{"img", "tile.img"}});
  ASSERT_NE(scene, nullptr);
  ILayer* layer = MakeLayer();
  scene->AddLayer(layer);
  IWidget* pattern = Add(layer, 3, {{AttrX, 7}, {AttrY, 4}, {AttrWidth, 60}, {AttrHeight, 50}, {AttrImage, 2}});
  struct Case {
    int offsetX, offsetY;
  };
  for (const Case& c : {Case{3, 2}, Case{-3, -2}, Case{0, 0}, Case{25, 31}}) {
    Set(pattern, {{AttrOffsetX, c.offsetX}, {AttrOffsetY, c.offsetY}});
    const simgfx::Image screen = Shown(100, 80);
    for (int y = 4; y < 54; y++)
      for (int x = 7; x < 67; x++) {
        const int tx = ((x - 7 - c.offsetX) % 12 + 12) % 12, ty = ((y - 4 - c.offsetY) % 10 + 10) % 10;
        ASSERT_EQ(screen.At(x, y), Tile(tx % 11, ty) & 0xFFFFFF) << c.offsetX << "," << c.offsetY << " at " << x << "," << y;
      }
  }
}

TEST_F(Pictures, APatternWithoutItsPictureShowsTheMagentaBox) {
  Scene* scene = Open(80, 60, 5, {{"img", "gone.img"}, {"bin", "osd.bin"}});
  ASSERT_NE(scene, nullptr);
  osd_->SetSceneBackground(1, 0x000000, 255);
  ILayer* layer = MakeLayer();
  scene->AddLayer(layer);
  // A missing file, an entry of another kind, an entry past the end: the same box.
  for (int image : {2, 3, 9})
    Add(layer, 3, {{AttrX, 5 + (image % 4) * 18}, {AttrY, 5}, {AttrWidth, 15}, {AttrHeight, 15}, {AttrImage, image}});
  const simgfx::Image screen = Shown(80, 60);
  for (int x : {28, 45, 63}) EXPECT_EQ(screen.At(x, 10), 0xFF00FFu) << x;
  EXPECT_EQ(screen.At(10, 30), 0x000000u);
}

// The reference palette as a palette file for this board: the colours, and as blending the
// opacity the board's planes read (255 opaque).
Bytes ReferencePaletteFile() {
  std::vector<pelotest::PaletteColour> colours(256);
  for (int i = 0; i < 188; i++) {
    const uint32_t w = ReferencePaletteWord(static_cast<unsigned char>(i));
    colours[i] = {uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(255 - (w >> 24))};
  }
  return pelotest::BuildPaletteFile(colours);
}

TEST_F(Pictures, AnEightBitSceneBlendsInSoftware) {
  WriteFile("reference.pal", ReferencePaletteFile());
  Scene* scene = Open(160, 120, 1, {{"pal", "reference.pal"}});
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->GetColorMode(), ColorMode8);
  IPalette* palette = osd_->GetResource()->OpenPalette(2);
  ASSERT_NE(palette, nullptr);
  scene->SetPalette(palette);
  scene->SetBlendMode(BlendModeSoftware);
  osd_->SetSceneBackground(1, 53, 255);  // opaque black
  ILayer* layer = MakeLayer();
  scene->AddLayer(layer);
  Set(layer, {{AttrWidth, 160}, {AttrHeight, 120}});
  // Opaque boxes: grey, white, a cube blue; translucent ones over them and over black.
  const unsigned char grey = OSD_FindNearestColourIndex(0xFF808080), white = 187;
  const unsigned char blue = OSD_FindNearestColourIndex(0xFF2040FF);
  Add(layer, 1, {{AttrX, 10}, {AttrY, 10}, {AttrWidth, 60}, {AttrHeight, 40}, {AttrColor, grey}});
  Add(layer, 1, {{AttrX, 90}, {AttrY, 10}, {AttrWidth, 60}, {AttrHeight, 40}, {AttrColor, white}});
  Add(layer, 1, {{AttrX, 10}, {AttrY, 65}, {AttrWidth, 60}, {AttrHeight, 45}, {AttrColor, blue}});
  const unsigned char translucentRed = OSD_FindNearestColourIndex(0x80FF0000);
  const unsigned char translucentBlack = 1, translucentWhite = 48;
  Add(layer, 1, {{AttrX, 40}, {AttrY, 30}, {AttrWidth, 80}, {AttrHeight, 50}, {AttrColor, translucentRed}});
  Add(layer, 1, {{AttrX, 100}, {AttrY, 40}, {AttrWidth, 50}, {AttrHeight, 70}, {AttrColor, translucentBlack},
                 {AttrBorderWidth, 4}, {AttrBorderColor, translucentWhite}});
  const simgfx::Image screen = Shown(160, 120);
  tvtest::ExpectMatchesGolden(screen, Golden(std::string("eight-bit-") + BoardChip().name + ".png"), tvtest::kNear);
  // Translucent black over white became the reference palette's grey 0x555555.
  EXPECT_EQ(screen.At(120, 45), 0x555555u);
}

}  // namespace
}  // namespace screentest
