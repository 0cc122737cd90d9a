/*
 * Decodes the front part of an image resource file from memory. HeaderBytesNeeded works out from
 * the first 8 or 12 bytes how much must be in the buffer before ParseResourceHeader can succeed.
 * The parser fills a local ResourceHeader and moves it out as its last step, and it uses
 * LineLength to size each picture's rows.
 */
#include "resource_file.h"

#include "platform/bytes.h"

namespace imagepool {

namespace {

constexpr uint32_t kMaxBpp = 32;
constexpr size_t kPaletteEntries = 256;

}  // namespace

// Partial bytes are dropped first, then the row is padded to a multiple of 16: 100 pixels at 8
// bits give 100 + 15 = 115, masked to 112.
uint64_t LineLength(uint64_t width, uint32_t bpp) { return ((width * bpp) / 8 + 15) & ~uint64_t(15); }

uint64_t HeaderBytesNeeded(const uint8_t* data, size_t size) {
  plat::ByteReader r(data, size);
  const uint32_t bpp = r.U32();
  const uint64_t n = r.U32();
  if (!r.ok() || bpp == 0 || bpp > kMaxBpp) return 0;
  uint64_t header = 8;
  if (bpp == 8) {
    const uint64_t p = r.U32();
    if (!r.ok()) return 0;
    header = 12 + 4 * p;
  }
  return header + 16 * n;
}

ParseResult ParseResourceHeader(const uint8_t* data, size_t size, uint64_t file_size, ResourceHeader* out,
                                std::string* error) {
  auto fail = [&](ParseResult r, const char* why) {
    if (error) *error = why;
    return r;
  };
  plat::ByteReader r(data, size);
  ResourceHeader h;
  h.bpp = r.U32();
  const uint32_t n = r.U32();
  if (!r.ok()) return fail(ParseResult::kTruncated, "file shorter than its header");
  if (h.bpp == 0 || h.bpp > kMaxBpp) return fail(ParseResult::kCorrupt, "bad bits per pixel");
  h.header_length = 8;
  if (h.bpp == 8) {
    h.palette_count = r.U32();
    if (!r.ok()) return fail(ParseResult::kTruncated, "file shorter than its header");
    h.header_length = 12 + 4 * uint64_t(h.palette_count);
  }
  const uint64_t index_end = h.header_length + 16 * uint64_t(n);
  // This bounds n by the bytes in hand before reserve(n) allocates anything.
  if (index_end > file_size || index_end > size) return fail(ParseResult::kTruncated, "file shorter than its index");
  for (uint32_t i = 0; i < h.palette_count; i++) {
    const uint32_t e = r.U32();
    // Later entries are still read, because the index starts after the last one.
    if (i < kPaletteEntries) h.palette.push_back(e);
  }
  h.index.reserve(n);
  for (uint32_t i = 0; i < n; i++) {
    ResourceIndexEntry e;
    e.id = r.U32();
    e.width = r.U32();
    e.height = r.U32();
    e.offset = r.U32();
    const uint64_t bytes = LineLength(e.width, h.bpp) * e.height;
    if (bytes > 0xFFFFFFFFull) return fail(ParseResult::kCorrupt, "picture too large");
    if (uint64_t(e.offset) + bytes > file_size) return fail(ParseResult::kCorrupt, "picture data past the end of the file");
    h.index.push_back(e);
  }
  if (!r.ok()) return fail(ParseResult::kTruncated, "file shorter than its index");
  *out = std::move(h);
  return ParseResult::kOk;
}

}  // namespace imagepool
