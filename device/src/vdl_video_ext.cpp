// The video extension: window cover colours, the screen colour, the MPEG path's display mode and
// the decoded-format record, sync lock, scaler and demo modes, HDMI queries, the ADC calibration
// of the PC and component inputs, the panel's spread spectrum and the ADC reading behind the
// component input's aspect detection; and the picture wrappers VDL_Ext_Disp_* the application
// calls by name.
#include <cstring>
#include <mutex>

#include "VDLVideo.h"
#include "vdl_display_client.h"
#include "vdl_video_record.h"

namespace {

// Drives the display client's extension functions and keeps the values that are read back or sent
// again: cover colours, decoding flag, format record and calibration, all under ExtMutex. A
// VideoExt_ setter that keeps its value calls the client first and stores afterwards;
// vdl::ReadSignal and SetBMLVideoWindow read some of these values back. The VDL_Ext_Disp_ wrappers
// work through pVDL->Video instead, looking the entry up at each call, and the Call helper answers
// VDL_FAILED while an entry is null.
const char kSource[] = "Src/VDL_VideoExt";

std::mutex& ExtMutex() {
  static std::mutex m;
  return m;
}

// One colour per window, holding what VideoExt_SetWindowColor was last given, so a caller can
// cover a window and restore it.
uint32_t cover[2] = {0, 0};
// What the A/V core's display callback last gave: decoding flag and the format record (copied
// whole under the lock, so the signal poll never reads a half-written record).
uint8_t decoding = 0;
tagMpegFormat format = {};
// The set VideoExt_ApplyCalib sends. Both VideoExt_SetADCCalib and VideoExt_GetDefaultCalib
// replace it.
VDLCalib calib = {};

bool CalibInput() {
  // Groups 3 and 4 are "VGA" and "YPBPR" in vdl::kVideoGroupNames. Only the main window's input
  // counts.
  const int32_t group = VDL_Ext_GetVideoGrpID(VDL_MAIN_WIN);
  return group == 3 || group == 4;
}

VDL_RESULT SendCalib(const VDLCalib& c) {
  VexoSetADCRGBGain(gSockfd, c.RGain, c.GGain, c.BGain);
  VexoSetADCRGBOffset(gSockfd, c.ROffset, c.GOffset, c.BOffset);
  return VDL_OK;
}

// Fills index 15 of the table, so the entries after it keep their numbers and a call there returns
// VDL_OK.
VDL_RESULT Reserved() { return VDL_OK; }

VDLSlotTable_t Pristine() {
  using vdl::Slot;
  VDLSlotTable_t t = {};
  // The position in this list is the slot number that display_init_thread uses to bind VDLVideo,
  // so new entries belong at the end. The first is index 0, called directly during the start.
  VDLSlot slots[] = {
      Slot<VideoExt_Init>,          Slot<VideoExt_SetScreenColor>,  Slot<VideoExt_SetNoSignalScreen>,
      Slot<VideoExt_SetWindowColor>, Slot<VideoExt_GetHDMIAudioMode>, Slot<VideoExt_GetHDMIMode>,
      Slot<VideoExt_SyncLockEnable>, Slot<VideoExt_SetDemoMode>,    Slot<VideoExt_SetScalerMode>,
      Slot<VideoExt_SetDisplayEnable>, Slot<VideoExt_SetDTVMode>,   Slot<VideoExt_GetDTVMode>,
      Slot<VideoExt_GetDispInfoUpdate>, Slot<VideoExt_GetParvoSync>, Slot<VideoExt_GetLockState>,
      Slot<Reserved>,               Slot<VideoExt_SetSpread>,       Slot<VideoExt_CalibTune>,
      Slot<VideoExt_GetADCCalib>,   Slot<VideoExt_SetADCCalib>,     Slot<VideoExt_GetDefaultCalib>,
      Slot<VideoExt_ApplyCalib>,
  };
  for (size_t i = 0; i < sizeof slots / sizeof slots[0]; i++) t.Slot[i] = slots[i];
  return t;
}

// The value is unsigned, so a negative number converted by the caller arrives as a huge one and
// becomes 100, not 0.
uint32_t Clamp(uint32_t v) { return v > 100 ? 100 : v; }

// A getter wrapper's output check.
bool Missing(const void* p, const char* routine, const char* text) {
  if (p) return false;
  VDL_ASSERT_TEXT(routine, text);
  return true;
}

// Passes at most three arguments and zero for the last two. A slot that needs a fourth has to be
// called directly, as VDL_Ext_Disp_SetImageMode does.
VDL_RESULT Call(VDLSlot slot, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0) {
  return slot ? slot(a, b, c, 0, 0) : VDL_FAILED;
}
uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

VDL_RESULT SetScreen(uint32_t command, uint32_t value, const char* text) {
  // text is used as the format string, so it must hold exactly one %d. The log shows the value
  // before clamping.
  VDL_LOG(VDL_TRACE_DISPLAY, 2, kSource, text, static_cast<int>(value));
  return Call(pVDL->Video->SetScreen, command, Clamp(value));
}

}  // namespace

