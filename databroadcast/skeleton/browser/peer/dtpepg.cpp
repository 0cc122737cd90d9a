// The programme-guide porting module: tunes the browser asks for (carried out when the DSM-CC
// engine reports its stop), viewing and recording reservations kept by the toolkit, and the start
// time and duration of an event from the EIT. Also the series and extension modules, which the
// receiver does not provide.
#include <cstring>
#include <mutex>

#include "corv_epg.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "dbhost_internal.h"

namespace {

// Tune requests are stored under one mutex, the halt parameter is set to the kind of tune, and
// only then is the DSM-CC engine told to go idle; the stored request is fetched later through the
// Peer_ accessors. Reservation calls pack the event into a TTK_EpgReserve and pass it to the
// toolkit, so no list is kept here. The start time and duration queries both go through
// FetchEvent, which fills a buffer that belongs to the calling thread. dtvEPG_InitializePeer has
// to run first, since it sizes the toolkit's lists and clears old tunes.
constexpr uint32_t kReservations = 20;

// The browser's pending tune requests; one lock for both, so a reader sees a whole request.
std::mutex& g_tune_mutex = *new std::mutex;
// This request has no pending flag, so reading it does not consume it. The component tune below
// has one, which Peer_TakeComponentTune clears.
PeerEpgTune g_epg_tune{};
PeerComponentTune g_component_tune{};

// The record starts zeroed, and word[0] is left at 0. Each id is cut to 16 bits, so a
// sign-extended 0xFFFF8001 is stored as 0x8001. Cancelling passes no start time, and the words
// from 5 on then stay 0.
TTK_EpgReserve ToReserve(const SlimDtvEventId& event, const SlimDtvDateTime* start) {
  TTK_EpgReserve r{};
  r.word[1] = static_cast<uint32_t>(event.fOriginalNetworkID) & 0xFFFF;
  r.word[2] = static_cast<uint32_t>(event.fTransportStreamID) & 0xFFFF;
  r.word[3] = static_cast<uint32_t>(event.fServiceID) & 0xFFFF;
  r.word[4] = static_cast<uint32_t>(event.fEventID) & 0xFFFF;
  // The date goes in as raw bytes, so the layout of SlimDtvDateTime is part of the record, and the
  // words from 5 on must have room for all of it.
  if (start) std::memcpy(&r.word[5], start, sizeof *start);
  return r;
}

// The event's record from the EIT: its event-info item (start time at 4, duration at 9), or false.
bool FetchEvent(const SlimDtvEventId& event, uint8_t* storage) {
  uint8_t header[EPG_EVENT_HEADER_SIZE] = {};
  // Two 16-bit ids share one word, the network in the upper half: network 4 with stream 0x40F1
  // gives 0x000440F1. Without the mask on the lower id, the sign bits of a negative value would
  // overwrite the upper half.
  const uint32_t network_and_ts = ((static_cast<uint32_t>(event.fOriginalNetworkID) & 0xFFFF) << 16) |
                                  (static_cast<uint32_t>(event.fTransportStreamID) & 0xFFFF);
  const uint32_t service_and_event = ((static_cast<uint32_t>(event.fServiceID) & 0xFFFF) << 16) |
                                     (static_cast<uint32_t>(event.fEventID) & 0xFFFF);
  if (Corv_Ttk_Arib_GetEitEvent(network_and_ts, service_and_event, 0, 0, storage, header, 1) != 0) return false;
  // A section that does not hold the event answers with every count 0.
  return header[EPG_HDR_PAIR_NUM(EPG_KIND_EVENT_INFO)] != 0;
}

// FetchEvent takes a bare pointer and passes no length on, so every buffer given to it has to be
// declared with this size.
constexpr size_t kEitStorage = 8200;

}  // namespace

