// The wide-screen-signalling decoder of an analog input (class "zuno.TWSS"): polls the slicer's
// WSS bytes every 30 ms, confirms them when they stay unchanged, and sets the window style they
// call for on its device while the device is in automatic style.
#pragma once

#include "display/component_common.h"
#include "display/vbi.h"
#include "zuno/zuno_obj_imp.h"

// 525-line WSS (IEC 61880): 1 when the 14 data bits of the three WSS bytes agree with their CRC-6
// (generator x^6 + x + 1, preset all ones) and the high four bits of byte 2 are 0.
uint8_t kdCheck525WSSCRC(const uint8_t* bytes);

class TWSS : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TWSS>, public TIWSS, public TIEventHandler {
 public:
  ZUNO_BEGIN_MAP(TWSS)
  ZUNO_INTERFACE_ENTRY(TIWSS)
  ZUNO_INTERFACE_ENTRY(TIEventHandler)
  ZUNO_END_MAP()

  ~TWSS() override;  // stops a running poll timer

  ZuResult Start(TITimerService* timers, TIDevice* device) override;
  ZuResult Stop(TITimerService* timers) override;
  ZuResult GetStyle(uint32_t* style) override;
  uint8_t GetWSSRawData(uint8_t* bytes, uint8_t path) override;

  // A poll tick (type 2): poll, then the style for the device. 1 for every message.
  ZuResult ProcessEvent(TTMessage* message) override;

  // One poll of a slicer (1: component video, 0: analog decoder): 1 when it confirmed data.
  uint8_t CheckWSS(uint8_t path);
  // The style the held data calls for with this signal code, or WSS_NO_STYLE.
  uint32_t GetWSSInfo(uint8_t signalCode);

 private:
  void KillTimer();

  uint8_t m_bValid = 0;
  uint8_t m_bytes[3] = {};
  uint32_t m_dwLastDataTime = 0;
  uint32_t m_dwStyle = 0;
  uint32_t m_dwTimerID = 0;
  TIDevice* m_pDevice = nullptr;          // not counted: the device owns the decoder
  TITimerService* m_pTimers = nullptr;    // the service of the running timer
  uint8_t m_stable = 0;                   // unchanged polls since the last change
};
