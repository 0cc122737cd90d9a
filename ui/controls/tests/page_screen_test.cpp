// A page control run through the root object on the simulated board under the manual clock: a
// form holds a page control of three coloured pages with a position marker that its timeline
// moves; the right key through the session turns to the second page, and after the engine steps
// the screen shows that page alone and the marker at its place, against a golden picture
// composed by the board.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "pelo/creators.h"
#include "pelo/osd.h"
#include "pelo/page.h"
#include "pelo/timeline.h"
#include "pelo_testing/ui_files.h"
#include "platform/clock.h"
#include "recorders.h"
#include "tvtest/graphics_board.h"

namespace controltest {
namespace {

using pelotest::Bytes;

constexpr short kWidth = 200, kHeight = 120;
constexpr short kPageX = 20, kPageY = 20, kPageWidth = 160, kPageHeight = 60;
constexpr uint32_t kBackground = 0x102030, kTrack = 0x303030, kMarker = 0xE0E0E0;
constexpr uint32_t kPageColours[] = {0xC03030, 0x30C030, 0x3030C0};
constexpr int kPageStep = 4;   // timeline time per page
constexpr int kMarkerWidth = 40;
constexpr int kNoWidget = 99;  // an index no animation here has: no child layer, no timeline

// The page control's look: a track under the pages and a marker on it that timeline 0 carries
// from x 0 (time 0, first page) to x 120 (last page).
Bytes PageControlAnimation() {
  using pelotest::AnimationFile;
  AnimationFile f;
  f.timelines = {0};
  f.layerAttributes = {pelotest::Constant(AttrWidth, kPageWidth), pelotest::Constant(AttrHeight, kPageHeight + 20)};
  AnimationFile::Widget track, marker;
  track.classId = marker.classId = 1;
  track.attributes = {pelotest::Constant(AttrY, kPageHeight + 6), pelotest::Constant(AttrWidth, kPageWidth),
                      pelotest::Constant(AttrHeight, 10), pelotest::Constant(AttrColor, kTrack),
                      pelotest::Constant(AttrBlending, 255)};
  AnimationFile::Key first, last;
  first.forward = first.backward = last.forward = last.backward = 1;
  last.time = 2 * kPageStep;
  last.value = kPageWidth - kMarkerWidth;
  marker.attributes = {pelotest::Animated(AttrX, 0, {first, last}), pelotest::Constant(AttrY, kPageHeight + 6),
                       pelotest::Constant(AttrWidth, kMarkerWidth), pelotest::Constant(AttrHeight, 10),
                       pelotest::Constant(AttrColor, kMarker), pelotest::Constant(AttrBlending, 255)};
  f.widgets = {track, marker};
  return pelotest::BuildAnimationFile(f);
}

// A page: one rectangle of the colour its control record passes as parameter 0.
Bytes PageAnimation() {
  using pelotest::AnimationFile;
  AnimationFile f;
  f.layerAttributes = {pelotest::Constant(AttrWidth, kPageWidth), pelotest::Constant(AttrHeight, kPageHeight)};
  AnimationFile::Widget face;
  face.classId = 1;
  face.attributes = {pelotest::Constant(AttrWidth, kPageWidth), pelotest::Constant(AttrHeight, kPageHeight),
                     pelotest::FromParameter(AttrColor, 0), pelotest::Constant(AttrBlending, 255)};
  f.widgets = {face};
  return pelotest::BuildAnimationFile(f);
}

// A page control turned by left and right, focusable, unbound, with three pages.
Bytes PageForm() {
  pelotest::FormFile f;
  pelotest::FormFile::Control page;
  page.classId = ControlClassPage;
  page.controlId = 1;
  page.x = kPageX;
  page.y = kPageY;
  page.width = kPageWidth;
  page.height = kPageHeight + 20;
  // binding, item, field, animation entry, child layer, timeline, time base, time step, options
  page.parameters = {kNoWidget, 0, 0, 3, kNoWidget, 0, 0, kPageStep, static_cast<int32_t>(kPageLeftRight | kPageFocusable)};
  for (uint16_t id = 2; id <= 4; id++) {
    pelotest::FormFile::Control p;
    p.classId = ControlClassButton;
    p.controlId = id;
    p.width = kPageWidth;
    p.height = kPageHeight;
    // binding, item, field, value, animation entry, timeline, off time, on time; the colour
    p.parameters = {kNoWidget, 0, 0, 0, 4, kNoWidget, 0, 0, static_cast<int32_t>(kPageColours[id - 2])};
    page.children.push_back(p);
  }
  f.controls.push_back(page);
  return pelotest::BuildFormFile(f);
}

Bytes FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PageScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    peloSetAnimationMode(AnimationModeStep);  // one timeline step per engine step
    const std::string folder = tvtest::Root() + "/Res";
    auto write = [&](const std::string& name, const Bytes& bytes) {
      tvtest::WriteFile(folder + "/" + name, bytes.data(), bytes.size());
    };
    pelotest::OsdFile osd;
    osd.layoutWidth = osd.canvasWidth = kWidth;
    osd.layoutHeight = osd.canvasHeight = kHeight;
    osd.colourMode = 5;
    osd.commands = {{1, pelotest::Text("S.Command(-2147483644)")}};  // right to the session
    osd.globalChunk = pelotest::Text(
        "OSD.Open(1, 0, 0, 200, 120) OSD.SetSceneBackground(1, 0x102030, 255) OSD.Show(1)\n"
        "S = newSession() F = newForm(2, 1) S.Forward(F, 0)");
    write("osd.bin", pelotest::BuildOsdFile(osd));
    write("form.bin", PageForm());
    write("pagectl.bin", PageControlAnimation());
    write("page.bin", PageAnimation());
    write("ui.ttf", FileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    write("resource.rs", pelotest::BuildResourceIndex({{"bin", "osd.bin"},
                                                       {"bin", "form.bin"},
                                                       {"bin", "pagectl.bin"},
                                                       {"bin", "page.bin"},
                                                       {"fnt", "ui.ttf"}}));
    osd_ = peloCreateOSD((folder + "/resource.rs").c_str(), 1, 4, 0, 0, kWidth, kHeight, 0, 8);
    ASSERT_NE(osd_, nullptr);
    osd_->Hold();
  }
  void TearDown() override {
    if (osd_) osd_->Release();
    osd_ = nullptr;
    for (int plane = 8; plane <= 11; plane++) Corv_Ozmo_HidePlane(plane);
  }
  // Engine steps enough for the marker to come to rest after a turn.
  void Settle() {
    for (int i = 0; i <= 2 * kPageStep + 1; i++) {
      osd_->Update(false, false);
      clock_->AdvanceMs(25);
    }
  }
  // The colour in the middle of the page area, and at the middle of where the marker would be
  // for each page.
  uint32_t PageFace(const simgfx::Image& screen) { return screen.At(kPageX + kPageWidth / 2, kPageY + kPageHeight / 2); }
  uint32_t MarkerAt(const simgfx::Image& screen, int page) {
    return screen.At(kPageX + page * (kPageWidth - kMarkerWidth) / 2 + kMarkerWidth / 2, kPageY + kPageHeight + 10);
  }

