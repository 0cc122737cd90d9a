// The browser's graphic, still and switching planes and its text and DRCS drawing, over the
// graphics engine on the simulated board: the drawing surfaces and planes are read back.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../skeleton/browser/peer/dtpgraph_internal.h"
#include "graph_fakes.h"
#include "host_fakes.h"
#include "kshim/control.h"
#include "platform/paths.h"
#include "tvtest/graphics_chips.h"
#include "tvtest/tvtest.h"

namespace {

using dtpgraph::Ctx;
using tvtest::Px;

// The board's full-HD settings as the tests use them (USING_HIGER... set, planes 8 and 11).
const char* const kFullHd =
    "USING_HIGER_RESOLUTION_GRAPHIC_PLANE=1\nGRAPHIC_PLANE_ID=8\nSWITCH_PLANE_ID=b\n"
    "osd_start_x_960x540=0\nosd_start_y_960x540=0\nosd_h_sc_960x540=200\nosd_v_sc_960x540=200\n"
    "osd_fifo_level_960x540=3c\nosd_start_x_720x480=0\nosd_start_y_720x480=0\nosd_h_sc_720x480=180\n"
    "osd_v_sc_720x480=1c7\nosd_fifo_level_720x480=2d\nswitch_start_x_960x540=0\nswitch_start_y_960x540=0\n"
    "switch_h_sc_960x540=400\nswitch_v_sc_960x540=400\n";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// SetUp does not open the planes: a test calls Start with the panel it wants. The working
// directory moves to the test root meanwhile, because the settings file is opened by a relative
// name such as ./Misc/plane.cfg.
class Graph : public testing::Test {
 protected:
  void SetUp() override {
    hostfake::Reset();
    graphfake::SetNetworkAndService(1, 0);
    ASSERT_TRUE(simgfx::AttachGraphics());
    if (!kshim::ModuleLoaded("blitter")) {
      ASSERT_EQ(kshim::Insmod(kshim_module_blitter()), 0);
    }
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    cwd_ = cwd;
    ASSERT_EQ(0, chdir(tvtest::Root().c_str()));
    plat::MakeDirs("Misc");
  }
  void TearDown() override {
    // Panel choice, update state and visibility live outside the fixture, so they are put back by
    // hand for the next test.
    dtvGraphic_FinalizePeer();
    ClearVideoAndGraphicUpdate();
    Corv_BML_ConfigGraphicForHD(1, 0);
    PeerSetBMLVisible(0);
    EXPECT_EQ(0, chdir(cwd_.c_str()));
  }
  // The board's settings file, or `settings` in its place.
  void Start(bool full_hd, bool expand, const std::string& settings = "") {
    const std::string name = full_hd ? "Misc/plane_fulHD.cfg" : "Misc/plane.cfg";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // dtvGraphic_InitializePeer uses it. The panel choice comes first too, as the surfaces take
    // its size.
    std::ofstream(name) << (settings.empty() ? ReadFile(std::string(DBHOST_BOARD_DIR) + "/" + name) : settings);
    Corv_BML_ConfigGraphicForHD(full_hd, expand);
    ASSERT_EQ(SLIM_E_DTV_OK, dtvGraphic_InitializePeer());
    ASSERT_NE(nullptr, Ctx().graphic_back);
  }
  // Fills the whole view with an index (in its own batch, exposed).
  static void Clear(int32_t index) {
    const int32_t all[4] = {0, 0, Ctx().view_width, Ctx().view_height};
    dtvGraphic_BeginUpdatePeer();
    dtvGraphic_FillRectPeer(all, index);
    dtvGraphic_ExposeRectPeer(all);
    dtvGraphic_EndUpdatePeer();
  }
  // Back and Front take panel pixels, not view coordinates: on the doubled full-HD panel, view 100
  // is read at 200.
  static uint32_t Back(int x, int y) { return Px(Ctx().graphic_back, x, y); }
  static uint32_t Front(int x, int y) { return Px(Ctx().graphic_front, x, y); }
  std::string cwd_;
};

// ---------------------------------------------------------------- coordinates

TEST(GraphExpand, PanelsAndViews) {
  using dtpgraph::ExpandFor;
  using dtpgraph::PanelOf;
  struct Case {
    bool full_hd, expand;
    int view;
    int32_t v, panel;
  };
  // 100 x 1366 / 960 = 142.29 gives 142, and -100 gives -142, not the -143 of rounding down. On
  // full HD the 960 view grows by 2 and the 720 view by 2.25, so 4 becomes 9.
  const Case cases[] = {{false, true, 960, 960, 1366}, {false, true, 960, 1, 1},   {false, true, 960, 100, 142},
                        {false, true, 720, 720, 1152}, {false, true, 720, 7, 11},  {true, true, 960, 480, 960},
                        {true, true, 720, 4, 9},       {true, true, 720, 720, 1620}, {true, false, 960, 333, 333},
                        {false, true, 960, -100, -142}};
  for (const Case& c : cases)
    EXPECT_EQ(c.panel, ExpandFor(PanelOf(c.full_hd, c.expand, true), c.view, c.v))
        << c.full_hd << c.expand << " " << c.view << " " << c.v;
  EXPECT_EQ(123, ExpandFor(PanelOf(false, true, false), 960, 123)) << "without the higher resolution: unchanged";
  EXPECT_EQ(960, dtpgraph::InvertFor(PanelOf(false, true, true), 960, 1366));
}

// Expansion is by more than 1, so no two view coordinates share a panel pixel and the way back can
// be exact. Plain truncation would break it: 142 x 960 / 1366 = 99.8 has to return 100.
TEST(GraphExpand, InverseAfterExpandForEveryViewCoordinate) {
  for (bool full_hd : {false, true})
    for (int view : {960, 720}) {
      const dtpgraph::Panel panel = dtpgraph::PanelOf(full_hd, true, true);
      for (int32_t v = 0; v <= view; v++)
        ASSERT_EQ(v, dtpgraph::InvertFor(panel, view, dtpgraph::ExpandFor(panel, view, v)))
            << (full_hd ? "full HD " : "1366 ") << view << " view at " << v;
    }
}

// ---------------------------------------------------------------- the settings file

TEST(GraphSettings, KeysAreReadInTheirOrder) {
  // Values are hexadecimal, so b is 11. The keys are 3 for the planes, 5 for each osd view and 4
  // for the switching plane.
  const auto in_order = dtpgraph::ParsePlaneSettings(kFullHd, std::strlen(kFullHd));
  EXPECT_EQ(17, in_order.found);
  EXPECT_EQ(1u, in_order.value[dtpgraph::kHigherResolution]);
  EXPECT_EQ(11u, in_order.value[dtpgraph::kSwitchPlaneId]);
  EXPECT_EQ(0x400u, in_order.value[dtpgraph::kSwitchVScale960]);
  EXPECT_EQ(8u, in_order.value[dtpgraph::kSwitchFifo960]) << "not listed: its default";

  const std::string swapped = "USING_HIGER_RESOLUTION_GRAPHIC_PLANE=1\nGRAPHIC_PLANE_ID=9\nSWITCH_PLANE_ID=b\n"
                              "osd_start_y_960x540=5\nosd_start_x_960x540=7\nosd_h_sc_960x540=300\n";
  // The search only moves forward. osd_start_x_960x540 is found on the fifth line, so
  // osd_start_y_960x540 on the fourth is already passed; looking for it uses up the rest of the
  // text, and the 300 of osd_h_sc_960x540 goes unread. Three plane keys and one start key remain.
  const auto s = dtpgraph::ParsePlaneSettings(swapped.data(), swapped.size());
  EXPECT_EQ(9u, s.value[dtpgraph::kGraphicPlaneId]);
  EXPECT_EQ(7u, s.value[dtpgraph::kOsdStartX960]) << "found after the line before it";
  EXPECT_EQ(23u, s.value[dtpgraph::kOsdStartY960]) << "listed before the key it follows: not found after it";
  EXPECT_EQ(719u, s.value[dtpgraph::kOsdHScale960]) << "after a missing key every later one keeps its default";
  EXPECT_EQ(4, s.found);

  // A key must be the whole name, a line is cut at 199 characters.
  const std::string tricky = "USING_HIGER_RESOLUTION_GRAPHIC_PLANE_X=1\nUSING_HIGER_RESOLUTION_GRAPHIC_PLANE " +
                             std::string(170, ' ') + "1\n";
  // The key has 36 characters, so after 171 blanks the 1 is character 208 of its line and is cut
  // off; the first line fails on its _X. Either one matching would give 1.
  EXPECT_EQ(0u, dtpgraph::ParsePlaneSettings(tricky.data(), tricky.size()).value[dtpgraph::kHigherResolution]);
}

TEST(GraphSettings, TheBoardFilesListEveryKey) {
  for (const char* name : {"plane.cfg", "plane_fulHD.cfg"}) {
    const std::string text = ReadFile(std::string(DBHOST_BOARD_DIR) + "/Misc/" + name);
    ASSERT_FALSE(text.empty()) << name;
    // A missing or misplaced key also loses those after it, so a full count proves the order of
    // the keys as well as their presence.
    EXPECT_EQ(dtpgraph::kSettingCount, dtpgraph::ParsePlaneSettings(text.data(), text.size()).found) << name;
  }
}

// ---------------------------------------------------------------- planes

TEST_F(Graph, FullHdExpandedOverridesTheGraphicScales) {
  Start(true, true);
  EXPECT_EQ(1920, Ctx().graphic_back->width);
  EXPECT_EQ(1080, Ctx().graphic_back->height);
  EXPECT_EQ(1920, Ctx().graphic_front->width) << "scale 1024 whatever the file says (200 would show it twice)";
  EXPECT_EQ(std::string("./Misc/plane_fulHD.cfg"), Peer_PlaneSettingsFile());
  // The view grows by 2.25 to 1620 x 1080, and planeScale holds the height in its high half and
  // the width in its low half. The horizontal scale then stretches the plane: 1620 x 1024 / 864 =
  // 1920.
  ASSERT_EQ(SLIM_E_DTV_OK, dtvGraphic_SetViewModePeer(0, 720, 480, 2));
  EXPECT_EQ((1080u << 16) | 1620u, uint32_t(Ctx().graphic_front->planeScale)) << "a 1620 x 1080 plane";
  EXPECT_EQ(1920, Ctx().graphic_front->width) << "shown across the screen (864 / 1024)";
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvGraphic_SetViewModePeer(1, 960, 540, 2));
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvGraphic_SetViewModePeer(0, 960, 480, 2));
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvGraphic_SetViewModePeer(0, 960, 540, 4));
}

