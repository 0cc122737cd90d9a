// The guide's event records: one fetched EIT event (an EpgEvent header and its items in a storage
// area) turned into an APEvt, the items of extended event descriptors turned into the item table of
// an EPG_EventExtendInfo, and the booking record's programme bytes written and read field by field.
//
// The items lie in the storage one kind's block after the other, in the header's order; a kind with
// no items has no block. Every read goes through a bounded reader: an item that would lie past the
// storage (or past its own block) is not read.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "APP_epg.h"
#include "app_trace.h"
#include "corv_epg.h"
#include "corv_ttk_chan.h"
#include "platform/bytes.h"

static_assert(sizeof(APEvt) % 4 == 0, "APEvt is copied as one record");
static_assert(sizeof(EPG_ExtendItem) == 612, "an item is 612 bytes, also in a booking");
static_assert(sizeof(EPG_ServiceDetail) == 54, "a booking's service record is 54 bytes");
// The sum behind the size: 194 + 20 items of 612 bytes = 12,434, and the two reserved bytes make
// 12,436. The codec below lists the fields by hand, so a changed field must be changed there as
// well.
static_assert(sizeof(BookProgramEntry) == EPG_BOOK_ENTRY_SIZE, "a booking is 12,436 bytes");
static_assert(offsetof(BookProgramEntry, network_type) == 32, "the programme bytes start at 32");
static_assert(offsetof(BookProgramEntry, end) == 84, "end time at 84");
static_assert(offsetof(BookProgramEntry, item) == 194, "items at 194");
static_assert(sizeof(TTK_BookRecord) == EPG_BOOK_ENTRY_SIZE, "the toolkit keeps the same size");
static_assert(sizeof(((TTK_BookRecord*)nullptr)->programme) == EPG_BOOK_PROGRAMME_SIZE, "programme bytes");
static_assert(EPG_EVENT_STORAGE >= EPG_STORAGE_SIZE, "room for the engine's largest copy");

namespace {

// A u16 of the engine's caller area (host order), read through the bounded reader.
uint16_t HostU16(plat::ByteReader& r) {
  uint16_t v = 0;
  // Copying the raw bytes keeps the host's order and needs no alignment; a failed read counts as
  // 0.
  if (!r.Copy(&v, sizeof v)) return 0;
  return v;
}

// The item blocks of one event, kind after kind: each present kind's block is a sub-reader over
// its bytes (cut at the storage's end).
class Blocks {
 public:
  Blocks(const uint8_t* storage, uint32_t size) : all_(storage, size) {}
  // The block of a kind, or an empty reader when it has no items; moves past it.
  plat::ByteReader Next(const EpgItemCount& pair) {
    // An absent kind must not move the walk, since it has no block in the storage.
    if (pair.data_num == 0) return plat::ByteReader();
    size_t n = pair.data_size;
    // With 120 bytes left, a block announced as 300 becomes a reader over 120, and the kinds after
    // it get empty readers.
    if (n > all_.remaining()) n = all_.remaining();
    return all_.Sub(n);
  }

