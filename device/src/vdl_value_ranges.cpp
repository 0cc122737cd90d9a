// Picture value ranges: for each video group and picture item five register values (menu 0, 25,
// 50, 75, 100; the conversions use 0, 50 and 100) that turn the menu's 0-100 into what the video
// processor takes and back, and the panel type the defaults are chosen by. The table is the record
// of /etc/arib/VDL_VideoMinMax: 6 groups x 6 items x 5 signed words, big-endian (720 bytes).
#include <cstdio>

#include "VDLVideo.h"
#include "platform/paths.h"
#include "vdl_video_record.h"

namespace {

const char kSource[] = "Src/VDL_VideoMinMax";

constexpr uint32_t kGroups = 6, kValues = 5;
vdl::VideoRecord<kGroups * VDL_RANGE_ITEMS * kValues * 4> record;

// The group whose range each window converts with.
int32_t current[2] = {0, 0};
uint32_t panel_index = 0;     // names the defaults item; set by the start and the factory
uint32_t reported_panel = 0;  // what the set's stores report (GetPanelTypeID)

// Sign-bit position of each item's register value; -1: none.
const int kSignBit[VDL_RANGE_ITEMS] = {11, 9, -1, 9, 7, 7};
// The defaults item of each item (the backlight's range is the panel's, below).
const char* const kItemNames[VDL_RANGE_ITEMS] = {"Contrast", "Brightness", "Color", "Hue", "Sharpness", nullptr};

uint32_t At(uint32_t group, uint32_t item, uint32_t value) { return ((group * VDL_RANGE_ITEMS + item) * kValues + value) * 4; }

int32_t Value(uint32_t group, uint32_t item, uint32_t value) {
  return static_cast<int32_t>(record.U32(At(group, item, value)));
}
void SetValue(uint32_t group, uint32_t item, uint32_t value, int32_t v) {
  record.SetU32(At(group, item, value), static_cast<uint32_t>(v));
}

struct Range {
  int16_t lo, mid, hi;
};

// The range a window converts `item` with; the PC input has fixed contrast and brightness ranges.
bool RangeOf(uint32_t item, uint32_t window, Range* r) {
  if (window > VDL_SUB_WIN || item >= VDL_RANGE_ITEMS) return false;
  if (VDL_Comm_GetInputID(window) == 451) {
    if (item == VDL_RANGE_CONTRAST) {
      *r = {0, 127, 255};
      return true;
    }
    if (item == VDL_RANGE_BRIGHTNESS) {
      *r = {-256, 0, 256};
      return true;
    }
  }
  vdl::StoreLock lock;
  const uint32_t group = static_cast<uint32_t>(current[window]);
  *r = {static_cast<int16_t>(Value(group, item, 0)), static_cast<int16_t>(Value(group, item, 2)),
        static_cast<int16_t>(Value(group, item, 4))};
  return true;
}

// The backlight range of a panel type.
void BacklightOf(uint32_t panel, int32_t out[kValues]) {
  static const int32_t k0[] = {70, 45, 80, 80, 100}, k3[] = {20, 45, 30, 80, 100}, k4[] = {25, 45, 35, 80, 100},
                       k5[] = {40, 45, 55, 80, 100}, kOther[] = {50, 45, 74, 80, 100};
  const int32_t* v = kOther;
  switch (panel) {
    case 0: v = k0; break;
    case 3: v = k3; break;
    case 4: case 6: case 7: v = k4; break;
    case 5: v = k5; break;
    default: break;
  }
  for (uint32_t i = 0; i < kValues; i++) out[i] = v[i];
}

// Loads one group's ranges from the panel's defaults item; the backlight's from `backlight_panel`.
VDL_RESULT LoadGroup(void* panel, uint32_t group, uint32_t backlight_panel) {
  void* input = Corv_Util_DM_GetItem(panel, vdl::kVideoGroupNames[group]);
  if (!input) {
    VDL_ASSERT_TEXT("VideoMinMax_SetPathDefault", "pInput != ((void *)0)");
    return VDL_FAILED;
  }
  int32_t values[VDL_RANGE_ITEMS][kValues] = {};
  for (uint32_t item = 0; item < VDL_RANGE_BACKLIGHT; item++) {
    const uint8_t* p = vdl::DefaultsLeaf(input, kItemNames[item], 2 * kValues);
    if (!p) {
      VDL_ASSERT_TEXT("VideoMinMax_SetPathDefault", "pInput != ((void *)0)");
      return VDL_FAILED;
    }
    for (uint32_t v = 0; v < kValues; v++) values[item][v] = static_cast<int16_t>(plat::LoadBe16(p + 2 * v));
  }
  BacklightOf(backlight_panel, values[VDL_RANGE_BACKLIGHT]);
  vdl::StoreLock lock;
  for (uint32_t item = 0; item < VDL_RANGE_ITEMS; item++)
    for (uint32_t v = 0; v < kValues; v++) SetValue(group, item, v, values[item][v]);
  return VDL_OK;
}

void* PanelDefaults() {
  void* video = Corv_Util_DM_GetItem(VDL_CFG_GetDftSettingBuf(0, 0, 0), "Video");
  char name[16];
  std::snprintf(name, sizeof name, "%s%u", "Panel", panel_index + 1);
  return Corv_Util_DM_GetItem(Corv_Util_DM_GetItem(video, "VideoMinMax"), name);
}

// Group 8 stands for the main window's group; a group that is no table row is refused.
bool ResolveGroup(int32_t group, uint32_t* row) {
  if (group == 8) group = vdl::VideoGroup(VDL_MAIN_WIN);
  if (group < 0 || group >= static_cast<int32_t>(kGroups)) return false;
  *row = static_cast<uint32_t>(group);
  return true;
}

VDL_RESULT Init(void* panel) { return VideoMinMax_Init(static_cast<const uint32_t*>(panel)); }
// Every value is a word holding a signed 16-bit register value.
const vdl::VideoField kRanges[] = {
    // name, at, count, stride, width, signed, low, high, bits, unset, fallback
    {"range value", 0, kGroups * VDL_RANGE_ITEMS * kValues, 4, 4, true, -32768, 32767, 0, vdl::kNoUnset, 0},
};
const vdl::VideoChecks kChecks = {VDL_CFG_ID_VIDEO_MIN_MAX, kSource, kRanges, sizeof kRanges / sizeof kRanges[0],
                                  VideoMinMax_SetDefault};

VDL_RESULT Load(const uint8_t* buffer, uint32_t size) {
  return record.Load(buffer, size, "VideoMinMax_LoadData", "Size == BufIndex", kChecks);
}
VDL_RESULT Save(uint8_t* buffer, uint32_t* size) { return record.Save(buffer, size); }
VDL_RESULT Size(uint32_t* size) { return record.Size(size); }

template <uint32_t kItem>
VDL_RESULT GetRange(int32_t group, int32_t* values) {
  return VideoMinMax_GetRange(kItem, group, values);
}
template <uint32_t kItem>
VDL_RESULT SetRange(int32_t group, const int32_t* values) {
  return VideoMinMax_SetRange(kItem, group, values);
}
template <uint32_t kItem>
VDL_RESULT MenuToReg(uint32_t window, uint32_t menu) {
  return VideoMinMax_MenuToReg(kItem, window, menu);
}
template <uint32_t kItem>
VDL_RESULT RegToMenu(uint32_t window, uint32_t reg) {
  return VideoMinMax_RegToMenu(kItem, window, reg);
}

VDLVideoCfg_t Pristine() {
  using vdl::Slot;
  VDLVideoCfg_t t = {};
  t.Head = {Init, VideoMinMax_SetDefault, Load, Save, Size};
  VDLSlot slots[] = {
      Slot<GetRange<VDL_RANGE_CONTRAST>>,   Slot<SetRange<VDL_RANGE_CONTRAST>>,
      Slot<GetRange<VDL_RANGE_BRIGHTNESS>>, Slot<SetRange<VDL_RANGE_BRIGHTNESS>>,
      Slot<GetRange<VDL_RANGE_SATURATION>>, Slot<SetRange<VDL_RANGE_SATURATION>>,
      Slot<GetRange<VDL_RANGE_SHARPNESS>>,  Slot<SetRange<VDL_RANGE_SHARPNESS>>,
      Slot<GetRange<VDL_RANGE_HUE>>,        Slot<SetRange<VDL_RANGE_HUE>>,
      Slot<GetRange<VDL_RANGE_BACKLIGHT>>,  Slot<SetRange<VDL_RANGE_BACKLIGHT>>,
      Slot<MenuToReg<VDL_RANGE_BRIGHTNESS>>, Slot<MenuToReg<VDL_RANGE_CONTRAST>>, Slot<MenuToReg<VDL_RANGE_HUE>>,
      Slot<MenuToReg<VDL_RANGE_SATURATION>>, Slot<MenuToReg<VDL_RANGE_SHARPNESS>>,
      Slot<RegToMenu<VDL_RANGE_BRIGHTNESS>>, Slot<RegToMenu<VDL_RANGE_CONTRAST>>, Slot<RegToMenu<VDL_RANGE_HUE>>,
      Slot<RegToMenu<VDL_RANGE_SATURATION>>, Slot<RegToMenu<VDL_RANGE_SHARPNESS>>,
      Slot<MenuToReg<VDL_RANGE_BACKLIGHT>>,
      Slot<VideoMinMax_SelectRange>, Slot<VideoMinMax_SetPanel>, Slot<GetPanelTypeID>,
  };
  for (size_t i = 0; i < sizeof slots / sizeof slots[0]; i++) t.Slot[i] = slots[i];
  return t;
}

}  // namespace