TEST_F(Graph, WithoutFullHdTheFileIsPlaneCfgAndThePanel1366) {
  Start(false, false);
  EXPECT_EQ(std::string("./Misc/plane.cfg"), Peer_PlaneSettingsFile());
  EXPECT_EQ(1366, Ctx().graphic_back->width) << "always expanded";
  EXPECT_EQ(768, Ctx().graphic_back->height);
}

TEST_F(Graph, ColourTableRangesAndConversion) {
  Start(true, true);
  // An entry is alpha, Y, Cb, Cr, and the two indexes are the first and the last, both included:
  // 20 to 27 below loads eight entries, and 5 to 4 is refused as reversed.
  const uint8_t entry[4] = {255, 16, 128, 128};
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvGraphic_SetCLUTPeer(entry, 0, 256));
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvGraphic_SetCLUTPeer(entry, -1, 0));
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvGraphic_SetCLUTPeer(entry, 5, 4));
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvGraphic_SetCLUTPeer(nullptr, 0, 0));

  // The eight full-level colours in BT.709 studio range come back within 1.
  const int rgb[8][3] = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                         {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  uint8_t table[8][4];
  for (int i = 0; i < 8; i++) {
    const double r = rgb[i][0], g = rgb[i][1], b = rgb[i][2];
    // Pure red gives y = 54.2, stored as Y 63, Cb 102 and Cr 240. Rounding to bytes loses a
    // little, which is why the colours are compared within 1.
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    table[i][0] = 254;
    table[i][1] = uint8_t(std::lround(16 + y * 219 / 255));
    table[i][2] = uint8_t(std::lround(128 + (b - y) / 1.8556 * 224 / 255));
    table[i][3] = uint8_t(std::lround(128 + (r - y) / 1.5748 * 224 / 255));
  }
  ASSERT_EQ(SLIM_E_DTV_OK, dtvGraphic_SetCLUTPeer(&table[0][0], 20, 27));
  for (int i = 0; i < 8; i++) {
    const OzmoPaletteEntry& p = Ctx().clut[20 + i];
    EXPECT_NEAR(rgb[i][0], p.red, 1) << i;
    EXPECT_NEAR(rgb[i][1], p.green, 1) << i;
    EXPECT_NEAR(rgb[i][2], p.blue, 1) << i;
    // Alpha 254 is halved to 127. Despite the field's name, a higher value is more opaque: the
    // alpha 0 entry below comes back as 0.
    EXPECT_EQ(127, p.transparency);
  }
  const uint8_t clear[4] = {0, 16, 128, 128};
  ASSERT_EQ(SLIM_E_DTV_OK, dtvGraphic_SetCLUTPeer(clear, 8, 8));
  EXPECT_EQ(255, Ctx().clut[8].red) << "a transparent entry 8 is white, transparent";
  EXPECT_EQ(0, Ctx().clut[8].transparency);
}

