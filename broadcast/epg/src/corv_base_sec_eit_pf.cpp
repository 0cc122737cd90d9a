// The present/following stores: the update that parses a service's present and following sections
// into its slot and tells the rest of the set what changed, the size query and copy-out of the
// stored events, and the common-event check.
//
// An update parses into a scratch area and replaces the slot only when every section parsed, so a
// failed re-parse keeps the last good events. Every search and copy runs under gSiAribEitMut.
#include <cstring>

#include "corv_si.h"
#include "epg_collect.h"
#include "epg_neighbours.h"
#include "epg_si.h"
#include "epg_pf.h"

namespace epg {
namespace {

// A slot's index also selects its row in the info and content arrays below, so the three arrays of
// a network always have to be changed together.
PfSlot AIRpfParseDataStorage[50];
PfSlot BSpfParseDataStorage[100];
PfSlot CSpfParseDataStorage[100];
uint8_t AIR_Info_data[50][kPfInfoSize];
uint8_t BS_Info_data[100][kPfInfoSize];
uint8_t CS_Info_data[100][kPfInfoSize];
// This array has 100 rows although the terrestrial store has 50 slots. PfForgetStores clears 100
// rows for each store, so a shorter array would be overrun.
uint8_t AIR_content_cnt[100][2];
uint8_t BS_content_cnt[100][2];
uint8_t CS_content_cnt[100][2];

// Indexed by the network number used in this code: 0 terrestrial, 1 BS, 2 CS. The order must not
// change, because PfStoreOf and the queries index it directly.
const PfStore kStores[3] = {
    {AIRpfParseDataStorage, AIR_Info_data, AIR_content_cnt, 50},
    {BSpfParseDataStorage, BS_Info_data, BS_content_cnt, 100},
    {CSpfParseDataStorage, CS_Info_data, CS_content_cnt, 100},
};

// One raw buffer serves every fetch, so a section must be parsed before the next one is fetched.
// It is used under gSiAribEitMut.
uint8_t pfRawData[SI_SECTION_MAX];
// Aligned because records are laid over these bytes as structs. They link to each other by offset
// within the area, not by pointer, so the whole area can be copied into a slot and stays usable.
alignas(4) uint8_t g_scratch[kPfWorkAreaSize];  // the update parses here, then commits to the slot

// Set while the present event of the current service carries a relay group (one update), with
// that group as the present section's parse left it.
bool g_EventRelayPending;
EventRelayManager g_PendingRelay;

struct CommonEventNotice {
  uint8_t common;
  uint8_t reserved;
  uint16_t reference_service_id;
  uint16_t serviceID;
};

// common is 1 when service_id joins the event shared with the reference service, and 0 when it
// leaves it; the reference is then sent as 0.
void RaiseCommon(uint8_t common, uint16_t reference, uint16_t service_id) {
  CommonEventNotice n = {common, 0, reference, service_id};
  Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_SERVICE_DISABLE_INDEX, &n);
}

// A relay group in the record's form, byte 0 left as it is.
void AdoptRelay(const EventRelayManager& relay) {
  uint8_t* g = g_CurrentReliMng + EPG_RELI_GROUP;
  // Clearing starts behind byte 0, which holds the mark that the relay has been announced. Wiping
  // it would make each update of the same event announce the relay again.
  std::memset(g, 0, EPG_RELI_MNG_SIZE - EPG_RELI_GROUP);
  g[0] = relay.group_type;
  g[1] = relay.event_count;
  g[2] = relay.other_count;
  // All 15 places are copied whatever the counts say. An event entry takes 8 bytes and the
  // other-network entry 12, of which 4 and 8 are filled; entry 2 therefore starts at offsets 16
  // and 24, and the rest stays 0.
  for (int i = 0; i < 15; i++) {
    std::memcpy(g_CurrentReliMng + EPG_RELI_EVENTS + 8 * i, &relay.events[i].service_id, 2);
    std::memcpy(g_CurrentReliMng + EPG_RELI_EVENTS + 8 * i + 2, &relay.events[i].event_id, 2);
    const auto& o = relay.others[i];
    uint8_t* slot = g_CurrentReliMng + EPG_RELI_OTHERS + 12 * i;
    std::memcpy(slot, &o.original_network_id, 2);
    std::memcpy(slot + 2, &o.transport_stream_id, 2);
    std::memcpy(slot + 4, &o.service_id, 2);
    std::memcpy(slot + 6, &o.event_id, 2);
  }
}

int Fetch(uint32_t network, uint16_t ts_id, uint8_t table_id, uint8_t section, uint16_t service_id, int chan,
          uint32_t* length) {
  std::memset(pfRawData, 0, sizeof pfRawData);
  *length = 0;
  int r;
  // The terrestrial call finds its section by channel and always asks for 0x4E; the BS and CS
  // calls go by stream and table id. Numbers above 2 also take the CS branch here and are turned
  // away later, when no store is found.
  if (network == 0)
    r = Si().GetEitPfData(chan, 0x4E, section, service_id, pfRawData, length);
  else if (network == 1)
    r = Si().GetBSEitPfData(ts_id, table_id, section, service_id, pfRawData, length);
  else
    r = Si().GetCSEitPfData(ts_id, table_id, section, service_id, pfRawData, length);
  // The length comes from the library and is later used as the bound for parsing, so a length
  // beyond the buffer is turned into an error.
  if (r == SI_OK && *length > sizeof pfRawData) return SI_ERR_BAD_ARGUMENT;
  return r;
}

// What the update learnt under the lock and tells after it.
struct UpdateOutcome {
  uint8_t info[kPfInfoSize];
  bool present_rated;
  uint16_t present_event_id;
  bool old_group_read;
  EventGroupInfo old_group;
  bool new_group_read;
  EventGroupInfo new_group;
};

// Parses the service's sections into the scratch area; the info entry into `info`, the content
// counts into `content`. 0, or 1 with the scratch area meaningless.
uint32_t ParseSections(uint32_t network, uint16_t ts_id, uint16_t service_id, uint8_t table_id, int chan,
                       uint32_t first_length, uint8_t* info, uint8_t content[2]) {
  // Points g_eit at the scratch area. The caller must have saved g_eit and has to restore it on
  // both outcomes.
  WorkReset(g_scratch, sizeof g_scratch);
  // Section 0 is already in pfRawData, since the caller fetched it to see whether there is
  // anything to store; only section 1 is fetched in the loop.
  uint32_t length = first_length;
  for (uint32_t s = 0;; s++) {
    EitWork& w = g_eit;
    // The first section's record lies at offset 0 and says how many sections follow. It does not
    // exist before section 0 is parsed, hence the test of s first.
    if (s > 0 && s > w.At<SectionRecord>(0)->last_section_number) break;
    w.event_count = 0;
    CountersReset();
    g_EventRelayFlag = 0;
    // Present/following has the two sections 0 and 1, and info and content have room for just two.
    // A last section number of 2 or more fails the whole update.
    if (s == 2) {
      EPG_LOG(2, "P/f sec overflow\n");
      return 1;
    }
    if (s == 1 && Fetch(network, ts_id, table_id, 1, service_id, chan, &length) != SI_OK) {
      EPG_LOG(5, "EIT:get section data fail============\n");
      return 1;
    }
    uint32_t section_length = 0;
    if (_prgArib_EitSectionAnalyze(pfRawData, length, &section_length) != 0) {
      EPG_LOG(3, "EIT:parse fail============\n");
      return 1;
    }
    // The length field counts what follows the first 3 bytes: 11 more header bytes and 4 of CRC
    // make 15, so 15 means a section without events. A length of 115 leaves 100 bytes of events,
    // starting at byte 14.
    if (section_length != 15) {
      const uint32_t loop_length = section_length - 15;
      uint32_t position = 14, consumed = 0;
      // The event parser moves both consumed and position on, and the next call gets only the
      // bytes that remain, so an event cannot claim more than the section's rest.
      while (consumed < loop_length) {
        if (_prgArib_EitEventDescriptorParse(pfRawData + position, loop_length - consumed, service_id, s == 0 ? 1 : 0,
                                             &consumed, &position) != 0) {
          EPG_LOG(1, "Parse eit descriptor failed!!\n");
          return 1;
        }
        w.event_count++;
      }
    }
    AdjustPointing(&w.ptr);
    // The next record will start at the aligned write position. The link is set before it is known
    // whether another section follows, and the last one is taken back after the loop.
    w.Section()->next_section = w.ptr;
    FlatSizes sizes;
    FlatMeasure(w.Section(), &sizes);
    // Each section has its own header in the info entry: the present event's at 0, the following
    // event's one header size further on.
    FlatWriteHeader(info + EPG_EVENT_HEADER_SIZE * s, ts_id, service_id, sizes);
    content[s] = w.content_num;
    EPG_LOG(7, "event=%d short=%d extended=%d series=%d group=%d component_group=%d content=%d video=%d audio=%d "
               "data=%d mme=%d rating=%d\n",
            w.event_count, w.shortevent_count, w.extendedevent_count, w.series_count, w.eventgroupdesc_num,
            w.componentgroup_count, w.content_count, w.vcomponent_count, w.acomponent_count, w.data_content_count,
            w.mme_data_content_count, w.ratinginfo_count);
    // Only the present event of the service being watched can start a relay. Clearing the flag
    // keeps the parked group apart from what the next section's parse sets.
    if (s == 0 && g_EventRelayFlag == 1 && service_id == _selArib_GetServiceId()) {
      g_PendingRelay = g_ReliMng;  // the following section may carry a group of its own
      g_EventRelayPending = true;
      g_EventRelayFlag = 0;
    }
  }
  // 0 ends the chain. It cannot be mistaken for a link, because offset 0 is the first section's
  // own record.
  g_eit.Section()->next_section = 0;
  AdjustPointing(&g_eit.ptr);
  return 0;
}

}  // namespace

