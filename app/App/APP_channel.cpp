// The channel service: the one road into a channel change, the channel-switch window and the view of
// the current channel.
#include <atomic>
#include <cinttypes>
#include <cstring>

#include "APP_Message.h"
#include "APP_audio.h"
#include "APP_background.h"
#include "APP_channel.h"
#include "APP_input.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_video.h"
#include "VDL.h"
#include "app_assert.h"
#include "app_trace.h"
#include "channel_internal.h"
#include "platform/clock.h"

namespace {

// The end of the channel-switch window in monotonic milliseconds; 0: none. Written by the main
// thread and the thread that reports the end of tuning.
std::atomic<uint64_t> s_ChanSwitchDelay{0};

constexpr uint32_t kNotifyBanner = 0x200004;

// Looks at window 0 only, so the queries below that use it answer for the main window.
bool MainIsDigitalSource() { return Corv_Ttk_Input_IsDTVID(static_cast<TVInputSrcID>(APP_Input_GetInputSrcID(0))) != 0; }

// Nothing happens before a tune for a null record except the check line.
void BeforeTuneChan(int window, TTK_ChanStruct* wanted) {
  if (!wanted) {
    APP_ASSERT_PRINT("pWantedChan");
    return;
  }
  APP_Msg_ClearALLMsg();
  APP_Banner_ShowCurEventInfo(wanted, 1);
  APP_BG_EnterChannelSwitchMode(window);
}

}  // namespace