VDLVideoCfg_t VDLVideoMinMax = Pristine();

extern "C" {

VDL_RESULT VideoMinMax_Init(const uint32_t* panel) {
  if (panel) panel_index = *panel;
  return VDL_OK;
}

VDL_RESULT VideoMinMax_SetDefault(uint32_t mode, uint32_t, uint32_t) {
  if (mode == 1 || mode == 2) {
    VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "No user setting for VideoMinMax\n");
    return VDL_OK;
  }
  if (mode != 0 && mode != 3 && mode != 4) return VDL_OK;
  int32_t only = -1;
  if (mode == 4) {
    only = vdl::VideoGroup(VDL_MAIN_WIN);
    if (only < 0 || only >= static_cast<int32_t>(kGroups)) return VDL_OK;
  }
  void* panel = PanelDefaults();
  if (!panel) {
    VDL_ASSERT_TEXT("VideoMinMax_SetDefault", "pMinMax != ((void *)0)");
    return VDL_FAILED;
  }
  // The backlight range follows the panel the set reports (read once for all groups).
  const uint32_t backlight_panel = static_cast<uint32_t>(GetPanelTypeID());
  for (uint32_t g = 0; g < kGroups; g++) {
    if (only >= 0 && g != static_cast<uint32_t>(only)) continue;
    if (LoadGroup(panel, g, backlight_panel) != VDL_OK) return VDL_FAILED;
  }
  return VDL_OK;
}