std::atomic<uint8_t> g_Current_isParentalEvent{0};

// Takes the network number 0 to 2. It must not be mixed up with the original network id, which
// PfStoreOfOriginal takes: 1 means BS in both, but terrestrial is 0 here and 3 there.
const PfStore* PfStoreOf(uint32_t network) { return network <= 2 ? &kStores[network] : nullptr; }

const PfStore* PfStoreOfOriginal(uint32_t original_network) {
  switch (original_network) {
    case 1: return &kStores[1];
    case 2: return &kStores[2];
    case 3: return &kStores[0];
    default: return nullptr;
  }
}

// Returns the slot index, or -1. Only slots with state 1 count, so an id in a slot that is not in
// use is never matched. The caller holds gSiAribEitMut.
int PfFind(const PfStore& store, uint16_t service_id) {
  for (uint32_t i = 0; i < store.count; i++) {
    EPG_LOG(7, "get pf eit service id [%d]== 0x%x flag == %d\n", i, store.slots[i].service_id, store.slots[i].state);
    if (store.slots[i].state == 1 && store.slots[i].service_id == service_id) return static_cast<int>(i);
  }
  EPG_LOG(4, "there is no EIT info in service_id 0x%x\n", service_id);
  return -1;
}

// The parse helpers work on the global g_eit, so reading a stored event means pointing it at the
// slot for a while. The earlier value comes back when the view leaves its scope; the lock must be
// held for that whole time.
SlotView::SlotView(PfSlot& slot) : saved_(g_eit) {
  g_eit = EitWork();
  g_eit.area = slot.work;
  g_eit.capacity = kPfWorkAreaSize;
}
SlotView::~SlotView() { g_eit = saved_; }

