// Fonts: a font file of the UI description opened as a FreeType face, plus the graphics engine's
// face ids for the sizes and styles in use.
//
// The resource index makes a Font for a `fnt` entry (pelo/resource.h). Text layout and drawing
// measure and render characters through it (the FT... operations, on the engine's FreeType library
// made by peloInitialize), and the painter draws strings with the face ids GetFontID hands out.
//
// Units. "No-scale" values are font units times the size: GetFTNoScaleCharMetricsX and
// GetFTKerning answer them, and the two NoScaleFontUnitsToPixels operations turn them into pixels
// at a horizontal scale of numerator / denominator (glyphs are rendered at 72 x numerator /
// denominator dots per inch across, 72 down). A denominator, a units-per-em or a size of 0 makes
// the operations that would divide by it answer 0.
//
// The bitmap of GetFTCharMetrics belongs to the face and is valid until the next glyph is loaded
// on the same font. Used on the UI thread, inside the engine critical section.
#pragma once

#include "pelo/interfaces.h"
#include "pelo/object.h"
#include "pelo/types.h"

struct FT_FaceRec_;

namespace peloxx {

// A style carried with text; the font uses it only in its face-id cache key.
using FontStyle = unsigned short;

struct FontMetrics {
  int values[8];
  unsigned short height;  // line height in pixels
};

struct CharMetrics {
  signed char pixelMode = 0;    // FreeType's: 2 is 8-bit grey levels
  unsigned int width = 0;       // bitmap columns (GetCharMetrics: the advance width)
  unsigned int rows = 0;        // bitmap rows; the rows are `width` bytes apart
  short left = 0;               // bitmap offset from the pen position
  short top = 0;                // base line to the bitmap's top row, upwards
  unsigned char* bitmap = nullptr;
};

class IFont : public IPELOObject {
 public:
  virtual FontMetrics* GetFTFontMetrics(unsigned short size, FontStyle style, FontMetrics* out) = 0;
  virtual int GetFTNoScaleCharMetricsX(unsigned short character, unsigned short size, FontStyle style) = 0;
  virtual int GetFTKerning(unsigned short left, unsigned short right, unsigned short size, FontStyle style) = 0;
  // Height above the base line and depth below it at a size, rounded up.
  virtual int GetFTYOffsetTop(unsigned short size) = 0;
  virtual int GetFTYOffsetBottom(unsigned short size) = 0;
  // Left overhang at a size and horizontal scale, rounded up.
  virtual unsigned int GetFTXOffsetLeft(unsigned short size, unsigned int scaleNumerator,
                                        unsigned int scaleDenominator) = 0;
  // Renders a glyph (8-bit grey levels for outline fonts) and describes it.
  virtual CharMetrics* GetFTCharMetrics(unsigned short character, unsigned short size, FontStyle style,
                                        CharMetrics* out, unsigned int scaleNumerator,
                                        unsigned int scaleDenominator) = 0;
  // Pixels of a no-scale value for measuring (rounded up) and for placing glyphs (truncated).
  virtual int NoScaleFontUnitsToPixelsInCalculate(int units, unsigned int scaleNumerator,
                                                  unsigned int scaleDenominator) = 0;
  virtual int NoScaleFontUnitsToPixelsInDrawText(int units, int scaleNumerator, int scaleDenominator) = 0;
  virtual FontMetrics* GetFontMetrics(unsigned short size, FontStyle style, FontMetrics* out) = 0;
  // The advance width of a character as the graphics engine draws it; -1 without a face id.
  virtual int GetCharMetrics(unsigned short character, unsigned short size, FontStyle style, CharMetrics* out) = 0;
  virtual int GetKerning(unsigned short left, unsigned short right, unsigned short size, FontStyle style) = 0;
  virtual int GetYOffsetTop(unsigned short size) = 0;
  virtual int GetYOffsetBottom(unsigned short size) = 0;
  virtual int GetXOffsetLeft(unsigned short size) = 0;
};

class Font : public PELOObject<IFont, Font> {
 public:
  static constexpr unsigned int kPathField = 200;  // the path is kept in 199 characters at most
  static constexpr int kFaceIds = 20;

  // A path longer than the field, or a file FreeType cannot open, is reported and gives a font
  // that is not available.
  explicit Font(const char* path);
  ~Font();

  bool IsAvailable() const { return face_ != nullptr; }

  // The graphics engine's face id for this file at a size and style (cached; the attributes are
  // kept but not compared). -1 when the engine cannot make one, and for a 21st size and style.
  int GetFontID(int context, unsigned short size, unsigned short style, unsigned int attributes);

  FontMetrics* GetFTFontMetrics(unsigned short size, FontStyle style, FontMetrics* out) override;
  int GetFTNoScaleCharMetricsX(unsigned short character, unsigned short size, FontStyle style) override;
  int GetFTKerning(unsigned short left, unsigned short right, unsigned short size, FontStyle style) override;
  int GetFTYOffsetTop(unsigned short size) override;
  int GetFTYOffsetBottom(unsigned short size) override;
  unsigned int GetFTXOffsetLeft(unsigned short size, unsigned int scaleNumerator,
                                unsigned int scaleDenominator) override;
  CharMetrics* GetFTCharMetrics(unsigned short character, unsigned short size, FontStyle style, CharMetrics* out,
                                unsigned int scaleNumerator, unsigned int scaleDenominator) override;
  int NoScaleFontUnitsToPixelsInCalculate(int units, unsigned int scaleNumerator,
                                          unsigned int scaleDenominator) override;
  int NoScaleFontUnitsToPixelsInDrawText(int units, int scaleNumerator, int scaleDenominator) override;
  FontMetrics* GetFontMetrics(unsigned short size, FontStyle style, FontMetrics* out) override;
  int GetCharMetrics(unsigned short character, unsigned short size, FontStyle style, CharMetrics* out) override;
  int GetKerning(unsigned short, unsigned short, unsigned short, FontStyle) override { return 0; }
  int GetYOffsetTop(unsigned short) override { return 0; }
  int GetYOffsetBottom(unsigned short) override { return 0; }
  int GetXOffsetLeft(unsigned short) override { return 0; }

  const char* GetPath() const { return path_; }
  int GetFaceIdCount() const { return faceIdCount_; }

 private:
  struct FaceId {
    unsigned short size = 0;
    unsigned short style = 0;
    unsigned int attributes = 0xFFFFFFFFu;
    int id = -1;
  };

  bool LoadGlyph(unsigned short size, unsigned short character, unsigned int scaleNumerator,
                 unsigned int scaleDenominator);
  int UnitsPerEm() const;

  // Advances measured before, by character, size and style (a face's advances never change):
  // a text measured again, as a scrolling one is at every step, asks the graphics engine once.
  struct Advance {
    unsigned short character = 0;
    unsigned short size = 0;
    unsigned short style = 0;
    bool known = false;
    int width = 0;
  };
  static constexpr unsigned int kAdvances = 256;

  int context_ = -1;
  Advance advances_[kAdvances];
  char path_[kPathField] = {};
  int faceIdCount_ = 0;
  FaceId faceIds_[kFaceIds];
  FT_FaceRec_* face_ = nullptr;
};

// The line height of every font at a size: 231/256 and 62/256 of it, each rounded up, added.
unsigned short FontLineHeight(unsigned short size);

// Converts byteLength bytes of encoded text into at most `capacity` 16-bit characters; the number
// written (0 for encodings 18 and 26 up).
int peloConvertToUnicode(const void* data, unsigned int byteLength, TextEncoding encoding, unsigned short* out,
                         int capacity);

}  // namespace peloxx
