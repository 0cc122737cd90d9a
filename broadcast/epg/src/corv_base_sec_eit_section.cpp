// EIT section headers into the work area's section records, and the single-event parse: the
// stored section that carries one event, that event parsed and copied into the caller's storage.
#include <cstring>

#include "epg_internal.h"
#include "platform/bytes.h"

namespace epg {

namespace {
// Looks up one event by its key and hands it to the caller as flat items with a header. The stored
// section is fetched into EventParseSection, its header is analysed into a section record in
// SchParseData, the wanted event is parsed into the same area, and the result is measured before
// the copy. These steps share g_eit, whose offsets refer to SchParseData, so WorkReset has to come
// first and gSiAribEitMut is held until the copy is done.
uint8_t SchParseData[kWorkAreaSize];  // the work area of the schedule walks and the single-event parse
uint8_t EventParseSection[kSectionMax];
}  // namespace

uint8_t* ScheduleWorkArea() { return SchParseData; }

// The header goes into the current record or, when next_section is set, into the record at that
// offset, which then becomes current. section_length is written even when the result is 1.
int _prgArib_EitSectionAnalyze(const uint8_t* section, uint32_t size, uint32_t* section_length) {
  EitWork& w = g_eit;
  AdjustPointing(&w.ptr);
  const uint32_t saved_info = w.eitinfo, saved_ptr = w.ptr;
  const Ref next = w.Section()->next_section;
  if (next) {
    // The first comparison keeps the subtraction from wrapping. With a capacity of 8192, offset
    // 8168 just fits the 24-byte record and 8172 does not.
    if (next > w.capacity || w.capacity - next < sizeof(SectionRecord)) {
      EPG_LOG(1, "EIT: no room for the next section record\n");
      return 1;
    }
    w.eitinfo = next;
    w.ptr = next + sizeof(SectionRecord);
  }
  SectionRecord* rec = w.Section();
  plat::ByteReader r(section, section ? size : 0);
  const uint8_t table_id = r.U8();
  // 0xB01F gives syntax 1 and length 31.
  const uint16_t flags_length = r.U16();
  const uint8_t syntax = flags_length >> 15;
  const uint32_t length = flags_length & 0x0FFF;
  rec->service_id = r.U16();
  const uint8_t version = r.U8();
  rec->version_number = (version >> 1) & 0x1F;
  const uint8_t current_next = version & 0x01;
  rec->section_number = r.U8();
  rec->last_section_number = r.U8();
  rec->transport_stream_id = r.U16();
  rec->original_network_id = r.U16();
  rec->next_section = 0;
  *section_length = length;
  EPG_LOG(7, "============EIT Section header Info START===============\n");
  EPG_LOG(7, "table_id=0x%x section_length=%u service_id=0x%x version=%d section=%d/%d ts_id=0x%x onid=0x%x\n", table_id,
          length, rec->service_id, rec->version_number, rec->section_number, rec->last_section_number,
          rec->transport_stream_id, rec->original_network_id);
  EPG_LOG(7, "============EIT Section header Info END================\n");
  const char* error = nullptr;
  int level = 3;
  if (!r.ok() || (section && 3u + length > size)) {
    error = "EIT:section_length check ERROR!\n";
    level = 1;
  } else if (syntax != 1) {
    error = "EIT:section_syntax_indicator ERROR!\n";
  } else if (current_next != 1) {
    error = "EIT:current_next_indicator ERROR!\n";
  } else if (rec->last_section_number < rec->section_number) {
    error = "EIT:section_number check ERROR!\n";
  } else if (length < 15 || length > 4093) {
    // The 11 header bytes behind the length field and 4 CRC bytes make 15 without any event, and
    // ParseEventOfSection subtracts that 15 unsigned. 4093 plus the first 3 bytes fills
    // kSectionMax.
    error = "EIT:section_length check ERROR!\n";
    level = 1;
  }
  if (!error) return 0;
  EPG_LOG(level, "%s", error);
  // The registers moved only if a link was followed. Fields already written to the record are not
  // undone.
  if (next) {
    w.eitinfo = saved_info;
    w.ptr = saved_ptr;
  }
  return 1;
}

int ParseEventOfSection(const uint8_t* section, uint32_t section_length, uint16_t wanted, uint16_t service_id,
                        bool* found) {
  *found = false;
  // A section_length of 45 leaves 30 loop bytes at offsets 14 to 43, with the CRC behind them. A
  // value below 15 would wrap, so the section must have passed the header analysis.
  const uint32_t loop_length = section_length - 15;
  uint32_t offset = 14, walked = 0;
  while (walked < loop_length) {
    const uint32_t avail = loop_length - walked;
    if (avail < 12) break;
    const uint8_t* event = section + offset;
    const uint16_t event_id = plat::LoadBe16(event);
    if (event_id == wanted) {
      if (_prgArib_EitEventDescriptorParse(event, avail, service_id, 0, &walked, &offset) != 0) {
        EPG_LOG(1, "Parse eit descriptor failed!!\n");
        return 1;
      }
      g_eit.event_count++;
      *found = true;
      return 0;
    }
    // The length is at least 12, so the walk advances even over an event without descriptors.
    // Bytes 0x81 0x05 give 261 descriptor bytes, 273 in all.
    const uint32_t length = 12u + (((event[10] & 0x0F) << 8) | event[11]);
    walked += length;
    offset += length;
    EPG_LOG(7, "skip eventid=%d, descriptor_loop_length=%ld\n", event_id, static_cast<long>(length - 12));
  }
  return 0;
}

}  // namespace epg

