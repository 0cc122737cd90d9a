// The detail screen's record (EPG_EventExtendInfo): an event's basic information, item 0 the short
// text (heading FF FF FF FF) and the extended event items from index 1; for a page event, for the
// current channel's present event (the information key), for a search result, and by event id
// from the toolkit's EIT store.
//
// The information key's fallback builds a one-row guide page of the current channel. The page store
// is the guide's: an open guide page is set aside whole for that moment and put back, so the screen
// that owns it finds it as it left it.
//
// Main thread only: the entry points check the thread.
#include <cstdio>
#include <cstring>
#include <memory>

#include "APP_epg.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"

namespace {

constexpr int kRows = EPG_PAGE_ROWS;
constexpr int kSlots = EPG_ROW_EVENTS;

// The EIT store's copy of one event.
struct Fetched {
  uint8_t storage[EPG_EVENT_STORAGE];
  EpgEvent header;
};

// Looks an event up by its ids in the given mode: true when the store answered.
bool Fetch(uint16_t original_network_id, uint16_t ts_id, uint16_t service_id, uint16_t event_id, int8_t mode,
           Fetched* f) {
  std::memset(f, 0, sizeof *f);
  return Corv_Ttk_Arib_GetEitEvent(static_cast<uint32_t>(original_network_id) << 16 | ts_id,
                                   static_cast<uint32_t>(service_id) << 16 | event_id, 0, 0, f->storage,
                                   reinterpret_cast<uint8_t*>(&f->header), mode) == 0;
}

Fetched& Scratch() {
  static thread_local Fetched f;
  return f;
}

// The original network id and TS id of list entry `list` by the page's network type.
void NetworkIdsOf(int list, uint16_t* original_network_id, uint16_t* ts_id) {
  *original_network_id = 0;
  *ts_id = 0;
  switch (pageEPG.network_type) {
    case 0:
      *original_network_id = pageEPG.air_service_list[list].original_network_id;
      *ts_id = pageEPG.air_service_list[list].ts_id;
      break;
    case 1: *original_network_id = 4; *ts_id = pageEPG.bscs_service_list[list].tsid; break;
    case 4: *original_network_id = 6; *ts_id = pageEPG.bscs_service_list[list].tsid; break;
    case 8: *original_network_id = 7; *ts_id = pageEPG.bscs_service_list[list].tsid; break;
    case 2:
      *original_network_id = pageEPG.bscs_service_list[list].orignetid;
      *ts_id = pageEPG.bscs_service_list[list].tsid;
      break;
    default: break;
  }
}

// The service's page row and list index: false (logged) when either is missing.
bool RowAndList(int service_id, int* row, int* list) {
  *row = ap_epg_get_idxofpage_by_serviceid(service_id);
  *list = ap_epg_get_idxoflist_by_serviceid(service_id);
  if (*row < 0 || *row >= kRows || *list < 0 || *list >= EPG_LIST_SERVICES) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return false;
  }
  return true;
}

// The index of the row's event starting at `unimin`, or -1.
int EventAt(int row, int unimin, bool log) {
  const int n = pageEPG.event_num[row];
  for (int i = 0; i < n && i < kSlots; ++i)
    if (pageEPG.events[row][i].start_time.uniMin == unimin) return i;
  if (log) {
    std::printf("\n********Get EPG info failed!*********\n");
    if (n > kSlots) APP_TRACE(1, "Value is out of range!!!\n");
  }
  return -1;
}

// The present event of the current channel with its items: 0, -2 (no broadcast time, or the present
// event is not running now), or 1 when the page must answer instead.
int PresentEventDetail(EPG_EventExtendInfo* out) {
  APTime now{};
  if (ap_epg_get_cursys_datetime(&now) == EPG_UNIMIN_INVALID) {
    APP_TRACE(2, "###########NNNNNNNNOT TOTTTTTTTTTTT#########\n");
    return -2;
  }
  std::memset(out, 0, sizeof *out);
  uint32_t network = 0;
  TTK_ChanStruct chan;
  std::memset(&chan, 0, sizeof chan);
  uint16_t original_network_id = 0, ts_id = 0, service_id = 0;
  if (Corv_Ttk_SYS_Get_Arib_Network(&network) != 0 || Corv_Ttk_Chan_GetCurrentChan(0, &chan) != 0 ||
      Corv_Ttk_Get_OriNetWorkID(&chan, &original_network_id) != 0 || Corv_Ttk_Get_TSID(&chan, &ts_id) != 0 ||
      Corv_Ttk_Get_ServiceID(&chan, &service_id) != 0) {
    std::printf("get current tsid and service id failed!\n");
    return 1;
  }
  APP_TRACE(3, "\n ap_epg_get_eventdetailinfo_fordirectkey network_type=%d, ts_id=%d, serv_id=%d\n",
            static_cast<int>(network), ts_id, service_id);
  static thread_local APEvt present;
  std::memset(&present, 0, sizeof present);
  if (ap_epg_get_pfevent(static_cast<int>(network), ts_id, service_id, &present, 0) != 0) {
    std::printf("get current event basic info failed!\n");
    return 1;
  }
  if (!(present.start_time.uniMin <= now.uniMin && now.uniMin <= present.end_time.uniMin)) {
    std::printf("The time of current event is not matched with current TOT time.\n");
    APP_TRACE(2, "###########INVALID Current event!!#########\n");
    return -2;
  }
  ap_epg_get_eventbinfo_fromevent(&present, &out->basic, &present);
  if (present.text_length) ap_epg_set_shorttext_item(present.text, present.text_length, out);
  const int ext = ap_epg_get_eventextend_byid(original_network_id, ts_id, service_id, present.event_id, out);
  const bool undecided_end = present.end_time.uniMin - present.start_time.uniMin >= EPG_UNDEFINED_DURATION;
  if (undecided_end || ext == 0) return 0;
  return 1;
}

