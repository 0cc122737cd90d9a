// A whole UI description run through the root object on the simulated board under the manual
// clock: the global chunk opens scene 1, makes a session and a form of three buttons on one data
// field and forwards to the form; OSD commands press the buttons through the session and through
// the form's control agent; after the engine steps, the screen shows the pressed button in its on
// colour and the others off, against golden pictures composed by the board.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pelo/creators.h"
#include "pelo/form.h"
#include "pelo/osd.h"
#include "pelo/timeline.h"
#include "pelo_testing/ui_files.h"
#include "platform/clock.h"
#include "recorders.h"
#include "tvtest/graphics_board.h"
#include "ui_description.h"

namespace controltest {
namespace {

using pelotest::Bytes;

constexpr short kWidth = 200, kHeight = 120;
constexpr uint32_t kBackground = 0x102030, kOff = 0x404040, kOn = 0x00C000;
constexpr int kOnTime = 4;  // engine steps from off to on

class Board : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(tvtest::BringUpGraphics(tvtest::kNexoC));
    ASSERT_EQ(peloInitialize(), 1);
  }
  void TearDown() override {
    peloUninitialize();
    tvtest::TakeDownGraphics();
  }
};
::testing::Environment* const g_board = ::testing::AddGlobalTestEnvironment(new Board);

// The button's look: a grey face, and over it a green one whose opacity timeline 0 moves from 0
// (time 0, off) to 255 (time kOnTime, on).
Bytes ButtonAnimation() {
  using pelotest::AnimationFile;
  AnimationFile f;
  f.timelines = {0};
  f.layerAttributes = {pelotest::Constant(AttrWidth, 50), pelotest::Constant(AttrHeight, 40)};
  AnimationFile::Widget off, on;
  off.classId = on.classId = 1;
  off.attributes = {pelotest::Constant(AttrWidth, 50), pelotest::Constant(AttrHeight, 40),
                    pelotest::Constant(AttrColor, kOff), pelotest::Constant(AttrBlending, 255)};
  AnimationFile::Key start, end;
  start.forward = start.backward = end.forward = end.backward = 1;
  end.time = kOnTime;
  end.value = 255;
  on.attributes = {pelotest::Constant(AttrX, 5), pelotest::Constant(AttrY, 5), pelotest::Constant(AttrWidth, 40),
                   pelotest::Constant(AttrHeight, 30), pelotest::Constant(AttrColor, kOn),
                   pelotest::Animated(AttrBlending, 0, {start, end})};
  f.widgets = {off, on};
  return pelotest::BuildAnimationFile(f);
}

// Three buttons on field 0 of item 0 of binding 0, with the values 1, 2 and 3.
Bytes ButtonForm() {
  pelotest::FormFile f;
  for (uint16_t id = 1; id <= 3; id++) {
    pelotest::FormFile::Control b;
    b.classId = ControlClassButton;
    b.controlId = id;
    b.x = static_cast<int16_t>(10 + (id - 1) * 65);
    b.y = 40;
    b.width = 50;
    b.height = 40;
    // binding, item, field, value, animation entry, timeline, off time, on time
    b.parameters = {0, 0, 0, id, 3, 0, 0, kOnTime};
    f.controls.push_back(b);
  }
  return pelotest::BuildFormFile(f);
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    peloSetAnimationMode(AnimationModeStep);  // one timeline step per engine step
    pelotest::OsdFile osd = SceneOsd(kWidth, kHeight);
    osd.slots = {"DataMenu"};
    osd.bindings = {{"BMenu", 0}};
    osd.commands = {{1, pelotest::Text("S.Command(-2147483643)")},               // OK to the session
                    {2, pelotest::Text("F.GetControl(2).Command(-2147483643)")}};  // OK to button 2
    osd.globalChunk = SessionOnFormTwo(kWidth, kHeight, kBackground);
    osd_ = OpenUi({{"bin", "osd.bin", pelotest::BuildOsdFile(osd)},
                   {"bin", "form.bin", ButtonForm()},
                   {"bin", "button.bin", ButtonAnimation()},
                   {"fnt", "ui.ttf", SansFont()},
                   {"str", "en.str", pelotest::BuildStringTable({u"Menu", u"OK"})}},
                  kWidth, kHeight);
    ASSERT_NE(osd_, nullptr);
    IDataSlot* slot = osd_->GetDataSlot("DataMenu");
    ASSERT_NE(slot, nullptr);
    slot->SetDataSet(data_);
  }
  void TearDown() override { CloseUi(&osd_); }
  // Engine steps enough for every button's timeline to come to rest.
  void Settle() {
    for (int i = 0; i <= kOnTime + 1; i++) {
      osd_->Update(false, false);
      clock_->AdvanceMs(25);
    }
  }
  // The face colour at the middle of each button.
  std::vector<uint32_t> Faces(const simgfx::Image& screen) {
    std::vector<uint32_t> faces;
    for (int id = 1; id <= 3; id++) faces.push_back(screen.At(10 + (id - 1) * 65 + 25, 60));
    return faces;
  }
  std::string Golden(const std::string& name) const {
    return std::string(PELO_CONTROLS_GOLDEN_DIR) + "/" + name + "-NexoC.png";
  }

  plat::ScopedManualClock clock_;
  Log log_;
  PELOObjPtr<TableDataSet> data_{new TableDataSet(&log_)};
  IOSD* osd_ = nullptr;
};

TEST_F(EndToEnd, CommandsPressTheButtonsOfAFormInASession) {
  osd_->Startup();
  ISession* session = osd_->GetSession("S");
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(session->GetLevel(), 1u);
  IForm* form = session->GetForm(0);
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->IsVisible());
  Settle();
  simgfx::Image screen = tvtest::ComposeScreen(kWidth, kHeight);
  EXPECT_EQ(Faces(screen), (std::vector<uint32_t>{kOff, kOff, kOff}));
  EXPECT_EQ(screen.At(5, 5), kBackground);
  tvtest::ExpectMatchesGolden(screen, Golden("buttons-none"), tvtest::kNear);

  // OK through the session reaches the first button, which writes its value.
  osd_->Command(1);
  EXPECT_EQ(data_->GetInteger(0, 0), 1);
  Settle();
  screen = tvtest::ComposeScreen(kWidth, kHeight);
  EXPECT_EQ(Faces(screen), (std::vector<uint32_t>{kOn, kOff, kOff}));
  tvtest::ExpectMatchesGolden(screen, Golden("buttons-first"), tvtest::kNear);

  // OK to the second button through the form's control agent: the group follows the field.
  osd_->Command(2);
  EXPECT_EQ(data_->GetInteger(0, 0), 2);
  Settle();
  screen = tvtest::ComposeScreen(kWidth, kHeight);
  EXPECT_EQ(Faces(screen), (std::vector<uint32_t>{kOff, kOn, kOff}));
  tvtest::ExpectMatchesGolden(screen, Golden("buttons-second"), tvtest::kNear);
}

}  // namespace
}  // namespace controltest
