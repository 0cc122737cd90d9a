#include "sectiondump.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "filter_pools.h"
#include "kshim/control.h"
#include "pat_follow.h"
#include "platform/crc.h"
#include "sim/board.h"
#include "sim/demux.h"
#include "sim/ts_source.h"
#include "tablefeed.h"
#include "tsfilter.h"

namespace sectiondump {

namespace {

// PAT, CAT, NIT, SDT/BAT, EIT, TOT, SIT, and the ARIB SI PIDs (SDTT, BIT, NBIT/LDT, CDT).
const uint16_t kSiPids[] = {0x0000, 0x0001, 0x0010, 0x0011, 0x0012, 0x0014, 0x001F, 0x0023, 0x0024, 0x0025, 0x0026,
                            0x0027, 0x0028, 0x0029};

struct Delivered {
  uint16_t pid;
  std::vector<uint8_t> bytes;
};

// One interrupt serves many filters, in the order of their ids; the sections are printed in the
// order the stream carried them: the demultiplexer notes which filter took each section
// (g_order), and each filter's sections wait in its own queue until their turn.
//
// Three threads meet here: the one that feeds the demultiplexer notes the order, the library's
// interrupt thread hands sections over, and the printing takes both. Each takes its lock once for
// what it has at hand (a section written; the sections of one hand-over; the sections ready to
// print), not once a section: taken a section at a time, the locks were passed between the threads
// thousands of times a run, each pass a wake-up. The order has a lock of its own, since it is noted
// under the demultiplexer's lock, which the interrupt thread's register writes wait for.
constexpr int kFilters = 64;
std::atomic<bool> g_stop{false};
std::mutex g_mutex;  // g_taken, g_pid_of_filter, g_spare; taken before g_order_mutex
std::deque<std::vector<uint8_t>> g_taken[kFilters];  // sections the library handed over, per filter
std::map<int, uint16_t> g_pid_of_filter;
// Section stores printed and given back, used again for the next sections. Stores are made only
// when none is spare, so the spares never outnumber the most sections that waited at once; 256
// were too few on a stream of small sections (a batch holds thousands), which then allocated
// a store for most of its sections on the interrupt thread.
constexpr size_t kSpare = 4096;
std::vector<std::vector<uint8_t>> g_spare;
std::mutex g_order_mutex;
std::deque<int> g_order;  // filter ids, one per section written, stream order

// Runs on the library's interrupt thread, under the filter's lock: only copies the sections out.
int OnSections(int dev, int id, int) {
  // The sections of this hand-over, in stores kept for the thread's next ones.
  thread_local std::vector<std::vector<uint8_t>> got;
  uint8_t buffer[4096];
  uint32_t length = 0, flag = 0;
  size_t n = 0;
  while (Corv_Tablefeed_GetSecDataInCallback(dev, id, buffer, &length, &flag) == TABLEFEED_OK) {
    if (id < 0 || id >= kFilters) continue;
    length = std::min<uint32_t>(length, sizeof buffer);
    if (n == got.size()) got.emplace_back();
    got[n++].assign(buffer, buffer + length);
  }
  if (n == 0) return 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (size_t i = 0; i < n; i++) {
    g_taken[id].push_back(std::move(got[i]));
    got[i].clear();
    if (!g_spare.empty()) {
      got[i] = std::move(g_spare.back());
      g_spare.pop_back();
    }
  }
  return 0;
}

// Runs under the demultiplexer's lock, on the thread that feeds it or takes up its input queue.
void OnWritten(int id) {
  std::lock_guard<std::mutex> lock(g_order_mutex);
  g_order.push_back(id);
}

bool StartFilter(uint16_t pid, bool ring, FILE* err) {
  int id = -1;
  const int kinds[] = {SEC_FILTER_KIND_LARGE, SEC_FILTER_KIND_MEDIUM, SEC_FILTER_KIND_SMALL};
  for (int kind : kinds)
    if (Corv_Tablefeed_ReqSecFilter(0, &id, kind) == TABLEFEED_OK) break;
  if (id < 0) {
    std::fprintf(err, "sectiondump: no section filter left for PID 0x%04x\n", pid);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_pid_of_filter[id] = pid;
  }
  SecFilterSettings settings = {pid, 15, ring ? 1u : 0u, 0, 0, 0};
  SecFilterPattern pattern = {};
  pattern.dontcare = 20;  // every section of the PID
  if (Corv_Tablefeed_InstallCallback(0, id, OnSections) != TABLEFEED_OK ||
      Corv_Tablefeed_CombineSecFilter(0, id, &settings, &pattern) != TABLEFEED_OK ||
      Corv_Tablefeed_StartSecFilter(0, id) != TABLEFEED_OK) {
    std::fprintf(err, "sectiondump: cannot start a filter for PID 0x%04x\n", pid);
    return false;
  }
  return true;
}

// A section's line, put together by hand: one per section, and on streams of small sections
// printf's parsing of the format was a tenth of the tool's time.
class Line {
 public:
  Line& Text(const char* t) {
    while (*t) buf_[n_++] = *t++;
    return *this;
  }
  Line& Hex(unsigned v, int digits) {  // as %0<digits>x for a value that fits
    static const char kDigits[] = "0123456789abcdef";
    for (int i = digits - 1; i >= 0; i--) buf_[n_++] = kDigits[(v >> (4 * i)) & 0xF];
    return *this;
  }
  Line& Dec(size_t v) {  // as %u / %zu
    char d[20];
    int k = 0;
    do {
      d[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    while (k) buf_[n_++] = d[--k];
    return *this;
  }
  void Put(FILE* out) { std::fwrite(buf_, 1, n_, out); }

 private:
  char buf_[160];  // the longest line is under 100 characters
  size_t n_ = 0;
};

void Print(const Delivered& d, FILE* out) {
  const std::vector<uint8_t>& s = d.bytes;
  if (s.size() < 3) return;
  const size_t length = (((s[1] & 0x0Fu) << 8) | s[2]) + 3;
  if (length > s.size()) return;
  const bool syntax = (s[1] & 0x80) != 0;
  const bool crc = length >= 7 && plat::Crc32Mpeg2(s.data(), length) == 0;
  Line line;
  line.Text("pid=0x").Hex(d.pid, 4).Text(" table_id=0x").Hex(s[0], 2);
  if (syntax && length >= 8) {
    line.Text(" ext=0x").Hex((s[3] << 8) | s[4], 4).Text(" version=").Dec((s[5] >> 1) & 0x1F);
    line.Text(" section=").Dec(s[6]).Text("/").Dec(s[7]).Text(" length=").Dec(length);
    line.Text(" crc=").Text(crc ? "ok" : "bad");
  } else {
    line.Text(" length=").Dec(length).Text(" crc=").Text(s[0] == 0x73 ? (crc ? "ok" : "bad") : "-");
  }
  line.Text("\n").Put(out);
}

// Takes the delivered sections in the stream's order: prints them and, for a PAT, starts filters
// on its PMT PIDs. `served`: the software has served every interrupt so far, so a section written
// but not handed over was lost in the library and is passed by; otherwise the printing stops
// there until it comes. What is ready is taken in one go and printed; what comes meanwhile waits
// for the next call (a printing that chased the interrupt thread took the lock at every section).
size_t Drain(const Options& options, std::set<uint16_t>& watched, bool served, FILE* out, FILE* err) {
  std::vector<Delivered> ready;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::lock_guard<std::mutex> order_lock(g_order_mutex);
    while (!g_order.empty()) {
      const int id = g_order.front();
      if (id < 0 || id >= kFilters || g_taken[id].empty()) {
        if (!served) break;
        g_order.pop_front();
        continue;
      }
      g_order.pop_front();
      ready.push_back({g_pid_of_filter[id], std::move(g_taken[id].front())});
      g_taken[id].pop_front();
    }
  }
  if (ready.empty()) return 0;
  for (const Delivered& d : ready) {
    Print(d, out);
    if (options.follow_pat && d.pid == 0) {
      for (uint16_t pid : PmtPidsOfPat(d.bytes.data(), d.bytes.size()))
        if (!watched.count(pid) && StartFilter(pid, options.ring, err)) watched.insert(pid);
    }
  }
  // The stores go back for the next sections.
  std::lock_guard<std::mutex> lock(g_mutex);
  for (Delivered& d : ready) {
    if (g_spare.size() == kSpare) break;
    if (d.bytes.capacity()) g_spare.push_back(std::move(d.bytes));
  }
  return ready.size();
}

// Sections written and not yet printed.
size_t Waiting() {
  std::lock_guard<std::mutex> lock(g_order_mutex);
  return g_order.size();
}

bool ParsePid(const char* text, uint16_t* pid) {
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 0);
  if (!end || *end || v > 0x1FFF) return false;
  *pid = static_cast<uint16_t>(v);
  return true;
}

}  // namespace

void RequestStop() { g_stop.store(true); }

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: sectiondump [options] FILE.ts\n"
               "  plays FILE.ts through the simulated demultiplexer, tsfilter and libtablefeed and prints\n"
               "  every section delivered\n"
               "  --pid PID       watch this PID (repeatable; default: PAT, CAT, NIT, SDT, EIT, TOT, SIT and\n"
               "                  the ARIB SI PIDs, and the PMTs the PAT names)\n"
               "  --no-follow     do not start filters on the PMT PIDs of the PAT\n"
               "  --ring          ring-mode filters (default: single-section mode)\n"
               "  --pcr           play at the pace of the stream's PCR (default: as fast as consumed; a\n"
               "                  stream with fewer than two PCRs is played as fast as consumed)\n"
               "  --chip ID       the board's chip-id register (default 0x8900)\n"
               "  --insmod ARGS   tsfilter module parameters (default: 16 Large buffers of 16 KiB, 64 KiB with\n"
               "                  --ring, 16 Medium of 4 KiB, 16 Small of 1 KiB)\n"
               "  --verbose       show the kernel log as well\n");
}

