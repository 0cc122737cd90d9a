// Roll-up and the horizontal scroll, step by step on a clock the test moves: a line rolls up two
// rows every 15 ms, wrapping in roll-up mode rolls the window, and a second scroll request cancels
// the running scroll and waits for its end.
#include "caption_fixture.h"

namespace captest {
namespace {

// The first screen row (from `top`) inside columns [x0, x1) that holds anything but the
// transparent index, or -1.
int InkTop(const __dev_info* d, int x0, int x1, int top, int bottom) {
  for (int y = top; y < bottom; y++)
    for (int x = x0; x < x1; x++)
      if (d->buffer[size_t(y) * d->lineLen + size_t(x)] != 8) return y;
  return -1;
}

void Draw(int type, const std::string& ascii) {
  CC_Arib_text_draw_text(type, reinterpret_cast<const uint8_t*>(ascii.data()), int(ascii.size()));
}

TEST_F(Captions, ALineRollsUpTwoRowsEvery15Ms) {
  Window(1, 0, 0, 0, 240, 72);  // three lines of 24
  Designate(1, 2, 2, 2, 2, 0);
  CC_Arib_text_scr(1, 4, 0);
  clock_.SetAuto(false);
  Output([] { Draw(1, "ABC"); });
  const __dev_info* window = ACGWindowSurface(1);
  const __dev_info* screen = ACGScreenSurface(1);
  const int ink = InkTop(window, 0, 240, 0, 72);
  ASSERT_GE(ink, 48) << "written on the last line";
  ASSERT_EQ(InkTop(screen, 0, 240, 0, 72), -1) << "nothing shown yet";
  const uint64_t base = clock_.Waits();
  clock_.TakeDeadlines();
  std::thread show([] { CC_Arib_text_show(1); });
  for (int step = 1; step <= 12; step++) {
    ASSERT_TRUE(clock_.WaitForWaits(base + step));
    const int row = ink + 24 - 2 * step;  // rising from below the window's last row
    EXPECT_EQ(InkTop(screen, 0, 240, 0, 72), row < 72 ? row : -1) << "step " << step;
    clock_.AdvanceMs(15);
  }
  show.join();
  EXPECT_EQ(clock_.TakeDeadlines(), std::vector<uint64_t>(12, 15000000u));
  EXPECT_EQ(InkTop(screen, 0, 240, 0, 72), ink);
  EXPECT_EQ(InkTop(window, 0, 240, 0, 72), ink - 24) << "the window moved up a line for the next";
  EXPECT_EQ(aribcc::GetAribText(1)->pos_y, 72);
}

TEST_F(Captions, WrappingInRollUpModeRollsTheWindow) {
  Window(1, 0, 0, 0, 240, 72);
  Designate(1, 2, 2, 2, 2, 0);
  CC_Arib_text_scr(1, 4, 0);
  RecordCalls(true);
  clock_.TakeDeadlines();
  Output([] { Draw(1, std::string(25, 'A')); });
  // Ten, ten and five characters, all on the last line; a roll-up (12 steps) at each wrap.
  std::vector<int> lengths, rows;
  for (const EngineCall& c : TakeCalls())
    if (c.what == "text") lengths.push_back(int(c.text.size())), rows.push_back(c.y);
  EXPECT_EQ(lengths, (std::vector<int>{10, 10, 5}));
  EXPECT_EQ(rows, (std::vector<int>{48, 48, 48}));
  EXPECT_EQ(clock_.TakeDeadlines().size(), 24u);
}

TEST_F(Captions, ASecondScrollCancelsTheFirstAndWaitsForItsEnd) {
  Window(1, 0, 0, 0, 240, 24);
  Designate(1, 2, 2, 2, 2, 0);
  CC_Arib_text_scr(1, 1, 0);
  aribcc::CaptionTextState* s = aribcc::GetAribText(1);
  RecordCalls(true);
  clock_.SetAuto(false);
  const std::string out = Output([&] {
    Draw(1, "ABC");
    EXPECT_EQ(s->scroll_count, 3) << "scrolled text waits for the presentation";
    const uint64_t base = clock_.Waits();
    std::thread first([] { CC_Arib_text_show(1); });
    // The presenting thread sleeps its second; the scroll thread drew 'A' and rolls.
    ASSERT_TRUE(clock_.WaitForWaits(base + 2));
    Draw(1, "DE");
    std::thread second([] { CC_Arib_text_show(1); });
    ASSERT_TRUE(clock_.WaitForWaits(base + 3));  // the second request waits for the first scroll
    clock_.AdvanceMs(15);                        // its step ends; it sees the cancel and stops
    ASSERT_TRUE(clock_.WaitForWaits(base + 5));  // the second scroll runs; its request sleeps
    clock_.SetAuto(true);
    clock_.AdvanceMs(1000);
    first.join();
    second.join();
    EXPECT_TRUE(tvtest::WaitFor([&] {
      aribcc::Guard guard;
      return s->scroll_done == 1;
    })) << "the second scroll ends";
  });
  EXPECT_NE(out.find("wait for the last hscroll finish!"), std::string::npos);
  std::u16string drawn;
  for (const EngineCall& c : TakeCalls())
    if (c.what == "text") drawn += c.text;
  EXPECT_EQ(drawn, u"\uFF21\uFF24\uFF25") << "A, then the second scroll's D and E";
  EXPECT_EQ(s->scroll_done, 1);
  EXPECT_EQ(s->scroll_count, 0);
}

// The library's stop joins the scroll thread of the last scroll; started again, it scrolls again.
TEST_F(Captions, StopJoinsTheScrollThreadAndAStartAgainScrolls) {
  const int before = tvtest::Threads();
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    Window(1, 0, 0, 0, 240, 24);
    Designate(1, 2, 2, 2, 2, 0);
    CC_Arib_text_scr(1, 1, 0);
    RecordCalls(true);
    Output([] {
      Draw(1, "AB");
      CC_Arib_text_show(1);
    });
    aribcc::CaptionTextState* s = aribcc::GetAribText(1);
    EXPECT_TRUE(tvtest::WaitFor([&] {
      aribcc::Guard guard;
      return s->scroll_done == 1;
    }));
    std::u16string drawn;
    for (const EngineCall& c : TakeCalls())
      if (c.what == "text") drawn += c.text;
    EXPECT_EQ(drawn, u"\uFF21\uFF22");
    RecordCalls(false);
    Output([] { CC_Arib_text_stop(); });
    EXPECT_EQ(tvtest::Threads(), before);
    Output([&] { CC_Arib_text_init(kPlane, 0, 0, plane_width_, plane_height_); });
  }
}

}  // namespace
}  // namespace captest
