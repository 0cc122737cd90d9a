// The analog inputs' blanking-interval data: the wide-screen-signalling decoder each analog device
// owns (TIWSS), the VBI line switch "hyx.vbi" (TIHYXVBI) and its three slicers "hyx.vbi.vbicc",
// "hyx.vbi.vbivps" and "hyx.vbi.vbittx" (TIVBI). Operations are in slot order after
// QueryInterface, AddRef and Release; callers hold the display lock.
#pragma once

#include <stdint.h>

#include "display/device.h"
#include "hyx_system.h"

// A window style item that means "no style" (the WSS data calls for none).
#define WSS_NO_STYLE 0xFFFFFFFFu
// The automatic style a device gets when the WSS data calls for none.
#define WSS_AUTO_STYLE 0x00090009u

// The wide-screen-signalling decoder of an analog input device (class "zuno.TWSS").
struct TIWSS : TIUnknown {
  // Polls the slicer every 30 ms for `device` and sets the style the data calls for while the
  // device is in automatic style. A running decoder stops its timer first. ZU_OK.
  virtual ZuResult Start(TITimerService* timers, TIDevice* device) = 0;
  // Stops the polls and forgets the device. ZU_OK.
  virtual ZuResult Stop(TITimerService* timers) = 0;
  // The style for the device's current signal from the data held: ZU_OK, or ZU_E_FAIL when the
  // decoder is stopped or the data calls for no style (*style is then WSS_NO_STYLE).
  virtual ZuResult GetStyle(uint32_t* style) = 0;
  // One poll of a slicer (1: the component-video path, 0: the analog decoder's): 1 with the three
  // WSS bytes copied when it confirmed stable, non-zero data, else 0.
  virtual uint8_t GetWSSRawData(uint8_t* bytes, uint8_t path) = 0;
  ZUNO_DECLARE_IID(IID_TIWSS)
};

// The VBI line switch, "hyx.vbi": the slicer data type of each blanking line.
struct TIHYXVBI : TIUnknown {
  // Line 6, 7 to 26, or 0xFF (all of them); the type goes into both nibbles of the line's
  // register. Other lines are logged and left alone. ZU_OK.
  virtual ZuResult EnableLine(uint16_t line, uint8_t type) = 0;
  ZUNO_DECLARE_IID(IID_TIHYXVBI)
};

// A slicer of "hyx.vbi".
struct TIVBI : TIUnknown {
  virtual ZuResult Enable(uint8_t on) = 0;
  virtual ZuResult Initialize() = 0;
  // Reads what the slicer holds for the output into `buffer`. `*length` gives the buffer's
  // capacity on entry and the number of bytes stored on return (0 when there was nothing, or the
  // buffer is too small for a whole record: a caption triple of 3 bytes, the 13 VPS bytes).
  virtual ZuResult Check(EOutputType output, uint8_t* buffer, uint32_t* length) = 0;
  ZUNO_DECLARE_IID(IID_TIVBI)
};