TEST_F(Graph, TheTwentyFirstPendingRangeReloadsTheWholeTable) {
  Start(true, true);
  dtvGraphic_BeginUpdatePeer();
  for (int i = 0; i < 21; i++) {
    // Luma climbs by 9 from 16 to 196, so the 21 entries differ and one loaded into the wrong slot
    // would show. The ranges queue up while the batch is open, and the last entry, 120, must reach
    // the plane although the queue is full.
    const uint8_t e[4] = {254, uint8_t(16 + 9 * i), 128, 128};
    ASSERT_EQ(SLIM_E_DTV_OK, dtvGraphic_SetCLUTPeer(e, 100 + i, 100 + i));
  }
  EXPECT_EQ(dtpgraph::kClutRangesMax, Ctx().clut_pending);
  dtvGraphic_ExposeCLUTPeer();
  dtvGraphic_EndUpdatePeer();
  EXPECT_EQ(0, Ctx().clut_pending);
  for (int i = 0; i < 21; i++) {
    const OzmoPaletteEntry& p = Ctx().clut[100 + i];
    const uint32_t want = 0x7Fu << 24 | uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue;
    EXPECT_EQ(want, simgfx::PaletteEntry(0, 100 + i)) << "entry " << 100 + i << " reached the plane";
  }
}

