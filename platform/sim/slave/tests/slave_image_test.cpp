// The firmware image format: what the image maker writes and what the checks refuse.
#include "sim/slave_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/crc.h"

namespace {

// Ten bytes with a zero in the middle, so code handled as a C string would be cut at four.
std::vector<uint8_t> Code() { return {'c', 'o', 'd', 'e', 0, 1, 2, 3, 4, 5}; }

TEST(SlaveImage, LayoutAsDocumented) {
  std::vector<uint8_t> img = sim::MakeSlaveImage("model 1.0", Code(), true, 0x03800000);
  // Four magic bytes, then big-endian fields: format 1 and header length 32 in two bytes each, and
  // code length 10 in four.
  const uint8_t header[] = {'S', 'L', 'F', 'W', 0, 1, 0, 32, 0, 0, 0, 10};
  ASSERT_EQ(img.size(), 32u + 10 + 12);
  EXPECT_EQ(std::memcmp(img.data(), header, sizeof header), 0);
  // The checksum covers the code alone and is stored big-endian at byte 12, so a changed version
  // text does not alter it.
  const uint32_t crc = plat::Crc32(0, Code().data(), 10);
  const uint8_t crc_bytes[] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
  EXPECT_EQ(std::memcmp(img.data() + 12, crc_bytes, 4), 0);
  // The comparison also proves that the version text ends with a zero byte.
  EXPECT_STREQ(reinterpret_cast<const char*>(img.data() + 16), "model 1.0");
  // The trailer follows the code directly, at 32 + 10 = 42: the big-endian load address between
  // two four-byte tags.
  const uint8_t trailer[] = {'L', 'o', 'a', 'd', 0x03, 0x80, 0, 0, 'A', 'd', 'd', 'r'};
  EXPECT_EQ(std::memcmp(img.data() + 42, trailer, 12), 0);
  sim::SlaveImageInfo info;
  ASSERT_EQ(sim::CheckSlaveImage(img.data(), img.size(), true, &info), nullptr);
  EXPECT_EQ(info.version, "model 1.0");
  EXPECT_TRUE(info.has_trailer);
  EXPECT_EQ(info.load_address, 0x03800000u);
  uint32_t address = 0;
  EXPECT_TRUE(sim::SlaveImageTrailer(img.data(), img.size(), &address));
  EXPECT_EQ(address, 0x03800000u);
}

TEST(SlaveImage, DamagedImagesAreRefused) {
  // Made without a trailer, so the good image is exactly 42 bytes and each size change below
  // counts from there.
  const std::vector<uint8_t> good = sim::MakeSlaveImage("v", Code(), false, 0);
  struct Case {
    const char* what;
    size_t offset;  // byte flipped, or SIZE_MAX for none
    // Growth is filled with 0xEE. Extra bytes are refused only when the buffer is said to be the
    // whole file; -20 leaves 22 bytes, less than the 32-byte header.
    long size_change;
    bool whole_file;
    bool ok;
  } cases[] = {
      {"good file", SIZE_MAX, 0, true, true},
      {"good in memory, more bytes after it", SIZE_MAX, 100, false, true},
      {"a file with bytes after the code", SIZE_MAX, 3, true, false},
      {"magic", 0, 0, true, false},
      {"format", 5, 0, true, false},
      {"header length", 7, 0, true, false},
      {"code length", 11, 0, true, false},
      {"crc", 15, 0, true, false},
      {"code byte", 35, 0, true, false},
      {"cut short", SIZE_MAX, -1, true, false},
      {"cut short in memory", SIZE_MAX, -1, false, false},
      {"only part of the header", SIZE_MAX, -20, false, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> img = good;
    // Flipping bit 6 always changes the byte. At offset 11 the code length goes from 10 to 74,
    // more than the image holds.
    if (c.offset != SIZE_MAX) img[c.offset] ^= 0x40;
    img.resize(static_cast<size_t>(static_cast<long>(img.size()) + c.size_change), 0xEE);
    EXPECT_EQ(sim::CheckSlaveImage(img.data(), img.size(), c.whole_file, nullptr) == nullptr, c.ok) << c.what;
  }
}

TEST(SlaveImage, TrailerOnlyWithBothTags) {
  std::vector<uint8_t> img = sim::MakeSlaveImage("v", Code(), true, 0x12345678);
  uint32_t address = 0;
  EXPECT_TRUE(sim::SlaveImageTrailer(img.data(), img.size(), &address));
  EXPECT_EQ(address, 0x12345678u);
  // Only the last letter of the second tag changes; the first tag and the address stay good, so
  // both tags must be checked.
  img[img.size() - 1] = 's';
  EXPECT_FALSE(sim::SlaveImageTrailer(img.data(), img.size(), &address));
  // The trailer takes 12 bytes, so 11 is one too few. The null case passes 12, which leaves the
  // pointer as the only reason to refuse.
  EXPECT_FALSE(sim::SlaveImageTrailer(img.data(), 11, &address));
  EXPECT_FALSE(sim::SlaveImageTrailer(nullptr, 12, &address));
}

TEST(SlaveImage, LoadWindows) {
  // Slave 0's window runs from 0x03800000 to 0x03FFFFFF, and the whole range must fit. Address and
  // length are 64 bits wide because two rows would wrap in 32: 0xFFFFFFFF + 0x10 would become
  // 0x0F. Slave 2 has no window here.
  struct Case {
    int slave;
    uint64_t address, length;
    bool inside;
  } cases[] = {
      {0, 0x03800000, 0x800000, true},   {0, 0x03800000, 0x800001, false}, {0, 0x037FFFFF, 2, false},
      {0, 0x03FFFFFF, 1, true},          {0, 0x04000000, 1, false},       {0, 0xFFFFFFFF, 0x10, false},
      {0, 0x03800010, 0xFFFFFFFFull, false}, {1, 0x03000000, 0x10, true}, {1, 0x03800000, 0x10, false},
      {2, 0x03800000, 0x10, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sim::InLoadWindow(c.slave, c.address, c.length), c.inside) << c.slave << " " << std::hex << c.address;
}

}  // namespace
