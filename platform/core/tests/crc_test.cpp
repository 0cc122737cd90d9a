#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/crc.h"
#include "tvtest/program.h"
#include "tvtest/tvtest.h"

namespace {

uint8_t Reverse8(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; i++) r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
  return r;
}

uint32_t Reverse32(uint32_t v) {
  uint32_t r = 0;
  for (int i = 0; i < 32; i++) r |= ((v >> i) & 1u) << (31 - i);
  return r;
}

// CRC-32/MPEG-2 from zlib's CRC over bytes whose bits were reversed already.
uint32_t Mpeg2ByZlib(const uint8_t* reversed, size_t size) {
  return ~Reverse32(static_cast<uint32_t>(crc32(0L, reversed, static_cast<uInt>(size))));
}

TEST(Crc, CheckValues) {
  const char* s = "123456789";
  EXPECT_EQ(plat::Crc32Mpeg2(s, 9), 0x0376E6E7u);
  EXPECT_EQ(plat::Crc32(0, s, 9), 0xCBF43926u);
  EXPECT_EQ(plat::Crc16Ccitt(s, 9), 0x31C3u);
  EXPECT_EQ(plat::Crc16Arc(s, 9), 0xBB3Du);
}

TEST(Crc, Mpeg2OverSectionWithItsCrcIsZero) {
  std::vector<uint8_t> sec = {0x00, 0xB0, 0x0D, 0x7E, 0xD0, 0xC1, 0x00, 0x00, 0x48, 0x00, 0xE1, 0xF0};
  uint32_t crc = plat::Crc32Mpeg2(sec.data(), sec.size());
  for (int i = 3; i >= 0; i--) sec.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  EXPECT_EQ(plat::Crc32Mpeg2(sec.data(), sec.size()), 0u);
}

// CRC-32/MPEG-2 is zlib's CRC over bit-reversed bytes, reversed back and inverted: an independent
// reference for every length and alignment, whole and in two pieces.
TEST(Crc, Mpeg2AgreesWithZlibOverReversedBytes) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; round++) {
    std::vector<uint8_t> buf(round < 40 ? round + 3 : rng() % 5000 + 3);
    for (auto& b : buf) b = static_cast<uint8_t>(rng());
    const size_t skew = round % 3;  // not 8-byte aligned
    const uint8_t* data = buf.data() + skew;
    const size_t size = buf.size() - skew;
    std::vector<uint8_t> reversed(size);
    for (size_t i = 0; i < size; i++) reversed[i] = Reverse8(data[i]);
    const uint32_t theirs = Mpeg2ByZlib(reversed.data(), size);
    EXPECT_EQ(plat::Crc32Mpeg2(data, size), theirs) << "size " << size;
    const size_t cut = rng() % (size + 1);
    EXPECT_EQ(plat::Crc32Mpeg2(data + cut, size - cut, plat::Crc32Mpeg2(data, cut)), theirs) << "cut " << cut;
  }
}

// Every way of taking the CRC this processor has, by name, beside the widest that the plain
// functions take.
std::vector<plat::Crc32Mpeg2Path> AvailablePaths() {
  std::vector<plat::Crc32Mpeg2Path> paths;
  for (auto path : {plat::Crc32Mpeg2Path::kTable, plat::Crc32Mpeg2Path::kFold128, plat::Crc32Mpeg2Path::kFold512})
    if (plat::Crc32Mpeg2PathAvailable(path)) paths.push_back(path);
  return paths;
}

TEST(Crc, TheTableWalkIsAlwaysAvailable) {
  EXPECT_TRUE(plat::Crc32Mpeg2PathAvailable(plat::Crc32Mpeg2Path::kTable));
  if (plat::Crc32Mpeg2PathAvailable(plat::Crc32Mpeg2Path::kFold512)) {
    EXPECT_TRUE(plat::Crc32Mpeg2PathAvailable(plat::Crc32Mpeg2Path::kFold128));
  }
}

