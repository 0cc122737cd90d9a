// The guide's bookings over the toolkit's booking store: a booking built from what the guide shows,
// cancelled, listed, tested for a clash of start minutes, and removed when its programme is gone
// from the present/following events or the guide page. The toolkit fires due bookings itself (its
// background time check raises the booked-event report and removes the booking).
//
// Records go in and out through the booking codec (APP_epg_records.cpp), field by field: a booking
// is never copied into or out of the store as the guide's struct. A store read reporting more than
// TTK_MAX_BOOKINGS is refused.
#include <cstring>

#include "APP_epg.h"
#include "APP_settings.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"

namespace {

constexpr uint32_t kChanAirDigital = 4;
constexpr uint32_t kChanBs = 8;
constexpr uint32_t kChanCs = 9;

// The bookings of one store read.
struct StoreCopy {
  TTK_BookRecord records[TTK_MAX_BOOKINGS];
  uint8_t count;
};

// Reads the store into `copy`: false for a failed read or a count over the store's size.
bool ReadStore(StoreCopy* copy, const char* too_many) {
  copy->count = 0;
  uint8_t count = 0;
  if (Corv_Ttk_Booking_GetEvent(copy->records, &count) != 0) return false;
  if (count > TTK_MAX_BOOKINGS) {
    APP_TRACE(1, "%s", too_many);
    return false;
  }
  copy->count = count;
  return true;
}

// One read buffer a thread: 124 KB that the UI and the notification worker each reuse.
StoreCopy& Buffer() {
  static thread_local StoreCopy copy;
  return copy;
}

int32_t UniminOf(const AribDateTime& t) { return ap_epg_datetime_to_unimin(t.year, t.month, t.day, t.hour, t.min); }

AribDateTime DateOf(const APTime& t) {
  AribDateTime d;
  d.year = t.year;
  d.month = t.month;
  d.day = t.day;
  d.week = t.week;
  d.hour = t.hour;
  d.min = t.minute;
  d.sec = 0;
  return d;
}

uint8_t Clamp(unsigned v, unsigned max) { return static_cast<uint8_t>(v > max ? max : v); }

// The remembered clashing booking of the last conflict test (main thread).
TTK_BookRecord ConflictBookEvent;
bool g_conflict_remembered = false;

// Whether a booking is of the service the check runs for.
bool OfService(const TTK_ChanStruct& b, int net_type, int service_id, const TTK_ChanStruct& chan) {
  switch (net_type) {
    case 0:
      return b.ChanType == kChanAirDigital && b.chan_3digit_num == chan.chan_3digit_num &&
             b.branch_num == chan.branch_num && b.tsid == chan.tsid;
    case 1: return b.ChanType == kChanBs && b.chan_3digit_num == service_id;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: return b.ChanType == kChanCs && b.chan_3digit_num == service_id;
    default: return false;
  }
}

void Remove(const TTK_BookRecord& booking) {
  // Cancelled by its start date-time, so that earlier removals of the pass do not shift it.
  Corv_Ttk_Booking_SetEvent(&booking, 0);
  APP_TRACE(1, "Delete book event!! Because the event booked has not exist!!\n");
  APP_SYS_SendNotify(EPG_BOOK_REMOVED_NOTIFY);
}

// The present and following events of the check, fetched once for the pass.
struct PfPair {
  bool fetched = false;
  APEvt present;
  APEvt following;
};

// false: the whole check ends (a failed fetch, an undecided present end).
bool FetchPf(int net_type, uint16_t ts_id, int service_id, PfPair* pf) {
  if (pf->fetched) return true;
  std::memset(&pf->present, 0, sizeof pf->present);
  std::memset(&pf->following, 0, sizeof pf->following);
  const uint16_t sid = static_cast<uint16_t>(service_id);
  if (ap_epg_get_pfevent(net_type, ts_id, sid, &pf->following, 1) != 0) {
    APP_TRACE(3, "GET PF ERROR 111\n");
    return false;
  }
  if (ap_epg_get_pfevent(net_type, ts_id, sid, &pf->present, 0) != 0) {
    APP_TRACE(3, "GET PF ERROR 222\n");
    return false;
  }
  if (pf->present.end_time.uniMin - pf->present.start_time.uniMin >= EPG_UNDEFINED_DURATION) {
    APP_TRACE(1, "The end time of Current event is not decided yet!!!\n");
    return false;
  }
  pf->fetched = true;
  return true;
}

// Whether the guide's row of the service still holds a programme from bs to be (guide-page check).
bool KeptByPage(int service_id, int32_t bs, int32_t be) {
  const int row = ap_epg_get_idxofpage_by_serviceid(service_id);
  if (row < 0 || row >= EPG_PAGE_ROWS) return true;
  const int n = pageEPG.event_num[row];
  if (n <= 0) return true;
  if (n >= EPG_ROW_EVENTS) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return true;
  }
  for (int i = n - 1; i >= 0; --i) {
    const APEvt& e = pageEPG.events[row][i];
    if (e.start_time.uniMin >= be) {
      APP_TRACE(1, "OK event %d start_time.unimin: %d, end_time.unimin: %d,  f event end_time.unimin: %d\n", i,
                e.start_time.uniMin, e.end_time.uniMin, be);
      continue;
    }
    if (e.start_time.uniMin == bs && e.end_time.uniMin == be) {
      APP_TRACE(3, "book event OK\n");
      return true;
    }
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

int APP_EPG_BookEvent(EPG_ServiceDetail* detail, EPG_EventExtendInfo* event) {
  if (!detail || !event) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return 0;
  }
  if (!ap_epg_check_thread(__func__)) return 0;
  static thread_local BookProgramEntry entry;
  static thread_local TTK_BookRecord record;
  std::memset(&entry, 0, sizeof entry);
  entry.start = DateOf(event->basic.start_time);

  TTK_ChanStruct found;
  std::memset(&found, 0, sizeof found);
  uint32_t room = 1;
  const uint32_t ret =
      Corv_Ttk_Chan_Get_ServicesBy3DigitNum(detail->network_type, detail->three_digit_num, &found, &room);
  if ((ret == 0 || ret == 1503) && room >= 1) entry.chan = found;

  entry.network_type = detail->network_type;
  entry.service_type = detail->service_type;
  entry.provider_length = Clamp(detail->provider_length, sizeof entry.provider);
  std::memcpy(entry.provider, detail->provider, sizeof entry.provider);
  entry.name_length = Clamp(detail->name_length, sizeof entry.name);
  std::memcpy(entry.name, detail->name, sizeof entry.name);
  entry.end = DateOf(event->basic.end_time);
  entry.event_name_length = Clamp(event->basic.event_name_length, EPG_NAME_SIZE);
  std::memcpy(entry.event_name, event->basic.event_name, sizeof entry.event_name);
  entry.major_genre = event->basic.genre[0];
  entry.minor_genre = event->basic.genre[1];
  entry.item_num = Clamp(event->item_num, EPG_EXTEND_ITEMS);
  std::memcpy(entry.item, event->item, sizeof entry.item);

  std::memset(&record, 0, sizeof record);
  ap_epg_book_to_record(&entry, &record);
  return static_cast<int>(Corv_Ttk_Booking_SetEvent(&record, 1));
}

int APP_EPG_DelBookEvent(int index) {
  if (!ap_epg_check_thread(__func__)) return -1;
  StoreCopy& store = Buffer();
  if (!ReadStore(&store, "Value is out of range!!!\n")) return -1;
  if (index >= TTK_MAX_BOOKINGS) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  if (index < 0 || index >= store.count) return -1;
  return static_cast<int>(Corv_Ttk_Booking_SetEvent(&store.records[index], 0));
}

int APP_EPG_GetBookEventList(uint8_t* count, EPG_ServiceDetail* services, EPG_EventExtendInfo* events,
                             uint32_t* network) {
  if (!count || !services || !events) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  if (!network) return -1;
  if (!ap_epg_check_thread(__func__)) return -1;
  StoreCopy& store = Buffer();
  if (!ReadStore(&store, "Value is out of range!!!\n")) return -1;
  *count = store.count;
  static thread_local BookProgramEntry entry;
  for (int i = 0; i < store.count; ++i) {
    const TTK_BookRecord& record = store.records[i];
    if (ap_epg_book_from_record(&record, &entry) != 0) APP_TRACE(1, "booking %d: a length beyond its field\n", i);
    EPG_ServiceDetail& s = services[i];
    s.three_digit_num = record.chan.chan_3digit_num;
    s.network_type = entry.network_type;
    s.service_type = entry.service_type;
    s.provider_length = entry.provider_length;
    std::memcpy(s.provider, entry.provider, sizeof s.provider);
    s.name_length = entry.name_length;
    std::memcpy(s.name, entry.name, sizeof s.name);
    EPG_EventExtendInfo& e = events[i];
    ap_epg_set_aptime(&e.basic.start_time, &entry.start);
    ap_epg_set_aptime(&e.basic.end_time, &entry.end);
    e.basic.event_name_length = entry.event_name_length;
    std::memcpy(e.basic.event_name, entry.event_name, sizeof e.basic.event_name);
    e.basic.genre[0] = entry.major_genre;
    e.basic.genre[1] = entry.minor_genre;
    e.basic.is_booked = 1;
    e.item_num = entry.item_num;
    std::memcpy(e.item, entry.item, sizeof e.item);
    *network = record.chan.ChanType;
  }
  return 0;
}

int APP_EPG_IsBookEventConflict(const EPG_EventBInfo* event) {
  if (!event) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return 0;
  }
  if (!ap_epg_check_thread(__func__)) return -1;
  StoreCopy& store = Buffer();
  if (!ReadStore(&store, "Value is out of range!!!\n")) return -1;
  g_conflict_remembered = false;
  // The channel is not compared: two bookings never share a start minute.
  for (int i = 0; i < store.count; ++i) {
    if (UniminOf(store.records[i].start) != event->start_time.uniMin) continue;
    std::memcpy(&ConflictBookEvent, &store.records[i], sizeof ConflictBookEvent);
    g_conflict_remembered = true;
    return 1;
  }
  return 0;
}

