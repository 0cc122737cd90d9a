/*
 * Counts, and on request keeps, the sections that two independent paths assemble from the same
 * transport stream. One path pushes packets into a libdvbpsi decoder per PID, whose callback fills
 * the caller's tally. The other plays the stream through the simulated demultiplexer, the tsfilter
 * driver and the filter library, whose callback reaches its tally through globals guarded by
 * g_mutex. Because of those globals only one board run may be active at a time. Two helpers
 * prepare the input: one stretches a capture, the other picks the PIDs worth comparing.
 */
#include "demux_path.h"

#include <cstring>
#include <map>
#include <mutex>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
}

#include "filter_pools.h"
#include "kshim/control.h"
#include "pid_program.h"
#include "platform/files.h"
#include "sim/board.h"
#include "sim/demux.h"
#include "sim/ts_source.h"
#include "tablefeed.h"
#include "tsfilter.h"

namespace demuxpath {

namespace {

// Joins the low five bits of byte 1 to byte 2, so 0x41 0x01 gives 0x0101. The result is at most
// 0x1FFF, which lets it index the 8192-entry arrays unchecked.
uint16_t PidOf(const uint8_t* p) { return static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]); }

struct DvbpsiPid {
  Tally* tally;
  uint16_t pid;
  bool keep;
  const SectionSink* take;  // or null
};

// The callback owns the list it receives. EachChecked restores each p_next after its call, so the
// delete at the end still reaches the whole list; a sink must therefore neither free a section nor
// hold on to it.
void Gather(dvbpsi_t* handle, dvbpsi_psi_section_t* section) {
  auto* who = static_cast<DvbpsiPid*>(handle->p_sys);
  pidprogram::EachChecked(section, [who](dvbpsi_psi_section_t* s, size_t length) {
    who->tally->sections++;
    who->tally->bytes += length;
    if (who->keep) who->tally->kept.push_back({who->pid, Bytes(s->p_data, s->p_data + length)});
    if (who->take) (*who->take)(who->pid, s);
  });
  dvbpsi_DeletePSISections(section);
}

// The callback of the board's filters: one at a time (the library's single interrupt thread).
std::mutex g_mutex;
// Points at a local of OurPath, and is set before any filter starts because OnSections uses it
// without a null check.
Tally* g_tally = nullptr;
bool g_keep = false;
std::map<int, uint16_t> g_pid_of;

int OnSections(int dev, int id, int) {
  uint8_t buffer[4096];
  uint32_t length = 0, flag = 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  const uint16_t pid = g_pid_of[id];
  while (Corv_Tablefeed_GetSecDataInCallback(dev, id, buffer, &length, &flag) == TABLEFEED_OK) {
    if (length < 3) continue;
    // The 12-bit length field excludes the three header bytes: 0xB0 0x0D means 13 + 3 = 16.
    // Anything in the buffer after that is not counted, so the byte totals compare with
    // libdvbpsi's.
    const size_t exact = (((buffer[1] & 0x0Fu) << 8) | buffer[2]) + 3;
    if (exact > length) continue;
    g_tally->sections++;
    g_tally->bytes += exact;
    if (g_keep) g_tally->kept.push_back({pid, Bytes(buffer, buffer + exact)});
  }
  return 0;
}

}  // namespace

Bytes Repeat(const Bytes& ts, size_t bytes) {
  Bytes out;
  if (ts.size() < 188) return out;
  out.reserve(bytes + ts.size());
  uint8_t next[8192] = {};
  bool seen[8192] = {};
  // The size is tested only between passes, so the output ends with a whole capture: 10 packets
  // (1880 bytes) asked for 4000 bytes give three passes, 5640 bytes.
  while (out.size() < bytes) {
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
      const uint8_t* p = &ts[at];
      if (p[0] != 0x47) continue;
      const size_t o = out.size();
      out.insert(out.end(), p, p + 188);
      const uint16_t pid = PidOf(p);
      if (!(p[3] & 0x10)) continue;  // no payload: the counter stays
      // A PID's first payload packet keeps its counter and later ones count on from it modulo 16.
      // If a pass ends on 9, the next pass starts with 10, whatever the capture began with.
      if (seen[pid]) out[o + 3] = static_cast<uint8_t>((p[3] & 0xF0) | next[pid]);
      else seen[pid] = true;
      next[pid] = static_cast<uint8_t>(((out[o + 3] & 0x0F) + 1) & 0x0F);
    }
  }
  return out;
}

