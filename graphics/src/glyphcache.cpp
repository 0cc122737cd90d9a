// The engine's glyph cache: glyphs rendered by FreeType (emboldened or slanted when the engine's
// load flags ask for it), repacked into the glyph-stream form the drawers read, and kept by face,
// scaler size, load flags and glyph index within a byte budget.
#include <ft2build.h>
#include FT_BITMAP_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <list>
#include <unordered_map>
#include <utility>

#include "text_internal.h"

namespace ozmo {
namespace {

// Renders glyphs through FreeType into packed words and holds them in a store that drops the least
// recently used entries. RenderGlyph only fills a record and does not touch the cache; Insert
// takes over such a record and Find looks it up again. The list owns the entries in order of use
// while the map holds iterators into it, so the list, the map and the byte count must change
// together.
struct KeyHash {
  size_t operator()(const GlyphKey& k) const {
    size_t h = std::hash<const void*>()(k.face);
    for (uint32_t v : {uint32_t(k.width), uint32_t(k.height), k.flags, k.index}) h = h * 1000003u ^ v;
    return h;
  }
};

constexpr size_t kEntryOverhead = 96;  // list node, map node and the record, roughly

// Charged on insertion and subtracted on removal, so a stored glyph's word count must not change
// in between.
size_t Cost(const CachedGlyph& g) { return g.words.size() * 4 + kEntryOverhead; }

// Grey value (0-255) of a pixel of an 8-bit bitmap with `levels` grey levels.
uint8_t Grey(unsigned v, unsigned levels) {
  // With 16 levels, 7 becomes 7 * 255 / 15 = 119. Level counts of 0 or 1 take the pass-through,
  // which keeps the divisor from being zero.
  if (levels <= 1 || levels == 256) return uint8_t(std::min(v, 255u));
  return uint8_t(std::min(255u, v * 255u / (levels - 1)));
}

}  // namespace

struct GlyphCache::Impl {
  explicit Impl(size_t b) : budget(b) {}
  using Entry = std::pair<GlyphKey, CachedGlyph>;
  size_t budget;
  size_t bytes = 0;
  std::list<Entry> lru;  // most recently used first
  std::unordered_map<GlyphKey, std::list<Entry>::iterator, KeyHash> map;
};

GlyphCache::GlyphCache(size_t budget) : impl_(new Impl(budget)) {}
GlyphCache::~GlyphCache() { delete impl_; }

const CachedGlyph* GlyphCache::Find(const GlyphKey& key) {
  auto it = impl_->map.find(key);
  if (it == impl_->map.end()) return nullptr;
  // Splicing relinks the node without moving it, so the map's iterator and glyph pointers already
  // handed out stay valid.
  impl_->lru.splice(impl_->lru.begin(), impl_->lru, it->second);
  return &it->second->second;
}

// The returned pointer lasts until a later Insert evicts or replaces the entry.
const CachedGlyph* GlyphCache::Insert(const GlyphKey& key, CachedGlyph glyph) {
  auto old = impl_->map.find(key);
  if (old != impl_->map.end()) {
    impl_->bytes -= Cost(old->second->second);
    impl_->lru.erase(old->second);
    impl_->map.erase(old);
  }
  impl_->bytes += Cost(glyph);
  impl_->lru.emplace_front(key, std::move(glyph));
  impl_->map[key] = impl_->lru.begin();
  // The newest entry survives even when it alone exceeds the budget, so the pointer returned below
  // is valid.
  while (impl_->bytes > impl_->budget && impl_->lru.size() > 1) {
    auto last = std::prev(impl_->lru.end());
    impl_->bytes -= Cost(last->second);
    // The key lives in the list node, so the map entry has to go first.
    impl_->map.erase(last->first);
    impl_->lru.erase(last);
  }
  return &impl_->lru.front().second;
}

size_t GlyphCache::bytes() const { return impl_->bytes; }
size_t GlyphCache::count() const { return impl_->lru.size(); }

// Returns 0 or the FreeType error; on an error `out` is left untouched.
FT_Error RenderGlyph(FT_Face face, FT_UInt index, uint32_t flags, CachedGlyph* out) {
  const bool bold = (flags & kLoadBold) != 0, oblique = (flags & kLoadOblique) != 0;
  const bool grey = (flags & FT_LOAD_MONOCHROME) == 0;
  FT_Int32 load = FT_Int32(flags & ~(kLoadBold | kLoadOblique));
  if (bold || oblique) {
    load &= ~FT_LOAD_RENDER;  // render after the synthesis
    // Slanting works on outlines, so embedded bitmaps are refused.
    if (oblique) load |= FT_LOAD_NO_BITMAP;
  }
  FT_Error error = FT_Load_Glyph(face, index, load);
  if (error) return error;
  FT_GlyphSlot slot = face->glyph;
  if (oblique) FT_GlyphSlot_Oblique(slot);
  if (bold) FT_GlyphSlot_Embolden(slot);
  if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
    error = FT_Render_Glyph(slot, grey ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO);
    if (error) return error;
  }

  // Bitmaps other than one-bit and 8-bit grey become 8-bit grey first.
  FT_Bitmap converted;
  FT_Bitmap_Init(&converted);
  const FT_Bitmap* bm = &slot->bitmap;
  unsigned levels = bm->num_grays;
  // Empty glyphs, such as a space, need no conversion.
  if (bm->pixel_mode != FT_PIXEL_MODE_MONO && bm->pixel_mode != FT_PIXEL_MODE_GRAY && bm->width && bm->rows) {
    error = FT_Bitmap_Convert(slot->library, bm, &converted, 1);
    if (error) return error;
    bm = &converted;
    // Converted pixels keep their small range: with 4 levels, Grey turns 2 into 170.
    levels = converted.num_grays;
  }

  out->left = slot->bitmap_left;
  out->top = slot->bitmap_top;
  // Advances are in 1/64 pixel; adding 32 rounds to nearest, so 672 (10.5 pixels) gives 11.
  out->xadvance = int32_t((slot->advance.x + 32) >> 6);
  out->yadvance = int32_t((slot->advance.y + 32) >> 6);
  out->width = int32_t(bm->width);
  out->height = int32_t(bm->rows);
  // Rows are padded to whole bytes only: 10 pixels take 10 bytes in grey, 2 in mono.
  const size_t row_bytes = grey ? bm->width : (bm->width + 7) / 8;
  out->words.assign(StreamWords(row_bytes * bm->rows), 0);
  const unsigned pitch = unsigned(bm->pitch < 0 ? -bm->pitch : bm->pitch);
  for (unsigned y = 0; y < bm->rows && bm->buffer; y++) {
    const unsigned src_row = bm->pitch >= 0 ? y : bm->rows - 1 - y;
    const uint8_t* row = bm->buffer + size_t(src_row) * pitch;
    const size_t base = size_t(y) * row_bytes;
    for (unsigned x = 0; x < bm->width; x++) {
      uint8_t g;
      if (bm->pixel_mode == FT_PIXEL_MODE_MONO) g = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      else g = Grey(row[x], levels);
      if (grey) {
        SetStreamByte(out->words.data(), base + x, g);
      } else if (g >= 128) {
        const size_t k = base + (x >> 3);
        // Eight pixels share a byte, hence the read before the write; pixel 10 sets 0x20 in the
        // row's second byte.
        SetStreamByte(out->words.data(), k, uint8_t(StreamByte(out->words.data(), k) | (0x80 >> (x & 7))));
      }
    }
  }
  FT_Bitmap_Done(slot->library, &converted);
  return 0;
}

}  // namespace ozmo
