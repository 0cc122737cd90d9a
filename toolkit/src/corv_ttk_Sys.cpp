// The toolkit's start-up in two phases, the power modes, a few small system operations, and the
// check of the display layer's routine tables.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "VDL.h"
#include "corv_base.h"
#include "corv_si.h"
#include "streamhub.h"
#include "tablefeed.h"
#include "Demux.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_sys.h"
#include "ttk_worker.h"

namespace {

// The start-up state. Written only during start-up on the main thread; read later without a lock,
// so every word is atomic.
std::atomic<uint8_t> gInitialised{0};
std::atomic<uint32_t> gIsdbtSource{0};
std::atomic<uint32_t> gIsdbtFormat{0};
std::atomic<uint32_t> gSatSource{0};
std::atomic<uint32_t> gSatFormat{0};

// The last sleep transition of the power modes: 6 asleep, 7 awake again, 8 neither yet.
constexpr uint32_t kAsleep = 6;
constexpr uint32_t kAwake = 7;
constexpr uint32_t kNeither = 8;
std::atomic<uint32_t> gSleepState{kNeither};

constexpr TTK_Result kSecondInit = 2;

// Written whatever the trace level.
void Always(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// ------------------------------------------------------------------ default routines

// The default routine of a slot signature: it ignores its arguments and answers 1. A slot is only
// ever filled with the default of its own signature, so no call goes through a mismatched type.
template <typename F>
struct NullOf;
template <typename... A>
struct NullOf<VDL_RESULT (*)(A...)> {
  static VDL_RESULT Call(A...) {
    Always("This routine is not supported\n");
    return 1;
  }
};
template <typename F>
constexpr F TTK_NULL_Routine = &NullOf<F>::Call;

// The slots the toolkit knows, table by table in the order they are checked.
#define TTK_VDL_SLOTS(X)                                                                              \
  X(Misc, Power) X(Misc, SetTime) X(Misc, GetTime) X(Misc, SetAlarmTime) X(Misc, BGService)          \
  X(Misc, SetPowerOnMode) X(Misc, GetPowerOnStauts) X(Misc, SetPowerOnTime)                           \
  X(Tuner, SetTunerByChanNo) X(Tuner, SetTunerByFreq) X(Tuner, SetTunerCapability)                    \
  X(Tuner, GetStateInfo) X(Tuner, SetScanMode) X(Tuner, CheckAFC) X(Tuner, SetTSID)                   \
  X(Tuner, SetDmxPath)                                                                                \
  X(Switch, SelectTVSource) X(Switch, SetAudioSourceWin) X(Switch, GetAudioSourceWin)                 \
  X(Switch, SwapWin) X(Switch, SetAirPath) X(Switch, SetBSCSPath) X(Switch, DetectDVIHDMISource)      \
  X(Audio, SetMute) X(Audio, GetMute) X(Audio, SetVolume) X(Audio, GetVolume) X(Audio, SetBalance)   \
  X(Audio, GetBalance) X(Audio, SetBass) X(Audio, GetBass) X(Audio, SetTreble) X(Audio, GetTreble)   \
  X(Audio, SetWoofer) X(Audio, GetWoofer) X(Audio, SetAudioMode) X(Audio, GetAudioMode)               \
  X(Audio, SetSPDIFOut) X(Audio, GetSPDIFOut) X(Audio, SetAVC) X(Audio, GetAVC)                       \
  X(Audio, SetSurround) X(Audio, GetSurround) X(Audio, SetChannel) X(Audio, SetStandard)              \
  X(Audio, GetMaxEIAJMode) X(Audio, SetEIAJMode)                                                      \
  X(Video, SetContrast) X(Video, GetContrast) X(Video, SetBrightness) X(Video, GetBrightness)         \
  X(Video, SetSaturation) X(Video, GetSaturation) X(Video, SetSharpness) X(Video, GetSharpness)       \
  X(Video, SetHue) X(Video, GetHue) X(Video, SetNoiseReduction) X(Video, GetNoiseReduction)           \
  X(Video, SetPictureMode) X(Video, GetPictureMode) X(Video, SetBlackLevel) X(Video, GetBlackLevel)   \
  X(Video, SetColorTemp) X(Video, GetColorTemp) X(Video, SetAspectRatio) X(Video, GetAspectRatio)     \
  X(Video, SetScreen) X(Video, GetScreen) X(Video, GetBufferAddr) X(Video, LoadImage)                 \
  X(Video, SetImageMode) X(Video, ClearImageMode) X(Video, ShowImage) X(Video, SetPOP)                \
  X(Video, SetPIPLoc) X(Video, SetWinOnOff) X(Video, SetDebug) X(Video, SetAVOutMute)                 \
  X(Video, SetSignal) X(Video, SetFreeze) X(Video, GetSignalInfo) X(Video, SetWindowColor)            \
  X(Video, SetScreenColor) X(Video, SetDisplayEnable) X(Video, SetDTVMode) X(Video, GetDispInfoUpdate) \
  X(Video, SetBMLStillPlaneMode) X(Video, ShowBMLStillImage) X(Video, HideBMLStillImage)              \
  X(Video, SetBMLVideoWindow)

template <typename F>
void FillSlot(F& slot, const char* message) {
  if (slot) return;
  TTK_LOG(4, "%s", message);
  slot = TTK_NULL_Routine<F>;
}

// Power routine of the display layer's Misc table; its result is not used.
void DisplayPower(uint32_t mode) {
  VDLRoutine_t* root = pVDL;
  if (root && root->Misc && root->Misc->Power) root->Misc->Power(mode);
}

// A start-up step that failed is logged; the start-up goes on.
struct StepLog {
  bool failed = false;
  void Check(const char* step, bool ok) {
    if (ok) return;
    failed = true;
    TTK_LOG(1, "Start-up step %s failed!\n", step);
  }
};

}  // namespace

extern "C" {

// ------------------------------------------------------------------ routine check

TTK_Result TTK_SYS_CheckVDLNULLRoutine(void) {
  VDLRoutine_t* root = pVDL;
  if (!root || !root->Misc || !root->Audio || !root->Video || !root->Switch || !root->Tuner) {
    Always("VDL must support Audio, Video, Tuner, Switch\n");
    return TTK_FAIL;
  }
#define TTK_FILL_SLOT(table, slot) FillSlot(root->table->slot, "pVDL->" #table "->" #slot " is NULL, set to default!!!\n");
  TTK_VDL_SLOTS(TTK_FILL_SLOT)
#undef TTK_FILL_SLOT
  return TTK_OK;
}

uint32_t TTK_SYS_VDLIsNull(TTK_AnyRoutine routine) {
  if (!routine) return 0;
#define TTK_IS_NULL(table, slot) \
  if (routine == reinterpret_cast<TTK_AnyRoutine>(TTK_NULL_Routine<decltype(VDL##table##_t::slot)>)) return 1;
  TTK_VDL_SLOTS(TTK_IS_NULL)
#undef TTK_IS_NULL
  return 0;
}

// ------------------------------------------------------------------ start-up

TTK_Result Corv_Ttk_SYS_Init_phase_1(struct VDLStartParam* display_param) {
  TTK_SYS_Lock();
  std::memset(&sysInfo, 0, sizeof sysInfo);
  TTK_SYS_Unlock();
  if (CorVeltraRegMap() != 0) TTK_LOG(1, "Cannot map the chip registers!\n");
  VDLRoutine_t* root = pVDL;
  if (root && root->Init) root->Init(display_param);
  return TTK_OK;
}

TTK_Result Corv_Ttk_SYS_Init(uint32_t isdbt_source, uint32_t isdbt_format, uint32_t sat_source,
                             uint32_t sat_format, uint32_t phy_chan_count, uint32_t services_per_chan,
                             uint32_t cap1, uint32_t cap2, uint32_t cap3, uint32_t cap4, uint32_t cap5) {
  Always("\narib tvtoolkit lib version=1.06");
  if (gInitialised.load()) {
    TTK_LOG(1, "Should NOT call %s more than one time!\n", "Corv_Ttk_SYS_Init");
    return kSecondInit;
  }
  gSatSource.store(sat_source);
  gSatFormat.store(sat_format);
  gIsdbtSource.store(isdbt_source);
  gIsdbtFormat.store(isdbt_format);
  TTK_LOG(1, "ISDBT: Source: %d, Format: %d!!!\n", static_cast<int>(isdbt_source), static_cast<int>(isdbt_format));
  TTK_LOG(1, "BS: Source: %d, Format: %d!!!\n", static_cast<int>(sat_source), static_cast<int>(sat_format));

  StepLog steps;
  steps.Check("debug commands", TTK_Debug_Online_Init() == 0);
  steps.Check("display routines", TTK_SYS_CheckVDLNULLRoutine() == TTK_OK);
  steps.Check("A/V", TTK_AV_Init(isdbt_source, isdbt_format) == 0);
  steps.Check("section filters", Corv_Tablefeed_Init(0) == TABLEFEED_OK);
  // The selection manager and the EPG engine give the base library their hooks before its
  // threads start.
  _selArib_InstallHooks();
  AribEpgHooks epg_hooks;
  std::memset(&epg_hooks, 0, sizeof epg_hooks);
  Corv_Epg_FillBaseHooks(&epg_hooks);
  Corv_Base_SetEpgHooks(&epg_hooks);
  // The captioning parameters travel with the third and fourth swapped; the callee swaps them back.
  TTK_AribInitResult scratch;
  std::memset(&scratch, 0, sizeof scratch);
  steps.Check("broadcast stack", TTK_SYS_Initialize_Arib(cap1, cap2, cap4, cap3, cap5, &scratch) == 0);
  TTK_Arib_EITPfInfoSizeInit();
  steps.Check("satellite database", Corv_Arib_Satellite_Init() == 0);
  steps.Check("service list", TTK_CFG_LoadServiceInfo(static_cast<uint8_t>(phy_chan_count),
                                                      static_cast<uint8_t>(services_per_chan)) == 0);
  steps.Check("configuration", TTK_CFG_Restore() == TTK_OK);
  Corv_Arib_BaseRegistercallback(TTK_SYS_CallbackFunction);
  steps.Check("background services", TTK_BG_InitServiceList() == TTK_OK);
  steps.Check("software download", TTK_SW_Init() == 0);
  gInitialised.store(1);
  return steps.failed ? TTK_FAIL : TTK_OK;
}

// The program's orderly stop: the toolkit's own threads, then the broadcast stack in the reverse
// order of its start (the base library's threads, the SI library, the A/V core with the section
// filters). The stored settings are written first. A later Corv_Ttk_SYS_Init starts afresh.
TTK_Result Corv_Ttk_SYS_Exit(void) {
  if (!gInitialised.load()) return TTK_OK;
  TTK_BG_StopServiceThread();
  ttk::WorkerStop();
  TTK_CFG_Save();
  COM_Arib_Del_Msg_Thread();
  Corv_Si_Arib_Exit();
  // The A/V core brings the section filters up with its start and shuts them down with its stop;
  // they are still up after it only when the toolkit's own start-up step was what brought them up.
  // Shut down once: a second shut-down is refused with an error line.
  Corv_Streamhub_Exit();
  if (Corv_Tablefeed_IsInit(0)) Corv_Tablefeed_Exit(0);
  gInitialised.store(0);
  return TTK_OK;
}

// ------------------------------------------------------------------ power

TTK_Result Corv_Ttk_SYS_Power(uint32_t mode) {
  if (!gInitialised.load()) {
    TTK_LOG(1, "Call TV_SYS_Init first please\n");
    return TTK_FAIL;
  }
  switch (mode) {
    case 0:
    case 3:
    case 5:
      DisplayPower(mode);
      break;
    case 1:
    case 2:
      TTK_CFG_Save();
      DisplayPower(mode);
      Corv_Ttk_AV_Stop(0, 0);
      break;
    case 4:
      TTK_CFG_Save();
      DisplayPower(mode);
      break;
    case kAsleep:
      if (gSleepState.load() == kAsleep) break;
      TTK_BG_DisableAllService(1);
      DisplayPower(mode);
      gSleepState.store(kAsleep);
      break;
    case kAwake:
      if (gSleepState.load() != kAsleep) break;
      DisplayPower(mode);
      gSleepState.store(kAwake);
      TTK_Time_AdjustOffsetAfterSleep();
      TTK_BG_DisableAllService(0);
      break;
    default:
      TTK_LOG(1, "unhandled PowerMode\n");
      break;
  }
  return TTK_OK;
}

// ------------------------------------------------------------------ small system operations

TTK_Result Corv_Ttk_SYS_DebugDisplay(uint32_t on) {
  const uint8_t byte = static_cast<uint8_t>(on);
  if (byte) Corv_Ttk_BG_PauseAllService();
  else Corv_Ttk_BG_ResumeAllService();
  VDLRoutine_t* root = pVDL;
  if (root && root->Video && root->Video->SetDebug) root->Video->SetDebug(byte, 0, 0, 0, 0);
  return TTK_OK;
}

TTK_Result Corv_Ttk_SYS_SetTSPath(uint32_t network, uint32_t path) {
  TTK_LOG(1, "Set TS PATH!!!!\n");
  if (network != 0)
    Corv_Demux_MainInputEnable(0, static_cast<int>(gSatSource.load()), static_cast<int>(gSatFormat.load()));
  else
    Corv_Demux_MainInputEnable(0, static_cast<int>(gIsdbtSource.load()), static_cast<int>(gIsdbtFormat.load()));
  Corv_Si_Arib_ConfigTSPath(static_cast<int>(network), static_cast<int>(path));
  return TTK_OK;
}

uint32_t Corv_Ttk_SYS_BMLAvailable(void) {
  return Corv_Ttk_Input_IsDTVID(Corv_Ttk_Input_GetCurSrcID(0)) ? 1u : 0u;
}

TTK_Result TTK_CFG_ClearAirChanTotal(void) {
  TTK_SYS_Lock();
  sysInfo.AirChanTotal = 0;
  TTK_SYS_Unlock();
  return TTK_OK;
}

TTK_Result TTK_CFG_ClearCSChanTotal(void) {
  TTK_SYS_Lock();
  sysInfo.CSChanTotal = 0;
  TTK_SYS_Unlock();
  return TTK_OK;
}

TTK_Result Corv_Ttk_CFG_SetBMLGraphicMode(uint32_t hd, uint32_t mode) {
  Corv_BML_ConfigGraphicForHD(hd, mode);
  return TTK_OK;
}

}  // extern "C"

namespace ttk {

void ResetStartup() {
  gInitialised.store(0);
  gSleepState.store(kNeither);
  gIsdbtSource.store(0);
  gIsdbtFormat.store(0);
  gSatSource.store(0);
  gSatFormat.store(0);
}

uint32_t SleepState() { return gSleepState.load(); }

}  // namespace ttk