// Collects all candidates first and excludes afterwards, since a PID may show payload long before
// the packet that reveals it as PES or scrambled.
std::set<uint16_t> SectionPids(const Bytes& ts, size_t max) {
  std::set<uint16_t> payload, pes;
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    const uint8_t* p = &ts[at];
    if (p[0] != 0x47 || !(p[3] & 0x10)) continue;
    const uint16_t pid = PidOf(p);
    if (pid == 0x1FFF) continue;
    payload.insert(pid);
    if (p[3] & 0xC0) pes.insert(pid);  // scrambled: no sections to read
    size_t off = 4;
    // The adaptation field's length byte does not count itself: a length of 7 puts the payload at
    // offset 12.
    if (p[3] & 0x20) off = 5 + p[4];
    // A PAT with pointer field 0 also begins with two zero bytes, but its third byte holds the
    // syntax bit and upper length bits, 0xB0 for instance, so it is not taken for a PES start
    // code.
    if ((p[1] & 0x40) && off + 3 <= 188 && p[off] == 0 && p[off + 1] == 0 && p[off + 2] == 1) pes.insert(pid);
  }
  std::set<uint16_t> out;
  for (uint16_t pid : payload) {
    if (!pes.count(pid) && out.size() < max) out.insert(pid);  // PES or scrambled: not ours to compare
  }
  return out;
}

namespace {

// One libdvbpsi decoder per PID, gathering into a tally; `Push` takes one packet.
class DvbpsiDecoders {
 public:
  DvbpsiDecoders(Tally* tally, const std::set<uint16_t>& pids, bool keep, const SectionSink* take = nullptr)
      : pids_(pids) {
    // Each decoder keeps a pointer into who_, so the vector must never reallocate while it is
    // filled.
    who_.reserve(pids.size());
    for (uint16_t pid : pids) {
      who_.push_back({tally, pid, keep, take});
      dvbpsi_t* h = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
      h->p_sys = &who_.back();
      h->p_decoder = static_cast<dvbpsi_decoder_t*>(dvbpsi_decoder_new(Gather, 4096, true, sizeof(dvbpsi_decoder_t)));
      handle_of_[pid] = h;
    }
  }
  ~DvbpsiDecoders() {
    for (uint16_t pid : pids_) {
      dvbpsi_t* h = handle_of_[pid];
      // The decoder hangs off the handle, so it is deleted and detached before the handle goes.
      dvbpsi_decoder_delete(h->p_decoder);
      h->p_decoder = nullptr;
      dvbpsi_delete(h);
    }
  }
  DvbpsiDecoders(const DvbpsiDecoders&) = delete;
  DvbpsiDecoders& operator=(const DvbpsiDecoders&) = delete;
  void Push(uint8_t* p) {
    if (p[0] != 0x47) return;
    // PIDs that were not asked for have a null entry and their packets are dropped here.
    if (dvbpsi_t* h = handle_of_[PidOf(p)]) dvbpsi_packet_push(h, p);
  }

 private:
  std::set<uint16_t> pids_;
  std::vector<DvbpsiPid> who_;
  dvbpsi_t* handle_of_[8192] = {};
};

}  // namespace

Tally Dvbpsi(const Bytes& ts, const std::set<uint16_t>& pids, bool keep) {
  Tally tally;
  DvbpsiDecoders decoders(&tally, pids, keep);
  std::vector<uint8_t> packet(188);
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    std::memcpy(packet.data(), &ts[at], 188);  // the library takes a non-const packet
    decoders.Push(packet.data());
  }
  return tally;
}

