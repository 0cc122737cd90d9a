// White balance: red, green and blue gains and offsets of the panel for each video group, and
// the corrections the cool and warm colour temperatures add, turned into the video processor's
// colour-adjust registers. The record of /etc/arib/VDL_WhiteBalanceSetting (96 bytes,
// big-endian 16-bit values): groups 0-5 (R, G, B gain, R, G, B offset each), then the warm and the
// cool corrections.
#include <cstdio>

#include "VDLVideo.h"
#include "vdl_display_client.h"
#include "vdl_video_record.h"

namespace {

const char kSource[] = "Src/VDL_WB";
constexpr uint32_t kFields = 6, kWarm = 6, kCool = 7, kCoolTemp = 0, kNormalTemp = 1, kWarmTemp = 2;
vdl::VideoRecord<8 * kFields * 2> record;

int32_t cur_group = -1;  // window 0's group the values are applied from; -1 none yet
uint32_t colour_temp = kNormalTemp;
uint32_t panel_index = 0;

uint32_t At(uint32_t set, uint32_t field) { return (set * kFields + field) * 2; }
int16_t Get(uint32_t set, uint32_t field) { return static_cast<int16_t>(record.U16(At(set, field))); }
void Put(uint32_t set, uint32_t field, int32_t v) { record.SetU16(At(set, field), static_cast<uint16_t>(v)); }

// The corrections the set starts with, until a record is restored; `start`: at program start.
bool StartCorrections(bool start) {
  const int16_t cool[kFields] = {-4, 0, 8, 0, 0, 0}, warm[kFields] = {4, 0, -19, 1, 0, 1};
  for (uint32_t f = 0; f < kFields; f++) {
    if (start) {
      record.StartU16(At(kCool, f), static_cast<uint16_t>(cool[f]));
      record.StartU16(At(kWarm, f), static_cast<uint16_t>(warm[f]));
    } else {
      Put(kCool, f, cool[f]);
      Put(kWarm, f, warm[f]);
    }
  }
  return true;
}
[[maybe_unused]] const bool started = StartCorrections(true);

// The set a setter or getter acts on: the group's values at the normal temperature, else the
// temperature's corrections; false (after the assertion) before a group is applied.
bool Target(const char* routine, uint32_t* set) {
  vdl::StoreLock lock;
  if (cur_group < 0) {
    VDL_ASSERT_TEXT(routine, "pCurWB != ((void *)0)");
    return false;
  }
  *set = colour_temp == kCoolTemp ? kCool : colour_temp == kWarmTemp ? kWarm : static_cast<uint32_t>(cur_group);
  return true;
}

uint16_t GainRegister(int32_t g) {
  if (g < 1) g = 0;
  if (g > 255) g = 255;
  return static_cast<uint16_t>((511 * g + 127) / 255);
}

uint16_t OffsetRegister(int32_t o) {
  if (o < -127) return 512;
  if (o > 127) return 511;
  if (o >= 0) return static_cast<uint16_t>((511 * o + 63) / 127);
  return static_cast<uint16_t>(((511 * o + 65472) >> 7) + 512);
}

// One set of defaults: "Gain" and "Offset", three big-endian 16-bit values each.
bool LoadSet(void* item, uint32_t set) {
  const uint8_t* gain = vdl::DefaultsLeaf(item, "Gain", 6);
  const uint8_t* offset = vdl::DefaultsLeaf(item, "Offset", 6);
  if (!gain || !offset) return false;
  vdl::StoreLock lock;
  for (uint32_t i = 0; i < 3; i++) {
    Put(set, i, static_cast<int16_t>(plat::LoadBe16(gain + 2 * i)));
    Put(set, 3 + i, static_cast<int16_t>(plat::LoadBe16(offset + 2 * i)));
  }
  return true;
}

VDL_RESULT Init(void* panel) { return WB_Init(static_cast<const uint32_t*>(panel)); }
// What each value may hold when read: gains and offsets, of the groups and of the two corrections,
// within -255 to 255, the values the factory menus can set (the registers take 0-255 gains, 128
// unity, and -127-127 offsets; a group value and its correction are summed in 16 bits). Without
// defaults a group's gain falls back to unity, every other value to 0.
constexpr uint32_t kSetBytes = 2 * kFields;
const vdl::VideoField kRanges[] = {
    // name, at, count, stride, width, signed, low, high, bits, unset, fallback
    {"R gain", 0, 6, kSetBytes, 2, true, -255, 255, 0, vdl::kNoUnset, 128},
    {"G gain", 2, 6, kSetBytes, 2, true, -255, 255, 0, vdl::kNoUnset, 128},
    {"B gain", 4, 6, kSetBytes, 2, true, -255, 255, 0, vdl::kNoUnset, 128},
    {"R offset", 6, 6, kSetBytes, 2, true, -255, 255, 0, vdl::kNoUnset, 0},
    {"G offset", 8, 6, kSetBytes, 2, true, -255, 255, 0, vdl::kNoUnset, 0},
    {"B offset", 10, 6, kSetBytes, 2, true, -255, 255, 0, vdl::kNoUnset, 0},
    {"warm correction", kWarm * kSetBytes, kFields, 2, 2, true, -255, 255, 0, vdl::kNoUnset, 0},
    {"cool correction", kCool * kSetBytes, kFields, 2, 2, true, -255, 255, 0, vdl::kNoUnset, 0},
};
const vdl::VideoChecks kChecks = {VDL_CFG_ID_WHITE_BALANCE, kSource, kRanges, sizeof kRanges / sizeof kRanges[0],
                                  WB_SetDefault};

VDL_RESULT Load(const uint8_t* buffer, uint32_t size) {
  return record.Load(buffer, size, "WB_LoadData", "BufIndex == Size", kChecks);
}
VDL_RESULT Save(uint8_t* buffer, uint32_t* size) {
  std::puts("WB_LoadData!!");
  return record.Save(buffer, size);
}
VDL_RESULT Size(uint32_t* size) { return record.Size(size); }

template <uint32_t kField>
VDL_RESULT SetField(int32_t value) {
  return WB_SetValue(kField, value);
}
template <uint32_t kField>
VDL_RESULT GetField(int32_t* value) {
  return WB_GetValue(kField, value);
}

VDLVideoCfg_t Pristine() {
  using vdl::Slot;
  VDLVideoCfg_t t = {};
  t.Head = {Init, WB_SetDefault, Load, Save, Size};
  VDLSlot slots[] = {Slot<SetField<0>>, Slot<GetField<0>>, Slot<SetField<1>>, Slot<GetField<1>>, Slot<SetField<2>>,
                     Slot<GetField<2>>, Slot<SetField<3>>, Slot<GetField<3>>, Slot<SetField<4>>, Slot<GetField<4>>,
                     Slot<SetField<5>>, Slot<GetField<5>>, Slot<WB_Select>,   Slot<WB_SetPanel>};
  for (size_t i = 0; i < sizeof slots / sizeof slots[0]; i++) t.Slot[i] = slots[i];
  return t;
}

}  // namespace

