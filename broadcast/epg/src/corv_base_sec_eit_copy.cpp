// The flat copy: one parsed event of the work area written into the caller's storage as the flat
// item records of its kinds, field by field in the host's byte order, and the EpgEvent header that
// describes them. The per-kind rules serve the schedule copy and the present/following copy alike.
#include <algorithm>
#include <cstring>

#include "epg_internal.h"
#include "platform/bytes.h"

// Flattens one parsed event from linked work-area records into fixed-size items in the caller's
// storage. FlatMeasure counts the items of each kind and adds up their sizes from this table,
// which is indexed by kind. FlatCopyEvent refuses storage below that sum, then lays the items end
// to end in kind order, each through an ItemWriter bounded to its own item, and FlatWriteHeader
// writes the same counts and sizes. Measuring and copying must agree on which items exist, so a
// new kind needs a change in both and here. The event's chains must be closed first.
const uint32_t kEpgItemSize[EPG_KIND_COUNT] = {
    EPG_EVENT_INFO_SIZE,      EPG_SHORT_EVENT_SIZE, EPG_EXTENDED_EVENT_SIZE, EPG_SERIES_SIZE,
    EPG_EVENT_GROUP_SIZE,     EPG_COMPONENT_GROUP_SIZE, EPG_CONTENT_SIZE,    EPG_VIDEO_COMPONENT_SIZE,
    EPG_AUDIO_COMPONENT_SIZE, 0,                    0,                       EPG_DATA_CONTENT_SIZE,
    EPG_MME_DATA_CONTENT_SIZE, EPG_PARENTAL_RATING_SIZE};

namespace epg {
namespace {

// The service id of the last section record that carried one (continuation calls of a walk do not
// analyse the section header again).
uint16_t g_remembered_service_id;

// Writes fields of one item, never past its end; bytes not written keep what the area held.
class ItemWriter {
 public:
  // The writer keeps no position, only the item's start and size, so passing it by value is cheap
  // and copies write to the same item.
  ItemWriter(uint8_t* item, uint32_t size) : item_(item), size_(size) {}
  void U8(uint32_t at, uint8_t v) { Put(at, &v, 1); }
  void U16(uint32_t at, uint16_t v) { Put(at, &v, 2); }  // host order
  void U32(uint32_t at, uint32_t v) { Put(at, &v, 4); }
  void Bytes(uint32_t at, const void* p, uint32_t n) { Put(at, p, n); }
  // Characters of the work area.
  void Chars(uint32_t at, Ref r, uint32_t n) {
    // Ref 0 means no text; without the test the section record at the start of the area would be
    // copied as characters.
    if (n && r) Put(at, g_eit.area + r, n);
  }

