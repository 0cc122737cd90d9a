// The picture-quality entries: the user picture settings, the picture-improvement functions by
// command number, the backlight, the screen colour, freeze, film mode and the ADC calibration
// targets. Each is a translation onto one item of the quality container ("hyx.quality.<item>"),
// looked up on every call under the display lock.
#include <stdio.h>

#include "client.h"

namespace {

// Calibration item: bound by the first calibration entry, forgotten with the module service.
TICalibration* g_calibration = nullptr;
// VexoBackLightSetAttr sends it again with each attribute 0 call, so the starting 100 is used
// until attribute 15 has been set.
uint32_t g_backlight15 = 100;  // the last value of backlight attribute 15
uint8_t g_freezed = 0;         // the last freeze request

// Callers hold the display lock over the lookup and the use of the result. Null means no service
// or no such item, and logs = false keeps that case out of the log. The full name must fit in 63
// characters, or snprintf cuts it and the lookup asks for another name.
TIQuality* Item(const char* name, bool logs = true) {
  char module[64];
  snprintf(module, sizeof module, "hyx.quality.%s", name);
  void* item = nullptr;
  if (!panelhost::g_moduleService || ZU_FAILED(panelhost::g_moduleService->GetModule(module, IID_TIQuality, &item)) ||
      !item) {
    if (logs) CLIENT_LOG(HYX_LOG_FATAL, "GetModule %s failed", module);
    return nullptr;
  }
  return static_cast<TIQuality*>(item);
}

// One lock covers both lookup and write. If the item is missing the value is dropped, with the log
// line from Item as the one sign of it.
void WriteItem(const char* name, uint8_t attr, uint32_t value) {
  TVexoSemAutoLock lock;
  if (TIQuality* item = Item(name)) item->Write(attr, value);
}

uint32_t ReadItem(const char* name, uint8_t attr) {
  TVexoSemAutoLock lock;
  // The result when the item is missing, so a caller cannot tell that case from a stored 0.
  uint32_t value = 0;
  if (TIQuality* item = Item(name)) item->Read(attr, &value);
  return value;
}

// A component in its byte order: byte 0 the third argument, byte 1 the first, byte 2 the second.
_tagPixel Pixel(uint8_t first, uint8_t second, uint8_t third) { return {third, first, second}; }
// The inverse of Pixel: Pixel(1, 2, 3) holds the bytes 3, 1, 2, and this gives 1, 2, 3 back. It
// reads three bytes and writes through all three pointers, so none may be null.
void Unpixel(const uint8_t* bytes, uint8_t* first, uint8_t* second, uint8_t* third) {
  *first = bytes[1];
  *second = bytes[2];
  *third = bytes[0];
}

// The calibration item, bound on the first call, which then does nothing else.
TICalibration* Calibration() {
  if (g_calibration) return g_calibration;
  // The lookup asks for IID_TIQuality, so the pointer must first be cast to TIQuality and from
  // there to TICalibration. After a failure g_calibration stays null and the next call tries
  // again.
  void* item = nullptr;
  if (!panelhost::g_moduleService ||
      ZU_FAILED(panelhost::g_moduleService->GetModule("hyx.quality.calibration", IID_TIQuality, &item)) || !item)
    CLIENT_LOG(HYX_LOG_FATAL, "GetModule hyx.quality.calibration failed");
  else
    g_calibration = static_cast<TICalibration*>(static_cast<TIQuality*>(item));
  return nullptr;
}

// Op is a pointer to one of the item's getter methods, so lock, binding and byte order are written
// once for all targets.
template <class Op>
void GetTarget(uint8_t* first, uint8_t* second, uint8_t* third, Op op) {
  CLIENT_TRY
  TVexoSemAutoLock lock;
  TICalibration* item = Calibration();
  // Also taken on the call that binds the item: the three outputs then keep what the caller had in
  // them.
  if (!item) return;
  _tagPixel pixel = {};
  (item->*op)(&pixel);
  // In this order Unpixel gives green as the first output, blue as the second and red as the
  // third.
  const uint8_t bytes[3] = {pixel.red, pixel.green, pixel.blue};
  Unpixel(bytes, first, second, third);
  CLIENT_CATCH("VexoCalibGet")
}

// The writing counterpart of GetTarget. On the call that binds the item no target is sent.
template <class Op>
void SetTarget(uint8_t first, uint8_t second, uint8_t third, Op op) {
  CLIENT_TRY
  TVexoSemAutoLock lock;
  if (TICalibration* item = Calibration()) (item->*op)(Pixel(first, second, third));
  CLIENT_CATCH("VexoCalibSet")
}

}  // namespace

