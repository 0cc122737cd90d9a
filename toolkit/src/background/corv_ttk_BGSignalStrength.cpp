// Background service 2: the digital tuner's signal strength and C/N, reported on every run while
// the main window shows a tuner source.
#include <cstring>

#include "VDL.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"

extern "C" void TTK_BG_CheckSignalStrength(uint32_t) {
  if (!Corv_Ttk_Input_IsTVID(Corv_Ttk_Input_GetCurSrcID(0))) {
    TTK_LOG(6, "NOT TV status\n");
    return;
  }
  TunerStateInfo state;
  std::memset(&state, 0, sizeof state);
  state.Flags = 0x12;  // the request: signal strength and C/N
  TTK_ChanStruct chan{};
  Corv_Ttk_Chan_GetCurrentChan(0, &chan);
  uint32_t tuner_type = 0;
  const char* network = "";
  switch (chan.ChanType) {
    case 0:
    case 3:
      TTK_LOG(5, "skip channel type=%u\n", chan.ChanType);
      return;
    case 4: tuner_type = 3, network = "air"; break;
    case 8: tuner_type = 5, network = "bs"; break;
    case 9: tuner_type = 7, network = "cs"; break;
    default:
      TTK_LOG(3, "unhandled channel type=%u\n", chan.ChanType);
      return;
  }
  const VDLTuner_t* tuner = pVDL ? pVDL->Tuner : nullptr;
  if (!tuner || !tuner->GetStateInfo || tuner->GetStateInfo(0, tuner_type, &state) != 0) {
    TTK_LOG(4, "Meet error in get %s digital tuner signal strength\n", network);
    return;
  }
  TTK_UIParam p;
  std::memset(&p, 0, sizeof p);
  p.SignalStrength.kind = 4;
  p.SignalStrength.strength = static_cast<uint32_t>(state.SignalStrength);
  p.SignalStrength.cn = static_cast<uint32_t>(state.CN);
  TTK_UICallback(_SIGNAL_STRENGTH_, &p);
}
