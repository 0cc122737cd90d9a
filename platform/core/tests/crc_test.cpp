#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "platform/crc.h"

namespace {

TEST(Crc, CheckValues) {
  const char* s = "123456789";
  EXPECT_EQ(plat::Crc32Mpeg2(s, 9), 0x0376E6E7u);
  EXPECT_EQ(plat::Crc32(0, s, 9), 0xCBF43926u);
  EXPECT_EQ(plat::Crc16Ccitt(s, 9), 0x31C3u);
}

TEST(Crc, Mpeg2OverSectionWithItsCrcIsZero) {
  std::vector<uint8_t> sec = {0x00, 0xB0, 0x0D, 0x7E, 0xD0, 0xC1, 0x00, 0x00, 0x48, 0x00, 0xE1, 0xF0};
  uint32_t crc = plat::Crc32Mpeg2(sec.data(), sec.size());
  for (int i = 3; i >= 0; i--) sec.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  EXPECT_EQ(plat::Crc32Mpeg2(sec.data(), sec.size()), 0u);
}

TEST(Crc, Crc32AgreesWithZlibInPieces) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; round++) {
    std::vector<uint8_t> buf(rng() % 3000);
    for (auto& b : buf) b = static_cast<uint8_t>(rng());
    size_t cut = buf.empty() ? 0 : rng() % buf.size();
    uint32_t ours = plat::Crc32(0, buf.data(), cut);
    ours = plat::Crc32(ours, buf.data() + cut, buf.size() - cut);
    uLong theirs = crc32(0L, buf.data(), static_cast<uInt>(buf.size()));
    EXPECT_EQ(ours, static_cast<uint32_t>(theirs));
  }
  EXPECT_EQ(plat::Crc32(0, nullptr, 0), static_cast<uint32_t>(crc32(0L, Z_NULL, 0)));
}

}  // namespace
