// Fuzz target of the guide's item walks: the input is an EpgEvent header (120 bytes) followed by the
// items of one event as the EPG engine copies them into a storage area. The event is stored into a
// page record (ap_epg_store_event), read as the present event's extended items
// (ap_epg_get_eventextend_byid_formPF over the scripted present/following copy), and its bytes are
// read as one extended descriptor's item loop and as a booking's programme bytes. Every walk stays
// inside the storage (held in a block of exactly its size, so the sanitizers see a read past it) and
// every stored length within its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "APP_epg.h"
#include "APP_time.h"
#include "epg_eit_fake.h"

// The clock the time base reads (not reached by these walks).
extern "C" int APP_Time_GetTime(AribDateTime* now) {
  if (!now) return -1;
  std::memset(now, 0, sizeof *now);
  return -1;
}

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckItems(const EPG_EventExtendInfo& x) {
  Check(x.item_num <= EPG_EXTEND_ITEMS);
  for (const EPG_ExtendItem& item : x.item) {
    Check(item.name_len <= EPG_ITEM_NAME_SIZE);
    Check(item.content_len <= EPG_ITEM_CONTENT_SIZE);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(EpgEvent)) return 0;
  EpgEvent header;
  std::memcpy(&header, data, sizeof header);
  const size_t n = size - sizeof header;
  std::vector<uint8_t> storage(data + sizeof header, data + size);

  APEvt event{};
  ap_epg_store_event(storage.data(), static_cast<uint32_t>(n), &header, &event);
  Check(event.event_name_length <= EPG_NAME_SIZE);
  Check(event.text_length <= EPG_TEXT_SIZE);
  Check(event.group_event_num <= EPG_GROUP_EVENTS);
  Check(event.audio_component_num >= 0 && event.audio_component_num <= EPG_AUDIO_KEPT);

  // The same bytes as the present event's copy (the getter hands over at most its storage's room).
  epgtk::Reset();
  epgtk::S().pf.storage = storage;
  epgtk::S().pf_pair[0] = header;
  EPG_EventExtendInfo extend{};
  ap_epg_get_eventextend_byid_formPF(1, 1, 1, 1, &extend);
  CheckItems(extend);

  // One descriptor's item loop (its length byte first).
  if (n > 0) {
    EPG_EventExtendInfo items{};
    const uint8_t length = storage[0];
    std::vector<uint8_t> loop(storage.begin() + 1, storage.begin() + 1 + (length < n - 1 ? length : n - 1));
    ap_epg_parse_itemofextend(loop.data(), static_cast<uint8_t>(loop.size()), &items);
    CheckItems(items);
  }

  // A booking's programme bytes.
  std::vector<uint8_t> programme(EPG_BOOK_PROGRAMME_SIZE, 0);
  std::memcpy(programme.data(), data, size < programme.size() ? size : programme.size());
  BookProgramEntry entry{};
  ap_epg_book_decode(programme.data(), &entry);
  Check(entry.name_length <= 24 && entry.provider_length <= 24 && entry.event_name_length <= EPG_NAME_SIZE);
  Check(entry.item_num <= EPG_EXTEND_ITEMS);
  std::vector<uint8_t> again(EPG_BOOK_PROGRAMME_SIZE);
  ap_epg_book_encode(&entry, again.data());
  BookProgramEntry twice{};
  Check(ap_epg_book_decode(again.data(), &twice) == 0);
  Check(std::memcmp(&entry, &twice, sizeof entry) == 0);
  return 0;
}