// Clears the working state of an update only; the stored events and the relay record stay. It
// takes no lock itself.
void PfResetParseState() {
  std::memset(pfRawData, 0, sizeof pfRawData);
  g_Current_isParentalEvent = 0;
}

// Empties all three stores and the relay record. With byte 0 of that record back at 0, the next
// relay found is announced again.
void PfForgetStores() {
  pthread_mutex_lock(&gSiAribEitMut);
  for (const PfStore& s : kStores) {
    for (uint32_t i = 0; i < s.count; i++) s.slots[i] = PfSlot();
    std::memset(s.info, 0, kPfInfoSize * s.count);
    std::memset(s.content, 0, 2 * 100);
  }
  std::memset(g_CurrentReliMng, 0, sizeof g_CurrentReliMng);
  g_EventRelayPending = false;
  g_Current_isParentalEvent = 0;
  pthread_mutex_unlock(&gSiAribEitMut);
}

}  // namespace epg

using namespace epg;

uint8_t g_CurrentReliMng[EPG_RELI_MNG_SIZE];

// Returns 0 when the events were stored and also when there was nothing usable to store: the fetch
// failed, the section is empty or the network is unknown. 1 means no channel is chosen, the store
// is full or the parse failed.
uint32_t _prgArib_EitpfafterParse(uint16_t transport_stream_id, uint16_t service_id, uint8_t table_id,
                                  uint32_t network) {
  EPG_LOG(7, "_prgArib_EitpfafterParse START================\n");
  g_EventRelayPending = false;
  UpdateOutcome out = {};
  pthread_mutex_lock(&gSiAribEitMut);
  int chan = 0;
  if (network == 0) {
    chan = _selArib_GetPhysicalChan();
    if (chan < 0) {
      EPG_LOG(3, "PhyChan is not chosen\n");
      pthread_mutex_unlock(&gSiAribEitMut);
      return 1;
    }
  }
  uint32_t length = 0;
  const int fetched = Fetch(network, transport_stream_id, table_id, 0, service_id, chan, &length);
  // 18 bytes are a section without events: 14 of header and 4 of CRC. Leaving here keeps the
  // events stored earlier instead of replacing them with nothing.
  if (fetched != SI_OK || length == 18) {
    EPG_LOG(1, length == 18 && fetched == SI_OK ? "Meet a empty one, no update\n" : "error to get\n");
    pthread_mutex_unlock(&gSiAribEitMut);
    return 0;
  }
  const PfStore* store = PfStoreOf(network);
  if (!store) {
    EPG_LOG(1, "Unsupport network: %d, [EIT pf] ignore!!\n", network);
    pthread_mutex_unlock(&gSiAribEitMut);
    return 0;
  }
  int slot = -1;
  // A service keeps the slot it already has. Taking a free one first could store the same service
  // twice, and PfFind would go on returning the lower index.
  for (uint32_t i = 0; i < store->count && slot < 0; i++)
    if (store->slots[i].state == 1 && store->slots[i].service_id == service_id) slot = static_cast<int>(i);
  // The old group has to be read now, because the commit overwrites it; it is compared with the
  // new one after the unlock to find the services that left.
  if (slot >= 0) {
    SlotView view(store->slots[slot]);
    EitEventinfo* e = view.EventOf(view.Present());
    if (e && e->event_group && g_eit.At<EventGroupItem>(e->event_group)->group_type == 1)
      out.old_group_read = _prgArib_EventGroupParse(service_id, view.Present(), &out.old_group) == 0;
  }
  // Runs only when the service has no slot yet. No other service is pushed out: with every slot in
  // use the update ends with 1.
  for (uint32_t i = 0; i < store->count && slot < 0; i++)
    if (store->slots[i].state == 0) slot = static_cast<int>(i);
  if (slot < 0) {
    EPG_LOG(3, "BSpfParseDataStorage is not empty\n");
    pthread_mutex_unlock(&gSiAribEitMut);
    return 1;
  }
  EPG_LOG(7, "Store in AIRpfParseDataStorage[%d]\n", slot);
  uint8_t content[2] = {0, 0};
  const EitWork saved = g_eit;
  const uint32_t parsed =
      ParseSections(network, transport_stream_id, service_id, table_id, chan, length, out.info, content);
  if (parsed != 0) {
    g_eit = saved;
    g_EventRelayPending = false;
    pthread_mutex_unlock(&gSiAribEitMut);
    return 1;
  }
  // Commit: the parsed sections replace the slot whole.
  PfSlot& s = store->slots[slot];
  // The slot is out of use while its parts are replaced and is marked used only when the area, the
  // ids, the info entry and the content counts all belong to the same update.
  s.state = 0;
  std::memcpy(s.work, g_scratch, kPfWorkAreaSize);
  s.transport_stream_id = transport_stream_id;
  s.service_id = service_id;
  s.table_id = table_id;
  // Both headers get the ids, even when there was no second section and its header is otherwise
  // still zero.
  for (int h = 0; h < 2; h++) {
    std::memcpy(out.info + EPG_EVENT_HEADER_SIZE * h + EPG_HDR_TSID, &transport_stream_id, 2);
    std::memcpy(out.info + EPG_EVENT_HEADER_SIZE * h + EPG_HDR_SERVICE_ID, &service_id, 2);
  }
  std::memcpy(store->info[slot], out.info, kPfInfoSize);
  store->content[slot][0] = content[0];
  store->content[slot][1] = content[1];
  s.state = 1;
  if (g_EventRelayPending) AdoptRelay(g_PendingRelay);
  // The parse left g_eit on the scratch area. It is restored before the view below saves it, or
  // the view would put the scratch area back as the lasting state.
  g_eit = saved;
  {
    // The parental close and the common group look at the present event.
    SlotView view(s);
    EitEventinfo* e = view.EventOf(view.Present());
    out.present_rated = e && e->parental_rating;
    out.present_event_id = e ? e->event_id : 0;
    if (out.info[EPG_HDR_PAIR_NUM(EPG_KIND_EVENT_GROUP)] != 0)
      out.new_group_read = _prgArib_EventGroupParse(service_id, view.Present(), &out.new_group) == 0;
  }
  // From here on the function works with its own copies in out, so a listener may query the
  // stores, which takes this same mutex, while it is being notified.
  pthread_mutex_unlock(&gSiAribEitMut);

  Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_EITPF_UPDATE_INDEX, out.info);
  uint32_t service_update[2] = {network, service_id};
  Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_EITPF_EVENT_INDEX, service_update);
  const bool current = service_id == _selArib_GetServiceId();
  uint8_t rated = 1;
  // The present event carries no rating, so a parental lock still marked for the current service
  // ends. The exchange from 1 to 0 sends that end once; later updates find 0 and stay silent.
  if (!out.present_rated && current && g_Current_isParentalEvent.compare_exchange_strong(rated, 0)) {
    // The second word packs service and event id: service 0x0400 and event 0x1234 give 0x04001234.
    // Without a present event the lower half is 0.
    uint32_t end[2] = {0, (static_cast<uint32_t>(service_id) << 16) + out.present_event_id};
    Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_PARENTAL_CONTROL_END_INDEX, end);
    EPG_LOG(1, "\033[31;1mEIT Close parental control.\033[0m\n");
  }
  // A component group in the present event marks a multi-view event. There is no latch, so every
  // update of the current service that carries one sends the message again.
  if (out.info[EPG_HDR_PAIR_NUM(EPG_KIND_COMPONENT_GROUP)] != 0 && current) {
    EPG_LOG(1, "Find a running MultiView Event,Notify upper layer\n");
    if (_selArib_MessageSend(MSGTYPE_SEL_MV_EVENT_START, nullptr, 0) != 0)
      EPG_LOG(2, "EIT:MessageSend fail\n");
    else
      EPG_LOG(6, "Message send success\n");
  }
  const EventGroupInfo& now = out.new_group;
  // A group needs two services to be shared. The reference service itself is left out: reference
  // 0x0400 with services 0x0400 and 0x0401 raises one notice, for 0x0401.
  if (out.new_group_read && now.count >= 2)
    for (int i = 0; i < now.count; i++)
      if (now.service_ids[i] != now.reference_service_id) RaiseCommon(1, now.reference_service_id, now.service_ids[i]);
  const uint8_t new_count = out.new_group_read ? now.count : 0;
  const uint8_t old_count = out.old_group_read ? out.old_group.count : 0;
  if (new_count != old_count) {
    EPG_LOG(3, "Common event changed now.\n");
    // Each old service that is missing from the new group is released. Old services A, B and C
    // against new A and B release C; without a new group new_count is 0 and all the old ones are
    // released.
    for (int i = 0; i < old_count; i++) {
      bool kept = false;
      for (int j = 0; j < new_count; j++) kept = kept || now.service_ids[j] == out.old_group.service_ids[i];
      if (!kept) RaiseCommon(0, 0, out.old_group.service_ids[i]);
    }
  }
  if (g_EventRelayPending) {
    pthread_mutex_lock(&gSiAribEitMut);
    // Byte 0 is tested and set under the lock. The first update of a relay sets it and sends the
    // start message; later ones find 1 and return, though AdoptRelay has already refreshed the
    // record's contents.
    const bool announced = g_CurrentReliMng[0] == 1;
    if (!announced) g_CurrentReliMng[0] = 1;
    pthread_mutex_unlock(&gSiAribEitMut);
    if (announced) {
      EPG_LOG(1, "\033[31;1mEit find Event group descriptor again\033[0m\n\n");
      g_EventRelayPending = false;
      return 0;
    }
    EPG_LOG(1, "\033[31;1mFind a running reli-Event,Notify upper layer\033[0m\n\n");
    if (_selArib_MessageSend(MSGTYPE_SEL_EVENT_RELAY_START, nullptr, 0) != 0)
      EPG_LOG(1, "EIT:MessageSend fail\n");
    else
      EPG_LOG(6, "Message send success\n");
    g_EventRelayPending = false;
  }
  return 0;
}

