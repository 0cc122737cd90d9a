// The banner's present/following read: one toolkit copy of the present event's items and the
// service's two event headers, walked kind by kind into the banner's event and text records.
#include "APP_epg_pf.h"

#include <cstring>
#include <mutex>

#include "app_assert.h"
#include "app_trace.h"
#include "corv_epg.h"
#include "corv_ttk_chan.h"

// The getters fill an EpgEvent array through a byte pointer, so the size and the pair positions
// must match the engine's layout. A member added or moved stops the build here instead of shifting
// the pairs behind it.
static_assert(sizeof(EpgEvent) == EPG_EVENT_HEADER_SIZE, "EpgEvent is the engine's 120-byte header");
static_assert(offsetof(EpgEvent, event_info) == EPG_HDR_PAIR_NUM(EPG_KIND_EVENT_INFO), "event_info pair");
static_assert(offsetof(EpgEvent, parental_rating) == EPG_HDR_PAIR_NUM(EPG_KIND_PARENTAL_RATING), "last pair");
// 2 + 2 + 5 + 3 = 12: the four copies in FillEvent cover the record exactly, with no room for
// padding.
static_assert(sizeof(APP_BannerEvent) == 12, "the event-information item's first twelve bytes");
static_assert(sizeof(APP_BannerText) == 290, "the short-event item's name and text");

// The last header pair handed to ap_epg_set_pfinfo; the set and get functions copy it whole, so a
// reader gets both headers from the same fetch.
EpgEvent info_data_pf[2];

namespace {

std::mutex g_pf_mutex;  // guards info_data_pf

// Reads the storage's items from `*offset` on, bounded by `end`.
struct ItemWalk {
  // offset never passes end: Take and Skip keep it so, and the unsigned `end - offset` relies on
  // it.
  const uint8_t* storage;
  uint32_t end;
  uint32_t offset;

  // The byte size the block of a kind takes (a size at the limit or over counts as 0).
  static uint32_t BlockSize(const EpgItemCount& pair, const char* what) {
    if (pair.data_num == 0) return 0;
    if (pair.data_size >= APP_EPG_PF_ITEM_SIZE_LIMIT) {
      APP_TRACE(2, "\n\033[34m info_data_pf[pf_cnt].%s.data_size = %ld\n\033[0m", what,
                static_cast<long>(pair.data_size));
      // With a block of 0 bytes, Take yields an all-zero item and leaves the walk where it is.
      return 0;
    }
    return pair.data_size;
  }

  // Copies the first item of a block into `item` (cleared; at most `item_size` bytes, never past the
  // storage's end) and moves past the block.
  void Take(uint32_t block, void* item, size_t item_size) {
    std::memset(item, 0, item_size);
    if (offset < end) {
      size_t n = block < item_size ? block : item_size;
      // A block cut by the storage's end gives the bytes that are there; the rest of the item
      // stays zero.
      if (n > end - offset) n = end - offset;
      std::memcpy(item, storage + offset, n);
    }
    Skip(block);
  }
  // Comparing with the remainder avoids an overflow in `offset + block`. With end 100 and offset
  // 90, a block of 20 moves to 100, not 110.
  void Skip(uint32_t block) { offset = block > end - offset ? end : offset + block; }
};

void FillEvent(const uint8_t* item, APP_BannerEvent* event) {
  std::memcpy(&event->service_id, item + EPG_EI_SERVICE_ID, 2);
  std::memcpy(&event->event_id, item + EPG_EI_EVENT_ID, 2);
  std::memcpy(event->start_time, item + EPG_EI_START_TIME, 5);
  std::memcpy(event->duration, item + EPG_EI_DURATION, 3);
}

// Name and text sit at fixed places in the item, so cutting name_length does not move the text.
// Both lengths come from the item's own bytes and are clamped before they size a copy.
void FillText(const uint8_t* item, APP_BannerText* text) {
  uint8_t name_length = item[EPG_SE_NAME_LEN];
  uint8_t text_length = item[EPG_SE_TEXT_LEN];
  if (name_length > APP_BANNER_NAME_SIZE) name_length = APP_BANNER_NAME_SIZE;
  if (text_length > APP_BANNER_TEXT_SIZE) text_length = APP_BANNER_TEXT_SIZE;
  text->name_length = name_length;
  std::memcpy(text->name, item + EPG_SE_NAME, name_length);
  text->text_length = text_length;
  std::memcpy(text->text, item + EPG_SE_TEXT, text_length);
}

}  // namespace

