// The descriptor analysers of an EIT event: short and extended event, content, series, parental
// rating, event group and LDT linkage, component, audio component, component group, data content
// and multimedia data content. Each records its descriptor as work items of the current event;
// every byte read lies inside the descriptor and the event's descriptor loop.
#include <algorithm>
#include <cstring>

#include "epg_internal.h"
#include "epg_neighbours.h"

namespace epg {

// Filled by the event group analyser for group types 2 and 4. It is overwritten as a whole each
// time, so it describes only the last such descriptor.
EventRelayManager g_ReliMng;
// Raised once g_ReliMng is completely filled; none of these analysers lowers it again.
uint8_t g_EventRelayFlag;

namespace {

// One descriptor as an analyser may read it: `room` bytes from its tag on (its own length, cut
// at the end of the descriptor loop).
struct Desc {
  // Points at the descriptor_tag: d[1] is the length byte and the payload starts at d + 2.
  const uint8_t* d;
  uint32_t room;
  uint32_t length;  // descriptor_length
  // `end` is an exclusive offset counted from the tag, so Has(6) allows reads up to d[5].
  bool Has(uint32_t end) const { return end <= room; }
};

// The result 3 is shared with failed allocations, so a caller cannot tell a cut descriptor from a
// full work area by the code alone.
int Overflow() {
  EPG_LOG(2, "buffer overflow\n");
  return 3;
}

// Stops at 255 instead of wrapping to 0, because Chain takes a count of 0 as the order to start a
// new chain.
void Bump(uint8_t* counter) {
  if (*counter < 0xFF) (*counter)++;
}

// The steps every analyser shares: false with *result when the analyser ends here. The offset and
// the consumed length advance by the whole descriptor.
bool Begin(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed, Desc* v, int* result,
           bool empty_ends = true) {
  // Tag and length must both be readable. This is the one exit that leaves *offset unmoved, so a
  // loop over descriptors has to test for that itself.
  if (avail < 2) {
    *result = Overflow();
    return false;
  }
  *offset += 2u + d[1];
  *consumed += 2u + d[1];
  // `length` keeps the declared value while `room` is what may really be read. With avail 10 and
  // d[1] = 20, the offsets advance by 22, length is 20 and room is 10, so Has(11) fails.
  v->d = d;
  v->length = d[1];
  v->room = std::min<uint32_t>(avail, 2u + d[1]);
  // Analysers that treat an empty descriptor in their own way pass empty_ends = false and test
  // v.length themselves.
  if (empty_ends && d[1] == 0) {
    EPG_LOG(7, "EIT:descriptor_length == 0\n");
    *result = 0;
    return false;
  }
  return true;
}

// A new item at the end of a chain keyed by `count` (the first item starts the chain).
template <class T>
Ref Chain(uint8_t count, Ref* head, Ref* first) {
  // Despite its name, *head follows the newest item, while *first keeps the start of the chain.
  // After items A, B and C, *first is A and *head is C, and appending needs no walk. On a failed
  // allocation both stay as they were.
  Ref r = Alloc<T>();
  if (!r) return 0;
  // The test of *head covers a chain that was dropped while its count stayed above 0, as
  // DataContentLengthError does; without it the link below would go through a zero Ref.
  if (count == 0 || *head == 0) {
    *head = r;
    *first = r;
  } else {
    g_eit.At<T>(*head)->next = r;
    *head = r;
  }
  return r;
}

// Characters copied behind the record that refers to them, from a 4-byte boundary.
Ref AlignedChars(const uint8_t* src, uint32_t n) {
  // The callers do not test the returned Ref; they look at g_eit.full after their copies.
  AdjustPointing(&g_eit.ptr);
  return CopyChars(src, n);
}

}  // namespace

// Each length byte is proven readable before it is used to find the next field. With name_length 4
// the name is d[6] to d[9], text_length is d[10] and the text starts at d[11].
int _prgArib_EitShorteventDescAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed) {
  Desc v;
  int result;
  if (!Begin(d, avail, offset, consumed, &v, &result)) return result;
  if (!v.Has(6)) return Overflow();
  const uint8_t name_length = d[5];
  // The 7 also covers the text_length byte that follows the name.
  if (!v.Has(7u + name_length)) return Overflow();
  const uint8_t text_length = d[6 + name_length];
  if (!v.Has(7u + name_length + text_length)) return Overflow();
  Ref r = Alloc<ShortEventItem>();
  if (!r) return 3;
  // This pointer is used across both copies below, so it relies on the work area staying in place
  // while more of it is handed out.
  ShortEventItem* item = g_eit.At<ShortEventItem>(r);
  std::memcpy(item->ISO_639_language_code, d + 2, 3);
  item->event_name_length = name_length;
  item->name = AlignedChars(d + 6, name_length);
  item->text_length = text_length;
  item->text = AlignedChars(d + 7 + name_length, text_length);
  if (g_eit.full) return 3;
  // Linked only after both copies have fitted, so a failure leaves the event's former short_event
  // in place. A later descriptor replaces an earlier one, although the count goes on rising.
  g_eit.Event()->short_event = r;
  Bump(&g_eit.shortevent_count);
  return 0;
}

