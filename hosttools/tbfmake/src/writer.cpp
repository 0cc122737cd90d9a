// Lays out a tbf file from a font description.
#include "tbf/writer.h"

#include "platform/bytes.h"

namespace tbf {
namespace {

// Always returns false, so that a check can set the reason and fail in one statement. A null error
// is allowed, as Write's default passes it.
bool Refuse(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

bool Check(const Font& font, std::string* error) {
  if (font.codes.empty()) return Refuse(error, "no character codes");
  if (font.strikes.empty()) return Refuse(error, "no strikes");
  // The header keeps the strike count in a single byte.
  if (font.strikes.size() > 255) return Refuse(error, "more than 255 strikes");
  for (const Strike& s : font.strikes) {
    if (s.glyphs.size() != font.codes.size()) return Refuse(error, "a strike without one glyph per code");
    for (const Glyph& g : s.glyphs) {
      if (g.width < 0) return Refuse(error, "a negative glyph width");
      // Rows are padded to whole bytes: height 12 and width 9 need 12 x 2 = 24 bytes. A glyph of
      // width 0 must have no bytes.
      if (g.rows.size() != size_t(s.height) * ((size_t(g.width) + 7) / 8)) return Refuse(error, "a bitmap of the wrong size");
    }
  }
  return true;
}

}  // namespace

// Works in two passes: the first fixes every position, counted from the start of the file, and the
// second writes the parts in that same order. A change to one needs the same change in the other.
std::vector<uint8_t> Write(const Font& font, std::string* error) {
  std::vector<uint8_t> out;
  if (!Check(font, error)) return out;
  const size_t n = font.codes.size(), strikes = font.strikes.size();
  const size_t strike_table = kHeaderSize;
  const size_t cmap = strike_table + 16 * strikes;
  // Per strike: the width table, the glyph offset table, then the bitmaps.
  std::vector<size_t> widths(strikes), offsets(strikes);
  // With one strike and two codes the character map is at 116, the widths at 124, the glyph
  // offsets at 128 and the bitmaps at 136.
  size_t at = cmap + 4 * n;
  for (size_t s = 0; s < strikes; s++) {
    widths[s] = at;
    offsets[s] = widths[s] + 2 * n;
    at = offsets[s] + 4 * n;
    for (const Glyph& g : font.strikes[s].glyphs) at += g.rows.size();
  }
  // Every stored offset is at most this total, so one test covers all the casts to 32 bits below.
  if (at > 0xFFFFFFFFu) {
    Refuse(error, "the file would exceed 4 GiB");
    return out;
  }
  out.reserve(at);
  plat::ByteWriter w(out);
  w.U32(kMagic1);
  w.U32(kMagic2);
  w.U32(uint32_t(n));
  w.U16(0);
  w.U16(font.selectMode);
  w.U32(uint32_t(at));
  w.Fill(0, 64);  // offsets 20-83: not interpreted
  w.U32(font.defaultCode);
  w.Fill(0, 3);
  w.U8(uint8_t(strikes));
  w.U32(uint32_t(strike_table));
  w.U32(uint32_t(cmap));
  for (size_t s = 0; s < strikes; s++) {
    w.U16(font.strikes[s].height);
    w.U16(0);
    w.U16(0);
    w.U16(font.strikes[s].nominal);
    w.U32(uint32_t(widths[s]));
    w.U32(uint32_t(offsets[s]));
  }
  for (uint32_t code : font.codes) w.U32(code);
  for (size_t s = 0; s < strikes; s++) {
    const Strike& strike = font.strikes[s];
    for (const Glyph& g : strike.glyphs) w.U16(uint16_t(g.width));
    size_t bitmap = offsets[s] + 4 * n;
    for (const Glyph& g : strike.glyphs) {
      w.U32(uint32_t(bitmap));
      // A glyph without bytes gets the same offset as the one after it.
      bitmap += g.rows.size();
    }
    for (const Glyph& g : strike.glyphs) w.Bytes(g.rows.data(), g.rows.size());
  }
  // Catches the two passes disagreeing. The partial output is dropped because callers know failure
  // by an empty vector.
  if (!w.ok() || out.size() != at) {
    Refuse(error, "layout error");
    out.clear();
  }
  return out;
}

}  // namespace tbf
