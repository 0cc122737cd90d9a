/*
 * Pins down how the byte and bit readers and the byte writer treat order, bounds and failure.
 * Multi-byte fields are big-endian unless the call says Le, a read that does not fit gives zero or
 * null and marks the reader failed, and a write that does not fit changes nothing. Each test
 * builds its own buffers.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/bytes.h"

namespace {

TEST(ByteReader, ReadsBigEndianFields) {
  const uint8_t data[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x01};
  plat::ByteReader r(data, sizeof data);
  EXPECT_EQ(r.U8(), 0x12);
  EXPECT_EQ(r.U16(), 0x3456);
  EXPECT_EQ(r.U24(), 0x789ABCu);
  EXPECT_EQ(r.U16Le(), 0xF0DE);
  EXPECT_EQ(r.remaining(), 1u);
  EXPECT_TRUE(r.ok());
}

// The buffer sits exactly at the end of a heap block, so ASan would report any byte read past it.
TEST(ByteReader, ReadingPastTheEndFailsCleanly) {
  auto block = std::make_unique<uint8_t[]>(3);
  block[0] = 1;
  block[1] = 2;
  block[2] = 3;
  plat::ByteReader r(block.get(), 3);
  EXPECT_EQ(r.U16(), 0x0102);
  EXPECT_EQ(r.U32(), 0u);  // needs 4, only 1 left
  EXPECT_FALSE(r.ok());
  // One byte is still unread, so the 0 comes from the earlier failure and not from the end of the
  // data.
  EXPECT_EQ(r.U8(), 0);  // stays failed
  EXPECT_EQ(r.Bytes(1), nullptr);

  plat::ByteReader s(block.get(), 3);
  EXPECT_EQ(s.Bytes(4), nullptr);
  EXPECT_FALSE(s.ok());

  plat::ByteReader t(block.get(), 3);
  // Asking for too long a part fails both the new reader and the one it came from.
  plat::ByteReader sub = t.Sub(5);
  EXPECT_FALSE(sub.ok());
  EXPECT_FALSE(t.ok());
  EXPECT_EQ(sub.U8(), 0);

  plat::ByteReader u(block.get(), 3);
  EXPECT_EQ(u.PeekU8(3), 0);
  EXPECT_FALSE(u.ok());
}

TEST(ByteReader, SubReaderIsBoundedByItsLength) {
  const uint8_t data[] = {2, 0xAA, 0xBB, 0xCC};
  plat::ByteReader r(data, sizeof data);
  // The leading 2 is the length: sub covers AA BB and r moves on to CC. Overrunning sub leaves r
  // intact.
  plat::ByteReader sub = r.Sub(r.U8());
  EXPECT_EQ(sub.U16(), 0xAABB);
  EXPECT_EQ(sub.U8(), 0);
  EXPECT_FALSE(sub.ok());
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.U8(), 0xCC);
}

TEST(BitReader, ReadsFieldsAcrossBytes) {
  const uint8_t data[] = {0b10110011, 0b01011100};
  plat::BitReader b(data, sizeof data);
  EXPECT_EQ(b.Bits(1), 1u);
  EXPECT_EQ(b.Bits(3), 0b011u);
  // Bits come highest first; this field takes 0011 from the first byte and 01 from the second.
  EXPECT_EQ(b.Bits(6), 0b001101u);
  EXPECT_EQ(b.Bits(6), 0b011100u);
  EXPECT_TRUE(b.ok());
  EXPECT_EQ(b.Bits(1), 0u);
  EXPECT_FALSE(b.ok());
}

TEST(ByteWriter, FixedBufferRefusesWhatDoesNotFit) {
  uint8_t buf[5] = {};
  plat::ByteWriter w(buf, sizeof buf);
  EXPECT_TRUE(w.U32(0x01020304));
  EXPECT_FALSE(w.U16(0xFFFF));
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(buf[4], 0);  // nothing partial written
  EXPECT_EQ(w.size(), 4u);
}

TEST(ByteWriter, VectorGrowsAndPatches) {
  std::vector<uint8_t> out = {0xEE};
  plat::ByteWriter w(out);
  w.U16(0);
  w.Bytes("ab", 2);
  // Offsets count from where the writer began, so 0xEE stays and the size, 2 + 2 = 4, lands in
  // out[1] and out[2].
  w.U16At(0, static_cast<uint16_t>(w.size()));
  w.U32Le(0x11223344);
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(out, (std::vector<uint8_t>{0xEE, 0x00, 0x04, 'a', 'b', 0x44, 0x33, 0x22, 0x11}));
  // The writer holds 8 bytes, so offset 8 is already past its end.
  EXPECT_FALSE(w.U16At(8, 1));
}

}  // namespace
