// The analog video decoder, module "hyx.device.parvo" (class Parvo, device id 1): the composite,
// S-video and RF (tuner) inputs. The device programs the decoder's modules and the windows for a
// colour system; three timer-driven helpers run beside it:
//   - TParvoModeDetection: samples the decoder's status every 20 ms, decides the colour system
//     every five samples, programs it as a trial system and reports it once three evaluations
//     agree (SetStateMachineSignal, then SetStableSignal);
//   - TParvoMotion: retunes the decoder from its noise and motion measurements while the system
//     is stable;
//   - TParvoRFChangeHandler: after a channel change on the main picture lets the display run free
//     and locks it again 1200 ms later when the input is synchronised.
//
// Choices of this implementation:
//   - Operations indexed by an output refuse outputs above 2 (ZU_E_FAIL, 0 for flags).
//   - Before Activate every operation that needs a service or a helper answers ZU_E_FAIL.
//   - The channel-change handler kills its pending timer when it goes, so no tick reaches it after.
//   - A repeated Enable of the main picture stops the WSS decoder before starting it again.
//   - A detection pass abandoned during its 5 ms sleep puts page 13 register 0x83 back.
//
// Files: parvo.cpp (life, outputs, signal changes), parvo_window.cpp (windows),
// parvo_rf_change.cpp (channel change), parvo_mode_detection.cpp (colour systems),
// parvo_motion.cpp (motion and VCR adaptation).
#pragma once

#include "display/component_common.h"
#include "display/vbi.h"
#include "zuno/zuno_obj_imp.h"

// The product region: it chooses the default colour system (0 and 4 NTSC, 3 PAL-M, others PAL).
enum Region_e : uint32_t {
  REGION_0 = 0,
  REGION_1 = 1,
  REGION_2 = 2,
  REGION_3 = 3,
  REGION_4 = 4,
};

// Signal codes of the analog decoder.
enum : uint32_t {
  PARVO_UNKNOWN = 0x20000,
  PARVO_NO_SIGNAL = 0x20001,
  PARVO_NTSC = 0x20002,
  PARVO_PAL = 0x20003,
  PARVO_SECAM = 0x20004,
  PARVO_PALM = 0x20005,
  PARVO_PALCN = 0x20006,
  PARVO_NTSC443 = 0x20007,
  PARVO_PAL60 = 0x20008,
};
const uint32_t kParvoRate50 = 0x30007;
const uint32_t kParvoRate60 = 0x3000B;
const uint32_t kParvoRFChannel = 0x10004;

HYX_Logger* ParvoLog();
// True for the seven colour systems.
bool ParvoIsColourSystem(uint32_t signal);
// The frame-rate code of a colour system (50 Hz for PAL, SECAM and PALCN, else 60 Hz).
uint32_t ParvoFrameRate(uint32_t signal);
// The name the logs use ("NTSC", "NO_SIGNAL", ...; "UNKNOWN" for any other code).
const char* ParvoSignalName(uint32_t signal);

class Parvo;

// The colour-system detector (timer period 20).
class TParvoModeDetection : public TIEventHandler {
 public:
  TParvoModeDetection(TIHXDHandler* hxd, Parvo* device);
  ~TParvoModeDetection() override;

  ZuResult QueryInterface(uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 0; }
  uint32_t Release() override { return 0; }
  ZuResult ProcessEvent(TTMessage* message) override;

  void SetRegion(Region_e region) { m_eRegion = region; }
  void SetRFInput(uint8_t rf) { m_bRFInput = rf & 1; }
  void SetComponentInput(uint8_t on) { m_bComponentInput = on & 1; }
  void SetRFChannelChanged(uint8_t changed, uint32_t signal);
  void SetMode(uint32_t signal);
  void ClearFlag(uint32_t signal);
  void EnableMode(uint32_t signal, uint8_t enable);
  void SetDetectionStop(uint8_t stop) { m_bDetectionStop = stop; }
  uint8_t GetSignalStable() const { return m_ucStableCount == 3 ? 1 : 0; }
  uint8_t GetChromaOnOff() const { return m_bChromaOn; }
  uint32_t GetMode() const { return m_dwSignal; }
  uint32_t GetFrameRate() const { return ParvoFrameRate(m_dwSignal); }
  void SetFrameRate(uint32_t) {}