VDLSlotTable_t VDLVideoExt = Pristine();

extern "C" {

VDL_RESULT VideoExt_Init(void) { return VideoExt_SetScalerMode(6); }

VDL_RESULT VideoExt_SetScreenColor(uint32_t color) {
  // The top byte works as a switch: 0xFF102030 is sent as 0x01102030, while 0x00102030 is sent as
  // 0.
  VexoSetScreenColor(gSockfd, (color >> 24) ? ((color & 0x00FFFFFFu) | 0x01000000u) : 0);
  return VDL_OK;
}

VDL_RESULT VideoExt_SetNoSignalScreen(uint32_t on) {
  on &= 0xFF;
  // The client gets the flag and its inverse, so on = 1 sends 0 and 1. Masking first means that
  // 0x100 counts as off.
  VexoSetNoSignalBlueScreen(gSockfd, !on, on);
  VexoSetScreenCoverColor(gSockfd, 0, 0xFF000000u);
  return VDL_OK;
}

VDL_RESULT VideoExt_SetWindowColor(uint32_t window, uint32_t color) {
  if (window > VDL_SUB_WIN) return VDL_BAD_PARAMETER;
  VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "win=%d, color=0x%x\n", static_cast<int>(window), color);
  VexoSetScreenCoverColor(gSockfd, window, color);
  // The client call comes before the lock, so ExtMutex is not held while the client works.
  std::lock_guard<std::mutex> lock(ExtMutex());
  cover[window] = color;
  return VDL_OK;
}

VDL_RESULT VideoExt_GetWindowColor(uint32_t window, uint32_t* color) {
  if (!color) return VDL_NULL_POINTER;
  if (window > VDL_SUB_WIN) return VDL_BAD_PARAMETER;
  std::lock_guard<std::mutex> lock(ExtMutex());
  *color = cover[window];
  return VDL_OK;
}

VDL_RESULT VideoExt_GetHDMIAudioMode(uint8_t* mode) {
  if (!mode) return VDL_NULL_POINTER;
  VexoGetHDMIAudioMode(gSockfd, mode);
  return VDL_OK;
}

VDL_RESULT VideoExt_GetHDMIMode(uint8_t* mode) {
  if (!mode) return VDL_NULL_POINTER;
  *mode = VexoGetHDMIMode(gSockfd);
  return VDL_OK;
}

VDL_RESULT VideoExt_SyncLockEnable(uint32_t on) {
  VexoSyncLockEnable(gSockfd, on & 0xFF);
  return VDL_OK;
}

VDL_RESULT VideoExt_SetDemoMode(uint32_t item, uint32_t on) {
  // The mask keeps the shift below 32, since a larger one would be undefined; item 33 therefore
  // selects bit 1.
  VexoSetDemoMode(gSockfd, 1u << (item & 31), on & 0xFF);
  return VDL_OK;
}

VDL_RESULT VideoExt_SetScalerMode(uint32_t mode) {
  VexoSetScalerMode(gSockfd, mode & 0xFF);
  return VDL_OK;
}

VDL_RESULT VideoExt_SetDisplayEnable(uint32_t decoder, uint32_t on) {
  VexoVeltraProDisplayEnable(gSockfd, decoder, on & 0xFF);
  std::lock_guard<std::mutex> lock(ExtMutex());
  // vdl::ReadSignal reads this flag to decide whether the format record describes a current
  // picture.
  decoding = static_cast<uint8_t>(on);
  return VDL_OK;
}

VDL_RESULT VideoExt_SetDTVMode(uint32_t decoder, const void* record) {
  if (!record) return VDL_NULL_POINTER;
  tagMpegFormat copy;
  // record must hold a whole tagMpegFormat. Copying it once gives the client and the stored record
  // the same contents, and memcpy asks no alignment of the caller's pointer.
  std::memcpy(&copy, record, sizeof copy);
  VexoSetVeltraProMode(gSockfd, decoder, copy);
  std::lock_guard<std::mutex> lock(ExtMutex());
  format = copy;
  return VDL_OK;
}

