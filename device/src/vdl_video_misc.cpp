// Video misc settings: the aspect ratio asked for per window and video group and the one the
// signal allows, noise reduction, black level and each group's colour temperature. The record of
// /etc/arib/VDL_VideoMisc (80 bytes, big-endian words): 0 noise reduction, 4 black level, 8 the
// requested aspect per window (0 first) and group 0-5, 56 the colour temperature per group.
#include "VDLVideo.h"
#include "vdl_display_client.h"
#include "vdl_video_record.h"

namespace {

const char kSource[] = "Src/VDL_VideoMisc";

// The aspect block runs from 8 to 55 and the temperatures from 56 to 79, so the blocks meet
// without a gap and end at the record's 80 bytes. Moving an offset changes what stored files mean.
constexpr uint32_t kNoise = 0, kBlack = 4, kAspects = 8, kTemps = 56;
vdl::VideoRecord<80> record;

// Held in memory only, not in the record. The first pair is what was asked and what the device was
// sent; the second pair is what VideoMisc_Apply last acted on, and -1 lets the first valid group
// through.
struct WindowState {
  uint32_t requested = 1;
  uint32_t applied = 1;
  int32_t last_group = -1;
  uint32_t last_code = 0;
};
WindowState windows[2];

// Window 1, group 5 gives 8 + 4 * 11 = 52, the last word before the temperatures. Neither helper
// checks its arguments, so callers keep the window to 0-1 and the group to 0-5.
uint32_t AspectAt(uint32_t window, uint32_t group) { return kAspects + 4 * (window * 6 + group); }
uint32_t TempAt(uint32_t group) { return kTemps + 4 * group; }
void Mark() { VDL_CFG_SaveSingleInfo(VDL_CFG_ID_VIDEO_MISC); }

VDL_RESULT Init(void*) { return VideoMisc_Init(); }
// What each field may hold when read: the noise-reduction level a byte (the device takes one), the
// black level 0 or 1, the aspect ratios the application's codes (0-12, and 22 of the PC input's
// detection), the colour temperatures 0 cool, 1 normal, 2 warm.
const vdl::VideoField kRanges[] = {
    // name, at, count, stride, width, signed, low, high, bits, unset, fallback
    {"noise reduction", kNoise, 1, 4, 4, false, 0, 255, 0, vdl::kNoUnset, 2},
    {"black level", kBlack, 1, 4, 4, false, 0, 1, 0, vdl::kNoUnset, 0},
    {"aspect ratio", kAspects, 12, 4, 4, false, 0, 22, 0, vdl::kNoUnset, 10},
    {"colour temperature", kTemps, 6, 4, 4, false, 0, 2, 0, vdl::kNoUnset, 1},
};
const vdl::VideoChecks kChecks = {VDL_CFG_ID_VIDEO_MISC, kSource, kRanges, sizeof kRanges / sizeof kRanges[0],
                                  VideoMisc_SetDefault};

// Fills the record only and sends nothing to the device; the stored ratio gets there later through
// VideoMisc_Apply.
VDL_RESULT Load(const uint8_t* buffer, uint32_t size) {
  return record.Load(buffer, size, "VideoMisc_LoadData", "BufIndex == Size", kChecks);
}
VDL_RESULT Save(uint8_t* buffer, uint32_t* size) { return record.Save(buffer, size); }
VDL_RESULT Size(uint32_t* size) { return record.Size(size); }
// Holds table index 11, so that the two entries after it keep theirs.
VDL_RESULT Nothing() { return VDL_OK; }

VDLVideoCfg_t Pristine() {
  using vdl::Slot;
  VDLVideoCfg_t t = {};
  t.Head = {Init, VideoMisc_SetDefault, Load, Save, Size};
  VDLSlot slots[] = {Slot<VideoMisc_SetBlackLevel>,      Slot<VideoMisc_GetBlackLevel>,
                     Slot<VideoMisc_SetNoiseReduction>,  Slot<VideoMisc_GetNoiseReduction>,
                     Slot<VideoMisc_SetAspectRatio>,     Slot<VideoMisc_GetAspectRatio>,
                     Slot<VideoMisc_GetRealAspectRatio>, Slot<VideoMisc_SetRFInputer>,
                     Slot<VideoMisc_SetColorTemp>,       Slot<VideoMisc_GetColorTemp>,
                     Slot<VideoMisc_Apply>,              Slot<Nothing>,
                     Slot<VideoMisc_Get4B3Mode>,         Slot<VideoMisc_SetSaveEnergy>};
  // Callers reach the entries by number, so the order of the list above is part of the interface:
  // add at the end, never in between.
  for (size_t i = 0; i < sizeof slots / sizeof slots[0]; i++) t.Slot[i] = slots[i];
  return t;
}

// The ratio every stored aspect and both windows' requests take on a reset.
void DefaultAspects(int32_t only_group) {
  // SetU32 takes the same lock again inside, so this relies on a lock that one thread may nest.
  vdl::StoreLock lock;
  for (uint32_t w = 0; w < 2; w++) {
    for (uint32_t g = 0; g < 6; g++)
      if (only_group < 0 || g == static_cast<uint32_t>(only_group)) record.SetU32(AspectAt(w, g), 10);
    // Only the request changes; applied keeps the ratio last sent, since nothing goes to the
    // device here.
    windows[w].requested = 10;
  }
}

}  // namespace