// Every length up to a few blocks of 64 bytes and past the 512-bit fold's 256, at every alignment
// of a 16-byte load, from the standard initial value and from another, by every path the processor
// has and by the plain function: each agrees with the reference built from zlib (the table walk
// below 64 bytes, the 128-bit fold from 64 with blocks of 16 and a tail, the 512-bit one from 256).
TEST(Crc, Mpeg2AgreesWithZlibAtEveryLengthAndAlignment) {
  std::mt19937 rng(23);
  std::vector<uint8_t> buf(4096 + 16 + 3);
  for (auto& b : buf) b = static_cast<uint8_t>(rng());
  std::vector<uint8_t> reversed(buf.size());
  for (size_t i = 0; i < buf.size(); i++) reversed[i] = Reverse8(buf[i]);
  std::vector<size_t> sizes;
  for (size_t size = 0; size <= 600; size++) sizes.push_back(size);
  for (size_t size : {1023u, 1024u, 1025u, 4093u, 4096u}) sizes.push_back(size);
  const auto paths = AvailablePaths();
  for (size_t size : sizes) {
    for (size_t skew = 0; skew < 16; skew++) {
      const uint8_t* data = buf.data() + skew;
      const uint32_t theirs = Mpeg2ByZlib(reversed.data() + skew, size);
      ASSERT_EQ(plat::Crc32Mpeg2(data, size), theirs) << "size " << size << " skew " << skew;
      for (auto path : paths)
        ASSERT_EQ(plat::Crc32Mpeg2By(path, data, size), theirs)
            << "path " << static_cast<int>(path) << " size " << size << " skew " << skew;
    }
    // From another initial value: the first bytes' CRC handed on.
    if (size >= 5) {
      const uint32_t theirs = Mpeg2ByZlib(reversed.data(), size);
      const uint32_t first = plat::Crc32Mpeg2(buf.data(), 5);
      EXPECT_EQ(plat::Crc32Mpeg2(buf.data() + 5, size - 5, first), theirs) << size;
      for (auto path : paths)
        EXPECT_EQ(plat::Crc32Mpeg2By(path, buf.data() + 5, size - 5, first), theirs)
            << "path " << static_cast<int>(path) << " size " << size;
    }
  }
}

// The long paths (the 128-bit fold from 64 bytes, the 512-bit fold from 256 where the processor has
// it), by the plain function and each by name, against the table walk: the same bytes handed over in
// pieces of fewer than 64 bytes, which the table walk alone takes, and whole by name, at random
// sizes (sections and more), alignments and initial values.
TEST(Crc, Mpeg2LongPathsAgreeWithTheTableWalkInShortPieces) {
  const auto paths = AvailablePaths();
  std::mt19937 rng(41);
  std::vector<uint8_t> buf(16384 + 64);
  for (int round = 0; round < 2000; round++) {
    for (auto& b : buf) b = static_cast<uint8_t>(rng());
    const size_t size = round < 400 ? 200 + round : rng() % 16384;
    const size_t skew = rng() % 64;
    const uint32_t initial = round % 2 ? 0xFFFFFFFFu : static_cast<uint32_t>(rng());
    const uint8_t* data = buf.data() + skew;
    uint32_t by_table = initial;
    for (size_t at = 0; at < size;) {
      const size_t piece = std::min<size_t>(size - at, rng() % 63 + 1);
      by_table = plat::Crc32Mpeg2(data + at, piece, by_table);
      at += piece;
    }
    ASSERT_EQ(plat::Crc32Mpeg2(data, size, initial), by_table) << "size " << size << " skew " << skew;
    for (auto path : paths)
      ASSERT_EQ(plat::Crc32Mpeg2By(path, data, size, initial), by_table)
          << "path " << static_cast<int>(path) << " size " << size << " skew " << skew;
  }
}

// The copying CRC, by every path the processor has and by the plain function, gives what the plain
// one gives over the source, at every length of the short paths and of sections, at every alignment
// of source and destination against each other and from another initial value; the copy equals the
// source and nothing past it is written.
TEST(Crc, Mpeg2CopyAgreesWithThePlainCrcAndCopiesExactly) {
  std::mt19937 rng(53);
  std::vector<uint8_t> source(4096 + 16);
  for (auto& b : source) b = static_cast<uint8_t>(rng());
  std::vector<size_t> sizes;
  for (size_t size = 0; size <= 600; size++) sizes.push_back(size);
  for (size_t size = 1023; size <= 4096; size++) sizes.push_back(size);
  std::vector<uint8_t> destination(4096 + 16 + 64);
  using Copy = std::function<uint32_t(void*, const void*, size_t, uint32_t)>;
  std::vector<std::pair<std::string, Copy>> copies = {{"plain", [](void* d, const void* s, size_t n, uint32_t c) {
                                                         return plat::Crc32Mpeg2Copy(d, s, n, c);
                                                       }}};
  for (auto path : AvailablePaths())
    copies.emplace_back("path " + std::to_string(static_cast<int>(path)),
                        [path](void* d, const void* s, size_t n, uint32_t c) { return plat::Crc32Mpeg2CopyBy(path, d, s, n, c); });
  for (size_t size : sizes) {
    for (size_t skew = 0; skew < 16; skew++) {
      const size_t to = (skew * 7 + size) % 16;  // the destination's own alignment
      const uint8_t* from = source.data() + skew;
      const uint32_t initial = skew % 2 ? 0xFFFFFFFFu : static_cast<uint32_t>(rng());
      const uint32_t plain = plat::Crc32Mpeg2(from, size, initial);
      for (const auto& [name, copy] : copies) {
        std::fill(destination.begin(), destination.end(), 0xA5);
        ASSERT_EQ(copy(destination.data() + to, from, size, initial), plain) << name << " size " << size << " skew " << skew;
        ASSERT_TRUE(std::equal(from, from + size, destination.data() + to)) << name << " size " << size << " skew " << skew;
        ASSERT_TRUE(std::all_of(destination.begin(), destination.begin() + to, [](uint8_t b) { return b == 0xA5; }));
        ASSERT_TRUE(std::all_of(destination.begin() + to + size, destination.end(), [](uint8_t b) { return b == 0xA5; }))
            << name << " wrote past the copy, size " << size;
      }
    }
  }
  EXPECT_EQ(plat::Crc32Mpeg2Copy(nullptr, nullptr, 0), 0xFFFFFFFFu);
  for (auto path : AvailablePaths()) EXPECT_EQ(plat::Crc32Mpeg2CopyBy(path, nullptr, nullptr, 0), 0xFFFFFFFFu);
}