TEST_F(Graph, DirtyBitsMakeExactlyTheirCopies) {
  Start(true, true);
  ClearVideoAndGraphicUpdate();
  const int32_t box[4] = {10, 10, 20, 20};
  const uint32_t yellow = 0xD21092;
  dtvGraphic_EndUpdatePeer();
  EXPECT_EQ(0u, Peer_GraphicUpdateCount()) << "no batch: nothing";

  // copies is how much Peer_GraphicUpdateCount grows over one batch: one for each plane drawn on,
  // none for an expose with nothing drawn or for a colour-table load.
  struct Step {
    std::function<void()> draw;
    uint32_t copies;
  };
  const int32_t one[1][4] = {{0, 0, 10, 10}};
  const Step steps[] = {
      {[&] { dtvGraphic_ExposeRectPeer(box); }, 0},
      {[&] { dtvGraphic_FillRectPeer(box, 3); dtvGraphic_ExposeRectPeer(box); }, 1},
      {[&] { dtvStillPlane_FillRectPeer(box, yellow); }, 1},
      {[&] { dtvSwitchingPlane_SetPeer(0, one, 1); }, 1},
      {[&] { dtvGraphic_FillRectPeer(box, 3); dtvGraphic_ExposeRectPeer(box); dtvStillPlane_FillRectPeer(box, yellow);
             dtvSwitchingPlane_SetPeer(1, one, 1); }, 3},
      {[&] { const uint8_t e[4] = {255, 16, 128, 128}; dtvGraphic_SetCLUTPeer(e, 30, 30); dtvGraphic_ExposeCLUTPeer(); }, 0},
  };
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
    const uint32_t before = Peer_GraphicUpdateCount();
    dtvGraphic_BeginUpdatePeer();
    steps[i].draw();
    dtvGraphic_EndUpdatePeer();
    EXPECT_EQ(steps[i].copies, Peer_GraphicUpdateCount() - before) << "step " << i;
  }
  EXPECT_EQ(3u, Front(25, 25)) << "the graphic copy reached the plane";
}

TEST_F(Graph, FillsAreClippedAndTheBroadcastersFillReachesItsFarCorner) {
  Start(true, true);
  Clear(8);
  dtvGraphic_BeginUpdatePeer();
  // Doubled, a 10 wide fill covers panel offsets 0 to 19; the one at 645, 358 must also cover
  // offset 20. The fill at -5 loses the part before the edge, leaving panel pixels 0 to 9.
  const int32_t quirk[4] = {645, 358, 10, 10}, plain[4] = {100, 100, 10, 10};
  dtvGraphic_FillRectPeer(quirk, 2);
  dtvGraphic_FillRectPeer(plain, 2);
  const int32_t outside[4] = {900, 500, 200, 200}, gone[4] = {2000, 2000, 5, 5}, negative[4] = {-5, -5, 10, 10};
  dtvGraphic_FillRectPeer(outside, 4);
  dtvGraphic_FillRectPeer(gone, 5);
  dtvGraphic_FillRectPeer(negative, 6);
  dtvGraphic_EndUpdatePeer();
  EXPECT_EQ(2u, Back(1290 + 20, 716 + 20)) << "one more row and column (expanded x2)";
  EXPECT_EQ(8u, Back(1290 + 21, 716 + 20));
  EXPECT_EQ(8u, Back(1290 + 20, 716 + 21));
  EXPECT_EQ(2u, Back(200 + 19, 200 + 19));
  EXPECT_EQ(8u, Back(200 + 20, 200 + 20));
  EXPECT_EQ(4u, Back(1919, 1079)) << "cut at the plane's edge";
  EXPECT_EQ(6u, Back(0, 0));
  EXPECT_EQ(6u, Back(9, 9));
  EXPECT_EQ(8u, Back(10, 10));
}