VDL_RESULT VideoExt_GetDTVMode(uint8_t* flag, void* record) {
  // Either pointer may be null and is then skipped. Flag and record are read under one lock but
  // set by separate calls, so a new flag can come with the previous format.
  std::lock_guard<std::mutex> lock(ExtMutex());
  if (flag) *flag = decoding;
  if (record) std::memcpy(record, &format, sizeof format);
  return VDL_OK;
}

VDL_RESULT VideoExt_GetDispInfoUpdate(uint32_t* out) {
  if (out) *out = 1;
  return VDL_OK;
}

VDL_RESULT VideoExt_GetParvoSync(uint8_t* sync) {
  if (!sync) return VDL_NULL_POINTER;
  *sync = VexoGetParvoSync(gSockfd);
  return VDL_OK;
}

VDL_RESULT VideoExt_GetLockState(uint32_t* state) {
  if (!state) return VDL_NULL_POINTER;
  *state = (VexoReadRegister(gSockfd, 0x2B, 0x14) & 0x40) ? 2 : 0;
  return VDL_OK;
}

VDL_RESULT VideoExt_SetSpread(uint32_t on, uint32_t level) {
  static const uint8_t kLevels[] = {0x2A, 0x54, 0x7F};
  // level is checked only when switching on, because level - 1 indexes the three entries; when
  // switching off it is ignored.
  if (on && (level < 1 || level > 3)) return VDL_BAD_PARAMETER;
  // Bit 7 is added to the level's value: level 1 sends 0x80 | 0x2A = 0xAA, level 3 sends 0xFF, and
  // off sends 0.
  return vdl::UpdateBoardRegister(0x122, 0x00FF, on ? static_cast<uint16_t>(0x80 | kLevels[level - 1]) : 0) ? VDL_OK
                                                                                                            : VDL_FAILED;
}

VDL_RESULT VideoExt_CalibTune(void) {
  const int32_t group = VDL_Ext_GetVideoGrpID(VDL_MAIN_WIN);
  if (group != 3 && group != 4) return VDL_OK;
  // The client requires somewhere to write its three results, but they are not used here.
  uint8_t r = 0, g = 0, b = 0;
  VexoCalibTune(group == 4 ? 1 : 0, 0, &r, &g, &b);
  return VDL_OK;
}

VDL_RESULT VideoExt_GetADCCalib(VDLCalib* out) {
  if (!out) return VDL_NULL_POINTER;
  // On other inputs this returns VDL_OK with out untouched, so callers should fill it beforehand.
  if (!CalibInput()) return VDL_OK;
  VexoGetADCRGBGain(gSockfd, &out->RGain, &out->GGain, &out->BGain);
  VexoGetADCRGBOffset(gSockfd, &out->ROffset, &out->GOffset, &out->BOffset);
  return VDL_OK;
}

VDL_RESULT VideoExt_SetADCCalib(const VDLCalib* values) {
  if (!values) return VDL_NULL_POINTER;
  // On other inputs the values are neither sent nor kept, although the result is VDL_OK.
  if (!CalibInput()) return VDL_OK;
  SendCalib(*values);
  std::lock_guard<std::mutex> lock(ExtMutex());
  calib = *values;
  return VDL_OK;
}

VDL_RESULT VideoExt_GetDefaultCalib(uint32_t type, VDLCalib* out) {
  if (!out) return VDL_NULL_POINTER;
  if (type == 0) *out = {160, 160, 160, 64, 64, 64};
  else if (type == 1) *out = {160, 160, 160, 512, 64, 512};
  else *out = {128, 125, 125, 32, 138, 138};
  std::lock_guard<std::mutex> lock(ExtMutex());
  // This getter has a side effect: the defaults become the kept calibration, so the next
  // VideoExt_ApplyCalib sends them. Any type other than 0 or 1 takes the third set.
  calib = *out;
  return VDL_OK;
}

VDL_RESULT VideoExt_ApplyCalib(void) {
  VDLCalib c;
  {
    std::lock_guard<std::mutex> lock(ExtMutex());
    // Copied under the lock, so gains and offsets come from one set and the client calls run
    // without the lock.
    c = calib;
  }
  return SendCalib(c);
}

