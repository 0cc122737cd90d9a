// Questions about the programme on air, answered from the current service's present event in the
// present/following store: is it relayed to another service (and on air now), which parental
// ratings does it carry, and the multi-view groups of its component group descriptor matched to the
// current PMT's components.
#include <cstdio>
#include <cstring>

#include "epg_collect.h"
#include "epg_neighbours.h"
#include "epg_pf.h"

// Each question resolves the current service id and original network to a slot of the store, then
// reads the present event through a SlotView while gSiAribEitMut is held. Relay targets go into
// the shared g_CurrentReliMng and are announced by a message, while ratings are flattened straight
// into the caller's record. Multi-view takes two stages: _prgArib_EitMV_GetMVGroupContent builds a
// table, and the stepping and by-index readers copy records out of it afterwards. That build takes
// the event, PMT and table mutexes one after another, not nested. _prgAirb_EitTuneInitData empties
// both the relay record and the table.
uint8_t g_Current_isMVEvent;

namespace epg {
namespace {

constexpr uint32_t kMvGroups = 3;
// Caps the PMT snapshot taken for the join, so a component listed after the 32nd cannot be matched
// to a group.
constexpr uint32_t kMvComponents = 32;

// The multi-view group table: built on the selection task, handed out on the application's
// threads; gMVMut keeps a step from seeing a half-built table.
pthread_mutex_t gMVMut = PTHREAD_MUTEX_INITIALIZER;
// The four bytes before the groups plus three group records of 708 bytes make the 2128 bytes
// asserted below.
struct MvTable {
  uint8_t group_count;
  uint8_t valid;
  // The service the table was built for. Readers compare it with the current service, so a table
  // left from another service is refused.
  uint16_t service_id;
  // In a record, byte 0 is the component count and the PMT component records start at byte 4, one
  // per tag position.
  uint8_t groups[kMvGroups][EPG_MV_GROUP_RECORD_SIZE];
};
MvTable g_MVGroupContent;
// The group handed out last by the stepping reader. A fresh table sets it to 0, so the first step
// delivers group 1 when there is more than one group.
uint32_t g_MVGroupIndex;
static_assert(sizeof(MvTable) == 2128, "multi-view table size");

// Starts from 0, so that is the network callers get if the selection manager writes nothing.
uint32_t CurrentOriginalNetwork() {
  uint32_t network = 0;
  _selArib_GetOrginalNetwork(&network);
  return network;
}

// The present event's slot of the current service under gSiAribEitMut, or null (traced).
PfSlot* CurrentSlot(uint16_t service_id, uint32_t network) {
  const PfStore* store = PfStoreOfOriginal(network);
  if (!store) {
    EPG_LOG(2, "what network=%d for EIT[p/f] update ignore.\n", network);
    return nullptr;
  }
  // The slot pointer leads into the shared store, so callers keep the mutex until they have
  // finished with it.
  const int slot = PfFind(*store, service_id);
  return slot < 0 ? nullptr : &store->slots[slot];
}

int32_t Minutes(const AribDateTime& t) { return _si_Arib_TotConvert_Systime_to_unimin(&t); }

// Whether the event is on air at `now`: start <= now < start + duration, to the minute.
bool OnAir(const EitEventinfo& e, const AribDateTime& now) {
  AribDateTime start = {}, duration = {};
  _si_Arib_MJD_JTCtoDateTime(e.start_time, &start);
  _si_Arib_DurationtoDateTime(e.duration, &duration);
  // The fields are added without carrying: 23:50 plus 0:30 becomes hour 23, minute 80. Reducing
  // that to one minute count is left to Minutes.
  AribDateTime end = start;
  end.year = static_cast<uint16_t>(end.year + duration.year);
  end.month = static_cast<uint8_t>(end.month + duration.month);
  end.day = static_cast<uint8_t>(end.day + duration.day);
  end.hour = static_cast<uint8_t>(end.hour + duration.hour);
  end.min = static_cast<uint8_t>(end.min + duration.min);
  end.sec = static_cast<uint8_t>(end.sec + duration.sec);
  const int32_t s = Minutes(start), n = Minutes(now), x = Minutes(end);
  EPG_LOG_FN(1, "_prgArib_EitCheckPassedEvent",
             "\033[31;1mEvent start time: %d:%d, end time: %d:%d, current time: %d:%d\033[0m\n\n", s, start.sec, x,
             end.sec, n, now.sec);
  // A negative count marks a time that cannot be compared. The end needs no such test, since n >=
  // 0 and n < x already make it positive. With start 600 and end 660, minute 600 is on air and
  // minute 660 is not.
  return s >= 0 && n >= 0 && s <= n && n < x;
}

// Writes the shared relay record, so the caller must hold gSiAribEitMut, which also keeps the
// linked entries in g_eit valid during the walk.
void FillRelay(const EventGroupItem& g) {
  uint8_t* r = g_CurrentReliMng;
  r[0] = 1;
  r[EPG_RELI_GROUP] = g.group_type & 0x0F;
  r[EPG_RELI_GROUP + 1] = g.event_count & 0x0F;
  r[EPG_RELI_GROUP + 2] = g.other_count;
  uint32_t n = 0;
  // Both the list end and the count stop the loop. The count is masked to four bits, so at most 15
  // entries are written.
  for (Ref x = g.events; x && n < (g.event_count & 0x0Fu); x = g_eit.At<EventEntry>(x)->next, n++) {
    const EventEntry* e = g_eit.At<EventEntry>(x);
    // Entries are 8 bytes apart, with the service id at +0 and the event id at +2, so the second
    // event starts at EPG_RELI_EVENTS + 8. memcpy avoids assuming that the byte record is aligned.
    std::memcpy(r + EPG_RELI_EVENTS + 8 * n, &e->service_id, 2);
    std::memcpy(r + EPG_RELI_EVENTS + 8 * n + 2, &e->event_id, 2);
  }
  n = 0;
  for (Ref x = g.others; x && n < (g.other_count & 0x0Fu); x = g_eit.At<OtherNetworkEntry>(x)->next, n++) {
    const OtherNetworkEntry* o = g_eit.At<OtherNetworkEntry>(x);
    // Other-network entries are 12 bytes apart, and the four ids fill the first 8 of them.
    uint8_t* slot = r + EPG_RELI_OTHERS + 12 * n;
    std::memcpy(slot, &o->original_network_id, 2);
    std::memcpy(slot + 2, &o->transport_stream_id, 2);
    std::memcpy(slot + 4, &o->service_id, 2);
    std::memcpy(slot + 6, &o->event_id, 2);
  }
}

// The flat component group item of a section record's event. Held: gSiAribEitMut, the slot's view.
uint32_t MVGroupcopy(uint8_t* record, const SectionRecord* section, uint32_t* size) {
  EPG_LOG(3, "================= MV_EitpfMVGroupcopy START ===============\n");
  // A zero reference means the item is absent. In that case the function returns 1 with record and
  // size untouched.
  const EitEventinfo* e = section && section->EitEventinfo ? g_eit.At<EitEventinfo>(section->EitEventinfo) : nullptr;
  if (!e || !e->component_group) {
    EPG_LOG(2, "================= this section don't have event component_group information  ===============\n");
    EPG_LOG(2, "================= MV_EitpfMVGroupcopy END ===============\n");
    return 1;
  }
  EPG_LOG(3, "EIT:Copy component_groupDesc info\n");
  // Clearing first makes any part the flat copy leaves unwritten read as zero. The record must
  // have room for EPG_COMPONENT_GROUP_SIZE bytes, and because size is added to, the caller sets it
  // to 0 beforehand.
  std::memset(record, 0, EPG_COMPONENT_GROUP_SIZE);
  FlatCopyComponentGroup(record, g_eit.At<ComponentGroupItem>(e->component_group));
  *size += EPG_COMPONENT_GROUP_SIZE;
  EPG_LOG(7, "=================MV_EitpfMVGroupcopy END===============\n");
  return 0;
}

}  // namespace

// Table, step index and flag are reset under one hold of the mutex, so a reader inside the lock
// cannot meet an index that belongs to an older table.
void MvForget() {
  pthread_mutex_lock(&gMVMut);
  g_MVGroupContent = MvTable();
  g_MVGroupIndex = 0;
  g_Current_isMVEvent = 0;
  pthread_mutex_unlock(&gMVMut);
}

}  // namespace epg