// Raises the shared-event notices again from what is stored, without fetching anything. network is
// the original network id here. Returns 0 when the group could be read, and 1 for an unknown
// network, a service without a slot or a failed parse.
uint32_t _prgArib_CheckEventGroup(uint16_t service_id, uint32_t network) {
  pthread_mutex_lock(&gSiAribEitMut);
  EPG_LOG(3, "_prgArib_CheckEventGroup in, Need service id is 0x%x, original_network:%d\n", service_id, network);
  uint32_t result = 1;
  const PfStore* store = PfStoreOfOriginal(network);
  if (!store) {
    EPG_LOG(2, "what network=%d for EIT[p/f] update ignore.\n", network);
  } else {
    const int slot = PfFind(*store, service_id);
    if (slot >= 0) {
      EPG_LOG(3, "_prgArib_CheckEventGroup START\n");
      EventGroupInfo group;
      {
        // The inner scope gives g_eit back as soon as the group has been copied out, before any
        // listener is called.
        SlotView view(store->slots[slot]);
        result = _prgArib_EventGroupParse(service_id, view.Present(), &group) == 0 ? 0 : 1;
      }
      if (result == 0 && group.count >= 2)
        for (int i = 0; i < group.count; i++)
          if (group.service_ids[i] != group.reference_service_id)
            RaiseCommon(1, group.reference_service_id, group.service_ids[i]);
    }
  }
  pthread_mutex_unlock(&gSiAribEitMut);
  return result;
}