  void ResetModeDetect();
  void InitParvoModeDetectCount();
  void ResetParvo();
  // One pass: the gates, a sample, and after five samples the evaluation. False when a stop
  // abandoned the pass in its sleep.
  bool DetectMode();
  void SetNewSignal(uint32_t signal, int site);
  static void SortData(uint8_t* data, uint8_t n);
  static void SortCordicData(uint8_t* data, uint8_t n);
  static uint8_t GetAverageData(uint8_t* data, uint8_t n);
  // The phase class of a window of five phases (rotated and sorted in place): 0, 1 or 2.
  static uint8_t GetPhaseClass(uint8_t* samples);
  // Replaces the latest verdict by the first enabled system of its preference row (0x20000 when
  // none is enabled); other codes stay.
  void EnableCheck();

  // For the tests of this library.
  uint8_t EnableMask() const { return m_ucEnableMask; }
  uint8_t EnableCount() const { return m_ucEnableCount; }
  uint8_t StableCount() const { return m_ucStableCount; }
  uint32_t ProgrammedMode() const { return m_dwMode; }
  uint8_t Settling() const { return m_bSettling; }
  uint8_t DetectionStop() const { return m_bDetectionStop; }
  // Puts the detector's process-wide state (samples, retry, latches) back to its load state.
  static void ResetStatics();

 private:
  enum class Outcome { kDone, kRestart, kAbandoned };
  // The evaluation of a full window: done, restart the pass at once, or abandoned by a stop.
  Outcome Evaluate();
  // Sleeps with the display lock given up; false when a stop came meanwhile.
  bool DetectionSleep(uint32_t ms);
  uint32_t SettleWait() const;

  uint8_t m_ucSampleCount = 5;
  uint8_t m_aucStatusCount[11] = {};
  uint8_t m_ucStableCount = 0;
  uint8_t m_ucEnableMask = 0;
  uint8_t m_ucEnableCount = 0;
  uint32_t m_dwSettleTick = 0;
  uint32_t m_dwSampleTick = 0;
  uint32_t m_dwSignal = 0;
  uint32_t m_dwMode = 0;
  uint8_t m_bChromaOn = 0;
  uint8_t m_bSettling = 0;
  uint8_t m_bRFInput = 0;
  uint8_t m_bRFChannelChanged = 0;
  uint8_t m_bForcedFreeRun = 0;
  uint8_t m_bComponentInput = 0;
  Parvo* m_pDevice;
  [[maybe_unused]] TIHXDHandler* m_pHXDHandler;  // kept, not used
  uint32_t m_dwStableSignal = 0;
  uint32_t m_dwStableFrameRate = 0;
  uint32_t m_dwTrialSignal = 0;
  uint32_t m_dwTrialFrameRate = 0;
  uint8_t m_bReportPending = 0;
  Region_e m_eRegion = REGION_0;
  uint8_t m_bDetectionStop = 0;  // written under the display lock, read after the sleep took it back
};

// The motion and VCR adaptation (timer period 20).
class TParvoMotion : public TIEventHandler {
 public:
  TParvoMotion(Parvo* device, TIModuleService* service, TParvoModeDetection* detection)
      : m_pDevice(device), m_pModuleService(service), m_pModeDetection(detection) {}

  ZuResult QueryInterface(uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 0; }
  uint32_t Release() override { return 0; }
  ZuResult ProcessEvent(TTMessage* message) override;

  void MotionDetect();
  void ParvoPALAdjustPatch(uint8_t value);
  void ParvoNTSCAdjustPatch(uint8_t value);
  void VCRPatch(uint32_t) {}
  // Non-zero: saves eight page-13 registers; 0: writes the saved values back.
  void VCRParaSave(uint8_t save);

  static void ResetStatics();

 private:
  Parvo* m_pDevice;
  [[maybe_unused]] TIModuleService* m_pModuleService;  // kept, not used
  TParvoModeDetection* m_pModeDetection;
  uint8_t m_aucVCRPara[8] = {};
};

// Frees the display from the input on a channel change of the main picture and locks it again
// 1200 ms later when the input is synchronised.
class TParvoRFChangeHandler : public TIEventHandler {
 public:
  TParvoRFChangeHandler(Parvo* device, TIModuleService* service);
  // Kills a waiting timer: no tick reaches a deleted handler.
  ~TParvoRFChangeHandler() override;

  ZuResult QueryInterface(uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 0; }
  uint32_t Release() override { return 0; }
  ZuResult ProcessEvent(TTMessage* message) override;

  void AfterChannelChanged();
  uint32_t TimerID() const { return m_dwTimerID; }

