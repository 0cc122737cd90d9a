// Background service 1: the input signal format of the main window. Signal states (codes below
// 101) 0 to 3 are reported on every run; video timings only when the code, the second value or the
// aspect changed since the last report.
#include <cstring>

#include "VDL.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"

namespace {

constexpr uint32_t kFirstTiming = 101;
constexpr uint32_t kLastReportedState = 3;

void Report(uint32_t code, uint32_t second, uint32_t aspect, bool long_form) {
  TTK_UIParam p;
  std::memset(&p, 0, sizeof p);
  p.SignalFormat.SignalFormat = code;
  if (long_form) {
    p.SignalFormat.second = second;
    p.SignalFormat.aspect = aspect;
  }
  TTK_UICallback(_SIGNAL_FORMAT_, &p);
}

}  // namespace

namespace ttk {

uint32_t CheckSignalFormat() {
  if (TTK_BG_IsPaused() || Corv_Ttk_Input_GetCurSrcID(0) == TTK_SRC_NONE) return TTK_SRC_NONE;
  const VDLVideo_t* video = pVDL ? pVDL->Video : nullptr;
  if (!video || !video->GetSignalInfo) return TTK_FAIL;
  // The display layer fills the record (format code, a word, the second value) and the aspect.
  uint32_t info[4] = {0, 0, 0, 0};
  uint32_t aspect = 0;
  VDL_RESULT r = video->GetSignalInfo(0, reinterpret_cast<uintptr_t>(info), reinterpret_cast<uintptr_t>(&aspect), 0, 0);
  if (r != 0) return r;
  uint32_t code = info[0], second = info[2];
  if (code < kFirstTiming) {
    {
      ttk::SysLock sys;
      sysInfo.LastSignalFormat[0] = code;
    }
    if (code <= kLastReportedState) Report(code, 0, 0, false);
    return TTK_OK;
  }
  {
    ttk::SysLock sys;
    uint32_t* last = sysInfo.LastSignalFormat;
    if (last[0] == code && last[1] == second && last[2] == aspect) return TTK_OK;
    last[0] = code;
    last[1] = second;
    last[2] = aspect;
  }
  Report(code, second, aspect, true);
  return TTK_OK;
}

}  // namespace ttk

extern "C" {

void TTK_BG_CheckSignalFormat(uint32_t) { ttk::CheckSignalFormat(); }

uint32_t TTK_BG_ResetSignalFormat(void) {
  ttk::SysLock sys;
  sysInfo.LastSignalFormat[0] = 0xFFFFFFFFu;
  return TTK_OK;
}

}  // extern "C"