using namespace epg;

// ------------------------------------------------------------------ relay

uint32_t _prgArib_CheckCurrentEventRelay(void) {
  // The result tells whether the service has a slot, not whether a relay was found: 1 means no
  // slot, while 0 also covers an event without a relay or one not on air.
  const uint16_t service_id = _selArib_GetServiceId();
  const uint32_t network = CurrentOriginalNetwork();
  pthread_mutex_lock(&gSiAribEitMut);
  EPG_LOG(3, "_prgArib_CheckCurrentEventRelay in, Need service id is 0x%x, original_network:%d\n", service_id, network);
  PfSlot* slot = CurrentSlot(service_id, network);
  if (!slot) {
    pthread_mutex_unlock(&gSiAribEitMut);
    return 1;
  }
  EPG_LOG(2, "_prgArib_CheckCurrentEventRelay START\n");
  {
    // The inner block ends the view's life before the mutex is released.
    SlotView view(*slot);
    const EitEventinfo* e = view.EventOf(view.Present());
    const EventGroupItem* g = e && e->event_group ? g_eit.At<EventGroupItem>(e->event_group) : nullptr;
    // Types 2 and 4 are the ARIB relay kinds, 4 being relay to another network. Other event groups
    // are passed over and still give 0.
    if (g && (g->group_type == 2 || g->group_type == 4)) {
      AribDateTime now = {};
      SystemTime(&now);
      if (OnAir(*e, now)) {
        EPG_LOG(1, "\033[31;1mEit find Event group descriptor\033[0m\n\n");
        // The message carries no payload, so the record has to be complete before it is sent. A
        // failed send is traced and does not change the result.
        FillRelay(*g);
        if (_selArib_MessageSend(MSGTYPE_SEL_EVENT_RELAY_START, nullptr, 0) != 0)
          EPG_LOG(1, "EIT:MessageSend fail\n");
        else
          EPG_LOG(6, "Message send success\n");
      } else {
        EPG_LOG(1, "\033[31;1mEvent has passed!!\033[0m\n\n");
      }
    }
  }
  pthread_mutex_unlock(&gSiAribEitMut);
  return 0;
}

