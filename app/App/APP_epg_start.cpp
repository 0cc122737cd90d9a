// Opening the guide: the page store built for the current channel and hour, with copies of the
// network's service list (terrestrial, BS, or CS of the current CS path), and the service behind a
// three-digit number.
#include <cstdio>
#include <cstring>

#include "APP_epg.h"
#include "APP_input.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"

namespace {

// Fills pageEPG for the channel being watched: APP_EPG_Init clears the page, reads the network
// type and has the matching loader copy that network's services, then resolves the start service
// and loads the events. The order matters, since the start index refers to the list just copied.
// Readiness is published as 0 before loading and as 1 only at the end, so a failure in between
// leaves the guide not ready. The lookup by three-digit number reads the same page and so depends
// on the network type and list left there.
constexpr int kRows = EPG_PAGE_ROWS;
constexpr uint32_t kAnySatType = 0xEE;  // every service type of the satellite database

bool IsTemporaryService(uint32_t type) { return type == 0xA1 || type == 0xA2 || type == 0xA3; }

// Moves the entries of each network to follow its first entry (first appearances keep their order).
void GroupByNetwork(ServiceListInfo* list, int count) {
  // Works in place: networks A B A C B become A A B C B at i = 0, and A A B B C at i = 2.
  for (int i = 0; i + 1 < count; ++i) {
    int j = i + 1;
    while (j < count && list[j].network_id != list[i].network_id) ++j;
    if (j >= count || j == i + 1) continue;
    const ServiceListInfo moved = list[j];
    // Shifts the entries between i and j one place up to open slot i + 1; the ranges overlap,
    // hence memmove, and the entry at j is copied out first because the shift overwrites it.
    std::memmove(&list[i + 2], &list[i + 1], (j - i - 1) * sizeof(ServiceListInfo));
    list[i + 1] = moved;
  }
}

// The current channel's service id; false when either read fails.
bool CurrentServiceId(int32_t* service_id) {
  TTK_ChanStruct chan;
  std::memset(&chan, 0, sizeof chan);
  uint16_t sid = 0;
  // The id is read only after the channel read succeeded, and *service_id stays untouched on
  // failure.
  if (Corv_Ttk_Chan_GetCurrentChan(0, &chan) != 0 || Corv_Ttk_Get_ServiceID(&chan, &sid) != 0) return false;
  *service_id = sid;
  return true;
}

}  // namespace

extern "C" {

// Copies the toolkit's terrestrial list into the page, keeping services of the channel's own type
// whose rate_type is not 1. Returns -1 when nothing is left after the filter.
int ap_epg_load_airservicelist(const TTK_ChanStruct* chan) {
  if (!chan) return -1;
  static thread_local ServiceListInfo records[EPG_LIST_SERVICES];
  std::memset(records, 0, sizeof records);
  // Passes the capacity in and takes the number of entries out; a failed read counts as 0 entries
  // and ends in the empty-list return below.
  uint32_t count = EPG_LIST_SERVICES;
  if (Corv_Ttk_Chan_GetServiceList_Arib(records, sizeof records, &count) != 0) count = 0;
  // A completely full buffer is refused too, because it cannot be told from a list that was cut
  // off.
  if (count >= EPG_LIST_SERVICES) {
    std::printf("Digital AIR service list number %d(maximum:%d)overflow!\n", static_cast<int>(count),
                EPG_LIST_SERVICES);
    return -1;
  }
  int kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const ServiceListInfo& r = records[i];
    if (r.service_type != chan->serviceType || r.rate_type == 1) continue;
    pageEPG.air_service_list[kept++] = r;
    APP_TRACE(3, "$$$$$$ idx=%d, service_id=%d, service_type=%d, chan_3digit_num=%03d, service_num=%d, service_name=%.*s\n",
              static_cast<int>(i), r.service_id, r.service_type, r.chan_3digit_num, kept,
              r.servicenamelen < sizeof r.service_name ? r.servicenamelen : static_cast<int>(sizeof r.service_name),
              reinterpret_cast<const char*>(r.service_name));
  }
  // Stored before the empty check, so an empty result leaves a total of 0 rather than an older
  // count.
  pageEPG.total_air_service_num = kept;
  GroupByNetwork(pageEPG.air_service_list, kept);
  if (kept < 1) {
    std::printf("Digital AIR service list number %d!\n", kept);
    return -1;
  }
  return 0;
}

