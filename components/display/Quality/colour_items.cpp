// The colour and tone items: the four that write their setting to an attribute-database module
// (black and white extension, blue stretch, skin colour), the screen-colour cover and the picture
// freeze. The no-effect items are whole in quality_items.h.
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_display.h"
#include "hyxrt/hyx_log.h"
#include "quality_items.h"

namespace {

HYX_Logger* Logger(const char* name) { return HYX_LogManager::GetLogger(name); }
HYX_Logger* SkinLog() {
  // A function-local static looks the logger up once, at the first log call, rather than during
  // program start; the loggers below do the same.
  static HYX_Logger* s_log = Logger("TColorSkin");
  return s_log;
}
HYX_Logger* WhiteLog() {
  static HYX_Logger* s_log = Logger("TWhiteExtension");
  return s_log;
}
HYX_Logger* ScreenLog() {
  static HYX_Logger* s_log = Logger("TScreenColor");
  return s_log;
}
HYX_Logger* FreezeLog() {
  static HYX_Logger* s_log = Logger("TVideoFreeze");
  return s_log;
}

}  // namespace

// ------------------------------------------------------------------ module items

// A missing id leaves -1 (the item stays active and writes nothing); no handler fails.
ZuResult TModuleItemBase::Activate(TIModuleService* service) {
  uint32_t id = 0;
  // The id is kept signed so that -1 can mark a missing one, which leaves 0 usable as an id.
  m_moduleId = service && ZU_SUCCEEDED(service->GetDwordValue(m_key, &id)) ? int32_t(id) : -1;
  m_handler = nullptr;
  // The call's result is not looked at: the pointer was cleared just before, so the pointer alone
  // decides success.
  if (service) service->GetModule("hyx.hxdhandler", IID_TIHXDHandler, reinterpret_cast<void**>(&m_handler));
  return m_handler ? ZU_OK : ZU_E_FAIL;
}

void TModuleItemBase::WriteSetting(uint8_t window, uint32_t value) {
  // A setting for another window, or without an id or handler, is dropped silently; callers cannot
  // tell this from a write.
  if (window != 0 || m_moduleId == -1 || !m_handler) return;
  m_handler->WriteModule(uint32_t(m_moduleId), value);
}

ZuResult TBlackExtension::Write(uint8_t window, uint32_t value) {
  // Unlike the other three items, this one reports a missing handler; a missing id or another
  // window still returns ZU_OK.
  if (!m_handler) return ZU_E_FAIL;
  WriteSetting(window, value);
  return ZU_OK;
}
ZuResult TBlackExtension::Read(uint8_t, uint32_t*) { return ZU_E_FAIL; }

ZuResult TWhiteExtension::Write(uint8_t window, uint32_t value) {
  HYX_LOG(WhiteLog(), HYX_LOG_INFO, "White Extension Write");
  WriteSetting(window, value);
  return ZU_OK;
}
// The caller's value is left untouched, so it must not be used after this call.
ZuResult TWhiteExtension::Read(uint8_t, uint32_t*) { return 1; }

ZuResult TBlueStretch::Write(uint8_t window, uint32_t value) {
  WriteSetting(window, value);
  return ZU_OK;
}
ZuResult TBlueStretch::Read(uint8_t, uint32_t*) { return 1; }

ZuResult TColorSkin::Write(uint8_t window, uint32_t value) {
  HYX_LOG(SkinLog(), HYX_LOG_INFO, "Color Skin Write:dwUIVal=%lX", static_cast<unsigned long>(value));
  WriteSetting(window, value);
  return ZU_OK;
}
ZuResult TColorSkin::Read(uint8_t, uint32_t*) {
  HYX_LOG(SkinLog(), HYX_LOG_INFO, "TColorSkin Read");
  return 1;
}

// ------------------------------------------------------------------ screen colour

// Contrast 256 on the main window's three channels while the cover shows.
const uint8_t TScreenColor::color_tmp_standard[4] = {7, 0, 0, 0};

namespace {
// The first four are the main window's contrast registers, the high bits and then three low bytes,
// in the order of color_tmp_standard, which is written over them index by index. The last three
// hold the cover colour.
const uint8_t kCoverSaved[7] = {52, 53, 54, 55, 74, 75, 76};
}

uint8_t TScreenColor::WriteChip(uint8_t, uint32_t value) {
  HYX_LOG(ScreenLog(), HYX_LOG_INFO, "ScreenColor write chip");
  // A nonzero top byte shows the cover and the lower three bytes are its colour: 0xFF102030 writes
  // 0x10, 0x20 and 0x30 to registers 74 to 76. With a zero top byte the colour is ignored and the
  // cover goes off.
  if (value & 0xFF000000u) {
    // Saved only when the cover first appears. Saving again on a change of colour would store the
    // cover's own contrast, and the picture's would be lost.
    if (!m_coverOn) {
      kdSetVyroLogicalPage(25);
      for (int i = 0; i < 7; i++) m_saved[i] = kdReadIndexPort(kCoverSaved[i]);
      for (int i = 0; i < 4; i++) kdWriteIndexPort(kCoverSaved[i], color_tmp_standard[i]);
    }
    m_coverOn = 1;
    kdSetVyroLogicalPage(25);
    kdWriteIndexPort(74, uint8_t(value >> 16));
    kdWriteIndexPort(75, uint8_t(value >> 8));
    kdWriteIndexPort(76, uint8_t(value));
    // The enable bit is set last, once contrast and colour are in place.
    kdWriteMaskIndexPort(73, 1, 1);
    return 1;
  }
  // Without a cover there are no saved registers to restore, so nothing is written and 0 is
  // returned.
  if (!m_coverOn) return 0;
  kdSetVyroLogicalPage(25);
  for (int i = 0; i < 7; i++) kdWriteIndexPort(kCoverSaved[i], m_saved[i]);
  kdWriteMaskIndexPort(73, 1, 0);
  m_coverOn = 0;
  return 1;
}

uint8_t TScreenColor::ReadChip(uint8_t, uint32_t*) {
  HYX_LOG(ScreenLog(), HYX_LOG_INFO, "ScrrenColor read chip");
  return 1;
}

// ------------------------------------------------------------------ picture freeze

uint8_t TVideoFreeze::WriteChip(uint8_t output, uint32_t value) {
  HYX_LOG(FreezeLog(), HYX_LOG_INFO, "VideoFreeze write chip");
  // Only the low byte counts, so 0x100 arrives as 0.
  kdFreezePicture(output, int(value & 0xFF));
  return 1;
}

uint8_t TVideoFreeze::ReadChip(uint8_t, uint32_t*) {
  HYX_LOG(FreezeLog(), HYX_LOG_INFO, "VideoFreeze read chip");
  return 0;
}