TEST_F(Graph, ADoubledBlitDoublesEachPixelAndIndex8KeepsThePlane) {
  Start(true, true);
  Clear(5);
  const uint8_t bitmap[2 * 16] = {1, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 4};
  const int32_t source[4] = {0, 0, 2, 2};
  dtvGraphic_BeginUpdatePeer();
  ASSERT_EQ(SLIM_E_DTV_OK, dtvGraphic_BitBltPeer(10, 10, source, bitmap, 2));
  dtvGraphic_EndUpdatePeer();
  // The second bitmap row starts 16 bytes in, at 3 and 4. View 10 is panel 20, and each source
  // pixel becomes 2 x 2; where the source holds 8, the 5 laid down by Clear stays.
  const uint32_t want[4][4] = {{1, 1, 5, 5}, {1, 1, 5, 5}, {3, 3, 4, 4}, {3, 3, 4, 4}};
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(want[y][x], Back(20 + x, 20 + y)) << x << "," << y;
  EXPECT_EQ(5u, Back(24, 20));
  // A source outside its rows, and a destination past the plane: refused, cut.
  const int32_t wide[4] = {10, 0, 10, 1};
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvGraphic_BitBltPeer(0, 0, wide, bitmap, 2));
  dtvGraphic_BeginUpdatePeer();
  // View 959, 539 is panel 1918, 1078, so of the 4 x 4 result just the first source pixel's 2 x 2
  // block fits.
  EXPECT_EQ(SLIM_E_DTV_OK, dtvGraphic_BitBltPeer(959, 539, source, bitmap, 2));
  dtvGraphic_EndUpdatePeer();
  EXPECT_EQ(1u, Back(1919, 1079));
}

TEST_F(Graph, SwitchingNibblesPerMode) {
  Start(true, true);
  const int32_t rect[1][4] = {{3, 1, 2, 1}};
  // Two pixels share a byte, the even x in the high half. The rectangle covers pixels 3 and 4,
  // which lie in different bytes, so reading 2 and 5 checks the other half of both. Coordinates on
  // this plane are not expanded.
  auto nibble = [](int x, int y) {
    const __dev_info* f = Ctx().switch_front;
    const uint8_t b = f->buffer[size_t(y) * f->lineLen + x / 2];
    return (x & 1) ? b & 0x0F : b >> 4;
  };
  struct Case {
    int32_t mode, count;
    int inside, elsewhere;
  };
  // Mode 0 sets F inside the rectangle and 0 outside, mode 1 the reverse, mode 2 F everywhere. No
  // batch is open, so the drawing reaches the front surface at once and can be read there.
  for (const Case& c : {Case{0, 1, 0xF, 0}, Case{1, 1, 0, 0xF}, Case{2, 1, 0xF, 0xF}}) {
    ASSERT_EQ(SLIM_E_DTV_OK, dtvSwitchingPlane_SetPeer(c.mode, rect, c.count));
    EXPECT_EQ(c.inside, nibble(3, 1)) << c.mode;
    EXPECT_EQ(c.inside, nibble(4, 1)) << c.mode;
    EXPECT_EQ(c.elsewhere, nibble(2, 1)) << c.mode;
    EXPECT_EQ(c.elsewhere, nibble(5, 1)) << c.mode;
    EXPECT_EQ(c.elsewhere, nibble(3, 0)) << c.mode;
  }
  const int32_t many[5][4] = {};
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvSwitchingPlane_SetPeer(0, many, 2));
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvSwitchingPlane_SetPeer(1, many, 5));
  // Mode 1 without rectangles hides the still picture at the end of the batch.
  hostfake::ClearCalls();
  dtvGraphic_BeginUpdatePeer();
  EXPECT_EQ(SLIM_E_DTV_OK, dtvSwitchingPlane_SetPeer(1, nullptr, 0));
  dtvGraphic_EndUpdatePeer();
  EXPECT_EQ((std::vector<std::string>{"ttk WindowColor 1 0xff000000"}), hostfake::Calls());
}

