// The display layer's root table and start-up, the miscellaneous routines (power, background
// service) and the application's audio wrappers.
#include <atomic>
#include <mutex>

#include "platform/clock.h"
#include "VDLVideo.h"
#include "vdl_display_client.h"
#include "vdl_internal.h"

namespace {

// Brings the display layer up in a fixed order, hands its subsystems out through one root table,
// and passes power, background and audio calls on. VDL_Init restores the settings before it starts
// the hardware tables, then fills VDLRoutine. The audio wrappers reach their table through pVDL,
// so they need VDL_Init to have run first. The power path and the background service both end in
// VDL_CFG_SaveAllInfo, which writes just the records marked dirty.
const char kSource[] = "Src/Common/VDL";

// This board keeps the time in its microcontroller, not behind this layer: setting and reading do
// nothing, the alarm is refused.
VDL_RESULT MiscSetTime(const VDLClockRecord*) { return VDL_OK; }
// Reports VDL_OK but leaves the record untouched, so success does not mean that a time was filled
// in.
VDL_RESULT MiscGetTime(VDLClockRecord*) { return VDL_OK; }
VDL_RESULT MiscAlarm(uint8_t, const VDLClockRecord*) { return 0xFFFFFFFFu; }

// Kept const and apart from the live table so that ResetCore can undo changes by plain assignment.
const VDLMisc_t kPristineMisc = {
    VDL_Power, MiscSetTime, MiscGetTime, MiscAlarm, VDL_BGService, nullptr, nullptr, nullptr,
};
VDLMisc_t VDLMisc = kPristineMisc;

const VDLRoutine_t kPristineRoutine = {VDL_Init, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

bool initialised = false;

// The background service's last save, in monotonic seconds.
std::mutex bg_mutex;
// Tells "not saved yet" apart from a save at second 0, so the first call saves whatever the clock
// reads.
bool bg_saved_once = false;
uint64_t bg_last_save_s = 0;

}  // namespace

extern "C" {

VDLRoutine_t VDLRoutine = kPristineRoutine;
VDLRoutine_t* pVDL = &VDLRoutine;

// Prints and flushes, then returns in spite of the ABORT text. Callers carry on and must take
// their own error path.
void VDL_SoftAssert(const char* file, int line, const char* routine, const char* condition) {
  MessageModule(VDL_TRACE_CORE);
  MessageLevelInfo(-1);
  Message("\n\033[0;34;41m ASSERT corv_failed, File:%s Line:%d Routine:%s, %s failed !!!!ABORT!!!! \033[0m \n", file,
          line, routine, condition);
  MessageFlush();
}

// A null param counts as all zeros: panel 0, profile 12, flag 0. A failed restore does not stop
// the start-up; its result is returned at the end, and a second call then yields VDL_OK.
VDL_RESULT VDL_Init(VDLStartParam* param) {
  if (initialised) {
    if (VDLVideo.Init) VDLVideo.Init(0, 0, 0, 0, 0);
    return VDL_OK;
  }
  VDLStartParam zero = {};
  if (!param) param = &zero;
  VDL_LOG(VDL_TRACE_CORE, 1, kSource, "Begin to Init VDL\n");

  VDL_CFG_Init();
  const VDL_RESULT restored = VDL_CFG_RestoreAllInfo();

  // The board's start record: profile 13 for the variant 6 board, else 12.
  VDLGPIOStart gpio = {};
  if (param->BoardVariant == 6) {
    gpio.Profile = 13;
    gpio.Flag = 1;
  } else {
    gpio.Profile = 12;
    // Variant 0 gives profile 12 with flag 0, variant 3 gives 12 with flag 1, variant 6 gives 13
    // with flag 1.
    gpio.Flag = param->BoardVariant != 0 ? 1 : 0;
  }
  // The slots take addresses as integers. gpio and panel are locals, so these addresses hold only
  // until VDL_Init returns.
  if (VDLGPIO.Slot[0]) VDLGPIO.Slot[0](reinterpret_cast<uintptr_t>(&gpio.Profile), 0, 0, 0, 0);
  HDMISwtich_Init();
  uint32_t panel = param->PanelType;
  if (VDLVideo.Init) VDLVideo.Init(reinterpret_cast<uintptr_t>(&panel), 0, 0, 0, 0);
  if (VDLAudio.Init) VDLAudio.Init(nullptr);
  if (VDLTuner.Init) VDLTuner.Init(&gpio.Flag);
  if (VDLSwitch.Init) VDLSwitch.Init(0);
  if (VDLVideoMinMax.Slot[30 - 5]) VDLVideoMinMax.Slot[30 - 5](0, 0, 0, 0, 0);
  if (VDLVideoWB.Head.Init) VDLVideoWB.Head.Init(&panel);
  if (VDLVideoMinMax.Head.Init) VDLVideoMinMax.Head.Init(&panel);

  initialised = true;
  VDLRoutine.Misc = &VDLMisc;
  VDLRoutine.Video = &VDLVideo;
  VDLRoutine.Tuner = &VDLTuner;
  VDLRoutine.Audio = &VDLAudio;
  VDLRoutine.Switch = &VDLSwitch;
  VDL_LOG(VDL_TRACE_CORE, 1, kSource, "VDL Init OK\n");
  return restored;
}

// Mode 1 saves at once, without the 11 second spacing of VDL_BGService, and returns VDL_OK
// whatever the save reports.
VDL_RESULT VDL_Power(uint32_t mode) {
  if (mode == 0) return VDL_OK;
  if (mode == 1) {
    VDL_CFG_SaveAllInfo();
    return VDL_OK;
  }
  VDL_LOG(VDL_TRACE_CORE, 3, kSource, "unhandled powermode:%d\n", static_cast<int>(mode));
  return VDL_NOT_SUPPORTED;
}

// Writes the changed settings at most once per 11 seconds. The interval is measured on the
// monotonic clock, so a wall-clock step (broadcast time) neither stops nor hurries the saves.
VDL_RESULT VDL_BGService(void) {
  // Whole seconds are compared: a save at 5.9 s is kept as 5, so a call at 16.0 s gives 16 - 5 =
  // 11 and saves again.
  const uint64_t now = plat::GetClock().MonotonicMs() / 1000u;
  {
    // The time is stamped before the save and the lock dropped, so a second caller returns early
    // instead of waiting for the file writes.
    std::lock_guard<std::mutex> lock(bg_mutex);
    if (bg_saved_once && now - bg_last_save_s < 11) return VDL_OK;
    bg_saved_once = true;
    bg_last_save_s = now;
  }
  VDL_CFG_SaveAllInfo();
  return VDL_OK;
}

// Builds a getter that stops a null pointer before the audio table is reached; the slot argument
// is the table member to call.
#define VDL_EXT_GETTER(name, slot, type, pointer_text)                 \
  VDL_RESULT name(uint32_t output, type* value) {                      \
    if (!value) {                                                      \
      VDL_ASSERT_TEXT(#name, pointer_text);                            \
      return VDL_NULL_POINTER;                                         \
    }                                                                  \
    return pVDL->Audio->slot(output, value);                           \
  }

// The flag is cut to its low 8 bits, so 256 would arrive as 0.
VDL_RESULT VDL_Ext_Audio_SetMute(uint32_t output, uint32_t flag) {
  return pVDL->Audio->SetMute(output, static_cast<uint8_t>(flag));
}
VDL_EXT_GETTER(VDL_Ext_Audio_GetMute, GetMute, uint8_t, "pbMute != ((void *)0)")
VDL_RESULT VDL_Ext_Audio_SetVolume(uint32_t output, int32_t value) { return pVDL->Audio->SetVolume(output, value); }
VDL_EXT_GETTER(VDL_Ext_Audio_GetVolume, GetVolume, int32_t, "pnValue != ((void *)0)")
VDL_RESULT VDL_Ext_Audio_SetBalance(uint32_t output, int32_t value) { return pVDL->Audio->SetBalance(output, value); }
VDL_EXT_GETTER(VDL_Ext_Audio_GetBalance, GetBalance, int32_t, "pnValue != ((void *)0)")
VDL_RESULT VDL_Ext_Audio_SetBass(uint32_t output, int32_t value) { return pVDL->Audio->SetBass(output, value); }
VDL_EXT_GETTER(VDL_Ext_Audio_GetBass, GetBass, int32_t, "pnValue != ((void *)0)")
VDL_RESULT VDL_Ext_Audio_SetTreble(uint32_t output, int32_t value) { return pVDL->Audio->SetTreble(output, value); }
VDL_EXT_GETTER(VDL_Ext_Audio_GetTreble, GetTreble, int32_t, "pnValue != ((void *)0)")
VDL_EXT_GETTER(VDL_Ext_Audio_GetWoofer, GetWoofer, int32_t, "pnValue != ((void *)0)")

VDL_RESULT VDL_Ext_Audio_SetAudioMode(uint32_t window, uint32_t mode) {
  return pVDL->Audio->SetAudioMode(window, mode);
}
VDL_RESULT VDL_Ext_Audio_GetAudioMode(uint32_t window, uint32_t* mode) {
  return pVDL->Audio->GetAudioMode(window, mode);
}
VDL_RESULT VDL_Ext_Audio_ResetCustomData(void) { return VDL_OK; }

// Waits for the video init thread before closing the client. The VDLRoutine pointers stay filled,
// and the next VDL_Init runs the full start-up again.
VDL_RESULT VDL_Final(void) {
  if (!initialised) return VDL_OK;
  VDLVideo_Wait_init_thread_finish();
  VexoClientFinal();
  initialised = false;
  return VDL_OK;
}

int32_t VDL_Ext_GetVideoGrpID(uint32_t window) { return VDL_Comm_GetVideoGrpID(window); }

}  // extern "C"

namespace vdl {

// Resets this file's state only: it neither waits for the init thread nor closes the client, which
// is VDL_Final's work.
void ResetCore() {
  initialised = false;
  VDLRoutine = kPristineRoutine;
  VDLMisc = kPristineMisc;
  pVDL = &VDLRoutine;
  std::lock_guard<std::mutex> lock(bg_mutex);
  bg_saved_once = false;
  bg_last_save_s = 0;
}

}  // namespace vdl
