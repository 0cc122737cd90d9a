#include "carouseldump.h"

#include <zlib.h>

#include <time.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "carousel.h"
#include "demux_play.h"
#include "corv_si.h"
#include "dsmcc_api.h"
#include "Utility.h"
#include "dbhost.h"
#include "dbhost_internal.h"
#include "first_look.h"
#include "kshim/control.h"
#include "platform/crc.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "sim/board.h"
#include "sim/demux.h"
#include "sim/ts_source.h"
#include "tablefeed.h"
#include "tsfilter.h"

namespace carouseldump {

namespace {

using Bytes = std::vector<uint8_t>;

const char* kPools =
    "tablefeed_phyaddr=0x02000000 tablefeed_size=0x1054000 SECOutputL_num=16 SECOutputL_size=0x4000 "
    "SECOutputM_num=16 SECOutputM_size=0x1000 SECOutputS_num=16 SECOutputS_size=0x400 "
    "SECBlock4KFilter_num=8 SECBlock4KFilter_size=0x200000";

// A synchronous round trip to the DSM-CC task: every message queued before has been handled.
void Sync() { DsmccAPI_CheckData(-0x7F000000); }

// Polls `done` every millisecond for up to timeout_ms of real time.
template <typename F>
bool WaitUntil(F done, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited++) {
    if (done()) return true;
    struct timespec ts = {0, 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  return done();
}


// Where the sections the filters took have gone: written into a filter's buffer by the
// demultiplexer, released there unread, refused or dropped by the host's ring, read by the engine.
struct SectionFates {
  uint64_t taken, discarded, refused, dropped;
  uint32_t read;
  // Every section taken since `before` has met one of its ends.
  bool Settled(const SectionFates& before) const {
    const uint64_t ended = (discarded - before.discarded) + (refused - before.refused) + (dropped - before.dropped) +
                           static_cast<uint32_t>(read - before.read);
    return ended >= taken - before.taken;
  }
};

SectionFates Fates(sim::DemuxModel& model) {
  // Read from the reader's end to the writer's: a section counted at an end was counted as taken.
  const dbhost::RingCounters ring = dbhost::RingSnapshot();
  const uint64_t discarded = Corv_Tablefeed_BlockSectionsDiscarded();
  return SectionFates{model.Stats().delivered, discarded, ring.refused, ring.dropped, ring.out};
}

// The longest wait for the sections on their way once the play has ended.
constexpr int kSettleLimitMs = 60000;

// The DII section's file, read whole.
bool ReadFile(const std::string& path, Bytes* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->insert(out->end(), buffer, buffer + n);
  std::fclose(f);
  return true;
}

bool ParseNumber(const char* text, int* value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 0);
  if (!end || *end || v < 0 || v > 0x1FFF) return false;
  *value = static_cast<int>(v);
  return true;
}

Bytes Inflate(const uint8_t* data, size_t size, size_t original, bool* ok) {
  Bytes out(original ? original : 1);
  uLongf length = out.size();
  *ok = uncompress(out.data(), &length, data, size) == Z_OK;
  out.resize(*ok ? length : 0);
  return out;
}

}  // namespace

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: carouseldump [--pid PID --tag TAG] [--component TAG] [--dii FILE] [--out DIR] [--verbose] "
               "FILE.ts\n");
}

bool ParseArguments(int argc, char** argv, Options* o, FILE* err) {
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if ((a == "--pid" || a == "--tag" || a == "--component") && more) {
      int v = 0;
      if (!ParseNumber(argv[++i], &v) || (a != "--pid" && v > 0xFF)) {
        std::fprintf(err, "carouseldump: bad value for %s: %s\n", a.c_str(), argv[i]);
        return false;
      }
      (a == "--pid" ? o->pid : a == "--tag" ? o->tag : o->component) = v;
    } else if (a == "--dii" && more) {
      o->dii = argv[++i];
    } else if (a == "--out" && more) {
      o->out_dir = argv[++i];
    } else if (a == "--verbose") {
      o->verbose = true;
    } else if (!a.empty() && a[0] != '-' && o->file.empty()) {
      o->file = a;
    } else {
      std::fprintf(err, "carouseldump: unknown argument %s\n", a.c_str());
      return false;
    }
  }
  if (o->file.empty()) {
    std::fprintf(err, "carouseldump: no file given\n");
    return false;
  }
  return true;
}