// The information key's fallback: the current channel's event from a one-row, four-hour page, the
// open guide page set aside meanwhile and put back.
int CurrentEventFromPage(EPG_EventExtendInfo* out) {
  std::unique_ptr<EPG_PageStore> open(new EPG_PageStore);
  std::memcpy(open.get(), &pageEPG, sizeof pageEPG);
  int ret = -1;
  if (APP_EPG_Init(0, 1, 4) == 0) {
    APP_EPG_GetCurEventBInfo(&out->basic);
    ret = ap_epg_get_focuseventdetailinfo_forepg(APP_EPG_GetCurServiceID(), out->basic.start_time.uniMin, out);
    APP_EPG_DeInit();
    if (out->basic.is_empty == 1) ret = -2;
  }
  std::memcpy(&pageEPG, open.get(), sizeof pageEPG);
  return ret;
}

// Mode 3: search result `index` from the EIT store by its ids.
int SearchResultDetail(int index, EPG_EventExtendInfo* out) {
  const EPG_SearchStore* store = APP_Epg_GetSearchResult();
  if (index < 0 || index >= store->total_sevent_num || index >= EPG_SEARCH_CAPACITY) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  const EPG_SearchResult& r = store->results[index];
  TTK_ChanStruct chans[8];
  std::memset(chans, 0, sizeof chans);
  uint32_t found = 8;
  const uint32_t ret = Corv_Ttk_Chan_Get_ServicesBy3DigitNum(r.network_type, static_cast<uint16_t>(r.three_digit_num),
                                                             chans, &found);
  if (ret != 0 || found < 1) {
    std::printf("Error: get channel information by three digital number!\n");
    return ret != 0 ? static_cast<int>(ret) : -1;
  }
  return ap_epg_get_event_fullinfo_byeventID(store->hits[index].original_network_id, chans[0].tsid, r.service_id,
                                             store->hits[index].event_id, out);
}

// A CS page event's record refilled from the EIT store by its ids.
int CsPageEventFromStore(int service_id, int unimin, EPG_EventExtendInfo* out) {
  if (service_id < 0) {
    APP_TRACE(1, "Invalid serviceID:%d", service_id);
    return -1;
  }
  int row = -1, list = -1;
  if (!RowAndList(service_id, &row, &list)) return -1;
  uint16_t original_network_id = 0, ts_id = 0;
  NetworkIdsOf(list, &original_network_id, &ts_id);
  const int i = EventAt(row, unimin, false);
  const uint16_t event_id = i < 0 ? 0 : pageEPG.events[row][i].event_id;
  APP_TRACE(2, "$$$$$$$ eNum=%d, orignetwork_id=%d, ts_id=%d, serviceID=%d, UniMin=%d, callFlag=%d\n", event_id,
            original_network_id, ts_id, service_id, unimin, 0);
  const int ret = ap_epg_get_event_fullinfo_byeventID(original_network_id, ts_id, static_cast<uint16_t>(service_id),
                                                      event_id, out);
  APP_TRACE(2, "serviceID = %d, UniMin = %d, ret = %d\n", service_id, unimin, ret);
  return ret;
}

}  // namespace

