// Fuzz target of the section copies between the demultiplexer and the engine: sections reach the
// SI library's browser filters through the simulated demultiplexer (cut into packets, matched, kept
// in the filter's 4 KB blocks), are copied out by Corv_Si_Arib_GetBrowserData into the data-broadcast
// host's ring, read by the engine's task through DsmccPeer_FilterRead and routed by
// DsmccMain_DoDemuxEvent. Input: as the engine target's, a PMT (2-byte length, bytes), then
// sections, each a PID selector byte (the n-th component of the PMT, 0xFD and 0xFC the PID of
// none), a 2-byte length and the bytes; the length may run past every buffer of the way (what
// passes 4,400 bytes is not fed). The section's own length field is whatever the input says. At the
// end the engine's heap invariants must hold and every message body must be back in the pool; then
// the host's carousel side stops and starts again (so that no run depends on an earlier one). The
// board lives for the whole process.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "corv_si.h"
#include "dsm_internal.h"
#include "dsmcc_api.h"
#include "dbhost.h"
#include "dsmcc_peer.h"
#include "kshim/control.h"
#include "platform/env.h"
#include "sim/board.h"
#include "sim/demux.h"
#include "tablefeed.h"
#include "tsfilter.h"
#include "tvtest/fuzz_scratch.h"

namespace {

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// The board (the demultiplexer model, the section-filter driver with eight 4 KB-block filters of 64
// blocks, more than an input's 48 sections) and the SI library, once per process (the SI library starts only once).
sim::DemuxModel& Board() {
  static sim::DemuxModel* model = [] {
    tvtest::FuzzScratch("dsmcc-browser", true);
    // The host's queues (257-260) are made and removed for every input: in a key range of this
    // process's own, so that no other program's queues of those numbers are touched.
    if (plat::ClaimIpcKeyRange(0x40000000L, 0x4000) < 0) std::abort();
    kshim::SetLogSink([](int, const char*, void*) {}, nullptr);
    sim::SetChipIdRegister(0x8900);  // the chip the section-filter tests run on
    auto* m = new sim::DemuxModel();
    if (!m->Attach() ||
        kshim::Insmod(kshim_module_tsfilter(),
                      "tablefeed_phyaddr=0x02000000 tablefeed_size=0x204000 SECOutputL_num=1 SECOutputL_size=0x4000 "
                      "SECOutputM_num=0 SECOutputM_size=0 SECOutputS_num=0 SECOutputS_size=0 "
                      "SECBlock4KFilter_num=8 SECBlock4KFilter_size=0x40000 SECBlock1KFilter_num=0 "
                      "SECBlock1KFilter_size=0") != 0 ||
        CorVeltraRegMap() != 0 || Corv_Tablefeed_StartTS(0, 0) != 0 || Corv_Tablefeed_Init(0) != TABLEFEED_OK)
      std::abort();
    Corv_Si_Arib_Init();
    std::atexit(Peer_CarouselStop);
    return m;
  }();
  return *model;
}

// Past the 4 KB blocks and the engine's section buffer: the demultiplexer drops what does not fit a
// block, the section's length field decides the rest.
constexpr size_t kLongest = 4400;

// Once the software has served every interrupt of the demultiplexer, the sections its filters hold
// go into the ring and their filter events to the task; the restart of the engine that ends the run
// comes after those on the task's queue.
void Deliver(sim::DemuxModel& model) {
  model.WaitIdle([] { return false; });
  Peer_CarouselMoveSections();
}

// A synchronous round trip: every message queued to the task before has been handled.
void Sync() { DsmccAPI_CheckData(-0x7F000000); }

// Message bodies free in the host's pool (150 of 32 bytes, 25 of 512, 3 of 2048): taken until none
// is left, then given back.
int FreeBodies() {
  std::vector<void*> taken;
  for (int32_t size : {2048, 512, 32})
    while (void* b = DsmccPeer_MemAlloc(size)) taken.push_back(b);
  for (void* b : taken) DsmccPeer_MemFree(b);
  return static_cast<int>(taken.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sim::DemuxModel& model = Board();
  if (size < 2) return 0;
  // The host's carousel side for this run only, without its filter-data thread: the sections move
  // on this thread once the demultiplexer has served them.
  if (Peer_CarouselStart(0) != 0) __builtin_trap();
  const size_t pmtLength = Be16(data);
  size_t at = 2;
  if (pmtLength < 1 || pmtLength > size - at || pmtLength > DSMCC_PMT_MAX) {
    Peer_CarouselStop();
    return 0;
  }
  const std::vector<uint8_t> pmt(data + at, data + at + pmtLength);
  at += pmtLength;

  const DsmccChannelInfo channel = {0x7FE0, 0x7FE0, 0x400, 0, 0, 1};
  const DsmccPmtData pmtData = {pmt.data(), static_cast<int32_t>(pmt.size())};
  const int32_t current[2] = {0x50, 3000};
  DsmccAPI_SetChannel(&channel, 0x40, current, &pmtData);
  Sync();
  // The PIDs of the PMT's components, as the engine read them.
  std::vector<uint16_t> pids;
  for (int32_t i = 0; i < gDsmccPMTDataL2Cnt; i++) pids.push_back(static_cast<uint16_t>(gDsmccPMTDataL2[i].pid));

  int sections = 0;
  while (size - at >= 3 && sections < 48) {
    const uint8_t selector = data[at];
    size_t length = Be16(data + at + 1);
    at += 3;
    if (length > size - at) length = size - at;
    const size_t fed = length < kLongest ? length : kLongest;
    const uint16_t pid = selector >= 0xFC || pids.empty() ? 0x1FF0 : pids[selector % pids.size()];
    if (fed > 0) model.InjectSection(pid, data + at, fed);
    at += length;
    sections++;
  }
  Deliver(model);
  Sync();  // the task has read every section and waits for the next message: its heap is at rest
  if (DsmMem_Ready() && DsmMem_Check()[0] != 0) __builtin_trap();
  if (FreeBodies() != 150 + 25 + 3) __builtin_trap();
  Peer_CarouselStop();
  return 0;
}
