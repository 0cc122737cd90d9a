// The main window's aspect: the screen size and aspect modes of the current source and signal.
//
// The user's aspect setting lives in the user settings and goes to the display layer as the main
// window's display mode. Mode 10 is the automatic one: on the component (D-terminal) inputs it
// takes the display mode the port's aspect lines signal. The lists of valid aspects depend on the
// display layer's input id of the main window and on the signal (PC timing, 4:3 format, data
// broadcast full screen); they are rebuilt on every request. What the display layer last reported
// (D-terminal mode, 4:3 flag, digital aspect) is kept in atomics: the UI and the background
// thread both come here.
#include <atomic>
#include <cstdint>

#include "APP_config.h"
#include "APP_settings.h"
#include "APP_video.h"
#include "VDL.h"
#include "VDLVideo.h"
#include "app_assert.h"
#include "app_trace.h"
#include "corv_ttk.h"

namespace {

// Aspect settings (display modes) used here.
constexpr int32_t kAspectFull = 1;
constexpr int32_t kAspectAuto = 10;

constexpr int kMiscRealAspectSlot = 11;  // video misc table: the window's current display mode
constexpr int kMisc4B3Slot = 17;         // video misc table: the current format is 4:3 (u8)

std::atomic<uint32_t> g_dsub_detected{1};  // the display mode last detected on a D-terminal port
std::atomic<bool> g_4b3{false};            // the current format is a 4:3 format
std::atomic<uint32_t> g_dtv_aspect{3};     // the decoded digital video's aspect information

bool ComponentSource(uint32_t source) { return source >= 401 && source <= 404; }

// The 4:3 flag, read from the display layer and kept.
bool Read4B3() {
  uint8_t on = 0;
  const VDLSlot slot = VDLVideoMisc.Slot[kMisc4B3Slot - 5];
  if (slot && slot(reinterpret_cast<uintptr_t>(&on), 0, 0, 0, 0) == VDL_OK) g_4b3.store(on != 0);
  return g_4b3.load();
}

// The digital aspect from the main window's signal information, read and kept.
uint32_t ReadDTVAspect() {
  const VDLRoutine_t* vdl = pVDL;
  if (vdl && vdl->Video && vdl->Video->GetSignalInfo) {
    VDLSignalInfo info = {};
    uint32_t aspect = 0;
    if (vdl->Video->GetSignalInfo(0, reinterpret_cast<uintptr_t>(&info), reinterpret_cast<uintptr_t>(&aspect), 0, 0) ==
        VDL_OK)
      g_dtv_aspect.store(aspect);
  }
  return g_dtv_aspect.load();
}

// Detects the D-terminal aspect of a port (1 the first component input, 2 the others) and keeps it.
uint32_t DetectDSub(uint32_t port) {
  const uint32_t mode = DSub_AspectDetect(port);
  g_dsub_detected.store(mode);
  return mode;
}

// ---- the valid aspect lists
struct AspectList {
  int32_t modes[APP_VIDEO_ASPECT_LIST_MAX];
  int32_t count;
};
constexpr AspectList kOnlyFull = {{1}, 1};
constexpr AspectList kPCList = {{1, 10}, 2};
constexpr AspectList kWideList = {{1, 10, 4, 3}, 4};
constexpr AspectList kAllList = {{1, 10, 4, 3, 2}, 5};

// How a range of input ids chooses its list.
enum class ListRule { kAll, kBy4B3, kPCOrBy4B3, kDigital };
struct InputRange {
  uint32_t low, high;
  ListRule rule;
};
constexpr InputRange kInputRanges[] = {
    {110, 111, ListRule::kAll},        // analog TV
    {251, 354, ListRule::kAll},        // video, S-video
    {401, 404, ListRule::kBy4B3},      // component
    {451, 552, ListRule::kPCOrBy4B3},  // PC, HDMI
    {112, 113, ListRule::kDigital},    // terrestrial digital
    {154, 155, ListRule::kDigital},    // BS, CS
};

AspectList ValidList() {
  const uint32_t input = VDL_Comm_GetInputID(0);
  const bool four_by_three = Read4B3();
  ReadDTVAspect();
  for (const InputRange& range : kInputRanges) {
    if (input < range.low || input > range.high) continue;
    switch (range.rule) {
      case ListRule::kAll:
        return kAllList;
      case ListRule::kPCOrBy4B3:
        if (VideoFormat_IsPCMode()) return kPCList;
        return four_by_three ? kAllList : kWideList;
      case ListRule::kBy4B3:
        return four_by_three ? kAllList : kWideList;
      case ListRule::kDigital:
        return APP_SYS_IsBMLFullScreen() ? kOnlyFull : kWideList;
    }
  }
  return kOnlyFull;
}

int32_t PositionOf(const AspectList& list, int32_t mode) {
  for (int32_t i = 0; i < list.count; i++)
    if (list.modes[i] == mode) return i;
  return 0;
}

// The list entry `offset` places from the stored setting's (position 0 when it is not listed).
int StepAspect(int32_t* out, int32_t offset) {
  if (!out) {
    APP_ASSERT_PRINT_IN(offset > 0 ? "APP_Video_GetNextValidAspectRatio" : "APP_Video_GetPreValidAspectRatio",
                        "pDisplayMode");
    return -1;
  }
  const AspectList list = ValidList();
  int32_t current = kAspectFull;
  APP_CFG_GetAspectRatio(&current);
  const int32_t at = PositionOf(list, current);
  *out = list.modes[(at + offset + list.count) % list.count];
  return 0;
}

}  // namespace

