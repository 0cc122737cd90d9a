// The stand-in engine's document reader and drawing over the fake porting functions: which
// elements it reads, the batches it draws them in, the DRCS resource it hands on and the one line
// of each fault.
#include <gtest/gtest.h>

#include <cstring>

#include "../src/document.h"
#include "../src/draw.h"
#include "bmlengine.h"
#include "fake_porting.h"
#include "slim_dtv_peer.h"

namespace {

using namespace bmlfake;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Keeps the order of g_calls but drops every entry without the "gfx " prefix, so memory, halt or
// tuning calls in between don't disturb a comparison of drawing calls. The prefix is cut off: "gfx
// fill 0,0 960x540 8" comes back as "fill 0,0 960x540 8".
std::vector<std::string> Gfx() {
  std::vector<std::string> out;
  for (const std::string& c : g_calls)
    if (c.compare(0, 4, "gfx ") == 0) out.push_back(c.substr(4));
  return out;
}

TEST(Document, ReadsOnlyDivAndPWithTheirStyle) {
  struct Case {
    std::string bml;
    size_t count;
    bmlengine::Element first;
  };
  // A default element. For the row that expects no element it only fills the slot and is not
  // compared; for the last row it is the real expectation, because values that can't be read must
  // leave the fields at their defaults.
  bmlengine::Element plain;
  bmlengine::Element box;
  box.left = 10, box.top = 20, box.width = 30, box.height = 40, box.background = 3;
  bmlengine::Element text;
  // The newline and indentation around the paragraph's content are expected to be gone, while the
  // single space inside it stays.
  text.paragraph = true, text.left = 5, text.top = 6, text.width = 100, text.height = 30, text.colour = 2,
  text.font_size = 20, text.text = "\xA4\xA2 b";
  // The second row must give the same box as the first despite single quotes, missing units, stray
  // spaces and a self-closing tag. The fourth has divx and pre, which merely begin like div and p
  // and must not match. In the last, the div has no closing tag and still counts as an element.
  const Case cases[] = {
      {"<bml><body><div style=\"left:10px;top:20px;width:30px;height:40px;background-color-index:3\"></div></body></bml>",
       1, box},
      {"<div style='left: 10; top:20; width:30px ; height:40px;background-color-index: 3;'/>", 1, box},
      {"<p style=\"left:5px;top:6px;width:100px;height:30px;color-index:2;font-size:20px\">\n  \xA4\xA2 b\n</p>", 1,
       text},
      {"<span style=\"left:1px\">x</span><object data=\"a\"/><divx/><pre>y</pre>", 0, plain},
      {"<div style=\"left:abc;top:1e9;width:-;height\">", 1, plain},
  };
  for (const Case& c : cases) {
    const auto elements = bmlengine::ReadDocument(Bytes(c.bml));
    ASSERT_EQ(c.count, elements.size()) << c.bml;
    // With a count of 0 there is no elements[0] to look at.
    if (!c.count) continue;
    const bmlengine::Element& e = elements[0];
    EXPECT_EQ(c.first.paragraph, e.paragraph) << c.bml;
    // Comparing the numbers as one vector makes a failure print all seven fields together.
    EXPECT_EQ((std::vector<int32_t>{c.first.left, c.first.top, c.first.width, c.first.height, c.first.background,
                                    c.first.colour, c.first.font_size}),
              (std::vector<int32_t>{e.left, e.top, e.width, e.height, e.background, e.colour, e.font_size}))
        << c.bml;
    EXPECT_EQ(c.first.text, e.text) << c.bml;
  }
}

TEST(Document, ElementsAreBounded) {
  std::string many;
  for (int i = 0; i < 1000; i++) many += "<div style=\"left:1px\"></div>";
  EXPECT_EQ(bmlengine::kElementsMax, bmlengine::ReadDocument(Bytes(many)).size());
  // The input ends inside the style attribute, before the tag is closed, so no element may come
  // out of it.
  EXPECT_TRUE(bmlengine::ReadDocument(Bytes("<div style=\"left:1px")).empty());
}

TEST(Draw, ColourTableGivesTheFullLevelColoursInStudioRange) {
  uint8_t table[bmlengine::kColourEntries][4];
  bmlengine::ColourTable(table);
  // Each entry is alpha, Y, Cb, Cr. Studio range puts black at Y 16 and white at Y 235, with 128
  // as neutral chroma.
  EXPECT_EQ((std::vector<uint8_t>{255, 16, 128, 128}), std::vector<uint8_t>(table[0], table[0] + 4));
  EXPECT_EQ((std::vector<uint8_t>{255, 235, 128, 128}), std::vector<uint8_t>(table[7], table[7] + 4));
  EXPECT_EQ(0, table[8][0]) << "index 8 transparent";
  // Worked through for full red: Y = 16 + 219 * 0.2126 = 62.6, so 63; Cb = 128 - 224 * 0.2126 /
  // 1.8556 = 102.3, so 102; Cr = 128 + 224 * 0.5 = 240.
  EXPECT_EQ((std::vector<uint8_t>{255, 63, 102, 240}), std::vector<uint8_t>(table[1], table[1] + 4)) << "BT.709 red";
}

TEST(Draw, EachElementInOneBatchAfterTheColourTable) {
  bmlfake::Reset();
  bmlengine::ClearLines();
  // The last box ends at 1000 across and 600 down, past the 960x540 that the first box fills
  // exactly. It is still passed on with its full size, and one line reports it.
  bmlengine::DrawDocument(Bytes(
      "<div style=\"left:0px;top:0px;width:960px;height:540px;background-color-index:8\"></div>"
      "<p style=\"left:40px;top:400px;width:600px;height:40px;color-index:7\">\xA5\xC6 1</p>"
      "<div style=\"left:900px;top:500px;width:100px;height:100px;background-color-index:2\"></div>"));
  // The paragraph's style gives no font size, so the 24 in its text call is the default. Its
  // expose takes the 600x40 of the style, not the extent of the text.
  EXPECT_EQ((std::vector<std::string>{"begin", "clut 0-15", "expose clut", "end",
                                      "begin", "fill 0,0 960x540 8", "expose 0,0 960x540", "end",
                                      "begin", "text 40,400 7 24 \xA5\xC6 1", "expose 40,400 600x40", "end",
                                      "begin", "fill 900,500 100x100 2", "expose 900,500 100x100", "end"}),
            Gfx());
  const auto lines = bmlengine::Lines();
  EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("outside the view") != std::string::npos; }));
  ASSERT_EQ(3u, bmlengine::DocumentElements().size());
  bmlfake::g_calls.clear();
  // The given index 7 takes the place of the element's own background 2, and the colour table is
  // not sent a second time.
  bmlengine::DrawBox(bmlengine::DocumentElements()[2], 7);
  EXPECT_EQ((std::vector<std::string>{"begin", "fill 900,500 100x100 7", "expose 900,500 100x100", "end"}), Gfx());
}

TEST(Draw, DrcsResourcesGoToTheHostAndAFaultIsOneLine) {
  bmlfake::Reset();
  bmlengine::ClearLines();
  EXPECT_TRUE(bmlengine::IsDrcsResource("font.drcs"));
  EXPECT_FALSE(bmlengine::IsDrcsResource("drcs"));
  EXPECT_FALSE(bmlengine::IsDrcsResource("a.png"));
  bmlengine::LoadDrcs("a.drcs", std::vector<uint8_t>(10, 0));
  // Two bytes are below the four that the fake dtvDRCS_LoadPeer asks for, so it answers -3 and the
  // engine writes its line. The call is recorded all the same, which is why both sizes appear
  // below.
  bmlengine::LoadDrcs("b.drcs", std::vector<uint8_t>(2, 0));
  EXPECT_EQ((std::vector<std::string>{"drcs 10", "drcs 2"}), Gfx());
  const auto lines = bmlengine::Lines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("DRCS b.drcs: damaged"));
}

}  // namespace
