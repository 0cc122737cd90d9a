// The EPG engine's work area and event dispatcher: the bounded bump allocator over the caller's
// buffer, the event header analysis, and the walk of one event's descriptor loop that hands each
// descriptor to its analyser (corv_base_sec_eit_desc.cpp) and closes the event's chains.
#include <algorithm>
#include <cstring>

#include "epg_internal.h"

// Turns one broadcast event into linked records inside a single buffer supplied by the caller.
// WorkReset puts a SectionRecord at offset 0; after that AllocRaw and CopyChars advance one shared
// cursor, w.ptr, and hand out offsets instead of addresses. The event parse checks the header's
// lengths, records the event, then lets an analyser chosen by descriptor tag append items until
// the loop is walked. During the walk the chain heads point at the newest item, and CloseChains
// turns them back to the first. The state lives in g_eit, so WorkReset has to run before a parse.
pthread_mutex_t gSiAribEitMut = PTHREAD_MUTEX_INITIALIZER;

namespace epg {

EitWork g_eit;

void CountersReset() {
  EitWork& w = g_eit;
  w.shortevent_count = w.extendedevent_count = w.series_count = 0;
  w.eventgroupdesc_num = w.eventgroup_count = w.componentgroup_count = w.content_count = w.content_num = 0;
  w.vcomponent_count = w.videocomponentdesc_num = w.acomponent_count = w.audiocomponentdesc_num = 0;
  w.data_content_count = w.mme_data_content_count = w.ratinginfo_count = 0;
  std::memset(w.exteventdesc_num, 0, sizeof(w.exteventdesc_num));
}

void WorkReset(uint8_t* area, uint32_t capacity) {
  EitWork& w = g_eit;
  // Offsets and first-item records of the previous buffer mean nothing in the new one, so they are
  // dropped together.
  w = EitWork();
  w.area = area;
  w.capacity = capacity;
  std::memset(area, 0, capacity);
  w.eitinfo = 0;
  // The section record occupies offset 0, which frees the Ref value 0 to mean "none": the cursor
  // starts behind it. The area must hold at least one SectionRecord.
  new (area) SectionRecord();
  w.ptr = sizeof(SectionRecord);
}

// Rounds an offset up to a multiple of 4: 13 becomes 16, while 16 stays. The offset is aligned,
// not the address, so the caller's buffer itself has to start on a suitable boundary.
void AdjustPointing(uint32_t* ptr) {
  EPG_LOG(7, "EIT:AdjustPointing =%p\n", static_cast<void*>(g_eit.area + *ptr));
  if (*ptr % 4) {
    *ptr += 4 - *ptr % 4;
    EPG_LOG(7, "EIT:pointer Adjust\n");
    EPG_LOG(7, "EIT:AdjustPointing =%p\n", static_cast<void*>(g_eit.area + *ptr));
  }
}

Ref AllocRaw(uint32_t size) {
  EitWork& w = g_eit;
  uint32_t at = w.ptr;
  AdjustPointing(&at);
  // Alignment alone can pass the end: with a capacity of 102 and the cursor at 101, at becomes
  // 104. Testing that first keeps the subtraction from wrapping, and comparing against the
  // remainder avoids an overflow of at + size.
  if (at > w.capacity || size > w.capacity - at) {
    w.full = true;
    return 0;
  }
  w.ptr = at + size;
  // Zeroed memory gives a new record empty counts and "none" in its Refs.
  std::memset(w.area + at, 0, size);
  return at;
}

// Characters are packed without alignment, as the next AllocRaw realigns the cursor. A length of 0
// returns the current cursor, a non-zero Ref with no bytes behind it.
Ref CopyChars(const uint8_t* src, uint32_t n) {
  EitWork& w = g_eit;
  if (w.ptr > w.capacity || n > w.capacity - w.ptr) {
    w.full = true;
    return 0;
  }
  Ref at = w.ptr;
  if (n) std::memcpy(w.area + at, src, n);
  w.ptr += n;
  return at;
}

int _prgArib_EitEventAnalyze(const uint8_t* event, uint32_t* descriptors_loop_length) {
  EitWork& w = g_eit;
  w.videocomponentdesc_num = w.audiocomponentdesc_num = w.eventgroupdesc_num = 0;
  std::memset(w.exteventdesc_num, 0, sizeof(w.exteventdesc_num));
  Ref r = Alloc<EitEventinfo>();
  if (!r) return 1;
  SectionRecord* section = w.Section();
  // The previous event is looked up before the section is pointed at the new one, so that it can
  // be linked. The first event goes to event_back_up instead, which keeps the start of the list.
  EitEventinfo* previous = w.event_count ? w.Event() : nullptr;
  if (previous)
    previous->next = r;
  else
    w.event_back_up = r;
  section->EitEventinfo = r;
  EitEventinfo* e = w.At<EitEventinfo>(r);
  e->event_id = plat::LoadBe16(event);
  std::memcpy(e->start_time, event + 2, 5);
  std::memcpy(e->duration, event + 7, 3);
  // Byte 10 is shared: its top three bits are the status, its low four the upper part of the loop
  // length. Bytes 0x81 0x2C give status 4 and length 0x12C, 300.
  e->running_status = event[10] >> 5;
  *descriptors_loop_length = ((event[10] & 0x0F) << 8) | event[11];
  EPG_LOG(7, "EIT:==================event info START============================\n");
  EPG_LOG(3, "eitinfo->EitEventinfo->event_id       = 0x%x\n", e->event_id);
  EPG_LOG(3, "eitinfo->EitEventinfo->running_status = %d\n", e->running_status);
  EPG_LOG(7, "EIT:*descriptor_loop_length           = %ld\n", static_cast<long>(*descriptors_loop_length));
  EPG_LOG(7, "EIT:==================event info END============================\n");
  if (MessageEnabled(BASE_TRACE_MODULE, 2)) {
    AribDateTime t = {};
    _si_Arib_MJD_JTCtoDateTime(e->start_time, &t);
    EPG_LOG(2, "%d:%d:%d:%d\n\n", t.day, t.hour, t.min, t.sec);
  }
  e->next = 0;
  return 0;
}

namespace {

// The chain of a kind set back to its first item, the last item's next closed.
template <class T>
void CloseChain(Ref* head, Ref first) {
  // Without an item of this kind the back-up may still name one of an earlier event, so it must
  // not be copied to the head.
  if (!*head) return;
  // With items A, B and C the head stands at C; C is closed and the head returns to A.
  g_eit.At<T>(*head)->next = 0;
  *head = first;
}

void CloseChains(EitEventinfo* e) {
  EitWork& w = g_eit;
  CloseChain<AudioComponentItem>(&e->audio_component, w.audio_component_back_up);
  CloseChain<VideoComponentItem>(&e->video_component, w.video_component_back_up);
  CloseChain<EventGroupItem>(&e->event_group, w.event_group_back_up);
  CloseChain<ExtendedEventItem>(&e->extended_event, w.extended_event_back_up);
  CloseChain<DataContentItem>(&e->data_content, w.data_content_back_up);
  CloseChain<RatingItem>(&e->parental_rating, w.rating_back_up);
}

Analyser DataContentRoute(const uint8_t* d, uint32_t avail) {
  // The id and the entry byte take up bytes 2 to 4, so both the room and the declared length must
  // cover them. Null is no error here: the dispatcher then skips the descriptor.
  if (avail < 5 || d[1] < 3) return nullptr;
  const uint16_t id = plat::LoadBe16(d + 2);
  const uint8_t entry = d[4];
  if (id == 0x0007 || id == 0x0008 || id == 0x000B) return _prgArib_EitDatacontentDescAnalyze;
  if ((id == 0x000C && entry == 0x40) || (id == 0x000D && entry == 0x80)) return _prgArib_EitMmeDatacontentDescAnalyze;
  return nullptr;
}

}  // namespace

// Returns 0 when the event is parsed and 1 when it is given up. The event's length is added to
// *consumed and *position, not assigned, and a failure leaves both as they were. With a loop of 20
// bytes and descriptors that claim 23, 32 is added, not 35.
int _prgArib_EitEventDescriptorParse(const uint8_t* event, uint32_t avail, uint16_t service_id, uint8_t present,
                                     uint32_t* consumed, uint32_t* position) {
  if (!event || !consumed || !position) return 1;
  EPG_LOG(4, "\033[31;1m prsent: %d\033[0m\n", present);
  if (avail < 12) {
    EPG_LOG(1, "EIT: event header beyond the event loop\n");
    return 1;
  }
  const uint32_t loop_length = ((event[10] & 0x0F) << 8) | event[11];
  // The header check above guarantees at least 12 bytes, so the subtraction cannot wrap.
  if (loop_length > avail - 12) {
    EPG_LOG(1, "EIT: descriptor loop of %u bytes beyond the event loop\n", loop_length);
    return 1;
  }
  EitWork& w = g_eit;
  w.full = false;
  uint32_t descriptors_loop_length = 0;
  if (_prgArib_EitEventAnalyze(event, &descriptors_loop_length) != 0) {
    EPG_LOG(1, "EIT: the event does not fit in the work area\n");
    return 1;
  }
  EitEventinfo* e = w.Event();
  const uint32_t loop_end = 12 + descriptors_loop_length;
  uint32_t offset = 12, walked = 0;
  int service_index = -1;
  bool audio_table_full = false;
  while (walked < descriptors_loop_length && offset < loop_end) {
    const uint8_t* d = event + offset;
    const uint32_t room = loop_end - offset;
    const uint8_t tag = d[0];
    const uint32_t before = offset;
    Analyser analyse = nullptr;
    bool pass = false;
    switch (tag) {
      case 0x42:
        pass = true;
        break;
      case 0x4A:
      case 0x4F:
      case 0x53:
      case 0xC5:
      case 0xF7:
      // Copy control, CA contract information and content availability ride along on almost every
      // broadcast event; the guide has no use for them, but they must not cost the event.
      case 0xC1:
      case 0xCB:
      case 0xDE:
        EPG_LOG(1, "EIT: Descritpor , unhandled descriptor tag: 0x%2x\n", tag);
        pass = true;
        break;
      case 0x4D: analyse = _prgArib_EitShorteventDescAnalyze; break;
      case 0x4E: analyse = _prgArib_EitExtendedeventDescAnalyze; break;
      case 0x50: analyse = _prgArib_EitComponentDescAnalyze; break;
      case 0x54: analyse = _prgArib_EitSTContentDescAnalyze; break;
      case 0x55: analyse = _prgArib_EitParentalRateDescAnalyze; break;
      case 0xC4: analyse = _prgArib_EitAudiocomponentAnalyze; break;
      case 0xC7:
        analyse = DataContentRoute(d, room);
        if (!analyse) {
          EPG_LOG(7, "EIT:data_component_id & entry_component が指定のもの以外\n");
          pass = true;
        }
        break;
      case 0xD5: analyse = _prgArib_EitSeriesDescAnalyze; break;
      case 0xD6: analyse = _prgArib_EitEventgroupAnalyze; break;
      case 0xD9: analyse = _prgArib_EitComponentgroupDescAnalyze; break;
      case 0xDC: analyse = _prgArib_EitLdtDescAnalyze; break;
      // A tag without a case gives up the whole event, unlike the listed tags that are skipped. A
      // new tag to be tolerated needs its own case.
      default:
        EPG_LOG(1, "EIT:Descriptor Patarn N.e.c. Undefined Descriptor tag : 0x%2x\n", tag);
        return 1;
    }
    if (pass) {
      if (room < 2) {
        EPG_LOG(1, "EIT: descriptor header beyond the descriptor loop\n");
        return 1;
      }
      offset += 2u + d[1];
      walked += 2u + d[1];
    } else {
      const int result = analyse(d, room, &offset, &walked);
      // Runs while the chain head is still the audio item just recorded, hence before CloseChains,
      // and only if that item was stored completely.
      if (tag == 0xC4 && present && result == 0 && !w.full)
        AudioInfoUpdate(service_id, &service_index, &audio_table_full);
    }
    // An analyser that leaves the offset where it was would make the loop read the same descriptor
    // forever.
    if (offset == before) {
      EPG_LOG(1, "EIT: descriptor 0x%2x cannot be walked; the event is not parsed\n", tag);
      return 1;
    }
    // An allocation that failed inside an analyser shows up in this flag even when the descriptor
    // was walked, so it is tested after each one.
    if (w.full) {
      EPG_LOG(1, "EIT: the event does not fit in the work area\n");
      return 1;
    }
  }
  // A last descriptor that claims more than the loop holds does not move the next event.
  const uint32_t length = 12 + (walked < descriptors_loop_length ? walked : descriptors_loop_length);
  *consumed += length;
  *position += length;
  CloseChains(e);
  return 0;
}

}  // namespace epg
