// Recording fakes of the neighbours the channel layer's tests need beyond ttk_fakes: the caption
// decoder's start and a display layer whose tuner table records the analog tunes.
#include "ttk_chan_fakes.h"

#include <cstdio>

#include "VDL.h"

namespace {

chanfake::Script gScript;
VDLTuner_t gTuner{};
VDLRoutine_t gRoutine{};

// Records a call into the shared call list.
constexpr auto Line = ttkfake::AppendLinef;

VDL_RESULT SetTunerByChanNo(uint32_t window, uint32_t type, uint32_t channel) {
  Line("SetTunerByChanNo %u %u %u paused=%u", window, type, channel, TTK_BG_IsPaused());
  return VDL_OK;
}

VDL_RESULT SetTunerByFreq(uint32_t window, uint32_t type, uint32_t channel, int32_t offset) {
  Line("SetTunerByFreq %u %u %u %d", window, type, channel, offset);
  return VDL_OK;
}

}  // namespace

namespace chanfake {

Script& Scripted() { return gScript; }

void Reset() { gScript = Script{}; }

void InstallTuner() {
  gTuner = VDLTuner_t{};
  gTuner.SetTunerByChanNo = SetTunerByChanNo;
  gTuner.SetTunerByFreq = SetTunerByFreq;
  gRoutine = VDLRoutine_t{};
  gRoutine.Tuner = &gTuner;
  pVDL = &gRoutine;
}

void RemoveTuner() { pVDL = nullptr; }

}  // namespace chanfake

extern "C" {

// The EPG engine's relay check after a tune.
uint32_t Corv_Base_EitCheckCurEventRelay(void) {
  Line("EitCheckCurEventRelay");
  return 0;
}

uint32_t Corv_base_CCDecStartCaption(int32_t window, uint32_t type, uint16_t pid, uint8_t flag) {
  Line("StartCaption %d %u %#x %u", window, type, pid, flag);
  return 0;
}

}  // extern "C"
