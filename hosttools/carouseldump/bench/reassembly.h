// The carouseldump benchmark's reference: a plain reassembly of a data carousel's modules from its
// DII and DDB sections, each complete module inflated as the tool writes it. Shared by the
// reassembly inside the benchmark's process and the one run as a program of its own
// (reassembly_main.cpp), so that both do the same work.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace carouselref {

inline uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (p[2] << 8) | p[3]; }
inline uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// The plain reassembly: modules by id (the first DII's table), their blocks as they come.
struct Reassembly {
  struct Module {
    uint32_t size = 0;
    uint8_t version = 0;
    std::vector<uint8_t> bytes;
    std::vector<bool> have;
    size_t missing = 0;
  };
  uint16_t block_size = 0;
  std::map<uint16_t, Module> modules;
  size_t complete = 0;
  uint64_t sum = 0;

  void Section(const uint8_t* s, size_t size) {
    if (size < 8 + 12 + 4) return;
    const uint8_t* m = s + 8;  // the DSM-CC message header
    const size_t adaptation = m[9];
    const uint8_t* body = m + 12 + adaptation;
    const uint8_t* end = s + size - 4;
    if (body > end) return;
    if (s[0] == 0x3B && modules.empty() && body + 20 <= end) {
      block_size = Be16(body + 4);
      const uint8_t* p = body + 16;
      p += 2 + Be16(p);  // compatibility descriptor
      if (p + 2 > end || block_size == 0) return;
      const uint16_t count = Be16(p);
      p += 2;
      for (uint16_t i = 0; i < count && p + 8 <= end; i++) {
        Module& module = modules[Be16(p)];
        module.size = Be32(p + 2);
        module.version = p[6];
        module.bytes.assign(module.size, 0);
        module.missing = (module.size + block_size - 1) / block_size;
        module.have.assign(module.missing, false);
        p += 8 + p[7];
      }
    } else if (s[0] == 0x3C && body + 6 <= end && block_size) {
      auto it = modules.find(Be16(body));
      if (it == modules.end() || it->second.version != body[2]) return;
      Module& module = it->second;
      const size_t block = Be16(body + 4), at = block * block_size;
      const size_t n = std::min<size_t>(size_t(end - body - 6), module.size > at ? module.size - at : 0);
      if (block >= module.have.size() || module.have[block]) return;
      std::copy(body + 6, body + 6 + n, module.bytes.begin() + long(at));
      module.have[block] = true;
      if (--module.missing == 0) Finish(&module);
    }
  }
  // A complete module, inflated as the tool writes it.
  void Finish(Module* module) {
    complete++;
    z_stream z = {};
    inflateInit(&z);
    z.next_in = module->bytes.data();
    z.avail_in = uInt(module->bytes.size());
    std::vector<uint8_t> out(size_t(1) << 20);
    uLong crc = crc32(0, nullptr, 0);
    int r = Z_OK;
    while (r == Z_OK) {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      r = inflate(&z, Z_NO_FLUSH);
      crc = crc32(crc, out.data(), uInt(out.size() - z.avail_out));
    }
    inflateEnd(&z);
    sum += crc + z.total_out;
  }
};

}  // namespace carouselref
