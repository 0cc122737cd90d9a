// The value and text-entry controls on the simulated board: a form of one kind in a session of a
// whole UI description, driven by OSD commands under the manual clock, and the composed screens
// against golden pictures: an edit typed into plainly, masked and padded; a number while it is
// typed and once committed; a meter bar stepped to its end; a switch showing the text of its
// value; a picture showing its data set's image and changing only for its own field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pelo/control.h"
#include "pelo/creators.h"
#include "pelo/form.h"
#include "pelo/image.h"
#include "pelo/osd.h"
#include "pelo/text.h"
#include "pelo/timeline.h"
#include "pelo_testing/ui_files.h"
#include "platform/clock.h"
#include "recorders.h"
#include "text_recorders.h"
#include "tvtest/graphics_board.h"
#include "ui_screen.h"
#include "user_controls.h"

namespace controltest {
namespace {

using pelotest::AnimationFile;
using pelotest::Bytes;
using pelotest::Constant;

constexpr short kWidth = 200, kHeight = 120;
constexpr uint32_t kBackground = 0x102030, kFace = 0x303030, kBar = 0x00C000;
constexpr int32_t kAnimationEntry = 5;  // the control's animation in the resource index
constexpr int32_t kStringsEntry = 4;

// OSD command ids.
constexpr uint32_t kOk = 1, kRight = 2, kFirstDigit = 10;

std::string Signed(uint32_t command) { return std::to_string(static_cast<int32_t>(command)); }

// Texts, integers and images by (item, field).
class ScreenDataSet : public TextDataSet {
 public:
  explicit ScreenDataSet(Log* log) : TextDataSet(log) {}
  IImage* GetImage(int item, int field) override {
    auto found = images.find({item, field});
    return found == images.end() ? nullptr : static_cast<IImage*>(found->second);
  }
  std::map<std::pair<int, int>, PELOObjPtr<IImage>> images;
};

// The application's factory of user controls: recording ones, kept with what they were made for.
class RecordingUserFactory : public PELOObject<IUserControlFactory, RecordingUserFactory> {
 public:
  explicit RecordingUserFactory(Log* log) : log_(log) {}
  IUserControl* CreateFromClassID(unsigned int classId, int parameter) override {
    log_->push_back("factory " + std::to_string(classId) + " " + std::to_string(parameter));
    made.emplace_back(new RecordingUserControl(log_));
    return made.back();
  }
  std::vector<PELOObjPtr<RecordingUserControl>> made;

 private:
  Log* log_;
};

// A plain image of one colour, 32 bits a pixel.
IImage* Plain(uint32_t rgb, short width, short height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width * height), 0xFF000000u | rgb);
  return peloCreateImage(ColorMode32, width, height, pixels.data(), nullptr, 0xFFFFFFFF, 0);
}

// A white text in widget slot 0 over a grey face, 180 x 28.
Bytes TextAnimation() {
  AnimationFile f;
  f.widgetSlots = 1;
  f.timelines = {0};
  f.layerAttributes = {Constant(AttrWidth, 180), Constant(AttrHeight, 28)};
  AnimationFile::Widget text;
  text.classId = 4;
  text.slot = 0;
  text.attributes = {Constant(AttrX, 4),          Constant(AttrY, 2),          Constant(AttrWidth, 172),
                     Constant(AttrHeight, 24),    Constant(AttrFont, 3),       Constant(AttrFontSize, 20),
                     Constant(AttrLinePitch, 22), Constant(AttrColor, 0xFFFFFF), Constant(AttrBlending, 255),
                     Constant(AttrTextFlags, TextAlignLeft | TextAlignTop)};
  f.widgets = {SolidRectangle(0, 0, 180, 28, kFace), text};
  return pelotest::BuildAnimationFile(f);
}