namespace {

// Why a DII section file cannot be given to the engine, or null.
const char* DiiFault(const Bytes& s) {
  if (s.size() < 12 || s[0] != 0x3B) return "not a DII section (table id 0x3B)";
  const size_t length = (((s[1] & 0x0Fu) << 8) | s[2]) + 3;
  if (length != s.size()) return "its section length does not match the file's size";
  if (plat::Crc32Mpeg2(s.data(), s.size()) != 0) return "bad CRC";
  return nullptr;
}

// One line on standard error per kind of damage the demultiplexer met.
void ReportDamage(const sim::DemuxStats& st, size_t cut, FILE* err) {
  const struct {
    uint64_t count;
    const char* what;
  } kinds[] = {
      {st.sync_errors, "damaged packets dropped (sync byte not 188 bytes on)"},
      {st.transport_errors, "packets with the transport error indicator"},
      {st.cc_errors, "continuity breaks"},
      {st.unstarted, "packets continuing a section whose start was lost"},
      {st.length_errors, "sections with a bad length"},
      {st.crc_errors, "sections with a bad CRC dropped"},
      {st.overflows, "sections lost to a full filter buffer"},
  };
  for (const auto& k : kinds)
    if (k.count) std::fprintf(err, "carouseldump: damage: %llu %s\n", static_cast<unsigned long long>(k.count), k.what);
  if (cut) std::fprintf(err, "carouseldump: damage: the file ends inside a packet (%zu bytes of it)\n", cut);
}

// The simulated board and the engine for one run, taken down in reverse by the destructor, so that
// a later run in the same process starts afresh.
struct Bench {
  sim::DemuxModel model;
  bool tsfilter = false, tablefeed = false, si = false, engine = false, quiet = false, traces = false;
  int saved_level = 0;
  ~Bench() {
    if (engine) Peer_CarouselStop();
    if (traces) trace_levels[22] = saved_level;
    if (si) Corv_Si_Arib_Exit();
    if (tablefeed) Corv_Tablefeed_Exit(0);
    if (tsfilter) kshim::Rmmod("tsfilter");
    if (quiet) kshim::SetLogSink(nullptr, nullptr);
  }
};

struct Listed {
  int written = 0, incomplete = 0, failed = 0, carousels = 0;
};

// Lists the modules the DII held for `tag` announces and writes the complete ones.
void ListCarousel(int tag, const Options& options, FILE* out, FILE* err, Listed* listed) {
  DsmccModuleState m;
  const int count = DsmccAPI_GetModuleState(tag, 0, &m);
  if (count < 0) return;
  listed->carousels++;
  if (count == 0) {
    std::fprintf(out, "component=0x%02X modules=0\n", tag);
    return;
  }
  std::fprintf(out, "component=0x%02X download_id=0x%08X data_event=%u modules=%d\n", tag, m.fDownloadID,
               m.fDownloadID >> 28, count);
  for (int i = 0; i < count; i++) {
    if (i > 0 && DsmccAPI_GetModuleState(tag, i, &m) != count) break;
    char head[160];
    std::snprintf(head, sizeof head, "component=0x%02X module=0x%04X version=%d size=%d original=%d compressed=%s", tag,
                  m.fModuleID, m.fVersion, m.fSize, m.fOriginalSize, m.fCompressed ? "yes" : "no");
    if (!m.fCached) {
      std::fprintf(out, "%s incomplete: %d of %d blocks missing\n", head, m.fBlocks - m.fBlocksReceived, m.fBlocks);
      listed->incomplete++;
      continue;
    }
    Bytes stored(static_cast<size_t>(m.fSize));
    bool ok = DsmccAPI_CopyModule(tag, m.fModuleID, stored.data(), m.fSize) == m.fSize;
    Bytes bytes = ok && m.fCompressed
                      ? Inflate(stored.data(), stored.size(), static_cast<size_t>(m.fOriginalSize), &ok)
                      : std::move(stored);
    char name[32];
    std::snprintf(name, sizeof name, "%02X_%04X.bin", tag, m.fModuleID);
    const std::string path = options.out_dir + "/" + name;
    FILE* f = ok ? std::fopen(path.c_str(), "wb") : nullptr;
    if (f) {
      ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
      ok = std::fclose(f) == 0 && ok;
    }
    if (!ok || !f) {
      std::fprintf(out, "%s not written\n", head);
      std::fprintf(err, "carouseldump: module %02X/%04X not written: %s\n", tag, m.fModuleID,
                   !f && ok ? "cannot write the file" : m.fCompressed ? "does not inflate" : "cannot read it");
      listed->failed++;
      continue;
    }
    // zlib's CRC-32, the standard reflected one of plat::Crc32, taken a word at a time: a byte at a
    // time it was a tenth of a short run.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    std::fprintf(out, "%s written crc32=0x%08x file=%s\n", head, crc, name);
    listed->written++;
  }
}

// Reads the capture front to back in blocks through the first look; an input that cannot be read
// again (a pipe) is copied into `spool` as it comes. False with a line on `err` when that failed.
bool Look(plat::BlockReader& in, const std::string& name, FirstLook* look, plat::SpoolFile* spool, FILE* err) {
  // 64 KiB: the window stays in the processor's cache, and its pages are few to fault in (a fresh
  // megabyte was 256 faults, a sixth of a short run's).
  constexpr size_t kBlock = size_t(64) << 10;
  for (;;) {
    uint8_t* block = look->Space(kBlock);
    const size_t n = in.Read(block, kBlock);
    if (spool && n && !spool->Write(block, n)) {
      std::fprintf(err, "carouseldump: writing the temporary file under %s failed\n", plat::SpoolFile::Folder().c_str());
      return false;
    }
    look->Take(n);
    if (n < kBlock) break;
  }
  look->End();
  if (in.Failed()) {
    std::fprintf(err, "carouseldump: reading %s failed\n", name.c_str());
    return false;
  }
  return true;
}

}  // namespace