 private:
  plat::ByteReader all_;
};

// Both strings have fixed-width fields: the text length follows the full EPG_NAME_SIZE bytes,
// however short the name is. That is why the reader takes whole fields and the length bytes only
// decide how much is copied.
void StoreShortEvent(plat::ByteReader block, APEvt* event) {
  unsigned name = block.U8();
  const uint8_t* name_bytes = block.Bytes(EPG_NAME_SIZE);
  unsigned text = block.U8();
  const uint8_t* text_bytes = block.Bytes(EPG_TEXT_SIZE);
  // Without a complete name field neither string is stored, and the event keeps its earlier
  // values.
  if (!name_bytes) return;
  if (name > EPG_NAME_SIZE) name = EPG_NAME_SIZE;
  event->event_name_length = static_cast<uint8_t>(name);
  std::memcpy(event->event_name, name_bytes, name);
  // The name is already stored at this point, so a block cut inside the text still yields a name.
  if (!text_bytes) return;
  if (text > EPG_TEXT_SIZE) text = EPG_TEXT_SIZE;
  event->text_length = static_cast<uint8_t>(text);
  std::memcpy(event->text, text_bytes, text);
}

// A four-byte head (type, count, two bytes passed over) comes before entries of eight bytes, each
// four u16 values in host order. Only whole entries are counted: a count of 3 in a block of 20
// bytes stores (20 - 4) / 8 = 2.
void StoreEventGroup(plat::ByteReader block, APEvt* event) {
  const uint8_t type = block.U8();
  unsigned count = block.U8();
  if (!block.Skip(2)) return;
  // The count comes from the item, so it is cut to the size of group_events before it drives the
  // loop.
  if (count > EPG_GROUP_EVENTS) count = EPG_GROUP_EVENTS;
  event->group_type = type;
  unsigned stored = 0;
  for (; stored < count; stored++) {
    plat::ByteReader entry = block.Sub(8);
    if (!entry.ok()) break;
    EPG_GroupEvent& g = event->group_events[stored];
    // Each read advances the entry, so these four lines must stay in the order of the stored
    // fields.
    g.original_network_id = HostU16(entry);
    g.ts_id = HostU16(entry);
    g.service_id = HostU16(entry);
    g.event_id = HostU16(entry);
    APP_TRACE(3, "eventID:%d   serviceID:%d, original_network:%d,tsid:%d\n", g.event_id, g.service_id,
              g.original_network_id, g.ts_id);
  }
  event->group_event_num = static_cast<uint8_t>(stored);
  APP_TRACE(3, "eventgroup = %p, group_type=%d,event_num=%d\n", static_cast<void*>(event->group_events), type,
            static_cast<int>(stored));
}

// Keeps at most EPG_AUDIO_KEPT of the announced items and stops at the first one too short for the
// record, so the stored count covers complete entries only.
void StoreAudio(plat::ByteReader block, unsigned items, APEvt* event) {
  unsigned kept = 0;
  for (unsigned i = 0; i < items && kept < EPG_AUDIO_KEPT; i++) {
    // The step is the engine's item size, not sizeof a, so the bytes behind the kept part are
    // passed over. Taking the smaller value lets a shortened last item still be tried.
    plat::ByteReader item = block.Sub(EPG_AUDIO_COMPONENT_SIZE < block.remaining() ? EPG_AUDIO_COMPONENT_SIZE
                                                                                  : block.remaining());
    EPG_AudioComponent& a = event->audio_components[kept];
    if (!item.Copy(&a, sizeof a)) break;
    APP_TRACE(3,
              "%d: component_type=%d, component_tag=%d, ES_multi_lingual_flag=%d, main_component_flag=%d, "
              "quality_indicator=%d, sampling_rate=%d, lang=%.3s, lang2=%.3s\n",
              static_cast<int>(kept), a.component_type, a.component_tag, a.ES_multi_lingual_flag,
              a.main_component_flag, a.quality_indicator, a.sampling_rate,
              reinterpret_cast<const char*>(a.ISO_639_language_code),
              reinterpret_cast<const char*>(a.ISO_639_language_code_2));
    kept++;
  }
  event->audio_component_num = static_cast<int32_t>(kept);
}

void AppendToItem(EPG_ExtendItem* item, const uint8_t* bytes, unsigned n) {
  // Testing for a full item first keeps the unsigned subtraction below from wrapping; text that
  // does not fit is dropped.
  if (item->content_len >= EPG_ITEM_CONTENT_SIZE) return;
  const unsigned room = EPG_ITEM_CONTENT_SIZE - item->content_len;
  if (n > room) n = room;
  std::memcpy(item->content + item->content_len, bytes, n);
  item->content_len = static_cast<uint16_t>(item->content_len + n);
}

}  // namespace

