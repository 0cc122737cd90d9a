// The backlight item "hyx.quality.backlight": the dispatcher with the backlight mask, whose calls
// the DCI4 module serves (its attribute write carries the backlight attributes).
#include "pq_dci4.h"
#include "pq_dispatch.h"
#include "quality_items.h"

namespace {
// A u32 the caller lends, as the dispatcher's block value.
uintptr_t Block(const uint32_t* value) { return reinterpret_cast<uintptr_t>(value); }
uint32_t Length(const uint32_t* value) { return value ? sizeof *value : 0; }
}  // namespace

ZuResult TBackLight::Write(uint8_t attribute, uint32_t value) {
  if (attribute != 0) return ZU_E_FAIL;
  SetLevel(value);
  Set(1207, &value);
  return ZU_OK;
}

ZuResult TBackLight::Init(uint32_t* parameter) {
  kdPQInit(PQ_MASK_PWM, Block(parameter), Length(parameter));
  kdPQSet(PQ_MASK_PWM, 1000, reinterpret_cast<uintptr_t>(s_TDCI4_Param), sizeof s_TDCI4_Param);
  return ZU_OK;
}

ZuResult TBackLight::SetLevel(uint32_t level) {
  kdPQSetLevel(PQ_MASK_PWM, level);
  return ZU_OK;
}

ZuResult TBackLight::ModeChange(_tagPQSOURCE* source) {
  kdPQModeChange(PQ_MASK_PWM, source);
  return ZU_OK;
}

ZuResult TBackLight::Set(uint32_t attribute, uint32_t* value) {
  // The value is one u32: the curve point (1214, three u16) is too short for it and is refused
  // with a log line rather than read past the caller's value.
  kdPQSet(PQ_MASK_PWM, attribute, Block(value), Length(value));
  return ZU_OK;
}

ZuResult TBackLight::Get(uint32_t attribute, uint32_t* value) {
  kdPQGet(PQ_MASK_PWM, attribute, value, Length(value));
  return ZU_OK;
}

ZuResult TBackLight::Check() {
  kdPQCheck(PQ_MASK_PWM);
  return ZU_OK;
}

ZuResult TBackLight::GetVerInfo(int8_t* text, uint8_t size) {
  kdPQGetVerInfo(PQ_MASK_PWM, reinterpret_cast<char*>(text), size);
  return ZU_OK;
}