  plat::ScopedManualClock clock_;
  IOSD* osd_ = nullptr;
};

TEST_F(PageScreen, TheRightKeyTurnsToTheSecondPage) {
  osd_->Startup();
  ISession* session = osd_->GetSession("S");
  ASSERT_NE(session, nullptr);
  ASSERT_NE(session->GetForm(0), nullptr);
  Settle();
  simgfx::Image screen = tvtest::ComposeScreen(kWidth, kHeight);
  EXPECT_EQ(PageFace(screen), kPageColours[0]);
  EXPECT_EQ(MarkerAt(screen, 0), kMarker);
  EXPECT_EQ(MarkerAt(screen, 1), kTrack);
  EXPECT_EQ(screen.At(5, 5), kBackground);

  osd_->Command(1);
  Settle();
  screen = tvtest::ComposeScreen(kWidth, kHeight);
  EXPECT_EQ(PageFace(screen), kPageColours[1]);
  EXPECT_EQ(MarkerAt(screen, 0), kTrack);
  EXPECT_EQ(MarkerAt(screen, 1), kMarker);
  tvtest::ExpectMatchesGolden(screen, std::string(PELO_CONTROLS_GOLDEN_DIR) + "/page-turned-NexoC.png",
                              tvtest::kNear);
}

}  // namespace
}  // namespace controltest
