// Inside the engine's text: the font driver over FreeType with its glyph cache, glyph information,
// the glyph drawers and the conversion helpers.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "internal.h"

namespace ozmo {

// ------------------------------------------------------------------ conversion (encoding.cpp)

// Converts `bytelen` bytes into at most `max_units` 16-bit units (see Convert2Unicode: characters
// beyond U+FFFF as surrogate pairs); the number of units written.
size_t ConvertText(const void* bytes, int encoding, uint16_t* out, size_t bytelen, size_t max_units);
// The same into whole code points, at most `max_codes` of them (encoding 1: surrogate pairs joined).
size_t ConvertCodes(const void* bytes, int encoding, uint32_t* out, size_t bytelen, size_t max_codes);
// The bytes of the character that starts at `bytes`, by its lead byte (1-4).
size_t CharacterBytes(const void* bytes, int encoding);

// Room of the output operations' conversion and of the measuring operations'.
constexpr size_t kOutputUnits = 256;
constexpr size_t kMeasureUnits = 1024;

// ------------------------------------------------------------------ glyph streams

// A glyph bitmap as the drawers read it: rows without padding ((width + 7) / 8 bytes, leftmost
// pixel in bit 7, for monochrome glyphs; width grey bytes for anti-aliased ones), four stream bytes
// in each 32-bit word, the first in its least significant byte.
inline uint8_t StreamByte(const uint32_t* words, size_t k) { return uint8_t(words[k >> 2] >> (8 * (k & 3))); }
inline void SetStreamByte(uint32_t* words, size_t k, uint8_t v) {
  const unsigned shift = unsigned(8 * (k & 3));
  words[k >> 2] = (words[k >> 2] & ~(0xFFu << shift)) | (uint32_t(v) << shift);
}
inline size_t StreamWords(size_t bytes) { return (bytes + 3) / 4; }

// A glyph: placement, advances and its stream (owned by the glyph cache, valid until the next
// lookup).
struct FT2GlyphInfo {
  int32_t left;      // horizontal bearing
  int32_t top;       // baseline to the top row
  int32_t yadvance;
  int32_t xadvance;
  int32_t width;
  int32_t height;
  const uint32_t* buffer;
};

// ------------------------------------------------------------------ the font driver (ft2driver.cpp)

struct FT2DriverRec;

// Engine load flags beyond FreeType's (kept in the engine's glyph cache key, never handed to
// FreeType): synthetic bold and oblique.
constexpr uint32_t kLoadBold = 0x100000;
constexpr uint32_t kLoadOblique = 0x200000;

// One font file. Its address is the FreeType cache's face id.
struct FT2FaceIDRec {
  int32_t kind;             // 0 font file (1, a font in memory, is never made)
  int32_t extendDescender;  // attribute bit 16 of the creation
  char path[128];
  FT2FaceIDRec* next;
  FT2DriverRec* font;
  bool missing;  // a fallback face whose file cannot be opened
  bool opened;   // a fallback face that was opened once
  // Vertical forms of the face's glyphs (sorted by horizontal glyph), built at first use.
  bool verticalLoaded;
  std::vector<uint16_t> verticalFrom, verticalTo;
};

struct FT2ImageDesc {
  FT2FaceIDRec* face_id;
  int32_t width;   // scaler size in pixels
  int32_t height;
  uint32_t flags;  // FreeType load flags plus kLoadBold / kLoadOblique
};

// The font record of a font file; `id` is the font face id callers hold.
struct FT2DriverRec {
  FT2FaceIDRec* face;
  FT2ImageDesc imagedesc;
  int32_t ascend;
  int32_t descend;
  int32_t underlinePosition;
  int32_t underlineThickness;
  int32_t vertUnderlineOffset;
  int32_t strokeThickness;
  int32_t leftExtent;
  int32_t maxAdvance;
  uint32_t attributes;
  int32_t edgeAdvanceStep;
  uint8_t scaleWidthOn;
  int32_t scaleWidthFactor;  // 16.16
  int32_t id;
};

struct FT2FontParam {
  int32_t edgeAdvanceStep;
  uint8_t scaleWidthOn;
  int32_t scaleWidthFactor;
  int32_t extra;  // carried, never read
};

// The driver's operations, in slot order: results 0, or 3 (1 where noted) on failure.
struct FT2DriverOps {
  int (*FT2Init)(int, int, int, int);
  int (*createfont)(const char* name, int height, uint32_t attr, const FT2FontParam* param, FT2DriverRec** out);
  int (*GlyphBitmapLoadFromCache)(FT2DriverRec* rec, uint32_t code, FT2GlyphInfo* info, int* advance);
  int (*GetFontInfo)(char* path, int* height, uint32_t* attr, FT2DriverRec* rec);
  int (*GetFontInfoExt)(char* path, int* height, uint32_t* attr, FT2DriverRec* rec, int* ascender, int* descender);
  int (*SetFontSize)(int height, int width, FT2DriverRec* rec);  // 1: null record or height out of range
  int (*SetFontAttr)(uint32_t attr, FT2DriverRec* rec);          // 1: null record
  int (*DestroyFont)(FT2DriverRec* rec);
  int (*Done)();
  int (*Nop)();
  const char* (*SetFontDir)(const char* directory);
};
extern const FT2DriverOps FT2Driver;
// The driver (null until a font is first made, and after it is ended) and the current font.
extern const FT2DriverOps* pFontDriver;
extern FT2DriverRec* pFontDriverData;

// The font record of a font face id, or null (0, -1, unknown, or ended).
FT2DriverRec* FontFromId(int32_t id);

// Bytes the glyph cache holds now (it keeps at most its budget of 512 KiB).
size_t GlyphCacheBytes();

// Faces asked, in this order, for a character the font's own face has no glyph for (the first
// face stays the one whose metrics lay out the text): symbols, then the ideographic compatibility
// and enclosed forms, then the rest.
constexpr const char* kFallbackFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",
    "/usr/share/fonts/truetype/hanazono/HanaMinA.ttf",
    "/usr/share/fonts/truetype/noto/NotoSerifTibetan-Regular.ttf",
};