// Records one descriptor as an item with its own list of description and text pairs. It also
// serves the descriptors fetched through an LDT linkage, which therefore join the same chain of
// the current event.
int _prgArib_EitExtendedeventDescAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed) {
  Desc v;
  int result;
  if (!Begin(d, avail, offset, consumed, &v, &result)) return result;
  EitWork& w = g_eit;
  // The count is also the index into exteventdesc_num, so this limit keeps the index within 0 to
  // 15. Begin has already advanced the offsets, so a surplus descriptor is passed over without an
  // error.
  if (w.extendedevent_count >= 16) return 0;
  if (!v.Has(7)) return Overflow();
  const uint8_t length_of_items = d[6];
  if (!v.Has(7u + length_of_items)) return Overflow();
  EitEventinfo* e = w.Event();
  Ref r = Chain<ExtendedEventItem>(w.extendedevent_count, &e->extended_event, &w.extended_event_back_up);
  if (!r) return 3;
  ExtendedEventItem* item = w.At<ExtendedEventItem>(r);
  item->descriptor_number = d[2] >> 4;
  item->last_descriptor_number = d[2] & 0x0F;
  std::memcpy(item->ISO_639_language_code, d + 3, 3);
  item->length_of_items = length_of_items;
  const uint32_t end = 7u + length_of_items;
  Ref first = 0, last = 0;
  // One turn takes one pair. With p = 7, description_length 3 and item_length 5, the item_length
  // byte is d[11], the item is d[12] to d[16] and the next pair starts at 17.
  for (uint32_t p = 7; p < end;) {
    const uint8_t description_length = d[p];
    // Equality fails too, because the item_length byte itself must lie before `end`.
    if (p + 1 + description_length >= end) return Overflow();
    const uint8_t item_length = d[p + 1 + description_length];
    // Here equality is allowed: the last item may finish exactly at the end of the loop.
    if (p + 2 + description_length + item_length > end) return Overflow();
    Ref entry = Alloc<ExtendedEntry>();
    if (!entry) return 3;
    if (last)
      w.At<ExtendedEntry>(last)->next = entry;
    else
      first = entry;
    last = entry;
    // Stored on every turn because the item is already in the event's chain; if a later pair
    // fails, the item still designates the entries read so far.
    item->entries = first;
    Bump(&w.exteventdesc_num[w.extendedevent_count]);
    ExtendedEntry* x = w.At<ExtendedEntry>(entry);
    x->item_description_length = description_length;
    x->description = AlignedChars(d + p + 1, description_length);
    x->item_length = item_length;
    x->item = AlignedChars(d + p + 2 + description_length, item_length);
    if (w.full) return 3;
    p += 2u + description_length + item_length;
  }
  item->entries = first;
  Bump(&w.extendedevent_count);
  return 0;
}

// Unlike the chained descriptors, the last content descriptor replaces the entries of earlier
// ones.
int _prgArib_EitSTContentDescAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed) {
  Desc v;
  int result;
  if (!Begin(d, avail, offset, consumed, &v, &result)) return result;
  EitWork& w = g_eit;
  EitEventinfo* e = w.Event();
  // A zero count makes the first Chain call below start a new chain rather than append to the
  // previous descriptor's entries.
  w.content_num = 0;
  int status = 0;
  // Entries are two bytes each and an odd last byte is ignored: length 5 gives entries at p = 2
  // and p = 4 only.
  for (uint32_t p = 2; p + 2 <= 2 + v.length; p += 2) {
    if (!v.Has(p + 2)) {
      // Leaves the loop instead of returning, so that the entries read before the cut are still
      // ended and published below.
      status = Overflow();
      break;
    }
    Ref r = Chain<ContentEntry>(w.content_num, &e->content, &w.content_back_up);
    if (!r) return 3;
    ContentEntry* c = w.At<ContentEntry>(r);
    c->content_nibble_level_1 = d[p] >> 4;
    c->content_nibble_level_2 = d[p] & 0x0F;
    c->user_nibble_1 = d[p + 1] >> 4;
    c->user_nibble_2 = d[p + 1] & 0x0F;
    Bump(&w.content_num);
  }
  // The event's content designates the entries of this descriptor only, none when it has none.
  if (e->content) w.At<ContentEntry>(e->content)->next = 0;
  // During the loop e->content followed the newest entry; now it is set to the first one, which
  // content_back_up kept.
  e->content = w.content_num ? w.content_back_up : 0;
  if (status) return status;
  // Counts complete descriptors, whereas content_num counts the entries of the current one.
  Bump(&w.content_count);
  return 0;
}

