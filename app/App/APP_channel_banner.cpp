// The channel banner: the banner's channel and its present event, the texts the banner screen
// shows, and channel names for display. The present/following read itself is APP_epg_pf.cpp's.
#include "APP_channel_banner.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "APP_channel.h"
#include "APP_channel_banner_time.h"
#include "APP_epg_pf.h"
#include "APP_language.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_time.h"
#include "app_assert.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"

namespace {

constexpr uint32_t kBannerRefresh = 0x200004;
constexpr size_t kNameBufferSize = 256;
constexpr size_t kTimeBufferSize = 32;
constexpr size_t kChanNameWork = 50;

// The banner's data: written by the UI thread's changes and by the refresh of the toolkit's callback
// thread (the event-relay check).
struct Banner {
  std::mutex mutex;
  TTK_ChanStruct chan{};
  // Set to 1 only when the last refresh read an event and found it running. An event that was read
  // but is not on now stays in events with valid at 0, so the getters go by this flag and not by
  // the event's contents.
  uint8_t valid = 0;
  APP_BannerEvent events[2]{};
  APP_BannerText texts[2]{};
};
Banner g_banner;

// The UI thread's display buffers.
char g_name[kNameBufferSize];
// The getters return pointers to these buffers, and each one clears and rewrites its own, so a
// text lasts until the next call of the same getter. Separate buffers let a caller hold the start
// and the end together.
char g_start[kTimeBufferSize];
char g_end[kTimeBufferSize];

// The refresh under the banner's lock.
int RefreshLocked() {
  APP_TRACE(3, "Get Banner info start! \n");
  std::memset(g_name, 0, kNameBufferSize - 1);
  // Cleared before the read, so a channel without a service ID ends with empty records and not
  // with the previous channel's event.
  std::memset(g_banner.texts, 0, sizeof g_banner.texts);
  std::memset(g_banner.events, 0, sizeof g_banner.events);
  uint32_t network = 0;
  Corv_Ttk_SYS_Get_Arib_Network(&network);
  uint16_t service_id = 0;
  if (Corv_Ttk_Get_ServiceID(&g_banner.chan, &service_id) != 0) service_id = 0;
  int result = -1;
  if (service_id != 0) {
    uint32_t count = 0;
    result = APP_BANNER_GetEventInfo(service_id, g_banner.chan.tsid, g_banner.events, g_banner.texts, network, &count);
    // An event that was read but has ended, has not begun, or can't be compared because the time
    // is unknown counts as a failure.
    if (result == 0 && appbanner::EventTimeOf(g_banner.events[0]) != appbanner::EventTime::kRunning) result = -1;
  }
  if (result != 0) APP_TRACE(3, "Get Banner info fail! \n");
  g_banner.valid = result == 0 ? 1 : 0;
  return result;
}

// The stored present event and its texts while the banner is valid.
bool ValidPresent(APP_BannerEvent* event, APP_BannerText* text) {
  // The flag, the event and the texts are read under one lock so that they belong to the same
  // refresh. Callers get copies and do their conversion and formatting after the lock is released.
  // Either pointer may be null.
  std::lock_guard<std::mutex> lock(g_banner.mutex);
  if (!g_banner.valid) return false;
  if (event) *event = g_banner.events[0];
  if (text) *text = g_banner.texts[0];
  return true;
}

}  // namespace