extern "C" {

int ap_epg_get_eventextend_byid(uint16_t original_network_id, uint16_t ts_id, uint16_t service_id, uint16_t event_id,
                                EPG_EventExtendInfo* out) {
  if (!out) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  APP_TRACE(3, "to get the event extend info\n");
  APP_TRACE(3, "sevent_id.event_id = %d\n", event_id);
  APP_TRACE(3, "sevent_id.orignetwork_id = %d\n", original_network_id);
  APP_TRACE(3, "sevent_id.service_id = %d\n", service_id);
  APP_TRACE(3, "sevent_id.ts_id = %d\n", ts_id);
  Fetched& f = Scratch();
  if (!Fetch(original_network_id, ts_id, service_id, event_id, 2, &f)) return -1;
  ap_epg_append_extended_items(f.storage, sizeof f.storage, &f.header, out);
  return 0;
}

int ap_epg_get_event_fullinfo_byeventID(uint16_t original_network_id, uint16_t ts_id, uint16_t service_id,
                                        uint16_t event_id, EPG_EventExtendInfo* out) {
  if (!out) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  Fetched& f = Scratch();
  if (!Fetch(original_network_id, ts_id, service_id, event_id, 1, &f)) {
    out->basic.video_component = 0xFF;
    out->basic.audio_component_num = 0;
    std::printf("get event by ID failed!\n");
    return -1;
  }
  APP_TRACE(2, "info_data.event_info.data_num:%d!!!\n", f.header.event_info.data_num);
  if (f.header.event_info.data_num == 0) return 0;
  static thread_local APEvt event;
  std::memset(&event, 0, sizeof event);
  ap_epg_store_event(f.storage, sizeof f.storage, &f.header, &event);
  APP_TRACE(2, "service id:%d, start_time:%d!!!\n", event.service_id, event.start_time.uniMin);
  ap_epg_get_eventbinfo_fromevent(&event, &out->basic, &event);
  if (event.text_length) ap_epg_set_shorttext_item(event.text, event.text_length, out);
  ap_epg_append_extended_items(f.storage, sizeof f.storage, &f.header, out);
  return 0;
}

int ap_epg_get_focuseventdetailinfo_forepg(int service_id, int unimin, EPG_EventExtendInfo* out) {
  if (service_id < 0) {
    APP_TRACE(1, "Invalid serviceID:%d", service_id);
    return -1;
  }
  if (!out) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  int row = -1, list = -1;
  if (!RowAndList(service_id, &row, &list)) return -1;
  uint16_t original_network_id = 0, ts_id = 0;
  NetworkIdsOf(list, &original_network_id, &ts_id);
  if (pageEPG.event_num[row] < 1) {
    std::printf("\n********Get EPG info failed!*********\n");
    return -1;
  }
  const int i = EventAt(row, unimin, true);
  if (i < 0) return -1;
  APP_TRACE(3, "\n********Found the Event!!!! sIdx = %d, i = %d*********\n", row, i);

  std::memset(out, 0, sizeof *out);
  ap_epg_get_eventinfo_byidx(row, i, &out->basic);
  const APEvt& page_event = pageEPG.events[row][i];
  // A shared event of another service: its texts and ids are the referenced event's.
  static thread_local APEvt referenced;
  const APEvt* source = &page_event;
  uint16_t sid = static_cast<uint16_t>(service_id), eid = page_event.event_id;
  if (ap_epg_is_referto_event(&page_event)) {
    std::memset(&referenced, 0, sizeof referenced);
    ap_epg_get_referfrom_event(&page_event, &referenced);
    source = &referenced;
    sid = page_event.group_events[0].service_id;
    eid = page_event.group_events[0].event_id;
  }
  if (source->text_length == 0) {
    APP_TRACE(4, "\n********Found the Event!!!! sIdx = %d, i = %d, leng=%d*********\n", row, i, 0);
  } else {
    ap_epg_set_shorttext_item(source->text, source->text_length, out);
  }
  ap_epg_get_eventextend_byid(original_network_id, ts_id, sid, eid, out);

  int ret = 1;
  if (out->item_num == 1) {
    APP_TRACE(2, "\n\033[34m Get detail infor from SCHE EXTEND fail!!!\n\033[0m");
    const int32_t now = EPG_GetCurTimeAndUnimin(nullptr);
    if (out->basic.is_empty || now < out->basic.start_time.uniMin || now >= out->basic.end_time.uniMin) {
      ret = 0;
    } else {
      APP_TRACE(2, "\n\033[34m Get detail infor from PF!!!\n\033[0m");
      if (ap_epg_get_eventextend_byid_formPF(original_network_id, ts_id, sid, eid, out) == 0) {
        ret = 0;
      } else {
        APP_TRACE(2, "\n\033[34m Get detail infor from PF fail!!!\n\033[0m");
        ret = 1;
      }
    }
  }
  if (out->item[0].content_len == 0) {
    // An event without text still shows its (empty) text item.
    if (out->item_num < 1) out->item_num = 1;
    out->item[0].name_len = 4;
    std::memset(out->item[0].name, 0xFF, 4);
  }
  return ret;
}

int APP_EPG_GetEventExtendInfoByUniMin(int service_id, int unimin, int mode, EPG_EventExtendInfo* out) {
  if (!out) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  if (!ap_epg_check_thread(__func__)) return -1;
  APP_TRACE(3, "\n  AP_EPG_GetEventExtendInfoByUniMin  callFlag=%d UniMin=%d  serviceID=%d\n", mode, unimin,
            service_id);
  if (mode == 1) {
    const int ret = PresentEventDetail(out);
    return ret == 1 ? CurrentEventFromPage(out) : ret;
  }
  if (mode == 3) return SearchResultDetail(unimin, out);

  const int ret = ap_epg_get_focuseventdetailinfo_forepg(service_id, unimin, out);
  APP_TRACE(2, "serviceID = %d, UniMin = %d, ret = %d\n", service_id, unimin, ret);
  if (ret != 1) return ret;
  uint32_t network = 0;
  Corv_Ttk_SYS_Get_Arib_Network(&network);
  if (network != 2) return 0;
  return CsPageEventFromStore(service_id, unimin, out);
}

}  // extern "C"