namespace panelhost {

// Has to run when the module service goes away; otherwise Calibration would go on returning the
// old service's item instead of looking it up again. It takes no lock itself.
void ForgetCalibration() { g_calibration = nullptr; }

}  // namespace panelhost

// ------------------------------------------------------------------ user picture settings

void VexoSetContrast(int, uint32_t attr, uint32_t value) { WriteItem("contrast", uint8_t(attr), uint16_t(value)); }
// As in the other setters of this group, the attribute is cut to 8 bits and the value to 16:
// 0x12345 arrives as 0x2345.
void VexoSetBrightness(int, uint32_t attr, uint32_t value) { WriteItem("brightness", uint8_t(attr), uint16_t(value)); }
void VexoSetSaturation(int, uint32_t attr, uint32_t value) { WriteItem("saturation", uint8_t(attr), uint16_t(value)); }
void VexoSetHue(int, uint32_t attr, uint32_t value) { WriteItem("hue", uint8_t(attr), uint16_t(value)); }
void VexoSetSharpness(int, uint32_t attr, uint32_t value) { WriteItem("sharpness", uint8_t(attr), uint16_t(value)); }

uint16_t VexoGetContrast(int, uint32_t attr) {
  CVEXOInOut trace("VexoGetContrast");
  return uint16_t(ReadItem("contrast", uint8_t(attr)));
}
uint16_t VexoGetBrightness(int, uint32_t attr) {
  CVEXOInOut trace("VexoGetBrightness");
  return uint16_t(ReadItem("brightness", uint8_t(attr)));
}
uint16_t VexoGetHue(int, uint32_t attr) {
  CVEXOInOut trace("VexoGetHue");
  return uint16_t(ReadItem("hue", uint8_t(attr)));
}
// Saturation and sharpness are returned as 8 bits, while contrast, brightness and hue keep 16. A
// stored 0x1FF is returned here as 0xFF.
uint8_t VexoGetSaturation(int, uint32_t attr) {
  CVEXOInOut trace("VexoGetSaturation");
  return uint8_t(ReadItem("saturation", uint8_t(attr)));
}
uint8_t VexoGetSharpness(int, uint32_t attr) {
  CVEXOInOut trace("VexoGetSharpness");
  return uint8_t(ReadItem("sharpness", uint8_t(attr)));
}

void VexoSetHueSatByHSCB(int, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetHueSatByHSCB");
  TVexoSemAutoLock lock;
  if (TIQualityHue* hue = LookUp<TIQualityHue>("hyx.quality.hue"))
    hue->SetHueSaturation(uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d));
  CLIENT_CATCH("VexoSetHueSatByHSCB")
}

// No item of this system answers the three-byte interface: the entries end with their log line
// unless the module service supplies one.
void VexoSetContrastByHSCB(int, uint32_t a, uint32_t b, uint32_t c) {
  CLIENT_TRY
  TVexoSemAutoLock lock;
  if (TIQualityContrast* item = LookUp<TIQualityContrast>("hyx.quality.contrast"))
    item->SetHSCB(uint8_t(a), uint8_t(b), uint8_t(c));
  CLIENT_CATCH("VexoSetContrastByHSCB")
}

void VexoSetBrightnessByHSCB(int, uint32_t a, uint32_t b, uint32_t c) {
  CLIENT_TRY
  TVexoSemAutoLock lock;
  if (TIQualityBrightness* item = LookUp<TIQualityBrightness>("hyx.quality.brightness"))
    item->SetHSCB(uint8_t(a), uint8_t(b), uint8_t(c));
  CLIENT_CATCH("VexoSetBrightnessByHSCB")
}

