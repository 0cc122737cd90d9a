// The second CPU's firmware image on the PC, and where the board lets the loaders put it.
//
// The set's decoder firmware is not part of this system. The simulated board runs the firmware
// model of sim/slave_cpu.h instead, started from an image of our own format, made at build time
// (hosttools/slavefw writes <build>/board/Misc/slavefw.bin). Numbers are big-endian.
//
//   offset  length  content
//   0       4       "SLFW"
//   4       2       format, 1
//   6       2       header length, 32
//   8       4       code length C: the bytes after the header (the trailer not counted)
//   12      4       CRC-32 (zlib's) of the code
//   16      16      version text, NUL padded
//   32      C       the code: here, text naming the firmware and the routines it offers
//   32 + C  12      optional load trailer: "Load", the load address, "Addr"
//
// An image file is exactly 32 + C bytes, or 32 + C + 12 with the trailer. The loaders check the
// whole image before they write it; the firmware model checks the header and code again in memory
// before it runs (a damaged image never starts).
//
// Load windows: the memory of each slave CPU that a loader may write, [start, start + size):
//   slave 0 (the A/V decoder, "main_av_mips")   0x03800000, 8 MiB (its image is loaded at the start)
//   slave 1 (the audio CPU, "av_audio_mips")    0x03000000, 8 MiB
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

constexpr uint32_t kSlaveImageHeader = 32;
constexpr uint32_t kSlaveImageTrailer = 12;
constexpr uint32_t kSlaveFirmwareAddress = 0x03800000;

struct LoadWindow {
  uint32_t start;
  uint32_t size;
};
constexpr LoadWindow kSlaveLoadWindows[2] = {{0x03800000, 0x00800000}, {0x03000000, 0x00800000}};

// True when [address, address + length) lies inside slave `slave`'s window (sums in 64 bits).
bool InLoadWindow(int slave, uint64_t address, uint64_t length);

struct SlaveImageInfo {
  uint32_t code_length = 0;
  uint32_t crc = 0;
  std::string version;
  bool has_trailer = false;
  uint32_t load_address = 0;  // from the trailer
};

// An image of `code` with its header (and the trailer when `trailer` is set).
std::vector<uint8_t> MakeSlaveImage(const std::string& version, const std::vector<uint8_t>& code, bool trailer,
                                    uint32_t load_address);
// The code of the board's firmware image: the model's name and the routines it offers.
std::vector<uint8_t> FirmwareModelCode();

// Checks an image: magic, format, header length, code length against the bytes there are, and the
// code's CRC. `whole_file`: `size` is the whole image (it must end after the code or after a
// trailer); otherwise the image lies at the start of `size` bytes of memory. Null when the image is
// good (and `info` is filled), else what is wrong.
const char* CheckSlaveImage(const uint8_t* data, size_t size, bool whole_file, SlaveImageInfo* info);

// The load trailer of a file's bytes: true with the address when the last 12 bytes are
// "Load", address, "Addr".
bool SlaveImageTrailer(const uint8_t* data, size_t size, uint32_t* address);

}  // namespace sim