// ------------------------------------------------------------------ size query and copy-out

uint32_t _prgArib_EitpfGetInfoSize(uint16_t ts_id, uint16_t service_id, uint8_t* info, uint32_t network) {
  if (!info) return 1;
  const PfStore& store = kStores[network == 0 ? 0 : network == 1 ? 1 : 2];
  pthread_mutex_lock(&gSiAribEitMut);
  uint32_t result = 1;
  for (uint32_t i = 0; i < store.count; i++) {
    const uint8_t* entry = store.info[i];
    uint16_t stored_ts, stored_sid;
    std::memcpy(&stored_ts, entry + EPG_HDR_TSID, 2);
    std::memcpy(&stored_sid, entry + EPG_HDR_SERVICE_ID, 2);
    // The state is tested as well as the id, because an entry that was never filled is all zero
    // and would match service id 0.
    if (stored_sid != service_id || store.slots[i].state != 1) continue;
    // Terrestrial entries are found by service id alone; for BS and CS the stream id has to agree
    // too.
    if (network != 0 && stored_ts != ts_id) continue;
    if (network == 1) EPG_LOG(3, "match, tsid=0x%x:0x%x, sid=0x%x:0x%x\n", stored_ts, ts_id, stored_sid, service_id);
    if (network > 1) EPG_LOG(3, "got, cs tsid=0x%x:0x%x, sid=0x%x:0x%x\n", stored_ts, ts_id, stored_sid, service_id);
    std::memcpy(info, entry, kPfInfoSize);
    result = 0;
    break;
  }
  pthread_mutex_unlock(&gSiAribEitMut);
  return result;
}

