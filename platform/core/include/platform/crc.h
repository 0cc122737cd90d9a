// The CRCs of the system, in one place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

// CRC-32/MPEG-2 of sections (polynomial 0x04C11DB7, not reflected, initial 0xFFFFFFFF, no final
// xor). Over a whole section including its CRC field the result is 0. Check value 0x0376E6E7.
uint32_t Crc32Mpeg2(const void* data, size_t size, uint32_t crc = 0xFFFFFFFFu);

// Copies `size` bytes from `source` to `destination` (which do not overlap) and gives their
// CRC-32/MPEG-2 as Crc32Mpeg2(source, size, crc) does, in one pass over the bytes: for a section
// that is checked as it is copied into place.
uint32_t Crc32Mpeg2Copy(void* destination, const void* source, size_t size, uint32_t crc = 0xFFFFFFFFu);

// The ways of taking CRC-32/MPEG-2, widest last: the table walk (any processor), the 128-bit
// carry-less fold (PCLMULQDQ, from 64 bytes) and the 512-bit one (VPCLMULQDQ with AVX-512, from 256
// bytes). The two functions above take the widest the processor has; these take the one named, or
// the widest narrower one the processor has, so that a test or a benchmark compares them all on one
// machine. Shorter pieces than a fold takes go the narrower way in any case.
enum class Crc32Mpeg2Path { kTable, kFold128, kFold512 };
bool Crc32Mpeg2PathAvailable(Crc32Mpeg2Path path);
uint32_t Crc32Mpeg2By(Crc32Mpeg2Path path, const void* data, size_t size, uint32_t crc = 0xFFFFFFFFu);
uint32_t Crc32Mpeg2CopyBy(Crc32Mpeg2Path path, void* destination, const void* source, size_t size,
                          uint32_t crc = 0xFFFFFFFFu);

// The standard reflected CRC-32 (zlib's crc32), with zlib's calling convention: start with crc = 0
// and pass the previous result to continue. Check value 0xCBF43926. (The trailer of the base
// library's stored files is the complement of this value.)
uint32_t Crc32(uint32_t crc, const void* data, size_t size);

// CRC-16/CCITT as caption data groups use it (polynomial 0x1021, not reflected, initial 0, no final
// xor; also known as CRC-16/XMODEM). Over a data group including its CRC the result is 0.
uint16_t Crc16Ccitt(const void* data, size_t size, uint16_t crc = 0);

// CRC-16/ARC, the check code of the modem's basic procedure (polynomial 0x8005 reflected, 0xA001;
// initial 0, no final xor). Check value 0xBB3D. Pass the previous result to continue.
uint16_t Crc16Arc(const void* data, size_t size, uint16_t crc = 0);

}  // namespace plat