int ap_epg_load_bsservicelist(const TTK_ChanStruct* chan) {
  if (!chan) return -1;
  APP_TRACE(3, "to get the BSCS service list!\n");
  const uint32_t type = chan->serviceType;
  if (type != 1 && type != 0xC0 && type != 2) {
    std::printf("not supported service type %d\n", static_cast<int>(type));
    return -1;
  }
  uint32_t count = EPG_LIST_SERVICES;
  // Writes straight into the page's list, so the failure paths below set the total to 0 to keep
  // leftover entries from being counted.
  if (Corv_Ttk_Chan_Get_SatServices(1, type, pageEPG.bscs_service_list, &count) != 0) count = 0;
  APP_TRACE(3, "get %d digital TV services!\n", static_cast<int>(count));
  if (count < 1) {
    std::printf("Value is out of range!!!");
    pageEPG.total_bscs_service_num = 0;
    return -1;
  }
  if (count >= EPG_LIST_SERVICES) {
    std::printf("Digital BSCS service list number %d(maximum:%d)overflow!\n", static_cast<int>(count),
                EPG_LIST_SERVICES);
    pageEPG.total_bscs_service_num = 0;
    return -1;
  }
  pageEPG.total_bscs_service_num = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    const AribSatService& s = pageEPG.bscs_service_list[i];
    APP_TRACE(3, "\nservice information of %d serviceid:%d,phychan:%d,tsid:%d\n", static_cast<int>(i), s.serviceid,
              s.phychan, s.tsid);
  }
  return 0;
}

int ap_epg_load_csservicelist(void) {
  uint32_t path = 0;
  if (Corv_Ttk_SYS_GetCurrentCSPath(&path) != 0) {
    std::printf("$$$$$$$$ In %s, Corv_Ttk_SYS_GetCurrentCSPath error\n", "ap_epg_load_csservicelist");
    return -1;
  }
  // Entries go to a scratch array first because the toolkit returns all satellite services of the
  // group and only one network's are kept. Being static it survives between calls, hence the
  // clearing.
  static thread_local AribSatService services[EPG_LIST_SERVICES];
  std::memset(services, 0, sizeof services);
  uint32_t count = EPG_LIST_SERVICES;
  const uint32_t ret = Corv_Ttk_Chan_Get_SatServices(2, kAnySatType, services, &count);
  if (count >= EPG_LIST_SERVICES) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  if (ret != 0) {
    std::printf("$$$$$$$$ In %s, Corv_Ttk_Chan_Get_SatServices error\n", "ap_epg_load_csservicelist");
    return -1;
  }
  // CS path 0 lists the services of original network 6, path 1 those of 7.
  pageEPG.network_type = path == 0 ? 4 : 8;
  // The page's network type has just changed from 2 to 4 or 8, so later code must not expect 2 on
  // CS. It is set only after the read succeeded.
  const uint16_t network = path == 0 ? 6 : 7;
  int kept = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (services[i].orignetid == network) pageEPG.bscs_service_list[kept++] = services[i];
  pageEPG.total_bscs_service_num = kept;
  return count < 1 || kept < 1 ? -1 : 0;
}

int ap_epg_get_serviceid_by_3digitalnum(int number) {
  if (pageEPG.total_air_service_num > EPG_LIST_SERVICES) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  // On BS and CS the three-digit number is the service id.
  if (pageEPG.network_type != 0) return number;
  // The first match in page order wins, which is the order GroupByNetwork left.
  for (int i = 0; i < pageEPG.total_air_service_num; ++i)
    if (pageEPG.air_service_list[i].chan_3digit_num == number) return pageEPG.air_service_list[i].service_id;
  // Not on the guide's list: the toolkit's terrestrial service list, which also holds the services
  // the guide leaves out (other types, pay services).
  static thread_local ServiceListInfo records[EPG_LIST_SERVICES];
  std::memset(records, 0, sizeof records);
  uint32_t count = EPG_LIST_SERVICES;
  if (Corv_Ttk_Chan_GetServiceList_Arib(records, sizeof records, &count) != 0) return -1;
  // A count equal to the capacity is accepted here, as every entry is still inside the array.
  if (count > EPG_LIST_SERVICES) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  for (uint32_t i = 0; i < count; ++i)
    if (records[i].chan_3digit_num == number) return records[i].service_id;
  return -1;
}

