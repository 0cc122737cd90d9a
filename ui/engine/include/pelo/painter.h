// The painter: the short-lived drawing tool widgets use while a scene repaints.
//
// A scene makes one painter per update on its drawing canvas (peloCreatePainter), gives it the
// scene's blend mode, sets its origin to the tile being painted and its clipping to each widget's
// rectangle, lets the widgets draw and releases it. The painter turns scene coordinates into
// canvas coordinates (subtracting the origin), clips, packs colours for the device and calls the
// graphics engine with a drawing context of its own, whose state (clip window, colours, alpha
// settings, colour key) lasts from call to call.
//
// Blend modes: 0 blends with the blending value (255 opaque, 0 draws nothing); 1 copies colour and
// blending into the pixels (DrawRectangle); 2, the painter's own mode on 8-bit devices, blends in
// software against the reference palette (pelo/colour_lookup.h).
//
// Clipping: SetClipping takes canvas coordinates (right and bottom exclusive) and keeps them inside
// the device; drawing calls take scene coordinates.
#pragma once

#include "pelo/display.h"
#include "pelo/font.h"
#include "pelo/image.h"
#include "pelo/interfaces.h"
#include "pelo/object.h"
#include "pelo/types.h"

namespace peloxx {

class IPainter : public IPELOObject {
 public:
  virtual void SetClipping(short left, short top, short right, short bottom) = 0;
  virtual void SetOrigin(short x, short y) = 0;
  // Does nothing.
  virtual void DrawFrame(short x, short y, short width, short height, unsigned char, unsigned int colour,
                         unsigned char blending, BlendMode mode) = 0;
  virtual void DrawRectangle(short x, short y, short width, short height, unsigned int colour,
                             unsigned char blending, BlendMode mode) = 0;
  // Paints the source rectangle of an image frame into the rectangle: scaled where the chip can
  // (32-bit devices with feature bit 8), otherwise cut from the source at the destination's size.
  virtual void DrawImage(IImage* image, unsigned short frame, short x, short y, short width, short height,
                         short sourceX, short sourceY, short sourceWidth, short sourceHeight,
                         unsigned char blending, BlendMode mode) = 0;
  // Repeats an image over the rectangle, the first tile starting at (offsetX, offsetY).
  virtual void DrawTexture(IImage* image, unsigned short frame, short x, short y, short width, short height,
                           short offsetX, short offsetY, unsigned char blending, BlendMode mode) = 0;
  // One glyph of a font blended in a colour (32-bit devices); (x, y) is the pen on the line's top.
  virtual void DrawChar(unsigned short character, short x, short y, IFont* font, unsigned short size,
                        FontStyle style, unsigned int colour, unsigned char blending, BlendMode mode,
                        unsigned int scaleNumerator, unsigned int scaleDenominator) = 0;
  // 16-bit text through the graphics engine's own text drawing; (x, y) is the line's top left.
  virtual int DrawString(const unsigned short* text, unsigned int count, short x, short y, IFont* font,
                         unsigned short size, FontStyle style, unsigned int colour, unsigned char blending,
                         BlendMode mode, unsigned int reserved) = 0;
  // A glyph bitmap of palette indices (8-bit devices in blend mode 2).
  virtual void DrawCharBitmap(char* bitmap, const CharMetrics* metrics, IFont* font, unsigned short size, short x,
                              short y, unsigned char blending) = 0;
  virtual ColorMode GetColorMode() = 0;
  virtual void SetBlendMode(BlendMode mode) = 0;
};

class Painter : public PELOObject<IPainter, Painter> {
 public:
  explicit Painter(CanvasBase* canvas);
  ~Painter();

  void SetClipping(short left, short top, short right, short bottom) override;
  void SetOrigin(short x, short y) override {
    originX_ = x;
    originY_ = y;
  }
  void DrawFrame(short, short, short, short, unsigned char, unsigned int, unsigned char, BlendMode) override {}
  void DrawRectangle(short x, short y, short width, short height, unsigned int colour, unsigned char blending,
                     BlendMode mode) override;
  void DrawImage(IImage* image, unsigned short frame, short x, short y, short width, short height, short sourceX,
                 short sourceY, short sourceWidth, short sourceHeight, unsigned char blending,
                 BlendMode mode) override;
  void DrawTexture(IImage* image, unsigned short frame, short x, short y, short width, short height, short offsetX,
                   short offsetY, unsigned char blending, BlendMode mode) override;
  void DrawChar(unsigned short character, short x, short y, IFont* font, unsigned short size, FontStyle style,
                unsigned int colour, unsigned char blending, BlendMode mode, unsigned int scaleNumerator,
                unsigned int scaleDenominator) override;
  int DrawString(const unsigned short* text, unsigned int count, short x, short y, IFont* font, unsigned short size,
                 FontStyle style, unsigned int colour, unsigned char blending, BlendMode mode,
                 unsigned int reserved) override;
  void DrawCharBitmap(char* bitmap, const CharMetrics* metrics, IFont* font, unsigned short size, short x, short y,
                      unsigned char blending) override;
  ColorMode GetColorMode() override { return mode_; }
  void SetBlendMode(BlendMode mode) override { blendMode_ = mode; }

  int GetContext() const { return context_; }
  // Whether BlendCanvas puts pixels down as the glyph drawing does (32-bit devices whose engine
  // blends in its new mode).
  bool CanBlendCanvas() const;
  // Blends a rectangle of a 32-bit canvas, from its row `sourceY`, over the device at (x, y) (scene
  // coordinates) with the pixels' own alpha; pixels equal to `key` are left out. A picture whose
  // pixels the glyph drawing blended over a cleared canvas comes out as the glyphs drawn directly.
  void BlendCanvas(ICanvas* source, short x, short y, short width, short height, short sourceY, unsigned int key);
  void GetClipping(short* left, short* top, short* right, short* bottom) const {
    *left = clipLeft_;
    *top = clipTop_;
    *right = clipRight_;
    *bottom = clipBottom_;
  }

 private:
  __dev_info* Device() const { return canvas_ ? canvas_->GetDevice() : nullptr; }
  // The origin-relative rectangle cut to the clip rectangle; false when nothing is left.
  bool Clip(int x, int y, int width, int height, int* left, int* top, int* right, int* bottom) const;
  // Sets the engine to fade what the next copy draws by the blending (32-bit devices).
  void FadeSource(unsigned char blending);
  // A glyph rectangle at (px, py) in canvas coordinates cut to the clip rectangle.
  bool ClipGlyph(int px, int py, int width, int rows, int* left, int* top, int* right, int* bottom) const;

  int context_ = -1;
  CanvasBase* canvas_ = nullptr;
  ICanvas* held_ = nullptr;  // the canvas's counted face, held for the painter's life
  ColorMode mode_ = static_cast<ColorMode>(0);
  BlendMode blendMode_ = BlendModeBlend;
  short deviceWidth_ = 0, deviceHeight_ = 0;
  short originX_ = 0, originY_ = 0;
  short clipLeft_ = 0, clipTop_ = 0, clipRight_ = 0, clipBottom_ = 0;
};

// A painter on the canvas (null: a painter without target), reference count 0.
IPainter* peloCreatePainter(ICanvas* canvas);

}  // namespace peloxx