using namespace epg;

// Failures under the lock leave by break with result still 1, so they all reach the unlock.
int _prgArib_EitEventParse(EitEventKey key, uint8_t* APP_eitStorage, uint8_t* header, int8_t type) {
  if (!header) return 1;
  pthread_mutex_lock(&gSiAribEitMut);
  std::memset(header, 0, EPG_EVENT_HEADER_SIZE);
  WorkReset(SchParseData, sizeof(SchParseData));
  int result = 1;
  do {
    if (!APP_eitStorage) {
      EPG_LOG(3, "argment [APP_eitStorage] is NULL. function failed.\n");
      break;
    }
    std::memset(APP_eitStorage, 0, EPG_STORAGE_SIZE);
    SiSEvent event = {};
    event.original_network_id = key.orignetwork_id;
    event.transport_stream_id = key.ts_id;
    event.service_id = key.service_id;
    event.event_id = key.event_id;
    event.kind = static_cast<uint8_t>(type);
    uint32_t size = 0;
    if (Corv_Si_Arib_GetEitSection(event, EventParseSection, &size) != 0 || size > sizeof(EventParseSection)) {
      EPG_LOG(3, "EIT:get section data fail============\n");
      break;
    }
    uint32_t section_length = 0;
    if (_prgArib_EitSectionAnalyze(EventParseSection, size, &section_length) != 0) {
      EPG_LOG(3, "EIT:parse fail============\n");
      break;
    }
    const SectionRecord* rec = g_eit.Section();
    EPG_LOG(7, "service_id=0x%x ts_id=0x%x onid=0x%x\n", rec->service_id, rec->transport_stream_id,
            rec->original_network_id);
    bool found = false;
    if (ParseEventOfSection(EventParseSection, section_length, key.event_id, key.service_id, &found) != 0) break;
    FlatSizes sizes;
    // If the section does not carry the event, there is no event record: the sizes are 0 and the
    // call still succeeds, with found left unread.
    FlatMeasure(g_eit.Section(), &sizes);
    // This comes before the header is written, so an oversized event leaves both header and
    // storage zeroed.
    if (sizes.total > EPG_STORAGE_SIZE) {
      EPG_LOG(1, "EIT: the event's %u bytes of items exceed the storage area\n", sizes.total);
      break;
    }
    FlatWriteHeader(header, key.ts_id, key.service_id, sizes);
    _prgArib_EitSchDatacopy(APP_eitStorage, EPG_STORAGE_SIZE);
    result = 0;
  } while (false);
  pthread_mutex_unlock(&gSiAribEitMut);
  return result;
}

int Corv_Base_EitEventParse(EitEventKey key, uint8_t* APP_eitStorage, uint8_t* header, int8_t type) {
  // key is passed by value, so the caller's record is not changed.
  std::memset(key.rest + 6, 0, 2);  // the key record's last halfword
  return _prgArib_EitEventParse(key, APP_eitStorage, header, type);
}