int _prgArib_EitSeriesDescAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed) {
  Desc v;
  int result;
  if (!Begin(d, avail, offset, consumed, &v, &result)) return result;
  // The fixed part is 8 bytes. The length is tested first because the unsigned subtraction below
  // would wrap for anything shorter.
  if (v.length < 8 || !v.Has(10)) return Overflow();
  const uint32_t name_length = v.length - 8;
  if (!v.Has(10 + name_length)) return Overflow();
  Ref r = Alloc<SeriesItem>();
  if (!r) return 3;
  SeriesItem* s = g_eit.At<SeriesItem>(r);
  s->series_id = plat::LoadBe16(d + 2);
  s->repeat_label = d[4] >> 4;
  s->program_pattern = (d[4] >> 1) & 0x07;
  s->expire_date_valid_flag = d[4] & 0x01;
  s->expire_date = plat::LoadBe16(d + 5);
  // Two 12-bit numbers share three bytes. With d[7] = 0x00, d[8] = 0x50 and d[9] = 0x0C, the
  // episode number is 5 and the last one is 12.
  s->episode_number = static_cast<uint16_t>((d[7] << 4) | (d[8] >> 4));
  s->last_episode_number = static_cast<uint16_t>(((d[8] & 0x0F) << 8) | d[9]);
  s->series_name_length = static_cast<uint8_t>(name_length);
  s->name = AlignedChars(d + 10, name_length);
  if (g_eit.full) return 3;
  g_eit.Event()->series = r;
  Bump(&g_eit.series_count);
  return 0;
}

int _prgArib_EitParentalRateDescAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed) {
  EPG_LOG(1, "\n@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@\n");
  EPG_LOG(1, "\033[31;1mGet Parental rating descriptor\033[0m\n");
  EPG_LOG(1, "\n@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@\n");
  Desc v;
  int result;
  if (!Begin(d, avail, offset, consumed, &v, &result)) return result;
  EPG_LOG(7, "total size %d\n", static_cast<int>(v.length));
  // Each rating takes 4 bytes and a remainder is ignored. A length of 1 to 3 gives count 0, and
  // still an item is chained and the message below is sent.
  const uint32_t count = v.length / 4;
  if (!v.Has(2 + 4 * count)) return Overflow();
  EitWork& w = g_eit;
  EitEventinfo* e = w.Event();
  Ref r = Chain<RatingItem>(w.ratinginfo_count, &e->parental_rating, &w.rating_back_up);
  if (!r) return 3;
  RatingItem* item = w.At<RatingItem>(r);
  item->count = static_cast<uint8_t>(count);
  EPG_LOG(6, "total number %d\n", static_cast<int>(count));
  // The ratings are kept as raw 4-byte groups, three code bytes and then the rating, and are not
  // split into fields.
  item->ratings = AlignedChars(d + 2, 4 * count);
  if (w.full) return 3;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* x = d + 2 + 4 * i;
    EPG_LOG(1, "rating:0x%x0x%x0x%x:0x%x\n", x[0], x[1], x[2], x[3]);
  }
  // Sent for each descriptor once its item is complete. A failed send is only logged and does not
  // change the result.
  if (_selArib_MessageSend(MSGTYPE_SEL_PARENTAL_START, nullptr, 0) != 0)
    EPG_LOG(1, "EIT:MessageSend fail\n");
  else
    EPG_LOG(6, "Message send success\n");
  Bump(&w.ratinginfo_count);
  return 0;
}