extern "C" {

int APP_Video_GetAspectRatio(int32_t* out) {
  if (!out) {
    APP_ASSERT_PRINT("pDisplayMode");
    return -1;
  }
  return APP_CFG_GetAspectRatio(out) == 0 ? 0 : -1;
}

int APP_Video_GetAspectRatioData(int32_t* modes, int32_t* count, int32_t* select) {
  if (!modes) {
    APP_ASSERT_PRINT("pModeArray");
    return -1;
  }
  if (!count) {
    APP_ASSERT_PRINT("pArrayCount");
    return -1;
  }
  if (!select) {
    APP_ASSERT_PRINT("pSelect");
    return -1;
  }
  const AspectList list = ValidList();
  int32_t current = kAspectFull;
  const int result = APP_CFG_GetAspectRatio(&current);
  for (int32_t i = 0; i < list.count; i++) modes[i] = list.modes[i];
  *count = list.count;
  *select = PositionOf(list, current);
  APP_TRACE(2, "\n\n GetAR %x %x\n\n", static_cast<unsigned>(*count), static_cast<unsigned>(*select));
  return result;
}

int APP_Video_GetNextValidAspectRatio(int32_t* code) { return StepAspect(code, 1); }
int APP_Video_GetPreValidAspectRatio(int32_t* code) { return StepAspect(code, -1); }

int APP_Video_SetAspectRatio(int32_t mode) {
  if (APP_SYS_IsBMLFullScreen()) return -1;
  const uint32_t source = Corv_Ttk_Input_GetCurSrcID(0);
  uint32_t display_mode = static_cast<uint32_t>(mode);
  if (mode == kAspectAuto && ComponentSource(source)) display_mode = DetectDSub(source == 401 ? 1 : 2);
  const VDL_RESULT result = VDL_Ext_Disp_SetDisplayMode(0, display_mode);
  APP_CFG_SetAspectRatio(mode);
  return result == VDL_OK ? 0 : -1;
}

int APP_Video_SetDSubAspect(int32_t port) {
  const uint32_t detected = DetectDSub(static_cast<uint32_t>(port));
  uint32_t current = 0;
  const VDLSlot slot = VDLVideoMisc.Slot[kMiscRealAspectSlot - 5];
  if (slot) slot(0, reinterpret_cast<uintptr_t>(&current), 0, 0, 0);
  if (detected != current) {
    APP_CFG_SetAspectRatio(kAspectAuto);
    VDL_Ext_Disp_SetDisplayMode(0, detected);
  }
  return 0;
}

int APP_Video_GetDTVAspect(int32_t* out) {
  if (!out) {
    APP_ASSERT_PRINT("pDisplayMode");
    return -1;
  }
  *out = static_cast<int32_t>(ReadDTVAspect());
  return 0;
}

int APP_Video_GetDSubAspect(int32_t* out) {
  if (!out) {
    APP_ASSERT_PRINT("pDisplayMode");
    return -1;
  }
  *out = static_cast<int32_t>(g_dsub_detected.load());
  return 0;
}

int APP_Video_CheckAspect(void) {
  const bool four_by_three = Read4B3();
  int32_t current = kAspectFull;
  if (APP_CFG_GetAspectRatio(&current) != 0) return 0;
  bool allowed;
  if (VideoFormat_IsPCMode())
    allowed = current == kAspectAuto || current == kAspectFull;
  else
    allowed = four_by_three || current == kAspectAuto || current == kAspectFull || current == 3 || current == 4;
  if (!allowed) {
    APP_Video_SetAspectRatio(kAspectFull);
    APP_TRACE(1, "change AR to %d.\n", static_cast<int>(kAspectFull));
  }
  return 0;
}

}  // extern "C"
