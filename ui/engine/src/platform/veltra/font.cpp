// Fonts over FreeType and the graphics engine's face ids; conversion of encoded text.
#include "pelo/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/veltra/ozmo.h"

namespace peloxx {

// The engine's FreeType library (src/main/library.cpp).
extern FT_Library free_type_library;

namespace {
constexpr char kPeloSource[] = "src/platform/veltra/font";

// The constant values of every font's metrics.
constexpr int kMetricValues[8] = {40, 62, 271, 231, 0, 1, 0, 0};

// The font's face is not open (a font that is not available): nothing to measure.
class EFontNotOpen : public Error {
 public:
  explicit EFontNotOpen(const char* path) : path_(path) {}
  void Output() const override {
    peloDebugMessage("font face cannot be opened: ");
    peloDebugMessage(path_);
  }

 private:
  // Held as a pointer, not copied: the text must outlive the error object.
  const char* path_;
};

}  // namespace

// The two parts are rounded up to whole pixels separately, so the sum can exceed the rounded
// total. Size 20 gives 19 + 5 = 24, while rounding 293 x 20 / 256 once would give 23.
unsigned short FontLineHeight(unsigned short size) {
  return static_cast<unsigned short>(((231u * size + 255u) >> 8) + ((62u * size + 255u) >> 8));
}

// A path that is too long or a face that does not open is reported and leaves face_ unset; the
// measuring methods that need the face then return 0, false or default metrics. The graphics
// context is made in either case, because GetCharMetrics measures through the graphics engine and
// not through face_.
Font::Font(const char* path) {
  const char* p = path ? path : "";
  // The comparison includes equality because the terminator needs one byte of the field, which is
  // what makes the strcpy below fit.
  if (std::strlen(p) >= kPathField) {
    PELO_REPORT(EPathTooLong(p, kPathField - 1));
  } else {
    std::strcpy(path_, p);
    FT_Face face = nullptr;
    if (free_type_library && FT_New_Face(free_type_library, path_, 0, &face) == 0) {
      face_ = face;
    } else {
      PELO_REPORT(EFontNotOpen(path_));
    }
  }
  context_ = Corv_Ozmo_NewContext(nullptr);
  if (context_ == -1) PELO_REPORT(EGraphicFailure(-1, EGraphicFailure::kAllocateResource));
}

Font::~Font() {
  if (context_ != -1) Corv_Ozmo_FreeContext(context_);
  // The face belongs to free_type_library, and FreeType closes a library's remaining faces along
  // with it, so fonts must be destroyed before the library is.
  if (face_) FT_Done_Face(face_);
}

// Returns the id kept for this size and style, or asks the graphics engine for one and keeps it.
// Ids stay in the table for the font's life, so at most kFaceIds combinations can be served;
// beyond that the result is -1. A failed creation is not stored and is tried again on the next
// call.
int Font::GetFontID(int /*context*/, unsigned short size, unsigned short style, unsigned int attributes) {
  for (int i = 0; i < faceIdCount_; i++)
    if (faceIds_[i].size == size && faceIds_[i].style == style) return faceIds_[i].id;
  if (faceIdCount_ >= kFaceIds) {
    PELO_REPORT(EGraphicFailure(size, EGraphicFailure::kGetFont));
    return -1;
  }
  const int id = Corv_Ozmo_CreateFontID(path_, size, 0);
  if (id == -1) {
    PELO_REPORT(EGraphicFailure(-1, EGraphicFailure::kCreateFont));
    return -1;
  }
  faceIds_[faceIdCount_++] = FaceId{size, style, attributes, id};
  return id;
}

int Font::UnitsPerEm() const { return face_ ? face_->units_per_EM : 0; }

// Leaves the rendered glyph in the face's single glyph slot, where the next load on this face
// replaces it.
bool Font::LoadGlyph(unsigned short size, unsigned short character, unsigned int scaleNumerator,
                     unsigned int scaleDenominator) {
  if (!face_ || scaleDenominator == 0) return false;
  const FT_UInt index = FT_Get_Char_Index(face_, character);
  // FreeType takes the size in 1/64 points, and at 72 dots an inch a point is a pixel. The
  // horizontal scale is applied through the horizontal resolution alone: 3/4 gives 54 and narrows
  // the glyph while its height stays.
  if (FT_Set_Char_Size(face_, 0, FT_F26Dot6(size) * 64, scaleNumerator * 72u / scaleDenominator, 72) != 0)
    return false;
  if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT) != 0) return false;
  // A glyph that came as an embedded bitmap is used as it is; an outline still has to be rendered.
  if (face_->glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0)
    return false;
  return true;
}

