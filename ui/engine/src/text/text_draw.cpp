// Text drawing: the laid-out rows and blocks with alignment, page, ellipsis and soft hyphens; and
// the records of a formatter.
#include <algorithm>
#include <new>
#include <vector>

#include "pelo/display.h"
#include "pelo/painter.h"
#include "pelo/scene.h"
#include "pelo/text.h"

namespace peloxx {
namespace {
constexpr char kPeloSource[] = "src/text/text_draw";

short S16(int v) { return static_cast<short>(v); }

constexpr unsigned short kEllipsis[3] = {0x002E, 0x002E, 0x002E};
constexpr unsigned short kSoftHyphen = 0x00AD;
// Texts shorter than this are drawn directly: their few glyphs cost less than a picture's blend.
constexpr unsigned int kPictureCharacters = 64;
// The largest picture a text keeps, in pixels of 4 bytes.
constexpr long kPicturePixels = 960L * 540;
// A cleared picture holds this where no glyph went. The glyph drawing cannot leave it: a pixel it
// blends to no alpha comes out black, one with alpha keeps it; so the blend leaves exactly these out.
constexpr unsigned int kPictureClear = 0x00FF00FFu;

// The graphics engine draws at most this many characters of one string: longer pieces go in parts.
constexpr unsigned int kLongestString = 256;

// Draws the characters of a piece at x, `width` wide, that can put ink inside the clip (scene x):
// a piece lying wholly inside is drawn whole; characters whose advance lies farther outside than a
// glyph's ink reaches past its advance (a quarter of the size) are skipped, the rest drawn where
// they would stand in the whole piece.
void DrawVisible(IPainter* painter, const unsigned short* characters, unsigned int count, int width, int x, int y,
                 IFont* font, unsigned short size, FontStyle style, unsigned int colour, unsigned char blending,
                 BlendMode mode, const DirtyRect* clip) {
  unsigned int first = 0, end = count;
  if (clip && !clip->IsEmpty()) {
    const int reach = size / 4 + 1;
    const int left = clip->x1 - reach, right = clip->x2 + reach;
    if (x + width <= left || x >= right) return;
    if (x < left) {
      while (first < count) {
        const int w = Text::MeasureString(characters + first, 1, font, size, style, 0);
        if (x + w > left) break;
        x += w;
        first++;
      }
    }
    if (x + width > right) {
      int at = x;
      end = first;
      while (end < count && at < right) at += Text::MeasureString(characters + end++, 1, font, size, style, 0);
    }
  }
  if (end > first)
    painter->DrawString(characters + first, end - first, S16(x), S16(y), font, size, style, colour, blending, mode,
                        0x10000);
}

// One piece of a run at x; its width (measured unless known).
int DrawPiece(IPainter* painter, const unsigned short* characters, unsigned int count, int knownWidth, int x, int y,
              IFont* font, unsigned short size, FontStyle style, unsigned int colour, unsigned char blending,
              BlendMode mode, const DirtyRect* clip) {
  int width = 0;
  for (unsigned int at = 0; at < count; at += kLongestString) {
    const unsigned int n = std::min(kLongestString, count - at);
    const int w = n == count && knownWidth >= 0 ? knownWidth : Text::MeasureString(characters + at, n, font, size, style, 0);
    DrawVisible(painter, characters + at, n, w, x + width, y, font, size, style, colour, blending, mode, clip);
    width += w;
  }
  return width;
}

}  // namespace

short Text::TextHeight(unsigned short lineHeight) {
  return S16(static_cast<int>(Source()->linePitch_) * (static_cast<int>(totalLines_) - 1) + lineHeight);
}

int Text::DrawRun(IPainter* painter, const DirtyRect* clip, const unsigned short* characters, unsigned int k,
                  int knownWidth, int x, int y, IFont* font, unsigned short size, FontStyle style, unsigned int colour,
                  unsigned char blending) {
  const BlendMode mode = static_cast<BlendMode>(blendMode_);
  int drawn = 0;
  unsigned int start = 0;
  bool split = false;
  // A soft hyphen inside the run is dropped and the pieces around it close up; one at its end shows.
  for (unsigned int i = 0; i + 1 < k; i++) {
    if (characters[i] != kSoftHyphen) continue;
    drawn += DrawPiece(painter, characters + start, i - start, -1, x + drawn, y, font, size, style, colour, blending, mode,
                       clip);
    start = i + 1;
    split = true;
  }
  drawn += DrawPiece(painter, characters + start, k - start, split ? -1 : knownWidth, x + drawn, y, font, size, style,
                     colour, blending, mode, clip);
  return drawn;
}

void Text::DrawText(IPainter* target) {
  IPainter* painter = target ? target : Painter();
  const DirtyRect* clip = !target && GetScene() ? &GetScene()->GetPaintClip() : nullptr;
  IFont* font = OpenFont();
  const unsigned char blending = GetPaintedBlending();
  Text* s = Source();
  const unsigned short pitch = s->linePitch_;
  if (!painter || !font || blending == 0 || pitch == 0) return;
  const unsigned short size = s->fontSize_;
  font->GetFontMetrics(size, 0, &_font_metrics);
  const unsigned short lineHeight = _font_metrics.height;
  const short textHeight = TextHeight(lineHeight);
  const short pageHeight = S16(static_cast<int>(pitch) * (static_cast<int>(pageLines_) - 1) + lineHeight);
  if (textHeight == 0) return;

  const DirtyRect& r = GetFullRect();
  const int left = r.x1, top = r.y1, w = r.x2 - r.x1, h = r.y2 - r.y1;
  unsigned int flags = s->flags_;
  const bool multiLine = (flags & TextMultiLine) != 0;
  const bool scrolling = scrollEnabled_ && registered_;
  int y;
  if (flags & TextAlignTop)
    y = top;
  else if (flags & TextAlignBottom)
    y = top + h - textHeight;
  else
    y = top + ((h - std::min(textHeight, pageHeight)) >> 1);
  if (y > top + h) return;
  if (scrolling && multiLine) y = top + scrollY_;

  const int ellipsisWidth = MeasureString(kEllipsis, 3, font, size, 0, 0);
  const int ellipsisX = left + w - ellipsisWidth;
  unsigned int drawnRows = 0;
  inkTop_ = top + h;
  inkBottom_ = top;
  const unsigned int rows = std::min(totalLines_, static_cast<unsigned int>(rowCount_));
  for (unsigned int row = startLine_ < 0 ? 0u : static_cast<unsigned int>(startLine_); row < rows; row++) {
    const RowInfo& ri = rows_[row];
    const int rw = ri.width;
    int x;
    if (flags & TextAlignLeft) {
      x = left;
    } else if (flags & TextAlignRight) {
      if (rw < w) {
        x = left + w - rw;
      } else if (flags & TextEllipsis) {
        // A row too wide for a right-aligned box is cut from the left edge, and so are the rows after it.
        x = left;
        flags = (flags & ~TextAlignRight) | TextAlignLeft;
      } else {
        x = left + w - rw;
      }
    } else {
      x = rw < w ? left + ((w - rw) >> 1) : left;
    }
    if (scrolling && !multiLine) x = left + scrollX_;

    if (top <= y && y < top + h && pageLines_ != 0) {
      inkTop_ = std::min(inkTop_, y);
      inkBottom_ = std::max(inkBottom_, y + lineHeight);
      const bool cut = (flags & TextEllipsis) && !(flags & TextAlignRight) && !scrollEnabled_;
      const bool lastVisible = multiLine && static_cast<long long>(startLine_) + drawnRows + 1 < totalLines_ &&
                               drawnRows + 1 >= pageLines_;
      const int last = std::min<int>(ri.last, static_cast<int>(blockCount_) - 1);
      for (int bi = ri.first; bi <= last; bi++) {
        if (bi < 0) continue;
        const BlockInfo& block = blocks_[bi];
        unsigned short blockSize = size;
        FontStyle style = 0;
        const TextStyle& entry = TextStyles::Get(block.style);
        if (entry.font) {
          blockSize = entry.size;
          style = entry.style;
        }
        const unsigned int colour = block.colour == 0xFFFFFFFFu ? s->colour_ : block.colour & 0x00FFFFFFu;
        const unsigned char blockBlending = MultiplyBlendValues(block.alpha, blending);
        // The characters that fit before the ellipsis, then the ellipsis; the drawing ends.
        auto cutHere = [&]() {
          const int room = std::max(ellipsisX - x, 0);
          const unsigned int n = MeasureStringByWidth(block.characters, block.count, font, blockSize, style,
                                                      static_cast<unsigned int>(room));
          if (block.width > 0)
            DrawRun(painter, clip, block.characters, n, -1, x, y, font, blockSize, style, colour, blockBlending);
          painter->DrawString(kEllipsis, 3, S16(ellipsisX), S16(y), font, blockSize, style, colour, blockBlending,
                              static_cast<BlendMode>(blendMode_), 0x10000);
        };
        if (cut && !multiLine && x + block.width > ellipsisX) {
          cutHere();
          return;
        }
        if (cut && lastVisible) {
          if (x + block.width > ellipsisX) {
            cutHere();
            return;
          }
          if (block.width > 0)
            x += DrawRun(painter, clip, block.characters, block.count, block.width, x, y, font, blockSize, style, colour,
                         blockBlending);
          if (bi == last) {
            painter->DrawString(kEllipsis, 3, S16(x), S16(y), font, blockSize, style, colour, blockBlending,
                                static_cast<BlendMode>(blendMode_), 0x10000);
            return;
          }
          continue;
        }
        if (block.width > 0)
          x += DrawRun(painter, clip, block.characters, block.count, block.width, x, y, font, blockSize, style, colour,
                       blockBlending);
      }
      if (++drawnRows >= pageLines_) return;
    }
    y += pitch;
  }
}

bool Text::PictureKey::operator==(const PictureKey& o) const {
  if (layout != o.layout || font != o.font || size != o.size || pitch != o.pitch || colour != o.colour ||
      flags != o.flags || blending != o.blending || width != o.width || height != o.height ||
      startLine != o.startLine || totalLines != o.totalLines || pageLines != o.pageLines)
    return false;
  for (unsigned int i = 0; i < TextStyles::kCount; i++)
    if (styleFonts[i] != o.styleFonts[i] || styleSizes[i] != o.styleSizes[i] || styleStyles[i] != o.styleStyles[i])
      return false;
  return true;
}

Text::PictureKey Text::CurrentPictureKey(IFont* font, unsigned char blending) {
  Text* s = Source();
  const DirtyRect& r = GetFullRect();
  PictureKey key;
  key.layout = layoutGeneration_;
  key.font = font;
  key.size = s->fontSize_;
  key.pitch = s->linePitch_;
  key.colour = s->colour_;
  key.flags = s->flags_;
  key.blending = blending;
  key.width = r.x2 - r.x1;
  key.height = r.y2 - r.y1;
  key.startLine = startLine_;
  key.totalLines = totalLines_;
  key.pageLines = pageLines_;
  for (unsigned int i = 0; i < TextStyles::kCount; i++) {
    const TextStyle& style = TextStyles::Get(i);
    key.styleFonts[i] = style.font;
    key.styleSizes[i] = style.size;
    key.styleStyles[i] = style.style;
  }
  return key;
}

// A long text is drawn once into a picture of its rectangle (cleared to kPictureClear) and blended
// over the scene from there while nothing it shows changes: a forced or overlapping repaint then
// costs one blend instead of every glyph again. The engine blends each glyph pixel over the cleared
// picture to the glyph's own colour and alpha, and the picture's blend puts exactly that over the
// scene, so the pixels are those the direct drawing leaves.
bool Text::PaintPicture() {
  peloxx::Painter* painter = dynamic_cast<peloxx::Painter*>(Painter());
  Text* s = Source();
  unsigned int laidOut = 0;
  for (unsigned int i = 0; i < blockCount_; i++) laidOut += blocks_[i].count;
  if (!painter || !painter->CanBlendCanvas() || laidOut < kPictureCharacters) {
    picture_ = nullptr;
    pictureValid_ = false;
    return false;
  }
  IFont* font = OpenFont();
  const unsigned char blending = GetPaintedBlending();
  const DirtyRect& r = GetFullRect();
  const int w = r.x2 - r.x1, h = r.y2 - r.y1;
  if (!font || w <= 0 || h <= 0 || long(w) * h > kPicturePixels || s->linePitch_ == 0) {
    picture_ = nullptr;
    pictureValid_ = false;
    return false;
  }
  if (blending == 0) return true;
  const PictureKey key = CurrentPictureKey(font, blending);
  if (!pictureValid_ || !(key == pictureKey_)) {
    pictureValid_ = false;
    if (!picture_ || picture_->GetWidth() != w || picture_->GetHeight() != h) {
      picture_ = nullptr;
      picture_ = peloCreateCanvas(S16(w), S16(h), ColorMode32);
      if (!picture_) return false;
    }
    PELOObjPtr<IPainter> drawing = peloCreatePainter(picture_);
    if (!drawing) return false;
    picture_->Clear(0, 0, S16(w), S16(h), kPictureClear, 0);
    drawing->SetOrigin(S16(r.x1), S16(r.y1));
    inkTop_ = r.y1 + h;
    inkBottom_ = r.y1;
    DrawText(drawing);
    // The rows drawn, widened by the largest size in use for ink above or below a line's box.
    int reach = key.size;
    for (unsigned short size : key.styleSizes) reach = std::max<int>(reach, size);
    pictureTop_ = std::max<int>(inkTop_ - reach, r.y1) - r.y1;
    pictureBottom_ = std::min<int>(inkBottom_ + reach, r.y2) - r.y1;
    pictureKey_ = key;
    pictureValid_ = true;
  }
  if (pictureBottom_ > pictureTop_)
    painter->BlendCanvas(picture_, S16(r.x1), S16(r.y1 + pictureTop_), S16(w), S16(pictureBottom_ - pictureTop_),
                         pictureTop_, kPictureClear);
  return true;
}

void Text::DrawTextExt() {
  IPainter* painter = Painter();
  const unsigned char blending = GetPaintedBlending();
  if (!painter || blending == 0 || !textInfo_ || textInfo_->GetLength() == 0) return;
  unsigned int colour = 0x00FFFFFFu;
  unsigned char alpha = 0xFF;
  Text* s = Source();
  IFont* font = OpenFont();
  const unsigned short size = s->fontSize_;
  const unsigned int numerator = scaleNumerator_, denominator = scaleDenominator_;
  FontMetrics metrics{};
  const int lineHeight = font ? font->GetFontMetrics(size, 0, &metrics)->height : 0;
  const DirtyRect& r = GetFullRect();
  const int left = r.x1, top = r.y1;
  const bool deep = painter->GetColorMode() == ColorMode32;
  PELOObjPtr<IPalette> palette;
  if (!deep) palette = peloGetCurrentPalette();

  const unsigned char* d = textInfo_->GetData();
  const unsigned int length = textInfo_->GetLength();
  auto u16 = [d](unsigned int at) { return static_cast<unsigned int>(d[at] << 8 | d[at + 1]); };
  auto s16 = [&u16](unsigned int at) { return static_cast<int>(static_cast<short>(u16(at))); };
  auto starts = [&](unsigned int at, unsigned char kind, unsigned int bytes) {
    return at + 1 < length && d[at] == 8 && d[at + 1] == kind && length - at >= bytes;
  };
  std::vector<char> bitmap;
  unsigned int at = 0;
  while (at + 1 < length) {
    const unsigned int passStart = at;
    if (starts(at, 1, 12)) {
      const int x = s16(at + 2), y = s16(at + 4);
      const unsigned short character = static_cast<unsigned short>(u16(at + 6));
      const unsigned int barColour = u16(at + 8) << 16 | u16(at + 10);
      const short barY = S16(top + y + lineHeight * 9 / 10);
      if (font && deep) {
        CharMetrics m;
        font->GetFTCharMetrics(character, size, 0, &m, numerator, denominator);
        painter->DrawRectangle(S16(left + x), barY, S16(static_cast<int>(m.width)), 1, barColour & 0x00FFFFFFu,
                               static_cast<unsigned char>(barColour >> 24), BlendModeBlend);
      } else if (font) {
        const int width = font->NoScaleFontUnitsToPixelsInDrawText(font->GetFTNoScaleCharMetricsX(character, size, 0),
                                                                    static_cast<int>(numerator),
                                                                    static_cast<int>(denominator));
        painter->DrawRectangle(S16(left + x), barY, S16(width), 1, barColour & 0xFF, 0xFF, BlendModeBlend);
      }
      at += 12;
    }
    if (deep && starts(at, 0, 6)) {
      colour = d[at + 2] + d[at + 3] * 256u + d[at + 4] * 65536u;
      alpha = d[at + 5];
      at += 6;
    } else if (!deep && starts(at, 0, 3)) {
      const unsigned char index = d[at + 2];
      if (palette) {
        colour = palette->GetColorRed(index) + palette->GetColorGreen(index) * 256u +
                 palette->GetColorBlue(index) * 65536u;
        alpha = palette->GetColorBlending(index);
      }
      at += 3;
    }
    if (starts(at, 16, 8)) {
      const int x = s16(at + 2), y = s16(at + 4);
      const unsigned short character = static_cast<unsigned short>(u16(at + 6));
      if (deep) {
        painter->DrawChar(character, S16(left + x), S16(top + y), font, size, 0, colour, alpha, BlendModeBlend,
                          numerator, denominator);
      } else if (font && formatter_) {
        CharMetrics m;
        font->GetFTCharMetrics(character, size, 0, &m, numerator, denominator);
        // The glyph buffer is as large as the glyph.
        const size_t bytes = std::max<size_t>(size_t(m.width) * m.rows, 1);
        if (bitmap.size() < bytes) {
          try {
            bitmap.resize(bytes);
          } catch (const std::bad_alloc&) {
            PELO_REPORT(EOutOfMemory());
            return;
          }
        }
        formatter_->PrepareCharBitmap(&m, colour, static_cast<unsigned char>(blending_ * alpha / 255), bitmap.data());
        painter->DrawCharBitmap(bitmap.data(), &m, font, size, S16(left + x), S16(top + y), 0xFF);
      }
      at += 8;
    }
    // A record of no known kind (or one cut short) ends the pass.
    if (at == passStart) break;
  }
}

}  // namespace peloxx