TEST_F(Graph, StillChromaOrderAtOddX) {
  Start(true, true);
  const int32_t rect[4] = {3, 2, 3, 1};
  ASSERT_EQ(SLIM_E_DTV_OK, dtvStillPlane_FillRectPeer(rect, 0x515AF0));
  const __dev_info* s = Ctx().still_front;
  const uint8_t* row = s->buffer + 2 * s->lineLen;
  // In hex the colour is Y 51, Cb 5A, Cr F0. A pixel is two bytes, Y then chroma, with Cb at even
  // x and Cr at odd x. The bytes from row + 4 are pixels 2 to 6; the outer two must keep the black
  // 10 80 around the fill.
  EXPECT_EQ((std::vector<uint8_t>{0x10, 0x80, 0x51, 0xF0, 0x51, 0x5A, 0x51, 0xF0, 0x10, 0x80}),
            std::vector<uint8_t>(row + 4, row + 14))
      << "x 3 odd: Cr first, then Cb at 4, Cr at 5";
  // A picture copy: the broadcaster's picture moves to x 72 on its services only.
  std::vector<uint8_t> picture(170 * 2 * 134, 0x33);
  const int32_t source[4] = {74, 322, 170, 134};
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvStillPlane_BitBltPeer(74, 322, source, picture.data(), 170, 134, 340))
      << "its source rectangle is outside the picture";
  const int32_t zero[4] = {0, 0, 0, 1};
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvStillPlane_BitBltPeer(0, 0, zero, picture.data(), 170, 134, 340));
}

TEST_F(Graph, StatusEntriesForTheToolkit) {
  Start(true, true);
  uint8_t status = 0;
  EXPECT_FALSE(Corv_BML_CheckBMLStatus(&status));
  EXPECT_EQ(1, status);
  dtvGraphic_NotifyVideoStatusPeer(2);
  EXPECT_TRUE(Corv_BML_CheckBMLStatus(nullptr));
  ClearVideoAndGraphicUpdate();
  EXPECT_EQ(1u, Corv_BML_IsMPFullScreen());
  // The answer depends on what happened since ClearVideoAndGraphicUpdate: it starts at 1, falls to
  // 0 once planes were updated with no video window, and returns to 1 when a window covering the
  // whole 960 x 540 view is set.
  Clear(1);
  Clear(1);
  EXPECT_EQ(0u, Corv_BML_IsMPFullScreen()) << "two plane updates without a video window";
  const int32_t full[4] = {0, 0, 960, 540};
  dtvGraphic_BeginUpdatePeer();
  dbhost::dtpgraph_SetVideoWindow(full, 0x10);
  dtvGraphic_EndUpdatePeer();
  EXPECT_EQ(1u, Corv_BML_IsMPFullScreen());
  hostfake::ClearCalls();
  // The result is 1 when the visibility was already as asked. The toolkit hears of changes alone,
  // so three calls leave two notes.
  EXPECT_EQ(0u, PeerSetBMLVisible(1));
  EXPECT_EQ(1u, PeerSetBMLVisible(1));
  EXPECT_EQ(0u, PeerSetBMLVisible(0));
  EXPECT_EQ((std::vector<std::string>{"ttk WinOnOff 1 1", "ttk WinOnOff 1 0"}), hostfake::Calls());
  Clear(3);
  clearGraphicPlaneAndShowVideoOnly();
  EXPECT_EQ(8u, Front(100, 100));
  EXPECT_FALSE(Corv_BML_CheckBMLStatus(nullptr));
}

// ---------------------------------------------------------------- text and DRCS

// DRCS data of one code with one font per pattern given (all dots `dot`).
std::vector<uint8_t> Drcs(uint8_t c1, uint8_t c2, std::vector<std::pair<uint8_t, uint8_t>> fonts_and_sizes,
                          uint8_t dot) {
  std::vector<uint8_t> d = {1, c1, c2, uint8_t(fonts_and_sizes.size())};
  for (auto [font, size] : fonts_and_sizes) {
    // A font has its id in the high four bits, and its dots follow the sizes at two bits each: 24
    // x 24 = 576 dots take 144 bytes. Multiplying by 0x55 repeats the dot value in the four places
    // of a byte, so 3 gives 0xFF.
    d.insert(d.end(), {uint8_t(font << 4), 2, size, size});
    const uint8_t b = uint8_t(dot * 0x55);
    d.insert(d.end(), (size * size + 3) / 4, b);
  }
  return d;
}

