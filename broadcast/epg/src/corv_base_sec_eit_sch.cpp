// The schedule walks: a service's stored 3-hour segment fetched once, then one event parsed and
// copied per call, for television services and for data services, with the base library's
// wrappers that fix the network.
#include <cstring>

#include "epg_internal.h"
#include "epg_neighbours.h"

namespace epg {
namespace {

// Position of a walk between its calls.
struct SchParseCursor {
  // Identifies the walk: a continuing call must pass this same pointer. Null means that no walk
  // can be continued.
  uint8_t* storage;
  uint32_t PhyChanNo;
  int16_t day;
  // Counted from 1 to 8, one for each three hours of the day.
  int16_t segment;
  int8_t type;
  int16_t table_id;
  // Index of the current section's slot in myeit.
  uint16_t sectionNum;
  // Byte position of the next event within its section; the first event lies at 14.
  uint32_t offset;
  // Bytes of the event loop already parsed. Zero means the section has yet to be analysed, which
  // is how the next call knows to move to a new one.
  uint32_t loop_consumed;
  uint32_t section_length;
  uint32_t section_count;
};

// Each kind has its own position, but both walks read their sections from myeit. One walk must
// therefore be finished before the other kind is started.
SchParseCursor g_tv_cursor, g_data_cursor;

// The sections of the segment being walked, one a slot (under gSiAribEitMut).
uint8_t myeit[SI_EIT_SLOTS * kSectionMax];

// Selects the cursor, the accepted service types, the trace texts and the flag passed to the
// header writer.
enum class Walk { kTelevision, kData };

// Clears the fields a continuing call is checked against. With storage null, such a call is
// refused until a new walk has delivered an event.
void ClearIdentity(SchParseCursor* c) {
  c->storage = nullptr;
  c->PhyChanNo = 0;
  c->day = 0;
  c->segment = 0;
  c->type = 0;
  c->table_id = 0;
}

// The service's type through the selection manager: 0 with it, 1 when unknown to the lookup.
int ServiceType(uint32_t network, uint16_t PhyChanNo, uint16_t service_id, uint16_t* type, bool* known) {
  *known = true;
  // This lookup reports success as true, so its answer is turned round to match the 0 for success
  // used here.
  if (network == 0) return _selArib_GetServiceType(static_cast<uint8_t>(PhyChanNo), service_id, type) ? 1 : 0;
  AribSatServiceSummary summary = {};
  if (Corv_Arib_Sat_GetServiceIDInfo(network, &summary, service_id) != 0) return 1;
  // The lookup answers 0 whether or not a service matched: an unknown id is not of either kind.
  *known = summary.serviceid == service_id && service_id != 0;
  *type = summary.servicetype;
  return 0;
}

int StoreFetch(uint32_t network, uint16_t PhyChanNo, uint16_t service_id, int day, int segment, int table_id,
               uint8_t* slots, uint32_t* count) {
  if (network == 0) return Corv_Si_Arib_GetEitData(PhyChanNo, service_id, day, segment, table_id, slots, count);
  // Network 0 is terrestrial, 1 is BS, and every other value goes to the CS store.
  if (network == 1) return Corv_Si_Arib_GetBSEitData(PhyChanNo, service_id, day, segment, table_id, slots, count);
  return Corv_Si_Arib_GetCSEitData(PhyChanNo, service_id, day, segment, table_id, slots, count);
}
// Fetching goes through this pointer so that SetSectionFetch can put another source in place of
// the stores.
SectionFetch g_fetch = StoreFetch;

int Fetch(uint32_t network, uint16_t PhyChanNo, uint16_t service_id, int16_t day, int16_t segment, int16_t table_id,
          uint32_t* count) {
  // Without clearing, slots the new fetch does not fill would still hold sections of the previous
  // segment. The count goes in as the number of slots and comes back as the number of sections.
  std::memset(myeit, 0, sizeof(myeit));
  *count = SI_EIT_SLOTS;
  return g_fetch(network, PhyChanNo, service_id, day, segment, table_id, myeit, count);
}

int ServiceParse(Walk kind, uint8_t* APP_eitStorage, uint16_t PhyChanNo, uint16_t service_id, int16_t day,
                 int16_t g_time, int8_t type, uint8_t* continue_flag, uint8_t* SchEventInfo, uint32_t network) {
  // A walk starts with continue_flag 0 and is repeated with the same arguments while the flag
  // comes back as 1. Each successful call delivers one event.
  SchParseCursor& c = kind == Walk::kTelevision ? g_tv_cursor : g_data_cursor;
  if (kind == Walk::kTelevision) {
    EPG_LOG_FN(7, "_prgArib_EitTVServiceParse", "EIT:TV_Arib_GetEitTVService START*------------\n");
    EPG_LOG_FN(7, "_prgArib_EitTVServiceParse", "Service_Id[%d], day[%d], g_time[%d], type[%d],\n", service_id, day,
               g_time, type);
  } else {
    EPG_LOG_FN(3, "_prgArib_EitDataServiceParse", "START eit data,PhyChanNo=%d,sid=0x%x!\n", PhyChanNo, service_id);
  }
  if (!continue_flag || !SchEventInfo || *continue_flag > 1) return EPG_SCH_BAD_ARGUMENT;
  const bool first = *continue_flag == 0;
  if (first) {
    // This happens before the arguments are checked, so even a refused first call ends the earlier
    // walk of this kind.
    ClearIdentity(&c);
    c.offset = c.loop_consumed = c.sectionNum = 0;
    if (!APP_eitStorage) {
      EPG_LOG(3, "argment [APP_eitStorage] is NULL. function failed.\n");
      return 1;
    }
    if (day < 1 || day > 8) {
      EPG_LOG(3, "argment [day] is unjust value. function failed.\n");
      return EPG_SCH_BAD_ARGUMENT;
    }
    // The cast folds both bounds into one test, since a negative hour such as -1 becomes 65535.
    if (static_cast<uint16_t>(g_time) > 23) {
      EPG_LOG(3, "argment [g_time] is unjust value. function failed.\n");
      return EPG_SCH_BAD_ARGUMENT;
    }
    // Rounds down to the start of the segment, so 14 becomes 12.
    if (g_time % 3) {
      g_time = static_cast<int16_t>(g_time - g_time % 3);
      EPG_LOG(7, "argment [g_time] is adjust value.\n [g_time] is %d.\n", g_time);
    }
    if (type != 1 && type != 2) {
      EPG_LOG(3, "argment [type] is unknown.function failed.\n");
      return EPG_SCH_BAD_ARGUMENT;
    }
    // Types 1 and 2 select the basic and extended schedule tables, each covering four days. Type 2
    // on day 6 gives 0x59.
    c.table_id = static_cast<int16_t>((type == 1 ? 0x50 : 0x58) + (day >= 5 ? 1 : 0));
  } else {
    // Hours are compared by segment, so a walk started with 12 may be continued with 14: both give
    // segment 5.
    const int16_t segment = static_cast<int16_t>((g_time - g_time % 3) / 3 + 1);
    const char* error = nullptr;
    if (APP_eitStorage != c.storage || !c.storage)
      error = "argment [APP_eitStorage] is NULL. function failed.\n";
    else if (PhyChanNo != c.PhyChanNo)
      error = "argment [PhyChanNo] is unjust value. function failed.\n";
    else if (day != c.day)
      error = "argment [day] is unjust value. function failed.\n";
    else if (segment != c.segment)
      error = "argment [g_time] is unjust value. function failed.\n";
    else if (type != c.type)
      error = "argment [type] is unjust value. function failed.\n";
    if (error) {
      EPG_LOG(3, "%s", error);
      return EPG_SCH_BAD_ARGUMENT;
    }
  }
  // Integer division makes this agree with the check above whether or not the hour was rounded.
  const int16_t segment = static_cast<int16_t>(g_time / 3 + 1);
  if (c.sectionNum >= SI_EIT_SLOTS) {
    EPG_LOG(3, "sectionNum > 8.\n");
    return 1;
  }

  pthread_mutex_lock(&gSiAribEitMut);
  int result = 1;
  // The loop body runs once. It lets each failure break out to the single unlock below, with
  // result still 1 unless it was changed.
  do {
    // The work area is shared scratch, emptied on each call so that it holds the items of one
    // event.
    WorkReset(ScheduleWorkArea(), kWorkAreaSize);
    if (first) {
      uint16_t service_type = 0;
      bool known = true;
      if (ServiceType(network, PhyChanNo, service_id, &service_type, &known) != 0) {
        EPG_LOG(3, "EIT:Get service_type is Fault.\n");
        break;
      }
      EPG_LOG(7, "EIT:service_type: 0x%x\n", service_type);
      // An id the satellite lookup did not match counts as neither kind, whatever type came back
      // with it.
      const bool of_kind = known && (kind == Walk::kTelevision ? service_type == 0x01 || service_type == 0xA5
                                                               : service_type == 0xC0);
      if (!of_kind) {
        if (kind == Walk::kTelevision)
          EPG_LOG(3, "EIT:service_type is 0x%x. this PhyChan is not TVService\n", service_type);
        else
          EPG_LOG(3, "EIT:service_type is 0x%x. this PhyChan is not Data Service\n", service_type);
        result = EPG_SCH_NOT_OF_KIND;
        break;
      }
      uint32_t count = 0;
      if (Fetch(network, PhyChanNo, service_id, day, segment, c.table_id, &count) != 0) break;
      // Clamped because the count later bounds the index into myeit.
      c.section_count = count < SI_EIT_SLOTS ? count : SI_EIT_SLOTS;
      if (c.section_count == 0) {
        if (kind == Walk::kTelevision)
          EPG_LOG(3, "EIT:GET EIT[sch] data is nothing, serviceid=0x%x\n", service_id);
        else
          EPG_LOG(3, "EIT:GET EIT[sch] data is nothing\n");
        break;
      }
    }
    // The section of the next event.
    bool ended = false, failed = false;
    if (c.loop_consumed == 0) {
      for (;;) {
        c.offset = 0;
        c.section_length = 0;
        if (c.sectionNum >= SI_EIT_SLOTS) {
          EPG_LOG(3, "sectionNum > 8.\n");
          failed = true;
          break;
        }
        if (_prgArib_EitSectionAnalyze(myeit + c.sectionNum * kSectionMax, kSectionMax, &c.section_length) != 0) {
          EPG_LOG(3, "EIT:parse fail============\n");
          failed = true;
          break;
        }
        // The length counts 11 bytes before the event loop and 4 of CRC, and an event header needs
        // 12. So 27 is the shortest section with room for an event, and shorter ones are skipped.
        if (c.section_length >= 15 + 12) {
          c.offset = 14;
          break;
        }
        // Running out of sections here means that the remaining ones were empty, which is reported
        // as no event rather than as a failure.
        if (++c.sectionNum >= c.section_count) {
          ended = true;
          break;
        }
      }
    }
    if (failed) break;
    if (ended) {
      *continue_flag = 0;
      // Zeroes the first four bytes of the header, so the caller does not read values from the
      // previous event.
      std::memset(SchEventInfo, 0, 4);
      ClearIdentity(&c);
      if (kind == Walk::kTelevision) EPG_LOG(3, "EIT:parse fail==22\n");
      result = EPG_SCH_NO_EVENT;
      break;
    }
    // One event.
    CountersReset();
    const uint8_t* section = myeit + c.sectionNum * kSectionMax;
    // Leaves out the bytes around the loop: a section length of 100 gives a loop of 85.
    const uint32_t loop_length = c.section_length - 15;
    // The parser gets what is left of the loop, for example 45 bytes after 40 of 85. It receives
    // both positions by address, and the steps below rely on them having moved past the event.
    if (_prgArib_EitEventDescriptorParse(section + c.offset, loop_length - c.loop_consumed, service_id, 0,
                                         &c.loop_consumed, &c.offset) != 0) {
      EPG_LOG(1, "Parse eit descriptor failed!!\n");
      break;
    }
    g_eit.event_count++;
    // Fewer than an event header's bytes left end the section's loop.
    if (c.loop_consumed + 12 > loop_length) {
      // With 80 of 85 bytes consumed no further header fits, so the next call begins at the next
      // section. The zero here is what triggers its analysis.
      c.loop_consumed = 0;
      c.offset = 0;
      c.sectionNum++;
    }
    if (c.sectionNum < c.section_count) {
      *continue_flag = 1;
      // The identity is stored once an event has been parsed. A flag of 1 promises another section
      // or more of this one, not another event: the next call may still end with EPG_SCH_NO_EVENT.
      c.storage = APP_eitStorage;
      c.PhyChanNo = PhyChanNo;
      c.day = day;
      c.segment = segment;
      c.type = type;
    } else {
      *continue_flag = 0;
      // This was the last event, so a further continuing call is refused.
      ClearIdentity(&c);
    }
    FlatSizes sizes;
    FlatMeasure(g_eit.Section(), &sizes);
    // The cursor has already moved on, so an event that is too large gives 1 with nothing copied,
    // and a continuing call goes on to the one after it.
    if (sizes.total > EPG_STORAGE_SIZE) {
      EPG_LOG(1, "EIT: the event's %u bytes of items exceed the storage area\n", sizes.total);
      break;
    }
    // Terrestrial events get 0 in place of the channel number; satellite ones carry the value
    // passed in.
    FlatWriteHeader(SchEventInfo, network == 0 ? 0 : PhyChanNo, service_id, sizes, kind == Walk::kTelevision);
    // The caller's storage must hold EPG_STORAGE_SIZE bytes, the same limit tested above.
    _prgArib_EitSchDatacopy(APP_eitStorage, EPG_STORAGE_SIZE);
    result = 0;
  } while (false);
  pthread_mutex_unlock(&gSiAribEitMut);
  return result;
}

}  // namespace

// Passing null restores the built-in stores.
void SetSectionFetch(SectionFetch fetch) { g_fetch = fetch ? fetch : StoreFetch; }

void ForgetWalks() {
  // A zeroed cursor has null storage, so calls that try to continue either walk are refused and
  // must start again.
  g_tv_cursor = SchParseCursor();
  g_data_cursor = SchParseCursor();
}

}  // namespace epg

