// The video tables, the board GPIO table and the HDMI switch start-up as they stand until the
// picture side and the board lands: the video settings records are kept as opaque records of their
// sizes (stored and restored byte for byte, zeros as their defaults), the video slots the switch
// calls do nothing, and the board table knows the set's inputs and their sound paths.
#include <cstring>
#include <vector>

#include "vdl_internal.h"

namespace {

// A video settings record held as its bytes.
template <uint32_t kSize>
struct OpaqueRecord {
  static uint8_t bytes[kSize];
  static VDL_RESULT SetDefault(uint32_t, uint32_t, uint32_t) {
    vdl::StoreLock lock;
    std::memset(bytes, 0, kSize);
    return VDL_OK;
  }
  static VDL_RESULT LoadData(const uint8_t* buffer, uint32_t size) {
    if (size != kSize) {
      VDL_ASSERT_TEXT("LoadData", "BufIndex == Size");
      return VDL_FAILED;
    }
    vdl::StoreLock lock;
    std::memcpy(bytes, buffer, kSize);
    return VDL_OK;
  }
  static VDL_RESULT SaveData(uint8_t* buffer, uint32_t* size) {
    if (*size < kSize) {
      *size = 0;
      return VDL_OK;
    }
    vdl::StoreLock lock;
    std::memcpy(buffer, bytes, kSize);
    *size = kSize;
    return VDL_OK;
  }
  static VDL_RESULT GetSize(uint32_t* size) {
    *size = kSize;
    return VDL_OK;
  }
  static VDLCfgHead Head() { return {nullptr, SetDefault, LoadData, SaveData, GetSize}; }
  static void Clear() {
    vdl::StoreLock lock;
    std::memset(bytes, 0, kSize);
  }
};
template <uint32_t kSize>
uint8_t OpaqueRecord<kSize>::bytes[kSize];

using PictureModes = OpaqueRecord<3312>;
using ScreenModes = OpaqueRecord<2184>;
using VideoMisc = OpaqueRecord<80>;
using ValueRanges = OpaqueRecord<720>;
using WhiteBalance = OpaqueRecord<96>;

VDL_RESULT Nothing(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return VDL_OK; }

// The sound path (DAC input code) of each input the set has.
int AudioPath(uint32_t input) {
  switch (input) {
    case 112: case 113: case 154: case 155: case 601: return 2;
    case 501: case 502: case 503: return 3;
    case 351: case 352: case 353: case 401: return 5;
    case 301: case 302: case 303: case 402: return 6;
    case 451: case 551: case 552: case 553: return 7;
    case 101: case 110: case 111: return 8;
    case VDL_INPUT_NONE: return 12;
    default: return -1;
  }
}

VDL_RESULT ValidateInput(uintptr_t input, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  return AudioPath(static_cast<uint32_t>(input)) >= 0 ? VDL_OK : VDL_BAD_PARAMETER;
}

// (input, path*, channel*): the video path is the sound path's number, the channel 0.
VDL_RESULT GetVideoPathChannel(uintptr_t input, uintptr_t path, uintptr_t channel, uintptr_t, uintptr_t) {
  const int code = AudioPath(static_cast<uint32_t>(input));
  if (code < 0 || !path || !channel) return VDL_BAD_PARAMETER;
  *reinterpret_cast<uint32_t*>(path) = static_cast<uint32_t>(code);
  *reinterpret_cast<uint32_t*>(channel) = 0;
  return VDL_OK;
}

// (output, input, code*)
VDL_RESULT GetAudioPathChannel(uintptr_t, uintptr_t input, uintptr_t code, uintptr_t, uintptr_t) {
  const int path = AudioPath(static_cast<uint32_t>(input));
  if (path < 0 || !code) return VDL_BAD_PARAMETER;
  *reinterpret_cast<uint32_t*>(code) = static_cast<uint32_t>(path);
  return VDL_OK;
}

VDLVideoCfg_t Table(VDLCfgHead head) {
  VDLVideoCfg_t t = {};
  t.Head = head;
  return t;
}

VDLVideo_t PristineVideo() {
  VDLVideo_t v = {};
  v.Init = Nothing;
  v.ApplySetting = Nothing;
  v.SetInput = Nothing;
  v.SwapDisplay = Nothing;
  return v;
}

VDLSlotTable_t PristineGpio() {
  VDLSlotTable_t g = {};
  g.Slot[0] = Nothing;
  g.Slot[1] = GetVideoPathChannel;
  g.Slot[2] = GetAudioPathChannel;
  g.Slot[3] = Nothing;
  g.Slot[4] = Nothing;
  g.Slot[5] = ValidateInput;
  g.Slot[8] = Nothing;
  return g;
}

}  // namespace

VDLVideo_t VDLVideo = PristineVideo();
VDLVideoCfg_t VDLVideoPM = Table(PictureModes::Head());
VDLVideoCfg_t VDLVideoSM = Table(ScreenModes::Head());
VDLVideoCfg_t VDLVideoMisc = Table(VideoMisc::Head());
VDLVideoCfg_t VDLVideoMinMax = Table(ValueRanges::Head());
VDLVideoCfg_t VDLVideoWB = Table(WhiteBalance::Head());
VDLSlotTable_t VDLVideoExt = {};
VDLSlotTable_t VDLGPIO = PristineGpio();

extern "C" VDL_RESULT HDMISwtich_Init(void) { return VDL_OK; }

namespace vdl {

void ResetBoardPlaceholders() {
  VDLVideo = PristineVideo();
  VDLVideoPM = Table(PictureModes::Head());
  VDLVideoSM = Table(ScreenModes::Head());
  VDLVideoMisc = Table(VideoMisc::Head());
  VDLVideoMinMax = Table(ValueRanges::Head());
  VDLVideoWB = Table(WhiteBalance::Head());
  VDLVideoExt = VDLSlotTable_t{};
  VDLGPIO = PristineGpio();
  PictureModes::Clear();
  ScreenModes::Clear();
  VideoMisc::Clear();
  ValueRanges::Clear();
  WhiteBalance::Clear();
}

}  // namespace vdl