// Stores the group's events and other-network events as two lists of one item, and for event relay
// also copies them into g_ReliMng.
int _prgArib_EitEventgroupAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed) {
  Desc v;
  int result;
  if (!Begin(d, avail, offset, consumed, &v, &result)) return result;
  if (!v.Has(3)) return Overflow();
  EitWork& w = g_eit;
  EitEventinfo* e = w.Event();
  const uint8_t group_type = d[2] >> 4;
  const uint8_t event_count = d[2] & 0x0F;
  // The other-network loop follows the event loop.
  const uint32_t events_end = 3u + 4u * event_count;
  // Only group types 4 and 5 carry this loop, in 8-byte entries. With length 17 and event_count 2,
  // 17 - 1 - 8 = 8 bytes remain, so one entry. The length test keeps the unsigned subtraction from
  // wrapping; a length too short for its own event loop gives 0 here and then fails the check
  // below.
  const uint32_t other_count =
      (group_type == 4 || group_type == 5) && v.length >= 1 + 4u * event_count ? (v.length - 1 - 4u * event_count) / 8 : 0;
  if (!v.Has(events_end + 8 * other_count)) return Overflow();
  Ref r = Chain<EventGroupItem>(w.eventgroupdesc_num, &e->event_group, &w.event_group_back_up);
  if (!r) return 3;
  // Counted as soon as it is linked, so the next descriptor is appended behind this item even if
  // an allocation below fails.
  Bump(&w.eventgroupdesc_num);
  Bump(&e->eventgroup_num);
  EventGroupItem* item = w.At<EventGroupItem>(r);
  item->group_type = group_type;
  item->event_count = event_count;
  Ref last = 0;
  for (uint32_t i = 0; i < event_count; i++) {
    Bump(&w.eventgroup_count);
    Ref x = Alloc<EventEntry>();
    if (!x) return 3;
    if (last) w.At<EventEntry>(last)->next = x; else item->events = x;
    last = x;
    w.At<EventEntry>(x)->service_id = plat::LoadBe16(d + 3 + 4 * i);
    w.At<EventEntry>(x)->event_id = plat::LoadBe16(d + 5 + 4 * i);
  }
  last = 0;
  for (uint32_t i = 0; i < other_count; i++) {
    Bump(&w.eventgroup_count);
    Ref x = Alloc<OtherNetworkEntry>();
    if (!x) return 3;
    if (last) w.At<OtherNetworkEntry>(last)->next = x; else item->others = x;
    last = x;
    Bump(&item->other_count);
    const uint8_t* p = d + events_end + 8 * i;
    OtherNetworkEntry* o = w.At<OtherNetworkEntry>(x);
    o->original_network_id = plat::LoadBe16(p);
    o->transport_stream_id = plat::LoadBe16(p + 2);
    o->service_id = plat::LoadBe16(p + 4);
    o->event_id = plat::LoadBe16(p + 6);
  }
  // Types 2 and 4 are event relay, within the network and to another network. Values are copied,
  // not Refs, so g_ReliMng can be read without the work area.
  if (group_type == 2 || group_type == 4) {
    EPG_LOG(4, "\033[31;1mEit find Event group descriptor################\033[0m\n\n");
    g_ReliMng = EventRelayManager();
    g_ReliMng.valid = 1;
    g_ReliMng.group_type = group_type;
    g_ReliMng.event_count = event_count;
    g_ReliMng.other_count = item->other_count;
    int n = 0;
    // event_count has four bits and cannot pass 15, but a 255-byte descriptor can hold 31
    // other-network entries, so the same bound matters in the second loop.
    for (Ref x = item->events; x && n < 15; x = w.At<EventEntry>(x)->next, n++) {
      g_ReliMng.events[n].service_id = w.At<EventEntry>(x)->service_id;
      g_ReliMng.events[n].event_id = w.At<EventEntry>(x)->event_id;
    }
    n = 0;
    for (Ref x = item->others; x && n < 15; x = w.At<OtherNetworkEntry>(x)->next, n++) {
      const OtherNetworkEntry* o = w.At<OtherNetworkEntry>(x);
      g_ReliMng.others[n] = {o->original_network_id, o->transport_stream_id, o->service_id, o->event_id};
    }
    g_EventRelayFlag = 1;
  }
  return 0;
}

// Lists the services that share an event of group type 1. It returns 1 when the record has no such
// group, with *result already cleared if both pointers were given. The Refs are resolved through
// g_eit, so the record must belong to that work area.
int _prgArib_EventGroupParse(uint16_t service_id, SectionRecord* record, EventGroupInfo* result) {
  if (!record || !result) return 1;
  *result = EventGroupInfo();
  EitWork& w = g_eit;
  if (!record->EitEventinfo) return 1;
  const EitEventinfo* e = w.At<EitEventinfo>(record->EitEventinfo);
  if (!e->event_group) return 1;
  const EventGroupItem* g = w.At<EventGroupItem>(e->event_group);
  if (g->group_type != 1 || g->event_count == 0 || !g->events) return 1;
  const EventEntry* first = w.At<EventEntry>(g->events);
  EPG_LOG(4, "\033[31;1mEvent group:cursevice_id:%d,service_id:%d,event_id:%d.\033[0m\n", service_id,
          first->service_id, first->event_id);
  // With several events the asking service is itself the reference; with one event it points to
  // the reference service. Service 101 listing 101, 102 and 103 gives reference 101 and all three;
  // service 102 listing only 101 gives reference 101 and the list 101, 102.
  if (g->event_count >= 2) {
    result->reference_service_id = service_id;
    result->service_ids[result->count++] = service_id;
    for (Ref r = g->events; r; r = w.At<EventEntry>(r)->next) {
      const uint16_t sid = w.At<EventEntry>(r)->service_id;
      // The asking service already holds slot 0.
      if (sid == service_id) continue;
      // Services beyond the fifth are dropped, but the loop goes on, so each dropped one is
      // logged.
      if (result->count >= 5) {
        EPG_LOG(1, "The service number is over %d,break;\n", 5);
        continue;
      }
      result->service_ids[result->count++] = sid;
    }
  } else {
    result->reference_service_id = first->service_id;
    result->service_ids[0] = first->service_id;
    result->service_ids[1] = service_id;
    result->count = 2;
  }
  EPG_LOG(4, "common group number:%d.\n", result->count);
  EPG_LOG(4, "reference service_id:%d.\n", result->reference_service_id);
  for (int i = 0; i < result->count; i++) EPG_LOG(4, "group service ID is %d.\n", result->service_ids[i]);
  return 0;
}

