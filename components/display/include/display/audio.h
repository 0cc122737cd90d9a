// The audio driver component "hyx.audio" (class TVEXOAudio): one audio attribute at a time
// (SetAttr, GetAttr, under the component's own lock), the callbacks of the main program and the
// project-level attributes. The component's first interface is TIAudioUlbi, so it answers the
// TIUnknown id too: the display client library asks for IID_TIVexoAudio (that id) and calls
// TIAudioUlbi's operations on the answer.
//
// Attribute numbers the main program passes: 41 start and 42 stop lip sync, 58 to 61 pre-scale of
// the I2S, ADC, digital and digital SAP inputs, 74 connect processing channel 0 to a source (0 SIF,
// 1 HDMI, 2 analog TV, 3 to 7 line inputs 0 to 4, 8, 11 and 12 digital, 9 second digital, 10 DVI,
// 13 none), 78 and 80 mute channel 0 and 2 (1 mute, 0 unmute), 82 mute S/PDIF, 83 to 85 volume of
// channels 0 to 2, 87 balance, 91 general equaliser on, 98 to 101 three-band equaliser option,
// low, mid and high, 103 connect S/PDIF to channel 0 to 3, 120 the second CPU was reset, 129
// address of the lip-sync shared buffer, 131 AC3 on HDMI.
#pragma once

#include <stdint.h>

#include "zuno/zuno.h"

#define IID_TIVexoAudio 0x00010000u  // the TIUnknown id: answered with TIAudioUlbi
#define IID_TIAudioProject 0x00010001u
#define IID_TIAudioUlbi 0x00010002u

struct TOSOCAUDINFO;   // the audio information of the system-on-chip data path
struct TOVEXOAUDINFO;  // the information record of lip-sync data
enum EM_VEXOAUD_Notify : uint32_t;  // the audio notifier's event numbers
// The notifier's parameter, three words passed by value (the display layer reads bytes 0 and 4).
union UN_VEXOAUD_NotifyParam {
  uint8_t bytes[12];
  uint32_t words[3];
};

typedef void (*TSOCDataFunc)(uint8_t* data, uint32_t size, TOSOCAUDINFO* info);
typedef void (*TAudioNotifierFunc)(EM_VEXOAUD_Notify event, UN_VEXOAUD_NotifyParam param);

struct TIAudioUlbi : TIUnknown {
  // Pointer-sized: attribute 129's value is an address in the caller's process.
  virtual ZuResult SetAttr(uint8_t attribute, uintptr_t value) = 0;
  virtual ZuResult GetAttr(uint8_t attribute, uint32_t* value) = 0;
  // The callbacks are stored without a lock; null uninstalls.
  virtual ZuResult Install_SOCDataFunc(TSOCDataFunc function) = 0;
  virtual ZuResult Install_NotifierFunc(TAudioNotifierFunc function) = 0;
  virtual ZuResult WriteLipExt(uint8_t* data, uint32_t size, const TOVEXOAUDINFO* info) = 0;
  ZUNO_DECLARE_IID(IID_TIAudioUlbi)
};

struct TIAudioProject : TIUnknown {
  virtual ZuResult ProjSetAttr(uint8_t attribute, uint32_t value) = 0;
  virtual ZuResult ProjGetAttr(uint8_t attribute, uint32_t* value) = 0;
  // The automatic volume level (limiter) switch.
  virtual ZuResult ProjSetAVLStatus(uint8_t status) = 0;
  ZUNO_DECLARE_IID(IID_TIAudioProject)
};