void VexoSetScreenColor(int, uint32_t color) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetScreenColor");
  // The colour keeps all 32 bits, unlike the 16-bit values of the settings above.
  WriteItem("screencolor", 0, color);
  CLIENT_CATCH("VexoSetScreenColor")
}

// ------------------------------------------------------------------ picture commands and backlight

void VexoBackLightSetAttr(uint32_t attr, uint32_t value) {
  // Turns a small attribute number into the backlight item's parameter number. Attributes not
  // listed are ignored, and a missing item ends the call without a log line.
  CLIENT_TRY
  TVexoSemAutoLock lock;
  void* found = nullptr;
  if (!panelhost::g_moduleService ||
      ZU_FAILED(panelhost::g_moduleService->GetModule("hyx.quality.backlight", IID_TIPQDynam, &found)) || !found)
    return;
  TIPQDynam* backlight = static_cast<TIPQDynam*>(found);
  uint32_t parameter;
  switch (attr) {
    // Attribute 0 is a switch: any non-zero value gives level 255. The remembered attribute 15
    // value follows in both cases, so with nothing set before, a value of 1 leads to SetLevel(255)
    // and Set(1213) with 100.
    case 0:
      backlight->SetLevel(value ? 255 : 0);
      backlight->Set(1213, &g_backlight15);
      return;
    case 1: parameter = 1200; break;
    case 6: parameter = 1205; break;
    case 8: parameter = 1207; break;
    case 13: parameter = 1211; break;
    case 14: parameter = 1212; break;
    case 15:
      // Remembered for later attribute 0 calls. This point is reached only when the backlight item
      // was found, so a value sent earlier is not kept.
      g_backlight15 = value;
      parameter = 1213;
      break;
    default: return;
  }
  backlight->Set(parameter, &value);
  CLIENT_CATCH("VexoBackLightSetAttr")
}

void VexoSetPictureCmd(int, uint32_t command, uint32_t setting) {
  CLIENT_TRY
  const uint8_t s = uint8_t(setting);
  CLIENT_LOG(HYX_LOG_INFO, "VexoSetPictureCmd(dwCmd:%ld, ucSetting:%d)", long(command), int(s));
  TVexoSemAutoLock lock;
  static const struct {
    uint32_t command;
    const char* item;
  } kItems[] = {{1, "nr"},          {3, "blackextension"}, {4, "whiteextension"}, {5, "bluestretch"},
                {7, "dci"},         {12, "colorskin"},     {20, "mpegnr"},        {21, "memc"},
                {22, "moviedetect"}, {44, "sres"}};
  // Commands in the table are a plain write to attribute 0 of one item. A match returns even if
  // the item is missing, so the switch below sees just the commands not listed; a new command
  // belongs in one place or the other.
  for (const auto& row : kItems)
    if (row.command == command) {
      if (TIQuality* item = Item(row.item)) item->Write(0, s);
      return;
    }
  switch (command) {
    // One setting goes to two backlight attributes, and through attribute 15 it also becomes the
    // remembered value. The nested calls take the display lock again on the same thread.
    case 24:
      VexoBackLightSetAttr(15, s);
      VexoBackLightSetAttr(8, s);
      break;
    case 45: VexoBackLightSetAttr(0, s); break;
    case 46: VexoBackLightSetAttr(6, s); break;
    default: break;
  }
  CLIENT_CATCH("VexoSetPictureCmd")
}

// The level is passed on with all 32 bits. MiscSetSaveBandwidth sets the level of this same item
// to 0 or 0xFF, so its next run replaces the value given here.
void VexoSetDCILevel(int, uint32_t level) {
  CLIENT_TRY
  TVexoSemAutoLock lock;
  void* found = nullptr;
  if (panelhost::g_moduleService &&
      ZU_SUCCEEDED(panelhost::g_moduleService->GetModule("hyx.quality.dci", IID_TIPQDynam, &found)) && found)
    static_cast<TIPQDynam*>(found)->SetLevel(level);
  CLIENT_CATCH("VexoSetDCILevel")
}