extern "C" {

// Needs info to be readable up to the end of the duration, EPG_EI_DURATION + 3 bytes;
// ap_epg_store_event checks that before it calls. The end time is not in the item: it is worked
// out from the start and the duration.
int ap_epg_store_eventinfo(const uint8_t* info, APEvt* event) {
  if (!info || !event) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  AribDateTime start{};
  AribDateTime duration{};
  Corv_Ttk_Time_MJD_JTCtoDateTime(info + EPG_EI_START_TIME, &start);
  Corv_Ttk_Time_DurationtoDateTime(info + EPG_EI_DURATION, &duration);
  std::memcpy(&event->service_id, info + EPG_EI_SERVICE_ID, 2);
  std::memcpy(&event->event_id, info + EPG_EI_EVENT_ID, 2);

  APTime& s = event->start_time;
  ap_epg_set_aptime(&s, &start);
  // Only hours and minutes of the duration are kept, and the end time is built from the same two
  // values, so the two stay in step.
  event->duration_hour = duration.hour;
  event->duration_minute = duration.min;
  AribDateTime end{};
  ap_epg_systime_add(&start, 0, duration.hour, duration.min, &end);
  ap_epg_set_aptime(&event->end_time, &end);

  APP_TRACE(3, "pEventInfo = %p\n", static_cast<const void*>(info));
  APP_TRACE(3, "start_time=%d:%d:%d %d:%d\n", s.year, s.month, s.day, s.hour, s.minute);
  APP_TRACE(3, "duration = %d:%d\n", event->duration_hour, event->duration_minute);
  APP_TRACE(3, "serviceid = %d\n", event->service_id);
  APP_TRACE(3, "eventid   = %d\n", event->event_id);
  return 0;
}

// Walks one event's blocks in header order and stores the kinds that APEvt has fields for. Apart
// from the genre, a field whose kind is absent keeps what the caller had in it, so a reused record
// must be cleared before the call.
void ap_epg_store_event(const uint8_t* storage, uint32_t storage_size, const EpgEvent* header, APEvt* event) {
  if (!storage || !header || !event) {
    std::printf("Pointer parameters are null");
    return;
  }
  // Set ahead of the early returns, so an event without content items or without event information
  // reads as having no known genre.
  std::memset(event->genre, EPG_GENRE_UNDEFINED, sizeof event->genre);
  if (header->event_info.data_num == 0) return;
  Blocks blocks(storage, storage_size);

  plat::ByteReader info = blocks.Next(header->event_info);
  // Asks for everything up to the last duration byte at once; if the block is shorter, no other
  // kind is stored either.
  const uint8_t* info_bytes = info.Bytes(EPG_EI_DURATION + 3);
  if (!info_bytes) return;
  ap_epg_store_eventinfo(info_bytes, event);

  if (header->short_event.data_num) StoreShortEvent(blocks.Next(header->short_event), event);
  // Called only to move past the block: without these calls the event group would be read from the
  // extended or series bytes.
  blocks.Next(header->extended_event);
  blocks.Next(header->series);
  if (header->event_group.data_num) StoreEventGroup(blocks.Next(header->event_group), event);
  blocks.Next(header->component_group);
  if (header->content.data_num) {
    plat::ByteReader content = blocks.Next(header->content);
    // EPG_CT_ENTRIES is where the genre entries start in the item; what lies before them is not
    // stored.
    if (content.Skip(EPG_CT_ENTRIES)) content.Copy(event->genre, sizeof event->genre);
  }
  if (header->video_component.data_num) {
    plat::ByteReader video = blocks.Next(header->video_component);
    // Takes the first byte of the block only; an empty block leaves the old value in place.
    if (video.remaining()) event->video_component = video.U8();
  }
  // The last kind used here, so the walk can stop without stepping over the ones behind it.
  if (header->audio_component.data_num)
    StoreAudio(blocks.Next(header->audio_component), header->audio_component.data_num, event);
}

// Appends the items of one descriptor to the table. Each item is a name length, the name, a text
// length and the text. item_num lives in `extend`, so a later call goes on where the last one
// stopped, and text split over two descriptors is joined. Cut data or a full table ends the call
// with 0, keeping what was stored; -1 means a null pointer.
int ap_epg_parse_itemofextend(const uint8_t* items, uint8_t length, EPG_EventExtendInfo* extend) {
  if (!items || !extend) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  // Slot 0 is kept for the short text that ap_epg_set_shorttext_item writes, so parsed items start
  // at 1. This also makes `idx - 1` below a valid index.
  if (extend->item_num == 0) extend->item_num = 1;
  APP_TRACE(3, "we got %d bytes item data!\n", length);
  plat::ByteReader r(items, length);
  while (r.remaining() > 0) {
    const unsigned idx = extend->item_num;
    if (idx >= EPG_EXTEND_ITEMS) {
      APP_TRACE(1, "Value is out of range!!!\n");
      return 0;
    }
    // Example from an empty table: 2 'A' 'B' 3 'x' 'y' 'z' fills item 1 with a name of 2 and a
    // text of 3 and sets item_num to 2. A following 0 1 'w' has no name, so it goes to item 1,
    // whose content_len becomes 4.
    const unsigned d = r.U8();
    if (d == 0) {
      // No description: the text continues the item before.
      const unsigned c = r.U8();
      const uint8_t* text = r.Bytes(c);
      if (!text) return 0;  // the loop ends inside the item: nothing more to take
      APP_TRACE(3, "the name length of item %d is zero, and merge  %d to previous item!\n", idx, c);
      AppendToItem(&extend->item[idx - 1], text, c);
      continue;
    }
    const uint8_t* name = r.Bytes(d);
    const unsigned c = r.U8();
    const uint8_t* text = r.Bytes(c);
    // Checked before the slot is touched, so an item cut short leaves no half-filled entry and
    // item_num stays.
    if (!name || !text) return 0;
    EPG_ExtendItem& item = extend->item[idx];
    // Only the stored copy is cut. The reader has already passed all d bytes, so the text length
    // was found in the right place.
    unsigned kept = d;
    if (kept > EPG_ITEM_NAME_SIZE) {
      APP_TRACE(1, "\n\033[34m String Length is wrong:  pEventExtend->item[extIdx].name_len = %ld\n\033[0m",
                static_cast<long>(d));
      kept = EPG_ITEM_NAME_SIZE;
    }
    item.name_len = static_cast<uint8_t>(kept);
    std::memcpy(item.name, name, kept);
    item.content_len = static_cast<uint16_t>(c);
    std::memcpy(item.content, text, c);
    APP_TRACE(3, "item %d name len = %d, content_len = %d\n", idx, item.name_len, item.content_len);
    extend->item_num++;
    // Stops here only if bytes are left over; data that ends exactly with the last free slot is no
    // error.
    if (extend->item_num >= EPG_EXTEND_ITEMS && r.remaining() > 0) {
      APP_TRACE(1, "Value is out of range!!!\n");
      return 0;
    }
  }
  return 0;
}

// Copies the service's items and their headers from the toolkit, then appends the extended items
// of pair[0] to `extend`. The getters are picked by the page's network type, not by an argument,
// and the thread check comes before pageEPG is read.
int ap_epg_get_eventextend_byid_formPF(uint16_t original_network_id, uint16_t ts_id, uint16_t service_id,
                                       uint16_t event_id, EPG_EventExtendInfo* extend) {
  if (!extend) {
    APP_TRACE(1, "Pointer parameters are null\n");
    return -1;
  }
  if (!ap_epg_check_thread(__func__)) return -1;
  uint8_t storage[EPG_EVENT_STORAGE] = {};
  EpgEvent pair[2];
  // A header that stays zero has no extended items, so the append at the end adds nothing.
  std::memset(pair, 0, sizeof pair);
  APP_TRACE(3, "to get the event extend info\n");
  APP_TRACE(3, "sevent_id.event_id = %d\n", event_id);
  APP_TRACE(3, "sevent_id.orignetwork_id = %d\n", original_network_id);
  APP_TRACE(3, "sevent_id.service_id = %d\n", service_id);
  APP_TRACE(3, "sevent_id.ts_id = %d\n", ts_id);

  // Passed in as the room available and changed by the getter to the size of its copy, which later
  // bounds the walk.
  uint32_t size = EPG_EVENT_STORAGE;
  uint32_t ret;
  const int network = pageEPG.network_type;
  if (network == 0) {
    ret = Corv_Ttk_Arib_GetEitpf(storage, &size, service_id, 1, 0);
    if (ret != 0) return static_cast<int>(ret);
    ret = Corv_Ttk_Arib_GetAirEITPfInfoSize(ts_id, service_id, reinterpret_cast<uint8_t*>(pair));
    APP_TRACE(3, "$$$$$$$$$$$ After Corv_Ttk_Arib_GetAirEITPfInfoSize ret=%d, TV_SYS_NOERROR=%d\n",
              static_cast<int>(ret), 0);
  } else if (network == 1 || network == 2 || network == 4 || network == 8) {
    // The page's CS types (4 and 8) are the toolkit's CS network 2.
    const uint32_t toolkit_network = network == 1 ? 1u : 2u;
    ret = Corv_Ttk_Arib_GetBSCSEitpf(toolkit_network, storage, &size, ts_id, service_id, 1, 0);
    if (ret != 0) return static_cast<int>(ret);
    ret = Corv_Ttk_Arib_GetBSCSEITPfInfoSize(toolkit_network, ts_id, service_id, reinterpret_cast<uint8_t*>(pair));
    APP_TRACE(3, "$$$$$$$$$$$ After Corv_Ttk_Arib_GetBSCSEITPfInfoSize ret=%d, TV_SYS_NOERROR=%d\n",
              static_cast<int>(ret), 0);
  } else {
    // An unknown network type leaves `extend` as it was.
    return -1;
  }
  epg_print_sizeinfo(&pair[0]);
  ap_epg_append_extended_items(storage, size < EPG_EVENT_STORAGE ? size : EPG_EVENT_STORAGE, &pair[0], extend);
  return 0;
}

// Finds the extended block behind the first two kinds and parses its descriptors in stored order.
// Their numbers are only traced, so the order in the storage decides how split texts are joined.
void ap_epg_append_extended_items(const uint8_t* storage, uint32_t storage_size, const EpgEvent* header,
                                  EPG_EventExtendInfo* extend) {
  if (!storage || !header || !extend) return;
  const EpgEvent& h = *header;
  if (h.extended_event.data_num == 0) return;
  Blocks blocks(storage, storage_size);
  blocks.Next(h.event_info);
  blocks.Next(h.short_event);
  plat::ByteReader extended = blocks.Next(h.extended_event);
  for (unsigned n = 0; n < h.extended_event.data_num; n++) {
    // Entries have a fixed stride whatever their length byte says, so a short descriptor does not
    // shift the next one.
    plat::ByteReader entry = extended.Sub(EPG_EXTENDED_EVENT_SIZE);
    if (!entry.ok()) {
      APP_TRACE(1, "Value is out of range!!!\n");
      break;
    }
    const uint8_t number = entry.U8();
    const uint8_t last = entry.U8();
    uint8_t length = entry.U8();
    // Three bytes of the entry are already read, so the length is limited to what is left and the
    // parser cannot run into the next descriptor.
    if (length > entry.remaining()) length = static_cast<uint8_t>(entry.remaining());
    APP_TRACE(3, "descriptor_num=%d,last_descriptor_num=%d,length=%d\n", number, last, length);
    ap_epg_parse_itemofextend(entry.current(), length, extend);
  }
  for (unsigned i = 0; i < extend->item_num && i < EPG_EXTEND_ITEMS; i++)
    APP_TRACE(3, "pEventExtend->item[%d].name_len=%d,pEventExtend->item[%d].content_len=%d\n", i,
              extend->item[i].name_len, i, extend->item[i].content_len);
}

// Puts the event's short text in slot 0, under a name of four 0xFF bytes. The slot is overwritten,
// not appended to, and items already parsed into the later slots stay.
void ap_epg_set_shorttext_item(const uint8_t* text, unsigned length, EPG_EventExtendInfo* extend) {
  if (!extend) return;
  // A null text still creates the entry, with a content length of 0.
  if (!text) length = 0;
  if (length > EPG_TEXT_SIZE) {
    APP_TRACE(1, "\n\033[34m String Length is wrong:  aPEvent.text_length= %ld\n\033[0m", static_cast<long>(length));
    length = EPG_TEXT_SIZE;
  }
  if (extend->item_num < 1) extend->item_num = 1;
  EPG_ExtendItem& item = extend->item[0];
  item.name_len = 4;
  std::memset(item.name, 0xFF, 4);
  item.content_len = static_cast<uint16_t>(length);
  if (length) std::memcpy(item.content, text, length);
}

void epg_print_sizeinfo(const EpgEvent* header) {
  if (!header) return;
  APP_TRACE(3, "ts_id=%d, service_id=%d, total_size=%d\n", header->ts_id, header->service_id,
            static_cast<int>(header->total_size));
  // Steps through the header's pairs as an array, which needs them to lie next to each other from
  // event_info on, with no other member between them.
  const EpgItemCount* pairs = &header->event_info;
  for (int k = 0; k < EPG_KIND_COUNT; k++)
    APP_TRACE(3, "kind %d: num=%d size=%d\n", k, pairs[k].data_num, static_cast<int>(pairs[k].data_size));
}

void epg_print_eventbinfo(const EPG_EventBInfo* info) {
  if (!info) return;
  APP_TRACE(3, "\nEvent Basic Information!\n");
  APP_TRACE(3, "start_time %4d:%2d:%2d %2d:%2d\n", info->start_time.year, info->start_time.month,
            info->start_time.day, info->start_time.hour, info->start_time.minute);
  APP_TRACE(3, "end_time %4d:%2d:%2d %2d:%2d\n", info->end_time.year, info->end_time.month, info->end_time.day,
            info->end_time.hour, info->end_time.minute);
  APP_TRACE(3, "major type %d %d\n", info->genre[0], info->genre[1]);
  APP_TRACE(3, "name length = %d\n", info->event_name_length);
}

// ------------------------------------------------------------------ the booking codec

void ap_epg_book_encode(const BookProgramEntry* entry, uint8_t programme[EPG_BOOK_PROGRAMME_SIZE]) {
  // On a null argument nothing is written, so the programme bytes keep their old content.
  if (!entry || !programme) return;
  // The order of the writes is the format: ap_epg_book_decode reads the same fields in the same
  // order. Fields are written at full size whatever their length byte says, which keeps positions
  // fixed. The end time, at offset 84 of the entry, lands at byte 84 - 32 = 52.
  plat::ByteWriter w(programme, EPG_BOOK_PROGRAMME_SIZE);
  w.U8(entry->network_type);
  w.U8(entry->service_type);
  w.U8(entry->provider_length);
  w.Bytes(entry->provider, sizeof entry->provider);
  w.U8(entry->name_length);
  w.Bytes(entry->name, sizeof entry->name);
  w.U16(entry->end.year);
  w.U8(entry->end.month);
  w.U8(entry->end.day);
  w.U8(entry->end.week);
  w.U8(entry->end.hour);
  w.U8(entry->end.min);
  w.U8(entry->end.sec);
  w.U8(entry->event_name_length);
  w.Bytes(entry->event_name, sizeof entry->event_name);
  w.U8(entry->major_genre);
  w.U8(entry->minor_genre);
  // A reserved byte on each side of item_num, written as 0 whatever the entry holds; with them the
  // items start at byte 194 - 32 = 162.
  w.U8(0);
  w.U8(entry->item_num);
  w.U8(0);
  for (const EPG_ExtendItem& item : entry->item) {
    w.U8(item.name_len);
    w.Bytes(item.name, sizeof item.name);
    w.U16(item.content_len);
    w.Bytes(item.content, sizeof item.content);
  }
  w.Fill(0, 2);
}

// Reads what ap_epg_book_encode wrote; start and chan are not part of these bytes and are left
// alone. If a length had to be cut, the entry is still filled in completely but the result is -1,
// so a caller can tell damaged data from good.
int ap_epg_book_decode(const uint8_t programme[EPG_BOOK_PROGRAMME_SIZE], BookProgramEntry* entry) {
  if (!programme || !entry) return -1;
  plat::ByteReader r(programme, EPG_BOOK_PROGRAMME_SIZE);
  bool clamped = false;
  // A stored length beyond its field is cut to the field (the bytes themselves are kept).
  auto length = [&clamped](unsigned v, unsigned max) {
    if (v > max) {
      clamped = true;
      return static_cast<uint8_t>(max);
    }
    return static_cast<uint8_t>(v);
  };
  entry->network_type = r.U8();
  entry->service_type = r.U8();
  entry->provider_length = length(r.U8(), sizeof entry->provider);
  r.Copy(entry->provider, sizeof entry->provider);
  entry->name_length = length(r.U8(), sizeof entry->name);
  r.Copy(entry->name, sizeof entry->name);
  entry->end.year = r.U16();
  entry->end.month = r.U8();
  entry->end.day = r.U8();
  entry->end.week = r.U8();
  entry->end.hour = r.U8();
  entry->end.min = r.U8();
  entry->end.sec = r.U8();
  entry->event_name_length = length(r.U8(), EPG_NAME_SIZE);
  r.Copy(entry->event_name, sizeof entry->event_name);
  entry->major_genre = r.U8();
  entry->minor_genre = r.U8();
  // The stored byte is passed over, not taken over, so the fields behind it stay aligned with the
  // format.
  entry->reserved191 = 0;
  r.Skip(1);
  entry->item_num = length(r.U8(), EPG_EXTEND_ITEMS);
  entry->reserved193 = 0;
  r.Skip(1);
  // All slots are read, not just the first item_num, because the encoder writes every slot.
  for (EPG_ExtendItem& item : entry->item) {
    item.name_len = length(r.U8(), EPG_ITEM_NAME_SIZE);
    r.Copy(item.name, sizeof item.name);
    const uint16_t content = r.U16();
    // The comma expression records the cut and yields the limit in one step; `length` cannot be
    // used because it returns a single byte.
    item.content_len = content > EPG_ITEM_CONTENT_SIZE ? (clamped = true, uint16_t{EPG_ITEM_CONTENT_SIZE}) : content;
    r.Copy(item.content, sizeof item.content);
  }
  entry->reserved12434[0] = 0;
  entry->reserved12434[1] = 0;
  // One test at the end is enough for the whole read, and it also reports lengths that were cut.
  return (r.ok() && !clamped) ? 0 : -1;
}

// Start and channel are copied as they are, since the toolkit's record has its own members for
// them; the rest goes through the codec.
int ap_epg_book_to_record(const BookProgramEntry* entry, TTK_BookRecord* record) {
  if (!entry || !record) return -1;
  record->start = entry->start;
  record->chan = entry->chan;
  ap_epg_book_encode(entry, record->programme);
  return 0;
}

// Clears the entry before filling it, so no byte of an earlier booking remains. The decoder's -1
// is passed on, with the entry already filled.
int ap_epg_book_from_record(const TTK_BookRecord* record, BookProgramEntry* entry) {
  if (!record || !entry) return -1;
  std::memset(entry, 0, sizeof *entry);
  entry->start = record->start;
  entry->chan = record->chan;
  return ap_epg_book_decode(record->programme, entry);
}

}  // extern "C"
