// Software blending against the reference palette of 8-bit planes: nearest index of a true
// colour, one index over another, and the two drawing helpers that write the frame buffer.
#include "pelo/colour_lookup.h"

#include <algorithm>

#include "platform/veltra/ozmo.h"

namespace peloxx {
namespace {

// Component levels of the reference palette, read by ReferencePaletteWord: 4 x 6 x 2 levels make
// the translucent indices 1-48, the four greys are 49-52, and 5 x 9 x 3 levels make the opaque
// cube 53-187. The offset and blend tables below depend on this layout, so a change here has to be
// carried through them.
constexpr unsigned char kRed4[4] = {0x00, 0x55, 0xAA, 0xFF};
constexpr unsigned char kGreen6[6] = {0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF};
constexpr unsigned char kBlue2[2] = {0x00, 0xFF};
constexpr unsigned char kGrey[4] = {0x2A, 0x55, 0xAA, 0xD4};
constexpr unsigned char kRed5[5] = {0x00, 0x3F, 0x7F, 0xBF, 0xFF};
constexpr unsigned char kGreen9[9] = {0x00, 0x1F, 0x3F, 0x5F, 0x7F, 0x9F, 0xBF, 0xDF, 0xFF};
constexpr unsigned char kBlue3[3] = {0x00, 0x7F, 0xFF};

// Nearest opaque index: cube offsets by the top bits of each component.
constexpr unsigned char kCubeR[8] = {0, 27, 27, 54, 54, 81, 81, 108};
// One green step is three indices and one red step 27, because blue varies fastest in the cube.
// Green 0x80 has top bits 8, which gives offset 12, the fifth green level 0x7F.
constexpr unsigned char kCubeG[16] = {0, 3, 3, 6, 6, 9, 9, 12, 12, 15, 15, 18, 18, 21, 21, 24};
constexpr unsigned char kCubeB[4] = {0, 1, 1, 2};

// A translucent source over black, by source level.
constexpr unsigned char kOverBlackR[4] = {0, 59, 119, 179};
constexpr unsigned char kOverBlackG[6] = {0, 35, 71, 107, 143, 179};
constexpr unsigned char kOverBlackB[2] = {0, 179};

// Levels of a cube destination (red and blue at 3 bits, green at 4) and of a translucent source.
constexpr unsigned char kDestR[8] = {0, 63, 63, 127, 127, 191, 191, 255};
constexpr unsigned char kDestG[16] = {0, 31, 31, 63, 63, 95, 95, 127, 127, 159, 159, 191, 191, 223, 223, 255};
constexpr unsigned char kDestB[4] = {0, 127, 127, 255};
constexpr unsigned char kSourceR[4] = {0, 85, 170, 255};
constexpr unsigned char kSourceG[6] = {0, 51, 102, 153, 204, 255};
constexpr unsigned char kSourceB[2] = {0, 255};

// Grey over grey: by source blue level x 4 + destination level.
constexpr unsigned char kGreyOverCube[8] = {53, 49, 49, 50, 51, 52, 52, 187};
// A translucent source is grey just when it is black or white, since its blue has no level in
// between. The first four entries therefore serve black and the last four white.
constexpr unsigned char kGreyOverGrey[8] = {53, 49, 49, 49, 51, 51, 187, 187};

// A coloured source over a grey destination: component values by source level x 4 + grey level.
constexpr unsigned char kOverGreyR[16] = {12, 25, 50, 63, 72, 85, 110, 122, 131, 144, 170, 182, 191, 204, 229, 242};
constexpr unsigned char kOverGreyG[24] = {12,  25,  50,  63,  48,  61,  86,  98,  84,  96,  122, 134,
                                          119, 132, 158, 170, 155, 168, 193, 206, 191, 204, 229, 242};
constexpr unsigned char kOverGreyB[8] = {12, 25, 50, 63, 191, 204, 229, 242};

// A translucent source over a cube destination: cube offsets by source level x (8, 16, 4) +
// destination level.
constexpr unsigned char kBlendR[32] = {0,  0,  0,  27, 27, 27, 27, 27,  27, 27, 27,  54,  54,  54,  54,  54,
                                       54, 54, 54, 54, 54, 81, 81, 81,  81, 81, 81,  81,  81,  108, 108, 108};
constexpr unsigned char kBlendG[96] = {
    0,  0,  0,  3,  3,  3,  3,  3,  3,  3,  3,  6,  6,  6,  6,  6,  3,  3,  3,  6,  6,  6,  6,  6,
    6,  9,  9,  9,  9,  9,  9,  9,  6,  9,  9,  9,  9,  9,  9,  9,  9,  12, 12, 12, 12, 12, 12, 15,
    9,  12, 12, 12, 12, 12, 12, 15, 15, 15, 15, 15, 15, 15, 15, 18, 12, 15, 15, 15, 15, 15, 15, 18,
    18, 18, 18, 18, 18, 21, 21, 21, 18, 18, 18, 18, 18, 18, 18, 21, 21, 21, 21, 21, 21, 24, 24, 24};
constexpr unsigned char kBlendB[8] = {0, 0, 0, 1, 1, 2, 2, 2};

uint32_t Rgb(unsigned int r, unsigned int g, unsigned int b) { return (r << 16) | (g << 8) | b; }

// The last colour looked up and its index.
uint32_t g_lastColour = 0;
unsigned char g_lastIndex = 0;
// Keeps the initial zeros above from counting as a lookup already made.
bool g_lastValid = false;

// Two recent blends.
struct BlendSlot {
  unsigned char destination, source, result;
};
// Zeroed slots cannot match by accident: OSD_BlendPixels returns on source 0 before it searches
// them.
BlendSlot g_blendSlots[2] = {};
int g_nextSlot = 0;

// Blending takes place for a translucent source (1-48) over an opaque destination (49-187). In
// other pairs the source index simply replaces the destination. Source 0 must be kept out by the
// caller, because the index is reduced by one before its bits are split.
unsigned char BlendIndex(unsigned char d, unsigned char source) {
  if (d < 49 || d > 187 || source >= 49) return source;
  const unsigned int s = source - 1u;
  // Source indices count blue in bit 0, red in bits 1-2 and green from bit 3. Source 48 gives s =
  // 47, so red 3, green 5 and blue 1: white.
  const unsigned int sr = (s >> 1) & 3, sg = (s >> 3) & 7, sb = s & 1;
  const uint32_t w = ReferencePaletteWord(d);
  const bool sourceGrey = kSourceR[sr] == kSourceG[sg] && kSourceG[sg] == kSourceB[sb];
  if (d == 53) {
    return OSD_FindNearestColourIndex(0xFF000000u | Rgb(kOverBlackR[sr], kOverBlackG[sg], kOverBlackB[sb]));
  }
  if (d >= 54) {
    // Takes the top three bits of red, four of green and two of blue, the resolution at which
    // kDestR, kDestG and kDestB are indexed.
    const unsigned int dr = (w >> 21) & 7, dg = (w >> 12) & 15, db = (w >> 6) & 3;
    const bool destinationGrey = kDestR[dr] == kDestG[dg] && kDestG[dg] == kDestB[db];
    if (destinationGrey && sourceGrey) return kGreyOverCube[sb * 4 + db];
    // The largest offsets, 108 + 24 + 2, end at 187, so the sum stays inside the cube. For source
    // 2 (blue) over 187 (white) it is 53 + 27 + 6 + 2 = 88, whose components are 0x3F, 0x3F, 0xFF.
    return static_cast<unsigned char>(53 + kBlendR[sr * 8 + dr] + kBlendG[sg * 16 + dg] + kBlendB[sb * 4 + db]);
  }
  // The top two bits of the greys 0x2A, 0x55, 0xAA and 0xD4 are 0, 1, 2 and 3, so they number the
  // four levels directly.
  const unsigned int level = (w >> 6) & 3;  // greys 49-52
  if (sourceGrey) return kGreyOverGrey[sb * 4 + level];
  return OSD_FindNearestColourIndex(0xFF000000u | Rgb(kOverGreyR[sr * 4 + level], kOverGreyG[sg * 4 + level],
                                                      kOverGreyB[sb * 4 + level]));
}

// The rows and columns of a w x h area at (x, y) that lie on the device: false when none do.
bool ClipToDevice(const __dev_info* device, int* x, int* y, int* w, int* h, int* skipX, int* skipY) {
  *skipX = std::max(0, -*x);
  *skipY = std::max(0, -*y);
  // The far edges are taken before x and y move, otherwise the skipped part would be counted
  // twice. With x = -3 and w = 10, skipX is 3, right is 7, and the result is x = 0, w = 7.
  const int right = std::min(*x + *w, device->width), bottom = std::min(*y + *h, device->height);
  *x += *skipX;
  *y += *skipY;
  *w = right - *x;
  *h = bottom - *y;
  return *w > 0 && *h > 0;
}

bool Serves(const __dev_info* device) { return device && device->buffer && device->bpp == 8; }

}  // namespace

// The top byte runs opposite to the one OSD_FindNearestColourIndex takes: here 0 belongs to the
// opaque entries and 0xFF to index 0, while the lookup treats 0xFF as opaque. A word from here
// needs its top byte inverted before it is looked up. Indices above 187 give 0.
uint32_t ReferencePaletteWord(unsigned char index) {
  if (index == 0) return 0xFF000000u;
  if (index <= 48) {
    const unsigned int i = index - 1u;
    return 0x4C000000u | Rgb(kRed4[(i >> 1) & 3], kGreen6[i >> 3], kBlue2[i & 1]);
  }
  if (index <= 52) {
    const unsigned int g = kGrey[index - 49];
    return Rgb(g, g, g);
  }
  if (index <= 187) {
    const unsigned int i = index - 53u;
    return Rgb(kRed5[i / 27], kGreen9[(i % 27) / 3], kBlue3[i % 3]);
  }
  return 0;
}

}  // namespace peloxx