VDLVideoCfg_t VDLVideoMisc = Pristine();

extern "C" {

// Gives 1 for the listed format codes and 0 for the rest: 114 is in, 115 and 116 are not, 117 is.
// VideoMisc_SetAspectRatio uses it to decide whether a request of 10 becomes 7.
int VideoMisc_Is4B3Mode(uint32_t code) {
  auto in = [code](uint32_t lo, uint32_t hi) { return code >= lo && code <= hi; };
  if (code == 4 || code == 5) {
    VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "Get no change signal\n");
    return 0;
  }
  return in(0, 3) || in(101, 114) || code == 117 || code == 118 || code == 121 || code == 123 || in(201, 208) ||
         code == 211 || code == 212 || code == 215 || in(301, 303) || code == 305 || code == 306 || code == 308 ||
         code == 309 || in(312, 315) || code == 323 || code == 326 || code == 327 || code == 329;
}

VDL_RESULT VideoMisc_Init(void) { return VDL_OK; }

// The device is sent the level on every call, even an unchanged one; the comparison with the
// record only spares the file a save.
VDL_RESULT VideoMisc_SetBlackLevel(uint32_t level) {
  if (level > 1) {
    VDL_ASSERT_TEXT("VideoMisc_SetBlackLevel", "(nLevel == 0) || (nLevel == 1)");
    return VDL_BAD_PARAMETER;
  }
  VexoSetBlackLevel(gSockfd, level);
  if (record.U32(kBlack) != level) {
    record.SetU32(kBlack, level);
    Mark();
  }
  return VDL_OK;
}

VDL_RESULT VideoMisc_GetBlackLevel(uint32_t* level) {
  if (!level) return VDL_NULL_POINTER;
  *level = record.U32(kBlack);
  return VDL_OK;
}

VDL_RESULT VideoMisc_SetNoiseReduction(uint32_t window, uint32_t level) {
  if (window != VDL_MAIN_WIN) return VDL_NOT_SUPPORTED;
  VexoSetNR(gSockfd, static_cast<uint8_t>(level));
  if (record.U32(kNoise) != level) {
    record.SetU32(kNoise, level);
    Mark();
  }
  return VDL_OK;
}

// The window is ignored, as the record holds a single level, the main window's.
VDL_RESULT VideoMisc_GetNoiseReduction(uint32_t, uint32_t* level) {
  if (!level) return VDL_NULL_POINTER;
  *level = record.U32(kNoise);
  return VDL_OK;
}

