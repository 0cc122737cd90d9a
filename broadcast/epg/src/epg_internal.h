// Inside the EPG engine: logging, the work area (records linked by 32-bit offsets), the module
// state the parsers share under gSiAribEitMut, and the entry points the engine's files call of
// each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "Utility.h"
#include "corv_epg.h"
#include "platform/bytes.h"

// ------------------------------------------------------------------ logging

// "file:%s [%d] func:%s\t" naming the engine's module, then the text, under the broadcast stack's
// trace module.
#define EPG_LOG_FN(level, func, ...)                                                   \
  do {                                                                                 \
    if (MessageEnabled(BASE_TRACE_MODULE, (level))) {                                  \
      MessageModule(BASE_TRACE_MODULE);                                                \
      MessageLevelInfo(level);                                                         \
      Message("file:%s [%d] func:%s\t", "src/corv_base_sec_eit", __LINE__, (func));    \
      Message(__VA_ARGS__);                                                            \
      MessageFlush();                                                                  \
    }                                                                                  \
  } while (0)
#define EPG_LOG(level, ...) EPG_LOG_FN(level, __func__, __VA_ARGS__)

namespace epg {

// ------------------------------------------------------------------ work-area records

// A reference into the work area: the byte offset of a record, 0 for none (offset 0 always holds
// the first section record, which nothing refers to).
using Ref = uint32_t;

constexpr uint32_t kWorkAreaSize = 8192;  // SchParseData
constexpr uint32_t kSectionMax = 4096;    // 3 header bytes and a section_length of at most 4093

// Section record: the header of one section of the work area.
struct SectionRecord {
  uint16_t service_id;
  uint8_t version_number;
  uint16_t section_number;
  uint16_t last_section_number;
  uint32_t transport_stream_id;
  uint32_t original_network_id;
  Ref EitEventinfo;  // current event record
  Ref next_section;  // where the next section's record goes
};
static_assert(sizeof(SectionRecord) == 24, "section record size");

struct EitEventinfo {
  uint16_t event_id;
  uint8_t start_time[5];
  uint8_t duration[3];
  uint8_t running_status;
  Ref short_event;
  Ref extended_event;
  Ref series;
  uint8_t eventgroup_num;
  Ref event_group;
  Ref component_group;
  Ref content;
  Ref video_component;
  Ref audio_component;
  Ref data_content;
  Ref mme_data_content;
  Ref parental_rating;
  Ref next;
  uint8_t reserved[32];  // the record keeps the set's size
};
static_assert(sizeof(EitEventinfo) == 96, "event record size");

struct ShortEventItem {
  uint8_t ISO_639_language_code[3];
  uint8_t event_name_length;
  Ref name;
  uint8_t text_length;
  Ref text;
};
struct ExtendedEntry {
  uint8_t item_description_length;
  Ref description;
  uint8_t item_length;
  Ref item;
  Ref next;
};
struct ExtendedEventItem {
  uint8_t descriptor_number;
  uint8_t last_descriptor_number;
  uint8_t ISO_639_language_code[3];
  uint8_t length_of_items;
  Ref entries;
  Ref next;
};
struct SeriesItem {
  uint16_t series_id;
  uint8_t repeat_label;
  uint8_t program_pattern;
  uint8_t expire_date_valid_flag;
  uint16_t expire_date;
  uint16_t episode_number;
  uint16_t last_episode_number;
  uint8_t series_name_length;
  Ref name;
};
struct EventEntry {
  uint16_t service_id;
  uint16_t event_id;
  Ref next;
};
struct OtherNetworkEntry {
  uint16_t original_network_id;
  uint16_t transport_stream_id;
  uint16_t service_id;
  uint16_t event_id;
  Ref next;
};
struct EventGroupItem {
  uint8_t group_type;
  uint8_t event_count;
  uint8_t other_count;
  Ref events;
  Ref others;
  Ref next;
};
struct CaUnitEntry {
  uint8_t CA_unit_id;
  uint8_t num_of_component;
  Ref tags;
  Ref next;
};
struct GroupEntry {
  uint8_t component_group_id;
  uint8_t num_of_CA_unit;
  Ref units;
  uint8_t total_bit_rate;
  uint8_t text_length;
  Ref text;
  Ref next;
};
struct ComponentGroupItem {
  uint8_t component_group_type;
  uint8_t total_bit_rate_flag;
  uint8_t num_of_group;
  Ref groups;
};
struct ContentEntry {
  uint8_t content_nibble_level_1;
  uint8_t content_nibble_level_2;
  uint8_t user_nibble_1;
  uint8_t user_nibble_2;
  Ref next;
};
struct VideoComponentItem {
  uint8_t stream_content;
  uint8_t component_type;
  uint8_t component_tag;
  uint8_t ISO_639_language_code[3];
  uint8_t text_length;
  Ref text;
  Ref next;
};
struct AudioComponentItem {
  uint8_t stream_content;
  uint8_t component_type;
  uint8_t component_tag;
  uint8_t stream_type;
  uint8_t simulcast_group_tag;
  uint8_t ES_multi_lingual_flag;
  uint8_t main_component_flag;
  uint8_t quality_indicator;
  uint8_t sampling_rate;
  uint8_t ISO_639_language_code[3];
  uint8_t ISO_639_language_code_2[3];
  uint8_t text_length;  // the descriptor's full text length
  uint8_t text[33];
  Ref next;
};
struct DataContentItem {
  uint8_t content_id_flag;
  uint32_t content_id;
  uint8_t entry_component;
  uint8_t num_languages;
  uint8_t languages[2][4];
  uint8_t text_length;
  uint8_t text[16];
  Ref next;
};
// Laid out as its caller-area item (EPG_MM_* offsets).
struct MmeDataContentItem {
  uint8_t bytes[EPG_MME_DATA_CONTENT_SIZE];
};
struct RatingItem {
  uint8_t count;
  Ref ratings;  // count entries of 4 bytes: country_code, rating
  Ref next;
};

// ------------------------------------------------------------------ module state

// The parser counters, first-item registers and work area; meaningful only under gSiAribEitMut
// between a parser's reset and the filling of its header.
struct EitWork {
  uint8_t* area = nullptr;  // EitStorageArea
  uint32_t capacity = 0;
  uint32_t ptr = 0;       // EitStorage_ptr, an offset into the area
  uint32_t eitinfo = 0;   // offset of the current section record
  bool full = false;      // an allocation of the current event was refused

