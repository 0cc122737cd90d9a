// The banner and the quality-switch flag that the channel service calls (their own tests cover
// them): recorded in the fake of application control's services, the banner posting 0x200004 as it
// does.
#include <string>

#include "app_services_fake.h"
#include "corv_ttk.h"

extern "C" {
int APP_Banner_ShowCurEventInfo(const TTK_ChanStruct* channel, uint8_t mode) {
  {
    auto l = appsvc::Lock();
    l.state.calls.push_back("APP_Banner_ShowCurEventInfo(" +
                            (channel ? std::to_string(channel->chan_3digit_num) : std::string("null")) + ", " +
                            std::to_string(mode) + ")");
  }
  APP_SYS_SendNotify(0x200004);
  return 0;
}
void APP_Chan_SetChanQuality(uint8_t flag) {
  auto l = appsvc::Lock();
  l.state.calls.push_back("APP_Chan_SetChanQuality(" + std::to_string(flag) + ")");
}
}