VDL_RESULT VideoExt_GetVEXOADCValue(uint32_t mode, uint32_t* out) {
  if (!out) return VDL_NULL_POINTER;
  *out = 0;
  struct Write {
    uint32_t reg, mask, value;
  };
  // Each row makes one selecting write and then sets, clears and sets a single bit. The writes
  // must stay in this order, or that bit would not go through its low and high states before the
  // reading.
  static const Write kModes[3][4] = {
      {{0x9F, 0x30, 0x20}, {0x65, 0x08, 0x08}, {0x65, 0x08, 0x00}, {0x65, 0x08, 0x08}},
      {{0x9F, 0x30, 0x00}, {0x65, 0x08, 0x08}, {0x65, 0x08, 0x00}, {0x65, 0x08, 0x08}},
      {{0x9F, 0x10, 0x10}, {0x65, 0x02, 0x02}, {0x65, 0x02, 0x00}, {0x65, 0x02, 0x02}},
  };
  if (mode > 2) {
    VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "ADC mode is out of range");
    return VDL_FAILED;
  }
  for (const Write& w : kModes[mode]) VexoWriteRegister(gSockfd, 0x20, w.reg, w.mask, w.value);
  const uint8_t reading = VexoReadRegister(gSockfd, 0x20, 0xD2);
  *out = mode == 2 ? (reading & 0x0F) : (reading >> 4);
  return VDL_OK;
}

uint32_t DSub_AspectDetect(uint32_t mode) {
  uint32_t level = 0;
  VideoExt_GetVEXOADCValue(mode, &level);
  // Levels 0 to 2 give 7, levels 3 and 4 give 22, and 5 to 15 give 1. A mode above 2 leaves the
  // level at 0 and so also gives 7.
  if (level < 3) return 7;
  if (level <= 4) return 22;
  return 1;
}

// ------------------------------------------------------------------ picture wrappers

VDL_RESULT VDL_Ext_Disp_SetDisplayMode(uint32_t window, uint32_t mode) {
  // The slot's result is dropped, so VDL_OK comes back even when the entry is null or refuses the
  // value.
  Call(pVDL->Video->SetAspectRatio, window, mode);
  return VDL_OK;
}
VDL_RESULT VDL_Ext_Disp_GetDisplayMode(uint32_t window, uint32_t* mode) {
  if (Missing(mode, "VDL_Ext_Disp_GetDisplayMode", "DisplayMode != ((void *)0)")) return VDL_NULL_POINTER;
  Call(pVDL->Video->GetAspectRatio, window, Address(mode));
  return VDL_OK;
}