class Text : public Graph {
 protected:
  void SetUp() override {
    Graph::SetUp();
    Start(true, true);
    Clear(8);
    dtvDRCS_UnloadPeer();
  }
  // Draws a run (font size 24, spacing 2, colours 7 / 6 / 9) at view (100, 100).
  static void Draw(const std::string& text, int32_t size = 24, int32_t spacing = 2, int32_t font = 0) {
    // Dot value 3 draws the first colour, 2 the second and 1 the third, so glyphs loaded with
    // different dots can be told apart by index 7, 6 or 9.
    const int32_t colours[3] = {7, 6, 9};
    const int32_t clip[4] = {0, 0, 960, 540};
    dtvGraphic_BeginUpdatePeer();
    dtvGraphic_DrawTextPeer(100, 100, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), colours,
                            font, size, 0, clip, spacing);
    dtvGraphic_EndUpdatePeer();
  }
  // The panel x where a solid square of `index` (side `side`) starts on row y, or -1.
  static int SquareAt(int y, int side, uint32_t index, int from = 0) {
    // A match needs a left edge, so a square touching another of its index on the left is not
    // found. On each row just the first and last columns are compared, not the inside.
    const __dev_info* b = Ctx().graphic_back;
    for (int x = from; x + side <= b->width; x++) {
      bool solid = x == 0 || Px(b, x - 1, y) != index;
      for (int r = 0; r < side && solid; r++) solid = Px(b, x, y + r) == index && Px(b, x + side - 1, y + r) == index;
      if (solid) return x;
    }
    return -1;
  }
};

constexpr char kDrcs[] = "\xF7\xA1";  // code (0x77 - 0x20, 0x21 - 0x20)

TEST_F(Text, AdvancesPerCharacterClass) {
  ASSERT_EQ(SLIM_E_DTV_OK, dtvDRCS_LoadPeer(Drcs(0x77, 0x21, {{0, 24}}, 3).data(), int32_t(Drcs(0x77, 0x21, {{0, 24}}, 3).size())));
  struct Case {
    std::string bytes;
    int view_advance;  // size 24, spacing 2
  };
  // Half width takes 24 / 2 + 2 = 14 and full width 24 + 2 = 26. Byte count does not decide it:
  // 0x8E 0xB1 is two bytes and advances 14, 0x8F and its two bytes advance 26. The last case adds
  // 14 + 14 + 26 = 54.
  const Case cases[] = {{"A", 14},        {"\xA4\xA2", 26}, {"\xE7\x3D", 26}, {"\x8E\xB1", 14},
                        {"\x8F\xA1\xA1", 26}, {"\x85", 14},   {"\n", 14},       {"AB\xA4\xA2", 54}};
  for (const Case& c : cases) {
    Clear(8);
    Draw(c.bytes + kDrcs);
    EXPECT_EQ(200 + 2 * c.view_advance, SquareAt(200, 48, 7)) << "after " << testing::PrintToString(c.bytes);
  }
}

TEST_F(Text, PositionsAroundADrcsAndAMissingOneStillAdvances) {
  const auto d = Drcs(0x77, 0x21, {{0, 24}}, 3);
  ASSERT_EQ(SLIM_E_DTV_OK, dtvDRCS_LoadPeer(d.data(), int32_t(d.size())));
  Draw(std::string("ab") + kDrcs + "c" + kDrcs);
  const int first = SquareAt(200, 48, 7);
  EXPECT_EQ(200 + 2 * 28, first);
  // The glyph advances 26 and the c 14, so the second square starts 80 panel pixels after the
  // first, 256 + 80 = 336. The search begins past the first square.
  EXPECT_EQ(first + 2 * 26 + 2 * 14, SquareAt(200, 48, 7, first + 48));
  Clear(8);
  Draw(std::string("\xF7\xA2") + kDrcs);  // the first is not loaded
  EXPECT_EQ(200 + 2 * 26, SquareAt(200, 48, 7));
}

