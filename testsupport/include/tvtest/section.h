// Builds sections for tests and fuzz seeds: the long section syntax of the MPEG-2 systems layer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/crc.h"

namespace tvtest {

// table_id, section_length, extension, version (current), section number, last section number,
// the body, then the CRC-32 (spoilt when crc_ok is false).
inline std::vector<uint8_t> LongSection(uint8_t table_id, uint16_t extension, uint8_t version, uint8_t number,
                                        uint8_t last, const std::vector<uint8_t>& body, bool crc_ok = true) {
  const size_t length = 5 + body.size() + 4;  // extension .. last section number, body, CRC
  // Sized once and filled in place (GCC 12 at -O3 sees a false overflow in an insert after a
  // braced list).
  std::vector<uint8_t> s(3 + length);
  s[0] = table_id;
  s[1] = static_cast<uint8_t>(0xB0 | ((length >> 8) & 0x0F));
  s[2] = static_cast<uint8_t>(length);
  s[3] = static_cast<uint8_t>(extension >> 8);
  s[4] = static_cast<uint8_t>(extension);
  s[5] = static_cast<uint8_t>(0xC1 | ((version & 0x1F) << 1));
  s[6] = number;
  s[7] = last;
  std::copy(body.begin(), body.end(), s.begin() + 8);
  const size_t crc_at = 8 + body.size();
  uint32_t crc = plat::Crc32Mpeg2(s.data(), crc_at);
  if (!crc_ok) crc ^= 0x00010000;
  for (int i = 0; i < 4; i++) s[crc_at + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return s;
}

// The transport packets that carry one section on `pid`: the first starts the payload unit with a
// pointer field of 0, the last is padded with 0xFF. `cc` is the continuity counter, advanced.
inline std::vector<uint8_t> Packetize(const std::vector<uint8_t>& section, uint16_t pid, uint8_t* cc) {
  std::vector<uint8_t> out;
  size_t done = 0;
  bool first = true;
  while (first || done < section.size()) {
    std::vector<uint8_t> p(188, 0xFF);
    p[0] = 0x47;
    p[1] = static_cast<uint8_t>((first ? 0x40 : 0) | ((pid >> 8) & 0x1F));
    p[2] = static_cast<uint8_t>(pid);
    p[3] = static_cast<uint8_t>(0x10 | (*cc & 0x0F));
    *cc = (*cc + 1) & 0x0F;
    size_t at = 4;
    if (first) p[at++] = 0;
    const size_t take = std::min(section.size() - done, p.size() - at);
    std::copy(section.begin() + static_cast<long>(done), section.begin() + static_cast<long>(done + take),
              p.begin() + static_cast<long>(at));
    done += take;
    first = false;
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

// `size` bytes counting up from `fill`.
inline std::vector<uint8_t> CountingBytes(size_t size, uint8_t fill) {
  std::vector<uint8_t> b(size);
  for (size_t i = 0; i < size; i++) b[i] = static_cast<uint8_t>(fill + i);
  return b;
}

// A descriptor: its tag, its length (the body's, cut to a byte), the body.
inline std::vector<uint8_t> Desc(uint8_t tag, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> d = {tag, static_cast<uint8_t>(body.size())};
  d.insert(d.end(), body.begin(), body.end());
  return d;
}

// The parts one after another.
inline std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A fuzz seed of the targets that take a kind byte first: the kind, then the data.
inline bool WriteSeed(const std::string& path, uint8_t kind, const std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fputc(kind, f);
  std::fwrite(data.data(), 1, data.size(), f);
  return std::fclose(f) == 0;
}

}  // namespace tvtest
