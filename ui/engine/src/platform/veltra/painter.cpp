// The painter: rectangles, images, tiles, glyphs and strings on a canvas through the graphics engine.
#include "pelo/painter.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/veltra/ozmo.h"

namespace peloxx {
namespace {
// Draws by setting state in one graphics-engine context per painter and then issuing engine calls
// on the canvas's device. The shape methods subtract the origin, cut the shape with Clip and pass
// on the visible part, while DrawString leaves the cutting to the context's clip window. In 32-bit
// mode the blending goes through the context's alpha settings, and in other modes blendMode_ can
// choose software routines instead. Settings stay in the context from one call to the next, so a
// method must set what it depends on before it draws and undo what would disturb the next one.
constexpr char kPeloSource[] = "src/platform/veltra/painter";

// Feature bits of g_ge_features_inOzmo.
constexpr unsigned int kFeatureNewModeBlend = 0x2;
// Without this bit FadeSource does nothing and CanBlendCanvas answers false.
constexpr unsigned int kFeatureAlphaScale = 0x4;
// Lets DrawImage stretch in 32-bit mode; without it the image is drawn one to one.
constexpr unsigned int kFeatureScaledImage = 0x8;
// Decides both the result alpha set in the constructor and the way DrawRectangle blends in 32-bit
// mode.
constexpr unsigned int kFeatureSevenBitAlpha = 0x10000;

// The 2D engine's new-mode blend operation that puts the source over the destination with the
// source pixels' own alpha (the engine numbers it 0; 2 would keep the destination unchanged).
constexpr int kBlendSourceOver = 0;
// Alpha-scale modes: 0 multiplies the source alpha by the scale value, 1 replaces it with the value,
// 2 leaves it to the pixels. A scale applies only while its switch is on.
constexpr int kScaleMultiply = 0;
constexpr int kScaleReplace = 1;
constexpr int kScalePixel = 2;

// Glyph bitmaps larger than this are reported (they are still drawn).
constexpr unsigned int kLargestGlyph = 10000;

bool Has(unsigned int feature) { return (g_ge_features_inOzmo & feature) != 0; }

}  // namespace

Painter::Painter(CanvasBase* canvas) {
  context_ = Corv_Ozmo_NewContext(nullptr);
  if (context_ == -1) PELO_REPORT(EGraphicFailure(-1, EGraphicFailure::kAllocateResource));
  if (canvas) {
    canvas_ = canvas;
    // Only a canvas that is also an ICanvas gets a Hold, which the destructor gives back through
    // the same pointer. Any other canvas must be kept alive by its owner while the painter uses
    // it.
    held_ = dynamic_cast<ICanvas*>(canvas);
    if (held_) held_->Hold();
    if (__dev_info* device = canvas->GetDevice()) {
      // The device's bits per pixel are cast straight to ColorMode, so the enum's values must
      // equal the depths.
      mode_ = static_cast<ColorMode>(device->bpp);
      deviceWidth_ = static_cast<short>(device->width);
      deviceHeight_ = static_cast<short>(device->height);
      clipRight_ = deviceWidth_;
      clipBottom_ = deviceHeight_;
    }
  }
  Corv_Ozmo_SetCtx_ClipWindow(context_, clipLeft_, clipTop_, clipRight_, clipBottom_);
  Corv_Ozmo_SetCtx_ClipSwitch(context_, 1, 0);
  if (mode_ == ColorMode32) {
    // Per-pixel alpha blending: the source over the destination.
    Corv_Ozmo_SetCtx_AdSourceinAlphaBlend(context_, 2, 0);
    Corv_Ozmo_SetCtx_AsSourceinAlphaBlend(context_, 0, 0);
    Corv_Ozmo_SetCtx_PxlSrcFmtinAlphaBlend(context_, 1, 0);
    Corv_Ozmo_SetCtx_EnableAlphaBlend(context_, 1);
    Corv_Ozmo_SetCtx_RsltAinAlphaBlend(context_, Has(kFeatureSevenBitAlpha) ? 254 : 15);
    if (Has(kFeatureNewModeBlend)) Corv_Ozmo_SetCtx_NewModeAlphaBlend(context_, kBlendSourceOver, 1, 0);
    if (Has(kFeatureAlphaScale)) {
      Corv_Ozmo_SetCtx_SrcAlphaScale(context_, kScalePixel, 255, 0);
      Corv_Ozmo_SetCtx_DstAlphaScale(context_, 0, 0, 0);
    }
  }
}

// Sets how strongly the next source is faded, by multiplying its alpha with the blending: 128
// leaves about half. Outside 32-bit mode, or without the alpha-scale feature, it returns early and
// the callers' blending then only matters as zero or not zero.
void Painter::FadeSource(unsigned char blending) {
  if (mode_ != ColorMode32 || !Has(kFeatureAlphaScale)) return;
  // Full blending must still be written to the context, because an earlier call may have left
  // multiplying switched on and the next opaque image would come out faded.
  if (blending == 255) {
    Corv_Ozmo_SetCtx_SrcAlphaScale(context_, kScalePixel, 255, 0);
    return;
  }
  // The engine blends in its new mode while an operation or a scale mode is chosen; multiplying is
  // mode 0, so the destination's scale takes a mode with its switch off (no effect) to keep it on.
  Corv_Ozmo_SetCtx_SrcAlphaScale(context_, kScaleMultiply, blending, 1);
  Corv_Ozmo_SetCtx_DstAlphaScale(context_, kScaleReplace, 0, 0);
}

Painter::~Painter() {
  if (context_ != -1) Corv_Ozmo_FreeContext(context_);
  if (held_) held_->Release();
}

// The window is in device coordinates: the origin is not applied here, and Clip compares it with
// positions that already have the origin taken off. On a device 1280 wide, a left of -10 and a
// right of 2000 become 0 and 1280. Without a canvas the window is empty.
void Painter::SetClipping(short left, short top, short right, short bottom) {
  clipLeft_ = std::max<short>(left, 0);
  clipTop_ = std::max<short>(top, 0);
  clipRight_ = canvas_ ? std::min<short>(deviceWidth_, right) : 0;
  clipBottom_ = canvas_ ? std::min<short>(deviceHeight_, bottom) : 0;
  // The 2D engine clips to the window's right and bottom exclusively, as the painter does.
  Corv_Ozmo_SetCtx_ClipWindow(context_, clipLeft_, clipTop_, std::max<short>(clipRight_, 0),
                              std::max<short>(clipBottom_, 0));
}

// Intersects the rectangle with the clip window; right and bottom are exclusive. With a window
// from 0 to 100, x = -5 and width = 20 give 0 to 15. A zero or negative width or height gives
// false, and the four outputs are written even then.
bool Painter::Clip(int x, int y, int width, int height, int* left, int* top, int* right, int* bottom) const {
  *left = std::max(x, static_cast<int>(clipLeft_));
  *top = std::max(y, static_cast<int>(clipTop_));
  *right = std::min(x + width, static_cast<int>(clipRight_));
  *bottom = std::min(y + height, static_cast<int>(clipBottom_));
  return *left < *right && *top < *bottom;
}

void Painter::DrawRectangle(short x, short y, short width, short height, unsigned int colour,
                            unsigned char blending, BlendMode mode) {
  const short rx = static_cast<short>(x - originX_), ry = static_cast<short>(y - originY_);
  int left, top, right, bottom;
  if (!Clip(rx, ry, static_cast<short>(width), static_cast<short>(height), &left, &top, &right, &bottom)) return;
  __dev_info* device = Device();
  if (!device) return;
  // Copy comes before the test for zero blending, so a copy with blending 0 still writes its
  // pixels.
  if (mode == BlendModeCopy) {
    const unsigned int word = mode_ == ColorMode32 ? PackColour(colour, blending) : colour;
    // DrawRect takes its last column and row inclusively, while Clip's are exclusive: 10 to 20 is
    // passed as 10 to 19.
    Corv_Ozmo_DrawRect(device, left, top, right - 1, bottom - 1, word);
    return;
  }
  if (mode != BlendModeBlend || blending == 0) return;
  if (mode_ != ColorMode32) {
    if (blendMode_ == BlendModeSoftware)
      MHEG_displayRectangle(device, left, top, right - 1, bottom - 1, static_cast<int>(colour));
    else
      Corv_Ozmo_DrawRect(device, left, top, right - 1, bottom - 1, colour);
    return;
  }
  // DrawRect is given no context, so the context's blend settings do not reach it; here the
  // blending is packed into the colour word itself.
  if (!Has(kFeatureSevenBitAlpha)) {
    Corv_Ozmo_DrawRect(device, left, top, right - 1, bottom - 1, PackColour(colour, blending));
    return;
  }
  if (blending == 255) {
    // Full opacity is written as alpha 0xFE, the same 254 that the constructor sets as result
    // alpha under this feature: colour 0x123456 becomes 0xFE123456.
    Corv_Ozmo_DrawRect(device, left, top, right - 1, bottom - 1, (colour & 0x00FFFFFFu) | 0xFE000000u);
    return;
  }
  // A constant colour blended over the rectangle: the rectangle copied onto itself with the colour
  // in place of its pixels and the blending as their alpha.
  Corv_Ozmo_SetCtx_SrcColorKey(context_, 0, 0, 0);
  // The constant colour must be on only around the blit below; left on, it would replace the
  // pixels of later blits too.
  Corv_Ozmo_SetCtx_ConstRGBInNewModeAlphaBlend(context_, 1, colour);
  Corv_Ozmo_SetCtx_SrcAlphaScale(context_, kScaleReplace, blending, 1);
  Corv_Ozmo_BitBltDev2Dev_Ext(context_, device, left, top, right - left, bottom - top, left, top);
  Corv_Ozmo_SetCtx_ConstRGBInNewModeAlphaBlend(context_, 0, colour);
  // Switches the scale off again. The methods that draw images, text and canvases call FadeSource
  // first, which sets the source scale they need.
  Corv_Ozmo_SetCtx_SrcAlphaScale(context_, 0, 0, 0);
}

// The mode argument is ignored: the colour depth, the feature bits and blendMode_ decide how the
// pixels are combined. An IImage that is not an Image draws nothing.
void Painter::DrawImage(IImage* image, unsigned short frame, short x, short y, short width, short height,
                        short sourceX, short sourceY, short sourceWidth, short sourceHeight, unsigned char blending,
                        BlendMode /*mode*/) {
  __dev_info* device = Device();
  Image* picture = dynamic_cast<Image*>(image);
  if (blending == 0 || !device || !picture || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
    return;
  const int rx = x - originX_, ry = y - originY_;
  int left, top, right, bottom;
  if (!Clip(rx, ry, width, height, &left, &top, &right, &bottom)) return;
  const bool deep = mode_ == ColorMode32;
  FadeSource(blending);
  if (deep && Has(kFeatureScaledImage) && (sourceWidth != width || sourceHeight != height)) {
    // Maps the visible part back to the source, multiplying before dividing to keep precision. A
    // source 100 wide drawn 200 wide at rx = -50 loses 50 columns on the left, so it starts 25
    // source columns in, and the 150 visible columns take 75 from the source.
    const int fromX = sourceX + (left - rx) * sourceWidth / width;
    const int fromY = sourceY + (top - ry) * sourceHeight / height;
    const int fromWidth = (right - left) * sourceWidth / width;
    const int fromHeight = (bottom - top) * sourceHeight / height;
    picture->PaintToDevice(context_, device, frame, static_cast<short>(left), static_cast<short>(top),
                           static_cast<short>(right - left), static_cast<short>(bottom - top),
                           static_cast<short>(fromX), static_cast<short>(fromY), static_cast<short>(fromWidth),
                           static_cast<short>(fromHeight));
    return;
  }
  // Drawn one to one, so the source start moves by as many pixels as were clipped: at rx = -8 with
  // the window at 0, it begins 8 columns further in.
  picture->PaintToDevice(context_, device, frame, static_cast<short>(left), static_cast<short>(top),
                         static_cast<short>(right - left), static_cast<short>(bottom - top),
                         static_cast<short>(sourceX + left - rx), static_cast<short>(sourceY + top - ry), blendMode_);
}

void Painter::DrawTexture(IImage* image, unsigned short frame, short x, short y, short width, short height,
                          short offsetX, short offsetY, unsigned char blending, BlendMode mode) {
  if (blending == 0 || !image) return;
  const int iw = image->GetWidth(), ih = image->GetHeight();
  // An empty image would divide by zero in the remainders below, and the loops would not advance.
  if (iw == 0 || ih == 0) return;
  // Brings the offset into one tile and makes the first tile start at or before the edge. With
  // tiles 32 wide, an offset of 10 or 42 starts at -22, and -10 starts at -10.
  const int ox = offsetX % iw, oy = offsetY % ih;
  const int tx0 = ox == 0 ? 0 : ox > 0 ? ox - iw : ox;
  const int ty0 = oy == 0 ? 0 : oy > 0 ? oy - ih : oy;
  for (int ty = ty0; ty <= height; ty += ih) {
    for (int tx = tx0; tx <= width; tx += iw) {
      int dx = x + tx, dy = y + ty, sx = 0, sy = 0, w = iw, h = ih;
      // A tile that begins before the edge loses its hidden part: at tx = -22 with width 32,
      // drawing starts at x from source column 22 and is 10 wide.
      if (tx < 0) {
        dx -= tx;
        sx = -tx;
        w += tx;
      }
      if (ty < 0) {
        dy -= ty;
        sy = -ty;
        h += ty;
      }
      // Trims the last tile to the area: in a width of 100, the tile at 74 would reach 106, so 32
      // becomes 26. A tile that starts exactly at the far edge shrinks to 0 and is skipped below.
      if (tx + iw > width) w -= tx + iw - width;
      if (ty + ih > height) h -= ty + ih - height;
      if (w <= 0 || h <= 0) continue;
      // Source and destination sizes are equal, so DrawImage does not scale; it also applies the
      // origin and the clipping.
      DrawImage(image, frame, static_cast<short>(dx), static_cast<short>(dy), static_cast<short>(w),
                static_cast<short>(h), static_cast<short>(sx), static_cast<short>(sy), static_cast<short>(w),
                static_cast<short>(h), blending, mode);
    }
  }
}

bool Painter::ClipGlyph(int px, int py, int width, int rows, int* left, int* top, int* right, int* bottom) const {
  return Clip(px, py, width, rows, left, top, right, bottom);
}

// Turns the font's grey bitmap into 32-bit pixels with their own alpha and sends them through the
// engine, whatever the canvas's depth.
void Painter::DrawChar(unsigned short character, short x, short y, IFont* font, unsigned short size,
                       FontStyle style, unsigned int colour, unsigned char blending, BlendMode /*mode*/,
                       unsigned int scaleNumerator, unsigned int scaleDenominator) {
  if (blending == 0 || !font) return;
  CharMetrics m;
  font->GetFTCharMetrics(character, size, style, &m, scaleNumerator, scaleDenominator);
  // The loops below read one byte per pixel, so a bitmap in another pixel mode must stop here.
  if (m.pixelMode != 2) {
    PELO_REPORT(EFileFailure("throw"));
    return;
  }
  const unsigned int n = m.width * m.rows;
  if (n == 0 || !m.bitmap) return;
  if (n > kLargestGlyph) PELO_REPORT(EFileFailure("throw"));
  // Clears the lowest bit in place, in the bitmap the metrics point to, so 255 becomes 254.
  // Repeating it changes nothing.
  for (unsigned int i = 0; i < n; i++) m.bitmap[i] &= 0xFE;
  const short px = static_cast<short>(m.left + x - originX_);
  // The glyph's top is measured up from the baseline, so it is subtracted: y = 100, a font offset
  // of 20 and a top of 15 give row 105 at origin 0.
  const short py = static_cast<short>(font->GetFTYOffsetTop(size) + y - m.top - originY_);
  __dev_info* device = Device();
  int left, top, right, bottom;
  if (!device || !ClipGlyph(px, py, static_cast<int>(m.width), static_cast<int>(m.rows), &left, &top, &right, &bottom))
    return;
  // The grey levels are the glyph's alpha in the foreground colour, faded by the blending: the
  // visible part goes to the engine as pixels that blend over the device.
  const int w = right - left, h = bottom - top;
  std::vector<uint32_t> pixels;
  try {
    pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  } catch (const std::bad_alloc&) {
    PELO_REPORT(EOutOfMemory());
    return;
  }
  for (int row = top; row < bottom; row++)
    for (int column = left; column < right; column++) {
      // Row and column start at the clipped edge, never before px and py, so the index cannot go
      // negative. With py = -3 and the window at 0, the first row read is row 3.
      const unsigned int grey = m.bitmap[static_cast<size_t>(row - py) * m.width + static_cast<size_t>(column - px)];
      // Grey 200 with blending 128 gives 100, rounded down.
      const unsigned int alpha = blending == 255 ? grey : grey * blending / 255;
      pixels[static_cast<size_t>(row - top) * static_cast<size_t>(w) + static_cast<size_t>(column - left)] =
          PackColour(colour, static_cast<unsigned char>(alpha));
    }
  // The constructor makes these settings only for 32-bit canvases, but the pixels built here need
  // alpha blending at every depth.
  Corv_Ozmo_SetCtx_AdSourceinAlphaBlend(context_, 2, 0);
  Corv_Ozmo_SetCtx_AsSourceinAlphaBlend(context_, 0, 0);
  Corv_Ozmo_SetCtx_PxlSrcFmtinAlphaBlend(context_, 1, 0);
  Corv_Ozmo_SetCtx_EnableAlphaBlend(context_, 1);
  Corv_Ozmo_SetCtx_ForeColor(context_, colour);
  Corv_Ozmo_SetCtx_SrcColorKey(context_, 0, 0, 0);
  FadeSource(255);  // the pixels carry the blending already
  Corv_Ozmo_ShmToDevCopy_Ext(context_, pixels.data(), 0, 0, w, h, w * 4, 0, device, left, top);
  // The painter's own blending, for what it draws next.
  Corv_Ozmo_SetCtx_EnableAlphaBlend(context_, mode_ == ColorMode32 ? 1 : 0);
}

// Returns 0 when there is nothing to draw, -1 when the font is not a Font or has no face, and
// otherwise the engine's own result.
int Painter::DrawString(const unsigned short* text, unsigned int count, short x, short y, IFont* font,
                        unsigned short size, FontStyle style, unsigned int colour, unsigned char blending,
                        BlendMode /*mode*/, unsigned int /*reserved*/) {
  __dev_info* device = Device();
  if (!device || !text || count == 0 || blending == 0) return 0;
  Font* f = dynamic_cast<Font*>(font);
  if (!f) return -1;
  const bool deep = mode_ == ColorMode32;
  FadeSource(blending);
  // Anti-aliased glyphs blend their grey edges over what lies below.
  if (deep && Has(kFeatureNewModeBlend)) Corv_Ozmo_SetCtx_NewModeAlphaBlend(context_, kBlendSourceOver, 1, 0xFF);
  Corv_Ozmo_SetCtx_BackColor(context_, 0xFFFFFFFFu);
  Corv_Ozmo_SetCtx_ForeColor(context_, colour);
  const int face = f->GetFontID(context_, size, style, 0x10000);
  if (face == -1) return -1;
  Corv_Ozmo_SetCtx_FontInfoByFaceID(context_, face, size, deep ? 0x40000000 : 0);
  // The length is passed in bytes, two for each 16-bit character: 5 characters give 10.
  return Corv_Ozmo_TextOut_Ext(context_, device, static_cast<short>(x - originX_), static_cast<short>(y - originY_),
                               1, text, static_cast<int>(count * 2));
}

void Painter::DrawCharBitmap(char* bitmap, const CharMetrics* metrics, IFont* font, unsigned short size, short x,
                             short y, unsigned char blending) {
  __dev_info* device = Device();
  if (!device || !bitmap || !metrics || !font || blending == 0) return;
  // Compared as int, so a huge unsigned size turns negative and is rejected too.
  if (static_cast<int>(metrics->width) <= 0 || static_cast<int>(metrics->rows) <= 0) return;
  const short px = static_cast<short>(metrics->left + x - originX_);
  const short py = static_cast<short>(font->GetFTYOffsetTop(size) + y - metrics->top - originY_);
  int left, top, right, bottom;
  if (!ClipGlyph(px, py, static_cast<int>(metrics->width), static_cast<int>(metrics->rows), &left, &top, &right,
                 &bottom))
    return;
  Corv_Ozmo_SetCtx_SrcColorKey(context_, 1, 0, 0);
  // The last two arguments skip the clipped part of the bitmap: with px = -4 and the window at 0,
  // reading starts at column 4.
  if (blendMode_ == BlendModeSoftware)
    MHEG_draw_bitmap(device, left, top, static_cast<int>(metrics->width), right - left, bottom - top,
                     reinterpret_cast<unsigned char*>(bitmap), left - px, top - py);
}

// These are the conditions under which BlendCanvas draws; otherwise it returns without a report,
// so a caller that needs another way should ask here first.
bool Painter::CanBlendCanvas() const { return mode_ == ColorMode32 && Has(kFeatureNewModeBlend) && Has(kFeatureAlphaScale); }

void Painter::BlendCanvas(ICanvas* source, short x, short y, short width, short height, short sourceY,
                          unsigned int key) {
  CanvasBase* base = AsCanvasBase(source);
  __dev_info* from = base ? base->GetDevice() : nullptr;
  __dev_info* device = Device();
  if (!from || !device || !CanBlendCanvas()) return;
  const int rx = x - originX_, ry = y - originY_;
  int left, top, right, bottom;
  if (!Clip(rx, ry, width, height, &left, &top, &right, &bottom)) return;
  // Removes a fade left by an earlier image or string, so the canvas is blended with its own
  // alpha.
  FadeSource(255);
  Corv_Ozmo_SetCtx_NewModeAlphaBlend(context_, kBlendSourceOver, 1, 0xFF);
  Corv_Ozmo_SetCtx_SrcColorKey(context_, 1, 0, key);
  // Source columns count from 0 at x, and rows from sourceY: with ry = 10, the clipped top at 30
  // and sourceY = 5, reading starts at row 25.
  Corv_Ozmo_Bitblt_Ext(context_, device, left, top, right - left, bottom - top, from, left - rx, sourceY + top - ry);
  // Left on, the key would make later draws drop pixels of that colour.
  Corv_Ozmo_SetCtx_SrcColorKey(context_, 0, 0, 0);
}

// Gives null after reporting when memory runs out, so the caller must check the result.
IPainter* peloCreatePainter(ICanvas* canvas) {
  Painter* painter = new (std::nothrow) Painter(AsCanvasBase(canvas));
  if (!painter) PELO_REPORT(EOutOfMemory());
  return painter;
}

}  // namespace peloxx
