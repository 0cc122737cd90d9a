// The stand-in engine's drawing (see draw.h).
#include "draw.h"

#include <algorithm>
#include <cmath>

#include "engine_lines.h"
#include "slim_dtv_peer.h"

namespace bmlengine {
namespace {

constexpr int32_t kViewWidth = 960, kViewHeight = 540;

// The browser task's alone.
std::vector<Element> g_elements;

// The sums are made in 64 bits so that they cannot overflow. A box that just touches the edge is
// inside: left 720 and width 240 give 960.
bool Outside(const Element& e) {
  return e.left < 0 || e.top < 0 || e.width < 0 || e.height < 0 || int64_t(e.left) + e.width > kViewWidth ||
         int64_t(e.top) + e.height > kViewHeight;
}

}  // namespace

void ColourTable(uint8_t out[kColourEntries][4]) {
  static const uint8_t kRgb[kColourEntries][3] = {
      {0, 0, 0},       {255, 0, 0},   {0, 255, 0},   {255, 255, 0}, {0, 0, 255},   {255, 0, 255},
      {0, 255, 255},   {255, 255, 255}, {0, 0, 0},   {170, 0, 0},   {0, 170, 0},   {170, 170, 0},
      {0, 0, 170},     {170, 0, 170}, {0, 170, 170}, {170, 170, 170}};
  for (int i = 0; i < kColourEntries; i++) {
    // Full-range RGB to BT.709 studio range. Red (255, 0, 0) gives Y 16 + 46.56 = 63, Cb 128 -
    // 25.66 = 102 and Cr 128 + 112 = 240, each rounded.
    const double r = kRgb[i][0], g = kRgb[i][1], b = kRgb[i][2];
    const double y = 16 + (0.2126 * r + 0.7152 * g + 0.0722 * b) * 219 / 255;
    const double cb = 128 + (-0.2126 * r - 0.7152 * g + 0.9278 * b) / 1.8556 * 224 / 255;
    const double cr = 128 + (0.7874 * r - 0.7152 * g - 0.0722 * b) / 1.5748 * 224 / 255;
    // Entry 8 has the same black as entry 0 and differs only in its alpha of 0.
    out[i][0] = i == 8 ? 0 : 255;
    out[i][1] = uint8_t(std::lround(y));
    out[i][2] = uint8_t(std::lround(cb));
    out[i][3] = uint8_t(std::lround(cr));
  }
}

void LoadColourTable() {
  uint8_t table[kColourEntries][4];
  ColourTable(table);
  dtvGraphic_BeginUpdatePeer();
  // The rows lie one after another in memory, so the host gets one flat run of 16 x 4 bytes.
  dtvGraphic_SetCLUTPeer(&table[0][0], 0, kColourEntries - 1);
  dtvGraphic_ExposeCLUTPeer();
  dtvGraphic_EndUpdatePeer();
}

bool IsDrcsResource(const std::string& name) {
  // The length test keeps size() - 5 from wrapping below zero, and a bare ".drcs" does not count
  // as a name.
  return name.size() > 5 && name.compare(name.size() - 5, 5, ".drcs") == 0;
}

void LoadDrcs(const std::string& name, const std::vector<uint8_t>& bytes) {
  const int32_t r = dtvDRCS_LoadPeer(bytes.data(), int32_t(bytes.size()));
  if (r != SLIM_E_DTV_OK) Line("DRCS %s: damaged (%d), its valid fonts kept", name.c_str(), r);
}

void DrawElement(const Element& e, int32_t index) {
  const int32_t box[4] = {e.left, e.top, e.width, e.height};
  // An index of 0 or more overrides the element's own background. When both are -1 the box is not
  // filled, and the text below gets the transparent index as its background colour.
  const int32_t fill = index >= 0 ? index : e.background;
  dtvGraphic_BeginUpdatePeer();
  if (fill >= 0) dtvGraphic_FillRectPeer(box, fill);
  if (e.paragraph && !e.text.empty()) {
    const int32_t colours[3] = {e.colour, e.colour, fill >= 0 ? fill : SLIM_DTV_TRANSPARENT_INDEX};
    dtvGraphic_DrawTextPeer(e.left, e.top, reinterpret_cast<const uint8_t*>(e.text.data()), int32_t(e.text.size()),
                            colours, 0, e.font_size, 0, box, 0);
  }
  // Exposed even when nothing was filled or written, so each element makes one complete batch.
  dtvGraphic_ExposeRectPeer(box);
  dtvGraphic_EndUpdatePeer();
}

void DrawBox(const Element& e, int32_t index) {
  const int32_t box[4] = {e.left, e.top, e.width, e.height};
  dtvGraphic_BeginUpdatePeer();
  dtvGraphic_FillRectPeer(box, index);
  dtvGraphic_ExposeRectPeer(box);
  dtvGraphic_EndUpdatePeer();
  Line("box %d,%d %dx%d index %d", e.left, e.top, e.width, e.height, index);
}

void DrawDocument(const std::vector<uint8_t>& document) {
  // Replaces the previous document's elements, so references taken from DocumentElements into the
  // old list no longer hold.
  g_elements = ReadDocument(document);
  // Loaded ahead of the elements, since their fills and text name colours by index into this
  // table.
  LoadColourTable();
  int n = 0;
  for (const Element& e : g_elements) {
    // Counts from 1 for the log line, whereas the focus in engine_keys.cpp counts the same
    // elements from 0.
    n++;
    if (Outside(e))
      Line("%s %d at %d,%d %dx%d outside the view: its part inside drawn", e.paragraph ? "p" : "div", n, e.left, e.top,
           e.width, e.height);
    DrawElement(e);
  }
  Line("document drawn: %zu elements", g_elements.size());
}

const std::vector<Element>& DocumentElements() { return g_elements; }

void ForgetDocument() { g_elements.clear(); }

}  // namespace bmlengine