int APP_GetServiceID_by_3digitalnum(int number) { return ap_epg_get_serviceid_by_3digitalnum(number); }

int APP_EPG_Init(int unused, int service_num, int hour_num) {
  (void)unused;
  ap_epg_bind_thread();
  ap_epg_clear_page();
  // The window opens at the current system hour; nothing else is set up if it is refused.
  if (ap_epg_set_page_window(0, APP_EPG_GetCurSysHour(), hour_num) != 0) return -1;
  uint32_t network = 0;
  // If the call stores nothing, network keeps its 0 and the terrestrial loader is chosen.
  Corv_Ttk_SYS_Get_Arib_Network(&network);
  pageEPG.network_type = static_cast<int32_t>(network);
  APP_TRACE(3, "current network type = %d\n", pageEPG.network_type);
  pageEPG.start_serviceIdx = -1;
  // -1 marks the start service as not yet resolved; the temporary-service branch may fill it,
  // otherwise the current channel does after the list is loaded.
  pageEPG.start_servcie = -1;
  pageEPG.service_num = 0;
  pageEPG.is_ready = 0;
  ap_epg_publish_ready();

  TTK_ChanStruct chan;
  std::memset(&chan, 0, sizeof chan);
  if (Corv_Ttk_Chan_GetCurrentChan(0, &chan) != 0) return -1;
  if (IsTemporaryService(chan.serviceType)) {
    // A temporary service: the guide of the source's normal channel.
    APP_TRACE(1, "In temp service, show EPG of normal channel\n");
    const uint32_t source = static_cast<uint32_t>(APP_Input_GetInputSrcID(0));
    // Overwrites chan, so the loaders below filter by the default channel's service type and not
    // by the temporary one.
    if (Corv_Ttk_Chan_GetDefaultChannel(source, 255, &chan) != 0) {
      APP_TRACE(1, "can not get default channel\n");
      return -1;
    }
    uint16_t sid = 0;
    if (Corv_Ttk_Get_ServiceID(&chan, &sid) != 0) {
      APP_TRACE(1, "can not get the service id of default channel\n");
      return -1;
    }
    pageEPG.start_servcie = sid;
  }

  int loaded = 0;
  switch (pageEPG.network_type) {
    case 0: loaded = ap_epg_load_airservicelist(&chan); break;
    case 1: loaded = ap_epg_load_bsservicelist(&chan); break;
    case 2: loaded = ap_epg_load_csservicelist(); break;
    // Other network values load no list and still carry on, since loaded stays 0.
    default: break;
  }
  if (loaded != 0) {
    std::printf("unsuccessly initialize the epg service!\n");
    return -1;
  }
  APP_TRACE(3, "pageEPG.total_air_service_num: %d\n", pageEPG.total_air_service_num);
  APP_TRACE(3, "pageEPG.start_time: %d, end_time:%d\n", pageEPG.start_time, pageEPG.end_time);

  // Skipped when the default channel already supplied the id; asking for the current channel here
  // would bring the temporary service back.
  if (pageEPG.start_servcie == -1) {
    int32_t sid = -1;
    if (!CurrentServiceId(&sid)) return -1;
    pageEPG.start_servcie = sid;
  }
  pageEPG.start_serviceIdx = ap_epg_get_idxoflist_by_serviceid(pageEPG.start_servcie);
  // Clamped to 0..kRows because the page has only that many rows; -2 becomes 0.
  pageEPG.service_num = service_num < 0 ? 0 : service_num > kRows ? kRows : service_num;
  ap_epg_load_events_forpage();
  pageEPG.is_ready = 1;
  ap_epg_publish_ready();
  APP_TRACE(3, "successly initialize the epg data!\n");
  return 0;
}

int EPG_InitpageEPG(int mode, int services, int hours) {
  APP_EPG_Init(mode, services, hours);
  return APP_EPG_Init_Right();
}

}  // extern "C"
