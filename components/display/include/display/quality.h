// The picture-quality items' interfaces, as the display components reach the items through the
// module service ("hyx.quality." followed by the item name; the container "hyx.quality" makes
// them). Operations in slot order after QueryInterface, AddRef and Release; results are ZU_OK or
// negative.
#pragma once

#include <stdint.h>

#include "hyx_system.h"

#define IID_TIQuality 0x000C8000u
#define IID_TIPQDynam 0x000C8F00u

// The source record of a mode change (its fields belong to the picture-quality items).
struct _tagPQSOURCE;

struct TIQuality : TIUnknown {
  // `attr` is the item's own selector: the output for "videofreeze" (0 main, 1 sub, 2 composite),
  // whose non-zero value freezes that picture and 0 unfreezes it.
  virtual ZuResult Write(uint8_t attr, uint32_t value) = 0;
  virtual ZuResult Read(uint8_t attr, uint32_t* value) = 0;
  ZUNO_DECLARE_IID(IID_TIQuality)
};

// The items with a picture analysis of their own ("sres", "mpegnr", "moviedetect", ...).
struct TIPQDynam : TIQuality {
  virtual ZuResult Init(uint32_t* parameters) = 0;
  virtual ZuResult SetLevel(uint32_t level) = 0;
  virtual ZuResult ModeChange(_tagPQSOURCE* source) = 0;
  virtual ZuResult Set(uint32_t attribute, uint32_t* value) = 0;
  // "sres" attribute 0x408: the super-resolution raw-data word; "mpegnr" attribute 0: the last
  // noise measurement (0 to 127).
  virtual ZuResult Get(uint32_t attribute, uint32_t* value) = 0;
  virtual ZuResult Check() = 0;
  virtual ZuResult GetVerInfo(int8_t* text, uint8_t length) = 0;
  // "moviedetect": motion and film detection on and off.
  virtual ZuResult Enable() = 0;
  virtual ZuResult Disable() = 0;
  ZUNO_DECLARE_IID(IID_TIPQDynam)
};