// When the glyph cannot be loaded, the caller gets default metrics rather than an error. The
// bitmap pointer refers to the face's glyph slot, so the pixels must be used or copied before this
// font loads another glyph.
CharMetrics* Font::GetFTCharMetrics(unsigned short character, unsigned short size, FontStyle /*style*/,
                                    CharMetrics* out, unsigned int scaleNumerator, unsigned int scaleDenominator) {
  if (!out) return out;
  *out = CharMetrics();
  if (!LoadGlyph(size, character, scaleNumerator, scaleDenominator)) return out;
  const FT_GlyphSlot g = face_->glyph;
  out->pixelMode = static_cast<signed char>(g->bitmap.pixel_mode);
  out->width = g->bitmap.width;
  out->rows = g->bitmap.rows;
  out->left = static_cast<short>(g->bitmap_left);
  out->top = static_cast<short>(g->bitmap_top);
  out->bitmap = g->bitmap.buffer;
  // Grey bitmaps of FreeType's renderer have rows `width` bytes apart; anything else is not
  // described as such.
  if (out->pixelMode == FT_PIXEL_MODE_GRAY && g->bitmap.pitch != static_cast<int>(g->bitmap.width)) out->pixelMode = 0;
  return out;
}

// The result is the unscaled advance times the size, not yet divided by the units per em, so a
// caller can add up a line without rounding each character. An advance of 1024 at size 20 gives
// 20480, which is 10 pixels at 2048 units per em.
int Font::GetFTNoScaleCharMetricsX(unsigned short character, unsigned short size, FontStyle /*style*/) {
  if (!face_) return 0;
  if (FT_Load_Glyph(face_, FT_Get_Char_Index(face_, character), FT_LOAD_NO_SCALE) != 0) return 0;
  return static_cast<int>(int64_t(size) * face_->glyph->metrics.horiAdvance);
}

int Font::GetFTKerning(unsigned short left, unsigned short right, unsigned short size, FontStyle /*style*/) {
  if (!face_) return 0;
  FT_Vector v = {0, 0};
  if (FT_Get_Kerning(face_, FT_Get_Char_Index(face_, left), FT_Get_Char_Index(face_, right), FT_KERNING_UNSCALED,
                     &v) != 0)
    return 0;
  // In the same undivided units as GetFTNoScaleCharMetricsX, so the two can be added. Kerning that
  // pulls a pair together is negative.
  return static_cast<int>(int64_t(v.x) * size);
}

int Font::GetFTYOffsetTop(unsigned short size) {
  const int upem = UnitsPerEm();
  if (upem == 0) return 0;
  // Rounded up so that the tallest glyph fits: yMax 1900 at size 20 and 2048 units per em is 18.6,
  // giving 19.
  return static_cast<int>((int64_t(face_->bbox.yMax) * size + upem - 1) / upem);
}

int Font::GetFTYOffsetBottom(unsigned short size) {
  const int upem = UnitsPerEm();
  if (upem == 0) return 0;
  // yMin is negative below the baseline; the sign is turned to give a distance, then rounded up
  // like the top.
  return static_cast<int>((-int64_t(face_->bbox.yMin) * size + upem - 1) / upem);
}

unsigned int Font::GetFTXOffsetLeft(unsigned short size, unsigned int scaleNumerator,
                                    unsigned int scaleDenominator) {
  // Zero when the face is not open as well as for a zero denominator, so the test below also
  // protects the use of face_.
  const unsigned int divisor = static_cast<unsigned int>(UnitsPerEm()) * scaleDenominator;
  if (divisor == 0) return 0;
  const unsigned int overhang = static_cast<unsigned int>(int64_t(size) * -int64_t(face_->bbox.xMin));
  // Size and horizontal scale go into one division that rounds up once. With xMin -200, size 20,
  // 1000 units per em and scale 3/4, it is 12000 / 4000 = 3.
  return (overhang * scaleNumerator + divisor - 1) / divisor;
}

