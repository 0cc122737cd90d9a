// Caption streams for the tests: the units of an elementary stream, and the same as a transport
// stream.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/bytes.h"

namespace captiontest {

// The PES data units of a caption elementary stream, as captiondump numbers them: (start, size).
inline std::vector<std::pair<size_t, size_t>> EsUnits(const std::vector<uint8_t>& es) {
  std::vector<std::pair<size_t, size_t>> units;
  plat::ByteReader in(es.data(), es.size());
  while (in.remaining() > 0) {
    const size_t start = in.position();
    in.Skip(2);
    in.Skip(in.U8() & 0x0F);
    const uint8_t* header = in.Bytes(5);
    if (!header || !in.Skip(plat::LoadBe16(header + 3) + 2u)) break;
    units.push_back({start, in.position() - start});
  }
  return units;
}

// A caption elementary stream as a transport stream: each unit a PES of stream id 0xBD with a PTS
// (one a second) on PID 0x130, cut into packets; the last packet of a PES filled with 0xFF.
inline std::vector<uint8_t> TsOfEs(const std::vector<uint8_t>& es) {
  std::vector<uint8_t> ts;
  uint8_t cc = 0;
  uint64_t pts = 900000;
  for (const auto& [start, unit] : EsUnits(es)) {
    std::vector<uint8_t> pes = {0x00, 0x00, 0x01, 0xBD, uint8_t((unit + 8) >> 8), uint8_t(unit + 8), 0x80, 0x80, 0x05,
                                uint8_t(0x21 | ((pts >> 29) & 0x0E)), uint8_t(pts >> 22), uint8_t(0x01 | (pts >> 14)),
                                uint8_t(pts >> 7), uint8_t(0x01 | (pts << 1))};
    pes.insert(pes.end(), es.begin() + std::ptrdiff_t(start), es.begin() + std::ptrdiff_t(start + unit));
    pts += 90000;
    for (size_t at = 0; at < pes.size(); at += 184) {
      const uint8_t head[4] = {0x47, uint8_t((at == 0 ? 0x40 : 0) | 0x01), 0x30, uint8_t(0x10 | (cc++ & 0x0F))};
      ts.insert(ts.end(), head, head + 4);
      const size_t n = std::min<size_t>(184, pes.size() - at);
      ts.insert(ts.end(), pes.begin() + std::ptrdiff_t(at), pes.begin() + std::ptrdiff_t(at + n));
      ts.insert(ts.end(), 184 - n, 0xFF);
    }
  }
  return ts;
}

}  // namespace captiontest