 private:
  Parvo* m_pDevice;
  [[maybe_unused]] TIModuleService* m_pModuleService;
  TITimerService* m_pTimerService = nullptr;
  TIMessageManager* m_pMessageManager = nullptr;
  uint32_t m_dwTimerID = 0;
};

class Parvo : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<Parvo>, public TIDeviceParvo, public TIModule {
 public:
  ZUNO_BEGIN_MAP(Parvo)
  ZUNO_INTERFACE_ENTRY(TIDeviceParvo)
  ZUNO_INTERFACE_ENTRY2(TIDevice, TIDeviceParvo)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  Parvo();
  // Disables the outputs still enabled, then deletes the helpers and releases the WSS decoder.
  ~Parvo() override;

  // TIDevice
  const char* GetDeviceName() override { return "DeviceParvo"; }
  uint32_t GetDeviceID() override { return DEVICE_PARVO; }
  ZuResult Enable(EOutputType output, uint32_t channel) override;
  ZuResult Disable(EOutputType output) override;
  uint32_t GetChannel() override { return m_dwChannel; }
  uint32_t GetCVBSOutInputChannel() override { return m_dwCVBSOutInputChannel; }
  ZuResult SetChannel(uint32_t channel) override {
    m_dwChannel = channel;
    return ZU_OK;
  }
  uint32_t GetSignal() override { return m_dwCurSignal; }
  ZuResult SetSignal(uint32_t signal) override;
  ZuResult SetSignalName(uint32_t signal) override {
    m_dwCurSignal = m_dwStateMachineSignal = signal;
    return ZU_OK;
  }
  uint32_t GetFramerate() override { return m_dwFrameRate; }
  ZuResult SetFramerate(uint32_t frameRate) override {
    m_dwFrameRate = frameRate;
    return ZU_OK;
  }
  uint32_t GetStyle(EOutputType output) override { return output <= OUTPUT_CVBSOUT ? m_adwStyle[output] : ZU_E_FAIL; }
  ZuResult SetStyle(EOutputType output, uint32_t style) override;
  ZuResult SetCustomWindowParameter(uint8_t flag, void* area) override;
  ZuResult GetDispHStartEnd(uint32_t* a, uint32_t* b) override { return Pair(m_aDispWin[1], 0, a, b); }
  ZuResult GetDispVStartEnd(uint32_t* a, uint32_t* b) override { return Pair(m_aDispWin[1], 2, a, b); }
  ZuResult GetDispHVZoom(uint32_t* a, uint32_t* b) override { return Pair(m_aDispWin[1], 4, a, b); }
  ZuResult GetCapHStartEnd(uint32_t* a, uint32_t* b) override { return Pair(m_aCapWin[1], 0, a, b); }
  ZuResult GetCapVStartEnd(uint32_t* a, uint32_t* b) override { return Pair(m_aCapWin[1], 2, a, b); }
  ZuResult GetCapHVZoom(uint32_t* a, uint32_t* b) override { return Pair(m_aCapWin[1], 4, a, b); }
  ZuResult GetWinKeyHStartEnd(uint32_t* a, uint32_t* b) override { return KeyPair(0, a, b); }
  ZuResult GetWinKeyVStartEnd(uint32_t* a, uint32_t* b) override { return KeyPair(2, a, b); }
  ZuResult GetSignalTiming(void* record, uint8_t flag) override;
  uint8_t IsProgressiveSignal() override;
  ZuResult SetWindow() override;
  uint32_t GetHTotal() override { return 0; }
  uint32_t GetVTotal() override { return 0; }
  uint8_t IsAutoStyle(EOutputType output) override {
    return output <= OUTPUT_CVBSOUT && m_abOutputEnable[output] ? m_bAutoStyle : 0;
  }
  ZuResult EnableAutoStyle(uint8_t on) override {
    m_bAutoStyle = on;
    return ZU_OK;
  }
  uint32_t GetDefaultSignal() override;
  uint32_t GetDefaultFrameRate() override;
  void SetImageModeStatus(EOutputType output, uint8_t on) override {
    if (output <= OUTPUT_CVBSOUT) m_abImageMode[output] = on;
  }
  uint8_t GetImageModeStatus(EOutputType output) override { return output <= OUTPUT_CVBSOUT ? m_abImageMode[output] : 0; }
  uint8_t GetSignalSyncStatus() override;
  uint8_t GetSignalSyncPolarity(EOutputType) override { return 0; }