uint32_t Corv_Base_EitCheckCurEventRelay(void) { return _prgArib_CheckCurrentEventRelay(); }

// ------------------------------------------------------------------ parental rating

uint32_t _prgArib_GetCurParentalControl(uint8_t* record, uint32_t* size) {
  if (!record || !size) {
    printf("\n\033[0;34;41m ASSERT corv_failed, File:%s Line:%d Routine:%s, %s failed !!!!ABORT!!!! \033[0m \n",
           __FILE__, __LINE__, __func__, record ? "size" : "pParentalControl");
    return 1501;
  }
  // size works both ways: the record's capacity comes in and the bytes written go out. Zeroing it
  // here means that later failures report an empty record.
  const uint32_t capacity = *size;
  *size = 0;
  pthread_mutex_lock(&gSiAribEitMut);
  const uint16_t service_id = _selArib_GetServiceId();
  const uint32_t network = CurrentOriginalNetwork();
  EPG_LOG(2, "_prgArib_GetParentalControl in, Current service id is 0x%x, original_network:%d\n", service_id, network);
  PfSlot* slot = CurrentSlot(service_id, network);
  uint32_t result = 1;
  if (slot) {
    EPG_LOG(1, "_prgArib_GetParentalControl START\n");
    SlotView view(*slot);
    const EitEventinfo* e = view.EventOf(view.Present());
    const RatingItem* r = e && e->parental_rating ? g_eit.At<RatingItem>(e->parental_rating) : nullptr;
    if (!r) {
      EPG_LOG(2, "================= this section don't have event parental_rate information  ===============\n");
      EPG_LOG(2, "================= _prgArib_GetParentalControl END ===============\n");
    } else if (9u + 4u * r->count > capacity) {
      // Nine fixed bytes plus four per rating are needed, so two ratings take 17. A smaller record
      // gets nothing at all rather than a truncated list.
      EPG_LOG(1, "the parental rating of %u bytes exceeds the record of %u bytes\n", 9u + 4u * r->count, capacity);
    } else {
      // The id joins service and event: service 0x0400 with event 0x1234 gives 0x04001234. Both
      // words are copied in the machine's own byte order.
      const uint32_t source = 1, id = (static_cast<uint32_t>(service_id) << 16) + e->event_id;
      std::memcpy(record, &source, 4);
      std::memcpy(record + 4, &id, 4);
      record[8] = r->count;
      // The ratings lie one after another in the work area, so a single copy takes them all. A
      // descriptor with no ratings still succeeds, with a record of 9 bytes.
      if (r->count) std::memcpy(record + 9, g_eit.area + r->ratings, 4u * r->count);
      *size = 9u + 4u * r->count;
      g_Current_isParentalEvent = 1;
      EPG_LOG(2, "_prgArib_GetParentalControl has parental control\n");
      result = 0;
    }
  }
  pthread_mutex_unlock(&gSiAribEitMut);
  return result;
}

