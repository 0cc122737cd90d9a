// The calls of the report callback that the start-up's fakes answer too (callback_fakes.h).
#include <mutex>

#include "APP_input.h"
#include "APP_power.h"
#include "APP_settings.h"
#include "callback_fakes.h"

extern "C" {

int APP_SYS_SendNotify(uint32_t code) {
  cbfake::Record(cbfake::Format("APP_SYS_SendNotify 0x%x", code));
  cbfake::PostNotification(code);
  return 0;
}
int APP_Win_IsDTV(int) { return cbfake::Given().dtv; }
int32_t APP_SYS_GetPowerOnMode(void) { return cbfake::Given().power_on_mode; }

}  // extern "C"