VDL_RESULT VideoMinMax_GetRange(uint32_t item, int32_t group, int32_t* values) {
  uint32_t row;
  if (!values) return VDL_NULL_POINTER;
  if (item >= VDL_RANGE_ITEMS || !ResolveGroup(group, &row)) return VDL_FAILED;
  vdl::StoreLock lock;
  for (uint32_t v = 0; v < kValues; v++) values[v] = Value(row, item, v);
  return VDL_OK;
}

VDL_RESULT VideoMinMax_SetRange(uint32_t item, int32_t group, const int32_t* values) {
  uint32_t row;
  if (!values) return VDL_NULL_POINTER;
  if (item >= VDL_RANGE_ITEMS || !ResolveGroup(group, &row)) return VDL_FAILED;
  {
    vdl::StoreLock lock;
    for (uint32_t v = 0; v < kValues; v++) SetValue(row, item, v, values[v]);
  }
  VDL_CFG_SaveSingleInfo(VDL_CFG_ID_VIDEO_MIN_MAX);
  PM_Apply(VDL_MAIN_WIN);
  return VDL_OK;
}

uint16_t VideoMinMax_MenuToReg(uint32_t item, uint32_t window, uint32_t menu_value) {
  Range r;
  if (!RangeOf(item, window, &r)) return 0;
  const int32_t m = static_cast<uint8_t>(menu_value);
  int32_t result;
  if (m == 50) {
    result = r.mid;
  } else if (m < 50) {
    result = static_cast<int16_t>(((r.mid - r.lo) * m + 25) / 50 + r.lo);
    if (kSignBit[item] >= 0 && result < 0) result |= 1 << kSignBit[item];
  } else {
    result = ((r.hi - r.mid) * (2 * m - 100) + 49) / 100 + r.mid;
  }
  VDL_LOG(VDL_TRACE_DISPLAY, 6, kSource, "Real value = %x\n", static_cast<unsigned>(result));
  return static_cast<uint16_t>(result);
}

