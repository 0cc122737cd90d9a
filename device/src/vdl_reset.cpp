// A fresh start of the whole layer in one process: every part's state and every table back to
// what the program starts with (the tests start each case from here).
#include "vdl_internal.h"

namespace vdl {

void ResetAll() {
  ResetCore();
  ResetConfig();
  ResetCommon();
  ResetAudio();
  ResetVideo();
  ResetGpio();
  ResetTuner();
  ResetSwitch();
  ResetFrontEnd();
  ResetBtsc();
  ResetHdmiSwitch();
}

}  // namespace vdl
