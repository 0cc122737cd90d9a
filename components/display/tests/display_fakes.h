// Fakes of display components, for the tests of this folder that test one part alone: an input
// device and a source manager, both plain component objects that tests place under module names.
#pragma once

#include <stdio.h>

#include <atomic>
#include <string>
#include <vector>

#include "display/component_common.h"
#include "zuno/zuno_obj_imp.h"

namespace displaytest {

// An input device that reports what the test set. Enable records the channel (the composite
// output's input channel for output 2) as a device does; with a journal it writes "NAME enable
// OUTPUT CHANNEL", "NAME disable OUTPUT" and "NAME signal SIGNAL" (hexadecimal) into it. Besides
// TIDevice it answers the device-family interface `family` (IID_TIDeviceParvo, ...) with the same
// pointer as real devices do; the tests call only TIDevice's operations through it.
class FakeDevice : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<FakeDevice>, public TIDeviceParvo, public TIModule {
 public:
  ZUNO_BEGIN_MAP(FakeDevice)
  ZUNO_INTERFACE_ENTRY(TIDevice)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_INTERFACE_ENTRY_FUNC_BLIND(0, &FakeDevice::Family)
  ZUNO_END_MAP()

  // A new fake with one reference for the caller.
  static FakeDevice* Make(const std::string& name, uint32_t id = 0, uint32_t family = 0) {
    TIDevice* device = nullptr;
    ZunoCreator<ZunoObjNoLock<FakeDevice>>::CreateInstance(nullptr, IID_TIDevice, reinterpret_cast<void**>(&device));
    auto* fake = static_cast<FakeDevice*>(device);
    fake->name = name;
    fake->id = id;
    fake->family = family;
    return fake;
  }

  void Drop() { static_cast<TIDevice*>(this)->Release(); }

  std::string name;
  uint32_t id = 0;
  uint32_t family = 0;
  uint32_t signal = 0x20001;
  uint32_t frameRate = 0x3000B;
  uint32_t channel = 0;
  uint32_t cvbsChannel = 0;
  uint8_t sync = 1;
  uint8_t progressive = 0;
  bool hasTiming = false;
  uint32_t window[4] = {};  // display window: horizontal start and end, vertical start and end
  TCustomTiming timing = {};
  ZuResult enableResult = ZU_OK;
  std::atomic<uint32_t> signalReads{0};  // GetSignal calls (ticks of other threads read it too)
  std::vector<std::string>* journal = nullptr;
  TIModuleService* activatedWith = nullptr;

  const char* GetDeviceName() override { return name.c_str(); }
  uint32_t GetDeviceID() override { return id; }
  ZuResult Enable(EOutputType output, uint32_t ch) override {
    if (output == OUTPUT_CVBSOUT) cvbsChannel = ch;
    else channel = ch;
    Note("enable " + std::to_string(output) + " " + Hex(ch));
    return enableResult;
  }
  ZuResult Disable(EOutputType output) override {
    Note("disable " + std::to_string(output));
    return ZU_OK;
  }
  uint32_t GetChannel() override { return channel; }
  uint32_t GetCVBSOutInputChannel() override { return cvbsChannel; }
  ZuResult SetChannel(uint32_t ch) override {
    channel = ch;
    return ZU_OK;
  }
  uint32_t GetSignal() override {
    signalReads++;
    return signal;
  }
  ZuResult SetSignal(uint32_t s) override {
    signal = s;
    Note("signal " + Hex(s));
    return ZU_OK;
  }
  ZuResult SetSignalName(uint32_t s) override {
    signal = s;
    return ZU_OK;
  }
  uint32_t GetFramerate() override { return frameRate; }
  ZuResult SetFramerate(uint32_t r) override {
    frameRate = r;
    return ZU_OK;
  }
  uint32_t GetStyle(EOutputType) override { return 0; }
  ZuResult SetStyle(EOutputType, uint32_t) override { return ZU_OK; }
  ZuResult SetCustomWindowParameter(uint8_t, void*) override { return ZU_OK; }
  ZuResult GetDispHStartEnd(uint32_t* start, uint32_t* end) override {
    if (start) *start = window[0];
    if (end) *end = window[1];
    return ZU_OK;
  }
  ZuResult GetDispVStartEnd(uint32_t* start, uint32_t* end) override {
    if (start) *start = window[2];
    if (end) *end = window[3];
    return ZU_OK;
  }
  ZuResult GetDispHVZoom(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetCapHStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetCapVStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetCapHVZoom(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetWinKeyHStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetWinKeyVStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetSignalTiming(void* out, uint8_t) override {
    if (!hasTiming || !out) return ZU_E_FAIL;
    *static_cast<TCustomTiming*>(out) = timing;
    return ZU_OK;
  }
  uint8_t IsProgressiveSignal() override { return progressive; }
  ZuResult SetWindow() override { return ZU_OK; }
  uint32_t GetHTotal() override { return timing.wHTotal; }
  uint32_t GetVTotal() override { return timing.wVTotal; }
  uint8_t IsAutoStyle(EOutputType) override { return 0; }
  ZuResult EnableAutoStyle(uint8_t) override { return ZU_OK; }
  uint32_t GetDefaultSignal() override { return 0; }
  uint32_t GetDefaultFrameRate() override { return 0; }
  void SetImageModeStatus(EOutputType, uint8_t) override {}
  uint8_t GetImageModeStatus(EOutputType) override { return 0; }
  uint8_t GetSignalSyncStatus() override { return sync; }
  uint8_t GetSignalSyncPolarity(EOutputType) override { return 0; }

  // The analog decoder's own operations: accepted, nothing recorded (the handlers here use only
  // what every device has).
  ZuResult SetRFInput(uint8_t) override { return ZU_OK; }
  ZuResult SetRFChannelChanged(uint8_t, uint32_t) override { return ZU_OK; }
  ZuResult SetParvoComponentInput(uint8_t) override { return ZU_OK; }
  ZuResult EnableMode(uint32_t) override { return ZU_OK; }
  ZuResult DisableMode(uint32_t) override { return ZU_OK; }
  TIWSS* GetWSS() override { return nullptr; }
  void SetRegion(Region_e) override {}
  uint8_t GetFastSyncStatus() override { return sync; }

  ZuResult Activate(TIModuleService* service) override {
    activatedWith = service;
    return ZU_OK;
  }
  ZuResult DeActivate() override { return ZU_OK; }
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    *out = nullptr;
    return ZU_E_FAIL;
  }

  static std::string Hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "%X", v);
    return text;
  }

