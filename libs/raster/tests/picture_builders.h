// Pictures built from readable tables for the decoder tests and the fuzz seeds, an in-memory file
// reader and a clock that never waits. No test framework here: the fuzz targets link it too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "raster/image_decoder.h"

namespace rt {

std::vector<uint8_t> Ppm(int width, int height, const std::vector<uint8_t>& rgb);

// ------------------------------------------------------------------ picture builders

// PNG with every sample given (channels by colour type, values up to 2^depth - 1); palette entries
// are RGB triples; `trns` the raw tRNS chunk (empty: none).
struct PngSpec {
  int width = 0, height = 0, colorType = 2, bitDepth = 8;
  bool interlace = false;
  std::vector<uint8_t> palette;
  std::vector<uint8_t> trns;
  std::vector<uint16_t> samples;  // row-major, channel-interleaved; missing samples are 0
  bool headerOnly = false;        // one filter byte of data, whatever the size (for header tests)
};
std::vector<uint8_t> PngFile(const PngSpec& desc);
int PngChannels(int colorType);

// BMP laid out as given: info header of `headerSize` bytes (12 OS/2, 40, or 108 with masks),
// masks after a 40-byte header when `masks` is not empty, the palette (entry bytes as given), then
// `pixels` (already in file order: bottom-up padded rows, or a run-length stream).
struct BmpDescription {
  int headerSize = 40;
  int32_t width = 0, height = 0;
  int bits = 24;
  uint32_t compression = 0;
  uint32_t clrUsed = 0;
  std::vector<uint32_t> masks;  // red, green, blue (and alpha)
  std::vector<uint8_t> palette;
  std::vector<uint8_t> pixels;
  int64_t offBits = -1;  // -1: right after the palette
};
std::vector<uint8_t> BmpFile(const BmpDescription& desc);
// Packs rows of values (top-down, one value a pixel) into bottom-up rows of `bits` per pixel,
// padded to 4 bytes. 16 and 32 bits store the value little-endian; 24 bits store blue, green, red
// from a 0xRRGGBB value.
std::vector<uint8_t> PackBmpRows(int bits, int width, const std::vector<std::vector<uint32_t>>& rows);

struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlace = false;
  std::vector<uint8_t> palette;  // local colour map (RGB triples); empty: none
  std::vector<uint8_t> pixels;   // indices, row-major in picture order
  int delay = -1;                // hundredths; -1: no graphic control block
  int disposal = 0;
  int transparent = -1;
};
struct GifSpec {
  int width = 0, height = 0, background = 0;
  std::vector<uint8_t> palette;  // global colour map; empty: none
  int loops = -1;                // NETSCAPE loop count; -1: none
  std::vector<GifFrame> frames;
};
std::vector<uint8_t> GifFile(const GifSpec& desc);

// A reader record whose open ignores the name and reads `bytes` (a memory stream; the other
// entries are the standard ones). The bytes must outlive every open.
ImageReader MemoryReader(const std::vector<uint8_t>* bytes);

// A JPEG of an RGB (or, with 1 component, grey) picture made with libjpeg's compressor (quality 90).
std::vector<uint8_t> JpegFile(int width, int height, const std::vector<uint8_t>& rgb, bool progressive,
                              int components = 3);

// An EXIF APP1 segment (from its marker) whose IFD0 links to IFD1 describing `thumbnail`, stored
// right after the directories, in Motorola ("MM") or Intel ("II") order. `firstIfd` is the offset
// of IFD0 from the TIFF header.
std::vector<uint8_t> ExifSegment(bool motorola, const std::vector<uint8_t>& thumbnail, uint32_t firstIfd = 8);
// Inserts a segment right after a JPEG's start-of-image marker.
std::vector<uint8_t> WithSegment(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& segment);

// A clock whose every wait ends at once at its deadline (animations play without sleeping, each
// frame drawn when its predecessor's time ran out); the sleeps asked for are kept.
class InstantClock : public plat::Clock {
 public:
  uint64_t MonotonicNs() override { return now_; }
  int64_t WallNs() override { return int64_t(now_); }
  void SetWallNs(int64_t) override {}
  plat::WaitResult Wait(plat::WaitPoint&, uint64_t, uint64_t deadline_ns) override;
  std::vector<uint64_t> sleeps_ms;

 private:
  uint64_t now_ = 0;
};

}  // namespace rt