// The face and glyph that draw a character with a font record at its size: the record's own face
// when it has the glyph, else the first fallback face that has it, else the record's face with its
// missing-glyph box (index 0). A private-use code point of a broadcast additional symbol is looked
// up as that symbol too. The FreeType face comes with the record's size active. False when the
// record's face cannot be had.
bool ResolveGlyph(FT2DriverRec* rec, uint32_t code, FT2FaceIDRec** face, FT_Face* ft_face, uint32_t* index);

// The broadcast additional symbol (JIS rows 90-94) that a private-use code point
// U+E500 + 94 x (row - 90) + (cell - 1) stands for, or 0 (another code point, or an empty cell).
uint32_t BroadcastSymbolOf(uint32_t code);

// The vertical form of a glyph of a face (the glyph itself when it has none). `face` is the face
// the record names, with its size active.
uint16_t TranslateToVert(FT2FaceIDRec* record, FT_Face face, uint16_t glyph);

// ------------------------------------------------------------------ the glyph cache (glyphcache.cpp)

struct GlyphKey {
  const FT2FaceIDRec* face;
  int32_t width, height;
  uint32_t flags;
  uint32_t index;
  bool operator==(const GlyphKey& o) const {
    return face == o.face && width == o.width && height == o.height && flags == o.flags && index == o.index;
  }
};

struct CachedGlyph {
  int32_t left, top, xadvance, yadvance, width, height;
  std::vector<uint32_t> words;
};

// Glyphs kept least recently used first out, within a byte budget.
class GlyphCache {
 public:
  explicit GlyphCache(size_t budget);
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;
  const CachedGlyph* Find(const GlyphKey& key);
  // Keeps a glyph (the newest is never dropped, whatever its size) and returns it.
  const CachedGlyph* Insert(const GlyphKey& key, CachedGlyph glyph);
  size_t bytes() const;
  size_t count() const;

 private:
  struct Impl;
  Impl* impl_;
};

// Loads a glyph of a face whose size is active, with the engine's load flags, and puts it in the
// glyph-stream form (monochrome unless the flags ask for grey). A FreeType error code.
FT_Error RenderGlyph(FT_Face face, FT_UInt index, uint32_t flags, CachedGlyph* out);

// ------------------------------------------------------------------ glyph drawers (glyph.cpp)

// Draw a glyph at pen x, baseline y; the caller has programmed the destination, clip, colours, ROP
// and command word. Glyphs are cut at the surface's edges.
int Ozmo_DrawChar(__dev_info* surface, const FT2GlyphInfo* glyph, int x, int y);
int Ozmo_DrawHWAntiAliasChar(__dev_info* surface, const FT2GlyphInfo* glyph, int x, int y);
int Ozmo_DrawAntiAliasChar(__dev_info* surface, const FT2GlyphInfo* glyph, int x, int y, uint32_t foreground,
                           uint32_t background);
int Ozmo_DrawFourColorChar(DrawContext* ctx, __dev_info* surface, const FT2GlyphInfo* glyph, int x, int y,
                           uint32_t foreground, uint32_t background);
void Ozmo_C4C_CacheDestory();

// Sets the ROP3 code of the control shadow.
inline void SetRop3(uint8_t rop) { Ctrl() = (Ctrl() & 0x00FFFFFFu) | (uint32_t(rop) << 24); }

}  // namespace ozmo
