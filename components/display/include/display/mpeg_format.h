// The decoded video format of the MPEG video path, as the second CPU publishes it: 23 big-endian
// 32-bit words (92 bytes). tagMpegFormat is the host-order copy the display side works with; the
// flags word keeps its bit layout and is read and written through the accessors.
//
//   offset  field
//   0       HSize, VSize         coded picture size
//   8       DispHsize, DispVsize display size
//   16      AspectCode           MPEG aspect_ratio_information (2 4:3, 3 16:9), signed
//   20      Framerate            MPEG frame_rate_code
//   24      flags                bit 31 progressive sequence, bit 30 first field, bits 26-29 MPEG
//                                clock code, bits 0-25 not used here
//   28      AFD                  active format description (low byte)
//   32      Par                  pixel aspect ratio, packed as TIDeviceMPEG::SetPAR takes it
//   36      two words            not used here
//   44      MPEGHTotal, MPEGVTotal  the decoder's totals
//   52      six words            not used here
//   76      PicDisplayInfo       cropping at the top, bottom, left and right
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "display/device.h"

struct tagMpegFormat {
  static constexpr size_t kWireSize = 92;
  static constexpr uint32_t kProgressiveBit = 1u << 31;
  static constexpr uint32_t kFirstFieldBit = 1u << 30;
  static constexpr unsigned kClockShift = 26;
  static constexpr uint32_t kClockMask = 0xFu << kClockShift;
  static constexpr uint32_t kLowBits = (1u << kClockShift) - 1;

  uint32_t HSize;
  uint32_t VSize;
  uint32_t DispHsize;
  uint32_t DispVsize;
  int32_t AspectCode;
  uint32_t Framerate;
  uint32_t Flags;
  uint32_t AFD;
  uint32_t Par;
  uint32_t Unused36[2];
  uint32_t MPEGHTotal;
  uint32_t MPEGVTotal;
  uint32_t Unused52[6];
  PicDisplayInfo_t PicDisplayInfo;

  uint8_t ProgressiveSeq() const { return (Flags & kProgressiveBit) ? 1 : 0; }
  uint8_t FirstField() const { return (Flags & kFirstFieldBit) ? 1 : 0; }
  uint8_t ClockFreq() const { return uint8_t((Flags & kClockMask) >> kClockShift); }
  void SetProgressiveSeq(bool on) { Flags = on ? Flags | kProgressiveBit : Flags & ~kProgressiveBit; }
  void SetFirstField(bool on) { Flags = on ? Flags | kFirstFieldBit : Flags & ~kFirstFieldBit; }
  void SetClockFreq(uint8_t code) { Flags = (Flags & ~kClockMask) | ((uint32_t(code) << kClockShift) & kClockMask); }
};
static_assert(sizeof(tagMpegFormat) == tagMpegFormat::kWireSize, "the record keeps the published layout");

// Where the video sits inside the data-broadcast screen, as the display client gives it: seven
// u16 (the first unused; then horizontal position, reference width, vertical position, reference
// height, width, height).
struct _tagWinLocation {
  uint16_t w[7];
};

// Converts the published bytes into `out`: false (and `out` untouched) for a null pointer or fewer
// than 92 bytes; bytes past the 92nd are not read.
bool ReadMpegFormat(const void* bytes, size_t length, tagMpegFormat* out);
