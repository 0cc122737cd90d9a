#include "platform/crc.h"

#include <array>

namespace plat {

namespace {

std::array<uint32_t, 256> MakeMpeg2Table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i << 24;
    for (int k = 0; k < 8; k++) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
    t[i] = c;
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

const std::array<uint32_t, 256> kMpeg2 = MakeMpeg2Table();
const std::array<uint32_t, 256> kReflected = MakeReflectedTable();
const std::array<uint16_t, 256> kCcitt = MakeCcittTable();

}  // namespace

uint32_t Crc32Mpeg2(const void* data, size_t size, uint32_t crc) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; i++) crc = (crc << 8) ^ kMpeg2[((crc >> 24) ^ p[i]) & 0xFFu];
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
