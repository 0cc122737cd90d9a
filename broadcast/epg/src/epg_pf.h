// Inside the EPG engine: the present/following stores that the update fills and the copy-out,
// relay, parental, common-event and multi-view readers search.
#pragma once

#include <atomic>
#include <cstdint>

#include "epg_internal.h"

namespace epg {

constexpr uint32_t kPfWorkAreaSize = 8200;
constexpr uint32_t kPfInfoSize = 2 * EPG_EVENT_HEADER_SIZE;  // present header, following header

// One service's present and following events: state 1 once complete (the only state read).
struct PfSlot {
  uint32_t state;
  uint16_t transport_stream_id;
  uint16_t service_id;
  uint8_t table_id;
  uint8_t reserved[3];
  alignas(4) uint8_t work[kPfWorkAreaSize];  // section 0's record at offset 0, section 1's linked
};
static_assert(sizeof(PfSlot) == 8212, "present/following slot size");

struct PfStore {
  PfSlot* slots;
  uint8_t (*info)[kPfInfoSize];
  uint8_t (*content)[2];
  uint32_t count;
};
// Network 0 terrestrial (50 slots), 1 BS (100), 2 CS (100); null for another value.
const PfStore* PfStoreOf(uint32_t network);
// The selection manager's network type (1 BS, 2 CS, 3 terrestrial) to the store's.
const PfStore* PfStoreOfOriginal(uint32_t original_network);
// The first complete slot of the service, or -1. Held: gSiAribEitMut.
int PfFind(const PfStore& store, uint16_t service_id);

// Points the engine's work registers at a slot's work area for a reader (held: gSiAribEitMut);
// the destructor puts the previous registers back.
class SlotView {
 public:
  explicit SlotView(PfSlot& slot);
  ~SlotView();
  SectionRecord* Present() { return g_eit.At<SectionRecord>(0); }
  // The event of a section record, or null.
  EitEventinfo* EventOf(const SectionRecord* record) {
    return record && record->EitEventinfo ? g_eit.At<EitEventinfo>(record->EitEventinfo) : nullptr;
  }

 private:
  EitWork saved_;
};

// The section buffer cleared and the parental flag back to 0 (the engine's reset).
void PfResetParseState();
extern std::atomic<uint8_t> g_Current_isParentalEvent;

// Forget every slot, the relay record and the multi-view table (start-up state, for tests).
void PfForgetStores();
void MvForget();

}  // namespace epg