 private:
  void Note(const std::string& what) {
    if (journal) journal->push_back(name + " " + what);
  }
  // The family interface: the same object (its TIDevice part is all the handlers use).
  static ZuResult Family(void* object, uint32_t iid, void** out, uintptr_t) {
    auto* self = static_cast<FakeDevice*>(object);
    if (!self->family || iid != self->family) return ZU_E_NOINTERFACE;
    static_cast<TIDevice*>(self)->AddRef();
    *out = static_cast<TIDeviceParvo*>(self);
    return ZU_OK;
  }
};

// A source manager with one device per output and the composite output's signal recorded.
class FakeSourceManager : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<FakeSourceManager>, public TISourceManager {
 public:
  ZUNO_BEGIN_MAP(FakeSourceManager)
  ZUNO_INTERFACE_ENTRY(TISourceManager)
  ZUNO_END_MAP()

  static FakeSourceManager* Make() {
    TISourceManager* sm = nullptr;
    ZunoCreator<ZunoObjNoLock<FakeSourceManager>>::CreateInstance(nullptr, IID_TISourceManager, reinterpret_cast<void**>(&sm));
    return static_cast<FakeSourceManager*>(sm);
  }

  TIDevice* devices[3] = {};
  uint32_t cvbsOutSignal = 0;

  ZuResult SetOutputDevice(EOutputType, uint32_t) override { return ZU_E_NOTIMPL; }
  TIDevice* GetOuputDevice(EOutputType output) override { return output <= OUTPUT_CVBSOUT ? devices[output] : nullptr; }
  ZuResult SwapSource(EOutputType, EOutputType) override { return ZU_E_NOTIMPL; }
  void* GetShareMemData() override { return nullptr; }
  ZuResult SetCVBSOutOutputSignal(uint32_t signal) override {
    cvbsOutSignal = signal;
    return ZU_OK;
  }
  ZuResult SetCVBSOutOutputChannel(uint32_t) override { return ZU_OK; }
  ZuResult SetCVBSOutInputChannel(uint32_t) override { return ZU_OK; }
  uint32_t GetCVBSOutOutputSignal() override { return cvbsOutSignal; }
  uint32_t GetCVBSOutOutputChannel() override { return 0; }
  uint32_t GetCVBSOutInputChannel() override { return 0; }
  void SetBeforeSignalChangeCallBack(void (*)(int)) override {}
  void SetAfterSignalChangeCallback(void (*)(int, int)) override {}
  void (*GetBeforeSignalChangeCallBack())(int) override { return nullptr; }
  void (*GetAfterSignalChangeCallback())(int, int) override { return nullptr; }
  uint32_t GetShareMemUpdate(uint32_t) override { return 0; }
  uint16_t GetCRTCFrameRate() override { return 0; }
};

}  // namespace displaytest