bool ParseArguments(int argc, char** argv, Options* o, FILE* err) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(err, "sectiondump: %s needs a value\n", name);
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--pid") {
      const char* v = value("--pid");
      uint16_t pid;
      if (!v || !ParsePid(v, &pid)) {
        if (v) std::fprintf(err, "sectiondump: bad PID %s\n", v);
        return false;
      }
      o->pids.push_back(pid);
    } else if (a == "--no-follow") {
      o->follow_pat = false;
    } else if (a == "--ring") {
      o->ring = true;
    } else if (a == "--verbose") {
      o->verbose = true;
    } else if (a == "--pcr") {
      o->pcr_paced = true;
    } else if (a == "--chip") {
      const char* v = value("--chip");
      char* end = nullptr;
      unsigned long chip = v ? std::strtoul(v, &end, 0) : 0;
      if (!v || !end || *end || chip > 0xFFFF) {
        if (v) std::fprintf(err, "sectiondump: bad chip id %s\n", v);
        return false;
      }
      o->chip = static_cast<uint16_t>(chip);
    } else if (a == "--insmod") {
      const char* v = value("--insmod");
      if (!v) return false;
      o->insmod = v;
    } else if (a == "-h" || a == "--help") {
      return false;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(err, "sectiondump: unknown option %s\n", a.c_str());
      return false;
    } else if (o->file.empty()) {
      o->file = a;
    } else {
      std::fprintf(err, "sectiondump: one file only\n");
      return false;
    }
  }
  if (o->file.empty()) {
    std::fprintf(err, "sectiondump: no file given\n");
    return false;
  }
  return true;
}

