// Builds sections for tests and fuzz seeds: the long section syntax of the MPEG-2 systems layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/crc.h"

namespace tvtest {

// table_id, section_length, extension, version (current), section number, last section number,
// the body, then the CRC-32 (spoilt when crc_ok is false).
inline std::vector<uint8_t> LongSection(uint8_t table_id, uint16_t extension, uint8_t version, uint8_t number,
                                        uint8_t last, const std::vector<uint8_t>& body, bool crc_ok = true) {
  const size_t length = 5 + body.size() + 4;  // extension .. last section number, body, CRC
  std::vector<uint8_t> s = {table_id,
                            static_cast<uint8_t>(0xB0 | ((length >> 8) & 0x0F)),
                            static_cast<uint8_t>(length),
                            static_cast<uint8_t>(extension >> 8),
                            static_cast<uint8_t>(extension),
                            static_cast<uint8_t>(0xC1 | ((version & 0x1F) << 1)),
                            number,
                            last};
  s.insert(s.end(), body.begin(), body.end());
  uint32_t crc = plat::Crc32Mpeg2(s.data(), s.size());
  if (!crc_ok) crc ^= 0x00010000;
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<uint8_t>(crc >> shift));
  return s;
}

// `size` bytes counting up from `fill`.
inline std::vector<uint8_t> CountingBytes(size_t size, uint8_t fill) {
  std::vector<uint8_t> b(size);
  for (size_t i = 0; i < size; i++) b[i] = static_cast<uint8_t>(fill + i);
  return b;
}

}  // namespace tvtest
