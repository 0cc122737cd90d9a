// The video tables and the HDMI switch start-up as they stand until the picture side lands: the
// video settings records are kept as opaque records of their sizes (stored and restored byte for
// byte, zeros as their defaults) and the video slots the switch calls do nothing.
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

}  // namespace

VDLVideo_t VDLVideo = PristineVideo();
VDLVideoCfg_t VDLVideoPM = Table(PictureModes::Head());
VDLVideoCfg_t VDLVideoSM = Table(ScreenModes::Head());
VDLVideoCfg_t VDLVideoMisc = Table(VideoMisc::Head());
VDLVideoCfg_t VDLVideoMinMax = Table(ValueRanges::Head());
VDLVideoCfg_t VDLVideoWB = Table(WhiteBalance::Head());
VDLSlotTable_t VDLVideoExt = {};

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
  PictureModes::Clear();
  ScreenModes::Clear();
  VideoMisc::Clear();
  ValueRanges::Clear();
  WhiteBalance::Clear();
}

}  // namespace vdl
