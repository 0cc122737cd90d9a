// Text widgets on the board: rows from breaks and wrapping, Japanese and Arabic text, the private
// copy the layout works on, scrolling registration and a picture of laid-out texts.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "pelo/creators.h"
#include "pelo/text.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

using namespace peloxx;

class Texts : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    if (!HaveFile(DejaVuSans()) || !HaveFile(IpaGothic())) GTEST_SKIP() << "fonts not installed";
    Copy(DejaVuSans(), "sans.ttf");
    Copy(IpaGothic(), "gothic.ttf");
    // Entry 4: a string table whose first string is an Arabic word (beh, yeh, teh).
    WriteFile("ar.str", pelotest::BuildStringTable({u"\u0628\u064A\u062A", u"plain"}));
    ASSERT_NE(OpenOsd(240, 160, 5, 2, {{"fnt", "sans.ttf"}, {"fnt", "gothic.ttf"}, {"str", "ar.str"}}), nullptr);
    scene_ = static_cast<Scene*>(OpenScene(240, 160));
    ASSERT_NE(scene_, nullptr);
    osd_->SetSceneBackground(1, 0x101820, 255);
    layer_ = MakeLayer();
    scene_->AddLayer(layer_);
  }
  void Copy(const char* from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    WriteFile(to, pelotest::Bytes(std::istreambuf_iterator<char>(in), {}));
  }
  Text* Add(const std::u16string& text, std::initializer_list<std::pair<AttrIndex, int>> values) {
    auto* t = static_cast<Text*>(dynamic_cast<IText*>(Make(4)));
    Set(t, {{AttrFont, 2}, {AttrFontSize, 16}, {AttrLinePitch, 18}, {AttrColor, 0xFFFFFF}});
    Set(t, values);
    if (!text.empty()) t->SetText(text.data(), static_cast<unsigned int>(text.size() * 2), TextEncoding(1), nullptr);
    layer_->AddWidget(t);
    return t;
  }
  simgfx::Image Shown() {
    osd_->Show(1);
    osd_->Update(false, false);
    return tvtest::ComposeScreen(240, 160);
  }
  Scene* scene_ = nullptr;
  ILayer* layer_ = nullptr;
};

TEST_F(Texts, RowsFromBreaksAndWrapping) {
  struct Case {
    const char* name;
    std::u16string text;
    unsigned int flags;
    short width;
    unsigned int rows;
  } cases[] = {
      {"one line", u"hello", 0, 200, 1},
      {"line feed", u"one\ntwo", 0, 200, 2},
      {"carriage return and line feed as one break", u"one\r\ntwo", 0, 200, 2},
      {"line feed and carriage return as one break", u"one\n\rtwo", 0, 200, 2},
      {"two line feeds", u"one\n\ntwo", 0, 200, 3},
      {"no wrapping without multi-line", u"aaaa bbbb cccc dddd eeee", 0, 60, 1},
      {"wrapped at spaces", u"aaaa bbbb cccc dddd eeee", TextMultiLine, 60, 5},
      {"Japanese wraps after any character", u"\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051\u3053",
       TextMultiLine, 50, 4},
  };
  for (const Case& c : cases) {
    Text* t = Add(c.text, {{AttrWidth, c.width}, {AttrHeight, 100}, {AttrTextFlags, static_cast<int>(c.flags)},
                           {AttrFont, c.text[0] >= 0x3000 ? 3 : 2}});
    EXPECT_EQ(t->GetTotalLines(), c.rows) << c.name;
    if (c.flags & TextMultiLine) {
      for (unsigned int r = 0; r < t->GetRowCount(); r++) EXPECT_LE(t->GetRow(r)->width, c.width) << c.name << " row " << r;
    }
    layer_->RemoveWidget(t);
  }
}