VDLVideoCfg_t VDLVideoWB = Pristine();

extern "C" {

VDL_RESULT WB_Init(const uint32_t* panel) {
  if (panel) panel_index = *panel;
  return VDL_OK;
}

VDL_RESULT WB_ValueMapping(void) {
  int32_t v[kFields];
  {
    vdl::StoreLock lock;
    if (cur_group < 0) {
      VDL_ASSERT_TEXT("WB_ValueMapping", "pCurWB != ((void *)0)");
      return VDL_FAILED;
    }
    for (uint32_t f = 0; f < kFields; f++) {
      int32_t x = Get(static_cast<uint32_t>(cur_group), f);
      if (colour_temp == kCoolTemp) x = static_cast<int16_t>(x + Get(kCool, f));
      if (colour_temp == kWarmTemp) x = static_cast<int16_t>(x + Get(kWarm, f));
      v[f] = x;
    }
  }
  const uint16_t r = GainRegister(v[0]), g = GainRegister(v[1]), b = GainRegister(v[2]);
  const uint16_t ro = OffsetRegister(v[3]), go = OffsetRegister(v[4]), bo = OffsetRegister(v[5]);
  const uint8_t bytes[8] = {
      static_cast<uint8_t>(((r >> 8) & 1) << 2 | ((g >> 8) & 1) << 1 | ((b >> 8) & 1)),
      static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
      static_cast<uint8_t>(((ro >> 8) & 3) << 4 | ((go >> 8) & 3) << 2 | ((bo >> 8) & 3)),
      static_cast<uint8_t>(ro), static_cast<uint8_t>(go), static_cast<uint8_t>(bo),
  };
  VexoSetColorAdjust(gSockfd, 0, bytes);
  return VDL_OK;
}

VDL_RESULT WB_Select(uint32_t temp) {
  const int32_t group = vdl::VideoGroup(VDL_MAIN_WIN);
  {
    vdl::StoreLock lock;
    cur_group = -1;
    if (group == -1) return VDL_FAILED;
    if (group == 7) return VDL_OK;
    cur_group = group;
    colour_temp = temp;
  }
  return WB_ValueMapping();
}

VDL_RESULT WB_SetValue(uint32_t field, int32_t value) {
  uint32_t set;
  if (field >= kFields) return VDL_BAD_PARAMETER;
  if (!Target("WB_SetValue", &set)) return VDL_FAILED;
  const bool correction = set == kCool || set == kWarm;
  const int32_t lo = field < 3 ? (correction ? -254 : 0) : -128, hi = field < 3 ? 255 : 127;
  Put(set, field, value < lo ? lo : value > hi ? hi : value);
  WB_ValueMapping();
  VDL_CFG_SaveSingleInfo(VDL_CFG_ID_WHITE_BALANCE);
  return VDL_OK;
}

VDL_RESULT WB_GetValue(uint32_t field, int32_t* value) {
  uint32_t set;
  if (!value) return VDL_NULL_POINTER;
  if (field >= kFields) return VDL_BAD_PARAMETER;
  if (!Target("WB_GetValue", &set)) return VDL_FAILED;
  *value = Get(set, field);
  return VDL_OK;
}

VDL_RESULT WB_SetPanel(uint32_t panel) {
  panel_index = panel;
  WB_SetDefault(3, 0, 0);
  VDL_CFG_SaveSingleInfo(VDL_CFG_ID_WHITE_BALANCE);
  VDL_CFG_SaveAllInfo();
  return VDL_OK;
}

VDL_RESULT WB_SetDefault(uint32_t mode, uint32_t, uint32_t) {
  if (mode != 0 && mode != 3 && mode != 4) return VDL_OK;
  int32_t only = -1;
  if (mode == 4) {
    only = vdl::VideoGroup(VDL_MAIN_WIN);
    if (only < 0 || only > 5) return VDL_OK;
  }
  char name[16];
  std::snprintf(name, sizeof name, "%s%u", "Panel", panel_index + 1);
  void* wb = Corv_Util_DM_GetItem(Corv_Util_DM_GetItem(Corv_Util_DM_GetItem(VDL_CFG_GetDftSettingBuf(0, 0, 0), "Video"),
                                                       "WhiteBalance"),
                                  name);
  if (!wb) {
    VDL_ASSERT_TEXT("WB_SetDefault", "pWB != ((void *)0)");
    return VDL_FAILED;
  }
  for (uint32_t g = 0; g < 6; g++) {
    if (only >= 0 && g != static_cast<uint32_t>(only)) continue;
    if (!LoadSet(Corv_Util_DM_GetItem(wb, vdl::kVideoGroupNames[g]), g)) {
      VDL_ASSERT_TEXT("WB_SetPathDefault", "pInput != ((void *)0)");
      return VDL_FAILED;
    }
  }
  if (mode == 4) return VDL_OK;
  if (!LoadSet(Corv_Util_DM_GetItem(wb, "WARM"), kWarm) || !LoadSet(Corv_Util_DM_GetItem(wb, "COLD"), kCool)) {
    VDL_ASSERT_TEXT("WB_SetDefault", "pData != ((void *)0)");
    return VDL_FAILED;
  }
  return VDL_OK;
}

}  // extern "C"

namespace vdl {

void ResetWhiteBalance() {
  VDLVideoWB = Pristine();
  record.Clear();
  StartCorrections(false);
  StoreLock lock;
  cur_group = -1;
  colour_temp = kNormalTemp;
  panel_index = 0;
}

}  // namespace vdl