void VexoSetFilmMode(int, uint32_t kind, uint32_t on) {
  CLIENT_TRY
  if (!panelhost::g_moduleService || uint8_t(kind) == 1) return;
  uint32_t mode = uint8_t(on) ? 2 : 5;
  panelhost::SetPQMVAttr(2, &mode);
  CLIENT_CATCH("VexoSetFilmMode")
}

void VexoSetVideoFreeze(int, uint32_t output, uint32_t freeze) {
  CLIENT_TRY
  const uint8_t f = uint8_t(freeze);
  if (f == g_freezed) return;  // a repeated request: nothing, not even the trace
  g_freezed = f;
  CVEXOInOut trace("VexoSetVideoFreeze");
  TVexoSemAutoLock lock;
  if (!panelhost::g_moduleService) return;
  // The low byte of output chooses the picture: 0 is the main one, anything else the second. The
  // sender object lives for this one message.
  TMessageSender(panelhost::g_moduleService).SetVideoFreeze(uint8_t(output) ? OUTPUT_PIP : OUTPUT_MP,
                                                            EVideoFreezeSrc(0), f);
  CLIENT_CATCH("VexoSetVideoFreeze")
}

// ------------------------------------------------------------------ calibration

void VexoCalibGetPCTarget(uint8_t* a, uint8_t* b, uint8_t* c) { GetTarget(a, b, c, &TICalibration::GetPCTarget); }
void VexoCalibGetYpbprTarget(uint8_t* a, uint8_t* b, uint8_t* c) { GetTarget(a, b, c, &TICalibration::GetYpbprTarget); }
void VexoCalibGetSCARTTarget(uint8_t* a, uint8_t* b, uint8_t* c) { GetTarget(a, b, c, &TICalibration::GetSCARTTarget); }
void VexoCalibGetPCTargetYUV(uint8_t* a, uint8_t* b, uint8_t* c) { GetTarget(a, b, c, &TICalibration::GetPCTargetYUV); }
void VexoCalibSetPCTarget(uint32_t a, uint32_t b, uint32_t c) {
  SetTarget(uint8_t(a), uint8_t(b), uint8_t(c), &TICalibration::SetPCTarget);
}
void VexoCalibSetYpbprTarget(uint32_t a, uint32_t b, uint32_t c) {
  SetTarget(uint8_t(a), uint8_t(b), uint8_t(c), &TICalibration::SetYpbprTarget);
}
void VexoCalibSetSCARTTarget(uint32_t a, uint32_t b, uint32_t c) {
  SetTarget(uint8_t(a), uint8_t(b), uint8_t(c), &TICalibration::SetSCARTTarget);
}
// The item has no target of its own for SCART in YUV: the PC one serves.
void VexoCalibSetSCARTTargetYUV(uint32_t a, uint32_t b, uint32_t c) {
  SetTarget(uint8_t(a), uint8_t(b), uint8_t(c), &TICalibration::SetPCTargetYUV);
}

// Runs the item's tuning for one channel and returns that channel's three bytes. As with the
// targets, the call that binds the item returns before tuning and leaves the outputs alone.
void VexoCalibTune(uint32_t channel, uint32_t mode, uint8_t* a, uint8_t* b, uint8_t* c) {
  CLIENT_TRY
  TVexoSemAutoLock lock;
  TICalibration* item = Calibration();
  if (!item) return;
  const uint8_t ch = uint8_t(channel);
  // Must be checked before the result is used, since the channel number sets the offset into its
  // bytes. The outputs are not written in this case.
  if (ch >= 3) {
    CLIENT_LOG(HYX_LOG_FATAL, "Channel ID Error!");
    return;
  }
  // Cleared first, so bytes that Tune does not fill come back as 0.
  _tagADCCalibrationResult result = {};
  item->Tune(ADCChannel_e(ch), uint8_t(mode), &result);
  // The channels' triples follow each other from byte 10: channel 0 has bytes 10 to 12 and channel
  // 2 has 16 to 18. For channel 2, a gets byte 17, b byte 18 and c byte 16.
  Unpixel(result.bytes + 10 + 3 * ch, a, b, c);
  CLIENT_CATCH("VexoCalibTune")
}