TEST_F(Texts, CodesLinesAndLimits) {
  auto blocks = [](Text* t) {
    std::vector<std::u16string> out;
    for (unsigned int i = 0; i < t->GetBlockCount(); i++)
      out.emplace_back(t->GetBlock(i)->characters, t->GetBlock(i)->characters + t->GetBlock(i)->count);
    return out;
  };
  // A non-printing character splits the block and is not drawn.
  Text* bell = Add(u"ab\u0007cd", {{AttrWidth, 200}, {AttrHeight, 30}});
  EXPECT_EQ(bell->GetTotalLines(), 1u);
  EXPECT_EQ(blocks(bell), (std::vector<std::u16string>{u"ab", u"cd"}));
  // A colour code makes a block of its own colour.
  Text* red = Add(u"a\u0803\u07C4\u07C0\u07C0\u08BF\u08BFb\u0823c", {{AttrWidth, 200}, {AttrHeight, 30}});
  EXPECT_EQ(red->GetTotalLines(), 1u);
  ASSERT_EQ(blocks(red), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  EXPECT_EQ(red->GetBlock(1)->colour & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(red->GetBlock(2)->colour, 0xFFFFFFFFu);
  // One line of several; a line past the end leaves an empty text: one row of one empty block.
  Text* line = Add(u"one\ntwo\nthree", {{AttrWidth, 200}, {AttrHeight, 30}, {AttrLineNumber, 2}});
  EXPECT_EQ(line->GetTotalLines(), 1u);
  EXPECT_EQ(blocks(line), std::vector<std::u16string>{u"two"});
  line->SetAttribute(AttrLineNumber, 5);
  EXPECT_EQ(line->GetTotalLines(), 1u);
  EXPECT_EQ(blocks(line), std::vector<std::u16string>{u""});
  line->SetAttribute(AttrLineNumber, 0);
  EXPECT_EQ(line->GetTotalLines(), 3u);
  // An optional break between two letters only splits the block; next to a space it breaks the row.
  Text* joined = Add(u"ab\u008Acd", {{AttrWidth, 200}, {AttrHeight, 30}, {AttrTextFlags, TextMultiLine}});
  EXPECT_EQ(joined->GetTotalLines(), 1u);
  EXPECT_EQ(blocks(joined), (std::vector<std::u16string>{u"ab", u"cd"}));
  Text* broken = Add(u"ab\u008A cd", {{AttrWidth, 200}, {AttrHeight, 30}, {AttrTextFlags, TextMultiLine}});
  EXPECT_EQ(broken->GetTotalLines(), 2u);
  EXPECT_EQ(blocks(broken), (std::vector<std::u16string>{u"ab", u" cd"}));
}

// More rows or blocks than the layout keeps: the text is cut at the limit, with one log line.
TEST_F(Texts, LayoutLimits) {
  struct Case {
    const char* name;
    std::u16string unit;
    int repeat;
  } cases[] = {{"rows", u"x\n", 1500}, {"blocks", u"x\u0007", 2500}};
  for (const Case& c : cases) {
    std::u16string text;
    for (int i = 0; i < c.repeat; i++) text += c.unit;
    debug_.Clear();
    Text* t = Add(text, {{AttrWidth, 200}, {AttrHeight, 30}, {AttrTextFlags, TextMultiLine}});
    EXPECT_LE(t->GetBlockCount(), Text::kMaxBlocks) << c.name;
    EXPECT_LE(t->GetTotalLines(), Text::kMaxRows) << c.name;
    EXPECT_GT(t->GetBlockCount() + t->GetTotalLines(), 900u) << c.name;
    EXPECT_NE(debug_.Text().find("text cut at"), std::string::npos) << c.name << ": " << debug_.Text();
    Shown();  // and it draws
    layer_->RemoveWidget(t);
  }
  std::u16string rows;
  for (int i = 0; i < 1500; i++) rows += u"x\n";
  EXPECT_EQ(Add(rows, {{AttrWidth, 200}, {AttrHeight, 30}, {AttrTextFlags, TextMultiLine}})->GetTotalLines(),
            Text::kMaxRows);
}

TEST_F(Texts, PageLinesFollowTheHeight) {
  Text* t = Add(u"1\n2\n3\n4\n5\n6\n7\n8", {{AttrWidth, 100}, {AttrHeight, 40}, {AttrTextFlags, TextMultiLine}});
  EXPECT_EQ(t->GetTotalLines(), 8u);
  FontMetrics m{};
  ASSERT_NE(t->GetFont(), nullptr);
  const int lineHeight = t->GetFont()->GetFontMetrics(16, 0, &m)->height;
  ASSERT_GT(lineHeight, 5);
  ASSERT_LE(lineHeight, 20);
  // Lower than one line: still one page line. Height 100, pitch 16: (100 - line height) / 16 + 1.
  t->SetAttribute(AttrHeight, lineHeight - 1);
  EXPECT_EQ(t->GetPageLines(), 1u);
  t->SetAttribute(AttrHeight, 100);
  t->SetAttribute(AttrLinePitch, 16);
  EXPECT_EQ(t->GetPageLines(), 6u);
  EXPECT_EQ(t->GetTotalLines(), 8u);
}

TEST_F(Texts, ArabicIsShapedOnAPrivateCopy) {
  Text* t = Add(u"", {{AttrWidth, 200}, {AttrHeight, 30}, {AttrStringTable, 4}, {AttrStringNumber, 1}});
  Shown();
  Shown();  // a second layout must not reverse the text back
  IStringTable* table = osd_->GetResource()->OpenStringTable(4);
  ASSERT_NE(table, nullptr);
  const unsigned short* original = table->GetString(1);
  EXPECT_EQ(std::u16string(original, original + 3), u"\u0628\u064A\u062A");
  t->SetAttribute(AttrWidth, 201);  // a new layout
  Shown();
  ASSERT_GE(t->GetBlockCount(), 1);
  const Text::BlockInfo* b = t->GetBlock(0);
  ASSERT_EQ(b->count, 3u);
  // Visual order: teh final, yeh medial, beh initial.
  EXPECT_EQ(std::u16string(b->characters, b->characters + 3), u"\uFE96\uFEF4\uFE91");
  EXPECT_EQ(std::u16string(original, original + 3), u"\u0628\u064A\u062A");
}

TEST_F(Texts, WideTextRegistersForScrolling) {
  std::u16string longText(40, u'W');
  Text* t = Add(longText, {{AttrWidth, 200}, {AttrHeight, 24}});
  t->SetScrollEnable(true);
  Shown();
  EXPECT_TRUE(t->IsRegistered());
  Text* fits = Add(u"W", {{AttrY, 40}, {AttrWidth, 200}, {AttrHeight, 24}});
  fits->SetScrollEnable(true);
  Shown();
  EXPECT_FALSE(fits->IsRegistered());
  layer_->RemoveWidget(t);
  layer_->RemoveWidget(fits);
  Shown();
}

// A text wider than its box moves one pixel a step; once its end has come in, a second copy follows
// 60 pixels behind it, the same pixels as the text drawn unmoved.
TEST_F(Texts, ScrollingTextAndItsCopy) {
  const std::u16string text = u"Scrolling news ticker text for the evening";
  Text* moving = Add(text, {{AttrWidth, 200}, {AttrHeight, 24}, {AttrTextFlags, TextAlignLeft | TextAlignTop}});
  moving->SetScrollInterval(60, 60);
  moving->SetScrollEnable(true);
  Add(text, {{AttrY, 40}, {AttrWidth, 200}, {AttrHeight, 24}, {AttrTextFlags, TextAlignLeft | TextAlignTop}});
  ASSERT_TRUE(moving->IsRegistered());  // enabling lays the text out and registers it
  const int rw = moving->GetRow(0)->width;
  ASSERT_GT(rw, 200);
  // The copy starts at offset + width + 60; it is at x 100 when the offset is 40 - width.
  const int target = 40 - rw;
  simgfx::Image screen;
  for (int step = 1; step <= -target; step++) {
    screen = Shown();
    ASSERT_EQ(moving->GetScrollOffsetX(), -step);
  }
  int ink = 0;
  for (int y = 0; y < 24; y++)
    for (int x = 100; x < 200; x++) {
      ASSERT_EQ(screen.At(x, y), screen.At(x - 100, 40 + y)) << x << "," << y;
      ink += screen.At(x, y) != 0x101820;
    }
  EXPECT_GT(ink, 30);
  // Between the text's end (x 40) and its copy only the background shows.
  for (int y = 0; y < 24; y++)
    for (int x = 45; x < 95; x++) ASSERT_EQ(screen.At(x, y), 0x101820u) << x << "," << y;
  // When the text has gone by, the copy becomes the text.
  for (int step = 0; step < 100 && moving->GetScrollOffsetX() < 0; step++) Shown();
  EXPECT_EQ(moving->GetScrollOffsetX(), 60);
  layer_->RemoveWidget(moving);
  Shown();
  EXPECT_EQ(Text::GetFirstScrolling(), nullptr);
}

// A formatter that places 'W' (widened twice), then a six-byte colour record, then 'B', and fills every glyph
// buffer it is handed to its last byte.
class PlacingFormatter : public ITextFormater {
 public:
  void FormatText(IText* text, const unsigned short*, unsigned int) override {
    text->AddCharInfo(0, 0, 0, u'W');
    text->AddColorInfo(1, 2, 3, 4);
    text->AddCharInfo(100, 0, 0, u'B');
  }
  void PrepareCharBitmap(const CharMetrics* metrics, unsigned int, unsigned char, char* bitmap) override {
    glyphs.push_back(metrics->width * metrics->rows);
    std::fill(bitmap, bitmap + metrics->width * metrics->rows, 1);
  }
  std::vector<unsigned int> glyphs;
};

// On an 8-bit plane the formatted drawing reads the colour record as a three-byte colour index;
// what follows it matches no record kind, which ends the pass ('B' is not drawn). A glyph larger
// than 10,000 pixels gets a buffer of its size.
class PaletteTexts : public Screen {};

TEST_F(PaletteTexts, FormattedDrawing) {
  REQUIRE_FONT(DejaVuSans());
  std::ifstream in(DejaVuSans(), std::ios::binary);
  WriteFile("sans.ttf", pelotest::Bytes(std::istreambuf_iterator<char>(in), {}));
  ASSERT_NE(OpenOsd(240, 160, 1, 2, {{"fnt", "sans.ttf"}}), nullptr);
  ASSERT_NE(OpenScene(240, 160), nullptr);
  ILayer* layer = MakeLayer();
  osd_->GetScene(1)->AddLayer(layer);
  PlacingFormatter formatter;
  auto* t = static_cast<Text*>(dynamic_cast<IText*>(Make(4)));
  Set(t, {{AttrFont, 2}, {AttrFontSize, 96}, {AttrGlyphScaleNumerator, 200}, {AttrLinePitch, 120}, {AttrWidth, 240},
          {AttrHeight, 160}});
  const std::u16string text = u"AB";
  t->SetText(text.data(), 4, TextEncoding(1), &formatter);
  layer->AddWidget(t);
  osd_->Show(1);
  osd_->Update(false, false);
  ASSERT_NE(t->GetTextInfo(), nullptr);
  EXPECT_EQ(t->GetTextInfo()->GetLength(), 8u + 6u + 8u);
  ASSERT_EQ(formatter.glyphs.size(), 1u);  // 'W' only
  EXPECT_GT(formatter.glyphs[0], 10000u);
  layer->RemoveWidget(t);
  osd_->Update(false, false);
}

// A scrolling line moves its painted pixels and repaints the uncovered strip; where something else
// lies under it or changes over it, it is repainted whole. Either way each step shows what a
// repaint of the whole scene shows.
TEST_F(Texts, ScrollStepsMatchAWholeRepaint) {
  const std::u16string text = u"Scrolling news ticker text for the evening: fine tomorrow";
  struct Case {
    const char* name;
    bool under;     // a rectangle under half of the text
    bool moving;    // a rectangle crossing the text
    bool reenable;  // scrolling switched off and on again half-way
  } cases[] = {{"alone", false, false, false},
               {"over a rectangle", true, false, false},
               {"crossed", false, true, false},
               {"switched off and on", false, false, true}};
  for (const Case& c : cases) {
    IWidget* under = nullptr;
    if (c.under) {
      under = Make(1);
      Set(under, {{AttrX, 60}, {AttrY, 20}, {AttrWidth, 60}, {AttrHeight, 30}, {AttrColor, 0x3060A0}});
      layer_->AddWidget(under);
    }
    Text* t = Add(text, {{AttrX, 10}, {AttrY, 24}, {AttrWidth, 200}, {AttrHeight, 22},
                         {AttrTextFlags, TextAlignLeft | TextAlignTop}});
    t->SetScrollInterval(30, 30);
    t->SetScrollEnable(true);
    IWidget* mover = nullptr;
    if (c.moving) {
      mover = Make(1);
      Set(mover, {{AttrX, 0}, {AttrY, 30}, {AttrWidth, 8}, {AttrHeight, 8}, {AttrColor, 0xA03060}});
      layer_->AddWidget(mover);
    }
    for (int step = 0; step < 120; step++) {
      if (mover) mover->SetAttribute(AttrX, step * 2);
      if (c.reenable && step == 60) t->SetScrollEnable(false);
      if (c.reenable && step == 62) t->SetScrollEnable(true);
      const simgfx::Image stepped = Shown();
      scene_->Update(true, false);
      const simgfx::Image whole = tvtest::ComposeScreen(240, 160);
      ASSERT_EQ(stepped.rgb, whole.rgb) << c.name << " step " << step;
    }
    EXPECT_LT(t->GetScrollOffsetX(), 0) << c.name;
    layer_->RemoveWidget(t);
    if (under) layer_->RemoveWidget(under);
    if (mover) layer_->RemoveWidget(mover);
    Shown();
  }
}

TEST_F(Texts, SettingsBeforeTheTextHasALayer) {
  PELOObjPtr<IText> t(peloCreateText(osd_->GetResource()));
  t->SetAttribute(AttrFont, 2);
  t->SetAttribute(AttrWidth, 100);
  const std::u16string text(40, u'W');
  t->SetText(text.data(), static_cast<unsigned int>(text.size() * 2), TextEncoding(1), nullptr);
  t->SetScrollEnable(true);
  EXPECT_GT(t->GetTotalLines(), 0u);
  t->SetScrollEnable(false);
}

// Drawing cases, each against a second text drawn in the same box that must show the same pixels
// (or, for `kDiffer`, must not).
TEST_F(Texts, DrawingCases) {
  enum Compare { kSame, kSameFromInkOfSecond, kDiffer };
  constexpr unsigned int kLeft = TextAlignLeft, kRight = TextAlignRight, kTop = TextAlignTop;
  const std::u16string wide = u"A line much wider than its box, ending in end";
  FontMetrics m{};
  IFont* font = osd_->GetResource()->OpenFont(2);
  ASSERT_NE(font, nullptr);
  const int lh = font->GetFontMetrics(16, 0, &m)->height;  // pitch 18 below
  struct Case {
    const char* name;
    std::u16string text;
    unsigned int flags;
    std::u16string other;
    unsigned int otherFlags;
    int height;
    Compare compare;
  } cases[] = {
      {"a soft hyphen inside a block is dropped and the sides close up", u"ab\u00ADcd", kLeft, u"abcd", kLeft, 24, kSame},
      {"a soft hyphen at the end of the row shows", u"abcd\u00AD", kLeft, u"abcd", kLeft, 24, kDiffer},
      {"right-aligned with the ellipsis falls back to the left", wide, kRight | TextEllipsis, wide,
       kLeft | TextEllipsis, 24, kSame},
      {"the single-line ellipsis ends at the right edge", wide, kLeft | TextEllipsis, u"...", kRight, 24,
       kSameFromInkOfSecond},
      {"right-aligned without the ellipsis sticks out on the left", wide, kRight, u"end", kRight, 24,
       kSameFromInkOfSecond},
      {"a centred row wider than the box starts at the left edge", wide, 0, wide, kLeft, 24, kSame},
      {"the multi-line ellipsis follows the last row of the page", u"one\ntwo\nthree\nfour\nfive",
       TextMultiLine | kLeft | kTop | TextEllipsis, u"one\ntwo\nthree...", TextMultiLine | kLeft | kTop,
       2 * 18 + lh + 5, kSame},
      {"bottom alignment draws the rows whose top lies in the box", u"1\n2\n3\n4\n5\n6\n7\n8",
       TextMultiLine | kLeft | TextAlignBottom, u"", TextMultiLine | kLeft | TextAlignBottom, 45, kSame},
  };
  for (Case& c : cases) {
    if (c.other.empty()) {
      // The last page-lines rows of the text.
      const int pageLines = (c.height - lh) / 18 + 1;
      ASSERT_LT(pageLines, 8) << c.name;
      for (int k = 8 - pageLines + 1; k <= 8; k++) c.other += std::u16string(1, u'0' + k) + (k < 8 ? u"\n" : u"");
    }
    auto draw = [&](const std::u16string& text, unsigned int flags) {
      Text* t = Add(text, {{AttrX, 20}, {AttrY, 10}, {AttrWidth, 150}, {AttrHeight, c.height},
                           {AttrTextFlags, static_cast<int>(flags)}});
      simgfx::Image shown = Shown();
      layer_->RemoveWidget(t);
      return shown;
    };
    const simgfx::Image first = draw(c.text, c.flags);
    const simgfx::Image second = draw(c.other, c.otherFlags);
    auto ink = [](const simgfx::Image& image, int x, int y) { return image.At(x, y) != 0x101820u; };
    int from = 0;
    if (c.compare == kSameFromInkOfSecond) {
      from = 240;
      for (int y = 0; y < 160; y++)
        for (int x = 0; x < 240; x++)
          if (ink(second, x, y)) from = std::min(from, x);
      ASSERT_GT(from, 20) << c.name;
    }
    int inkCount = 0, differing = 0;
    for (int y = 0; y < 160; y++)
      for (int x = 0; x < 240; x++) {
        inkCount += ink(first, x, y);
        if (x >= from) differing += first.At(x, y) != second.At(x, y);
      }
    EXPECT_GT(inkCount, 20) << c.name;
    if (c.compare == kDiffer)
      EXPECT_GT(differing, 0) << c.name;
    else
      EXPECT_EQ(differing, 0) << c.name;
    // Nothing is drawn outside the box.
    for (int y = 0; y < 160; y++)
      for (int x = 0; x < 240; x++)
        if (x < 20 || x >= 170 || y < 10 || y >= 10 + c.height) {
          ASSERT_FALSE(ink(first, x, y)) << c.name << " " << x << "," << y;
        }
  }
}

// A long text is drawn once into a picture and blended from there while it stays the same. Its
// pixels must be those its rows leave when drawn directly (as short texts, one per row, each box
// reaching the same bottom): on the first paint, on a forced repaint, after a colour change and
// at a lower blending, over a half-transparent rectangle and glyphs whose ink overlaps.
TEST_F(Texts, LongTextPictureShowsTheDirectPixels) {
  const std::u16string rows[] = {u"ffjj WAVAyT fifl: quick", u"fox jumps over lazy dog", u"AV Ty Wa ff gj qp (end)"};
  const std::u16string joined = rows[0] + u"\n" + rows[1] + u"\n" + rows[2];
  ASSERT_GE(joined.size(), 64u);
  constexpr int kTop = 6, kPitch = 18, kBottom = 100;
  IWidget* under = Make(1);
  Set(under, {{AttrX, 0}, {AttrY, 0}, {AttrWidth, 110}, {AttrHeight, 160}, {AttrColor, 0x3060A0}, {AttrBlending, 128}});
  layer_->AddWidget(under);
  const unsigned int flags = TextMultiLine | TextAlignLeft | TextAlignTop;
  for (int blending : {255, 160}) {
    Text* big = Add(joined, {{AttrX, 8}, {AttrY, kTop}, {AttrWidth, 224}, {AttrHeight, kBottom - kTop},
                             {AttrTextFlags, static_cast<int>(flags)}, {AttrBlending, blending}});
    for (unsigned int colour : {0xFFFFFFu, 0x20E040u}) {
      big->SetAttribute(AttrColor, static_cast<int>(colour));
      const simgfx::Image first = Shown();
      if (NewModeBlend() && SevenBitAlpha()) {
        ASSERT_TRUE(big->HasPicture());
      }
      scene_->Update(true, false);
      const simgfx::Image repainted = tvtest::ComposeScreen(240, 160);
      EXPECT_EQ(first.rgb, repainted.rgb) << "blending " << blending << " colour " << std::hex << colour;

      big->SetVisibility(false);
      std::vector<Text*> direct;
      for (int k = 0; k < 3; k++) {
        direct.push_back(Add(rows[k], {{AttrX, 8}, {AttrY, kTop + k * kPitch}, {AttrWidth, 224},
                                       {AttrHeight, kBottom - kTop - k * kPitch}, {AttrTextFlags, static_cast<int>(flags)},
                                       {AttrBlending, blending}, {AttrColor, static_cast<int>(colour)}}));
        ASSERT_FALSE(direct.back()->HasPicture());
      }
      const simgfx::Image reference = Shown();
      int ink = 0, differing = 0;
      for (int y = 0; y < 160; y++)
        for (int x = 0; x < 240; x++) {
          ink += reference.At(x, y) != first.At(0, 159) && x > 110;
          differing += reference.At(x, y) != first.At(x, y);
        }
      EXPECT_GT(ink, 300);
      EXPECT_EQ(differing, 0) << "blending " << blending << " colour " << std::hex << colour;
      for (Text* t : direct) layer_->RemoveWidget(t);
      big->SetVisibility(true);
    }
    layer_->RemoveWidget(big);
  }
  layer_->RemoveWidget(under);
  Shown();
}

TEST_F(Texts, Picture) {
  // Aligned, wrapped, cut with "...", a colour code, Japanese and Arabic.
  Add(u"Right aligned", {{AttrX, 5}, {AttrY, 2}, {AttrWidth, 230}, {AttrHeight, 20}, {AttrTextFlags, TextAlignRight}});
  Add(u"A long line that is cut where it stops fitting",
      {{AttrX, 5}, {AttrY, 24}, {AttrWidth, 150}, {AttrHeight, 20}, {AttrTextFlags, TextEllipsis | TextAlignLeft}});
  Add(u"Red \u0803\u07C4\u07C0\u07C0\u08BF\u08BF!\u0823 and back",
      {{AttrX, 5}, {AttrY, 46}, {AttrWidth, 230}, {AttrHeight, 20}, {AttrTextFlags, TextAlignLeft}});
  Add(u"\u65E5\u672C\u8A9E\u306E\u6587\u5B57\u5217\u3092\u6298\u308A\u8FD4\u3059",
      {{AttrX, 5}, {AttrY, 70}, {AttrWidth, 100}, {AttrHeight, 60}, {AttrFont, 3}, {AttrTextFlags, TextMultiLine | TextAlignLeft | TextAlignTop}});
  Add(u"\u0628\u064A\u062A \u0633\u0644\u0627\u0645",
      {{AttrX, 120}, {AttrY, 70}, {AttrWidth, 115}, {AttrHeight, 30}, {AttrFont, 2}});
  tvtest::ExpectMatchesGolden(Shown(), Golden(std::string("texts-") + BoardChip().name + ".png"), tvtest::kNear);
}

}  // namespace
}  // namespace screentest