Tally DvbpsiFile(const std::string& path, const std::set<uint16_t>& pids) { return DvbpsiFile(path, pids, nullptr); }

// Only the address of `take` is kept, which is enough because the decoders die before this
// returns. An empty function becomes null, so Gather skips the call. A file that does not open
// yields an empty tally.
Tally DvbpsiFile(const std::string& path, const std::set<uint16_t>& pids, const SectionSink& take) {
  Tally tally;
  DvbpsiDecoders decoders(&tally, pids, false, take ? &take : nullptr);
  plat::BlockReader reader;
  if (reader.Open(path)) {
    std::vector<uint8_t> block(188 * 8192);  // whole packets: the file is made of them
    for (size_t got; (got = reader.Read(block.data(), block.size())) > 0;) {
      for (size_t at = 0; at + 188 <= got; at += 188) decoders.Push(&block[at]);
    }
  }
  return tally;
}

// Brings the board up in dependency order: model, driver, library, then one filter per PID. Past
// the driver's load, failures fall through to the common teardown instead of returning.
Tally OurPath(const Bytes& ts, const std::set<uint16_t>& pids, uint32_t isCycle, bool keep, std::string* error) {
  Tally tally;
  kshim::SetLogSink([](int, const char*, void*) {}, nullptr);
  sim::SetChipIdRegister(0x8900);
  sim::DemuxModel model;
  if (!model.Attach()) {
    *error = "the demultiplexer registers are taken";
    return tally;
  }
  if (kshim::Insmod(kshim_module_tsfilter(), sectiondump::FilterPools(isCycle != 0)) != 0) {
    *error = "tsfilter did not load";
    return tally;
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_tally = &tally;
    g_keep = keep;
    g_pid_of.clear();
  }
  sim::TsSource source(model);
  source.SetView(ts.data(), ts.size());
  bool ok = CorVeltraRegMap() == 0 && Corv_Tablefeed_StartTS(0, 0) == TABLEFEED_OK && Corv_Tablefeed_Init(0) == TABLEFEED_OK;
  // Remembered apart from `ok`, which a failing filter clears later: the library must still be
  // shut down then.
  const bool library_up = ok;
  if (!ok) *error = "the section filter library did not start";
  for (uint16_t pid : pids) {
    if (!ok) break;
    int id = -1;
    ok = Corv_Tablefeed_ReqSecFilter(0, &id, SEC_FILTER_KIND_LARGE) == TABLEFEED_OK;
    if (!ok) {
      *error = "no Large filter left";
      break;
    }
    {
      // The PID is recorded before the callback is installed, because OnSections looks it up by
      // filter id as soon as sections arrive.
      std::lock_guard<std::mutex> lock(g_mutex);
      g_pid_of[id] = pid;
    }
    SecFilterSettings settings = {pid, 15, isCycle, 0, 0, 0};
    SecFilterPattern pattern = {};
    pattern.dontcare = 20;
    ok = Corv_Tablefeed_InstallCallback(0, id, OnSections) == TABLEFEED_OK &&
         Corv_Tablefeed_CombineSecFilter(0, id, &settings, &pattern) == TABLEFEED_OK &&
         Corv_Tablefeed_StartSecFilter(0, id) == TABLEFEED_OK;
    if (!ok) *error = "a filter did not start";
  }
  if (ok) {
    model.SetInputQueue(true);  // as sectiondump plays: the queue is taken up at the re-arm
    while (source.StepConsumed(size_t(1) << 20) > 0) {
    }
    // Feeding ends before the last sections are served, so the tally is complete only once the
    // model is idle.
    model.WaitIdle([] { return false; });
  }
  // Teardown runs from the feeder down to the driver, and g_tally is cleared last, once no
  // callback should need it.
  source.Stop();
  if (library_up && Corv_Tablefeed_Exit(0) != TABLEFEED_OK) *error = "the section filter library did not stop cleanly";
  kshim::Rmmod("tsfilter");
  std::lock_guard<std::mutex> lock(g_mutex);
  g_tally = nullptr;
  return tally;
}

}  // namespace demuxpath