// On entry size holds the capacity of the storage, on return the bytes written. The events are
// laid one after the other, present first. If the network is unknown or the service has no slot,
// size keeps its entry value.
uint32_t _prgArib_EitpfDatacopy(uint8_t* APP_eitStorage, uint32_t* size, uint16_t service_id, uint8_t present,
                                uint8_t following, uint32_t network) {
  if (!APP_eitStorage || !size) {
    EPG_LOG(3, "APP_eitStorage is NULL\n");
    return 1;
  }
  // 2, 4 and 8 all lead to the CS store; 3 is only the mark for a number that is not supported.
  const uint32_t store_index = network == 0 ? 0 : network == 1 ? 1 : (network == 2 || network == 4 || network == 8) ? 2 : 3;
  if (store_index == 3) {
    EPG_LOG(1, "what net type=%d .\n", network);
    return 1;
  }
  const PfStore& store = kStores[store_index];
  pthread_mutex_lock(&gSiAribEitMut);
  const int slot = PfFind(store, service_id);
  if (slot < 0) {
    pthread_mutex_unlock(&gSiAribEitMut);
    return 1;
  }
  const uint32_t capacity = *size;
  *size = 0;
  uint32_t result = 0;
  {
    SlotView view(store.slots[slot]);
    SectionRecord* records[2] = {view.Present(), nullptr};
    // The link is an offset, and 0 means there is no second section; the following record then
    // stays null.
    if (records[0]->next_section) records[1] = g_eit.At<SectionRecord>(records[0]->next_section);
    const bool wanted[2] = {present == 1, following == 1};
    // The whole request must fit before anything is written.
    uint32_t needed = 0;
    for (int ev = 0; ev < 2; ev++) {
      if (!wanted[ev] || !records[ev]) continue;
      FlatSizes sizes;
      FlatMeasure(records[ev], &sizes);
      needed += sizes.total;
    }
    // With a capacity of 400, a present event of 300 bytes and a following one of 200 need 500, so
    // the call fails with size 0 and the storage untouched.
    if (needed > capacity) {
      EPG_LOG(1, "EIT: the events' %u bytes of items exceed the storage of %u bytes\n", needed, capacity);
      result = 1;
    }
    for (int ev = 0; ev < 2 && result == 0; ev++) {
      if (!wanted[ev]) continue;
      SectionRecord* record = records[ev];
      // A missing following event is no part of the sum above, so it shows up only here. If the
      // present event was asked for too, it has been copied by then and size counts it, although
      // the call returns 1.
      if (ev == 1 && !record) {
        EPG_LOG(3, "EIT:copy_area == NULL || work_eitinfo == NULL\nfunction is fail\n");
        result = 1;
        break;
      }
      // A section can be stored without an event; asking for it is a failure, not an empty result.
      if (!record->EitEventinfo) {
        EPG_LOG(2, "=================this section don't have event information===============\n");
        EPG_LOG(3, "EIT:_prgArib_EitpfEventcopy is fail\n");
        result = 1;
        break;
      }
      FlatSizes sizes;
      FlatMeasure(record, &sizes);
      const FlatCopyRules rules = {record->service_id, store.content[slot][ev], false};
      // size is the write offset as well as the result, so the second event starts right behind
      // the first and gets only the capacity that is left.
      if (FlatCopyEvent(APP_eitStorage + *size, capacity - *size, record, rules) != 0) {
        EPG_LOG(3, "EIT:_prgArib_EitpfEventcopy is fail\n");
        result = 1;
        break;
      }
      *size += sizes.total;
      EPG_LOG(7, "EIT:_prgArib_EitpfEventcopy is Success\n");
    }
  }
  pthread_mutex_unlock(&gSiAribEitMut);
  EPG_LOG(7, "=================_prgArib_EitpfDatacopy END===============\n");
  return result;
}

