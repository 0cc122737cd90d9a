// Screens of the navigating controls, run through the root object on the simulated board under the
// manual clock and compared with golden pictures composed by the board: a menu whose focus box
// slides to the next item and jumps while the menu is blurred, a list of 10 items in 4 rows with
// its scroll bar after four downs, and a memo on its second page. The board and the engine are
// brought up once for the program (ui_end_to_end_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "pelo/creators.h"
#include "pelo/form.h"
#include "pelo/list.h"
#include "pelo/memo.h"
#include "pelo/osd.h"
#include "pelo/read.h"
#include "pelo/text.h"
#include "pelo/timeline.h"
#include "pelo_testing/ui_files.h"
#include "platform/clock.h"
#include "recorders.h"
#include "tvtest/graphics_board.h"
#include "ui_screen.h"

namespace controltest {
namespace {

using pelotest::AnimationFile;
using pelotest::Bytes;
using pelotest::Constant;

constexpr short kWidth = 200, kHeight = 120;
constexpr uint32_t kBackground = 0x102030, kFace = 0x404040, kBox = 0xE0C000, kBar = 0x3060E0, kTrack = 0x303030,
                   kThumb = 0xE0E0E0, kPaper = 0x202020;

// Entries of the resource index; an animation's id in a control record is its entry.
enum Entry : int32_t { kOsd = 1, kForm, kItem, kBoxLook, kListLook, kRowLook, kBarLook, kMemoLook, kFont, kStrings };
constexpr int32_t kNone = 99;  // no binding, no timeline

constexpr int kSlide = 8;  // engine steps of the focus box's move

AnimationFile::Key At(uint16_t time, int32_t value) {
  AnimationFile::Key key;
  key.time = time;
  key.value = value;
  key.forward = key.backward = 1;  // linear
  return key;
}

// A menu item: a grey face inset by 4, so a box behind it shows as a frame.
Bytes ItemLook() {
  AnimationFile f;
  f.layerAttributes = {Constant(AttrWidth, 80), Constant(AttrHeight, 20)};
  f.widgets = {SolidRectangle(4, 4, 72, 12, kFace)};
  return pelotest::BuildAnimationFile(f);
}

// The focus box: a yellow frame 3 wide, whose layer timeline 0 carries it from the old rectangle
// to the new.
Bytes BoxLook() {
  AnimationFile f;
  f.timelines = {0};
  for (AttrIndex a : {AttrX, AttrY, AttrWidth, AttrHeight})
    f.layerAttributes.push_back(pelotest::Animated(a, 0, {At(0, 0), At(kSlide, 0)}));
  AnimationFile::Widget frame = SolidRectangle(0, 0, 80, 20, kBox);
  frame.attributes.back() = Constant(AttrBlending, 0);
  frame.attributes.push_back(Constant(AttrBorderWidth, 3));
  frame.attributes.push_back(Constant(AttrBorderColor, kBox));
  frame.attributes.push_back(Constant(AttrBorderBlending, 255));
  f.widgets = {frame};
  return pelotest::BuildAnimationFile(f);
}

// The list: its rows go into a child layer (widget 0) that the scroll timeline 0 moves up by one
// row pitch (20) over 4 steps.
Bytes ListLook() {
  AnimationFile f;
  f.timelines = {0};
  f.widgetSlots = 1;
  f.layerAttributes = {Constant(AttrWidth, 100), Constant(AttrHeight, 80)};
  AnimationFile::Widget rows;
  rows.classId = 0;
  rows.slot = 0;
  rows.attributes = {Constant(AttrWidth, 100), Constant(AttrHeight, 200),
                     pelotest::Animated(AttrY, 0, {At(0, 0), At(4, -20)})};
  f.widgets = {rows};
  return pelotest::BuildAnimationFile(f);
}

// A row: a yellow frame while focused (timeline 1, played by the focus and blur plays), a grey
// face and a blue bar as long as the item's value (timeline 0: 96 pixels for 10).
Bytes RowLook() {
  AnimationFile f;
  f.timelines = {0, 0};
  AnimationFile::Play focus, blur;
  focus.play = 0x4008;
  blur.play = 0x4009;
  focus.timeline = blur.timeline = 1;
  focus.argument = 1;
  focus.action = blur.action = 1;  // jump to the time
  f.plays = {focus, blur};
  f.layerAttributes = {Constant(AttrWidth, 100), Constant(AttrHeight, 18)};
  AnimationFile::Widget frame = SolidRectangle(0, 0, 100, 18, kBox);
  frame.attributes.back() = pelotest::Animated(AttrBlending, 1, {At(0, 0), At(1, 255)});
  AnimationFile::Widget bar = SolidRectangle(2, 2, 0, 14, kBar);
  bar.attributes[2] = pelotest::Animated(AttrWidth, 0, {At(0, 0), At(96, 96)});
  f.widgets = {frame, SolidRectangle(2, 2, 96, 14, kFace), bar};
  return pelotest::BuildAnimationFile(f);
}

// The scroll bar: a track, and a thumb placed by timeline 0 and sized by timeline 1 (the whole
// track at time 90).
Bytes BarLook() {
  AnimationFile f;
  f.timelines = {0, 0};
  f.layerAttributes = {Constant(AttrWidth, 10), Constant(AttrHeight, 80)};
  AnimationFile::Widget thumb = SolidRectangle(0, 0, 10, 0, kThumb);
  thumb.attributes[1] = pelotest::Animated(AttrY, 0, {At(0, 0), At(90, 80)});
  thumb.attributes[3] = pelotest::Animated(AttrHeight, 1, {At(0, 0), At(90, 80)});
  f.widgets = {SolidRectangle(0, 0, 10, 80, kTrack), thumb};
  return pelotest::BuildAnimationFile(f);
}

// The memo: paper and a text of 14-pixel rows 18 apart, five to a page (widget 0).
Bytes MemoLook() {
  AnimationFile f;
  f.widgetSlots = 1;
  f.layerAttributes = {Constant(AttrWidth, 160), Constant(AttrHeight, 100)};
  AnimationFile::Widget text;
  text.classId = 4;
  text.slot = 0;
  text.attributes = {Constant(AttrX, 6),
                     Constant(AttrY, 4),
                     Constant(AttrWidth, 148),
                     Constant(AttrHeight, 90),
                     Constant(AttrFont, kFont),
                     Constant(AttrFontSize, 14),
                     Constant(AttrLinePitch, 18),
                     Constant(AttrColor, 0xFFFFFF),
                     Constant(AttrTextFlags, TextAlignLeft | TextAlignTop | TextMultiLine)};
  f.widgets = {SolidRectangle(0, 0, 160, 100, kPaper), text};
  return pelotest::BuildAnimationFile(f);
}

pelotest::FormFile::Control Record(uint16_t classId, uint16_t id, int16_t x, int16_t y, int16_t width, int16_t height,
                                   std::vector<int32_t> words) {
  pelotest::FormFile::Control c;
  c.classId = classId;
  c.controlId = id;
  c.x = x;
  c.y = y;
  c.width = width;
  c.height = height;
  c.parameters = std::move(words);
  return c;
}

// Items: integer item + 1 in field 0; the memo's text in item 0.
class ScreenData : public TableDataSet {
 public:
  explicit ScreenData(Log* log) : TableDataSet(log) {}
  int GetItemCount() override { return items; }
  int GetInteger(int item, int) override { return item + 1; }
  const void* GetString(int, int, unsigned int* bytes, TextEncoding* encoding) override {
    if (bytes) *bytes = static_cast<unsigned int>(text.size() * 2);
    if (encoding) *encoding = TextEncodingUnicode;
    return text.c_str();
  }
  int items = 10;
  std::u16string text;
};

class Screens : public UiScreenTest {
 protected:
  // Writes the UI description with `form` and starts it: scene 1 shows a session forwarded to the
  // form, and OSD command 1 sends down to the session.
  void Start(const pelotest::FormFile& form) {
    pelotest::OsdFile osd = OneFormOsd(kWidth, kHeight, "Data", "BData");
    osd.commands = {{1, pelotest::Text("S.Command(-2147483646)")}};
    ASSERT_NO_FATAL_FAILURE(OpenOsdWithData({{"bin", "osd.bin", pelotest::BuildOsdFile(osd)},
                                             {"bin", "form.bin", pelotest::BuildFormFile(form)},
                                             {"bin", "item.bin", ItemLook()},
                                             {"bin", "box.bin", BoxLook()},
                                             {"bin", "list.bin", ListLook()},
                                             {"bin", "row.bin", RowLook()},
                                             {"bin", "bar.bin", BarLook()},
                                             {"bin", "memo.bin", MemoLook()},
                                             {"fnt", "ui.ttf", UiFont()},
                                             {"str", "en.str", pelotest::BuildStringTable({u"Menu"})}},
                                            kWidth, kHeight, "Data", data_));
    ASSERT_NE(osd_, nullptr);
    osd_->Startup();
    ISession* session = osd_->GetSession("S");
    ASSERT_NE(session, nullptr);
    form_ = session->GetForm(0);
    ASSERT_NE(form_, nullptr);
  }
  // Enough engine steps for every timeline here to come to rest.
  void Settle() { Step(kSlide + 2); }

