// The composite output's repeat devices: "hyx.device.muxmp" (TMUXMP, device id 7) repeats the
// main picture on the composite output and follows its frame rate; "hyx.device.muxpp" (TMUXPP,
// device id 8) stands for the sub picture and only keeps what it is told. Neither has hardware of
// its own: the source manager connects them to output 2 like any other device.
#pragma once

#include "display/component_common.h"
#include "zuno/zuno_obj_imp.h"

// What both repeat devices answer alike: nothing stored, 0, out-parameters untouched.
class TMuxDeviceBase : public TIDevice {
 public:
  ZuResult SetChannel(uint32_t) override { return ZU_OK; }
  ZuResult SetSignal(uint32_t) override { return ZU_OK; }
  ZuResult SetSignalName(uint32_t) override { return ZU_OK; }
  uint32_t GetStyle(EOutputType) override { return 0; }
  ZuResult SetStyle(EOutputType, uint32_t) override { return ZU_OK; }
  ZuResult SetCustomWindowParameter(uint8_t, void*) override { return ZU_OK; }
  ZuResult GetDispHStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetDispVStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetDispHVZoom(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetCapHStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetCapVStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetCapHVZoom(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetWinKeyHStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetWinKeyVStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetSignalTiming(void*, uint8_t) override { return ZU_OK; }
  uint8_t IsProgressiveSignal() override { return 0; }
  ZuResult SetWindow() override { return ZU_OK; }
  uint32_t GetHTotal() override { return 0; }
  uint32_t GetVTotal() override { return 0; }
  uint8_t IsAutoStyle(EOutputType) override { return 0; }
  ZuResult EnableAutoStyle(uint8_t) override { return ZU_OK; }
  uint32_t GetDefaultSignal() override { return 0; }
  uint32_t GetDefaultFrameRate() override { return 0; }
  void SetImageModeStatus(EOutputType, uint8_t) override {}
  uint8_t GetImageModeStatus(EOutputType) override { return 0; }
  uint8_t GetSignalSyncStatus() override { return 1; }
  uint8_t GetSignalSyncPolarity(EOutputType) override { return 0; }
};

class TMUXMP;

// Hears the after-signal-change messages (7) while the main-picture repeat is enabled, and hands
// the main picture's new frame rate to its owner. A plain object of its owner: no references, no
// interfaces.
class TMUXMPHandler : public TIEventHandler {
 public:
  TMUXMPHandler(TMUXMP* owner, TISourceManager* sourceManager) : m_pOwner(owner), m_pSourceManager(sourceManager) {}
  virtual ~TMUXMPHandler() {}
  ZuResult QueryInterface(uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 0; }
  uint32_t Release() override { return 0; }
  ZuResult ProcessEvent(TTMessage* message) override;  // always 1

 private:
  TMUXMP* m_pOwner;
  TISourceManager* m_pSourceManager;
};

class TMUXMP : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TMUXMP>, public TMuxDeviceBase, public TIModule {
 public:
  ZUNO_BEGIN_MAP(TMUXMP)
  ZUNO_INTERFACE_ENTRY(TIDevice)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  ~TMUXMP() override;

  const char* GetDeviceName() override { return "MUXMP"; }
  uint32_t GetDeviceID() override { return DEVICE_MUXMP; }
  // Output 2 with channel 0xB0011 only: routes the main picture to the composite output (the
  // modules of the route written with the main picture's frame rate) and follows its signal
  // changes. ZU_E_FAIL for anything else, for a missing collaborator, or when the route's modules
  // could not be written (the device then still follows, so the next rate change writes again).
  ZuResult Enable(EOutputType output, uint32_t channel) override;
  ZuResult Disable(EOutputType output) override;  // output 2 only; stops following
  uint32_t GetChannel() override { return m_dwChannel; }
  uint32_t GetCVBSOutInputChannel() override { return m_dwChannel; }
  uint32_t GetSignal() override { return m_dwSignal; }
  uint32_t GetFramerate() override { return m_dwFrameRate; }
  // A new main-picture frame rate: the composite standard (PAL for 50 Hz, else NTSC) and the
  // route's modules again. The same rate again does nothing. ZU_E_FAIL without collaborators or
  // when the modules could not be written (the rate is then not taken, so it is tried again).
  ZuResult SetFramerate(uint32_t frameRate) override;

  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override { return ZU_OK; }
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }

 private:
  // The composite standard of a frame rate set on the source manager; the frame-rate item of the
  // route for it.
  uint32_t ApplyStandard(uint32_t frameRate);
  // Writes the route's modules; false when the filter could not be made or the write failed.
  bool WriteRoute(uint32_t frameRateItem);

  uint32_t m_dwChannel = 0;
  uint32_t m_dwSignal = 0;
  uint32_t m_dwFrameRate = 0;
  TIModuleService* m_pModuleService = nullptr;
  TMUXMPHandler* m_pHandler = nullptr;
  TISourceManager* m_pSourceManager = nullptr;
  TIHXDHandler* m_pHXDHandler = nullptr;
  TIMessageManager* m_pMessageManager = nullptr;
};

class TMUXPP : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TMUXPP>, public TMuxDeviceBase, public TIModule {
 public:
  ZUNO_BEGIN_MAP(TMUXPP)
  ZUNO_INTERFACE_ENTRY(TIDevice)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  const char* GetDeviceName() override { return "MUXPP"; }
  uint32_t GetDeviceID() override { return DEVICE_MUXPP; }
  ZuResult Enable(EOutputType, uint32_t) override { return ZU_OK; }
  ZuResult Disable(EOutputType) override { return ZU_OK; }
  uint32_t GetChannel() override { return m_dwChannel; }
  uint32_t GetCVBSOutInputChannel() override { return 0; }
  ZuResult SetChannel(uint32_t channel) override {
    m_dwChannel = channel;
    return ZU_OK;
  }
  uint32_t GetSignal() override { return m_dwSignal; }
  ZuResult SetSignal(uint32_t signal) override {
    m_dwSignal = signal;
    return ZU_OK;
  }
  uint32_t GetFramerate() override { return m_dwFrameRate; }
  ZuResult SetFramerate(uint32_t frameRate) override {
    m_dwFrameRate = frameRate;
    return ZU_OK;
  }

  ZuResult Activate(TIModuleService*) override { return ZU_OK; }
  ZuResult DeActivate() override { return ZU_OK; }
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }

 private:
  uint32_t m_dwChannel = 0;
  uint32_t m_dwSignal = 0;
  uint32_t m_dwFrameRate = 0;
};