uint32_t Corv_Base_Arib_CheckCurParentalControl(uint8_t* record, uint32_t* size) {
  return _prgArib_GetCurParentalControl(record, size);
}

void _prgAirb_EitTuneInitData(void) {
  // The multi-view reset takes and releases gMVMut before the event mutex is taken, so the two are
  // not held together.
  _prgArib_EitMV_ResetMVData();
  pthread_mutex_lock(&gSiAribEitMut);
  std::memset(g_CurrentReliMng, 0, sizeof g_CurrentReliMng);
  pthread_mutex_unlock(&gSiAribEitMut);
}

// ------------------------------------------------------------------ multi-view

uint32_t _prgArib_EitMV_EitpfMVDatacopy(uint8_t* record, uint32_t* size, uint16_t service_id, uint32_t network) {
  EPG_LOG(3, "MV_EitpfMVDatacopy in, Current service id is 0x%x, network_type:%d\n", service_id, network);
  if (!record || !size) return 1;
  pthread_mutex_lock(&gSiAribEitMut);
  uint32_t result = 1;
  // Without a slot the result stays 1 and size keeps the caller's value; it is zeroed once a slot
  // is found.
  PfSlot* slot = CurrentSlot(service_id, network);
  if (slot) {
    EPG_LOG(3, "START\n");
    *size = 0;
    SlotView view(*slot);
    result = MVGroupcopy(record, view.Present(), size);
    if (result != 0) {
      EPG_LOG(4, "EIT:MV_EitpfMVDatacopy is fail\n");
    } else {
      EPG_LOG(6, "EIT:MV_EitpfMVGroupcopy is Success\n");
      EPG_LOG(3, "=================MV_EitpfMVDatacopy END===============\n");
    }
  }
  pthread_mutex_unlock(&gSiAribEitMut);
  return result;
}

int32_t _prgArib_EitMV_GetMVGroupContent(void) {
  EPG_LOG(1, "_prgArib_EitMV_GetMVGroupContent!\n");
  const uint16_t service_id = _selArib_GetServiceId();
  const uint32_t network = CurrentOriginalNetwork();
  uint8_t group[256] = {};
  uint32_t size = sizeof group;
  if (_prgArib_EitMV_EitpfMVDatacopy(group, &size, service_id, network) != 0) {
    EPG_LOG(3, "Copy MV data fail!!\n");
    pthread_mutex_lock(&gMVMut);
    // Lowering the flag stops Corv_Base_SELGetNextContents from stepping. The table keeps its
    // contents, which the readers check against the service id.
    g_Current_isMVEvent = 0;
    pthread_mutex_unlock(&gMVMut);
    return 1;
  }
  AribPmtComponent pmt[kMvComponents];
  pthread_mutex_lock(&gSiAribPmtMut);
  // A private copy lets the join below run without holding the PMT mutex.
  const uint32_t pmt_count = gSiAribPmtContent.fContentNum < kMvComponents ? gSiAribPmtContent.fContentNum : kMvComponents;
  std::memcpy(pmt, gSiAribPmtContent.components, sizeof(AribPmtComponent) * pmt_count);
  pthread_mutex_unlock(&gSiAribPmtMut);
  EPG_LOG(3, "pmt content num: %d\n", pmt_count);
  static_assert(sizeof(AribPmtComponent) == EPG_MV_PMT_RECORD_SIZE, "PMT component record size");

  pthread_mutex_lock(&gMVMut);
  MvTable& t = g_MVGroupContent;
  // Starting from zeros matters because groups without a usable unit and tags without a PMT match
  // are simply left unwritten.
  t = MvTable();
  t.service_id = service_id;
  t.valid = 1;
  t.group_count = group[EPG_CG_NUM_OF_GROUP] < kMvGroups ? group[EPG_CG_NUM_OF_GROUP] : kMvGroups;
  for (uint32_t g = 0; g < t.group_count; g++) {
    EPG_LOG(3, "i= %d\n", g);
    const uint8_t* slot = group + EPG_CG_GROUPS + EPG_CG_GROUP_SIZE * g;
    const uint32_t units = slot[1] < 2 ? slot[1] : 2;
    const uint8_t* unit = nullptr;
    // The first unit whose id is 0 is taken. A slot holds at most two units, whatever count it
    // states.
    for (uint32_t u = 0; u < units && !unit; u++) {
      const uint8_t* candidate = slot + EPG_CG_UNITS + EPG_CG_UNIT_SIZE * u;
      if (candidate[0] == 0) unit = candidate;
    }
    // The group keeps its place in group_count with a component count of 0, so group indexes still
    // follow the descriptor's order.
    if (!unit) continue;
    EPG_LOG(3, "ca_unit_id: %d\n", unit[0]);
    // A CA unit keeps 15 tags in the copy; the group holds no more components than it has tags.
    const uint32_t components = unit[1] < 15 ? unit[1] : 15;
    EPG_LOG(3, "ca_component_num: %d\n", components);
    // Counts the tags, including those that find no PMT component.
    t.groups[g][0] = static_cast<uint8_t>(components);
    for (uint32_t k = 0; k < components; k++) {
      const uint8_t tag = unit[2 + k];
      EPG_LOG(3, "ca_component_tag: %d\n", tag);
      for (uint32_t p = 0; p < pmt_count; p++) {
        EPG_LOG(3, "pmt tag: %d\n", pmt[p].fComponentTag);
        if (pmt[p].fComponentTag != tag) continue;
        // The place follows the tag's position, not the number of matches. If the first tag is
        // missing from the PMT, record 0 stays zero and the second tag still lands in record 1.
        std::memcpy(t.groups[g] + 4 + EPG_MV_PMT_RECORD_SIZE * k, &pmt[p], EPG_MV_PMT_RECORD_SIZE);
        break;
      }
    }
  }
  g_MVGroupIndex = 0;
  g_Current_isMVEvent = 1;
  pthread_mutex_unlock(&gMVMut);
  return 0;
}