// Follows a linkage to a description held in the LDT and runs the descriptors found there through
// the analysers of this event, as if the EIT had carried them. The caller's offsets advance by the
// linkage descriptor only.
int _prgArib_EitLdtDescAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed) {
  Desc v;
  int result;
  // An empty descriptor is let through so that the length test below logs it as an error; the
  // result is 0 either way.
  if (!Begin(d, avail, offset, consumed, &v, &result, false)) return result;
  EPG_LOG(7, "Get LDT descriptor, offset is %ld\n", static_cast<long>(*offset));
  if (v.length == 0 || v.length > 40) {
    EPG_LOG(1, "EIT:descriptor_length error\n");
    return 0;
  }
  if (!v.Has(11)) return Overflow();
  const uint16_t original_service_id = plat::LoadBe16(d + 2);
  const uint16_t ts_id = plat::LoadBe16(d + 4);
  const uint16_t original_network_id = plat::LoadBe16(d + 6);
  const uint16_t description_id = plat::LoadBe16(d + 8);
  const uint8_t description_type = d[10] & 0x0F;
  EPG_LOG(7, "orig_service_id is 0x%x\n", original_service_id);
  EPG_LOG(7, "description_id is 0x%x\n", description_id);
  EPG_LOG(7, "description_type is 0x%x\n", description_type);
  if (description_type != 3) {
    EPG_LOG(7, "description_type != 0x03\n");
    return 0;
  }
  EPG_LOG(2, "orig_network_id(%d):ts_id(0x%x):orig_service_id(%d):description_id(%d):description_type is 0x%x\n",
          original_network_id, ts_id, original_service_id, description_id, description_type);
  static uint8_t description[kSectionMax];  // under gSiAribEitMut
  uint32_t length = 0;
  Corv_Base_Arib_GetLdtDescription(original_service_id, description_id, description, sizeof(description), &length);
  if (length == 0) {
    EPG_LOG(7, "Can not get LDT\n");
    return 1;
  }
  // Keeps the walk inside the buffer even if the reported length is larger than it.
  length = std::min<uint32_t>(length, sizeof(description));
  EPG_LOG(7, "Get LDT data len is %ld\n", static_cast<long>(length));
  // `at` is moved by the analysers through their offset argument; `walked` only takes their
  // consumed count and is not used.
  uint32_t at = 0, walked = 0;
  while (at < length) {
    const uint32_t before = at;
    const uint8_t tag = description[at];
    if (tag == 0x4E) {
      // The result is not looked at: Begin has already moved `at` past the descriptor, so a faulty
      // one is skipped and the walk goes on.
      _prgArib_EitExtendedeventDescAnalyze(description + at, length - at, &at, &walked);
    } else if (tag == 0x50) {
      _prgArib_EitComponentDescAnalyze(description + at, length - at, &at, &walked);
    } else {
      EPG_LOG(2, "ERROR unknow descripton tag is %d\n", tag);
      // The length byte must be there before the line below reads it to skip the descriptor.
      if (length - at < 2) break;
      at += 2u + description[at + 1];
    }
    // An analyser given a single remaining byte does not move `at`, which would repeat the loop
    // forever. A full work area ends the walk as well, since nothing more could be stored.
    if (at == before || g_eit.full) break;
  }
  return 0;
}

int _prgArib_EitComponentDescAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed) {
  Desc v;
  int result;
  if (!Begin(d, avail, offset, consumed, &v, &result)) return result;
  if (v.length < 6 || !v.Has(8)) return Overflow();
  const uint8_t stream_content = d[2] & 0x0F;
  // Only video components are recorded. Other stream contents return 1 with the offsets already
  // advanced.
  if (stream_content != 1) return 1;
  const uint32_t text_length = v.length - 6;
  if (!v.Has(8 + text_length)) return Overflow();
  EitWork& w = g_eit;
  EitEventinfo* e = w.Event();
  Ref r = Chain<VideoComponentItem>(w.videocomponentdesc_num, &e->video_component, &w.video_component_back_up);
  if (!r) return 3;
  // Raised on linking, so that Chain appends next time; vcomponent_count below is raised only when
  // the text has been stored too.
  Bump(&w.videocomponentdesc_num);
  VideoComponentItem* item = w.At<VideoComponentItem>(r);
  item->stream_content = stream_content;
  item->component_type = d[3];
  item->component_tag = d[4];
  std::memcpy(item->ISO_639_language_code, d + 5, 3);
  item->text_length = static_cast<uint8_t>(text_length);
  item->text = AlignedChars(d + 8, text_length);
  if (w.full) return 3;
  Bump(&w.vcomponent_count);
  return 0;
}