  // TIDeviceParvo
  ZuResult SetRFInput(uint8_t rf) override;
  ZuResult SetRFChannelChanged(uint8_t changed, uint32_t signal) override;
  ZuResult SetParvoComponentInput(uint8_t on) override;
  ZuResult EnableMode(uint32_t signal) override;
  ZuResult DisableMode(uint32_t signal) override;
  TIWSS* GetWSS() override { return m_pWSS; }
  void SetRegion(Region_e region) override;
  uint8_t GetFastSyncStatus() override;

  // TIModule
  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override { return ZU_OK; }
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }

  // For the helpers.
  uint8_t IsOutputEnable(uint8_t output) const { return output <= OUTPUT_CVBSOUT ? m_abOutputEnable[output] : 0; }
  ZuResult SetStateMachineSignal(uint32_t signal);
  ZuResult SetStableSignal(uint32_t signal);
  void RFChangeForceFreeRun();

  // For the tests of this library.
  TParvoModeDetection* ModeDetection() { return m_pModeDetection; }
  TParvoMotion* Motion() { return m_pMotion; }
  TParvoRFChangeHandler* RFChangeHandler() { return m_pRFChangeHandler; }
  uint32_t DetectTimer() const { return m_dwDetectTimer; }
  uint32_t MotionTimer() const { return m_dwMotionTimer; }
  uint32_t StateMachineSignal() const { return m_dwStateMachineSignal; }
  uint32_t WinFrameRate() const { return m_dwWinFrameRate; }
  uint8_t RFChannelChangedPending() const { return m_bRFChannelChanged; }
  uint32_t RFSignal() const { return m_dwRFSignal; }
  uint32_t RFFrameRate() const { return m_dwRFFrameRate; }
  // Replaces the WSS decoder (one reference taken; null: none).
  void UseWSS(TIWSS* wss);

 private:
  struct Window {
    uint16_t v[6];  // H start, H end, V start, V end, H zoom, V zoom
  };
  bool Running(unsigned output) const { return m_abOutputEnable[output] && !m_abImageMode[output]; }
  static ZuResult Pair(const Window& w, unsigned first, uint32_t* a, uint32_t* b);
  ZuResult KeyPair(unsigned first, uint32_t* a, uint32_t* b);
  void AddCaptureFormat(TIHXDFilter* filter, uint32_t channel, uint32_t signal);
  // The items of one output for the running signal (SetSignal and SetStateMachineSignal).
  void AddOutputItems(TIHXDFilter* filter, unsigned output, TISourceManager* sourceManager, TMessageSender& sender);
  ZuResult ChangeSignal(uint32_t signal, bool trial);
  void ReadBack(unsigned which);
  void StartWSS();

  TIModuleService* m_pModuleService = nullptr;
  TIHXDHandler* m_pHXDHandler = nullptr;
  TIMessageManager* m_pMessageManager = nullptr;
  TITimerService* m_pTimerService = nullptr;
  TIWSS* m_pWSS = nullptr;
  TIWindow* pWCE = nullptr;
  TParvoModeDetection* m_pModeDetection = nullptr;
  TParvoMotion* m_pMotion = nullptr;
  TParvoRFChangeHandler* m_pRFChangeHandler = nullptr;
  uint32_t m_dwDetectTimer = 0;
  uint32_t m_dwMotionTimer = 0;
  uint32_t m_dwChannel = 0;
  uint32_t m_dwCurSignal;
  uint32_t m_dwFrameRate;
  uint32_t m_dwStateMachineSignal = 0;
  uint32_t m_dwWinFrameRate = 0;
  uint32_t m_dwCVBSOutInputChannel = 0;
  uint32_t m_adwStyle[3] = {0x90001, 0x9001B, 0x90001};
  Window m_aDispWin[2] = {};  // [0] sub picture, [1] main picture
  Window m_aCapWin[2] = {};
  int16_t m_aWinKey[2][4] = {};
  uint8_t m_abOutputEnable[3] = {0, 0, 0};
  uint8_t m_bAutoStyle = 0;
  uint8_t m_abImageMode[3] = {0, 0, 0};
  TCustomWindow m_aCustomWindow = {};
  uint8_t m_bCustomWindow = 0;
  Region_e m_eRegion = REGION_0;
  uint8_t m_bRFChannelChanged = 0;
  uint32_t m_dwRFSignal = 0;
  uint32_t m_dwRFFrameRate = 0;
};