uint16_t VideoMinMax_RegToMenu(uint32_t item, uint32_t window, uint32_t reg) {
  Range r;
  if (!RangeOf(item, window, &r)) return 0;
  const uint16_t raw = static_cast<uint16_t>(reg);
  const int bit = kSignBit[item];
  const int32_t v = (bit >= 0 && (raw & (1u << bit))) ? static_cast<int16_t>((1 << bit) - raw) : static_cast<int16_t>(raw);
  int32_t menu;
  if (v == r.mid) {
    menu = 50;
  } else if (v > r.mid) {
    // A range without an upper half reads everything above its middle as the top.
    menu = r.hi > r.mid ? ((v - r.mid) * 98 + (r.hi - r.mid)) / (2 * (r.hi - r.mid)) + 50 : 100;
  } else {
    menu = r.mid > r.lo ? ((v - r.lo) * 100 + (r.mid - r.lo)) / (2 * (r.mid - r.lo)) : 0;
  }
  return static_cast<uint16_t>(menu);
}

VDL_RESULT VideoMinMax_SelectRange(uint32_t window) {
  if (window > VDL_SUB_WIN) return VDL_BAD_PARAMETER;
  const int32_t group = vdl::VideoGroup(window);
  if (group == 7) return VDL_OK;
  if (group < 0) return VDL_FAILED;
  vdl::StoreLock lock;
  current[window] = group;
  return VDL_OK;
}

VDL_RESULT VideoMinMax_SetPanel(uint32_t panel) {
  panel_index = panel;
  VideoMinMax_SetDefault(3, 0, 0);
  VDL_CFG_SaveSingleInfo(VDL_CFG_ID_VIDEO_MIN_MAX);
  VDL_CFG_SaveAllInfo();
  return VDL_OK;
}

VDL_RESULT GetPanelTypeID(void) {
  uint8_t byte = 0;
  bool found = false;
  bool stored = false;
  // The factory store's panel byte: its file offset 213 (record offset 209 after the store header).
  if (FILE* f = std::fopen(plat::Path("/etc/arib/FacInfo").c_str(), "rb")) {
    stored = true;
    if (std::fseek(f, 213, SEEK_SET) == 0 && std::fread(&byte, 1, 1, f) == 1) found = true;
    std::fclose(f);
    if (found) VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "\033[34m pos[%d], PanelID=[%02x]\033[0m \n", 214, byte);
  }
  uint32_t index = byte;
  if (!found) {
    // A set whose factory settings were never stored (its first start) has no store to read: the
    // board description says, and that is normal. A store too short to hold the panel byte is a
    // failure.
    if (stored) VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "Open factory file failed, get the panel id from system.cfg\n");
    else VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "No factory store yet: the panel id from system.cfg\n");
    int value = 0;
    if (Corv_Util_ParamParser_Init("./Misc/system.cfg") != 0 ||
        !Corv_Util_ParamParser_GetInt("Display", "PanelType", &value)) {
      VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "Get PanelID failed!!\n");
      value = 0;
    }
    VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "PanelTypeIndex = [%d] in system.cfg\n", value);
    index = static_cast<uint32_t>(value);
  }
  {
    vdl::StoreLock lock;
    reported_panel = index;
  }
  return index;
}

}  // extern "C"

namespace vdl {

void ResetValueRanges() {
  VDLVideoMinMax = Pristine();
  record.Clear();
  StoreLock lock;
  current[0] = current[1] = 0;
  panel_index = 0;
  reported_panel = 0;
}

}  // namespace vdl
