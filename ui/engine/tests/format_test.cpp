// Format widgets: numbers put into strings (against the standard library's conversions), the cut at
// the output buffer, and the line drawn aligned in its box on the board.
#include <charconv>
#include <fstream>
#include <iterator>
#include <random>

#include "pelo/format.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

using namespace peloxx;

std::u16string Formatted(const std::u16string& format, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0, int a5 = 0) {
  // An exact-size copy, so that a read past the format's end is caught.
  std::vector<unsigned short> units(format.begin(), format.end());
  // The copy above leaves out the string's terminator, and FormatString is given no length, so the
  // end has to be marked here.
  units.push_back(0);
  // The result is copied up to its zero at once, so the returned string does not depend on what
  // later calls do with the buffer.
  const unsigned short* out = Format::FormatString(units.data(), a1, a2, a3, a4, a5);
  std::u16string s;
  while (*out) s.push_back(static_cast<char16_t>(*out++));
  return s;
}

// Widens byte by byte, which is right only for ASCII text such as the digits and signs used here.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(FormatString, Placeholders) {
  // An argument number outside 1 to 5, or an unknown or empty conversion, leaves nothing in the
  // output. Hex is upper case with a minus sign for negative values. A fixed-point number keeps
  // its point even without decimals, so 42 gives "42.", but zero is always plain "0". Two opening
  // braces give one literal brace, and a placeholder cut off by the end of the format is still
  // filled in when it names an argument.
  struct Case {
    const char16_t* format;
    int a1, a2;
    const char16_t* expected;
  } cases[] = {
      {u"Ch {1}", 12, 0, u"Ch 12"},
      {u"{1:x}", 255, 0, u"FF"},
      {u"{2:X}", 0, -255, u"-FF"},
      {u"{1:D}", -7, 0, u"-7"},
      {u"{1:f1}", 235, 0, u"23.5"},
      {u"{1:f1}", -5, 0, u"-0.5"},
      {u"{1:f1}", 0, 0, u"0"},
      {u"{1:f3}", 7, 0, u"0.007"},
      {u"{1:f2}", 45, 0, u"0.45"},
      {u"{1:f2}", 12345, 0, u"123.45"},
      {u"{1:f0}", 42, 0, u"42."},
      {u"{1:F}", 42, 0, u"42."},
      {u"{{1}}", 5, 0, u"{1}}"},
      {u"a{6}b", 5, 0, u"ab"},
      {u"a{0}b", 5, 0, u"ab"},
      {u"a{1:q}b", 5, 0, u"ab"},
      {u"a{1:}b", 5, 0, u"ab"},
      {u"a{1:d7xyz}b", 5, 0, u"a5b"},
      {u"{1:f2}/{2}", 150, 7, u"1.50/7"},
      {u"{1}", -2147483647 - 1, 0, u"-2147483648"},
      {u"{1:x}", -2147483647 - 1, 0, u"-80000000"},
      {u"{1:f9}", -2147483647 - 1, 0, u"-2.147483648"},
      {u"open {1", 3, 0, u"open 3"},
      {u"open {1:f", 3, 0, u"open 3."},
      {u"open {", 3, 0, u"open "},
  };
  for (const Case& c : cases) {
    const std::u16string format(c.format);
    EXPECT_EQ(Formatted(format, c.a1, c.a2), c.expected) << std::string(format.begin(), format.end());
  }
  // The table passes only the first two arguments, so the remaining three are checked here.
  EXPECT_EQ(Formatted(u"{3}{4}{5}", 0, 0, 3, 4, 5), u"345");
}

TEST(FormatString, RandomNumbersMatchTheStandardConversions) {
  // A fixed seed gives the same 2000 values on each run, so a failure can be repeated.
  std::mt19937 random(1234);
  for (int i = 0; i < 2000; i++) {
    // The generator yields 32 unsigned bits; the cast turns the upper half into negative numbers,
    // so both signs are covered.
    const int value = static_cast<int>(random());
    char text[40];
    // to_chars writes no terminator, so the text is taken from the range up to the returned end.
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    EXPECT_EQ(Formatted(u"{1}", value), Wide(std::string(text, end))) << value;
    end = std::to_chars(text, text + sizeof text, value, 16).ptr;
    std::string hex(text, end);
    // The standard conversion writes hex digits in lower case and the widget's in upper case, so
    // -255 becomes "-ff" and then "-FF".
    for (char& ch : hex) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(Formatted(u"{1:x}", value), Wide(hex)) << value;
    // Fixed point: the decimal text with a point before the last p digits (zeros in front as needed).
    const int p = static_cast<int>(random() % 10);
    // Widened before negating, because the smallest int has no positive counterpart in int.
    std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
    std::string fixed;
    if (value == 0) {
      fixed = "0";
    } else {
      // Pads to p + 1 digits so that at least one stands before the point: 7 with p = 3 becomes
      // "0007" and then "0.007".
      if (static_cast<int>(digits.size()) <= p) digits = std::string(p + 1 - digits.size(), '0') + digits;
      fixed = (value < 0 ? "-" : "") + digits.substr(0, digits.size() - p) + "." + digits.substr(digits.size() - p);
    }
    EXPECT_EQ(Formatted(u"{1:f" + std::u16string(1, static_cast<char16_t>('0' + p)) + u"}", value), Wide(fixed))
        << value << " precision " << p;
  }
}

