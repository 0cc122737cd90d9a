// Vertical forms of glyphs for vertical writing: the pairs (horizontal glyph, vertical glyph) of a
// font file, sorted by horizontal glyph and searched by halves. They follow the glyph order of the
// font file itself, so they are read from its own vertical substitutions (the single substitutions
// of its "vert" and "vrt2" features) the first time the face draws vertical text.
#include <ft2build.h>
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <utility>

#include "platform/bytes.h"
#include "text_internal.h"

namespace ozmo {
namespace {

constexpr FT_ULong kMaxTable = 16u << 20;
constexpr size_t kMaxPairs = 65536;

using Pairs = std::vector<std::pair<uint16_t, uint16_t>>;

// A reader over table[offset, end of table).
plat::ByteReader At(const std::vector<uint8_t>& t, size_t offset) {
  if (offset > t.size()) return plat::ByteReader(nullptr, 0);
  return plat::ByteReader(t.data() + offset, t.size() - offset);
}

// The glyphs a coverage table lists, in coverage order.
std::vector<uint16_t> Coverage(const std::vector<uint8_t>& t, size_t offset) {
  std::vector<uint16_t> glyphs;
  plat::ByteReader r = At(t, offset);
  const uint16_t format = r.U16();
  if (format == 1) {
    const uint16_t n = r.U16();
    for (uint16_t i = 0; i < n && r.ok(); i++) {
      const uint16_t g = r.U16();
      if (r.ok()) glyphs.push_back(g);
    }
  } else if (format == 2) {
    const uint16_t n = r.U16();
    for (uint16_t i = 0; i < n && r.ok() && glyphs.size() < kMaxPairs; i++) {
      const uint16_t start = r.U16(), end = r.U16();
      r.U16();  // start coverage index
      if (!r.ok() || end < start) break;
      for (uint32_t g = start; g <= end && glyphs.size() < kMaxPairs; g++) glyphs.push_back(uint16_t(g));
    }
  }
  return glyphs;
}

// The pairs of one single-substitution subtable.
void SingleSubstitution(const std::vector<uint8_t>& t, size_t offset, Pairs* pairs) {
  plat::ByteReader r = At(t, offset);
  const uint16_t format = r.U16(), coverage = r.U16();
  if (!r.ok()) return;
  const std::vector<uint16_t> from = Coverage(t, offset + coverage);
  if (format == 1) {
    const int16_t delta = int16_t(r.U16());
    if (!r.ok()) return;
    for (uint16_t g : from) pairs->emplace_back(g, uint16_t(g + delta));
  } else if (format == 2) {
    const uint16_t n = r.U16();
    for (size_t i = 0; i < n && i < from.size() && r.ok(); i++) {
      const uint16_t to = r.U16();
      if (r.ok()) pairs->emplace_back(from[i], to);
    }
  }
}

void Lookup(const std::vector<uint8_t>& t, size_t offset, Pairs* pairs) {
  plat::ByteReader r = At(t, offset);
  const uint16_t type = r.U16();
  r.U16();  // lookup flags
  const uint16_t subtables = r.U16();
  for (uint16_t i = 0; i < subtables && r.ok() && pairs->size() < kMaxPairs; i++) {
    const size_t sub = offset + r.U16();
    if (!r.ok()) break;
    if (type == 1) {
      SingleSubstitution(t, sub, pairs);
    } else if (type == 7) {  // an extension subtable that holds a single substitution
      plat::ByteReader e = At(t, sub);
      const uint16_t format = e.U16(), inner = e.U16();
      const uint32_t ext = e.U32();
      if (e.ok() && format == 1 && inner == 1) SingleSubstitution(t, sub + ext, pairs);
    }
  }
}

Pairs VerticalPairs(const std::vector<uint8_t>& t) {
  Pairs pairs;
  plat::ByteReader h(t.data(), t.size());
  h.U16();  // major version
  h.U16();  // minor version
  h.U16();  // script list
  const uint16_t features = h.U16(), lookups = h.U16();
  if (!h.ok()) return pairs;
  std::vector<uint16_t> wanted;
  plat::ByteReader fl = At(t, features);
  const uint16_t nfeatures = fl.U16();
  for (uint16_t i = 0; i < nfeatures && fl.ok(); i++) {
    const uint32_t tag = fl.U32();
    const uint16_t off = fl.U16();
    if (!fl.ok() || (tag != FT_MAKE_TAG('v', 'e', 'r', 't') && tag != FT_MAKE_TAG('v', 'r', 't', '2'))) continue;
    plat::ByteReader f = At(t, size_t(features) + off);
    f.U16();  // feature parameters
    const uint16_t n = f.U16();
    for (uint16_t j = 0; j < n && f.ok(); j++) {
      const uint16_t index = f.U16();
      if (f.ok() && std::find(wanted.begin(), wanted.end(), index) == wanted.end()) wanted.push_back(index);
    }
  }
  plat::ByteReader ll = At(t, lookups);
  const uint16_t nlookups = ll.U16();
  for (uint16_t index : wanted) {
    if (index >= nlookups) continue;
    plat::ByteReader entry = At(t, size_t(lookups) + 2 + 2 * size_t(index));
    const uint16_t off = entry.U16();
    if (entry.ok()) Lookup(t, size_t(lookups) + off, &pairs);
  }
  // Sorted by horizontal glyph; the first substitution of a glyph wins.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  pairs.erase(std::unique(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              pairs.end());
  return pairs;
}

void Load(FT2FaceIDRec* record, FT_Face face) {
  record->verticalLoaded = true;
  FT_ULong length = 0;
  if (!FT_IS_SFNT(face) || FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, nullptr, &length) != 0 || length == 0 ||
      length > kMaxTable)
    return;
  std::vector<uint8_t> table(length);
  if (FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, table.data(), &length) != 0) return;
  for (const auto& p : VerticalPairs(table)) {
    record->verticalFrom.push_back(p.first);
    record->verticalTo.push_back(p.second);
  }
}

}  // namespace

uint16_t TranslateToVert(FT2FaceIDRec* record, FT_Face face, uint16_t glyph) {
  if (!record) return glyph;
  if (!record->verticalLoaded) Load(record, face);
  const auto& from = record->verticalFrom;
  const auto it = std::lower_bound(from.begin(), from.end(), glyph);
  if (it == from.end() || *it != glyph) return glyph;
  return record->verticalTo[size_t(it - from.begin())];
}

}  // namespace ozmo
