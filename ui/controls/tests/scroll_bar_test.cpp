// The scroll bar places its thumb timelines from the range its linked control hands over, and
// with option 1 hides while the range fits.
#include <gtest/gtest.h>

#include "pelo/creators.h"
#include "pelo/scroll_bar.h"
#include "recorders.h"

namespace controltest {
namespace {

class ScrollBars : public ::testing::Test {
 protected:
  ScrollBar* Bar(unsigned int options) {
    IControl* c = peloCreateScrollBar(nullptr, 3, nullptr, nullptr, 0, 0, new RecordingAnimation(&log, "A"),
                                      new PositionTimeline(&log, "pos"), new PositionTimeline(&log, "size"), options);
    held = c;
    return static_cast<ScrollBar*>(c);
  }
  Log Take() {
    Log taken;
    taken.swap(log);
    return taken;
  }
  Log log;
  PELOObjPtr<IControl> held;
};

TEST_F(ScrollBars, ThumbPlaceAndLengthFollowTheRange) {
  struct Case {
    int minimum, maximum, pageSize, position;
    const char* pos;
    const char* size;
  } cases[] = {
      {0, 19, 5, 10, "pos.JumpTo(10,19)", "size.JumpTo(4,19)"},
      // Past the last full page the thumb stays at the bottom.
      {0, 19, 5, 18, "pos.JumpTo(15,19)", "size.JumpTo(4,19)"},
      {0, 0, 1, 0, "pos.JumpTo(0,0)", "size.JumpTo(0,0)"},
      {0, 9, 4, 0, "pos.JumpTo(0,9)", "size.JumpTo(3,9)"},
  };
  ScrollBar* bar = Bar(0);
  Take();
  for (const Case& c : cases) {
    bar->SetScrollInfo(c.minimum, c.maximum, c.pageSize, c.position);
    EXPECT_EQ(Take(), (Log{"A.Play(400E,16)", c.pos, c.size})) << c.maximum << " " << c.position;
  }
}

TEST_F(ScrollBars, OptionOneHidesWhileTheRangeFitsAndShowsAgain) {
  ScrollBar* bar = Bar(kScrollBarHideWhenFits);
  bar->Show(true);
  Take();
  bar->SetScrollInfo(0, 3, 5, 0);
  EXPECT_FALSE(bar->IsVisible());
  EXPECT_EQ(Take(), (Log{"A.Play(4001,16)", "A.layer.Invisible"}));
  // The form showing it while the range fits keeps it hidden.
  bar->Show(true);
  EXPECT_FALSE(bar->IsVisible());
  Take();
  bar->SetScrollInfo(0, 19, 5, 0);
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_EQ(Take(), (Log{"A.layer.Visible", "A.Play(4000,17)", "A.Play(400E,17)", "pos.JumpTo(0,19)", "size.JumpTo(4,19)"}));
}

TEST_F(ScrollBars, WithoutOptionOneTheBarShowsWhateverTheNumbers) {
  ScrollBar* bar = Bar(0);
  bar->SetScrollInfo(0, 3, 5, 0);
  bar->Show(true);
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_TRUE(bar->IsStatic());
  EXPECT_EQ(bar->GetClassID(), 2u);
}

}  // namespace
}  // namespace controltest
