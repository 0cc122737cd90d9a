// Browser control queries, second half: the receiver's ids (broadcaster, affiliates, network), the
// broadcast time, the present event of the current service (event id, content id, time since its
// start), whether an event is on air, and whether a component is in the current service; all from
// the TV toolkit and the base library's clock.
#include <cstring>

#include "corv_base.h"
#include "corv_epg.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "dbhost_internal.h"
#include "platform/calendar.h"

namespace {

constexpr uint32_t kEitStorage = 8200;

int64_t CalendarSeconds(const AribDateTime& t) {
  return plat::DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.min * 60 + t.sec;
}

// The first event record of the present event of the current service (service id, event id, MJD
// start, BCD duration: the event-info item), or false.
bool PresentEvent(uint8_t* storage) {
  uint32_t network = 0;
  if (Corv_Ttk_SYS_Get_Arib_Network(&network) != 0) return false;
  uint16_t onid = 0, tsid = 0, sid = 0;
  if (Corv_Ttk_Arib_GetCurrentChannelId(&onid, &tsid, &sid) != 0) return false;
  uint8_t info[TTK_EITPF_SIZE_CACHE] = {};
  uint32_t size = kEitStorage;
  if (network == 1 || network == 2) {
    if (Corv_Ttk_Arib_GetBSCSEITPfInfoSize(network, tsid, sid, info) != 0) return false;
    if (info[EPG_HDR_PAIR_NUM(EPG_KIND_EVENT_INFO)] == 0) {
      DB_TRACE(4, "event_info.data_num=0!\n");
      return false;
    }
    if (Corv_Ttk_Arib_GetBSCSEitpf(network, storage, &size, tsid, sid, 1, 0) != 0) return false;
  } else {
    if (Corv_Ttk_Arib_GetEITPfInfoSize(info) != 0) return false;
    if (info[EPG_HDR_PAIR_NUM(EPG_KIND_EVENT_INFO)] == 0) {
      DB_TRACE(4, "event_info.data_num=0!\n");
      return false;
    }
    if (Corv_Ttk_Arib_GetEitpf(storage, &size, sid, 1, 0) != 0) return false;
  }
  return size >= EPG_EVENT_INFO_SIZE;
}

}  // namespace