  uint8_t event_count = 0, shortevent_count = 0, extendedevent_count = 0, series_count = 0;
  uint8_t eventgroupdesc_num = 0, eventgroup_count = 0, componentgroup_count = 0, content_count = 0;
  uint8_t content_num = 0, vcomponent_count = 0, videocomponentdesc_num = 0, acomponent_count = 0;
  uint8_t audiocomponentdesc_num = 0, data_content_count = 0, mme_data_content_count = 0, ratinginfo_count = 0;
  uint8_t exteventdesc_num[16] = {};

  Ref event_back_up = 0, extended_event_back_up = 0, event_group_back_up = 0, content_back_up = 0;
  Ref video_component_back_up = 0, audio_component_back_up = 0, data_content_back_up = 0, rating_back_up = 0;

  template <class T>
  T* At(Ref r) {
    return reinterpret_cast<T*>(area + r);
  }
  SectionRecord* Section() { return At<SectionRecord>(eitinfo); }
  // The current event record, or null.
  EitEventinfo* Event() {
    Ref r = Section()->EitEventinfo;
    return r ? At<EitEventinfo>(r) : nullptr;
  }
};
extern EitWork g_eit;

// Points the work area at a buffer: cleared, the section record at its start, the write position
// behind it. Resets every counter and first-item register.
void WorkReset(uint8_t* area, uint32_t capacity);
// Resets the descriptor counters of one event's header (event_count stays).
void CountersReset();
// Rounds the write position up to a multiple of 4.
void AdjustPointing(uint32_t* ptr);
// A new zeroed record at the next multiple of 4, or 0 (and the event marked full) when it does not
// fit in the area.
Ref AllocRaw(uint32_t size);
template <class T>
Ref Alloc() {
  Ref r = AllocRaw(sizeof(T));
  if (r) new (g_eit.area + r) T();
  return r;
}
// Copies n characters to the write position, unaligned; the reference, or 0 when they do not fit.
Ref CopyChars(const uint8_t* src, uint32_t n);

// ------------------------------------------------------------------ the dispatcher and analysers

// One event of a section: `event` is its first byte and `avail` the bytes from there to the end
// of the section's event loop. 0 with consumed and position advanced by the event's length (12
// plus its descriptor loop); 1 (nothing advanced) for a missing argument, an event header outside the loop, an
// undefined descriptor, a descriptor that cannot be walked or an event that does not fit in the
// work area.
int _prgArib_EitEventDescriptorParse(const uint8_t* event, uint32_t avail, uint16_t service_id, uint8_t present,
                                     uint32_t* consumed, uint32_t* position);
// The 12-byte event header: a new event record, linked; the descriptor loop length. 0, or 1 when
// the record does not fit.
int _prgArib_EitEventAnalyze(const uint8_t* event, uint32_t* descriptors_loop_length);

// Analysers: (descriptor, bytes from it to the end of the loop, descriptor offset, consumed).
// 0 handled, 3 refused by a bound check, 1 for the refusals each names.
using Analyser = int (*)(const uint8_t* descriptor, uint32_t avail, uint32_t* offset, uint32_t* consumed);
int _prgArib_EitShorteventDescAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed);
int _prgArib_EitExtendedeventDescAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed);
int _prgArib_EitSTContentDescAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed);
int _prgArib_EitSeriesDescAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed);
int _prgArib_EitParentalRateDescAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed);
int _prgArib_EitEventgroupAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed);
int _prgArib_EitLdtDescAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed);
int _prgArib_EitComponentDescAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed);
int _prgArib_EitAudiocomponentAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed);
int _prgArib_EitComponentgroupDescAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed);
int _prgArib_EitDatacontentDescAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed);
int _prgArib_EitMmeDatacontentDescAnalyze(const uint8_t* d, uint32_t avail, uint32_t* offset, uint32_t* consumed);