namespace appbanner {

// The present event against the system time.
EventTime EventTimeOf(const APP_BannerEvent& event, int64_t* left) {
  if (!APP_Time_IsSystemTimeUpdated()) return EventTime::kNoTime;
  AribDateTime start{};
  if (Corv_Ttk_Time_MJD_JTCtoDateTime(event.start_time, &start) != 0) return EventTime::kNoTime;
  const Duration d = DurationOf(event);
  AribDateTime now_time{};
  if (APP_Time_GetTime(&now_time) != 0) return EventTime::kNoTime;
  const int64_t begin = APP_Time_ConvertToSecond(&start);
  // A start at 20:00:00 with a duration of 1:30:00 puts the end 5400 seconds after begin. At
  // 21:00:00 the event is running and *left becomes 1800.
  const int64_t end = begin + d.hours * 3600 + d.minutes * 60 + d.seconds;
  const int64_t now = APP_Time_ConvertToSecond(&now_time);
  if (now < begin || end < now) return EventTime::kNotNow;
  if (left) *left = end - now;
  return EventTime::kRunning;
}

// Duration bytes 0x01, 0x30, 0x00 come back as 1 hour, 30 minutes and 0 seconds.
Duration DurationOf(const APP_BannerEvent& event) {
  // The three BCD bytes go through the same conversion as a start time, behind the start's MJD.
  const uint8_t bytes[5] = {event.start_time[0], event.start_time[1], event.duration[0], event.duration[1],
                            event.duration[2]};
  AribDateTime t{};
  Corv_Ttk_Time_MJD_JTCtoDateTime(bytes, &t);
  return Duration{t.hour, t.min, t.sec};
}

// All three bytes at 0xFF mark a length that is not known. The end getter tests this before any
// arithmetic, because 0xFF is not a BCD value.
bool DurationUndefined(const APP_BannerEvent& event) {
  return event.duration[0] == 0xFF && event.duration[1] == 0xFF && event.duration[2] == 0xFF;
}

void FormatClock(char* out, size_t size, int hour, int minute) {
  static const char kMorning[] = "\xCE\xE7\xC7\xB0";    // 午前 in GB2312
  static const char kAfternoon[] = "\xCE\xE7\xE1\xE1";  // 午後 in GB2312
  // Noon counts as hour 0 of the afternoon: 12:05 gives the afternoon text with 00:05, and 23:59
  // gives it with 11:59. Midnight gives the morning text with 00.
  const bool afternoon = hour >= 12 && hour <= 23;
  const int h = afternoon ? hour - 12 : hour;
  std::snprintf(out, size, "%s%d%d:%d%d", afternoon ? kAfternoon : kMorning, h / 10, h % 10, minute / 10,
                minute % 10);
}

void EndClock(const AribDateTime& start, const Duration& d, int* hour, int* minute) {
  // Seconds carry into minutes and minutes into hours before the day wraps. 23:50:40 plus 0:15:30
  // gives s = 70, m = 66 and h = 24, so the clock shows 0:06.
  int s = start.sec + d.seconds;
  int m = start.min + d.minutes + s / 60;
  int h = start.hour + d.hours + m / 60;
  *minute = m % 60;
  *hour = h % 24;
}

}  // namespace appbanner

