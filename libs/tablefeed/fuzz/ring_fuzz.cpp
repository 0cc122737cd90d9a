// Fuzz target: whatever bytes and write pointers the hardware leaves in a filter's buffer, the
// section-filter library reads inside the buffer and queues only what fits: ring mode (section
// lengths from the headers, wrap round the end, resynchronisation), single-section mode, and block
// mode (section lengths in blocks, occupancy counts).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kshim/control.h"
#include "sim/board.h"
#include "sim/demux.h"
#include "sim/physmem.h"
#include "sim/regbus.h"
#include "tablefeed.h"

namespace {

int Ignore(int, int, int) { return 0; }

struct Filters {
  int ring = -1, single = -1, block = -1;
};

int Start(int kind, uint32_t pid, uint32_t isCycle) {
  int id = -1;
  if (Corv_Tablefeed_ReqSecFilter(0, &id, kind) != TABLEFEED_OK) std::abort();
  SecFilterSettings s = {pid, 15, isCycle, 0, 0, 0};
  SecFilterPattern p = {};
  p.dontcare = 20;
  Corv_Tablefeed_InstallCallback(0, id, Ignore);
  Corv_Tablefeed_CombineSecFilter(0, id, &s, &p);
  Corv_Tablefeed_StartSecFilter(0, id);
  return id;
}

// The board with the demultiplexer model; the target writes the hardware's registers (write
// pointers, occupancy) straight into the board's memory, as the model would.
Filters& Board() {
  static Filters f = [] {
    if (!std::getenv("TV_ROOT")) {
      static std::string root = "/tmp/tvfuzz-XXXXXX";
      if (mkdtemp(&root[0])) setenv("TV_ROOT", root.c_str(), 1);
      std::atexit([] {
        unlink((root + "/tmp/physmem").c_str());
        rmdir((root + "/tmp").c_str());
        rmdir(root.c_str());
      });
    }
    kshim::SetLogSink([](int, const char*, void*) {}, nullptr);
    static sim::DemuxModel model(sim::DemuxFamily::kTarq);
    model.Attach();
    trace_levels[TABLEFEED_TRACE_MODULE] = -1;
    kshim::Insmod(kshim_module_tsfilter(),
                  "tablefeed_phyaddr=0x02000000 tablefeed_size=0x4000 SECOutputM_num=1 SECOutputM_size=0x1000 "
                  "SECOutputS_num=1 SECOutputS_size=0x1000 SECBlock1KFilter_num=2 SECBlock1KFilter_size=0x1000");
    CorVeltraRegMap();
    Corv_Tablefeed_StartTS(0, 0);
    if (Corv_Tablefeed_Init(0) != TABLEFEED_OK) std::abort();
    Filters x;
    x.block = Start(SEC_FILTER_KIND_BLOCK1K, 0x20, 1);
    x.ring = Start(SEC_FILTER_KIND_MEDIUM, 0x21, 1);
    x.single = Start(SEC_FILTER_KIND_SMALL, 0x22, 0);
    return x;
  }();
  return f;
}

void HardwareWrite(uint32_t offset, uint32_t value, size_t width) {
  std::memcpy(sim::PhysToVirt(sim::kReg1502Phys + offset, width), &value, width);
}

void Drain(int id) {
  static uint8_t buffer[4096];
  uint32_t length, flag;
  for (int i = 0; i < 10 && Corv_Tablefeed_GetSecData(0, id, buffer, &length, &flag) == TABLEFEED_OK; i++) {
  }
}

void ReadOnce(int id, uint32_t write_unit) {
  SecFilterObject* f = &Corv_Tablefeed_ObjGetHandle(0)->filters[id];
  HardwareWrite(0x8140 + 4 * id, write_unit, 4);
  Corv_Tablefeed_FilterLock(0, id, 1);
  f->pending = 1;
  Corv_Tablefeed_ReadSecData(0, 1u << id, 0);
  Corv_Tablefeed_FilterLock(0, id, 0);
  Drain(id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Filters& filters = Board();
  if (size < 8) return 0;
  SecFilterObject* objects = Corv_Tablefeed_ObjGetHandle(0)->filters;
  // The first bytes choose the write pointers and the occupancy; the rest is the buffers' content.
  const uint32_t w1 = data[0] | (data[1] << 8), w2 = data[2] | (data[3] << 8), occ = data[4] & 0x1F;
  const uint8_t flags = data[5];
  data += 8;
  size -= 8;
  // Raw bytes, or (flag 1) sections laid 16-byte aligned as the hardware writes them, their
  // lengths and bodies taken from the input, so that most inputs are nearly valid rings.
  static uint8_t content[0x1000];
  std::memset(content, 0, sizeof content);
  uint32_t written_units = 0;
  if (flags & 1) {
    size_t in = 0, at = 0;
    while (in + 2 <= size && at + 3 < sizeof content) {
      const uint32_t length = ((data[in] << 8) | data[in + 1]) % 700;
      in += 2;
      content[at] = 0x42;
      content[at + 1] = static_cast<uint8_t>(0xB0 | (length >> 8));
      content[at + 2] = static_cast<uint8_t>(length);
      for (uint32_t k = 0; k < length && at + 3 + k < sizeof content; k++) content[at + 3 + k] = data[(in + k) % size];
      at += (length + 3 + 15) / 16 * 16;
      written_units = static_cast<uint32_t>(std::min<size_t>(at, sizeof content) / 16);
    }
  } else {
    std::memcpy(content, data, std::min(size, sizeof content));
  }
  for (int id : {filters.ring, filters.single, filters.block}) {
    SecFilterObject* f = &objects[id];
    std::memcpy(f->bufferMapping, content, std::min<size_t>(sizeof content, f->bufferSize));
  }
  const uint32_t ring_start = objects[filters.ring].bufferAddress / 16;
  const uint32_t first_w = (flags & 2) && written_units ? ring_start + written_units - 1 : ring_start + (w1 % 512) - 128;
  ReadOnce(filters.ring, first_w);
  ReadOnce(filters.ring, ring_start + (w2 % 512) - 128);
  ReadOnce(filters.single, objects[filters.single].bufferAddress / 16 + (w2 % 512) - 128);
  HardwareWrite(0x8580 + 2 * filters.block, occ, 2);
  Drain(filters.block);
  // Start again from a clean read position for the next input.
  for (int id : {filters.ring, filters.single, filters.block}) {
    Corv_Tablefeed_StopSecFilter(0, id);
    Corv_Tablefeed_StartSecFilter(0, id);
  }
  return 0;
}