// The event relay manager the event group analyser fills for relay groups.
struct EventRelayManager {
  uint8_t valid;
  uint8_t group_type;
  uint8_t event_count;
  uint8_t other_count;
  struct {
    uint16_t service_id, event_id;
  } events[15];
  struct {
    uint16_t original_network_id, transport_stream_id, service_id, event_id;
  } others[15];
};
extern EventRelayManager g_ReliMng;
extern uint8_t g_EventRelayFlag;

// The services of an event's common-event group.
struct EventGroupInfo {
  uint16_t reference_service_id;
  uint16_t service_ids[5];
  uint8_t count;
};
// 0 when the current event of `record` belongs to a common-event group (type 1): `result` lists
// its services, the own one first; 1 otherwise.
int _prgArib_EventGroupParse(uint16_t service_id, SectionRecord* record, EventGroupInfo* result);

// The audio information update after an audio component descriptor of a present event;
// `service_index` is the dispatch's entry, -1 at its start.
void AudioInfoUpdate(uint16_t service_id, int* service_index, bool* table_full);

// ------------------------------------------------------------------ sections and the copy

// Analyses a section's header into the current section record (or the one next_section links).
// `size` is the bytes of the buffer that hold the section. 0, or 1 with the record rolled back.
int _prgArib_EitSectionAnalyze(const uint8_t* section, uint32_t size, uint32_t* section_length);

// The flat items of the current event, the header's pairs, their total: what the copy writes.
struct FlatSizes {
  uint32_t count[EPG_KIND_COUNT];
  uint32_t total;
};
// The pairs of the event that `record` designates (all 0 without an event).
void FlatMeasure(const SectionRecord* record, FlatSizes* sizes);
// Writes the header: identifiers, pairs, total_size.
void FlatWriteHeader(uint8_t* header, uint16_t ts_id, uint16_t service_id, const FlatSizes& sizes,
                     bool write_ids = true);
// The per-kind flat-item writer, shared by the schedule copy and the present/following copy: the
// event of `record` as flat items from the area's first byte, never more than `capacity` bytes (1
// with nothing written when its items exceed it). What the two copies take differently:
struct FlatCopyRules {
  uint16_t service_id;                // the event_info item's service
  uint8_t content_count;              // the content item's count byte
  bool any_group_type_takes_events;   // event groups of types other than 1 to 5 list their events
};
int FlatCopyEvent(uint8_t* area, uint32_t capacity, const SectionRecord* record, const FlatCopyRules& rules);
// The component group's 184-byte flat item (bytes not written keep what the item held).
void FlatCopyComponentGroup(uint8_t* item, const ComponentGroupItem* group);
// The schedule copy of the work area's section record: 0 (also without an event), or 1 when the
// items would exceed `capacity`.
int _prgArib_EitSchEventcopy(uint8_t* area, uint32_t capacity, SectionRecord* record);
int _prgArib_EitSchDatacopy(uint8_t* area, uint32_t capacity);

// The work area of the schedule walks and the single-event parse (kWorkAreaSize bytes).
uint8_t* ScheduleWorkArea();
// The event `wanted` of an analysed section parsed into the work area (found false when the
// section does not carry it). 0, or 1 when its descriptors could not be parsed.
int ParseEventOfSection(const uint8_t* section, uint32_t section_length, uint16_t wanted, uint16_t service_id,
                        bool* found);

// Where the walks take a segment's sections from: the SI library's EIT store, or (for the fuzz
// target) a source of its own; null goes back to the store.
using SectionFetch = int (*)(uint32_t network, uint16_t chan, uint16_t service_id, int day, int segment,
                             int table_id, uint8_t* slots, uint32_t* count);
void SetSectionFetch(SectionFetch fetch);

// Forget the copy's remembered service id and the walks' cursors (start-up state).
void ForgetRememberedServiceId();
void ForgetWalks();

}  // namespace epg