// Works out what the present input allows, sends that to the device, then notes both ratios and
// stores the requested one under the window's current group.
VDL_RESULT VideoMisc_SetAspectRatio(uint32_t window, uint32_t ratio) {
  if (window > VDL_SUB_WIN) return VDL_BAD_PARAMETER;
  const int32_t group = vdl::VideoGroup(window);
  if (group == -1) return VDL_FAILED;
  // A sub window without input is no error, but there is no group to store under. This must come
  // before AspectAt, where 7 would land on another field.
  if (group == 7) return VDL_OK;
  const uint32_t channel = VDL_Comm_GetVideoInputChannel(window);
  auto on = [channel](std::initializer_list<uint32_t> set) {
    for (uint32_t c : set)
      if (c == channel) return true;
    return false;
  };
  uint32_t applied = ratio;
  // A request of 2 stays 2 on channels 1, 2, 3, 4 and 6 and becomes 1 on others such as 5. A
  // request of 10 becomes 7 only on channels 1, 2, 3, 5 and 6, and only with a matching format.
  // Other ratios pass unchanged.
  if (ratio == 2) applied = on({1, 2, 3, 4, 6}) ? 2 : 1;
  else if (ratio == 10 && on({1, 2, 3, 5, 6}) && VideoMisc_Is4B3Mode(vdl::LoadSavedSignal(window).VideoFormat)) applied = 7;
  VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "Want AR is %d, RealAR is %d.\n", static_cast<int>(ratio), static_cast<int>(applied));
  if (window == VDL_MAIN_WIN) VexoSetMPStyle(gSockfd, applied);
  else VexoSetPIPStyle(gSockfd, applied);
  bool changed = false;
  {
    // One lock over the window state and the record, so a reader can't see the new request beside
    // the old applied ratio. The device call above and the save below stay outside it.
    vdl::StoreLock lock;
    windows[window].requested = ratio;
    windows[window].applied = applied;
    const uint32_t at = AspectAt(window, static_cast<uint32_t>(group));
    // The request is stored, not the applied ratio: a 10 sent as 7 is kept as 10, so the choice
    // can be made afresh for the next signal.
    if (record.U32(at) != ratio) {
      record.SetU32(at, ratio);
      changed = true;
    }
  }
  if (changed) Mark();
  return VDL_OK;
}

VDL_RESULT VideoMisc_GetAspectRatio(uint32_t window, uint32_t* ratio) {
  if (!ratio) return VDL_NULL_POINTER;
  if (window > VDL_SUB_WIN) return VDL_BAD_PARAMETER;
  vdl::StoreLock lock;
  *ratio = windows[window].requested;
  return VDL_OK;
}

// After a request of 2 on channel 5 this gives 1, while VideoMisc_GetAspectRatio still gives 2.
VDL_RESULT VideoMisc_GetRealAspectRatio(uint32_t window, uint32_t* ratio) {
  if (!ratio) return VDL_NULL_POINTER;
  if (window > VDL_SUB_WIN) return VDL_BAD_PARAMETER;
  vdl::StoreLock lock;
  *ratio = windows[window].applied;
  return VDL_OK;
}

// Each argument is cut to its low byte, and nothing is stored.
VDL_RESULT VideoMisc_SetRFInputer(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  VexoSetRFInputer(gSockfd, a & 0xFF, b & 0xFF, c & 0xFF, d & 0xFF, e & 0xFF);
  return VDL_OK;
}

VDL_RESULT VideoMisc_SetColorTemp(uint32_t value) {
  const int32_t group = vdl::VideoGroup(VDL_MAIN_WIN);
  // Unlike the aspect ratio, group 7 fails here too; the check keeps TempAt inside the record.
  if (group < 0 || group > 5) return VDL_FAILED;
  record.SetU32(TempAt(static_cast<uint32_t>(group)), value);
  Mark();
  // 17 counts from the start of the table, whose head has five entries, so the index is 12, just
  // after the twelve gain and offset entries. WB_Select recomputes the colour registers for the
  // new temperature; its result is dropped.
  if (VDLVideoWB.Slot[17 - 5]) VDLVideoWB.Slot[17 - 5](value, 0, 0, 0, 0);  // WB_Select
  return VDL_OK;
}