// A section with its CRC copied in one pass checks to 0; one spoilt bit anywhere does not.
TEST(Crc, Mpeg2CopyOfASectionWithItsCrcIsZeroUnlessABitIsSpoilt) {
  std::mt19937 rng(59);
  std::vector<uint8_t> section(4096);
  for (auto& b : section) b = static_cast<uint8_t>(rng());
  const uint32_t crc = plat::Crc32Mpeg2(section.data(), section.size() - 4);
  for (int i = 0; i < 4; i++) section[section.size() - 4 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  std::vector<uint8_t> copy(section.size());
  EXPECT_EQ(plat::Crc32Mpeg2Copy(copy.data(), section.data(), section.size()), 0u);
  for (size_t bit : {size_t{0}, size_t{7}, size_t{8 * 255 + 3}, size_t{8 * 2048}, size_t{8 * 4095 + 7}}) {
    section[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    EXPECT_NE(plat::Crc32Mpeg2Copy(copy.data(), section.data(), section.size()), 0u) << "bit " << bit;
    section[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
  }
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

// CRC-16/ARC against python3-crcmod's predefined "crc-16" over random buffers of every small length
// and a few long ones, whole and continued from a first piece.
TEST(Crc, Crc16ArcAgreesWithCrcmod) {
  const char* python = "/usr/bin/python3";
  if (access(python, X_OK) != 0) GTEST_SKIP() << "no " << python;
  std::mt19937 rng(31);
  std::vector<std::vector<uint8_t>> buffers;
  for (size_t size = 0; size <= 40; size++) buffers.emplace_back(size);
  for (size_t size : {255u, 256u, 2047u, 2048u, 4096u}) buffers.emplace_back(size);
  std::vector<std::string> argv = {python, "-c",
                                   "import sys\n"
                                   "try:\n"
                                   "    import crcmod.predefined\n"
                                   "except ImportError:\n"
                                   "    print('no crcmod'); sys.exit(0)\n"
                                   "f = crcmod.predefined.mkCrcFun('crc-16')\n"
                                   "for name in sys.argv[1:]:\n"
                                   "    print('%04x' % f(open(name, 'rb').read()))\n"};
  for (size_t i = 0; i < buffers.size(); i++) {
    for (auto& b : buffers[i]) b = static_cast<uint8_t>(rng());
    if (i % 5 == 0 && !buffers[i].empty()) buffers[i][0] = 0x10;  // the procedure's DLE
    const std::string path = tvtest::Root() + "/crc16_" + std::to_string(i);
    tvtest::WriteFile(path, buffers[i].data(), buffers[i].size());
    argv.push_back(path);
  }
  tvtest::Program py("crcmod");
  ASSERT_TRUE(py.Start(argv));
  ASSERT_TRUE(py.WaitEnd());
  ASSERT_TRUE(py.CleanExit()) << py.Output();
  const std::string out = py.Output();
  if (out.rfind("no crcmod", 0) == 0) GTEST_SKIP() << "python3-crcmod is not installed";
  std::istringstream lines(out);
  for (size_t i = 0; i < buffers.size(); i++) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << "answer " << i << " missing";
    const uint16_t theirs = static_cast<uint16_t>(std::stoul(line, nullptr, 16));
    const auto& b = buffers[i];
    EXPECT_EQ(plat::Crc16Arc(b.data(), b.size()), theirs) << "size " << b.size();
    const size_t cut = b.size() / 3;
    EXPECT_EQ(plat::Crc16Arc(b.data() + cut, b.size() - cut, plat::Crc16Arc(b.data(), cut)), theirs);
  }
}

}  // namespace