// A picture's animation: the sprite in widget slot 0, width x 20 at (80, 4) over a grey face.
Bytes PictureAnimation(short width) {
  AnimationFile f;
  f.widgetSlots = 1;
  f.layerAttributes = {Constant(AttrWidth, 180), Constant(AttrHeight, 28)};
  AnimationFile::Widget sprite;
  sprite.classId = 2;
  sprite.slot = 0;
  sprite.attributes = {Constant(AttrX, 80), Constant(AttrY, 4), Constant(AttrWidth, width), Constant(AttrHeight, 20),
                       Constant(AttrBlending, 255)};
  f.widgets = {SolidRectangle(0, 0, 180, 28, kFace), sprite};
  return pelotest::BuildAnimationFile(f);
}

pelotest::FormFile::Control Record(uint16_t classId, uint16_t id, int16_t y, std::vector<int32_t> parameters) {
  pelotest::FormFile::Control c;
  c.classId = classId;
  c.controlId = id;
  c.x = 10;
  c.y = y;
  c.width = 180;
  c.height = 28;
  c.parameters = std::move(parameters);
  return c;
}

class ValueScreens : public UiScreenTest {
 protected:
  // A UI description whose global chunk shows a session with the one form of `controls`, the
  // controls' animation `animation`, and the strings Off, Low and High.
  void Open(const std::vector<pelotest::FormFile::Control>& controls, const Bytes& animation,
            const std::vector<pelotest::FormFile::Command>& scripts = {}, IUserControlFactory* users = nullptr) {
    pelotest::OsdFile osd = OneFormOsd(kWidth, kHeight, "DataValue", "BValue");
    osd.commands = {{kOk, pelotest::Text("S.Command(" + Signed(kCommandOk) + ")")},
                    {kRight, pelotest::Text("S.Command(" + Signed(kCommandRight) + ")")}};
    for (uint32_t d = 0; d <= 9; d++)
      osd.commands.push_back({kFirstDigit + d, pelotest::Text("S.Command(" + Signed(0x80000010u + d) + ")")});
    pelotest::FormFile form;
    form.controls = controls;
    form.commands = scripts;
    OpenOsdWithData({{"bin", "osd.bin", pelotest::BuildOsdFile(osd)},
             {"bin", "form.bin", pelotest::BuildFormFile(form)},
             {"fnt", "ui.ttf", UiFont()},
             {"str", "en.str", pelotest::BuildStringTable({u"Off", u"Low", u"High"})},
             {"bin", "control.bin", animation}},
            kWidth, kHeight, "DataValue", data_);
    if (!osd_) return;
    if (users) osd_->GetControlFactory()->SetUserControlFactory(users);
    osd_->Startup();
    Settle();
  }
  void Press(uint32_t command) {
    osd_->Command(command);
    Settle();
  }
  void Type(std::initializer_list<int> digits) {
    for (int d : digits) Press(kFirstDigit + static_cast<uint32_t>(d));
  }
  // Engine steps enough for every timeline to come to rest.
  void Settle() { Step(12); }
  IControl* Control(unsigned int id) {
    ISession* session = osd_->GetSession("S");
    IForm* form = session ? session->GetForm(0) : nullptr;
    return form ? form->GetControl(id) : nullptr;
  }
  // The log's lines of what the application's controls heard, taken out of the log.
  Log Heard() {
    Log heard;
    for (const std::string& line : log_) {
      if (line.rfind("user On", 0) == 0 || line.rfind("factory", 0) == 0) heard.push_back(line);
    }
    log_.clear();
    return heard;
  }
  IDataSlot* Slot() { return osd_->GetDataSlot("DataValue"); }
  simgfx::Image Screen() { return tvtest::ComposeScreen(kWidth, kHeight); }
  // Pixels in the row band of a control at `y` that are neither background nor face.
  static int Ink(const simgfx::Image& screen, int y) {
    int ink = 0;
    for (int row = y; row < y + 28; row++) {
      for (int x = 10; x < 190; x++) {
        const uint32_t p = screen.At(x, row);
        if (p != kBackground && p != kFace) ink++;
      }
    }
    return ink;
  }

  Log log_;
  PELOObjPtr<ScreenDataSet> data_{new ScreenDataSet(&log_)};
};

