#include "platform/crc.h"

#include <array>

namespace plat {

namespace {

// Eight tables for eight bytes a step: table k holds the CRC of a byte followed by k zero bytes.
using Mpeg2Tables = std::array<std::array<uint32_t, 256>, 8>;

Mpeg2Tables MakeMpeg2Tables() {
  Mpeg2Tables t{};
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i << 24;
    for (int k = 0; k < 8; k++) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
    t[0][i] = c;
  }
  for (size_t k = 1; k < 8; k++) {
    for (uint32_t i = 0; i < 256; i++) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
  }
  return t;
}

std::array<uint32_t, 256> MakeReflectedTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
    t[i] = c;
  }
  return t;
}

std::array<uint16_t, 256> MakeCcittTable() {
  std::array<uint16_t, 256> t{};
  for (uint32_t i = 0; i < 256; i++) {
    uint16_t c = static_cast<uint16_t>(i << 8);
    for (int k = 0; k < 8; k++) c = static_cast<uint16_t>((c & 0x8000u) ? (c << 1) ^ 0x1021u : (c << 1));
    t[i] = c;
  }
  return t;
}

const Mpeg2Tables kMpeg2 = MakeMpeg2Tables();
const std::array<uint32_t, 256> kReflected = MakeReflectedTable();
const std::array<uint16_t, 256> kCcitt = MakeCcittTable();

}  // namespace

uint32_t Crc32Mpeg2(const void* data, size_t size, uint32_t crc) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const auto& t = kMpeg2;
  // Every section of every stream passes here: eight bytes a step, then the tail byte by byte.
  for (; size >= 8; size -= 8, p += 8) {
    const uint32_t a = crc ^ ((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
    crc = t[7][a >> 24] ^ t[6][(a >> 16) & 0xFFu] ^ t[5][(a >> 8) & 0xFFu] ^ t[4][a & 0xFFu] ^ t[3][p[4]] ^
          t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (size_t i = 0; i < size; i++) crc = (crc << 8) ^ t[0][((crc >> 24) ^ p[i]) & 0xFFu];
  return crc;
}

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  if (!data) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  crc = ~crc;
  for (size_t i = 0; i < size; i++) crc = (crc >> 8) ^ kReflected[(crc ^ p[i]) & 0xFFu];
  return ~crc;
}

uint16_t Crc16Ccitt(const void* data, size_t size, uint16_t crc) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; i++) crc = static_cast<uint16_t>((crc << 8) ^ kCcitt[((crc >> 8) ^ p[i]) & 0xFFu]);
  return crc;
}

}  // namespace plat