 private:
  void Put(uint32_t at, const void* p, uint32_t n) {
    // Offsets beyond the item are dropped here, which also keeps size_ - at from wrapping.
    if (at > size_) return;
    plat::ByteWriter w(item_ + at, size_ - at);
    w.Bytes(p, n);
  }
  uint8_t* item_;
  uint32_t size_;
};

template <class T>
uint32_t ChainLength(Ref r) {
  // Follows next until it is 0, so the chain must have been set back to its first item; before
  // that the count would start at the newest one.
  uint32_t n = 0;
  for (; r; r = g_eit.At<T>(r)->next) n++;
  return n;
}

// Start time and duration keep their broadcast encoding. The service id is passed in because it
// belongs to the section, not to the event.
void CopyEventInfo(ItemWriter w, const EitEventinfo* e, uint16_t service_id) {
  EPG_LOG(7, "EIT:Copy Event info\n");
  w.U16(EPG_EI_SERVICE_ID, service_id);
  w.U16(EPG_EI_EVENT_ID, e->event_id);
  w.Bytes(EPG_EI_START_TIME, e->start_time, 5);
  w.Bytes(EPG_EI_DURATION, e->duration, 3);
}

void CopyShortEvent(ItemWriter w, const ShortEventItem* s) {
  EPG_LOG(7, "EIT:Copy ShorteventDesc info\n");
  // The clipped length is both stored and used for the copy, so the length byte matches the
  // characters present: a name of 120 bytes is stored as 96. The limits count bytes, not
  // characters. The other text fields below follow the same pattern with their own limits.
  const uint8_t name = std::min<uint8_t>(s->event_name_length, 96);
  const uint8_t text = std::min<uint8_t>(s->text_length, 192);
  w.U8(EPG_SE_NAME_LEN, name);
  w.Chars(EPG_SE_NAME, s->name, name);
  w.U8(EPG_SE_TEXT_LEN, text);
  w.Chars(EPG_SE_TEXT, s->text, text);
}

// Entries packed from byte 3 as broadcast; a position p counts from byte 3, a length byte at 3+p.
void CopyExtendedEvent(ItemWriter w, const ExtendedEventItem* x) {
  EPG_LOG(7, "EIT:Copy extended_eventDesc info\n");
  w.U8(EPG_EE_NUMBER, x->descriptor_number);
  w.U8(EPG_EE_LAST_NUMBER, x->last_descriptor_number);
  w.U8(EPG_EE_LENGTH_OF_ITEMS, x->length_of_items);
  // Without entries the item holds just the two descriptor numbers and the length.
  if (x->length_of_items == 0 || !x->entries) return;
  uint32_t p = 0;
  Ref r = x->entries;
  const ExtendedEntry* e = g_eit.At<ExtendedEntry>(r);
  // The length byte of the first description is written ahead of the loop; for later entries the
  // end of the loop does it, so each pass starts with that byte already in place.
  w.U8(EPG_EE_ITEMS + p, e->item_description_length);
  if (e->item_description_length >= 250) {
    EPG_LOG(1, "extension event descriptor overflow\n");
    return;
  }
  // With a description of 4 bytes and an item of 10, the length bytes go to p = 0 and p = 5, the
  // characters to 1 to 4 and 6 to 15, and the next entry starts at p = 16.
  for (;;) {
    w.Chars(EPG_EE_ITEMS + p + 1, e->description, e->item_description_length);
    p += 1u + e->item_description_length;
    if (p >= 250) {
      EPG_LOG(2, "extension event descriptor overflow\n");
      return;
    }
    w.U8(EPG_EE_ITEMS + p, e->item_length);
    // The last character lands at p + item_length, which must stay below 250: at p = 100 an item
    // of 149 bytes still fits, while one of 150 ends the copy.
    if (p + e->item_length >= 250) {
      EPG_LOG(2, "extension event descriptor overflow\n");
      return;
    }
    w.Chars(EPG_EE_ITEMS + p + 1, e->item, e->item_length);
    p += 1u + e->item_length;
    r = e->next;
    // Two ends are possible, the declared length being reached or the chain running out, and
    // whichever comes first stops the copy.
    if (p >= x->length_of_items || !r) return;
    if (p >= 250) {
      EPG_LOG(2, "extension event descriptor overflow\n");
      return;
    }
    e = g_eit.At<ExtendedEntry>(r);
    w.U8(EPG_EE_ITEMS + p, e->item_description_length);
    if (p + e->item_description_length >= 250) {
      EPG_LOG(1, "extension event descriptor overflow\n");
      return;
    }
  }
}

// Numbers and flags are copied as parsed, and the name is clipped to 48 bytes.
void CopySeries(ItemWriter w, const SeriesItem* s) {
  EPG_LOG(7, "EIT:Copy seriesDesc info\n");
  w.U16(EPG_SR_SERIES_ID, s->series_id);
  w.U16(EPG_SR_EXPIRE_DATE, s->expire_date);
  w.U16(EPG_SR_EPISODE, s->episode_number);
  w.U16(EPG_SR_LAST_EPISODE, s->last_episode_number);
  w.U8(EPG_SR_REPEAT_LABEL, s->repeat_label);
  w.U8(EPG_SR_PROGRAM_PATTERN, s->program_pattern);
  w.U8(EPG_SR_EXPIRE_VALID, s->expire_date_valid_flag);
  const uint8_t name = std::min<uint8_t>(s->series_name_length, 48);
  w.U8(EPG_SR_NAME_LEN, name);
  w.Chars(EPG_SR_NAME, s->name, name);
}

// Types 4 and 5 take their entries from the other-network chain. Types 1 to 3 take the event
// chain, and with any_type_takes_events set so does every remaining type; without it those get no
// entries.
void CopyEventGroup(ItemWriter w, const EventGroupItem* g, bool any_type_takes_events) {
  EPG_LOG(7, "EIT:Copy event_groupDesc info\n");
  w.U8(EPG_EG_TYPE, g->group_type);
  // This is the sum of both parsed counts, taken before the entry limit is applied.
  w.U8(EPG_EG_COUNT, static_cast<uint8_t>(g->event_count + g->other_count));
  uint32_t n = 0;
  // Writes one 8-byte entry and returns false once the item is full, which ends the loops below.
  // The third entry, n = 2, starts 16 bytes after the first.
  auto entry = [&](uint16_t onid, uint16_t tsid, uint16_t sid, uint16_t eid) {
    if (n >= EPG_EG_MAX_ENTRIES) return false;
    const uint32_t at = EPG_EG_ENTRIES + 8 * n++;
    w.U16(at, onid);
    w.U16(at + 2, tsid);
    w.U16(at + 4, sid);
    w.U16(at + 6, eid);
    return true;
  };
  bool fits = true;
  if (g->group_type == 4 || g->group_type == 5) {
    for (Ref r = g->others; r && fits; r = g_eit.At<OtherNetworkEntry>(r)->next) {
      const OtherNetworkEntry* o = g_eit.At<OtherNetworkEntry>(r);
      fits = entry(o->original_network_id, o->transport_stream_id, o->service_id, o->event_id);
    }
  } else if (any_type_takes_events || (g->group_type >= 1 && g->group_type <= 3)) {
    // Entries of this chain have no network or stream id, so those two fields are written as 0.
    for (Ref r = g->events; r && fits; r = g_eit.At<EventEntry>(r)->next)
      fits = entry(0, 0, g_eit.At<EventEntry>(r)->service_id, g_eit.At<EventEntry>(r)->event_id);
  }
  if (!fits) EPG_LOG(2, "Overflow of max eventgroup event\n");
}

void CopyComponentGroup(ItemWriter w, const ComponentGroupItem* c) {
  EPG_LOG(7, "EIT:Copy component_groupDesc info\n");
  w.U8(EPG_CG_TYPE, c->component_group_type);
  w.U8(EPG_CG_RATE_FLAG, c->total_bit_rate_flag);
  w.U8(EPG_CG_NUM_OF_GROUP, c->num_of_group);
  uint32_t g = 0;
  for (Ref r = c->groups; r; r = g_eit.At<GroupEntry>(r)->next, g++) {
    // The item has room for three groups, and each group for two CA units; what goes beyond is
    // logged and dropped.
    if (g >= 3) {
      EPG_LOG(2, "Overflow of max eventgroup event\n");
      break;
    }
    const GroupEntry* ge = g_eit.At<GroupEntry>(r);
    const uint32_t at = EPG_CG_GROUPS + EPG_CG_GROUP_SIZE * g;
    w.U8(at, ge->component_group_id);
    w.U8(at + 1, ge->num_of_CA_unit);
    w.U8(at + 2, ge->total_bit_rate);
    const uint8_t text = std::min<uint8_t>(ge->text_length, 16);
    w.U8(at + 3, text);
    w.Chars(at + 4, ge->text, text);
    uint32_t u = 0;
    for (Ref ur = ge->units; ur; ur = g_eit.At<CaUnitEntry>(ur)->next, u++) {
      if (u >= 2) {
        EPG_LOG(2, "Overflow of max eventgroup event\n");
        break;
      }
      const CaUnitEntry* unit = g_eit.At<CaUnitEntry>(ur);
      // Units are nested in their group: the second unit of the first group starts at
      // EPG_CG_GROUPS + EPG_CG_UNITS + EPG_CG_UNIT_SIZE.
      const uint32_t uat = at + EPG_CG_UNITS + EPG_CG_UNIT_SIZE * u;
      w.U8(uat, unit->CA_unit_id);
      w.U8(uat + 1, unit->num_of_component);
      // The tags are bytes in the work area, one per component, copied up to 15.
      w.Chars(uat + 2, unit->tags, std::min<uint8_t>(unit->num_of_component, 15));
    }
  }
}

void CopyContent(ItemWriter w, Ref first, uint8_t count) {
  EPG_LOG(7, "EIT:Copy contentDesc info\n");
  EPG_LOG(7, "EIT:content_cnt[%d] = %d\n", 0, count);
  w.U8(EPG_CT_COUNT, count);
  uint32_t n = 0;
  // The caller's count bounds the walk together with the end of the chain, so a longer chain gives
  // no more entries than the count byte announces.
  for (Ref r = first; r && n < count; r = g_eit.At<ContentEntry>(r)->next, n++) {
    if (n >= EPG_CT_MAX_ENTRIES) {
      EPG_LOG(2, "buffer Overflow\n");
      break;
    }
    const ContentEntry* c = g_eit.At<ContentEntry>(r);
    const uint8_t entry[4] = {c->content_nibble_level_1, c->content_nibble_level_2, c->user_nibble_1,
                              c->user_nibble_2};
    w.Bytes(EPG_CT_ENTRIES + 4 * n, entry, 4);
  }
}

void CopyVideo(ItemWriter w, const VideoComponentItem* v) {
  EPG_LOG(7, "EIT:Copy video_componentDesc info\n");
  w.U8(EPG_VC_TYPE, v->component_type);
  w.U8(EPG_VC_TAG, v->component_tag);
  const uint8_t text = std::min<uint8_t>(v->text_length, 16);
  w.U8(EPG_VC_TEXT_LEN, text);
  w.Chars(EPG_VC_TEXT, v->text, text);
}

// Both language codes are copied whatever the multi-lingual flag says; the reader needs the flag
// to know whether the second one counts.
void CopyAudio(ItemWriter w, const AudioComponentItem* a) {
  EPG_LOG(7, "EIT:Copy audio_componentDesc info\n");
  w.U8(EPG_AC_TYPE, a->component_type);
  w.U8(EPG_AC_TAG, a->component_tag);
  w.U8(EPG_AC_MULTI_LINGUAL, a->ES_multi_lingual_flag);
  w.U8(EPG_AC_MAIN, a->main_component_flag);
  w.U8(EPG_AC_QUALITY, a->quality_indicator);
  w.U8(EPG_AC_SAMPLING, a->sampling_rate);
  w.Bytes(EPG_AC_LANG, a->ISO_639_language_code, 3);
  w.Bytes(EPG_AC_LANG2, a->ISO_639_language_code_2, 3);
  const uint8_t text = std::min<uint8_t>(a->text_length, 33);
  w.U8(EPG_AC_TEXT_LEN, text);
  // Audio text lies inside the parsed record itself, unlike the video text, which is a Ref into
  // the work area. Data content text below is inline as well.
  w.Bytes(EPG_AC_TEXT, a->text, text);
}

void CopyDataContent(ItemWriter w, const DataContentItem* d) {
  EPG_LOG(7, "EIT:Copy Data_contentDesc info\n");
  w.U8(EPG_DC_ID_FLAG, d->content_id_flag);
  w.U32(EPG_DC_CONTENT_ID, d->content_id);
  w.U8(EPG_DC_ENTRY, d->entry_component);
  w.U8(EPG_DC_NUM_LANGUAGES, d->num_languages);
  w.Bytes(EPG_DC_LANGUAGES, d->languages, 8);
  const uint8_t text = std::min<uint8_t>(d->text_length, 16);
  w.U8(EPG_DC_TEXT_LEN, text);
  w.Bytes(EPG_DC_TEXT, d->text, text);
}

// The parsed record already has the layout of the flat item, so the same offsets serve for reading
// and writing. Selector, references and text are copied separately, so that each length can be
// clipped to its field.
void CopyMme(ItemWriter w, const MmeDataContentItem* m) {
  EPG_LOG(7, "EIT:Copy MME_Data_contentDesc info\n");
  const uint8_t* b = m->bytes;
  w.U8(EPG_MM_ENTRY, b[EPG_MM_ENTRY]);
  const uint8_t selector = std::min<uint8_t>(b[EPG_MM_SELECTOR_LEN], 248);
  w.U8(EPG_MM_SELECTOR_LEN, selector);
  w.Bytes(EPG_MM_SELECTOR, b + EPG_MM_SELECTOR, selector);
  const uint8_t refs = std::min<uint8_t>(b[EPG_MM_NUM_REF], 32);
  w.U8(EPG_MM_NUM_REF, refs);
  w.Bytes(EPG_MM_REFS, b + EPG_MM_REFS, refs);
  const uint8_t text = std::min<uint8_t>(b[EPG_MM_TEXT_LEN], 80);
  w.U8(EPG_MM_TEXT_LEN, text);
  w.Bytes(EPG_MM_TEXT, b + EPG_MM_TEXT, text);
}

void CopyRating(ItemWriter w, const RatingItem* r) {
  EPG_LOG(7, "EIT:Copy parental rating info\n");
  const uint8_t count = std::min<uint8_t>(r->count, 16);
  w.U8(EPG_PR_COUNT, count);
  // A rating takes four bytes, so three ratings copy 12 and the limit of 16 copies 64.
  w.Chars(EPG_PR_ENTRIES, r->ratings, 4u * count);
}

}  // namespace

// A missing record or one without an event leaves all sizes at 0.
void FlatMeasure(const SectionRecord* record, FlatSizes* sizes) {
  *sizes = FlatSizes();
  if (!record || !record->EitEventinfo) return;
  const EitEventinfo* e = g_eit.At<EitEventinfo>(record->EitEventinfo);
  uint32_t* n = sizes->count;
  n[EPG_KIND_EVENT_INFO] = 1;
  n[EPG_KIND_SHORT_EVENT] = e->short_event ? 1 : 0;
  n[EPG_KIND_EXTENDED_EVENT] = ChainLength<ExtendedEventItem>(e->extended_event);
  n[EPG_KIND_SERIES] = e->series ? 1 : 0;
  n[EPG_KIND_EVENT_GROUP] = ChainLength<EventGroupItem>(e->event_group);
  n[EPG_KIND_COMPONENT_GROUP] = e->component_group ? 1 : 0;
  // However many content entries there are, they share one item, as CopyContent packs them
  // together.
  n[EPG_KIND_CONTENT] = e->content ? 1 : 0;
  n[EPG_KIND_VIDEO_COMPONENT] = ChainLength<VideoComponentItem>(e->video_component);
  n[EPG_KIND_AUDIO_COMPONENT] = ChainLength<AudioComponentItem>(e->audio_component);
  n[EPG_KIND_DATA_CONTENT] = ChainLength<DataContentItem>(e->data_content);
  n[EPG_KIND_MME_DATA_CONTENT] = e->mme_data_content ? 1 : 0;
  n[EPG_KIND_PARENTAL_RATING] = ChainLength<RatingItem>(e->parental_rating);
  // Kinds with size 0 in the table add nothing. Two audio components add twice
  // EPG_AUDIO_COMPONENT_SIZE.
  for (int k = 0; k < EPG_KIND_COUNT; k++) sizes->total += n[k] * kEpgItemSize[k];
}

// With write_ids false the two ids already in the header stay, while the pairs and the total are
// rewritten.
void FlatWriteHeader(uint8_t* header, uint16_t ts_id, uint16_t service_id, const FlatSizes& sizes, bool write_ids) {
  ItemWriter w(header, EPG_EVENT_HEADER_SIZE);
  if (write_ids) {
    w.U16(EPG_HDR_TSID, ts_id);
    w.U16(EPG_HDR_SERVICE_ID, service_id);
  }
  for (int k = 0; k < EPG_KIND_COUNT; k++) {
    w.U8(EPG_HDR_PAIR_NUM(k), static_cast<uint8_t>(sizes.count[k]));
    // The three bytes behind the one-byte count are zeroed, so nothing old remains there when the
    // header is reused.
    w.Bytes(EPG_HDR_PAIR_NUM(k) + 1, "\0\0\0", 3);
    w.U32(EPG_HDR_PAIR_SIZE(k), sizes.count[k] * kEpgItemSize[k]);
    EPG_LOG(7, "EpgEvent pair %d: data_num =%u size=%u\n", k, sizes.count[k], sizes.count[k] * kEpgItemSize[k]);
  }
  w.U32(EPG_HDR_TOTAL_SIZE, sizes.total);
  EPG_LOG(7, "EpgEvent.total_size=%ld\n", static_cast<long>(sizes.total));
}

// Returns 1 and writes nothing when the storage is missing or too small. The record must carry an
// event, which _prgArib_EitSchEventcopy tests before it calls.
int FlatCopyEvent(uint8_t* area, uint32_t capacity, const SectionRecord* record, const FlatCopyRules& rules) {
  FlatSizes sizes;
  FlatMeasure(record, &sizes);
  if (!area || sizes.total > capacity) {
    EPG_LOG(1, "EIT: the event's %u bytes of items exceed the storage of %u bytes\n", sizes.total, capacity);
    return 1;
  }
  const EitEventinfo* e = g_eit.At<EitEventinfo>(record->EitEventinfo);
  uint32_t at = 0;
  // Hands out a writer for the next item and moves on by that kind's full size, even if the item
  // is only partly filled. The items therefore start where the sizes in the header say, and the
  // last ends at sizes.total.
  auto item = [&](int kind) {
    ItemWriter w(area + at, kEpgItemSize[kind]);
    at += kEpgItemSize[kind];
    return w;
  };
  CopyEventInfo(item(EPG_KIND_EVENT_INFO), e, rules.service_id);
  if (e->short_event) CopyShortEvent(item(EPG_KIND_SHORT_EVENT), g_eit.At<ShortEventItem>(e->short_event));
  // Repeatable kinds follow the same chains that FlatMeasure counted, which is why the capacity
  // check covers them.
  for (Ref r = e->extended_event; r; r = g_eit.At<ExtendedEventItem>(r)->next)
    CopyExtendedEvent(item(EPG_KIND_EXTENDED_EVENT), g_eit.At<ExtendedEventItem>(r));
  if (e->series) CopySeries(item(EPG_KIND_SERIES), g_eit.At<SeriesItem>(e->series));
  for (Ref r = e->event_group; r; r = g_eit.At<EventGroupItem>(r)->next)
    CopyEventGroup(item(EPG_KIND_EVENT_GROUP), g_eit.At<EventGroupItem>(r), rules.any_group_type_takes_events);
  if (e->component_group)
    CopyComponentGroup(item(EPG_KIND_COMPONENT_GROUP), g_eit.At<ComponentGroupItem>(e->component_group));
  if (e->content) CopyContent(item(EPG_KIND_CONTENT), e->content, rules.content_count);
  for (Ref r = e->video_component; r; r = g_eit.At<VideoComponentItem>(r)->next)
    CopyVideo(item(EPG_KIND_VIDEO_COMPONENT), g_eit.At<VideoComponentItem>(r));
  for (Ref r = e->audio_component; r; r = g_eit.At<AudioComponentItem>(r)->next)
    CopyAudio(item(EPG_KIND_AUDIO_COMPONENT), g_eit.At<AudioComponentItem>(r));
  for (Ref r = e->data_content; r; r = g_eit.At<DataContentItem>(r)->next)
    CopyDataContent(item(EPG_KIND_DATA_CONTENT), g_eit.At<DataContentItem>(r));
  if (e->mme_data_content) CopyMme(item(EPG_KIND_MME_DATA_CONTENT), g_eit.At<MmeDataContentItem>(e->mme_data_content));
  for (Ref r = e->parental_rating; r; r = g_eit.At<RatingItem>(r)->next)
    CopyRating(item(EPG_KIND_PARENTAL_RATING), g_eit.At<RatingItem>(r));
  return 0;
}

// Writes a single component group item outside a full event copy; the storage must hold
// EPG_COMPONENT_GROUP_SIZE bytes, as no capacity is passed.
void FlatCopyComponentGroup(uint8_t* item, const ComponentGroupItem* group) {
  CopyComponentGroup(ItemWriter(item, EPG_COMPONENT_GROUP_SIZE), group);
}

// A record without an event counts as success: 0 is returned and the area is not touched.
int _prgArib_EitSchEventcopy(uint8_t* area, uint32_t capacity, SectionRecord* record) {
  EPG_LOG(7, "=================_prgArib_EitSchEventcopy START===============\n");
  if (!record->EitEventinfo) {
    EPG_LOG(3, "=================this section don't have event information===============\n");
    EPG_LOG(3, "=================_prgArib_EitSchEventcopy END===============\n");
    return 0;
  }
  // An id of 0 means that this call did not analyse the section header. If one call brings 0x0400
  // and the next brings 0, the second event is still written with 0x0400.
  if (record->service_id) g_remembered_service_id = record->service_id;
  // Schedule events: the service the walk last saw, the entries of the last content descriptor,
  // and the event entries of every group type that has no other-network loop.
  const FlatCopyRules rules = {g_remembered_service_id, g_eit.content_num, true};
  const int result = FlatCopyEvent(area, capacity, record, rules);
  EPG_LOG(7, "=================_prgArib_EitSchEventcopy END===============\n");
  return result;
}

int _prgArib_EitSchDatacopy(uint8_t* area, uint32_t capacity) {
  // Offset 0 is where WorkReset placed the section record.
  const int result = _prgArib_EitSchEventcopy(area, capacity, g_eit.At<SectionRecord>(0));
  if (result == 0) EPG_LOG(7, "EIT:_prgArib_EitSchEventcopy is Success\n");
  return result;
}

// Until a record with an id comes along again, schedule events are then written with service id 0.
void ForgetRememberedServiceId() { g_remembered_service_id = 0; }

}  // namespace epg