using epg::ServiceParse;
using epg::Walk;

int _prgArib_EitTVServiceParse(uint8_t* APP_eitStorage, uint16_t PhyChanNo, uint16_t service_id, int16_t day,
                               int16_t g_time, int8_t type, uint8_t* continue_flag, uint8_t* SchEventInfo,
                               uint32_t network) {
  return ServiceParse(Walk::kTelevision, APP_eitStorage, PhyChanNo, service_id, day, g_time, type, continue_flag,
                      SchEventInfo, network);
}

int _prgArib_EitDataServiceParse(uint8_t* APP_eitStorage, uint16_t PhyChanNo, uint16_t service_id, int16_t day,
                                 int16_t g_time, int8_t type, uint8_t* continue_flag, uint8_t* SchEventInfo,
                                 uint32_t network) {
  return ServiceParse(Walk::kData, APP_eitStorage, PhyChanNo, service_id, day, g_time, type, continue_flag,
                      SchEventInfo, network);
}

int Corv_Base_EitTVServiceParse(uint8_t* storage, uint32_t PhyChanNo, uint16_t service_id, int16_t day,
                                int16_t g_time, int8_t type, uint8_t* continue_flag, uint8_t* header) {
  // The channel number is cut to 8 bits, and the final 0 selects the terrestrial network.
  return _prgArib_EitTVServiceParse(storage, static_cast<uint8_t>(PhyChanNo), service_id, day, g_time, type,
                                    continue_flag, header, 0);
}
int Corv_Base_BSEitTVServiceParse(uint8_t* storage, uint32_t ts_id, uint16_t service_id, int16_t day,
                                  int16_t g_time, int8_t type, uint8_t* continue_flag, uint8_t* header) {
  // For satellite the transport stream id, cut to 16 bits, takes the place of the channel number.
  // Here 1 selects BS; the CS wrappers pass 2.
  return _prgArib_EitTVServiceParse(storage, static_cast<uint16_t>(ts_id), service_id, day, g_time, type,
                                    continue_flag, header, 1);
}
int Corv_Base_CSEitTVServiceParse(uint8_t* storage, uint32_t ts_id, uint16_t service_id, int16_t day,
                                  int16_t g_time, int8_t type, uint8_t* continue_flag, uint8_t* header) {
  return _prgArib_EitTVServiceParse(storage, static_cast<uint16_t>(ts_id), service_id, day, g_time, type,
                                    continue_flag, header, 2);
}
int Corv_Base_EitDataServiceParse(uint8_t* storage, uint32_t PhyChanNo, uint16_t service_id, int16_t day,
                                  int16_t g_time, int8_t type, uint8_t* continue_flag, uint8_t* header) {
  return _prgArib_EitDataServiceParse(storage, static_cast<uint8_t>(PhyChanNo), service_id, day, g_time, type,
                                      continue_flag, header, 0);
}
int Corv_Base_BSEitDataServiceParse(uint8_t* storage, uint32_t ts_id, uint16_t service_id, int16_t day,
                                    int16_t g_time, int8_t type, uint8_t* continue_flag, uint8_t* header) {
  return _prgArib_EitDataServiceParse(storage, static_cast<uint16_t>(ts_id), service_id, day, g_time, type,
                                      continue_flag, header, 1);
}
int Corv_Base_CSEitDataServiceParse(uint8_t* storage, uint32_t ts_id, uint16_t service_id, int16_t day,
                                    int16_t g_time, int8_t type, uint8_t* continue_flag, uint8_t* header) {
  return _prgArib_EitDataServiceParse(storage, static_cast<uint16_t>(ts_id), service_id, day, g_time, type,
                                      continue_flag, header, 2);
}