  Log log_;
  PELOObjPtr<ScreenData> data_{new ScreenData(&log_)};
  IForm* form_ = nullptr;
};

TEST_F(Screens, TheMenusFocusBoxSlidesToTheNextItemAndJumpsWhileTheMenuIsBlurred) {
  // A vertical menu of four items 25 apart at (20, 10), with the box as its last child (the focus
  // index counts it, so items 0 to 3 are children 0 to 3).
  pelotest::FormFile form;
  auto menu = Record(ControlClassMenu, 1, 20, 10, 160, 100,
                     {kNone, 0, 0, 0, 0, 0, 0, 0, 25, kNone, 0, 0, kNone, 0, 0, 4, 0, 0});
  for (uint16_t id = 2; id <= 5; id++) {
    menu.children.push_back(Record(ControlClassButton, id, 0, 0, 80, 20, {kNone, 0, 0, 0, kItem, kNone, 0, 0}));
    form.links.push_back(pelotest::FormLink(id, 6, kLinkFocusBox));
  }
  menu.children.push_back(Record(ControlClassFocusBox, 6, 0, 0, 80, 20, {kNone, 0, 0, kBoxLook, 0, kNone, 0, 0}));
  form.controls = {menu};
  Start(form);
  Settle();
  // The box frames item 0 (rows 10 to 29 on the screen).
  simgfx::Image screen = tvtest::ComposeScreen(kWidth, kHeight);
  EXPECT_EQ(screen.At(21, 11), kBox);
  EXPECT_EQ(screen.At(30, 20), kFace);
  EXPECT_EQ(screen.At(21, 36), kBackground);

  // Down: the box, focused with the menu, slides from item 0 to item 1 (rows 35 to 54).
  osd_->Command(1);
  Step(kSlide / 2);
  screen = tvtest::ComposeScreen(kWidth, kHeight);
  EXPECT_EQ(screen.At(21, 11), kBackground);  // left item 0
  EXPECT_EQ(screen.At(21, 23), kBox);         // half way: 12 rows down
  EXPECT_EQ(screen.At(21, 47), kBackground);  // not yet at item 1's lower rows
  tvtest::ExpectMatchesGolden(screen, Golden("menu-mid-slide"), tvtest::kNear);
  Settle();
  screen = tvtest::ComposeScreen(kWidth, kHeight);
  EXPECT_EQ(screen.At(21, 36), kBox);
  EXPECT_EQ(screen.At(21, 23), kBackground);
  tvtest::ExpectMatchesGolden(screen, Golden("menu-slid"), tvtest::kNear);

  // Blurred, the menu moves on to item 3 without a focused item and the box goes; focused again,
  // the box is put on item 3 (rows 85 to 104) at once, before it is focused itself.
  form_->Blur();
  osd_->Command(1);
  osd_->Command(1);
  Settle();
  screen = tvtest::ComposeScreen(kWidth, kHeight);
  EXPECT_EQ(screen.At(21, 36), kBackground);
  EXPECT_EQ(screen.At(21, 86), kBackground);
  form_->Focus();
  Step(1);
  screen = tvtest::ComposeScreen(kWidth, kHeight);
  EXPECT_EQ(screen.At(21, 86), kBox);
  EXPECT_EQ(screen.At(21, 103), kBox);
  EXPECT_EQ(screen.At(21, 61), kBackground);  // nothing on the way from item 1
  tvtest::ExpectMatchesGolden(screen, Golden("menu-jumped"), tvtest::kNear);
}

TEST_F(Screens, AListOfTenItemsInFourRowsAfterFourDowns) {
  // Rows 20 apart at (20, 10), bound to the items from the window's start; the bar at (130, 10).
  pelotest::FormFile form;
  auto list = Record(ControlClassList, 1, 20, 10, 100, 80, {0, 0, kListLook, 0, 0, 0, 0, 20, kNone, 0, 0, 0, 4, 0, 0});
  for (int32_t k = 0; k < 4; k++)
    list.children.push_back(Record(ControlClassRead, static_cast<uint16_t>(2 + k), 0, 0, 100, 18,
                                   {0, k, 0, kRowLook, 0, 0, 1, 10, 0, 0, 0, 0, 0, kReadPosition | kReadFocusable}));
  form.controls = {list, Record(ControlClassScrollBar, 6, 130, 10, 10, 80, {kNone, 0, 0, kBarLook, 0, 1, 0})};
  form.links = {pelotest::FormLink(1, 6, kLinkScrollBar)};
  Start(form);
  Settle();
  for (int i = 0; i < 4; i++) {
    osd_->Command(1);
    Settle();
  }
  auto* shown = dynamic_cast<List*>(form_->GetControl(1));
  ASSERT_NE(shown, nullptr);
  IDataBinding* binding = osd_->GetDataBinding("BData");
  EXPECT_EQ(binding->GetCurrentItem(), 4);
  EXPECT_EQ(binding->GetStartItem(), 1);
  simgfx::Image screen = tvtest::ComposeScreen(kWidth, kHeight);
  // Rows show items 1 to 4: bars of 20, 29, 39 and 48 pixels; the last row is framed.
  const int bars[] = {20, 29, 39, 48};
  for (int k = 0; k < 4; k++) {
    const int y = 10 + 20 * k + 9;
    EXPECT_EQ(screen.At(22 + bars[k] - 1, y), kBar) << k;
    EXPECT_EQ(screen.At(22 + bars[k] + 1, y), kFace) << k;
    EXPECT_EQ(screen.At(20, y), k == 3 ? kBox : kBackground) << k;
  }
  // The thumb: a third of the track (pages of 4 over items 0 to 9), a ninth of the way down.
  EXPECT_EQ(screen.At(135, 12), kTrack);
  EXPECT_EQ(screen.At(135, 25), kThumb);
  EXPECT_EQ(screen.At(135, 40), kThumb);
  EXPECT_EQ(screen.At(135, 60), kTrack);
  tvtest::ExpectMatchesGolden(screen, Golden("list-four-downs"), tvtest::kNear);
}

TEST_F(Screens, AMemoOnItsSecondPage) {
  data_->text = u"Line 1\nLine 2\nLine 3\nLine 4\nLine 5\nLine 6\nLine 7\nLine 8\nLine 9\nLine 10\nLine 11\nLine 12";
  pelotest::FormFile form;
  form.controls = {Record(ControlClassMemo, 1, 20, 10, 160, 100,
                          {0, 0, 0, kMemoLook, 0, 0, 0, 0, 0, 0, kMemoFocusable | 0x4})};
  Start(form);
  Settle();
  auto* memo = dynamic_cast<Memo*>(form_->GetControl(1));
  ASSERT_NE(memo, nullptr);
  osd_->Command(1);
  Settle();
  EXPECT_EQ(memo->GetStartLine(), 5);
  simgfx::Image screen = tvtest::ComposeScreen(kWidth, kHeight);
  tvtest::ExpectMatchesGolden(screen, Golden("memo-second-page"), tvtest::kNear);
}

}  // namespace
}  // namespace controltest
