// A page control run through the root object on the simulated board under the manual clock: a
// form holds a page control of three coloured pages with a position marker that its timeline
// moves; the right key through the session turns to the second page, and after the engine steps
// the screen shows that page alone and the marker at its place, against a golden picture
// composed by the board.
#include <gtest/gtest.h>

#include <string>

#include "pelo/page.h"
#include "recorders.h"
#include "ui_screen.h"

namespace controltest {
namespace {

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
  page.parameters = {kNoWidget, 0, 0, 3, kNoWidget, 0, 0, kPageStep,
                     static_cast<int32_t>(kPageLeftRight | kPageFocusable)};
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

class PageScreen : public UiScreenTest {
 protected:
  void SetUp() override {
    pelotest::OsdFile osd = SessionOsd(kWidth, kHeight);
    osd.commands = {{1, pelotest::Text("S.Command(-2147483644)")}};  // right to the session
    ASSERT_NO_FATAL_FAILURE(OpenOsd({{"bin", "osd.bin", pelotest::BuildOsdFile(osd)},
                                     {"bin", "form.bin", PageForm()},
                                     {"bin", "pagectl.bin", PageControlAnimation()},
                                     {"bin", "page.bin", PageAnimation()},
                                     {"fnt", "ui.ttf", UiFont()}},
                                    kWidth, kHeight));
  }
  // Engine steps enough for the marker to come to rest after a turn.
  void Settle() { Step(2 * kPageStep + 2); }
  // The colour in the middle of the page area, and at the middle of where the marker would be
  // for each page.
  uint32_t PageFace(const simgfx::Image& screen) {
    return screen.At(kPageX + kPageWidth / 2, kPageY + kPageHeight / 2);
  }
  uint32_t MarkerAt(const simgfx::Image& screen, int page) {
    return screen.At(kPageX + page * (kPageWidth - kMarkerWidth) / 2 + kMarkerWidth / 2, kPageY + kPageHeight + 10);
  }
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
  tvtest::ExpectMatchesGolden(screen, Golden("page-turned"), tvtest::kNear);
}

}  // namespace
}  // namespace controltest