void _prgArib_EitMV_GetNextMVComponetContent(uint8_t* record) {
  EPG_LOG(3, "############MV_GetNextMVComponetContent in!!!\n");
  if (!record) {
    EPG_LOG(1, "Invalid arg!!\n");
    return;
  }
  const uint16_t current = _selArib_GetServiceId();
  pthread_mutex_lock(&gMVMut);
  const MvTable& t = g_MVGroupContent;
  // The test for a nonzero group count also protects the modulus below from dividing by zero. When
  // any test fails, the caller's record is left as it was.
  if (t.service_id == current && t.valid && t.group_count) {
    // With three groups, successive calls after a build deliver groups 1, 2, 0 and then 1 again.
    g_MVGroupIndex = (g_MVGroupIndex + 1) % t.group_count;
    std::memcpy(record, t.groups[g_MVGroupIndex], EPG_MV_GROUP_RECORD_SIZE);
    EPG_LOG(3, " MV_GetNextMVComponetContent out\n");
  } else {
    EPG_LOG(1, "Current service is not Multi-view!!\n");
  }
  pthread_mutex_unlock(&gMVMut);
}

void _prgArib_EitMV_GetMVComponetContentByIndex(uint8_t* record, uint8_t index) {
  if (!record) {
    EPG_LOG(1, "Invalid arg!!\n");
    return;
  }
  const uint16_t current = _selArib_GetServiceId();
  pthread_mutex_lock(&gMVMut);
  const MvTable& t = g_MVGroupContent;
  // An empty table has a count of 0, so every index is refused here. Reading by index does not
  // move the stepping position.
  if (index >= t.group_count) {
    EPG_LOG(1, "Too big index!!\n");
  } else if (t.service_id != current || !t.valid) {
    EPG_LOG(1, "Current service is not Multi-view!!\n");
  } else {
    std::memcpy(record, t.groups[index], EPG_MV_GROUP_RECORD_SIZE);
  }
  pthread_mutex_unlock(&gMVMut);
}

void _prgArib_EitMV_ResetMVData(void) {
  EPG_LOG(1, "reset multi-view data\n");
  MvForget();
}

// Turns the builder's 0 for success into 1 for multi-view.
uint32_t Corv_Base_Check_ISMV_ThenCopyData(void) { return _prgArib_EitMV_GetMVGroupContent() == 0 ? 1 : 0; }

uint32_t Corv_Base_SELGetNextContents(uint8_t* record) {
  if (!record) {
    EPG_LOG(1, "Invalid point arg!!\n");
    return 1;
  }
  // The flag is a quick test made outside the mutex; the called function checks the table itself
  // under the lock. The result is 0 even when nothing was copied.
  if (g_Current_isMVEvent == 1) _prgArib_EitMV_GetNextMVComponetContent(record);
  return 0;
}