using namespace peloxx;

extern "C" {

// The inverted top byte selects the group: below 25 an opaque index, up to 230 a translucent one,
// above that index 0. The last answer is kept in globals without a lock, so calls from several
// threads at once need outside ordering.
unsigned char OSD_FindNearestColourIndex(uint32_t colour) {
  if (g_lastValid && colour == g_lastColour) return g_lastIndex;
  g_lastColour = colour;
  g_lastValid = true;
  const unsigned int t = 255 - (colour >> 24);
  const unsigned int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
  unsigned char index;
  if (t < 25) {
    // Greys near the four grey entries use them; 105 gives 49 + 1 = 50. Other greys are closer to
    // the cube: 128 gives 53 + 54 + 12 + 1 = 120, the cube entry 0x7F, 0x7F, 0x7F.
    if (r == g && g == b && ((r >= 22 && r <= 105) || (r >= 149 && r <= 232)))
      index = static_cast<unsigned char>(49 + (r >> 6));
    else
      index = static_cast<unsigned char>(53 + kCubeR[r >> 5] + kCubeG[g >> 4] + kCubeB[b >> 6]);
  } else if (t <= 230) {
    // The values are already multiplied by the weight of each component in the index: red 2, green
    // 8, blue 1. Colour (100, 100, 200) gives 1 + 2 + 16 + 1 = 20.
    const unsigned int red = r < 43 ? 0 : r < 128 ? 2 : r < 213 ? 4 : 6;
    const unsigned int green = g < 26 ? 0 : g < 72 ? 8 : g < 128 ? 16 : g < 179 ? 24 : g < 230 ? 32 : 40;
    const unsigned int blue = b >= 128 ? 1 : 0;
    index = static_cast<unsigned char>(1 + red + green + blue);
  } else {
    index = 0;
  }
  g_lastIndex = index;
  return index;
}

// Source 0 leaves the pixel as it is. A blend depends on nothing but the two indices, so a
// remembered result stays valid, and runs of equal pixels avoid the table work. The slots are
// unguarded globals, like the last colour.
void OSD_BlendPixels(unsigned char* pixel, unsigned char source) {
  if (source == 0) return;
  const unsigned char d = *pixel;
  for (const BlendSlot& slot : g_blendSlots) {
    if (slot.destination == d && slot.source == source) {
      *pixel = slot.result;
      return;
    }
  }
  BlendSlot& slot = g_blendSlots[g_nextSlot];
  slot.destination = d;
  slot.source = source;
  slot.result = BlendIndex(d, source);
  *pixel = slot.result;
  // Alternates between 0 and 1, so the older of the two blends is replaced.
  g_nextSlot ^= 1;
}

void MHEG_draw_bitmap(struct __dev_info* device, int x, int y, int rowLength, int width, int height,
                      unsigned char* bitmap, int sourceX, int sourceY) {
  if (!Serves(device) || !bitmap || width <= 0 || height <= 0) return;
  // The loops below read and write the frame buffer directly, so drawing already handed to the
  // graphics engine has to be finished first.
  WaitGeIdle(device);
  int skipX, skipY;
  if (!ClipToDevice(device, &x, &y, &width, &height, &skipX, &skipY)) return;
  for (int row = 0; row < height; row++) {
    // The clipped columns and rows are skipped in the source as well, which keeps the picture in
    // place: at x = -3 the device's column 0 shows source column sourceX + 3. The source area
    // itself is not checked, so the caller must keep it within the bitmap.
    const unsigned char* from = bitmap + static_cast<long>(sourceY + skipY + row) * rowLength + sourceX + skipX;
    unsigned char* to = device->buffer + static_cast<long>(y + row) * device->lineLen + x;
    for (int column = 0; column < width; column++) OSD_BlendPixels(to + column, from[column]);
  }
}

void MHEG_displayRectangle(struct __dev_info* device, int left, int top, int right, int bottom, int colour) {
  if (!Serves(device)) return;
  WaitGeIdle(device);
  // The corners are inclusive, so left 10 and right 14 make a width of 5. Reversed corners give
  // zero or less and draw nothing.
  int x = left, y = top, w = right - left + 1, h = bottom - top + 1, skipX, skipY;
  if (w <= 0 || h <= 0 || !ClipToDevice(device, &x, &y, &w, &h, &skipX, &skipY)) return;
  const unsigned char index = static_cast<unsigned char>(colour & 0xFF);
  for (int row = 0; row < h; row++) {
    unsigned char* to = device->buffer + static_cast<long>(y + row) * device->lineLen + x;
    for (int column = 0; column < w; column++) OSD_BlendPixels(to + column, index);
  }
}

}  // extern "C"
