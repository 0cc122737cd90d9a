// The banner and the quality-switch flag that the channel service calls (their own tests cover
// them): recorded in the fake of application control's services; the banner keeps the channel it
// shows and posts 0x200004 as it does.
#include <cstring>
#include <string>

#include "APP_channel.h"
#include "app_services_fake.h"

namespace {
TTK_ChanStruct g_banner{};
}

extern "C" {
int APP_Banner_ShowCurEventInfo(const TTK_ChanStruct* channel, uint8_t mode) {
  {
    auto l = appsvc::Lock();
    l.state.calls.push_back("APP_Banner_ShowCurEventInfo(" +
                            (channel ? std::to_string(channel->chan_3digit_num) : std::string("null")) + ", " +
                            std::to_string(mode) + ")");
    if (mode == 1 && channel) g_banner = *channel;
  }
  APP_SYS_SendNotify(0x200004);
  return 0;
}
int APP_Banner_GetCurEventChan(TTK_ChanStruct* channel) {
  auto l = appsvc::Lock();
  if (!channel || g_banner.chan_3digit_num == 0) return -1;
  *channel = g_banner;
  return 0;
}
void APP_Chan_SetChanQuality(uint8_t flag) {
  auto l = appsvc::Lock();
  l.state.calls.push_back("APP_Chan_SetChanQuality(" + std::to_string(flag) + ")");
}
}