extern "C" {

// Fetches the items, then the two headers that tell how the items are laid out, then walks both
// events. A getter's error code is returned as it is, with the arrays zeroed and the count 0. A
// null pointer gives -1 before anything is written.
int APP_BANNER_GetEventInfo(uint16_t service_id, uint16_t ts_id, APP_BannerEvent events[2], APP_BannerText texts[2],
                            uint32_t network, uint32_t* count) {
  if (!count) {
    APP_ASSERT_PRINT("pArrayCount");
    return -1;
  }
  if (!events || !texts) {
    APP_ASSERT_PRINT(!events ? "pEvent" : "pText");
    return -1;
  }
  *count = 0;
  std::memset(events, 0, 2 * sizeof(APP_BannerEvent));
  std::memset(texts, 0, 2 * sizeof(APP_BannerText));

  static_assert(APP_EPG_PF_STORAGE_SIZE >= EPG_STORAGE_SIZE, "room for the engine's largest copy");
  uint8_t storage[APP_EPG_PF_STORAGE_SIZE] = {};
  uint32_t size = APP_EPG_PF_STORAGE_SIZE;
  uint32_t ret = 0;
  // A network other than 0, 1 or 2 calls no getter: ret stays 0, the zeroed headers describe no
  // items, and the call returns 0 with a count of 0.
  if (network == 0) {
    ret = Corv_Ttk_Arib_GetEitpf(storage, &size, service_id, 1, 0);
  } else if (network == 1 || network == 2) {
    ret = Corv_Ttk_Arib_GetBSCSEitpf(network, storage, &size, ts_id, service_id, 1, 0);
  }
  APP_TRACE(3, "##### 1st pf data get, ret=%d serviceid=%d ts_id=%d input_service_type=%d \n", static_cast<int>(ret),
            service_id, ts_id, static_cast<int>(network));
  if (ret != 0) {
    APP_TRACE(2, "pf data get fail\n");
    return static_cast<int>(ret);
  }

  EpgEvent pair[2];
  std::memset(pair, 0, sizeof pair);
  if (network == 0) {
    ret = Corv_Ttk_Arib_GetAirEITPfInfoSize(ts_id, service_id, reinterpret_cast<uint8_t*>(pair));
  } else if (network == 1 || network == 2) {
    ret = Corv_Ttk_Arib_GetBSCSEITPfInfoSize(network, ts_id, service_id, reinterpret_cast<uint8_t*>(pair));
  }
  // Stored before ret is tested, so a failed size call replaces the shared pair too.
  ap_epg_set_pfinfo(pair);
  APP_TRACE(1, "ret=%d, ts_id=%d, serviceid=%d, APP_eitStorage size=%d, info_data_pf[0].event_info.data_num=%d\n",
            static_cast<int>(ret), ts_id, service_id, static_cast<int>(size), pair[0].event_info.data_num);
  if (ret != 0) {
    APP_TRACE(2, "pf InfoSize get fail\n");
    return static_cast<int>(ret);
  }

  // The copy holds what the getter wrote (never more than the storage).
  ItemWalk walk{storage, size < APP_EPG_PF_STORAGE_SIZE ? size : APP_EPG_PF_STORAGE_SIZE, 0};
  // One walk serves both events: the second event's blocks start where the first one's end, so a
  // kind that is not used must still be stepped over.
  for (int pf = 0; pf < 2; pf++) {
    const EpgEvent& h = pair[pf];
    const uint32_t info_block = ItemWalk::BlockSize(h.event_info, "event_info");
    if (h.event_info.data_num != 0) {
      uint8_t item[EPG_EVENT_INFO_SIZE];
      walk.Take(info_block, item, sizeof item);
      // Filled by presence, not by pf: if only the second header has event information, it lands
      // in events[0] and the count ends at 1.
      if (*count < 2) FillEvent(item, &events[*count]);
      ++*count;
    }
    const uint32_t short_block = ItemWalk::BlockSize(h.short_event, "short_event");
    if (h.short_event.data_num != 0) {
      uint8_t item[EPG_SHORT_EVENT_SIZE];
      walk.Take(short_block, item, sizeof item);
      FillText(item, &texts[pf]);
    }
    // The twelve kinds behind short_event, in storage order. Leaving one out would make the second
    // event's items start too early.
    const EpgItemCount* rest[] = {&h.extended_event, &h.series,          &h.event_group,   &h.component_group,
                                  &h.content,        &h.video_component, &h.audio_component, &h.reserved9,
                                  &h.reserved10,     &h.data_content,    &h.mme_data_content, &h.parental_rating};
    for (const EpgItemCount* p : rest)
      if (p->data_num != 0) walk.Skip(p->data_size);
  }
  return 0;
}

void ap_epg_set_pfinfo(const EpgEvent* pair) {
  if (!pair) return;
  std::lock_guard<std::mutex> lock(g_pf_mutex);
  std::memcpy(info_data_pf, pair, sizeof info_data_pf);
}

void ap_epg_get_pfinfo(EpgEvent* pair) {
  if (!pair) return;
  std::lock_guard<std::mutex> lock(g_pf_mutex);
  std::memcpy(pair, info_data_pf, sizeof info_data_pf);
}

}  // extern "C"
