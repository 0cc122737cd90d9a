#include "carouseldump.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "carousel.h"
#include "corv_si.h"
#include "dsm_internal.h"
#include "dsmcc_api.h"
#include "host_common.h"
#include "kshim/control.h"
#include "platform/crc.h"
#include "platform/paths.h"
#include "sim/board.h"
#include "sim/demux.h"
#include "sim/ts_source.h"
#include "standin.h"
#include "tablefeed.h"
#include "tsfilter.h"

namespace carouseldump {

namespace {

using Bytes = std::vector<uint8_t>;

const char* kPools =
    "tablefeed_phyaddr=0x02000000 tablefeed_size=0x1054000 SECOutputL_num=16 SECOutputL_size=0x4000 "
    "SECOutputM_num=16 SECOutputM_size=0x1000 SECOutputS_num=16 SECOutputS_size=0x400 "
    "SECBlock4KFilter_num=8 SECBlock4KFilter_size=0x200000";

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

// The first PMT of the stream's PAT that carries a data carousel (stream type 0x0D), and the tag
// of its entry component (the first with a data component descriptor, else the first).
bool FindService(const Bytes& ts, Bytes* pmt, int* entry) {
  for (const Bytes& pat : carousel::SectionsOf(ts, 0)) {
    if (pat.size() < 12 || pat[0] != 0x00) continue;
    for (size_t at = 8; at + 4 <= pat.size() - 4; at += 4) {
      if (((pat[at] << 8) | pat[at + 1]) == 0) continue;
      const uint16_t pmtPid = static_cast<uint16_t>(((pat[at + 2] & 0x1F) << 8) | pat[at + 3]);
      for (const Bytes& s : carousel::SectionsOf(ts, pmtPid)) {
        if (s.size() < 16 || s[0] != 0x02 || s.size() > DSMCC_PMT_MAX) continue;
        const size_t info = ((s[10] & 0x0F) << 8) | s[11];
        int first = -1, withDescriptor = -1;
        for (size_t e = 12 + info; e + 5 <= s.size() - 4;) {
          const size_t esInfo = ((s[e + 3] & 0x0F) << 8) | s[e + 4];
          if (s[e] == 0x0D) {
            int tag = -1;
            bool component = false;
            for (size_t d = e + 5; d + 2 <= e + 5 + esInfo && d + 2 + s[d + 1] <= s.size(); d += 2 + s[d + 1]) {
              if (s[d] == 0x52 && s[d + 1] >= 1) tag = s[d + 2];
              if (s[d] == 0xFD) component = true;
            }
            if (tag >= 0 && first < 0) first = tag;
            if (tag >= 0 && component && withDescriptor < 0) withDescriptor = tag;
          }
          e += 5 + esInfo;
        }
        if (first >= 0) {
          *pmt = s;
          *entry = withDescriptor >= 0 ? withDescriptor : first;
          return true;
        }
      }
    }
  }
  return false;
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

int Run(const Options& options, FILE* out, FILE* err) {
  Bytes ts, dii;
  if (!ReadFile(options.file, &ts)) {
    std::fprintf(err, "carouseldump: cannot read %s\n", options.file.c_str());
    return 1;
  }
  if (!options.dii.empty() && !ReadFile(options.dii, &dii)) {
    std::fprintf(err, "carouseldump: cannot read %s\n", options.dii.c_str());
    return 1;
  }
  Bytes pmt;
  int entry = options.tag;
  if (options.pid >= 0) {
    pmt = carousel::Pmt({carousel::Data(static_cast<uint16_t>(options.pid), static_cast<uint8_t>(options.tag), true)});
  } else if (!FindService(ts, &pmt, &entry)) {
    std::fprintf(err, "carouseldump: no PMT with a data carousel in %s (give --pid)\n", options.file.c_str());
    return 1;
  }
  if (!plat::MakeDirs(options.out_dir)) {
    std::fprintf(err, "carouseldump: cannot make %s\n", options.out_dir.c_str());
    return 1;
  }

  // The board: chip, demultiplexer, driver, register map, section-filter and SI libraries.
  if (!options.verbose) kshim::SetLogSink([](int, const char*, void*) {}, nullptr);
  sim::SetChipIdRegister(0x8900);
  sim::DemuxModel model;
  if (!model.Attach() || kshim::Insmod(kshim_module_tsfilter(), kPools) != 0 || CorVeltraRegMap() != 0 ||
      Corv_Tablefeed_StartTS(0, 0) != TABLEFEED_OK || Corv_Tablefeed_Init(0) != TABLEFEED_OK) {
    std::fprintf(err, "carouseldump: the simulated demux path did not start\n");
    return 1;
  }
  Corv_Si_Arib_Init();
  dsmtest::KeepTraces(options.verbose);
  dsmtest::Start();

  const DsmccChannelInfo channel = {0, 0, 0, 0, 0, 0};
  const DsmccPmtData data = {pmt.data(), static_cast<int32_t>(pmt.size())};
  const int32_t noCurrent[2] = {-1, 5000};
  int status = 0;
  // A synchronous round trip: the task has handled the service (and started its DII filter) when
  // it returns.
  if (DsmccAPI_SetChannel(&channel, entry, noCurrent, &data) == 0) dsmtest::Sync();
  if (dsmtest::RecordCount("filterstart") < 1) {
    std::fprintf(err, "carouseldump: the engine did not take the service\n");
    status = 1;
  }
  sim::TsSource source(model);
  if (status == 0) {
    if (!dii.empty()) {
      const uint16_t pid = static_cast<uint16_t>(DsmChan_CompoTag2PID(entry));
      model.InjectSection(pid, dii.data(), dii.size());
      // The task has handled the DII (and started the carousel's DDB filter) once it has read it
      // and answered a round trip.
      if (dsmtest::WaitSectionsRead(1, 60000)) {
        dsmtest::Sync();
      } else {
        std::fprintf(err, "carouseldump: the DII section of %s was not received\n", options.dii.c_str());
        status = 1;
      }
    }
  }
  if (status == 0) {
    source.SetData(ts);
    dsmtest::Play(model, source);
    // Every section the filters took has reached the engine once the demultiplexer is idle and
    // the engine has read nothing new for half a second.
    uint64_t seen = ~0ull;
    while (seen != dsmtest::SectionsRead()) {
      seen = dsmtest::SectionsRead();
      dsmtest::WaitUntil([&] { return dsmtest::SectionsRead() != seen; }, 500);
      dsmtest::Sync();
    }
  }

  // The task waits for its next message: its cache is read here directly.
  int written = 0;
  DSM_FOR_EACH(&gDsmccCacheList, pix) {
    const DsmccCacheItem c = DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, pix);
    if (options.component >= 0 && c.componentTag != options.component) continue;
    const uint8_t* stored = DsmMem_LockHandle(c.data);
    bool ok = true;
    Bytes bytes = c.compressed ? Inflate(stored, c.length, c.originalSize, &ok) : Bytes(stored, stored + c.length);
    DsmMem_UnlockHandle(c.data);
    char name[32];
    std::snprintf(name, sizeof name, "%02X_%04X.bin", c.componentTag, c.moduleId);
    const std::string path = options.out_dir + "/" + name;
    FILE* f = ok ? std::fopen(path.c_str(), "wb") : nullptr;
    if (f) {
      ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
      ok = std::fclose(f) == 0 && ok;
    }
    if (!ok || !f) {
      std::fprintf(err, "carouseldump: module %02X/%04X not written%s\n", c.componentTag, c.moduleId,
                   c.compressed ? " (does not inflate)" : "");
      status = 1;
      continue;
    }
    std::fprintf(out,
                 "component=0x%02X module=0x%04X version=%u data_event=%u size=%u original=%u compressed=%s "
                 "crc32=0x%08x file=%s\n",
                 c.componentTag, c.moduleId, c.version, c.dataEventBits >> 28, c.length, c.originalSize,
                 c.compressed ? "yes" : "no", plat::Crc32(0, bytes.data(), bytes.size()), name);
    written++;
  }
  std::fprintf(out, "%d modules written to %s\n", written, options.out_dir.c_str());
  dsmtest::Stop();
  Corv_Tablefeed_Exit(0);
  return status == 0 && written > 0 ? 0 : 1;
}

}  // namespace carouseldump