TEST(FormatString, OutputIsCutAtTheBuffer) {
  // Has to be longer than the output buffer for the cut to show. One unit of the buffer goes to
  // the terminator, hence kOutputUnits - 1 below.
  const std::u16string longText(3000, u'a');
  EXPECT_EQ(Formatted(longText), longText.substr(0, Format::kOutputUnits - 1));
  // Leaves room for three characters and the terminator, so the cut falls inside the number:
  // 123456 ends as "123" and the tail is dropped.
  const std::u16string nearEnd = std::u16string(Format::kOutputUnits - 4, u'b') + u"{1}tail";
  EXPECT_EQ(Formatted(nearEnd, 123456), std::u16string(Format::kOutputUnits - 4, u'b') + u"123");
}

TEST(FormatWidget, AttributesAndCopies) {
  PELOObjPtr<IWidget> w(peloCreateFormat(nullptr));
  EXPECT_EQ(w->GetAttribute(AttrFontSize), 16);
  EXPECT_EQ(w->GetAttribute(AttrColor), 0xFFFFFF);
  EXPECT_EQ(w->GetAttribute(static_cast<AttrIndex>(26)), 100);
  const std::pair<AttrIndex, int> values[] = {{AttrFontId, 0x12345}, {AttrFontSize, 20},     {AttrStringTable, 4},
                                              {AttrStringId, 2},      {AttrColor, 0x123456}, {AttrTextFormat, 9},
                                              {AttrArg1, -1},         {AttrArg5, 77},        {AttrX, 5}};
  for (auto& v : values) w->SetAttribute(v.first, v.second);
  w->SetAttribute(static_cast<AttrIndex>(26), 5);
  // Only the low 16 bits of a font id are kept, so 0x12345 reads back as 0x2345. That is why the
  // copy below is compared with the original widget and not with the values that were set.
  EXPECT_EQ(w->GetAttribute(AttrFontId), 0x2345);
  EXPECT_EQ(w->GetAttribute(AttrArg1), -1);
  PELOObjPtr<IWidget> copy(static_cast<Format*>(static_cast<IWidget*>(w))->Clone()->GetWidget());
  for (auto& v : values) EXPECT_EQ(copy->GetAttribute(v.first), w->GetAttribute(v.first)) << v.first;
  EXPECT_EQ(copy->GetAttribute(static_cast<AttrIndex>(26)), 100);  // not copied
}

class FormatScreen : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    // Skipping in SetUp also keeps the test body from running, so the bodies can use scene_ and
    // layer_ without checking them.
    if (!HaveFile(DejaVuSans())) GTEST_SKIP() << "font not installed";
    std::ifstream in(DejaVuSans(), std::ios::binary);
    WriteFile("sans.ttf", pelotest::Bytes(std::istreambuf_iterator<char>(in), {}));
    WriteFile("en.str", pelotest::BuildStringTable({u"Ch {1}", u"{1:f1} dB / {2:x}"}));
    // The files must be written before this call names them. Add refers to the font as 2 and the
    // string table as 3, so the order of this list matters.
    ASSERT_NE(OpenOsd(200, 120, 5, 2, {{"fnt", "sans.ttf"}, {"str", "en.str"}}), nullptr);
    scene_ = static_cast<Scene*>(OpenScene(200, 120));
    ASSERT_NE(scene_, nullptr);
    // The tests compare against this colour to tell empty pixels from drawn ones.
    osd_->SetSceneBackground(1, 0x102030, 255);
    layer_ = MakeLayer();
    scene_->AddLayer(layer_);
  }
  // The defaults are set first and the caller's values after them, so a test can override any
  // default, such as a font id of 0. String ids count from 1: 1 is "Ch {1}" and 2 is the line with
  // two placeholders.
  IWidget* Add(std::initializer_list<std::pair<AttrIndex, int>> values) {
    IWidget* w = Make(5);
    Set(w, {{AttrFontId, 2}, {AttrFontSize, 16}, {AttrStringTable, 3}, {AttrStringId, 1}, {AttrColor, 0xFFFFFF}});
    Set(w, values);
    layer_->AddWidget(w);
    return w;
  }
  simgfx::Image Shown() {
    osd_->Show(1);
    osd_->Update(false, false);
    return tvtest::ComposeScreen(200, 120);
  }
  Scene* scene_ = nullptr;
  ILayer* layer_ = nullptr;
};

