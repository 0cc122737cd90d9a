// The guide page kept in step with the present/following events. The toolkit's p/f update arrives on
// its dispatch worker; there it only runs the booking check (guide off) or queues the service and
// posts APP_EVENT_EPG_PF_REFRESH. The main loop hands that code back to the guide, which compares the
// page with the new p/f events and reloads it on the main thread, the page store's only thread.
#include <cstring>
#include <mutex>

#include "APP_epg.h"
#include "APP_settings.h"
#include "app_trace.h"

namespace {

constexpr int kSlots = EPG_ROW_EVENTS;

// The services whose refresh waits for the main thread (each once), and whether the code that
// will run them is posted and not yet taken.
struct Pending {
  int network;
  int service;
};
std::mutex g_pending_mutex;
Pending g_pending[EPG_LIST_SERVICES];
int g_pending_count = 0;

bool GuideShown() { return APP_SYS_UI_Flag_Exist(EPG_UI_FLAG_GUIDE) != 0; }

// Queues a service (once); true when the batch was empty, so the code must be posted.
bool Queue(int network, int service) {
  std::lock_guard<std::mutex> lock(g_pending_mutex);
  for (int i = 0; i < g_pending_count; ++i)
    if (g_pending[i].network == network && g_pending[i].service == service) return false;
  if (g_pending_count == EPG_LIST_SERVICES) {
    // More distinct services than a network lists: the refresh of the batch reloads the page for
    // whichever of them is on it.
    APP_TRACE(1, "Value is out of range!!!\n");
    return false;
  }
  g_pending[g_pending_count++] = {network, service};
  return g_pending_count == 1;
}

// The stored event of the row that is the last to start before `end`, or -1.
int LastStartingBefore(int row, int32_t end, const char* passed) {
  for (int i = pageEPG.event_num[row] - 1; i >= 0; --i) {
    const APEvt& e = pageEPG.events[row][i];
    if (e.start_time.uniMin < end) return i;
    APP_TRACE(3, passed, i, e.start_time.uniMin, e.end_time.uniMin, end);
  }
  return -1;
}

bool Matches(const APEvt& e, const APEvt& pf) {
  return e.start_time.uniMin == pf.start_time.uniMin && e.end_time.uniMin == pf.end_time.uniMin && e.event_id != 0;
}

// A page wholly before the current hour moves to start there.
void MoveToCurrentHour() {
  const int h = APP_EPG_GetCurSysHour();
  const int32_t now = APP_EPG_ConvertTimeToUniMin(h, 0);
  if (pageEPG.start_time != EPG_UNIMIN_INVALID && pageEPG.end_time >= now) return;
  pageEPG.start_hour = h;
  pageEPG.start_time = now;
  pageEPG.end_time = now + 60 * pageEPG.hour_num;
  pageEPG.align_start_hour = (h / 3) * 3;
  pageEPG.align_hour_num = ((h + pageEPG.hour_num + 2) / 3) * 3 - pageEPG.align_start_hour;
}

}  // namespace

extern "C" {

int APP_EPG_pfUpdate_Notify(int network_type, int service_id) {
  if (!GuideShown() || !ap_epg_page_ready_published()) {
    APP_TRACE(3, "EPG not ready\n");
    ap_epg_checkbookevents(network_type, service_id, 0);
    return 1;
  }
  if (Queue(network_type, service_id)) APP_SYS_SendNotify(APP_EVENT_EPG_PF_REFRESH);
  return 0;
}

int APP_EPG_RunPendingRefresh(void) {
  if (!ap_epg_check_thread(__func__)) return 0;
  Pending batch[EPG_LIST_SERVICES];
  int count;
  {
    std::lock_guard<std::mutex> lock(g_pending_mutex);
    count = g_pending_count;
    std::memcpy(batch, g_pending, sizeof(Pending) * static_cast<size_t>(count));
    g_pending_count = 0;
  }
  for (int i = 0; i < count; ++i) ap_epg_pf_refresh(batch[i].network, batch[i].service);
  return count;
}

int ap_epg_pf_refresh(int network_type, int service_id) {
  if (!ap_epg_check_thread(__func__)) return 1;
  if (!GuideShown() || !ap_epg_is_pagedata_ready()) {
    APP_TRACE(3, "EPG not ready\n");
    ap_epg_checkbookevents(network_type, service_id, 0);
    return 1;
  }
  const int row = ap_epg_get_idxofpage_by_serviceid(service_id);
  if (row < 0 || row >= EPG_PAGE_ROWS) {
    ap_epg_checkbookevents(network_type, service_id, 0);
    return 0;
  }
  const int list_idx = ap_epg_get_idxoflist_by_serviceid(service_id);
  if (list_idx < 0 || list_idx >= EPG_LIST_SERVICES) return 1;
  const uint16_t ts_id =
      pageEPG.network_type == 0 ? pageEPG.air_service_list[list_idx].ts_id : pageEPG.bscs_service_list[list_idx].tsid;
  APEvt f, p;
  std::memset(&f, 0, sizeof f);
  std::memset(&p, 0, sizeof p);
  const uint16_t sid = static_cast<uint16_t>(service_id);
  if (ap_epg_get_pfevent(pageEPG.network_type, ts_id, sid, &f, 1) != 0) {
    APP_TRACE(3, "GET PF ERROR 111\n");
    return 1;
  }
  if (ap_epg_get_pfevent(pageEPG.network_type, ts_id, sid, &p, 0) != 0) {
    APP_TRACE(3, "GET PF ERROR 222\n");
    return 1;
  }
  if (f.start_time.uniMin != p.end_time.uniMin) {
    APP_TRACE(1, "GET PF ERROR 333\n");
    return 1;
  }
  APP_TRACE(3, "event num: %d\n", pageEPG.event_num[row]);
  if (pageEPG.event_num[row] <= 0) return 1;
  if (pageEPG.event_num[row] >= kSlots) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return 1;
  }

  bool stale = false;
  const int fe = LastStartingBefore(
      row, f.end_time.uniMin, "OK event %d start_time.unimin: %d, end_time.unimin: %d,  f event end_time.unimin: %d\n");
  if (fe >= 0) {
    const APEvt& e = pageEPG.events[row][fe];
    if (Matches(e, f)) {
      APP_TRACE(3, "f event OK\n");
    } else {
      APP_TRACE(1, "event %d start_time.unimin: %d, end_time.unimin: %d,  f event start_time.unimin: %d\n", fe,
                e.start_time.uniMin, e.end_time.uniMin, f.start_time.uniMin);
      stale = true;
    }
  }
  if (!stale) {
    const int pe = LastStartingBefore(
        row, p.end_time.uniMin, "OK event %d start_time.unimin: %d, end_time.unimin: %d,  p event end_time.unimin: %d\n");
    if (pe < 0) return 1;
    const APEvt& e = pageEPG.events[row][pe];
    if (Matches(e, p)) return 1;
    APP_TRACE(3, "event %d start_time.unimin: %d, end_time.unimin: %d,  f event start_time.unimin: %d\n", pe,
              e.start_time.uniMin, e.end_time.uniMin, p.start_time.uniMin);
  }

  MoveToCurrentHour();
  ap_epg_load_events_forpage();
  ap_epg_checkbookevents(network_type, service_id, 1);
  APP_TRACE(1, "\n#############update EPG pf\n");
  APP_SYS_SendNotify(EPG_PAGE_UPDATED_NOTIFY);
  return 0;
}

}  // extern "C"
