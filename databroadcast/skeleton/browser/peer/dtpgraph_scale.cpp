// Nearest-neighbour scaling of the browser's 8-bit bitmaps to the panel (see dtpgraph_internal.h).
#include <cstdio>
#include <cstring>
#include <vector>

#include "dtpgraph_internal.h"

namespace dtpgraph {
namespace {

// Each byte twice: four source bytes at a time spread over a 64-bit word (the spread keeps byte
// order, so it is the same on either endianness).
void DoubleRow(const uint8_t* from, int count, uint8_t* out) {
  int c = 0;
  for (; c + 4 <= count; c += 4) {
    uint32_t four;
    std::memcpy(&four, from + c, sizeof four);
    uint64_t v = four;
    v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
    v = (v | (v << 8)) & 0x00FF00FF00FF00FFull;
    v |= v << 8;
    std::memcpy(out + 2 * c, &v, sizeof v);
  }
  for (; c < count; c++) out[2 * c] = out[2 * c + 1] = from[c];
}

}  // namespace

bool ScaleDotSample(const uint8_t* source, int pitch, int sx, int sy, int sw, int sh, uint8_t* out, int dw, int dh) {
  if (dw > 1920 || dh > 1080) {
    std::printf("\n\n####### bml_png_scale_dotsample ERROR:  Local Buffer[1920 X 1080], dst Buffer[%d X %d]###\n\n", dw,
                dh);
    return false;
  }
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return true;
  // The column map once; a destination row that takes the same source row as the one above is a
  // copy of it.
  static thread_local std::vector<int> columns;
  columns.resize(size_t(dw));
  for (int c = 0; c < dw; c++) columns[size_t(c)] = sx + int(int64_t(c) * sw / dw);
  int previous = -1;
  for (int r = 0; r < dh; r++) {
    const int sr = sy + int(int64_t(r) * sh / dh);
    uint8_t* o = out + size_t(r) * size_t(dw);
    if (sr == previous) {
      std::memcpy(o, o - dw, size_t(dw));
      continue;
    }
    previous = sr;
    const uint8_t* row = source + size_t(sr) * size_t(pitch);
    if (sw * 2 == dw) {
      DoubleRow(row + sx, sw, o);
    } else {
      for (int c = 0; c < dw; c++) o[c] = row[columns[size_t(c)]];
    }
  }
  return true;
}

}  // namespace dtpgraph