TEST_F(Text, ReplaceAndAppend) {
  auto load = [](const std::vector<uint8_t>& d) { return dtvDRCS_LoadPeer(d.data(), int32_t(d.size())); };
  ASSERT_EQ(SLIM_E_DTV_OK, load(Drcs(0x77, 0x21, {{0, 24}}, 3)));
  ASSERT_EQ(SLIM_E_DTV_OK, load(Drcs(0x77, 0x21, {{0, 24}}, 1)));  // replaces: dots 1 draw colour 2 (9)
  ASSERT_EQ(SLIM_E_DTV_OK, load(Drcs(0x77, 0x21, {{1, 24}}, 2)));  // a second font id: a new entry
  // An entry is known by code and font id together: font 0 must show the second load's index 9
  // instead of 7, and font 1 its own index 6.
  Draw(kDrcs);
  EXPECT_EQ(200, SquareAt(200, 48, 9));
  Clear(8);
  Draw(kDrcs, 24, 2, 1);
  EXPECT_EQ(200, SquareAt(200, 48, 6));
}

TEST_F(Text, DrcsOf24DotsIs34PixelsWideOn1366) {
  dtvGraphic_FinalizePeer();
  Start(false, true);
  Clear(8);
  const auto d = Drcs(0x77, 0x21, {{0, 24}}, 3);
  ASSERT_EQ(SLIM_E_DTV_OK, dtvDRCS_LoadPeer(d.data(), int32_t(d.size())));
  Draw(kDrcs);
  // 24 x 1366 / 960 = 34.15, so the square covers offsets 0 to 33.
  const int x = 142, y = 142;  // 100 expanded
  EXPECT_EQ(7u, Back(x, y));
  EXPECT_EQ(7u, Back(x + 33, y + 33));
  EXPECT_EQ(8u, Back(x + 34, y));
  EXPECT_EQ(8u, Back(x, y + 34));
}

TEST_F(Text, ARunOver260BytesIsDrawnWhole) {
  const auto d = Drcs(0x77, 0x21, {{0, 4}}, 3);
  ASSERT_EQ(SLIM_E_DTV_OK, dtvDRCS_LoadPeer(d.data(), int32_t(d.size())));
  Draw(std::string(300, '.') + kDrcs, 4, 0);
  // At size 4 without spacing a full stop advances 2, so 300 of them move 600 in the view and 1200
  // on the panel; the 4-dot glyph is 8 pixels wide there.
  EXPECT_EQ(200 + 2 * 300 * 2, SquareAt(200, 8, 7));
}

TEST_F(Text, WalksStopAtTheRunsEnd) {
  const auto d = Drcs(0x77, 0x21, {{0, 24}}, 3);
  ASSERT_EQ(SLIM_E_DTV_OK, dtvDRCS_LoadPeer(d.data(), int32_t(d.size())));
  // Each cut-short character is the run's last bytes in a buffer of exactly that size.
  for (const std::string& cut : {std::string("A\xA4"), std::string("A\x8F\xA1"), std::string("A\xF7"),
                                 std::string("A\x8E")}) {
    // A std::string keeps a null after its last byte, which would hide a read one past the end;
    // the vector holds the bytes and nothing more. The cut character is not an error: the call
    // still returns OK.
    std::vector<uint8_t> bytes(cut.begin(), cut.end());
    const int32_t colours[3] = {7, 6, 9};
    EXPECT_EQ(SLIM_E_DTV_OK, dtvGraphic_DrawTextPeer(0, 0, bytes.data(), int32_t(bytes.size()), colours, 0, 24, 0,
                                                     nullptr, 0));
  }
}

TEST_F(Text, DrcsDataIsCheckedAgainstItsLength) {
  // This is 4 + 2 x (4 + 144) = 300 bytes. Loading is not all or nothing: a failure in the second
  // font leaves the first in place, so an error return does not mean the glyphs are unchanged.
  const auto one = Drcs(0x77, 0x21, {{0, 24}, {1, 24}}, 3);
  // Cut inside the second font's pattern: the first font is kept.
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvDRCS_LoadPeer(one.data(), int32_t(one.size() - 1)));
  Draw(kDrcs);
  EXPECT_EQ(200, SquareAt(200, 48, 7));
  Clear(8);
  Draw(kDrcs, 24, 2, 1);
  EXPECT_EQ(-1, SquareAt(200, 48, 7)) << "the cut font is not kept";
  const uint8_t big[] = {1, 0x77, 0x21, 1, 0, 2, 37, 37};
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvDRCS_LoadPeer(big, sizeof big));
  const uint8_t no_codes[] = {0};
  EXPECT_EQ(SLIM_E_DTV_OK, dtvDRCS_LoadPeer(no_codes, 1));
  for (int32_t n = 1; n < int32_t(one.size()); n++) {
    std::vector<uint8_t> cut(one.begin(), one.begin() + n);  // exactly n bytes: ASan sees any read past
    dtvDRCS_LoadPeer(cut.data(), n);
  }
}

}  // namespace