int Run(const Options& options, FILE* out, FILE* err) {
  // The capture is read twice, in blocks: a first look (the service, the first counter on the
  // carousel's PID, the length), then the play. A pipe goes to a temporary file of the run's own
  // on the first read.
  plat::BlockReader in;
  if (!in.Open(options.file)) {
    std::fprintf(err, "carouseldump: cannot read %s\n", options.file.c_str());
    return 1;
  }
  Bytes dii;
  if (!options.dii.empty()) {
    if (!ReadFile(options.dii, &dii)) {
      std::fprintf(err, "carouseldump: cannot read %s\n", options.dii.c_str());
      return 1;
    }
    if (const char* fault = DiiFault(dii)) {
      std::fprintf(err, "carouseldump: the DII section of %s is refused: %s\n", options.dii.c_str(), fault);
      return 1;
    }
  }
  plat::SpoolFile spool;
  const bool again = in.Rewind();
  if (!again && !spool.Make()) {
    std::fprintf(err, "carouseldump: no temporary file under %s\n", plat::SpoolFile::Folder().c_str());
    return 1;
  }
  FirstLook look;
  if (!Look(in, options.file, &look, again ? nullptr : &spool, err)) return 1;
  in.Close();
  const std::string stream = again ? options.file : spool.path();
  Bytes pmt;
  int entry = options.tag, entryPid = options.pid;
  if (options.pid >= 0) {
    pmt = carousel::Pmt({carousel::Data(static_cast<uint16_t>(options.pid), static_cast<uint8_t>(options.tag), true)});
  } else if (!look.Service(&pmt, &entry, &entryPid)) {
    std::fprintf(err, "carouseldump: no PMT with a data carousel in %s (give --pid)\n", options.file.c_str());
    return 1;
  }
  if (!plat::MakeDirs(options.out_dir)) {
    std::fprintf(err, "carouseldump: cannot make %s\n", options.out_dir.c_str());
    return 1;
  }

  // The board: chip, demultiplexer, driver, register map, section-filter and SI libraries.
  Bench bench;
  sim::DemuxModel& model = bench.model;
  if (!options.verbose) kshim::SetLogSink([](int, const char*, void*) {}, nullptr);
  bench.quiet = !options.verbose;
  sim::SetChipIdRegister(0x8900);
  bool up = model.Attach() && (bench.tsfilter = kshim::Insmod(kshim_module_tsfilter(), kPools) == 0) &&
            CorVeltraRegMap() == 0 && Corv_Tablefeed_StartTS(0, 0) == TABLEFEED_OK;
  up = up && (bench.tablefeed = Corv_Tablefeed_Init(0) == TABLEFEED_OK);
  if (!up) {
    std::fprintf(err, "carouseldump: the simulated demux path did not start\n");
    return 1;
  }
  Corv_Si_Arib_Init();
  bench.si = true;
  if (options.verbose) {
    // The host's and the engine's trace (entry 22) goes to standard error as it comes.
    bench.saved_level = trace_levels[22];
    bench.traces = true;
    trace_levels[22] = 7;
  }
  if (Peer_CarouselStart(1) != 0) {
    std::fprintf(err, "carouseldump: the DSM-CC task did not start\n");
    return 1;
  }
  bench.engine = true;
  const uint32_t readBefore = Peer_CarouselSectionsRead();
  auto sectionsRead = [&] { return Peer_CarouselSectionsRead() - readBefore; };
  // Every section the demultiplexer wrote into a filter's buffer ends as one of: released unread by
  // the section-filter library, refused or dropped by the host's ring, or read by the engine. The
  // others are on their way (in a filter's buffer, the SI library's browser thread, the ring).
  const SectionFates fatesBefore = Fates(model);
  auto allSettled = [&] { return Fates(model).Settled(fatesBefore); };

  const DsmccChannelInfo channel = {0, 0, 0, 0, 0, 0};
  const DsmccPmtData data = {pmt.data(), static_cast<int32_t>(pmt.size())};
  const int32_t noCurrent[2] = {-1, 5000};
  int status = 0;
  // A synchronous round trip: the task has handled the service (and started its DII filter) when
  // it returns.
  if (DsmccAPI_SetChannel(&channel, entry, noCurrent, &data) == 0) Sync();
  if (Peer_CarouselFiltersRunning() < 1) {
    std::fprintf(err, "carouseldump: the engine did not take the service\n");
    status = 1;
  }
  sim::TsSource source(model);  // stopped before the board goes
  if (status == 0 && !dii.empty()) {
    // The DII plays first, in packets of the carousel's PID whose counters lead into the capture's
    // first packet there: the join is no continuity break. The task has handled it (and started the
    // carousel's DDB filter) once it has read it and answered a round trip.
    const size_t packets = 1 + (dii.size() > 183 ? (dii.size() - 183 + 183) / 184 : 0);
    const int first = look.FirstCounter(entryPid);
    uint8_t cc = static_cast<uint8_t>(first >= 0 ? (first + 16 - static_cast<int>(packets % 16)) & 0x0F : 0);
    source.SetData(tvtest::Packetize(dii, static_cast<uint16_t>(entryPid), &cc));
    carousel::PlayIdle(model, source);
    if (WaitUntil([&] { return sectionsRead() >= 1; }, 60000)) {
      Sync();
      DsmccModuleState m;
      if (DsmccAPI_GetModuleState(entry, 0, &m) < 0) {
        std::fprintf(err, "carouseldump: the engine refused the DII section of %s%s\n", options.dii.c_str(),
                     options.verbose ? " (its trace above says why)" : " (--verbose shows its trace)");
        status = 1;
      }
    } else {
      std::fprintf(err, "carouseldump: the DII section of %s was not received\n", options.dii.c_str());
      status = 1;
    }
  }
  if (status == 0 && !source.Open(stream)) {
    std::fprintf(err, "carouseldump: cannot read %s\n", options.file.c_str());
    status = 1;
  }
  if (status == 0) {
    carousel::PlayInOrder(model, source);
    if (source.ReadFailed()) {
      std::fprintf(err, "carouseldump: reading %s failed\n", options.file.c_str());
      status = 1;
    }
    // The demultiplexer is idle: nothing more is taken. The play is over once every section taken
    // has met its end and the engine's task has finished with the last one it read (a round trip).
    if (WaitUntil(allSettled, kSettleLimitMs)) {
      Sync();
    } else {
      const SectionFates now = Fates(model);
      std::fprintf(err, "carouseldump: sections were still on their way to the engine after %d s (%llu taken, %u read)\n",
                   kSettleLimitMs / 1000, static_cast<unsigned long long>(now.taken - fatesBefore.taken),
                   static_cast<uint32_t>(now.read - fatesBefore.read));
      status = 1;
    }
  }

  // Every carousel the engine holds a DII of: what it announced, and what was written.
  Listed listed;
  if (status == 0) {
    // Only the components the PMT names can hold a carousel: a question to the engine's task each.
    const std::vector<bool> named = ComponentTags(pmt);
    for (int tag = 0; tag <= 0xFF; tag++)
      if (named[size_t(tag)] && (options.component < 0 || options.component == tag))
        ListCarousel(tag, options, out, err, &listed);
    ReportDamage(model.Stats(), static_cast<size_t>(look.size() % 188), err);
    if (listed.carousels == 0) {
      std::fprintf(err, "carouseldump: no DII received for component 0x%02X: no modules to list\n",
                   options.component >= 0 ? options.component : entry);
    }
    if (listed.incomplete) std::fprintf(err, "carouseldump: %d modules incomplete\n", listed.incomplete);
  }
  std::fprintf(out, "%d modules written to %s, %d incomplete\n", listed.written, options.out_dir.c_str(),
               listed.incomplete);
  return status == 0 && listed.written > 0 && listed.incomplete == 0 && listed.failed == 0 ? 0 : 1;
}

}  // namespace carouseldump
