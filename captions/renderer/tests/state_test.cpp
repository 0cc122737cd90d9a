// The text state of each caption type as the operations set it: bad types, clamped positions and
// sizes, polarity, raster colour, the DRCS store and its limits, and nothing drawn before a screen
// and a window exist.
#include "caption_fixture.h"

namespace captest {
namespace {

using aribcc::CaptionTextState;

// The tests call the public caption functions and then read the live state behind them: this
// helper gives the state of one caption type, and its fields are checked along with the window and
// screen surfaces, the recorded engine calls or the captured log. Types 0 and 1 have separate
// state. Several tests plant a marker pixel or clear a flag first, so that a call that should
// change nothing can be told from one that repeats its work.
CaptionTextState* State(int type) { return aribcc::GetAribText(type); }

TEST_F(Captions, ABadCaptionTypeChangesNothing) {
  const std::string out = Output([] { CC_Arib_text_set_size(2, 1); });
  // One call gives both lines: the lookup reports type 2, then the setter reports the null it got
  // back and stores no size.
  EXPECT_NE(out.find("ERROR Func:GetAribText   \nInvalid CCType:2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR Func:CC_Arib_text_set_size   \nGet Arib text return NULL!"), std::string::npos);
  EXPECT_EQ(State(0)->size, 0);
  EXPECT_EQ(State(1)->size, 0);
  // Sizes past double size are refused with a line.
  const std::string refused = Output([] { CC_Arib_text_set_size(1, 6); });
  EXPECT_NE(refused.find("character size 6 refused"), std::string::npos);
  EXPECT_EQ(State(1)->size, 0);
}

TEST_F(Captions, WindowPositionAndSizeAreClampedToTheScreen) {
  Window(1, 2, 0, 0, 100, 50);  // 720 x 480
  CaptionTextState* s = State(1);
  struct Case {
    int x, y;
    int want_x, want_y;
  };
  // A coordinate off the 720 x 480 screen becomes 0, not the nearest edge, and each axis is judged
  // alone: x = 720 gives 0 while y = 10 stays. 719 and 479 are the last values kept.
  const Case cases[] = {{720, 10, 0, 10}, {-1, 479, 0, 479}, {719, 480, 719, 0}, {100, 200, 100, 200}};
  for (const Case& c : cases) {
    Output([&] { CC_Arib_window_set_uposition(1, c.x, c.y); });
    EXPECT_EQ(s->win_x, c.want_x) << c.x;
    EXPECT_EQ(s->win_y, c.want_y) << c.y;
  }
  // The last case left the window at (100, 200), the position the next call repeats. The flag is
  // cleared so that it reports that call alone.
  s->window_moved = 0;
  Output([] { CC_Arib_window_set_uposition(1, 100, 200); });
  EXPECT_EQ(s->window_moved, 0) << "an unchanged position is not a move";
  Output([] { CC_Arib_window_set_uposition(1, 101, 200); });
  EXPECT_EQ(s->window_moved, 1);
  // Sizes: above the screen becomes the screen, an unchanged size keeps the window as it is.
  Output([] { CC_Arib_window_set_usize(1, 900, 600); });
  EXPECT_EQ(s->win_width, 720);
  EXPECT_EQ(s->win_height, 480);
  __dev_info* window = ACGWindowSurface(1);
  // The marker pixel and the surface pointer together show that a repeated size neither rebuilds
  // nor refills the window.
  window->buffer[0] = 5;
  Output([] { CC_Arib_window_set_usize(1, 720, 480); });
  EXPECT_EQ(ACGWindowSurface(1), window);
  EXPECT_EQ(window->buffer[0], 5) << "not refilled";
  Output([] { CC_Arib_window_set_usize(1, 0, 10); });
  EXPECT_EQ(s->win_width, 0);
}

TEST_F(Captions, PolarityExchangesColoursOnceAndAColourResetsIt) {
  CaptionTextState* s = State(1);
  Colour(1, 0, 0xFF0000FF);  // red foreground
  Colour(1, 2, 0x0000FFFF);  // blue background
  Colour(1, 1, 0x00FF0080);
  CC_Arib_text_pol(1, 1);
  CC_Arib_text_pol(1, 1);
  // Colours are passed as RRGGBBAA and stored as AABBGGRR, so the blue background 0x0000FFFF reads
  // 0xFFFF0000 here. A second exchange would have put red back in front.
  EXPECT_EQ(s->fg_colour, 0xFFFF0000u) << "blue: exchanged once";
  EXPECT_EQ(s->bg_colour, 0xFF0000FFu);
  EXPECT_EQ(s->half_bg_colour, 0x8000FF00u);
  CC_Arib_text_pol(1, 2);
  EXPECT_EQ(s->polarity, 1) << "2 is ignored";
  // Setting any one colour, here number 3, returns the polarity to 0 but leaves the exchanged
  // colours where they are. The next pol(1) therefore exchanges again and brings red back to the
  // foreground.
  Colour(1, 3, 0x00000000);
  EXPECT_EQ(s->polarity, 0);
  EXPECT_EQ(s->fg_colour, 0xFFFF0000u) << "not exchanged back";
  CC_Arib_text_pol(1, 1);
  EXPECT_EQ(s->fg_colour, 0xFF0000FFu);
}

TEST_F(Captions, RasterColourRefillsTheWindowOnlyWhenItChanges) {
  Window(1, 0, 0, 0, 40, 20);
  __dev_info* window = ACGWindowSurface(1);
  window->buffer[0] = 5;
  CC_Arib_text_rcs(1, 8, 8, 8, 0);  // the default raster colour
  EXPECT_EQ(window->buffer[0], 5);
  CC_Arib_text_rcs(1, 0, 0, 255, 255);
  // Opaque blue is palette index 4 and fills all 800 pixels, the marker's included, so the marker
  // is planted again before the repeated call.
  EXPECT_EQ(Count(window, 0, 0, 40, 20, 4), 40 * 20);
  window->buffer[0] = 5;
  CC_Arib_text_rcs(1, 0, 0, 255, 255);
  EXPECT_EQ(window->buffer[0], 5);
}

// Counts by walking the list, independently of drcs_count. The indexes are the store's own: group
// argument 1 is index 0 and 2 is index 1; two-byte codes go to set 0, and the one-byte code 0x41
// to set 1.
int Patterns(const CaptionTextState* s, int group, int set) {
  int n = 0;
  for (const aribcc::DrcsPattern* p = s->drcs[group][set]; p; p = p->next) n++;
  return n;
}

TEST_F(Captions, DrcsPatternsAreReplacedByCodeAndSizeAndRefusedPastTheLimits) {
  CaptionTextState* s = State(1);
  // 324 bytes, enough for 36 x 36 dots at two bits each; the 16 x 16 entries need only the first
  // 64.
  std::vector<uint8_t> a(36 * 36 * 2 / 8, 0xAA), b(36 * 36 * 2 / 8, 0x55);
  CC_Arib_text_drcs_entry(1, 2, 1, 0x41, 0x21, 2, 16, 16, a.data());
  CC_Arib_text_drcs_entry(1, 2, 1, 0x41, 0x21, 2, 16, 16, b.data());
  EXPECT_EQ(Patterns(s, 1, 1), 1) << "same codes and size: replaced";
  EXPECT_EQ(s->drcs[1][1]->pattern[0], 0x55);
  CC_Arib_text_drcs_entry(1, 2, 1, 0x41, 0x21, 2, 24, 24, a.data());
  EXPECT_EQ(Patterns(s, 1, 1), 2) << "another size: beside it";
  CC_Arib_text_drcs_entry(1, 1, 2, 0x30, 0x21, 1, 36, 36, a.data());
  EXPECT_EQ(Patterns(s, 0, 0), 1) << "two-byte, management data";
  struct Refused {
    const char* what;
    int group, kind, code1, depth, width, height;
    const char* line;
  };
  // Each row breaks one rule and is otherwise valid. A pattern wrongly taken under 0x42 would
  // appear in set 2, which is empty until then, and one under 0x41 would raise the group's count
  // above 2.
  const Refused refused[] = {
      {"zero depth", 2, 1, 0x41, 0, 16, 16, "depth=0, width=16,height=16,type=1"},
      {"unknown kind", 2, 3, 0x41, 2, 16, 16, "type=3"},
      {"wider than 36", 2, 1, 0x42, 2, 37, 36, "drcs refused"},
      {"taller than 36", 2, 1, 0x42, 2, 36, 40, "drcs refused"},
      {"three bits a dot", 2, 1, 0x42, 3, 16, 16, "drcs refused"},
      {"one-byte code below 0x41", 2, 1, 0x40, 2, 16, 16, "drcs refused"},
      {"one-byte code past DRCS-15", 2, 1, 0x50, 2, 16, 16, "drcs refused"},
      {"unknown group", 3, 1, 0x42, 2, 16, 16, "drcs refused"},
  };
  for (const Refused& r : refused) {
    const std::string out =
        Output([&] { CC_Arib_text_drcs_entry(1, r.group, r.kind, r.code1, 0x21, r.depth, r.width, r.height, a.data()); });
    EXPECT_NE(out.find(r.line), std::string::npos) << r.what << ": " << out;
  }
  EXPECT_EQ(s->drcs_count[1], 2);
  for (int set = 2; set < 16; set++) EXPECT_EQ(Patterns(s, 1, set), 0);
  // Clearing one group leaves the other.
  CC_Arib_text_clear_drcs(1, 2);
  EXPECT_EQ(Patterns(s, 1, 1), 0);
  EXPECT_EQ(Patterns(s, 0, 0), 1);
  CC_Arib_text_clear_drcs(1, 0);
  EXPECT_EQ(Patterns(s, 0, 0), 0);
}

TEST_F(Captions, AFloodOfNewPatternsStaysWithinTheStore) {
  CaptionTextState* s = State(0);
  const std::vector<uint8_t> pattern(2 * 2 * 2 / 8 + 1, 0xFF);
  std::string out;
  out = Output([&] {
    // Each first code takes 94 second codes, 0x21 to 0x7E: i = 93 gives 0x21, 0x7E and i = 94
    // gives 0x22, 0x21. No pair repeats, so every call asks for a new place.
    for (int i = 0; i < CC_ARIB_DRCS_PER_GROUP + 50; i++)
      CC_Arib_text_drcs_entry(0, 2, 2, 0x21 + i / 94, 0x21 + i % 94, 2, 2, 2, pattern.data());
  });
  EXPECT_EQ(s->drcs_count[1], CC_ARIB_DRCS_PER_GROUP);
  EXPECT_EQ(Patterns(s, 1, 0), CC_ARIB_DRCS_PER_GROUP);
  EXPECT_NE(out.find("drcs store full"), std::string::npos);
  // A replacement is still taken.
  const std::vector<uint8_t> other(2, 0x00);
  // This pair was the first one stored, so it needs no new place in the full store.
  CC_Arib_text_drcs_entry(0, 2, 2, 0x21, 0x21, 2, 2, 2, other.data());
  EXPECT_EQ(s->drcs[1][0]->pattern[0], 0x00);
}

TEST_F(Captions, NothingIsDrawnBeforeAScreenAndAWindow) {
  Designate(1, 2, 2, 2, 2, 0);
  RecordCalls(true);
  // Text returns 1 whether or not anything is drawn, so only the recorded engine calls tell the
  // two apart.
  EXPECT_EQ(Text(1, {0x41, 0x42}), 1);
  Show(1);
  EXPECT_TRUE(TakeCalls().empty());
  Output([] { CC_Arib_text_swf(1, 0); });
  EXPECT_EQ(Text(1, {0x41, 0x42}), 1);
  EXPECT_TRUE(TakeCalls().empty()) << "a screen but no window";
  Output([] { CC_Arib_window_set_usize(1, 200, 50); });
  EXPECT_EQ(Text(1, {0x41, 0x42}), 1);
  EXPECT_EQ(TakeCalls().size(), 1u);
}

TEST_F(Captions, ShowingRecreatesTheScreensHidingStopsDrawing) {
  EXPECT_EQ(Output([] { CC_Arib_Show_Enable(1); }), "");
  EXPECT_EQ(ACGScreenSurface(0), nullptr) << "no screen before a format";
  EXPECT_EQ(ACGScreenSurface(1), nullptr);
  Window(1, 0, 0, 0, 200, 50);
  Designate(1, 2, 2, 2, 2, 0);
  EXPECT_NE(ACGScreenSurface(1), nullptr);
  // Hiding drops the surface but not the knowledge that type 1 had a format, which the later
  // enable relies on.
  CC_Arib_Show_Enable(0);
  EXPECT_EQ(ACGScreenSurface(1), nullptr);
  RecordCalls(true);
  EXPECT_EQ(Text(1, {0x41}), 1);
  EXPECT_TRUE(TakeCalls().empty());
  // Only the type that had a format gets its screen back.
  EXPECT_EQ(CC_Arib_Show_Enable(1), 0);
  EXPECT_NE(ACGScreenSurface(1), nullptr);
  EXPECT_EQ(ACGScreenSurface(0), nullptr);
  EXPECT_EQ(Text(1, {0x41}), 1);
  EXPECT_EQ(TakeCalls().size(), 1u);
  // A second format of the same size only turns the writing direction.
  const uint64_t waits = clock_.Waits();
  Output([] { CC_Arib_text_swf(1, 1); });
  EXPECT_EQ(State(1)->direction, 1u);
  EXPECT_EQ(clock_.Waits(), waits) << "the screen was not made again";
}

TEST_F(Captions, TheWindowsOverlapWhenBothRangesIntersect) {
  Window(1, 0, 100, 100, 200, 50);
  struct Case {
    int x, y, width, height;
    int overlap;
  };
  // The fixed window covers x 100 to 299 and y 100 to 149. A window ending at 99 only touches it;
  // one pixel more shares (100, 100) and counts. At (150, 150) the columns intersect but the rows
  // do not.
  const Case cases[] = {{0, 0, 100, 100, 0}, {0, 0, 101, 101, 1}, {299, 149, 10, 10, 1},
                        {300, 100, 10, 10, 0}, {150, 150, 10, 10, 0}, {150, 120, 10, 10, 1}};
  for (const Case& c : cases) {
    Window(0, 0, c.x, c.y, c.width, c.height);
    EXPECT_EQ(is_ccsd_overlap(), c.overlap) << c.x << "," << c.y << " " << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace captest