TEST_F(ValueScreens, EditsTypedIntoPlainMaskedAndPadded) {
  // Three edits of four digits on one field: the first takes the keys, all three show the field.
  Open({Record(ControlClassEdit, 1, 10, {0, 0, 0, kAnimationEntry, 0, 4, 0, 0, 9}),
        Record(ControlClassEdit, 2, 46, {0, 0, 0, kAnimationEntry, 0, 4, '*', 0, 9}),
        Record(ControlClassEdit, 3, 82, {0, 0, 0, kAnimationEntry, 0, 4, 0, '_', 9})},
       TextAnimation());
  simgfx::Image screen = Screen();
  EXPECT_EQ(Ink(screen, 10), 0);
  EXPECT_EQ(Ink(screen, 46), 0);
  const int emptyPadding = Ink(screen, 82);
  EXPECT_GT(emptyPadding, 0);  // ____
  Type({1, 2, 3});
  EXPECT_EQ((data_->texts[{0, 0}]), u"123");
  screen = Screen();
  EXPECT_GT(Ink(screen, 10), 0);
  EXPECT_GT(Ink(screen, 46), 0);
  EXPECT_NE(Ink(screen, 82), emptyPadding);
  tvtest::ExpectMatchesGolden(screen, Golden("edits-123"), tvtest::kNear);
}

TEST_F(ValueScreens, ANumberWhileTypedAndOnceCommitted) {
  data_->values[{0, 0}] = 42;
  Open({Record(ControlClassNumber, 1, 40, {0, 0, 0, kAnimationEntry, 0, 3, 0, '-', '~', 2 | 16})}, TextAnimation());
  const simgfx::Image shown42 = Screen();
  EXPECT_GT(Ink(shown42, 40), 0);
  Type({7});
  const simgfx::Image typing = Screen();
  tvtest::ExpectMatchesGolden(typing, Golden("number-7--"), tvtest::kNear);
  // The data changes under the typed digit: the screen stays.
  data_->values[{0, 0}] = 99;
  Slot()->UpdateItem(0, 0);
  Settle();
  EXPECT_EQ(Ink(Screen(), 40), Ink(typing, 40));
  Type({1, 5});
  EXPECT_EQ((data_->values[{0, 0}]), 715);
  tvtest::ExpectMatchesGolden(Screen(), Golden("number-715"), tvtest::kNear);
}

TEST_F(ValueScreens, AMeterBarAtItsEndAfterRights) {
  // The bar's width follows timeline 0 from 0 at time 0 to 160 at time 10: the value 0 to 10.
  AnimationFile f;
  f.timelines = {0};
  f.layerAttributes = {Constant(AttrWidth, 180), Constant(AttrHeight, 28)};
  AnimationFile::Widget bar = SolidRectangle(10, 8, 0, 12, kBar);
  AnimationFile::Key start, end;
  start.forward = start.backward = end.forward = end.backward = 1;
  end.time = 10;
  end.value = 160;
  bar.attributes[2] = pelotest::Animated(AttrWidth, 0, {start, end});
  f.widgets = {SolidRectangle(0, 0, 180, 28, kFace), bar};
  data_->min = 0;
  data_->max = 10;
  data_->values[{0, 0}] = 7;
  // binding, item, field, step field, animation, timeline, minimum, maximum, step, horizontal
  Open({Record(ControlClassMeter, 1, 40, {0, 0, 0, 0, kAnimationEntry, 0, 0, 10, 1, 1})},
       pelotest::BuildAnimationFile(f));
  // At 7 of 10 the bar reaches 10 + 112.
  simgfx::Image screen = Screen();
  EXPECT_EQ(screen.At(20 + 110, 54), kBar);
  EXPECT_EQ(screen.At(20 + 114, 54), kFace);
  for (int i = 0; i < 4; i++) Press(kRight);
  EXPECT_EQ((data_->values[{0, 0}]), 10);
  screen = Screen();
  EXPECT_EQ(screen.At(20 + 159, 54), kBar);
  EXPECT_EQ(screen.At(20 + 160, 54), kFace);
  tvtest::ExpectMatchesGolden(screen, Golden("meter-end"), tvtest::kNear);
}