int _prgArib_EitAudiocomponentAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed) {
  Desc v;
  int result;
  if (!Begin(d, avail, offset, consumed, &v, &result)) return result;
  if (v.length < 9 || !v.Has(11)) return Overflow();
  // The top bit announces a second language code at d[11] to d[13], which moves the text from
  // d[11] to d[14].
  const uint8_t multi = d[7] >> 7;
  if (multi && (v.length < 12 || !v.Has(14))) return Overflow();
  const uint32_t text_start = multi ? 14 : 11;
  // Length 20 leaves 8 text bytes from d[14] with two languages, or 11 from d[11] with one; both
  // end at d[21].
  const uint32_t text_length = v.length - (multi ? 12 : 9);
  // The text lies inside the item rather than behind it, so at most 33 bytes are copied, and only
  // those need to be readable.
  const uint32_t kept = std::min<uint32_t>(text_length, 33);
  if (!v.Has(text_start + kept)) return Overflow();
  EitWork& w = g_eit;
  EitEventinfo* e = w.Event();
  Ref r = Chain<AudioComponentItem>(w.audiocomponentdesc_num, &e->audio_component, &w.audio_component_back_up);
  if (!r) return 3;
  Bump(&w.audiocomponentdesc_num);
  EPG_LOG(2, "audiocomponentdesc_num=%d\n", w.audiocomponentdesc_num);
  AudioComponentItem* a = w.At<AudioComponentItem>(r);
  a->stream_content = d[2] & 0x0F;
  a->component_type = d[3];
  a->component_tag = d[4];
  a->stream_type = d[5];
  a->simulcast_group_tag = d[6];
  a->ES_multi_lingual_flag = multi;
  a->main_component_flag = (d[7] >> 6) & 0x01;
  a->quality_indicator = (d[7] >> 4) & 0x03;
  // The flags share d[7]: 0x5E gives one language, main component 1, quality indicator 1 and
  // sampling rate 7.
  a->sampling_rate = (d[7] >> 1) & 0x07;
  std::memcpy(a->ISO_639_language_code, d + 8, 3);
  if (multi) std::memcpy(a->ISO_639_language_code_2, d + 11, 3);
  EPG_LOG(2, "ES_multi_lingual_flag=%d\n", multi);
  EPG_LOG(2, "component_type=%d\n", a->component_type);
  EPG_LOG(2, "component_tag=%d\n", a->component_tag);
  a->text_length = static_cast<uint8_t>(text_length);
  std::memcpy(a->text, d + text_start, kept);
  Bump(&w.acomponent_count);
  EPG_LOG(2, "main_component_flag=%d,acomponent_count=%d\n\n", a->main_component_flag, w.acomponent_count);
  return 0;
}