TEST_F(FormatScreen, CentredLineMatchesTheLeftAlignedOneAtItsStart) {
  // The text's width as the widget measures it: the advances of "Ch 12".
  IFont* font = osd_->GetResource()->OpenFont(2);
  ASSERT_NE(font, nullptr);
  int width = 0;
  CharMetrics cm;
  for (char16_t c : std::u16string(u"Ch 12")) width += font->GetCharMetrics(c, 16, 0, &cm);
  // Stops the test if measuring failed, since the start position below would then mean nothing.
  ASSERT_GT(width, 10);
  Add({{AttrX, 10}, {AttrY, 10}, {AttrWidth, 100}, {AttrHeight, 30}, {AttrTextFormat, TextTop}, {AttrArg1, 12}});
  // Half of the space left over goes before the text: a width of 40 in the box of 100 starts the
  // line at 10 + 30 = 40.
  const int left = 10 + (100 - width) / 2;
  Add({{AttrX, static_cast<short>(left)}, {AttrY, 60}, {AttrWidth, 100}, {AttrHeight, 30},
       {AttrTextFormat, TextTop | TextLeft}, {AttrArg1, 12}});
  const simgfx::Image screen = Shown();
  int ink = 0;
  for (int y = 0; y < 30; y++)
    for (int x = 10; x < 110; x++) {
      // Both lines start at the same pen position: the same pixels, 50 rows apart.
      EXPECT_EQ(screen.At(x, 10 + y), screen.At(x, 60 + y)) << x << "," << y;
      // Counting the drawn pixels keeps two equally empty boxes from passing the comparison above.
      ink += screen.At(x, 10 + y) != 0x102030;
    }
  EXPECT_GT(ink, 20);
}

TEST_F(FormatScreen, MissingFontShowsTheMagentaBoxAndMissingStringNothing) {
  Add({{AttrX, 10}, {AttrY, 10}, {AttrWidth, 50}, {AttrHeight, 20}, {AttrFontId, 0}});
  Add({{AttrX, 10}, {AttrY, 60}, {AttrWidth, 50}, {AttrHeight, 20}, {AttrStringId, 0}});
  const simgfx::Image screen = Shown();
  // The two points are opposite corners of the box: 50 by 20 pixels from (10, 10) ends at (59,
  // 29).
  EXPECT_EQ(screen.At(10, 10), 0xFF00FFu);
  EXPECT_EQ(screen.At(59, 29), 0xFF00FFu);
  for (int y = 60; y < 80; y++)
    for (int x = 10; x < 60; x++) ASSERT_EQ(screen.At(x, y), 0x102030u) << x << "," << y;
}

TEST_F(FormatScreen, Picture) {
  // Draws "23.5 dB / FF" from string 2. The two lines after it use string 1, giving "Ch 7" at the
  // bottom right of its box and the smallest int, blended.
  Add({{AttrX, 10}, {AttrY, 10}, {AttrWidth, 180}, {AttrHeight, 30}, {AttrArg1, 235}, {AttrArg2, 255},
       {AttrStringId, 2}, {AttrColor, 0xFFE040}});
  Add({{AttrX, 10}, {AttrY, 50}, {AttrWidth, 180}, {AttrHeight, 30}, {AttrArg1, 7}, {AttrTextFormat, TextRight | TextBottom}});
  Add({{AttrX, 10}, {AttrY, 85}, {AttrWidth, 180}, {AttrHeight, 30}, {AttrArg1, -2147483647 - 1},
       {AttrTextFormat, TextLeft}, {AttrBlending, 160}});
  // The chip's name is part of the file name, so each board chip is compared with its own picture.
  tvtest::ExpectMatchesGolden(Shown(), Golden(std::string("format-") + BoardChip().name + ".png"), tvtest::kNear);
}

}  // namespace
}  // namespace screentest