TEST_F(ValueScreens, ASwitchShowsTheTextOfItsValue) {
  // Timeline 0 takes the text through the strings Off, Low and High at the times 0, 1 and 2.
  AnimationFile f = {};
  f.timelines = {0};
  f.layerAttributes = {Constant(AttrWidth, 180), Constant(AttrHeight, 28)};
  AnimationFile::Widget text;
  text.classId = 4;
  AnimationFile::Key off, high;
  off.forward = off.backward = high.forward = high.backward = 1;
  off.value = 1;
  high.time = 2;
  high.value = 3;
  text.attributes = {Constant(AttrX, 4),          Constant(AttrY, 2),
                     Constant(AttrWidth, 172),    Constant(AttrHeight, 24),
                     Constant(AttrFont, 3),       Constant(AttrFontSize, 20),
                     Constant(AttrLinePitch, 22), Constant(AttrColor, 0xFFFFFF),
                     Constant(AttrBlending, 255), Constant(AttrTextFlags, TextAlignLeft | TextAlignTop),
                     Constant(AttrStringTable, kStringsEntry), pelotest::Animated(AttrStringNumber, 0, {off, high})};
  f.widgets = {SolidRectangle(0, 0, 180, 28, kFace), text};
  data_->min = 0;
  data_->max = 2;
  // binding, item, field, animation, timeline, base, step, scrolling (4 words), left and right
  Open({Record(ControlClassSwitch, 1, 40, {0, 0, 0, kAnimationEntry, 0, 0, 1, 0, 0, 0, 0, 0, 1})},
       pelotest::BuildAnimationFile(f));
  const int offInk = Ink(Screen(), 40);
  EXPECT_GT(offInk, 0);
  Press(kRight);
  EXPECT_EQ((data_->values[{0, 0}]), 1);
  const simgfx::Image low = Screen();
  EXPECT_NE(Ink(low, 40), offInk);
  tvtest::ExpectMatchesGolden(low, Golden("switch-low"), tvtest::kNear);
  Press(kRight);
  EXPECT_NE(Ink(Screen(), 40), Ink(low, 40));
}

TEST_F(ValueScreens, APictureShowsItsImageAndChangesOnlyForItsField) {
  constexpr uint32_t kRed = 0xE02020, kBlue = 0x2040E0, kYellow = 0xE0E020;
  data_->images[{0, 0}] = Plain(kRed, 20, 20);
  data_->images[{0, 1}] = Plain(kYellow, 20, 20);
  Open({Record(ControlClassPicture, 1, 40, {0, 0, 0, kAnimationEntry, 0, 0})}, PictureAnimation(20));
  simgfx::Image screen = Screen();
  EXPECT_EQ(screen.At(100, 54), kRed);
  tvtest::ExpectMatchesGolden(screen, Golden("picture-red"), tvtest::kNear);
  // Another field's image changes: the picture stays.
  data_->images[{0, 1}] = Plain(kBlue, 20, 20);
  Slot()->UpdateItem(0, 1);
  Settle();
  EXPECT_EQ(Screen().At(100, 54), kRed);
  // Its own field's image changes: the picture follows.
  data_->images[{0, 0}] = Plain(kBlue, 20, 20);
  Slot()->UpdateItem(0, 0);
  Settle();
  EXPECT_EQ(Screen().At(100, 54), kBlue);
}

