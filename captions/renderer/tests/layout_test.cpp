// Text layout read from the engine calls it makes (the plane is 960 x 540, so logical and physical
// coordinates are the same): wrapping, repeats with a non-spacing character, the active-position
// controls, vertical writing and the sides of an enclosure.
#include "caption_fixture.h"

namespace captest {
namespace {

struct Drawn {
  std::u16string text;
  int x, y;
  bool operator==(const Drawn& o) const { return text == o.text && x == o.x && y == o.y; }
};
std::ostream& operator<<(std::ostream& os, const Drawn& d) {
  os << "{";
  for (char16_t c : d.text) os << std::hex << "U+" << int(c) << " ";
  return os << std::dec << "at " << d.x << "," << d.y << "}";
}

std::vector<Drawn> TextCalls() {
  std::vector<Drawn> out;
  for (const EngineCall& c : TakeCalls())
    if (c.what == "text") out.push_back({c.text, c.x, c.y});
  return out;
}

std::u16string Wide(const std::string& ascii) {
  std::u16string s;
  for (char c : ascii) s.push_back(char16_t(0xFEE0 + c));
  return s;
}

class Layout : public Captions {
 protected:
  // A 240 x 96 window (ten cells of 24 dots by four lines) at (0, 0), alphanumerics in GL and
  // Kanji in GR.
  void SetUp() override {
    Captions::SetUp();
    Window(1, 0, 0, 0, 240, 96);
    Designate(1, 2, 1, 2, 2, 0, 1);
    RecordCalls(true);
  }
  static std::vector<uint8_t> Ascii(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
};

TEST_F(Layout, ARunLongerThanTheLineWraps) {
  Text(1, Ascii("ABCDEFGHIJKL"));
  EXPECT_EQ(TextCalls(), (std::vector<Drawn>{{Wide("ABCDEFGHIJ"), 0, 0}, {Wide("KL"), 0, 24}}));
  EXPECT_EQ(aribcc::GetAribText(1)->pos_x, 48);
  EXPECT_EQ(aribcc::GetAribText(1)->pos_y, 48);
  // Past the last line in fixed mode the run stops.
  const std::string out = Output([] {
    const std::string more(40, 'M');
    CC_Arib_text_draw_text(1, reinterpret_cast<const uint8_t*>(more.data()), int(more.size()));
  });
  EXPECT_NE(out.find("reach the last row of the vertical print"), std::string::npos);
  const std::vector<Drawn> calls = TextCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls.back(), (Drawn{Wide("MMMMMMMMMM"), 0, 72}));
}

TEST_F(Layout, RepeatsFillTheLineAndPairANonSpacingCharacter) {
  Text(1, Ascii("AB"));
  CC_Arib_text_rpc(1, 0);
  Text(1, Ascii("C"));
  CC_Arib_text_rpc(1, 3);
  // Kanji in GR: 0x212D (U+00B4, non-spacing), then 0x2341 (U+FF21).
  Text(1, {0xA1, 0xAD, 0xA3, 0xC1});
  const std::u16string acute = u"\u00B4", a = u"\uFF21";
  EXPECT_EQ(TextCalls(), (std::vector<Drawn>{
                             {Wide("AB"), 0, 0},
                             {Wide("CCCCCCCC"), 48, 0},  // the rest of the line
                             {acute, 0, 24},             // three pairs, each in one cell
                             {a + acute, 0, 24},
                             {a + acute, 24, 24},
                             {a, 48, 24},
                         }));
  EXPECT_EQ(aribcc::GetAribText(1)->pos_x, 72);
  // A non-spacing character and the one after it share a cell.
  Text(1, {0xA1, 0xAD, 0x41});
  EXPECT_EQ(TextCalls(), (std::vector<Drawn>{{acute, 72, 24}, {Wide("A"), 72, 24}}));
  EXPECT_EQ(aribcc::GetAribText(1)->pos_x, 96);
}

TEST_F(Layout, ActivePositionControls) {
  struct Case {
    const char* what;
    std::function<void()> control;
    int x, y;  // where the next character is drawn (its top left)
  };
  const std::vector<Case> cases = {
      {"APB at the first cell of the first line goes to the last cell of the last line",
       [] { CC_Arib_text_position_control(1, 1, 0, 0, 0, 0); }, 216, 72},
      {"APS line 2 column 3", [] { CC_Arib_text_position_control(1, 7, 2, 3, 0, 0); }, 72, 48},
      {"APF then APD", [] {
         CC_Arib_text_position_control(1, 7, 0, 0, 0, 0);
         CC_Arib_text_position_control(1, 2, 0, 0, 0, 0);
         CC_Arib_text_position_control(1, 3, 0, 0, 0, 0);
       }, 24, 24},
      {"APU from the first line wraps to the last",
       [] { CC_Arib_text_position_control(1, 7, 0, 0, 0, 0); CC_Arib_text_position_control(1, 4, 0, 0, 0, 0); }, 0, 72},
      {"PAPF 12 wraps to the next line",
       [] { CC_Arib_text_position_control(1, 7, 0, 0, 0, 0); CC_Arib_text_position_control(1, 5, 12, 0, 0, 0); }, 48, 24},
      {"APR", [] {
         CC_Arib_text_position_control(1, 7, 1, 5, 0, 0);
         CC_Arib_text_position_control(1, 6, 0, 0, 0, 0);
       }, 0, 48},
      {"ACPS inside the window", [] { CC_Arib_text_position_control(1, 8, 0, 0, 120, 72); }, 120, 48},
      {"ACPS left of and above the window", [] {
         CC_Arib_window_set_uposition(1, 100, 40);
         CC_Arib_text_position_control(1, 8, 0, 0, 50, 10);
         CC_Arib_text_position_control(1, 7, 0, 0, 0, 0);
         CC_Arib_text_position_control(1, 8, 0, 0, 50, 10);
       }, 0, 0},
  };
  for (const Case& c : cases) {
    Output(c.control);
    TakeCalls();
    Text(1, Ascii("A"));
    const std::vector<Drawn> calls = TextCalls();
    ASSERT_EQ(calls.size(), 1u) << c.what;
    EXPECT_EQ(calls[0].x, c.x) << c.what;
    EXPECT_EQ(calls[0].y, c.y) << c.what;
  }
}

TEST_F(Layout, VerticalWritingRunsDownAndMovesLeft) {
  Window(1, 1, 0, 0, 96, 240);  // 960 x 540 vertical: four columns of ten
  TakeCalls();
  Text(1, Ascii("ABCDEFGHIJKL"));
  EXPECT_EQ(TextCalls(), (std::vector<Drawn>{{Wide("ABCDEFGHIJ"), 72, 0}, {Wide("KL"), 48, 0}}));
  // APD moves one column left; APB at the top of a column goes to the bottom of the one right.
  CC_Arib_text_position_control(1, 3, 0, 0, 0, 0);
  Text(1, Ascii("M"));
  CC_Arib_text_position_control(1, 7, 0, 0, 0, 0);
  CC_Arib_text_position_control(1, 3, 0, 0, 0, 0);
  CC_Arib_text_position_control(1, 1, 0, 0, 0, 0);
  Text(1, Ascii("N"));
  EXPECT_EQ(TextCalls(), (std::vector<Drawn>{{Wide("M"), 24, 48}, {Wide("N"), 72, 216}}));
}

struct Line {
  std::string what;
  int x, y, end;
  bool operator==(const Line& o) const { return what == o.what && x == o.x && y == o.y && end == o.end; }
};
std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << l.what << " " << l.x << "," << l.y << ".." << l.end;
}

std::vector<Line> Lines() {
  std::vector<Line> out;
  for (const EngineCall& c : TakeCalls())
    if (c.what == "hline" || c.what == "vline") out.push_back({c.what, c.x, c.y, c.a});
  return out;
}

TEST_F(Layout, EnclosureDrawsTheSidesAsked) {
  struct Case {
    int bottom, right, top, left;
    std::vector<Line> lines;
  };
  // "AB" at (0, 0): a box 47 wide and 23 high.
  const std::vector<Case> cases = {
      {1, 0, 1, 0, {{"hline", 0, 0, 47}, {"hline", 0, 23, 47}}},
      {0, 1, 0, 1, {{"vline", 0, 0, 23}, {"vline", 47, 0, 23}}},
      {0, 0, 0, 1, {{"vline", 0, 0, 23}}},
      {0, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    CC_Arib_text_position_control(1, 7, 0, 0, 0, 0);
    CC_Arib_text_hlc(1, c.bottom, c.right, c.top, c.left);
    TakeCalls();
    Text(1, Ascii("AB"));
    EXPECT_EQ(Lines(), c.lines) << c.bottom << c.right << c.top << c.left;
  }
  // Vertical writing: the sides turn with the text (top is the right side, left the top edge).
  Window(1, 1, 0, 0, 96, 240);
  CC_Arib_text_hlc(1, 0, 0, 1, 1);
  TakeCalls();
  Text(1, Ascii("AB"));
  EXPECT_EQ(Lines(), (std::vector<Line>{{"hline", 72, 0, 95}, {"vline", 95, 0, 47}}));
}

}  // namespace
}  // namespace captest
