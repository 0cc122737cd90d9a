/*
 * Brings up the DSM-CC engine for tests in two ways. Service runs it with its host through Start
 * and Stop and sends sections through the shared board's demultiplexer, while Engine starts it on
 * the test's thread and calls the channel and section handlers directly. Both clear the records
 * and traces first, so a test sees what it caused itself. The remaining helpers build event masks
 * and read modules back from the engine's cache.
 */
#include "engine_testutil.h"

#include <gtest/gtest.h>

#include "corv_si.h"
#include "dsmevent.h"

namespace dsmtest {

tftest::Pools DataPools() {
  tftest::Pools p;
  p.block4k_num = 8;
  p.block4k_size = 0x200000;
  return p;
}

tftest::Board& SharedBoard() {
  // The board is made on the first call and not deleted, so no destructor runs at process exit
  // while something may still use it.
  static tftest::Board* board = [] {
    auto* b = new tftest::Board(DataPools());
    EXPECT_EQ(b->Init(), TABLEFEED_OK);
    Corv_Si_Arib_Init();
    return b;
  }();
  return *board;
}

Service::Service(const Options& options) {
  SharedBoard();
  ClearRecords();
  ClearTraces();
  Start(options);
}

Service::~Service() {
  // The engine is stopped before the pool is counted, since a running task may still hold message
  // bodies.
  Stop();
  EXPECT_EQ(PoolInUse(), 0) << "every message body is back in the pool";
}

int Service::SetChannel(const Bytes& pmt, int32_t entry, const int32_t* current) {
  const DsmccChannelInfo channel = {0x7FE0, 0x7FE0, 0x0400, 0, 0, 1};
  const DsmccPmtData data = {pmt.data(), static_cast<int32_t>(pmt.size())};
  return DsmccAPI_SetChannel(&channel, entry, current, &data);
}

void Service::Inject(uint16_t pid, const Bytes& section) {
  SharedBoard().model().InjectSection(pid, section.data(), section.size());
  ASSERT_TRUE(SharedBoard().Settle());
}

Engine::Engine(int32_t area_size) {
  SharedBoard();
  ClearRecords();
  ClearTraces();
  SetAreaSize(area_size);
  SetAddEventResult(0);
  DsmMain_StartEngine();
}

Engine::~Engine() {
  // A test may have left the host refusing events. The setting outlives the engine, so it is put
  // back before the stop and for the next test.
  SetAddEventResult(0);
  DsmMain_StopEngine();
}

int Engine::SetChannel(const std::vector<carousel::Stream>& streams, int32_t entry, int32_t current,
                       int32_t timeout) {
  const Bytes pmt = carousel::Pmt(streams);
  const DsmccChannelInfo channel = {0x7FE0, 0x7FE0, 0x0400, 0, 0, 1};
  const int32_t arg[2] = {current, timeout};
  return DsmccDo_SetChannel(&channel, entry, arg, static_cast<int32_t>(pmt.size()), pmt.data());
}

void Engine::Put(uint16_t pid, const Bytes& section) {
  DsmFil_PutSection(pid, section.data(), static_cast<int32_t>(section.size()));
}

void Engine::PutAll(uint16_t pid, const std::vector<Bytes>& sections) {
  for (const Bytes& s : sections) Put(pid, s);
}

Bytes Mask(int32_t type, int32_t component, int32_t moduleId) {
  Bytes m(DSMCC_EVENT_BODY, 0);
  DsmBody_Set(m.data(), 0, type);
  DsmBody_Set(m.data(), DSM_EVO_COMPONENT, component);
  DsmBody_Set(m.data(), DSM_EVO_MODULE, moduleId);
  return m;
}

// An event-message mask keeps its component at an offset of its own, so the module mask's
// component word is left at 0 here.
Bytes MessageMask(int32_t component, int16_t group, int16_t id, int16_t version) {
  Bytes m = Mask(DSM_EV_MESSAGE_FIRED, 0);
  DsmBody_Set(m.data(), DSM_EVO_MSG_COMPONENT, component);
  DsmEv_Set16(m.data(), DSM_EVO_MSG_GROUP, group);
  DsmEv_Set16(m.data(), DSM_EVO_MSG_ID, id);
  DsmEv_Set16(m.data(), DSM_EVO_MSG_VERSION, version);
  return m;
}

int16_t StatusOf(const Record& event) { return DsmEv_Get16(event.body.data(), DSM_EVO_STATUS); }

std::vector<carousel::Stream> EntryService() { return {carousel::Data(kEntryPid, kEntryTag, true)}; }

Bytes ModuleBytes(size_t size, uint8_t seed) { return carousel::ModuleBytes(size, seed); }

Bytes Cached(uint32_t tag, int32_t moduleId) {
  const int32_t pix = DsmCache_Find(tag, moduleId);
  // Index 0 means the module is not cached, which callers see as an empty result.
  if (!pix) return {};
  const DsmccCacheItem c = DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, pix);
  const uint8_t* p = DsmMem_LockHandle(c.data);
  // The bytes are copied out while the handle is locked, because the pointer may not be used after
  // the unlock.
  Bytes out(p, p + c.length);
  DsmMem_UnlockHandle(c.data);
  return out;
}

}  // namespace dsmtest