// The entry points from here on only fix the network number: 0 terrestrial, 1 BS, 2 CS.
uint32_t Corv_Base_EitpfGetInfoSize(uint16_t ts_id, uint16_t service_id, uint8_t* info) {
  return _prgArib_EitpfGetInfoSize(ts_id, service_id, info, 0);
}
uint32_t Corv_Base_BSEitpfGetInfoSize(uint16_t ts_id, uint16_t service_id, uint8_t* info) {
  return _prgArib_EitpfGetInfoSize(ts_id, service_id, info, 1);
}
uint32_t Corv_Base_CSEitpfGetInfoSize(uint16_t ts_id, uint16_t service_id, uint8_t* info) {
  return _prgArib_EitpfGetInfoSize(ts_id, service_id, info, 2);
}
uint32_t Corv_Base_EitpfDatacopy(uint8_t* storage, uint32_t* size, uint16_t service_id, uint8_t present,
                                 uint8_t following) {
  return _prgArib_EitpfDatacopy(storage, size, service_id, present, following, 0);
}
// The stream id is accepted but not used: the slot is found by service id alone, unlike in the
// size query, which compares both. The CS variant does the same.
uint32_t Corv_Base_BSEitpfDatacopy(uint8_t* storage, uint32_t* size, uint16_t, uint16_t service_id, uint8_t present,
                                   uint8_t following) {
  return _prgArib_EitpfDatacopy(storage, size, service_id, present, following, 1);
}
uint32_t Corv_Base_CSEitpfDatacopy(uint8_t* storage, uint32_t* size, uint16_t, uint16_t service_id, uint8_t present,
                                   uint8_t following) {
  return _prgArib_EitpfDatacopy(storage, size, service_id, present, following, 2);
}
// The network is passed through unchanged, so the caller gives the original network id: 1 BS, 2
// CS, 3 terrestrial.
uint32_t Corv_Base_CheckEventGroup(uint16_t service_id, uint32_t network) {
  return _prgArib_CheckEventGroup(service_id, network);
}