// A 24-bit picture (bytes red, green, blue, rows padded to whole words) whose key is its red with
// red and blue exchanged, and the screen it composes: every colour keeps its red and blue apart,
// and only pixels of the key colour let the face show through.
TEST_F(ValueScreens, ATwentyFourBitPictureKeepsItsColoursAndItsKey) {
  // Columns of six: red, the key, blue; rows of 18 pixels take 54 bytes, padded to 56.
  constexpr uint32_t kRed = 0xE04010, kKey = 0x1040E0, kBlue = 0x2010C0;
  const uint32_t columns[3] = {kRed, kKey, kBlue};
  constexpr size_t kRow = 56;
  Bytes pixels(kRow * 20, 0xAA);
  for (size_t y = 0; y < 20; y++)
    for (size_t x = 0; x < 18; x++)
      for (int k = 0; k < 3; k++) pixels[y * kRow + x * 3 + k] = static_cast<uint8_t>(columns[x / 6] >> (16 - 8 * k));
  data_->images[{0, 0}] = peloCreateImage(ColorMode24, 18, 20, pixels.data(), nullptr, kKey, 0);
  Open({Record(ControlClassPicture, 1, 40, {0, 0, 0, kAnimationEntry, 0, 0})}, PictureAnimation(18));
  const simgfx::Image screen = Screen();
  for (int y : {44, 54, 63}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(screen.At(90, y), kRed);
    EXPECT_EQ(screen.At(95, y), kRed);
    EXPECT_EQ(screen.At(96, y), kFace);
    EXPECT_EQ(screen.At(101, y), kFace);
    EXPECT_EQ(screen.At(102, y), kBlue);
    EXPECT_EQ(screen.At(107, y), kBlue);
    EXPECT_EQ(screen.At(108, y), kFace);
  }
}

TEST_F(ValueScreens, UserControlsComeFromTheApplicationsFactory) {
  PELOObjPtr<RecordingUserFactory> users{new RecordingUserFactory(&log_)};
  // A script of the form takes right for the user control.
  pelotest::FormFile::Command right;
  right.event = 2;
  right.command = kCommandRight;
  right.controlId = 1;
  right.script = pelotest::Text("taken = 1");
  // binding, item, field, no animation, the application's class 77 and its parameter 5
  Open({Record(ControlClassUser, 1, 40, {0, 0, 0, 0, 77, 5})}, TextAnimation(), {right}, users);
  ASSERT_NE(Control(1), nullptr);
  EXPECT_EQ(Heard(), (Log{"factory 77 5", "user OnCreate 0 0 5 null", "user OnUpdate(1) 55", "user OnUpdate(1) 23"}));
  Press(kRight);
  EXPECT_EQ(Heard(), Log{});
  ASSERT_EQ(users->made.size(), 1u);
  users->made[0]->answer = true;
  Press(kOk);
  EXPECT_EQ(Heard(), (Log{"user OnCommand(1) 5"}));
  Slot()->UpdateItem(0, 0);
  Slot()->UpdateItem(0, 1);
  EXPECT_EQ(Heard(), (Log{"user OnUpdate(1) 16"}));
  // The root object goes: the control tells the application's before it lets go of it.
  osd_->Release();
  osd_ = nullptr;
  Log last;
  for (const std::string& line : log_) {
    if (line.rfind("user", 0) == 0) last.push_back(line);
  }
  EXPECT_EQ(last, (Log{"user OnDestroy(1)", "user Release"}));
}

TEST_F(ValueScreens, NoUserControlWithoutTheApplicationsFactory) {
  Open({Record(ControlClassUser, 1, 10, {0, 0, 0, 0, 77, 5}),
        Record(ControlClassEdit, 2, 46, {0, 0, 0, kAnimationEntry, 0, 4, 0, 0, 9})},
       TextAnimation());
  EXPECT_EQ(Control(1), nullptr);
  EXPECT_NE(Control(2), nullptr);
}

TEST_F(ValueScreens, AFullEditPassesOkOnceThroughTheSession) {
  // No script takes OK: it goes past the edit to the application's control after it.
  PELOObjPtr<RecordingUserFactory> users{new RecordingUserFactory(&log_)};
  Open({Record(ControlClassEdit, 1, 10, {0, 0, 0, kAnimationEntry, 0, 2, 0, 0, 0x29}),
        Record(ControlClassUser, 2, 46, {0, 0, 1, 0, 77, 5})},
       TextAnimation(), {}, users);
  Heard();
  Type({1, 2});
  EXPECT_EQ((data_->texts[{0, 0}]), u"12");
  EXPECT_EQ(Heard(), (Log{"user OnCommand(2) 5"}));
  // The user's own OK on the full edit goes the same way, once.
  Press(kOk);
  EXPECT_EQ(Heard(), (Log{"user OnCommand(2) 5"}));
}

}  // namespace
}  // namespace controltest
