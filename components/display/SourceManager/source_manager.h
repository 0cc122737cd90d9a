// The source manager, module "hyx.sourcemanager": which device each output shows, the change of
// a source announced with event messages, the composite output's settings and the display
// client's two signal-change callbacks. Activation registers the four custom handlers with the
// message manager: they react to every source and signal change.
#pragma once

#include "display/component_common.h"
#include "display/custom.h"
#include "zuno/zuno_obj_imp.h"

class TSourceManager : public ZunoObjRoot<ZunoMultiTM>,
                       public ZunoCoClass<TSourceManager>,
                       public TISourceManager,
                       public TIModule {
 public:
  ZUNO_BEGIN_MAP(TSourceManager)
  ZUNO_INTERFACE_ENTRY(TISourceManager)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  // Withdraws the handler registrations it made (the handlers may go after it).
  ~TSourceManager() override;

  // TISourceManager. Outputs above 2 answer ZU_E_FAIL (null for GetOuputDevice).
  // Channel 0x10000 or 0xB0014 takes the output's device away; another channel connects its
  // device (the same device and channel again only for the HDMI input 0x10014). The road: the old
  // device disabled, before-source-change (3), the new device's Enable, after-source-change (4).
  ZuResult SetOutputDevice(EOutputType output, uint32_t channel) override;
  TIDevice* GetOuputDevice(EOutputType output) override;
  // Exchanges the sources of two outputs that both show a device. The composite output's source is
  // its input channel (0x000Bxxxx), the pictures' their channel (0x0001xxxx); a swap across the
  // two families is refused.
  ZuResult SwapSource(EOutputType a, EOutputType b) override;
  void* GetShareMemData() override;
  ZuResult SetCVBSOutOutputSignal(uint32_t signal) override;
  ZuResult SetCVBSOutOutputChannel(uint32_t channel) override;
  ZuResult SetCVBSOutInputChannel(uint32_t channel) override;
  uint32_t GetCVBSOutOutputSignal() override { return m_dwCVBSOutSignal; }
  uint32_t GetCVBSOutOutputChannel() override { return m_dwCVBSOutOutputChannel; }
  uint32_t GetCVBSOutInputChannel() override { return m_dwCVBSOutInputChannel; }
  void SetBeforeSignalChangeCallBack(void (*callback)(int)) override { m_pBeforeSignalChange = callback; }
  void SetAfterSignalChangeCallback(void (*callback)(int, int)) override { m_pAfterSignalChange = callback; }
  void (*GetBeforeSignalChangeCallBack())(int) override { return m_pBeforeSignalChange; }
  void (*GetAfterSignalChangeCallback())(int, int) override { return m_pAfterSignalChange; }
  uint32_t GetShareMemUpdate(uint32_t timeoutMs) override;
  uint16_t GetCRTCFrameRate() override;

  // TIModule
  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override;  // lets go of the display-information interface
  ZuResult GetSubModule(const char* name, uint32_t iid, void** out) override;

 private:
  template <class F>
  void ForEachRegistration(F f);
  void Unregister();

  TIShareMemHandler* m_pShareMem = nullptr;  // one reference while held
  TIEventHandler* m_pSourceChangeHandler = nullptr;
  TIEventHandler* m_pFreeRunLockHandler = nullptr;
  TIEventHandler* m_pShareMemHandler = nullptr;
  TIEventHandler* m_pWeakSignalHandler = nullptr;
  TIModuleService* m_pModuleService = nullptr;
  TIHXDHandler* m_pHXDHandler = nullptr;
  TIMessageManager* m_pMessageManager = nullptr;
  TIDeviceManager* m_pDeviceManager = nullptr;
  TIDevice* m_pOutputDevice[3] = {};
  uint32_t m_dwCVBSOutSignal = 0xD0006;
  uint32_t m_dwCVBSOutOutputChannel = 0;
  uint32_t m_dwCVBSOutInputChannel = 0;
  void (*m_pBeforeSignalChange)(int) = nullptr;
  void (*m_pAfterSignalChange)(int, int) = nullptr;
  bool m_registered = false;
};