int Font::NoScaleFontUnitsToPixelsInCalculate(int units, unsigned int scaleNumerator,
                                              unsigned int scaleDenominator) {
  const int upem = UnitsPerEm();
  if (upem == 0 || scaleDenominator == 0) return 0;
  // Rounds up to whole pixels here and again after scaling, so a measured width leaves room. At
  // 1000 units per em and scale 3/4, 10500 units become 11 and then 9 pixels.
  const int64_t pixels = (int64_t(upem) + units - 1) / upem;
  return static_cast<int>((static_cast<unsigned int>(pixels) * scaleNumerator + scaleDenominator - 1) /
                          scaleDenominator);
}

int Font::NoScaleFontUnitsToPixelsInDrawText(int units, int scaleNumerator, int scaleDenominator) {
  const int upem = UnitsPerEm();
  if (upem == 0 || scaleDenominator == 0) return 0;
  // Scales first and cuts the fraction off, unlike the measuring version: the same 10500 units at
  // 3/4 become 7875 and then 7 pixels. Negative units are cut towards zero.
  return static_cast<int>(static_cast<int64_t>(units) * scaleNumerator / scaleDenominator) / upem;
}

FontMetrics* Font::GetFTFontMetrics(unsigned short size, FontStyle /*style*/, FontMetrics* out) {
  if (!out) return out;
  std::copy(kMetricValues, kMetricValues + 8, out->values);
  out->height = FontLineHeight(size);
  return out;
}

FontMetrics* Font::GetFontMetrics(unsigned short size, FontStyle style, FontMetrics* out) {
  return GetFTFontMetrics(size, style, out);
}

int Font::GetCharMetrics(unsigned short character, unsigned short size, FontStyle style, CharMetrics* out) {
  // Each key has one possible place in the table, and keys that share it overwrite each other. The
  // full comparison below is therefore needed before the width is trusted.
  Advance& a = advances_[(character ^ (size * 37u) ^ (style * 101u)) % kAdvances];
  if (a.known && a.character == character && a.size == size && a.style == style) {
    if (out) out->width = static_cast<unsigned int>(a.width);
    return a.width;
  }
  const int face = GetFontID(context_, size, style, 0x10000);
  if (face == -1) return -1;
  Corv_Ozmo_SetCtx_FontInfoByFaceID(context_, face, size, 0x40000000);
  const int width = Corv_Ozmo_GetTextWidth_Ext(context_, 1, &character, 2);
  // A negative width is a failure and is not remembered, so the next call measures again.
  if (width >= 0) a = Advance{character, size, static_cast<unsigned short>(style), true, width};
  if (out) out->width = static_cast<unsigned int>(width);
  return width;
}

int peloConvertToUnicode(const void* data, unsigned int byteLength, TextEncoding encoding, unsigned short* out,
                         int capacity) {
  if (!data || !out || capacity <= 0 || byteLength == 0) return 0;
  // The engine's 16-bit strings are in the CPU's order, as its text drawing uses them; the graphics
  // engine's conversion reads encoding 1 high byte first (broadcast order), so they are copied here.
  // A lone last byte is a unit whose low byte is missing, as the conversion decodes it.
  if (encoding == TextEncodingUnicode) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // A lone last byte counts as a unit: 5 bytes make 3 units, cut to the capacity.
    const unsigned int units = std::min((byteLength + 1) / 2, static_cast<unsigned int>(capacity));
    for (unsigned int i = 0; i < units; ++i) {
      if (2 * i + 1 < byteLength) {
        // Copied bytewise because the input need not be aligned for 16-bit reads.
        std::memcpy(&out[i], bytes + 2 * i, 2);
      } else {
        out[i] = static_cast<unsigned short>(bytes[2 * i] << 8);
      }
    }
    return static_cast<int>(units);
  }
  // The conversion writes up to one character a byte: with less room it goes through a scratch.
  if (static_cast<unsigned int>(capacity) >= byteLength)
    return Convert2Unicode(data, static_cast<int>(encoding), out, byteLength);
  std::vector<unsigned short> scratch;
  try {
    scratch.resize(byteLength);
  } catch (const std::bad_alloc&) {
    PELO_REPORT(EOutOfMemory());
    return 0;
  }
  const int n = Convert2Unicode(data, static_cast<int>(encoding), scratch.data(), byteLength);
  const int kept = std::min(n, capacity);
  // A negative count from the conversion would put the end of the range before its start, so it is
  // raised to 0 here and in the result.
  std::copy(scratch.begin(), scratch.begin() + std::max(kept, 0), out);
  return std::max(kept, 0);
}

}  // namespace peloxx
