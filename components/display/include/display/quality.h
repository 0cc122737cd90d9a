// The picture-quality items, modules "hyx.quality.<item>" of the container "hyx.quality": every
// item answers TIQuality (or an interface derived from it) and may answer one extra item
// interface. Write and Read: the first argument selects what is written or read (for most items
// the output, 0 the main picture), the second carries the value or points to where it goes; the
// meanings are each item's.
//
// The picture-quality algorithms of the library that serves the items also export two plain
// functions, which the display client library resolves at run time (it does not link that
// library): kdPQSetPQCallback, which hands them the module write and read functions
// (TPQCallback), and kdPQMVSetAttr, which sets an attribute of the motion-estimation control.
#pragma once

#include <stdint.h>

#include "display/hxd_handler.h"
#include "zuno/zuno.h"

#define IID_TIQuality 0x000C8000u
#define IID_TIQualityNR 0x000C8001u
#define IID_TIQualityHue 0x000C8002u
#define IID_TIQualityMpegNR 0x000C8003u
#define IID_TIPQDynam 0x000C8F00u
#define IID_TICalibration 0x000C8F03u

struct _tagPQSOURCE;  // the source record of a mode change (input device, signal, frame rate)

// A captured pixel, a target colour or a gain triple.
struct _tagPixel {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

// The ADC calibration's result, read by byte position; bytes 10 to 18 hold the resulting gains
// (_tagPixel) of channels 0, 1 and 2.
struct _tagADCCalibrationResult {
  uint8_t bytes[19];
};

// The source classes of the ADC calibration.
enum ADCChannel_e : uint32_t {
  ADC_CHANNEL_PC = 0,
  ADC_CHANNEL_YPBPR = 1,
  ADC_CHANNEL_SCART = 2,
};

struct TIQuality : TIUnknown {
  virtual ZuResult Write(uint8_t which, uint32_t value) = 0;
  virtual ZuResult Read(uint8_t which, uint32_t* value) = 0;
  ZUNO_DECLARE_IID(IID_TIQuality)
};

// An adaptive algorithm ("dci", "backlight", "moviedetect", "bbd", "vlpf", "sres", "memc", ...).
struct TIPQDynam : TIQuality {
  virtual ZuResult Init(uint32_t* parameter) = 0;
  virtual ZuResult SetLevel(uint32_t level) = 0;
  virtual ZuResult ModeChange(_tagPQSOURCE* source) = 0;
  virtual ZuResult Set(uint32_t parameter, uint32_t* value) = 0;
  virtual ZuResult Get(uint32_t parameter, uint32_t* value) = 0;
  virtual ZuResult Check() = 0;
  virtual ZuResult GetVerInfo(int8_t* text, uint8_t size) = 0;
  virtual ZuResult Enable() = 0;
  virtual ZuResult Disable() = 0;
  ZUNO_DECLARE_IID(IID_TIPQDynam)
};

// "hyx.quality.calibration": the ADC gains of the PC, component and SCART inputs.
struct TICalibration : TIQuality {
  virtual ZuResult SetPCTarget(_tagPixel target) = 0;
  virtual ZuResult Tune(ADCChannel_e channel, uint8_t mode, _tagADCCalibrationResult* result) = 0;
  virtual ZuResult SetYpbprTarget(_tagPixel target) = 0;
  virtual ZuResult SetSCARTTarget(_tagPixel target) = 0;
  virtual ZuResult GetPCTarget(_tagPixel* target) = 0;
  virtual ZuResult GetYpbprTarget(_tagPixel* target) = 0;
  virtual ZuResult GetSCARTTarget(_tagPixel* target) = 0;
  virtual ZuResult GetPCTargetYUV(_tagPixel* target) = 0;
  virtual ZuResult SetPCTargetYUV(_tagPixel target) = 0;
  ZUNO_DECLARE_IID(IID_TICalibration)
};

// "hyx.quality.hue": the four bytes go to the colour-processing module the item holds.
struct TIQualityHue : TIUnknown {
  virtual ZuResult SetHueSaturation(uint8_t a, uint8_t b, uint8_t c, uint8_t d) = 0;
  ZUNO_DECLARE_IID(IID_TIQualityHue)
};

// The three-byte setting of the contrast and brightness items (one id for both).
#define IID_TIQualityContrast 0x000C8004u
struct TIQualityContrast : TIUnknown {
  virtual ZuResult SetHSCB(uint8_t a, uint8_t b, uint8_t c) = 0;
  ZUNO_DECLARE_IID(IID_TIQualityContrast)
};
struct TIQualityBrightness : TIUnknown {
  virtual ZuResult SetHSCB(uint8_t a, uint8_t b, uint8_t c) = 0;
  ZUNO_DECLARE_IID(IID_TIQualityContrast)
};

struct TIQualityNR : TIUnknown {
  virtual ZuResult SetNR(uint32_t a, uint32_t b, uint8_t c) = 0;
  ZUNO_DECLARE_IID(IID_TIQualityNR)
};

struct TIQualityMpegNR : TIUnknown {
  virtual ZuResult SetMpegNR(uint32_t a, uint32_t b, uint8_t c) = 0;
  ZUNO_DECLARE_IID(IID_TIQualityMpegNR)
};

// The record kdPQSetPQCallback takes: the attribute-database module write and read (module id,
// state) the algorithms call (THYXModuleHelper's two functions).
struct TPQCallback {
  THXDModuleFunc writeModule;
  THXDModuleFunc readModule;
};
typedef void (*TPQSetPQCallbackFunc)(TPQCallback* callbacks);
// (attribute number, the value): attribute 2 is the film mode.
typedef void (*TPQMVSetAttrFunc)(uint32_t attribute, uint32_t* value);
#define PQ_SET_CALLBACK_NAME "kdPQSetPQCallback"
#define PQ_MV_SET_ATTR_NAME "kdPQMVSetAttr"
