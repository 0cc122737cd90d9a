// What the guide grid reads of the application's page-store records: one place that turns an
// event record, a service record, an event's basic information and the booking list into the
// grid's own fields, with every length and count checked.
#include <algorithm>
#include <cstring>
#include <memory>

#include "EPGControl.h"

namespace {
// The most services beside one that a page can show.
constexpr int kMostNeighbours = EPGControl::PageServiceCount - 1;
// The toolkit keeps at most 10 bookings.
constexpr int kMostBookings = 10;

int Sharing(const uint8_t counts[2]) { return std::min(counts[0] + counts[1], kMostNeighbours); }
}  // namespace

bool EPGControl::ReadRecord(int ser_idx, int i, Record* out, int* booked, int* no_info) {
  *booked = 0;
  *no_info = 0;
  std::memset(&record_, 0, sizeof record_);
  if (EPG_Get_APEvt_BysIdxAndeIdx(ser_idx, i, &record_, booked, no_info) != 0) return false;
  const APEvt& e = record_;
  out->service_id = e.service_id;
  out->genre = e.genre[0];
  out->start_unimin = e.start_time.uniMin;
  out->duration = e.duration_hour * 60 + e.duration_minute;
  out->end_unimin = e.end_time.uniMin;
  out->refer_before = Sharing(e.refer_prev);
  out->refer_after = Sharing(e.refer_next);
  out->name = e.event_name;
  out->name_length = std::min<int>(e.event_name_length, sizeof e.event_name);
  out->description = e.text;
  out->description_length = std::min<int>(e.text_length, sizeof e.text);
  return true;
}

EPGControl::ServiceHeading EPGControl::HeadingOf(const EPG_SerInfo& info) {
  ServiceHeading h;
  h.service_id = static_cast<int>(info.service_id);
  h.three_digit = static_cast<int>(info.three_digit_num);
  h.remote_key = static_cast<int>(info.remote_key);
  h.name = reinterpret_cast<const char*>(info.service_name);
  h.name_length = std::min<int>(info.service_name_len, sizeof info.service_name);
  h.name_made_here = info.name_kind == 2;
  h.logo = info.logo_data;
  h.palette = info.logo_palette;
  // Sizes past 32767 cannot be a logo: they read as too large for the index buffer.
  h.logo_width = static_cast<int>(std::min<uint32_t>(info.logo_width, 0x7FFF));
  h.logo_height = static_cast<int>(std::min<uint32_t>(info.logo_height, 0x7FFF));
  return h;
}

bool EPGControl::EventInfoBooked(const EPG_EventBInfo& info) { return info.is_booked != 0; }

bool EPGControl::ReadFirstBooking(int* count, int* start_unimin, int* end_unimin, int* network) {
  // Room for the whole booking list, made on first use and kept.
  static std::unique_ptr<EPG_EventExtendInfo[]> events(new EPG_EventExtendInfo[kMostBookings]);
  static EPG_ServiceDetail services[kMostBookings];
  uint8_t n = 0;
  uint32_t net = 0;
  if (APP_EPG_GetBookEventList(&n, services, events.get(), &net) != 0) return false;
  *count = n;
  *network = static_cast<int>(net);
  *start_unimin = n ? events[0].basic.start_time.uniMin : 0;
  *end_unimin = n ? events[0].basic.end_time.uniMin : 0;
  return true;
}
