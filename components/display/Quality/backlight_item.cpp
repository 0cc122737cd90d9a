// The backlight item "hyx.quality.backlight": the dispatcher with the backlight mask, whose calls
// the DCI4 module serves (its attribute write carries the backlight attributes).
#include "pq_dci4.h"
#include "pq_dispatch.h"
#include "quality_items.h"

ZuResult TBackLight::Write(uint8_t attribute, uint32_t value) {
  if (attribute != 0) return ZU_E_FAIL;
  SetLevel(value);
  Set(1207, &value);
  return ZU_OK;
}

ZuResult TBackLight::Init(uint32_t* parameter) {
  TPQDynamicItem::Init(parameter);
  kdPQSet(PQ_MASK_PWM, 1000, reinterpret_cast<uintptr_t>(s_TDCI4_Param), sizeof s_TDCI4_Param);
  return ZU_OK;
}
