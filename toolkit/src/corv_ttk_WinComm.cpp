// Window and display requests: the thin layer between the application or data broadcasting and
// the display layer's video table (data-broadcast still plane and video window, window cover,
// VGA auto adjustment, window on/off), with a few window-state queries. The module keeps no state.
#include "VDL.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kScreenVGAAutoAdjust = 8;
// Compared with the answer of TTK_Tuner_GetTypeByChanType, so it has to stay equal to the
// TTK_TUNER_NONE returned there.
constexpr uint32_t kNoTuner = 8;

}  // namespace

namespace ttk {

// Any non-zero value paints window 0 black; 0 sets color 0 again. The result is TTK_OK whatever
// the color request returned.
uint32_t BlackScreen(uint32_t on) {
  Corv_Ttk_Disp_SetWindowColor(0, on != 0 ? kBlack : 0u);
  return TTK_OK;
}

}  // namespace ttk

extern "C" {

uint32_t Corv_Ttk_Disp_SetBMLStillPlaneMode(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  // The table is used directly, so pVDL and its Video part must be set before this is called.
  pVDL->Video->SetBMLStillPlaneMode(a, b, c, d, 0);
  return TTK_OK;
}

uint32_t Corv_Ttk_Disp_ShowBMLStillImage(uint32_t word, uint8_t a, uint8_t b, uint8_t c) {
  pVDL->Video->ShowBMLStillImage(word, a, b, c, 0);
  return TTK_OK;
}

uint32_t Corv_Ttk_Disp_SetBMLVideoWindow(uint8_t a, uintptr_t record, uint8_t b) {
  pVDL->Video->SetBMLVideoWindow(a, record, b, 0, 0);
  return TTK_OK;
}

uint32_t Corv_Ttk_Disp_SetWindowColor(uint32_t window, uint32_t color) {
  return pVDL->Video->SetWindowColor(window, color, 0, 0, 0);
}

uint32_t Corv_Ttk_Disp_SetVGAAutoSync(void) {
  // Background services are held off during the adjustment. The result is kept in r so that they
  // are enabled again on failure as well as success.
  TTK_BG_DisableAllService(1);
  VDL_RESULT r = pVDL->Video->SetScreen(kScreenVGAAutoAdjust, 0, 0, 0, 0);
  TTK_BG_DisableAllService(0);
  return r != VDL_OK ? 1u : 0u;
}

uint32_t Corv_Ttk_Win_IsBMLFullScreen(void) { return Corv_BML_IsMPFullScreen() == 0 ? 1u : 0u; }

uint32_t Corv_Ttk_Win_CanTuneChan(void) { return 1; }

uint32_t Corv_Ttk_Win_GetSubWinState(void) { return 0; }

uint32_t Corv_Ttk_Win_SetOnOff(uint32_t window, uint8_t on) {
  TTK_LOG(6, " TV_SetWinOnOff: win = %s bOnOff = %x\n", window == 0 ? "MP" : "PIP", on);
  pVDL->Video->SetWinOnOff(window, on, 0, 0, 0);
  return TTK_OK;
}

uint32_t TTK_Win_SetBMLVisible(uint8_t on) {
  // Reduces any non-zero value to 1 before it is passed on.
  PeerSetBMLVisible(on != 0 ? 1u : 0u);
  return TTK_OK;
}

// Failures are folded into the answer: 0 can mean that AFC is off, that the channel is not analog
// or that a lookup failed.
uint32_t TTK_Win_GetCurATVAFC(void) {
  TTK_ChanStruct chan = {};
  if (Corv_Ttk_Chan_GetCurrentChan(0, &chan) != TTK_OK) return 0;
  if (!TTK_Chan_IsAnalog(&chan)) return 0;
  uint8_t afc = 0;
  if (Corv_Ttk_Chan_GetATVAFC(&chan, &afc) != TTK_OK) return 0;
  return afc != 0 ? 1u : 0u;
}

TTK_Result Corv_Ttk_Win_GetSignalStrength(int32_t window, uint32_t* strength) {
  if (strength == nullptr) {
    TTK_ASSERT_REPORT(pnStrength != ((void *)0));
    return TTK_ERR_NULL;
  }
  *strength = 0;
  if (!Corv_Ttk_Input_IsTVID(Corv_Ttk_Input_GetCurSrcID(static_cast<uint32_t>(window)))) {
    TTK_LOG(5, "Not TV Type=%d\n", window);
    return TTK_ERR_NOT_MAIN_WIN;
  }
  // The tuner type follows from the current channel, for example type 4 gives tuner type 3. A
  // channel without a tuner ends the request with the strength still at 0.
  uint32_t type = TTK_Tuner_GetTypeByChanType(sysInfo.CurrentChan.ChanType);
  if (type == kNoTuner) {
    TTK_LOG(5, "unknow tuner type=%d\n", static_cast<int>(type));
    return TTK_ERR_NOT_MAIN_WIN;
  }
  // Zeroed so that a query which fills in nothing reports strength 0.
  TunerStateInfo info = {};
  info.Flags = TUNER_INFO_LOCK | TUNER_INFO_STRENGTH;
  VDL_RESULT r = pVDL->Tuner->GetStateInfo(static_cast<uint32_t>(window), type, &info);
  // A missing lock is only logged: the strength is still handed over, and the return value
  // reflects the query alone.
  if (r != VDL_OK || info.Lock == 0) TTK_LOG(5, "winType=%d,LockStatus=%d\n", window, info.Lock);
  *strength = static_cast<uint32_t>(info.SignalStrength);
  TTK_LOG(6, "winType=%d,signalStrength=%d\n", window, static_cast<int>(info.SignalStrength));
  return r;
}

}  // extern "C"