// Makes a setter and getter pair per item by pasting Name into the VDLVideo member names, so Name
// must match them exactly. Unlike the display mode pair, these return the slot's own result.
#define VDL_PICTURE_ITEM(Name)                                                             \
  VDL_RESULT VDL_Ext_Disp_Set##Name(uint32_t window, uint32_t value) {                      \
    return Call(pVDL->Video->Set##Name, window, Clamp(value));                              \
  }                                                                                         \
  VDL_RESULT VDL_Ext_Disp_Get##Name(uint32_t window, uint32_t* value) {                     \
    if (Missing(value, "VDL_Ext_Disp_Get" #Name, "pnValue != ((void *)0)")) return VDL_NULL_POINTER; \
    return Call(pVDL->Video->Get##Name, window, Address(value));                            \
  }
VDL_PICTURE_ITEM(Contrast)
VDL_PICTURE_ITEM(Brightness)
VDL_PICTURE_ITEM(Sharpness)
VDL_PICTURE_ITEM(Hue)
VDL_PICTURE_ITEM(Saturation)
#undef VDL_PICTURE_ITEM

VDL_RESULT VDL_Ext_Disp_SetColorTemp(uint32_t value) {
  Call(pVDL->Video->SetColorTemp, 0, value);
  return VDL_OK;
}
VDL_RESULT VDL_Ext_Disp_GetColorTemp(uint32_t* value) {
  if (Missing(value, "VDL_Ext_Disp_GetColorTemp", "pnColorTemp != ((void *)0)")) return VDL_NULL_POINTER;
  Call(pVDL->Video->GetColorTemp, 0, Address(value));
  return VDL_OK;
}

VDL_RESULT VDL_Ext_Disp_SetHSize(uint32_t value) { return SetScreen(0, value, "nValue = %d\n"); }
VDL_RESULT VDL_Ext_Disp_SetHPosition(uint32_t value) { return SetScreen(1, value, "nValue =  %d\n"); }
VDL_RESULT VDL_Ext_Disp_SetVSize(uint32_t value) { return SetScreen(2, value, "nValue =  %d\n"); }
VDL_RESULT VDL_Ext_Disp_SetVPosition(uint32_t value) { return SetScreen(3, value, "nValue =  %d\n"); }
VDL_RESULT VDL_Ext_Disp_SetPhase(uint32_t value) { return SetScreen(4, value, "nValue =  %d\n"); }
VDL_RESULT VDL_Ext_Disp_SetVGAClock(uint32_t value) { return Call(pVDL->Video->SetScreen, 5, Clamp(value)); }
VDL_RESULT VDL_Ext_Disp_SetVGADefault(void) { return Call(pVDL->Video->SetScreen, 7, 0); }

// Getter commands are the setter commands plus 100: horizontal size is set with 0 and read with
// 100. A null value is passed on to the slot; only the log line is guarded against it.
#define VDL_SCREEN_GETTER(Name, command, logged)                                    \
  VDL_RESULT VDL_Ext_Disp_Get##Name(uint32_t* value) {                             \
    const VDL_RESULT result = Call(pVDL->Video->GetScreen, command, Address(value)); \
    if (logged && value) VDL_LOG(VDL_TRACE_DISPLAY, 2, kSource, "nValue =  %d\n", static_cast<int>(*value)); \
    return result;                                                                  \
  }
VDL_SCREEN_GETTER(HSize, 100, true)
VDL_SCREEN_GETTER(HPosition, 101, false)
VDL_SCREEN_GETTER(VSize, 102, true)
VDL_SCREEN_GETTER(VPosition, 103, false)
VDL_SCREEN_GETTER(Phase, 104, false)
VDL_SCREEN_GETTER(VGAClock, 105, false)
#undef VDL_SCREEN_GETTER

VDL_RESULT VDL_Ext_Disp_SetPictureMode(uint32_t window, uint32_t mode) {
  return Call(pVDL->Video->SetPictureMode, window, mode);
}
VDL_RESULT VDL_Ext_Disp_GetPictureMode(uint32_t window, uint32_t* mode) {
  // Needs no check of its own, as Disp_GetPictureMode answers VDL_NULL_POINTER for a null mode.
  return Call(pVDL->Video->GetPictureMode, window, Address(mode));
}
VDL_RESULT VDL_Ext_Disp_SetScreenColor(uint32_t color) { return Call(pVDL->Video->SetScreenColor, color); }

VDL_RESULT VDL_Ext_Disp_GetVideoFormat(uint32_t window, uint32_t* out) {
  if (Missing(out, "VDL_Ext_Disp_GetVideoFormat", "pVideoFormat != ((void *)0)")) return VDL_NULL_POINTER;
  VDLSignalInfo info = {};
  uint32_t aspect = 0;
  // With the default table this is a full signal poll: it can re-apply settings and advances the
  // main window's poll count. info starts zeroed, so a failed call reports 0.
  Call(pVDL->Video->GetSignalInfo, window, Address(&info), Address(&aspect));
  *out = info.Code;
  return VDL_OK;
}

VDL_RESULT VDL_Ext_Disp_SetVideoFreeze(uint32_t window, uint32_t freeze) {
  if (window != VDL_MAIN_WIN) {
    VDL_ASSERT_TEXT("VDL_Ext_Disp_SetVideoFreeze", "WinType == _MAIN_WIN_");
    return VDL_NULL_POINTER;
  }
  Call(pVDL->Video->SetFreeze, 0, freeze);
  return VDL_OK;
}

// ------------------------------------------------------------------ image mode wrappers

VDL_RESULT VDL_Ext_Disp_GetBufferAddr(uint32_t window, uint32_t size, uint32_t* address, uint32_t* second) {
  if (Missing(address, "VDL_Ext_Disp_GetBufferAddr", "pAddr != ((void *)0)")) return VDL_NULL_POINTER;
  uintptr_t found = 0;
  // The slot writes a whole uintptr_t, so it gets a local of that size and the result is then cut
  // to 32 bits. A failed call leaves 0 in address.
  const VDL_RESULT result = Call(pVDL->Video->GetBufferAddr, window, size, Address(&found));
  *address = static_cast<uint32_t>(found);
  if (second) *second = 0;
  return result;
}
VDL_RESULT VDL_Ext_Disp_SetImageMode(uint32_t window, uint32_t width, uint32_t height, uint32_t pitch) {
  const VDLSlot slot = pVDL->Video->SetImageMode;
  return slot ? slot(window, width, height, pitch, 0) : VDL_FAILED;
}
VDL_RESULT VDL_Ext_Disp_ShowImage(uint32_t window, uint32_t address) {
  return Call(pVDL->Video->ShowImage, window, address);
}
VDL_RESULT VDL_Ext_Disp_ClearImageMode(uint32_t window) { return Call(pVDL->Video->ClearImageMode, window); }

}  // extern "C"

namespace vdl {

void ResetVideoExt() {
  VDLVideoExt = Pristine();
  std::lock_guard<std::mutex> lock(ExtMutex());
  // Clears only what is kept here; nothing is sent to the client.
  cover[0] = cover[1] = 0;
  decoding = 0;
  format = {};
  calib = {};
}

}  // namespace vdl