VDL_RESULT VideoMisc_GetColorTemp(uint32_t* value) {
  if (!value) return VDL_NULL_POINTER;
  const int32_t group = vdl::VideoGroup(VDL_MAIN_WIN);
  if (group < 0 || group > 5) return VDL_FAILED;
  *value = record.U32(TempAt(static_cast<uint32_t>(group)));
  return VDL_OK;
}

// Brings back the stored ratio when a window's group or signal format has changed. Repeated calls
// with the same signal do nothing, so it can be called often.
VDL_RESULT VideoMisc_Apply(uint32_t window) {
  if (window > VDL_SUB_WIN) return VDL_BAD_PARAMETER;
  const int32_t group = vdl::VideoGroup(window);
  const uint32_t code = vdl::LoadSavedSignal(window).VideoFormat;
  uint32_t ratio;
  {
    vdl::StoreLock lock;
    WindowState& s = windows[window];
    if (group == -1 || group == 7) {
      // Noting the loss of input makes the next valid group differ from last_group, so the ratio
      // is sent again even if the same signal returns.
      s.last_group = group;
      return group == -1 ? VDL_FAILED : VDL_OK;
    }
    if (group == s.last_group && code == s.last_code) return VDL_OK;
    s.last_group = group;
    s.last_code = code;
    ratio = record.U32(AspectAt(window, static_cast<uint32_t>(group)));
  }
  // Called after the lock is released. The ratio came from the record, so with the group unchanged
  // no save follows.
  return VideoMisc_SetAspectRatio(window, ratio);
}

VDL_RESULT VideoMisc_Get4B3Mode(uint8_t* on) {
  if (!on) return VDL_NULL_POINTER;
  *on = static_cast<uint8_t>(VideoMisc_Is4B3Mode(VDL_Comm_GetVideoFormat(VDL_MAIN_WIN)));
  return VDL_OK;
}

VDL_RESULT VideoMisc_SetSaveEnergy(uint32_t on) {
  VexoSetSaveEnergy(gSockfd, on & 0xFF);
  return VDL_OK;
}

// Modes 0 and 3 reset everything, 1 keeps the noise reduction, 2 resets the main window's group
// and the shared black level, and others do nothing. It neither saves nor tells the device.
VDL_RESULT VideoMisc_SetDefault(uint32_t mode, uint32_t, uint32_t) {
  if (mode == 0 || mode == 1 || mode == 3) {
    vdl::StoreLock lock;
    if (mode != 1) record.SetU32(kNoise, 2);
    record.SetU32(kBlack, 0);
    for (uint32_t g = 0; g < 6; g++) record.SetU32(TempAt(g), 1);
    DefaultAspects(-1);
  } else if (mode == 2) {
    // Only the main window's group; without one there is nothing to reset.
    const int32_t group = vdl::VideoGroup(VDL_MAIN_WIN);
    if (group < 0 || group > 5) return VDL_OK;
    vdl::StoreLock lock;
    record.SetU32(TempAt(static_cast<uint32_t>(group)), 1);
    record.SetU32(kBlack, 0);
    DefaultAspects(group);
  }
  return VDL_OK;
}

}  // extern "C"

namespace vdl {

// The record becomes all zeros rather than the defaults, so a stored aspect reads 0, not 10, until
// a load or VideoMisc_SetDefault fills it.
void ResetVideoMisc() {
  VDLVideoMisc = Pristine();
  record.Clear();
  StoreLock lock;
  windows[0] = windows[1] = WindowState{};
}

}  // namespace vdl