extern "C" {

int32_t dtvControl_DetectComponentPeer(int32_t componentTag) {
  // A component of the current service carries a PID the toolkit can name, as video or as audio.
  for (uint32_t kind = 0; kind < 2; kind++) {
    uint32_t pid = 0;
    if (Corv_Ttk_AV_Arib_GetPidByComponetTag(kind, static_cast<uint32_t>(componentTag) & 0xFF, &pid) == 0) return 1;
  }
  DB_TRACE(4, "in_comonent_tag=%x Does not exist\n", static_cast<unsigned>(componentTag));
  return 0;
}

int32_t dtvControl_GetBroadcasterIDPeer(void) {
  uint8_t id = 0;
  return Corv_Ttk_GetBroadcasterId(&id) == 0 ? id : -1;
}

int32_t dtvControl_GetAffiliateIDPeer(int32_t* ids, int32_t argument, int32_t maximum) {
  if (!ids || maximum <= 0) return 0;
  uint8_t found[16] = {};
  uint32_t count = 0;
  if (Corv_Ttk_GetAffiliateId(found, &count, static_cast<uint32_t>(argument)) != 0) count = 0;
  if (count > sizeof found) count = sizeof found;
  const int32_t n = static_cast<int32_t>(count) < maximum ? static_cast<int32_t>(count) : maximum;
  for (int32_t i = 0; i < n; i++) ids[i] = found[i];
  if (n == 0) DB_TRACE(3, "Get AffiliatedID return 0 id\n");
  return n;
}

int32_t dtvControl_GetNetworkIDPeer(void) {
  uint32_t id = 0;
  return Corv_Ttk_GetNetworkId(&id) == 0 ? static_cast<int32_t>(id) : 0;
}

int32_t dtvControl_GetOriginalNetworkPeer(void) {
  uint32_t network = 0;
  Corv_Ttk_SYS_Get_Arib_Network(&network);
  if (network == 1) return 1;
  if (network == 2) return 2;
  return 3;
}

SlimDtvResult dtvControl_GetTotTdtTimePeer(SlimDtvDateTime* out) {
  if (!out) return SLIM_E_DTV_GENERIC;
  AribDateTime t{};
  if (Corv_Ttk_Time_GetCurUTCTime(&t) != 0) return SLIM_E_DTV_GENERIC;
  out->fYear = t.year;
  out->fMonth = static_cast<uint8_t>(t.month - 1);
  out->fDay = t.day;
  out->fDayOfWeek = static_cast<uint8_t>(t.week == 7 ? 0 : t.week);
  out->fHour = t.hour;
  out->fMinute = t.min;
  out->fSecond = t.sec;
  out->fMilliSecond = 0;
  return SLIM_E_DTV_OK;
}

int32_t dtvControl_GetEventIDPeer(void) {
  static thread_local uint8_t storage[kEitStorage];
  if (!PresentEvent(storage)) return -1;
  uint16_t id;
  std::memcpy(&id, storage + EPG_EI_EVENT_ID, sizeof id);
  return id;
}

// This receiver has no content id: the present event's data carries the service id and the start
// time where one was once read as a content id, so the answer is none.
int32_t dtvControl_GetContentIDPeer(int32_t* contentId) {
  if (!contentId) return -1;
  static thread_local uint8_t storage[kEitStorage];
  if (!PresentEvent(storage)) return -1;
  return 0;
}

int32_t dtvControl_GetProgramRelativeTimePeer(void) {
  static thread_local uint8_t storage[kEitStorage];
  if (!PresentEvent(storage)) return -1;
  AribDateTime now{}, start{};
  if (Corv_Ttk_Time_GetCurUTCTime(&now) != 0) return -1;
  if (Corv_Base_TotMJDJTCtoDateTime(storage + EPG_EI_START_TIME, &start) != 0) return -1;
  const int64_t seconds = CalendarSeconds(now) - CalendarSeconds(start);
  return seconds < 0 || seconds > INT32_MAX ? -1 : static_cast<int32_t>(seconds);
}

int32_t dtvControl_IsBeingBroadcastPeer(const SlimDtvEventId* event) {
  if (!event) return SLIM_E_DTV_ILLEGALPARAMETER;
  static thread_local uint8_t storage[kEitStorage];
  std::memset(storage, 0, sizeof storage);
  uint8_t header[EPG_EVENT_HEADER_SIZE] = {};
  const uint32_t network_and_ts = ((static_cast<uint32_t>(event->fOriginalNetworkID) & 0xFFFF) << 16) |
                                  (static_cast<uint32_t>(event->fTransportStreamID) & 0xFFFF);
  const uint32_t service_and_event =
      ((static_cast<uint32_t>(event->fServiceID) & 0xFFFF) << 16) | (static_cast<uint32_t>(event->fEventID) & 0xFFFF);
  if (Corv_Ttk_Arib_GetEitEvent(network_and_ts, service_and_event, 0, 0, storage, header, 1) != 0 ||
      header[EPG_HDR_PAIR_NUM(EPG_KIND_EVENT_INFO)] == 0)
    return -1;
  AribDateTime start{}, duration{}, now{};
  if (Corv_Base_TotMJDJTCtoDateTime(storage + EPG_EI_START_TIME, &start) != 0) return -1;
  if (Corv_Base_TotDurationtoDateTime(storage + EPG_EI_DURATION, &duration) != 0) return -1;
  Corv_Base_GetSystemTime(&now);
  const int32_t start_min = Corv_Base_TotConvert_Systime_to_unimin(&start);
  const int32_t now_min = Corv_Base_TotConvert_Systime_to_unimin(&now);
  if (start_min < 0 || now_min < 0) return -1;
  // The end: the start plus the duration's hours and minutes (the conversion counts whole minutes).
  const int32_t end_min = start_min + duration.hour * 60 + duration.min;
  if (now_min < start_min) return 0;
  return now_min <= end_min ? 1 : 0;
}

}  // extern "C"