// Builds a tree of groups, CA units and component tags. As each size depends on bytes read before
// it, p moves through the descriptor and every step is checked before it is read.
int _prgArib_EitComponentgroupDescAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed) {
  EPG_LOG(1, "_prgArib_EitComponentgroupDescAnalyze In\n");
  Desc v;
  int result;
  if (!Begin(d, avail, offset, consumed, &v, &result)) return result;
  if (!v.Has(3)) return Overflow();
  const uint8_t type = d[2] >> 5;
  const uint8_t rate_flag = (d[2] >> 4) & 0x01;
  const uint8_t num_of_group = d[2] & 0x0F;
  EPG_LOG(1, "num_of_group: %d\n", num_of_group);
  // Ends before anything is allocated, so a component group already recorded for the event stays.
  if (num_of_group == 0) return 0;
  EitWork& w = g_eit;
  Ref r = Alloc<ComponentGroupItem>();
  if (!r) return 3;
  w.At<ComponentGroupItem>(r)->component_group_type = type;
  w.At<ComponentGroupItem>(r)->total_bit_rate_flag = rate_flag;
  w.At<ComponentGroupItem>(r)->num_of_group = num_of_group;
  uint32_t p = 3;
  Ref last_group = 0;
  // One group with one CA unit of 2 tags, a bit rate and an empty text takes 1 + 3 + 1 + 1 = 6
  // bytes, moving p from 3 to 9.
  for (uint32_t g = 0; g < num_of_group; g++) {
    if (!v.Has(p + 1)) return Overflow();
    Ref gr = Alloc<GroupEntry>();
    if (!gr) return 3;
    if (last_group) w.At<GroupEntry>(last_group)->next = gr; else w.At<ComponentGroupItem>(r)->groups = gr;
    last_group = gr;
    const uint8_t units = d[p] & 0x0F;
    w.At<GroupEntry>(gr)->component_group_id = d[p] >> 4;
    w.At<GroupEntry>(gr)->num_of_CA_unit = units;
    EPG_LOG(1, "component_group_id: %d, num_of_CA_unit: %d\n", d[p] >> 4, units);
    p++;
    Ref last_unit = 0;
    for (uint32_t u = 0; u < units; u++) {
      if (!v.Has(p + 1)) return Overflow();
      const uint8_t tags = d[p] & 0x0F;
      if (!v.Has(p + 1 + tags)) return Overflow();
      Ref ur = Alloc<CaUnitEntry>();
      if (!ur) return 3;
      if (last_unit) w.At<CaUnitEntry>(last_unit)->next = ur; else w.At<GroupEntry>(gr)->units = ur;
      last_unit = ur;
      w.At<CaUnitEntry>(ur)->CA_unit_id = d[p] >> 4;
      w.At<CaUnitEntry>(ur)->num_of_component = tags;
      EPG_LOG(1, "CA_unit_id: %d, num_of_component: %d\n", d[p] >> 4, tags);
      w.At<CaUnitEntry>(ur)->tags = AlignedChars(d + p + 1, tags);
      if (w.full) return 3;
      p += 1u + tags;
    }
    // The flag stands once in the descriptor head and applies to each of its groups.
    if (rate_flag) {
      if (!v.Has(p + 1)) return Overflow();
      w.At<GroupEntry>(gr)->total_bit_rate = d[p++];
    }
    if (!v.Has(p + 1)) return Overflow();
    const uint8_t text_length = d[p++];
    if (!v.Has(p + text_length)) return Overflow();
    w.At<GroupEntry>(gr)->text_length = text_length;
    w.At<GroupEntry>(gr)->text = AlignedChars(d + p, text_length);
    if (w.full) return 3;
    p += text_length;
  }
  // The tree is attached only when complete; a failure above leaves the event's former component
  // group unchanged.
  w.Event()->component_group = r;
  Bump(&w.componentgroup_count);
  EPG_LOG(1, "_prgArib_EitComponentgroupDescAnalyze Out\n");
  return 0;
}

namespace {

// Drops the event's whole data content chain, including an item from an earlier descriptor,
// because the faulty item is already linked when the error is found. data_content_count stays, and
// Chain starts afresh on the zero head.
int DataContentLengthError() {
  EitWork& w = g_eit;
  w.Event()->data_content = 0;
  w.data_content_back_up = 0;
  EPG_LOG(3, "EIT: descriptor_length Error\n");
  return 1;
}

}  // namespace

int _prgArib_EitDatacontentDescAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed) {
  Desc v;
  int result;
  if (!Begin(d, avail, offset, consumed, &v, &result)) return result;
  if (!v.Has(6)) return Overflow();
  EitWork& w = g_eit;
  // At most two descriptors are recorded for an event; this comes before the allocation, so a
  // third one takes no space.
  if (w.data_content_count >= 2) {
    EPG_LOG(3, "EIT:data_content_count >= 2 . return Function\n");
    return 1;
  }
  const uint16_t id = plat::LoadBe16(d + 2);
  const uint32_t selector_length = d[5];
  // The 7 includes the component reference count, which lies directly behind the selector.
  if (!v.Has(7 + selector_length)) return Overflow();
  const uint32_t refs = d[6 + selector_length];
  EitEventinfo* e = w.Event();
  Ref r = Chain<DataContentItem>(w.data_content_count, &e->data_content, &w.data_content_back_up);
  if (!r) return 3;
  DataContentItem* item = w.At<DataContentItem>(r);
  item->entry_component = d[4];
  if (id == 0x0007 || id == 0x000B) {
    EPG_LOG(7, "data_component_id == 0x%x,ARIB-XML-base multimedia  coding TR-B15 \n", id);
    // The selector starts at d[6], so 10 bytes reach d[15] and cover the flag byte d[7] and the
    // content id in d[11] to d[14].
    if (selector_length >= 10 && (d[7] & 0x10)) {
      item->content_id = plat::LoadBe32(d + 11);
      item->content_id_flag = 1;
      EPG_LOG(7, "contentid=%ld\n", static_cast<long>(item->content_id));
    }
  } else {
    EPG_LOG(7, "data_component_id == 0x0008,ARIB-Subtitle & teletext coding, B14 & B15 \n");
    if (v.length <= 5 || selector_length < 1) return DataContentLengthError();
    uint8_t languages = d[6];
    EPG_LOG(7, "selector_byte.num_languages = %d\n", languages);
    if (languages > 2) {
      EPG_LOG(3, "EIT:num_languages=%d > 2. Error Data\n", languages);
      // The item keeps two languages; the length test below then uses the reduced number, so two
      // languages need 9 selector bytes.
      languages = 2;
    }
    // Each language takes 4 selector bytes after the count.
    if (1u + 4u * languages > selector_length) return DataContentLengthError();
    item->num_languages = languages;
    for (uint32_t i = 0; i < languages; i++) std::memcpy(item->languages[i], d + 7 + 4 * i, 4);
  }
  // text_length follows the selector, the component references and the language code.
  const uint32_t text_at = 10 + selector_length + refs;
  // Against the declared length this is a malformed descriptor and the chain is dropped; the next
  // test, against the readable bytes, reports a cut one.
  if (text_at >= 2 + v.length) return DataContentLengthError();
  if (!v.Has(text_at + 1)) return Overflow();
  const uint32_t text_length = std::min<uint32_t>(d[text_at], 16);
  if (!v.Has(text_at + 1 + text_length)) return Overflow();
  item->text_length = static_cast<uint8_t>(text_length);
  std::memcpy(item->text, d + text_at + 1, text_length);
  Bump(&w.data_content_count);
  item->next = 0;
  return 0;
}

int _prgArib_EitMmeDatacontentDescAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed) {
  Desc v;
  int result;
  // Empty descriptors are let through so that the repeat test comes first: after a recorded
  // descriptor even an empty one returns 1.
  if (!Begin(d, avail, offset, consumed, &v, &result, false)) return result;
  EitWork& w = g_eit;
  if (w.mme_data_content_count) {
    EPG_LOG(3, "EIT:本記述子２回目の解析。解析を行わずに終了する\n");
    return 1;
  }
  if (v.length == 0) {
    EPG_LOG(7, "EIT:descriptor_length == 0\n");
    return 0;
  }
  if (v.length <= 4) {
    EPG_LOG(3, "EIT:mme_data_content Length_Error\n");
    return 3;
  }
  if (!v.Has(6)) return Overflow();
  const uint32_t selector_length = d[5];
  const uint32_t selector_kept = std::min<uint32_t>(selector_length, 248);
  // Positions are computed from the full lengths, not the kept ones, so shortening a field does
  // not shift those after it. With selector_length 4 and 40 references, refs_at is 11 and text_at
  // is 54, though only 32 references are stored.
  const uint32_t refs_at = 7 + selector_length;  // behind the num_of_component_ref byte
  if (refs_at - 1 >= 2 + v.length) {
    EPG_LOG(3, "EIT:mme_data_content Length_Error\n");
    return 1;
  }
  if (!v.Has(refs_at)) return Overflow();
  const uint32_t refs = d[refs_at - 1];
  const uint32_t refs_kept = std::min<uint32_t>(refs, 32);
  const uint32_t text_at = refs_at + refs + 3;  // behind the ISO_639_language_code
  if (text_at >= 2 + v.length) {
    EPG_LOG(3, "EIT:mme_data_content Length_Error\n");
    return 1;
  }
  if (!v.Has(text_at + 1)) return Overflow();
  const uint32_t text_kept = std::min<uint32_t>(d[text_at], 80);
  if (!v.Has(text_at + 1 + text_kept)) return Overflow();
  // Allocated only after all length checks, so a malformed descriptor leaves no partial item
  // behind.
  Ref r = Alloc<MmeDataContentItem>();
  if (!r) return 3;
  // The item is one flat byte record with its fields at the EPG_MM offsets. The stored lengths are
  // the shortened ones and match the bytes copied.
  uint8_t* m = w.At<MmeDataContentItem>(r)->bytes;
  m[EPG_MM_ENTRY] = d[4];
  m[EPG_MM_SELECTOR_LEN] = static_cast<uint8_t>(selector_kept);
  std::memcpy(m + EPG_MM_SELECTOR, d + 6, selector_kept);
  m[EPG_MM_NUM_REF] = static_cast<uint8_t>(refs_kept);
  std::memcpy(m + EPG_MM_REFS, d + refs_at, refs_kept);
  m[EPG_MM_TEXT_LEN] = static_cast<uint8_t>(text_kept);
  std::memcpy(m + EPG_MM_TEXT, d + text_at + 1, text_kept);
  w.Event()->mme_data_content = r;
  // Works as a mark rather than a count: once set, the test at the top refuses any further
  // descriptor of this kind.
  w.mme_data_content_count = 1;
  return 0;
}

}  // namespace epg