int APP_EPG_DelConflictBookEvent(void) {
  if (!ap_epg_check_thread(__func__)) return 0;
  if (!g_conflict_remembered) return 0;
  g_conflict_remembered = false;
  return static_cast<int>(Corv_Ttk_Booking_SetEvent(&ConflictBookEvent, 0));
}

void ap_epg_checkbookevents(int net_type, int service_id, int is_showevent) {
  APP_TRACE(3, "net_type : %d, service id: %d, is_showevent: %d\n", net_type, service_id, is_showevent);
  StoreCopy& store = Buffer();
  if (!ReadStore(&store, "get booked event fail\n")) {
    APP_TRACE(1, "get booked event fail\n");
    return;
  }
  if (store.count == 0) {
    APP_TRACE(3, "There is not book events\n");
    return;
  }
  TTK_ChanStruct chan;
  std::memset(&chan, 0, sizeof chan);
  if (Corv_Ttk_Chan_Get_ChanByServiceID(static_cast<uint32_t>(net_type), static_cast<uint32_t>(service_id), &chan) !=
      0) {
    APP_TRACE(1, "get CHAN by service id fail\n");
    return;
  }
  // The guide-page check reads the page store: the main thread's.
  if (is_showevent == 1 && !ap_epg_check_thread(__func__)) return;
  PfPair pf;
  for (int i = 0; i < store.count; ++i) {
    const TTK_BookRecord& b = store.records[i];
    if (!OfService(b.chan, net_type, service_id, chan)) continue;
    static thread_local BookProgramEntry entry;
    ap_epg_book_from_record(&b, &entry);
    const int32_t bs = UniminOf(b.start);
    const int32_t be = UniminOf(entry.end);
    bool remove = false;
    if (is_showevent != 1) {
      APP_TRACE(3, "check book event by pf event\n");
      if (!FetchPf(net_type, chan.tsid, service_id, &pf)) return;
      const APEvt& f = pf.following;
      const APEvt& pr = pf.present;
      remove = (f.start_time.uniMin < bs && bs < f.end_time.uniMin) ||
               (pr.start_time.uniMin < bs && bs < pr.end_time.uniMin) ||
               (bs == f.start_time.uniMin && be != f.end_time.uniMin);
    } else {
      APP_TRACE(3, "check book event by EPG event!!!!!!!!!!\n");
      if (!(pageEPG.start_time < bs && bs < pageEPG.end_time)) continue;
      remove = !KeptByPage(service_id, bs, be);
    }
    if (remove) Remove(b);
  }
}

}  // extern "C"
