// Decodable-format check of a newly started video (H.264 sequence parameter set, MPEG-4 part 2
// video object layer header) and the time-stamp conversion to the 27 MHz count.
#include <cstdio>
#include <mutex>

#include "platform/bytes.h"
#include "streamhub_internal.h"

namespace streamhub {

namespace {

const int kCannotTell = 2;

std::mutex g_window_mutex;
bool g_window_open = true;  // open at load
int g_window_calls = 0;

// Shifts bytes in after a first 32-bit read until `match` accepts the last four bytes.
template <typename Match>
bool FindStartCode(plat::ByteReader& r, uint32_t* code, Match match) {
  uint32_t v = r.U32();
  if (!r.ok()) return false;
  while (!match(v)) {
    if (r.remaining() == 0) return false;
    v = (v << 8) | r.U8();
  }
  *code = v;
  return true;
}

int CheckH264(const uint8_t* data, uint32_t length) {
  if (length == 0) return kCannotTell;
  plat::ByteReader r(data, length);
  uint32_t code = 0;
  // A start code and a NAL unit of type 7 (sequence parameter set), whatever its reference bits.
  if (!FindStartCode(r, &code, [](uint32_t v) { return (v & ~0xE0u) == 0x107; })) return kCannotTell;
  const uint8_t profile = r.U8();
  r.Skip(1);  // constraint flags
  const uint8_t level = r.U8();
  if (!r.ok()) return kCannotTell;
  std::printf("profile_idc = %d, level_idc = %d\n", profile, level);
  switch (profile) {
    case 66: case 77: case 88: case 100: return level < 42 ? 1 : 0;
    case 110: case 122: case 144: return 0;
    default: return -1;
  }
}

// Bits needed for the values 0 .. resolution - 1 (at least 1), as vop_time_increment is coded.
unsigned TimeIncrementBits(uint32_t resolution) {
  if (resolution == 0) return 0;
  unsigned bits = 1;
  while (bits < 16 && (resolution - 1) >> bits) bits++;
  return bits;
}

int CheckMpeg4(const uint8_t* data, uint32_t length) {
  plat::ByteReader r(data, length);
  uint32_t code = 0;
  if (!FindStartCode(r, &code, [](uint32_t v) { return v >= 0x120 && v <= 0x12F; })) return kCannotTell;
  std::printf("video_object_layer_start_code = %x\n", code);
  plat::BitReader b(r.current(), r.remaining());
  b.Bits(1);  // random_accessible_vol
  const uint32_t type = b.Bits(8);
  std::printf("video_object_type_indicator = %x\n", type);
  if (!b.ok()) return kCannotTell;
  if (type > 18) {
    std::puts("invalid video_object_type_indicator");
    return kCannotTell;
  }
  const bool identifier = b.Flag();
  uint32_t verid = 0;
  if (identifier) {
    verid = b.Bits(4);
    b.Bits(3);  // priority
    std::printf("video_object_layer_verid = %x\n", verid);
  }
  if (b.Bits(4) == 15) b.SkipBits(16);  // extended pixel aspect ratio
  if (b.Flag()) {                       // vol_control_parameters
    b.Bits(2);                          // chroma_format
    b.Bits(1);                          // low_delay
    if (b.Flag()) b.SkipBits(16 + 16 + 16 + 15 + 16);  // vbv_parameters with their markers
  }
  const uint32_t shape = b.Bits(2);
  std::printf("video_object_layer_shape = %x\n", shape);
  if (shape == 3) b.Bits(4);
  b.Bits(1);  // marker
  const uint32_t resolution = b.Bits(16);
  b.Bits(1);  // marker
  std::printf("vop_time_increment_resolution = %u\n", resolution);
  if (b.Flag()) b.SkipBits(TimeIncrementBits(resolution));  // fixed_vop_time_increment
  if (shape == 0) {
    b.Bits(1);
    const uint32_t width = b.Bits(13);
    b.Bits(1);
    const uint32_t height = b.Bits(13);
    b.Bits(1);
    std::printf("video_object_layer_width = %u, height = %u\n", width, height);
  }
  if (!b.ok()) return kCannotTell;
  if (shape == 2) return 0;  // binary only
  b.Bits(1);                 // interlaced
  b.Bits(1);                 // obmc_disable
  // sprite_enable: one bit in a layer of verid 1 (no global motion compensation there), else two.
  const uint32_t sprite = b.Bits(identifier && verid == 1 ? 1 : 2);
  if (!b.ok()) return kCannotTell;
  if (sprite == 2) {
    std::printf("\n Global Motion Compensation position %x\n",
                static_cast<unsigned>(length - r.remaining() + (r.remaining() * 8 - b.BitsLeft()) / 8));
    return 0;
  }
  return 1;
}

}  // namespace

void OpenFormatWindow() {
  std::lock_guard<std::mutex> lock(g_window_mutex);
  g_window_open = true;
  g_window_calls = 0;
}

}  // namespace streamhub

extern "C" {

int Corv_Streamhub_FormatSupport(const uint8_t* data, uint32_t length, int codec) {
  {
    std::lock_guard<std::mutex> lock(streamhub::g_window_mutex);
    if (!streamhub::g_window_open) return streamhub::kCannotTell;
    if (streamhub::g_window_calls >= 4) streamhub::g_window_open = false;  // the last call carried out
    streamhub::g_window_calls++;
  }
  if (!data) return streamhub::kCannotTell;
  if (codec != 0 && codec != 3) return 1;
  const int result = codec == 0 ? streamhub::CheckH264(data, length) : streamhub::CheckMpeg4(data, length);
  if (result != streamhub::kCannotTell) {
    std::lock_guard<std::mutex> lock(streamhub::g_window_mutex);
    streamhub::g_window_open = false;
  }
  return result;
}

int Corv_PCR_GetPTS_27MBase(const uint8_t* bytes, uint32_t* out) {
  if (!bytes || !out) return 1;
  uint64_t stamp = 0;
  for (int i = 4; i >= 0; i--) stamp = (stamp << 8) | bytes[i];
  stamp &= (uint64_t(1) << 33) - 1;
  const uint64_t count = stamp * 300;
  out[0] = static_cast<uint32_t>(count >> 32);
  out[1] = static_cast<uint32_t>(count);
  return 0;
}

}  // extern "C"