extern "C" {

// Mode 1 takes the caller's channel, and any other mode takes the current channel of window 0. The
// refresh result is not passed on: a channel without a running event still gets its banner and the
// notification.
int APP_Banner_ShowCurEventInfo(const TTK_ChanStruct* pChan, uint8_t mode) {
  {
    std::lock_guard<std::mutex> lock(g_banner.mutex);
    if (mode == 1) {
      std::memset(&g_banner.chan, 0, sizeof g_banner.chan);
      if (!pChan) {
        APP_ASSERT_PRINT("pChan");
        return -1;
      }
      g_banner.chan = *pChan;
    } else {
      TTK_ChanStruct current{};
      if (APP_Chan_GetCurrentChan(0, &current) != 0) std::memset(&current, 0, sizeof current);
      // While fast switching holds a target, the banner shows that target through mode 1. An
      // update for the channel still tuned leaves it alone and reports success.
      if (APP_Chan_HasFastSwitchTarget()) return 0;
      std::memset(&g_banner.chan, 0, sizeof g_banner.chan);
      if (current.chan_3digit_num == 0) return -1;
      g_banner.chan = current;
    }
    RefreshLocked();
  }
  // Sent after the block has released the mutex, so a receiver that reads the banner at once does
  // not have to wait for this function.
  APP_SYS_SendNotify(kBannerRefresh);
  return 0;
}

int APP_Banner_GetChanCurEventInformation(void) {
  std::lock_guard<std::mutex> lock(g_banner.mutex);
  return RefreshLocked();
}

int APP_Banner_CheckEventTime(void) {
  APP_BannerEvent present;
  {
    std::lock_guard<std::mutex> lock(g_banner.mutex);
    // Uses the stored event without a new read, so the answer can turn to -1 when the event ends
    // although valid is still 1.
    present = g_banner.events[0];
  }
  return appbanner::EventTimeOf(present) == appbanner::EventTime::kRunning ? 0 : -1;
}

int APP_Banner_GetCurEventChan(TTK_ChanStruct* chan) {
  if (!chan) {
    APP_ASSERT_PRINT("pChan");
    return -1;
  }
  std::lock_guard<std::mutex> lock(g_banner.mutex);
  if (g_banner.chan.chan_3digit_num == 0) return -1;
  *chan = g_banner.chan;
  return 0;
}

const char* APP_Banner_GetCurrentEventName(uint32_t* length) {
  if (length) *length = 0;
  APP_BannerText present;
  if (!ValidPresent(nullptr, &present) || present.name_length == 0) return nullptr;
  char converted[APP_LANG_BUFFER_SIZE] = {};
  const int n = App_lang_converter_with_return_buff(present.name, present.name_length, converted, 1);
  if (n <= 0) return nullptr;
  // At most 255 bytes fit before the terminator: a converted length of 300 is cut to 255, and 20
  // stays 20.
  size_t copy = static_cast<size_t>(n) < kNameBufferSize - 1 ? static_cast<size_t>(n) : kNameBufferSize - 1;
  std::memcpy(g_name, converted, copy);
  g_name[copy] = '\0';
  if (length) *length = static_cast<uint32_t>(copy);
  return g_name;
}

const char* APP_Banner_GetCurrentEventStartTime(void) {
  APP_BannerEvent present;
  if (!ValidPresent(&present, nullptr)) return nullptr;
  std::memset(g_start, 0, sizeof g_start);
  AribDateTime start{};
  Corv_Ttk_Time_MJD_JTCtoDateTime(present.start_time, &start);
  appbanner::FormatClock(g_start, sizeof g_start, start.hour, start.min);
  return g_start;
}

const char* APP_Banner_GetCurrentEventEndTime(void) {
  APP_BannerEvent present;
  if (!ValidPresent(&present, nullptr)) return nullptr;
  std::memset(g_end, 0, sizeof g_end);
  if (appbanner::DurationUndefined(present)) {
    APP_TRACE(3, "Invalid duration time!!\n");
    std::snprintf(g_end, sizeof g_end, "%s", "\xCE\xB4\xB6\xA8");  // 未定 in GB2312
    return g_end;
  }
  AribDateTime start{};
  Corv_Ttk_Time_MJD_JTCtoDateTime(present.start_time, &start);
  int hour = 0;
  int minute = 0;
  appbanner::EndClock(start, appbanner::DurationOf(present), &hour, &minute);
  appbanner::FormatClock(g_end, sizeof g_end, hour, minute);
  return g_end;
}

int APP_Chan_GetCurEventRemainSec(void) {
  APP_BannerEvent present;
  {
    std::lock_guard<std::mutex> lock(g_banner.mutex);
    // Reads the event afresh first. The time is then compared again outside the lock, and an event
    // that ended in between gives -1.
    if (RefreshLocked() != 0) return -1;
    present = g_banner.events[0];
  }
  int64_t left = 0;
  if (appbanner::EventTimeOf(present, &left) != appbanner::EventTime::kRunning) return -1;
  return static_cast<int>(left);
}

int APP_Chan_GetChanName(TTK_ChanStruct* pChanStruct, char* ChanName, uint32_t* BufLen, uint8_t* pValid) {
  if (!pChanStruct || !ChanName || !pValid || !BufLen) {
    APP_ASSERT_PRINT(!pChanStruct ? "pChanStruct" : !ChanName ? "ChanName" : !pValid ? "pValid" : "BufLen");
    return -1;
  }
  if (*BufLen < 1) {
    APP_ASSERT_PRINT("*BufLen>0");
    return -1;
  }
  // On entry *BufLen is the buffer's size with the terminator, and on return the text's length
  // without it.
  const uint32_t room = *BufLen;
  if (pChanStruct->serviceType >= 161 && pChanStruct->serviceType <= 163) {
    *BufLen = 0;
    ChanName[0] = '\0';
    return 0;
  }
  char work[kChanNameWork] = {};
  const uint32_t ret = Corv_Ttk_GetChanName(pChanStruct, work, sizeof work, pValid);
  // Bounded by the array, since a name that fills all 50 bytes would have no terminator.
  const size_t raw_length = strnlen(work, sizeof work);
  if (raw_length == 0) {
    *BufLen = 0;
    ChanName[0] = '\0';
    // An empty name is an error only if the toolkit also reported one. When there is text, it is
    // used whatever ret says.
    return ret != 0 ? -1 : 0;
  }
  const char* text = work;
  size_t length = raw_length;
  char converted[APP_LANG_BUFFER_SIZE] = {};
  if (*pValid == 1) {
    const int n = App_lang_converter_with_return_buff(reinterpret_cast<const unsigned char*>(work),
                                                      static_cast<unsigned>(raw_length), converted, 1);
    text = converted;
    length = n > 0 ? static_cast<size_t>(n) : 0;
  }
  // With room for 10 bytes, a 14-byte name is cut to 9 and the terminator. The check for *BufLen
  // above keeps room - 1 from wrapping.
  if (length > room - 1) length = room - 1;
  std::memcpy(ChanName, text, length);
  ChanName[length] = '\0';
  *BufLen = static_cast<uint32_t>(length);
  return 0;
}

int APP_Chan_GetChanNameByServiceID(uint32_t network, uint16_t service_id, char* ChanName, uint32_t* BufLen,
                                    uint8_t* pValid) {
  if (!ChanName || !pValid || !BufLen) {
    APP_ASSERT_PRINT(!ChanName ? "ChanName" : !pValid ? "pValid" : "BufLen");
    return -1;
  }
  if (*BufLen < 1) {
    APP_ASSERT_PRINT("*BufLen>0");
    return -1;
  }
  TTK_ChanStruct chan{};
  if (Corv_Ttk_Chan_Get_ChanByServiceID(network, service_id, &chan) != 0) {
    *BufLen = 0;
    return -1;
  }
  return APP_Chan_GetChanName(&chan, ChanName, BufLen, pValid);
}

}  // extern "C"
