// Fuzz target of the guide's walks over an event's items: the input is the EPG engine's 120-byte
// event header, then the storage area of items it describes (at most 8,200 bytes). The event becomes a
// page event (ap_epg_store_event), the first extended descriptor's item loop becomes the extended
// record's items (ap_epg_parse_itemofextend), and the same header and items, handed over as a
// service's present event, go through the present/following read (ap_epg_get_pfevent), the present
// event's extended items and the banner's read. Whatever the sizes and counts say, nothing is read
// past the storage and every length written stays within its field.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "APP_epg.h"
#include "APP_epg_pf.h"
#include "app_services_fake.h"
#include "epg_eit_fake.h"

namespace {

void Check(const APEvt& e) {
  if (e.event_name_length > EPG_NAME_SIZE || e.text_length > EPG_TEXT_SIZE || e.group_event_num > EPG_GROUP_EVENTS ||
      e.audio_component_num < 0 || e.audio_component_num > EPG_AUDIO_KEPT)
    __builtin_trap();
}

void Check(const EPG_EventExtendInfo& x) {
  if (x.item_num > EPG_EXTEND_ITEMS) __builtin_trap();
  for (const EPG_ExtendItem& item : x.item)
    if (item.name_len > EPG_ITEM_NAME_SIZE || item.content_len > EPG_ITEM_CONTENT_SIZE) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(EpgEvent)) return 0;
  EpgEvent header;
  std::memcpy(&header, data, sizeof header);
  // The storage holds exactly the bytes given (the sanitizers see a read past them).
  const size_t n = size - sizeof header < EPG_EVENT_STORAGE ? size - sizeof header : EPG_EVENT_STORAGE;
  std::vector<uint8_t> storage(data + sizeof header, data + sizeof header + n);

  APEvt event;
  std::memset(&event, 0, sizeof event);
  ap_epg_store_event(storage.data(), static_cast<uint32_t>(storage.size()), &header, &event);
  Check(event);

  EPG_EventExtendInfo extend;
  std::memset(&extend, 0, sizeof extend);
  const uint8_t length = storage.empty() ? 0 : storage[0];
  if (storage.size() >= 1u + length) ap_epg_parse_itemofextend(storage.data() + 1, length, &extend);
  Check(extend);

  // The same event as the present event of a service.
  static bool once = [] {
    appsvc::Reset();
    return true;
  }();
  (void)once;
  epgtk::Reset();
  epgtk::S().pf.storage = storage;
  epgtk::S().pf_pair[0] = header;
  epgtk::S().pf_pair[1] = header;
  std::memset(&event, 0, sizeof event);
  ap_epg_get_pfevent(0, 0x7FE0, 0x400, &event, 0);
  Check(event);
  std::memset(&extend, 0, sizeof extend);
  ap_epg_get_eventextend_byid_formPF(0x7FE0, 0x7FE0, 0x400, 1, &extend);
  Check(extend);
  APP_BannerEvent events[2];
  APP_BannerText texts[2];
  uint32_t count = 0;
  APP_BANNER_GetEventInfo(0x400, 0x7FE0, events, texts, 0, &count);
  if (count > 2 || texts[0].name_length > APP_BANNER_NAME_SIZE) __builtin_trap();
  return 0;
}