extern "C" {

void dtvEPG_TuneInit(void) {
  std::lock_guard<std::mutex> lock(g_tune_mutex);
  g_epg_tune = PeerEpgTune{};
  g_component_tune = PeerComponentTune{};
}

// Returns a copy made under the lock, and the request stays in place, so a second call gives the
// same answer until a new tune or dtvEPG_TuneInit replaces it.
PeerEpgTune Peer_GetEpgTune(void) {
  std::lock_guard<std::mutex> lock(g_tune_mutex);
  return g_epg_tune;
}

PeerComponentTune Peer_GetComponentTune(void) {
  std::lock_guard<std::mutex> lock(g_tune_mutex);
  return g_component_tune;
}

// Hands out a component tune once: testing and clearing the flag under one lock means that only
// one of two competing callers gets it. The flag is cleared before the copy, so fPending is 0 in
// *out. A null out drops the request.
int Peer_TakeComponentTune(PeerComponentTune* out) {
  std::lock_guard<std::mutex> lock(g_tune_mutex);
  if (!g_component_tune.fPending) return 0;
  g_component_tune.fPending = 0;
  if (out) *out = g_component_tune;
  return 1;
}

SlimDtvResult dtvEPG_InitializePeer(void) {
  // Both lists, viewing and recording, are given room for 20 entries before their init calls. If
  // either configuration fails, the function returns early and the stored tunes are not cleared.
  if (Corv_Ttk_EPG_ConfigReserveEvent(kReservations) != 0 || Corv_Ttk_EPG_ConfigRecReserveEvent(kReservations) != 0) {
    DB_TRACE(1, "reservation lists not configured\n");
    return SLIM_E_DTV_GENERIC;
  }
  Corv_Ttk_EPG_ReserveEventInit();
  Corv_Ttk_EPG_RecReserveEventInit();
  dtvEPG_TuneInit();
  return SLIM_E_DTV_OK;
}

void dtvEPG_FinalizePeer(void) {}
int32_t dtvEPG_CheckOperationPeer(void) { return 1; }

SlimDtvResult dtvEPG_TunePeer(int32_t originalNetworkId, int32_t transportStreamId, int32_t serviceId) {
  {
    // The lock covers the store alone, so no other module is called while it is held. The request
    // must be complete before the idle call below, because the engine's stop is what leads to its
    // being carried out.
    std::lock_guard<std::mutex> lock(g_tune_mutex);
    g_epg_tune = PeerEpgTune{originalNetworkId, transportStreamId, serviceId};
  }
  DB_TRACE(4, "epg tune onid=0x%x tsid=0x%x sid=0x%x\n", static_cast<unsigned>(originalNetworkId),
           static_cast<unsigned>(transportStreamId), static_cast<unsigned>(serviceId));
  Peer_SetHaltParameter(PEER_HALT_TUNE);
  return DsmccAPI_SetIdleStatus() == 0 ? SLIM_E_DTV_OK : SLIM_E_DTV_GENERIC;
}

SlimDtvResult dtvEPG_TuneToComponentPeer(int32_t originalNetworkId, int32_t transportStreamId, int32_t serviceId,
                                         int32_t contentIdFlag, int32_t contentId, int32_t eventId,
                                         int32_t componentTag) {
  Peer_SetHaltParameter(PEER_HALT_COMPONENT);
  if (eventId == SLIM_DTV_PROGRAMID_NONE) DB_TRACE(4, "TuneToComponent event_id=SLIM_DTV_PROGRAMID_NONE\n");
  {
    std::lock_guard<std::mutex> lock(g_tune_mutex);
    // The leading 1 is fPending, which makes the request visible to Peer_TakeComponentTune. A
    // request not yet taken is overwritten, so the latest one wins.
    g_component_tune = PeerComponentTune{1,         originalNetworkId, transportStreamId, serviceId, contentIdFlag,
                                         contentId, eventId,           componentTag};
  }
  DsmccAPI_SetIdleStatus();
  return SLIM_E_DTV_OK;
}

SlimDtvResult dtvEPG_ReservePeer(const SlimDtvEventId* event, const SlimDtvDateTime* start) {
  // ToReserve dereferences the event without a check, so each reservation call has to reject a
  // null event first.
  if (!event || !start) return SLIM_E_DTV_ILLEGALPARAMETER;
  return Corv_Ttk_EPG_ReserveEvent(ToReserve(*event, start)) == 0 ? SLIM_E_DTV_OK : SLIM_E_DTV_GENERIC;
}

SlimDtvResult dtvEPG_RecReservePeer(const SlimDtvEventId* event, const SlimDtvDateTime* start) {
  if (!event || !start) return SLIM_E_DTV_ILLEGALPARAMETER;
  return Corv_Ttk_EPG_RecReserveEvent(ToReserve(*event, start)) == 0 ? SLIM_E_DTV_OK : SLIM_E_DTV_GENERIC;
}

SlimDtvResult dtvEPG_CancelReservationPeer(const SlimDtvEventId* event) {
  if (!event) return SLIM_E_DTV_ILLEGALPARAMETER;
  return Corv_Ttk_EPG_CancelReserveEvent(ToReserve(*event, nullptr)) == 0 ? SLIM_E_DTV_OK : SLIM_E_DTV_GENERIC;
}

SlimDtvResult dtvEPG_RecCancelReservationPeer(const SlimDtvEventId* event) {
  if (!event) return SLIM_E_DTV_ILLEGALPARAMETER;
  return Corv_Ttk_EPG_CancelRecReserveEvent(ToReserve(*event, nullptr)) == 0 ? SLIM_E_DTV_OK : SLIM_E_DTV_GENERIC;
}

int32_t dtvEPG_IsReservedPeer(const SlimDtvEventId* event, const SlimDtvDateTime* start) {
  if (!event || !start) return SLIM_E_DTV_ILLEGALPARAMETER;
  uint8_t reserved = 0;
  // A failed toolkit query reads as not reserved. Any nonzero flag is reduced to 1, so the caller
  // sees 0 or 1 unless an argument was null.
  if (Corv_Ttk_EPG_IsReserveEvent(ToReserve(*event, start), &reserved) != 0) return 0;
  return reserved ? 1 : 0;
}

int32_t dtvEPG_RecIsReservedPeer(const SlimDtvEventId* event, const SlimDtvDateTime* start) {
  if (!event || !start) return SLIM_E_DTV_ILLEGALPARAMETER;
  uint8_t reserved = 0;
  if (Corv_Ttk_EPG_IsRecReserveEvent(ToReserve(*event, start), &reserved) != 0) return 0;
  return reserved ? 1 : 0;
}

SlimDtvResult dtvEPG_GetEventStartTimePeer(const SlimDtvEventId* event, SlimDtvDateTime* start) {
  if (!event || !start) return SLIM_E_DTV_ILLEGALPARAMETER;
  // The buffer is too large to put on the stack lightly. Being per thread, it needs no lock, but
  // it keeps its contents between calls, hence the clearing before each fetch.
  static thread_local uint8_t storage[kEitStorage];
  std::memset(storage, 0, sizeof storage);
  if (!FetchEvent(*event, storage)) return SLIM_E_DTV_GENERIC;
  AribDateTime t{};
  if (Corv_Base_TotMJDJTCtoDateTime(storage + EPG_EI_START_TIME, &t) != 0) return SLIM_E_DTV_GENERIC;
  start->fYear = t.year;
  // The toolkit counts months from 1 and the browser from 0, so March goes from 3 to 2.
  start->fMonth = static_cast<uint8_t>(t.month - 1);
  start->fDay = t.day;
  start->fDayOfWeek = static_cast<uint8_t>(t.week % 7);  // 1 Monday .. 7 Sunday into 0 Sunday .. 6
  start->fHour = t.hour;
  start->fMinute = t.min;
  start->fSecond = t.sec;
  return SLIM_E_DTV_OK;
}

// Converts the duration item into hours, minutes and seconds and adds them up: 1:30:15 gives 3600
// + 1800 + 15 = 5415. On failure *seconds is left untouched.
SlimDtvResult dtvEPG_GetEventDurationPeer(const SlimDtvEventId* event, int32_t* seconds) {
  if (!event || !seconds) return SLIM_E_DTV_ILLEGALPARAMETER;
  static thread_local uint8_t storage[kEitStorage];
  std::memset(storage, 0, sizeof storage);
  if (!FetchEvent(*event, storage)) return SLIM_E_DTV_GENERIC;
  AribDateTime t{};
  if (Corv_Ttk_Time_DurationtoDateTime(storage + EPG_EI_DURATION, &t) != 0) return SLIM_E_DTV_GENERIC;
  *seconds = t.hour * 3600 + t.min * 60 + t.sec;
  return SLIM_E_DTV_OK;
}

SlimDtvResult dtvSeries_InitializePeer(void) { return SLIM_E_DTV_OK; }
void dtvSeries_FinalizePeer(void) {}
// The series queries answer with an error rather than a "no", although initialization succeeds, so
// the module can start while each operation on it is refused.
SlimDtvResult dtvSeries_IsReservedPeer(const void*) { return SLIM_E_DTV_GENERIC; }
SlimDtvResult dtvSeries_ReservePeer(const void*) { return SLIM_E_DTV_GENERIC; }
SlimDtvResult dtvSeries_CancelReservationPeer(const void*) { return SLIM_E_DTV_GENERIC; }
SlimDtvResult dtvSeries_RecIsReservedPeer(const void*) { return SLIM_E_DTV_GENERIC; }
SlimDtvResult dtvSeries_RecReservePeer(const void*) { return SLIM_E_DTV_GENERIC; }
SlimDtvResult dtvSeries_RecCancelReservationPeer(const void*) { return SLIM_E_DTV_GENERIC; }
// The extension calls report success and ignore their arguments, so null is accepted here.
SlimDtvResult dtvExtension_NotifyMainPageURLPeer(const char*) { return SLIM_E_DTV_OK; }
SlimDtvResult dtvExtension_NotifyMainPageContentPeer(const void*) { return SLIM_E_DTV_OK; }
SlimDtvResult dtvExtension_NotifyModulePeer(const void*) { return SLIM_E_DTV_OK; }
SlimDtvResult dtvExtension_QueryDrawingUnlinkedPeer(void) { return SLIM_E_DTV_OK; }
SlimDtvResult dtvExtension_QueryFileTreatUnlinkedPeer(void) { return SLIM_E_DTV_OK; }

}  // extern "C"