int Run(const Options& options, FILE* out, FILE* err) {
  // The board: its chip, the demultiplexer, the driver, the register map. Everything brought up is
  // taken down again in the reverse order before the model goes, so that no thread of the path
  // outlives what it uses, and a second run in the same process starts afresh.
  if (!options.verbose) kshim::SetLogSink([](int, const char*, void*) {}, nullptr);
  sim::SetChipIdRegister(options.chip);
  sim::DemuxModel model;
  if (!model.Attach()) {
    std::fprintf(err, "sectiondump: the demultiplexer registers are taken\n");
    return 1;
  }
  int r = kshim::Insmod(kshim_module_tsfilter(), options.insmod.empty() ? FilterPools(options.ring) : options.insmod);
  if (r != 0) {
    std::fprintf(err, "sectiondump: tsfilter did not load (%d)\n", r);
    return 1;
  }
  sim::TsSource source(model);
  bool library_up = false;
  // Stops what runs, in reverse order; false when the section filter library did not stop cleanly.
  auto take_down = [&]() {
    source.Stop();
    bool clean = true;
    if (library_up && Corv_Tablefeed_Exit(0) != TABLEFEED_OK) {
      std::fprintf(err, "sectiondump: the section filter library did not stop cleanly\n");
      clean = false;
    }
    kshim::Rmmod("tsfilter");
    model.SetDeliveredHook(nullptr);
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      std::lock_guard<std::mutex> order_lock(g_order_mutex);
      g_order.clear();
      for (auto& taken : g_taken) taken.clear();
      g_spare.clear();
      g_pid_of_filter.clear();
    }
    return clean;
  };
  if (!source.Open(options.file)) {
    std::fprintf(err, "sectiondump: cannot read %s\n", options.file.c_str());
    take_down();
    return 1;
  }
  if (CorVeltraRegMap() != 0 || Corv_Tablefeed_StartTS(0, 0) != TABLEFEED_OK || Corv_Tablefeed_Init(0) != TABLEFEED_OK) {
    std::fprintf(err, "sectiondump: the section filter library did not start\n");
    take_down();
    return 1;
  }
  library_up = true;
  model.SetDeliveredHook(OnWritten);
  std::set<uint16_t> watched;
  if (options.pids.empty()) watched.insert(std::begin(kSiPids), std::end(kSiPids));
  else watched.insert(options.pids.begin(), options.pids.end());
  for (uint16_t pid : watched) {
    if (!StartFilter(pid, options.ring, err)) {
      take_down();
      return 1;
    }
  }

  size_t sections = 0;
  bool paced = options.pcr_paced;
  if (paced && !source.HasPcrClock()) {
    std::fprintf(err, "sectiondump: %s has fewer than two PCRs: played as fast as consumed\n", options.file.c_str());
    paced = false;
  }
  if (paced) {
    // Sections keep coming at the stream's pace; a PMT filter starts when its PAT was printed, so
    // a PMT that passed before that is counted as not watched.
    source.Start(sim::TsSource::Pace::kPcr);
    while (!g_stop.load() && !source.WaitFinished(20)) {
      sections += Drain(options, watched, false, out, err);
      std::fflush(out);  // the lines show as they come
    }
  } else {
    // In batches, as fast as the filters' buffers are read; a batch ends after a packet of the PAT
    // (when following it), whose sections are served before the next packet, so that its PMT
    // filters run before the packets after it. A packet of whole PAT sections that name only
    // watched PIDs (the PAT's next copy) starts nothing and goes on within the batch.
    // What waits for a re-arm goes into the demultiplexer's input queue, taken up by the library's
    // thread while the next batch is read: between batches the tool prints what was handed over
    // so far, and waits for the model to be idle only after such a PAT packet, or when more than
    // kHeldBack sections still wait to be printed after that (a section lost in the library holds
    // the printing back until the model is idle and it is known to be lost).
    constexpr size_t kHeldBack = 1024;
    model.SetInputQueue(true);
    bool pat_names_new = false;
    sim::TsSource::Until after_pat = nullptr;
    if (options.follow_pat) {
      // Asked about the PAT's packets only.
      after_pat = [&watched, &pat_names_new](const uint8_t* p, size_t n) {
        pat_names_new = !PatPacketNamesNothingNew(p, n, watched);
        return pat_names_new;
      };
    }
    while (!g_stop.load() && source.StepConsumed(4096, after_pat, 0) > 0) {
      if (!pat_names_new) sections += Drain(options, watched, false, out, err);
      if (pat_names_new || Waiting() > kHeldBack) {
        model.WaitIdle([] { return false; });
        sections += Drain(options, watched, true, out, err);
      }
      pat_names_new = false;
    }
  }
  // Everything handed over is fed and served: what is still not printed was lost in the library.
  model.WaitIdle([] { return false; });
  sections += Drain(options, watched, true, out, err);

  sim::DemuxStats st = model.Stats();
  std::fprintf(out,
               "%zu sections; packets %llu, sync errors %llu, transport errors %llu, continuity errors %llu, "
               "scrambled %llu, length errors %llu, CRC errors %llu, overflows %llu, duplicates %llu, "
               "not watched %llu, without start %llu, missed %llu, cut by the end %llu\n",
               sections, (unsigned long long)st.packets, (unsigned long long)st.sync_errors,
               (unsigned long long)st.transport_errors, (unsigned long long)st.cc_errors,
               (unsigned long long)st.scrambled, (unsigned long long)st.length_errors,
               (unsigned long long)st.crc_errors, (unsigned long long)st.overflows, (unsigned long long)st.duplicates,
               (unsigned long long)st.unwatched, (unsigned long long)st.unstarted, (unsigned long long)st.missed,
               (unsigned long long)model.SectionsUnfinished());
  std::fflush(out);
  // The file is read while it plays: a read that fails on the way ends the play early.
  const bool read_failed = source.ReadFailed();
  if (read_failed) std::fprintf(err, "sectiondump: cannot read %s\n", options.file.c_str());
  return take_down() && !read_failed ? 0 : 1;
}

}  // namespace sectiondump