extern "C" {

// Returns 0 both for a started tune and for a channel that is already current; -1 covers a null
// record, a source that isn't TV, a refusal and a failed tune.
int APP_Chan_TuneChan(int window, TTK_ChanStruct* channel) {
  if (!channel) {
    APP_ASSERT_PRINT("pChan");
    return -1;
  }
  if (!APP_Win_IsTV(0)) return -1;
  if (APP_Chan_CanTuneChan(window, channel) != 0) {
    APP_TRACE(1, "Cant tune this channel in win:%d\n", window);
    return -1;
  }
  // This copy is taken before the tuner information is cleared below, and the comparison further
  // down works on it.
  TTK_ChanStruct current{};
  const bool have_current = APP_Chan_GetCurrentChan(window, &current) == 0;
  if (APP_Win_IsATV()) {
    APP_TRACE(3, "Analog source: the tuner forgets its last channel\n");
    Tuner_ClearTunerInfo();
  }
  // Without a readable current channel there is nothing to compare, so the tune goes ahead. For
  // the same channel only the banner code is posted.
  if (have_current && Corv_Ttk_Chan_IsSameChan(&current, channel) == 1) {
    APP_TRACE(1, "same channel, no tune\n");
    APP_SYS_SendNotify(kNotifyBanner);
    return 0;
  }
  return APP_Chan_TTKTuneChan(window, channel);
}

// Tunes without the checks of APP_Chan_TuneChan: the same channel is tuned again, as
// APP_Chan_TuneDefaultChan may do. The steps before the toolkit call are paired with those after
// it, so an early return between them would leave channel-switch mode entered.
int APP_Chan_TTKTuneChan(int window, TTK_ChanStruct* channel) {
  if (!channel) {
    APP_ASSERT_PRINT("pChan");
    return -1;
  }
  APP_TRACE(1, "Start to tune channel!\n");
  // On a digital source this status is still set when the function returns; only the analog branch
  // below clears it here.
  APP_SYS_SetSystemStatus(APP_SYS_STATUS_TUNING, 1);
  APP_Chan_SetChanSwitchDelay(10);
  BeforeTuneChan(window, channel);
  // The input source must fit the channel's type before the toolkit is asked to tune.
  APP_Chan_CheckSource(window, channel);
  APP_Video_BeforeTuneChan(window);
  // The result is kept until the end, so a failure is reported only after the closing steps have
  // run.
  const uint32_t r = Corv_Ttk_Chan_TuneChannel(static_cast<uint32_t>(window), channel);
  if (r != 0) APP_TRACE(1, "Failed to tune chan=%d\n", channel->chan_3digit_num);
  // The after steps run whatever the toolkit answered: cover, mute, picture and sound come back.
  APP_Video_AfterTuneChan(window);
  APP_Audio_AfterTuneChan(window);
  APP_Chan_AfterTuneChan(window);
  APP_Chan_SetChanQuality(0);
  APP_Video_SetAudioChanFlag(window, Corv_Ttk_Chan_IsDigitalAudio(channel) ? 1 : 0);
  if (APP_Win_IsATV()) {
    // An analog tune ends inside the call; a digital one when the toolkit reports the end.
    APP_SYS_ClearSystemStatus(APP_SYS_STATUS_TUNING);
    APP_Chan_SetChanSwitchDelay(0);
  }
  return r == 0 ? 0 : -1;
}

// Selects an input source only when the present one doesn't fit the channel type. An unknown type
// is printed, changes nothing and still returns 0.
int APP_Chan_CheckSource(int window, TTK_ChanStruct* channel) {
  if (!channel) {
    APP_ASSERT_PRINT("pThisChan");
    return -1;
  }
  const TVInputSrcID source = static_cast<TVInputSrcID>(APP_Input_GetInputSrcID(window));
  const uint32_t w = static_cast<uint32_t>(window);
  switch (channel->ChanType) {
    case TV_CABLE_ANALOG:
    case TV_AIR_ANALOG:
      if (!Corv_Ttk_Input_IsAirAnalogTVID(source)) Corv_Ttk_Input_SetSrcByID(w, 111);
      break;
    case TV_AIR_DIGITAL:
      if (!Corv_Ttk_Input_IsAirDigitalTVID(source)) Corv_Ttk_Input_SetSrcByID(w, 113);
      break;
    case TV_BS_DIGITAL:
      if (!Corv_Ttk_Input_IsBSDigitalID(source)) Corv_Ttk_Input_SetSrcByID(w, 154);
      break;
    case TV_CS_DIGITAL: {
      // Both paths are read before any source is selected, so they describe the state on entry.
      // Coming from BS with differing paths, 155 is selected twice: once for the source, once for
      // the path.
      uint32_t wanted_path = 0;
      uint32_t current_path = 0;
      Corv_Ttk_Chan_GetCSPathByChan(*channel, &wanted_path);
      Corv_Ttk_SYS_GetCurrentCSPath(&current_path);
      if (!Corv_Ttk_Input_IsCSDigitalID(source)) Corv_Ttk_Input_SetSrcByID(w, 155);
      // Selecting CS again moves the toolkit to the channel's path.
      if (wanted_path != current_path) Corv_Ttk_Input_SetSrcByID(w, 155);
      break;
    }
    default:
      std::printf("ChanType=%d\n", static_cast<int>(channel->ChanType));
      break;
  }
  return 0;
}

// The channel is only checked for null; the answer itself comes from the toolkit. 0 means yes and
// -1 no, so callers compare with 0 instead of testing for true.
int APP_Chan_CanTuneChan(int, TTK_ChanStruct* channel) {
  if (!channel) {
    APP_ASSERT_PRINT("pChan");
    return -1;
  }
  return Corv_Ttk_Win_CanTuneChan() ? 0 : -1;
}

// Ends the mode that BeforeTuneChan entered, with the delay that belongs to this window's source.
int APP_Chan_AfterTuneChan(int window) {
  APP_BG_LeaveChannelSwitchMode(window, APP_BG_GetSourceDelayTime(window));
  return 0;
}

// 0 says that a default channel was found and handed to the tune, not that the tune succeeded.
int APP_Chan_TuneDefaultChan(int) {
  const int source = APP_Input_GetInputSrcID(0);
  if (!APP_Win_IsTV(0)) return -1;
  // Analog looks its default up under 100, digital under the id of the current source.
  const uint32_t lookup = APP_Win_IsATV() ? 100u : static_cast<uint32_t>(source);
  TTK_ChanStruct channel{};
  if (Corv_Ttk_Chan_GetDefaultChannel(lookup, 255, &channel) != 0) {
    APP_TRACE(1, " Can't get default  service!\n");
    APP_SYS_CheckDTVSourceInitStatus();
    return -1;
  }
  APP_TRACE(1, " Tune default  service!\n");
  APP_Chan_TTKTuneChan(0, &channel);
  return 0;
}

int APP_Chan_GetCurrentChan(int window, TTK_ChanStruct* channel) {
  if (!channel) {
    APP_ASSERT_PRINT("pCurrent_channel!= ((void *)0)");
    return -1;
  }
  return Corv_Ttk_Chan_GetCurrentChan(static_cast<uint32_t>(window), channel) == 0 ? 0 : -1;
}

// The window is kept on 64-bit monotonic time: wall time jumps with the broadcast clock and a
// 32-bit count of seconds ends in 2038.
void APP_Chan_SetChanSwitchDelay(int32_t seconds) {
  // Without a digital main source the stored end is left as it was.
  if (!APP_Win_IsDTV(0)) return;
  const uint64_t now = plat::GetClock().MonotonicMs();
  // At 5000 ms, 10 seconds give 15000. Zero or a negative value gives the present moment, which
  // already counts as over. Widening before the multiplication keeps long delays from overflowing
  // 32 bits.
  const uint64_t until = seconds > 0 ? now + static_cast<uint64_t>(seconds) * 1000u : now;
  s_ChanSwitchDelay.store(until);
  APP_TRACE(3, "Set chan switch delay time =%" PRIu64 "\n", until);
}

int APP_Chan_IsInChanSwitchDelay(void) {
  // The end is loaded once, so the test and the trace use the same value even if another thread
  // stores a new one. The comparison is strict: an end equal to now is outside the window, and 0
  // never lies ahead.
  const uint64_t until = s_ChanSwitchDelay.load();
  const uint64_t now = plat::GetClock().MonotonicMs();
  const int in = now < until ? 1 : 0;
  APP_TRACE(4, "s_ChanSwitchDelay =%" PRIu64 "    curtime = %" PRIu64 "   bRet = %d \n", until, now, in);
  return in;
}

// ---------------------------------------------------------------- queries on the current channel

int APP_Chan_GetServiceId(void) {
  // 0 stands for every failure here: no digital source, no current channel or no service id.
  if (!MainIsDigitalSource()) {
    APP_TRACE(3, "Current source isn't DTV!\n");
    return 0;
  }
  TTK_ChanStruct current{};
  uint16_t service_id = 0;
  if (Corv_Ttk_Chan_GetCurrentChan(0, &current) != 0 || Corv_Ttk_Get_ServiceID(&current, &service_id) != 0) return 0;
  return service_id;
}

// Gives the numeric service id of the current channel; no name is looked up.
int APP_Chan_GetServiceNameByServiceID(void) { return APP_Chan_GetServiceId(); }

int APP_Chan_GetServiceIdByChan(TTK_ChanStruct* channel) {
  if (!MainIsDigitalSource()) {
    APP_TRACE(3, "Current source isn't DTV!\n");
    return 0;
  }
  uint16_t service_id = 0;
  // The null test comes first, so the toolkit never gets a null record from here.
  if (!channel || Corv_Ttk_Get_ServiceID(channel, &service_id) != 0) return 0;
  return service_id;
}

// Source 154 gives 5 and 155 gives 7; everything else, analog included, gives 3.
uint32_t APP_Chan_GetCurTunerType(void) {
  const int source = APP_Input_GetInputSrcID(0);
  if (source == 154) return 5;
  if (source == 155) return 7;
  return 3;
}

uint32_t APP_Chan_GetCurrentPhyNum(void) {
  TTK_ChanStruct current{};
  if (Corv_Ttk_Chan_GetCurrentChan(0, &current) != 0) {
    APP_ASSERT_PRINT("current channel");
    return 0;
  }
  uint32_t physical = 0;
  const bool read = Corv_Ttk_Chan_GetPhyNo(&current, &physical) == 0;
  if (APP_Chan_GetCurTunerType() != 3) return read ? physical : 0;
  // For tuner type 3 the number must lie in 1 to 113, otherwise 1 is returned: 27 stays 27, while
  // 0, 120 or a failed read become 1. The other types get the number unchecked, or 0 when it can't
  // be read.
  return read && physical >= 1 && physical <= 113 ? physical : 1;
}

// A null pointer is allowed and simply gets no answer.
int APP_Chan_GetCurrentSerType(int* network) {
  uint32_t n = 0;
  Corv_Ttk_SYS_Get_Arib_Network(&n);
  if (network) *network = static_cast<int>(n);
  return 0;
}

int APP_Chan_GetNetworkId(uint32_t* id) {
  Corv_Ttk_GetNetworkId(id);
  return 0;
}

int APP_Chan_GetChanInfo(TTK_ChanStruct* channel, TTK_ChanInfo* info) {
  return Corv_Ttk_GetChanInfo(channel, info) == 0 ? 0 : -1;
}
int APP_Chan_GetTSName(TTK_ChanStruct* channel, char* buffer, uint32_t length) {
  return Corv_Ttk_GetTSName(channel, buffer, length) == 0 ? 0 : -1;
}
int APP_Chan_GetNetworkName(TTK_ChanStruct* channel, char* buffer, uint32_t length) {
  return Corv_Ttk_GetNetworkName(channel, buffer, length) == 0 ? 0 : -1;
}

// 0 means that the current service is of type 192 or that the lookup found a default one; the
// record found is dropped, and nothing is tuned. An unreadable current channel doesn't stop the
// lookup.
int APP_Chan_FindDataChan(void) {
  if (!MainIsDigitalSource()) return -1;
  TTK_ChanStruct current{};
  if (Corv_Ttk_Chan_GetCurrentChan(0, &current) == 0) {
    if (current.serviceType == 192) return 0;
  } else {
    APP_TRACE(1, " Can't get current chan!\n");
  }
  TTK_ChanStruct data{};
  return static_cast<int>(
      Corv_Ttk_Chan_GetDefaultChannel(static_cast<uint32_t>(APP_Input_GetInputSrcID(0)), 192, &data));
}

int APP_Chan_GetChanNumberByServiceID(int network, int serviceId) {
  if (network != 0) return serviceId;  // on BS and CS the channel number is the service id
  uint32_t number = 0;
  // Only network 0 needs this lookup, and a failed one gives 0. On another network service 101
  // returns 101 at once.
  if (Corv_Ttk_Chan_Get_3DigitNumByServiceID(static_cast<uint32_t>(serviceId), &number) != 0) return 0;
  return static_cast<int>(number);
}

int APP_Chan_Get_ServicesBy3DigitNum(int network, int number, TTK_ChanStruct* channels, int* count) {
  if (!count) return 1501;
  // The count goes in as the room in the array and comes back as what the toolkit left there, also
  // after an error. A negative count becomes 0, so it can't turn into a huge unsigned size.
  uint32_t room = *count > 0 ? static_cast<uint32_t>(*count) : 0;
  const uint32_t r = Corv_Ttk_Chan_Get_ServicesBy3DigitNum(static_cast<uint32_t>(network),
                                                           static_cast<uint16_t>(number), channels, &room);
  *count = static_cast<int>(room);
  return static_cast<int>(r);
}

int APP_Chan_ATVGetCurrentPhyNo(uint8_t* keyNo, uint8_t* bPhyNo) {
  if (!keyNo) {
    APP_ASSERT_PRINT("keyNo");
    return -1;
  }
  if (!bPhyNo) {
    APP_ASSERT_PRINT("bPhyNo");
    return -1;
  }
  TTK_ChanStruct current{};
  const uint32_t r = Corv_Ttk_Chan_GetCurrentChan(0, &current);
  // A failed read passes on the toolkit's own code, while null arguments give -1; callers should
  // treat any nonzero value as failure.
  if (r != 0) return static_cast<int>(r);
  Corv_Ttk_Chan_GetATVKeyNumPhyNo(current, keyNo, bPhyNo);
  return 0;
}

int APP_Chan_GetCurChanSkip(uint8_t* bSkipFlag) {
  if (!bSkipFlag) {
    APP_ASSERT_PRINT("bSkipFlag");
    return -1;
  }
  TTK_ChanStruct current{};
  if (Corv_Ttk_Chan_GetCurrentChan(0, &current) != 0) return -1;
  // The toolkit's code is passed on unchanged; -1 from this function stands for a null pointer or
  // no current channel.
  return static_cast<int>(Corv_Ttk_Chan_GetSkip(&current, bSkipFlag));
}

int APP_Chan_SetCurChanSkip(uint8_t flag) {
  TTK_ChanStruct current{};
  if (Corv_Ttk_Chan_GetCurrentChan(0, &current) != 0) return -1;
  return static_cast<int>(Corv_Ttk_Chan_SetSkip(&current, flag));
}

int APP_Chan_MultiView_SelectNext(void) {
  const uint32_t r = Corv_Ttk_MultiView_SelectNext();
  if (r == 0) return 0;
  APP_TRACE(1, " Corv_Ttk_MultiView_SelectNext  ret=0x%x\n", r);
  return -1;
}

// Goes straight to the toolkit: no banner, tuning status, source check or picture and sound steps,
// unlike APP_Chan_TTKTuneChan.
int APP_Chan_TuneAnalogChan(uint32_t window, uint32_t tuner_type, uint8_t physical, uint32_t fine_tune) {
  return static_cast<int>(Corv_Ttk_Chan_TuneAnalogChan(window, tuner_type, physical, fine_tune));
}

}  // extern "C"

namespace appchan {
// Stores 0 whatever the source, whereas APP_Chan_SetChanSwitchDelay acts only on a digital one.
void ResetSwitchWindow() { s_ChanSwitchDelay.store(0); }
}  // namespace appchan
