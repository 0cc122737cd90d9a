// Fuzz target: any byte stream played into the demultiplexer model, with filters in single-section,
// ring, buffer and block mode on a few PIDs and patterns; inputs of an odd length play the EIT PID
// alone.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "sim/demux.h"
#include "sim/irq.h"
#include "sim/physmem.h"
#include "sim/regbus.h"
#include "sim/ts_source.h"

namespace {

void SetReg(uint32_t off, uint32_t v, unsigned w = 4) { sim::WritePhys(0x15020000 + off, w, v); }
uint32_t Reg(uint32_t off) { return sim::ReadPhys(0x15020000 + off, 4); }

void Program(int id, uint32_t phys, uint32_t size, uint16_t pid, uint32_t mode_bits, uint8_t table_id) {
  const uint32_t start = phys / 16, cmd = 0x80000000u | (uint32_t(id) << 24);
  SetReg(0x846C, start | cmd);
  SetReg(0x8470, ((start + size / 32) | cmd) - 1);
  SetReg(0x8474, ((start + size / 16) | cmd) - 1);
  const uint32_t p = 0x9000 + (id / 6) * 0x400 + (id % 6) * 0x80;
  SetReg(p, (uint32_t(table_id) << 16) | (table_id ? 0xF000 : 0));
  SetReg(p + 4, 0x000080);  // byte 1: at least one bit of the syntax indicator differs from 0
  SetReg(0xB0C0 + 8 * id, pid | (1u << 15) | (18u << 16) | mode_bits);
}

sim::DemuxModel* Model() {
  static sim::DemuxModel* model = [] {
    if (!std::getenv("TV_ROOT")) {  // keep the board's memory out of the shared /tmp
      static std::string root = "/tmp/tvfuzz-XXXXXX";
      if (mkdtemp(&root[0])) setenv("TV_ROOT", root.c_str(), 1);
      std::atexit([] {
        unlink(sim::PhysMemPath().c_str());
        rmdir((root + "/tmp").c_str());
        rmdir(root.c_str());
      });
    }
    auto* m = new sim::DemuxModel(sim::DemuxFamily::kTarq);
    m->Attach();
    Program(0, 0x00400000, 0x1000, 0x0012, 1u << 22, 0);           // single section, any table
    Program(1, 0x00401000, 0x0800, 0x0012, 1u << 21, 0x40);        // ring, tables 0x40-0x4F
    Program(2, 0x00401800, 0x0800, 0x0010, 1u << 21, 0);           // buffer mode
    Program(40, 0x00402000, 0x2000, 0x0010, 1u << 21, 0);          // block mode, second bank
    SetReg(0x85C0 + 2 * (40 - 32), 2 | 0x2000 | 0x4000, 2);  // two 4 KB blocks
    SetReg(0x81C0, 0x3);
    SetReg(0x8504, 0x4);
    SetReg(0x81C8, 1u << 8);
    SetReg(0xB008, 1, 1);  // CRC check
    return m;
  }();
  return model;
}

// The software's part, at its simplest: clear every status, take the blocks, re-arm the
// single-section filter, unmask.
void Serve() {
  for (uint32_t r : {0x81C4u, 0x81CCu, 0x8510u, 0x8514u, 0x8668u, 0x866Cu}) SetReg(r, Reg(r));
  SetReg(0x8678, (40u * 2 | 1) | (0x1FFFu << 8));
  SetReg(0xB0C0, Reg(0xB0C0) | (1u << 15));
  sim::Irqs().Unmask(17);
  sim::Irqs().Mask(17);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sim::DemuxModel* model = Model();
  model->SetInputQueue(size % 4 == 2);
  model->SetStreamOrder(size % 8 == 6);
  if (size % 4 == 2) {
    // A quarter of the inputs in batches of whole packets, as a source playing as fast as consumed
    // hands them over: what must wait goes through the input queue, which is empty again before
    // the next input, and half of those in runs that keep the stream's order across the filters.
    // The bytes after the last whole packet are handed over alone, behind what waits.
    size_t at = 0;
    while (at + 188 <= size) {
      at += 188 * model->FeedPackets(data + at, std::min<size_t>((size - at) / 188, 64));
      if (at + 188 > size && at < size) model->FeedPacket(data + at, size - at);
      Serve();
    }
    for (int i = 0; i < 100000 && !model->HasRoom(); i++) Serve();
    if (!model->HasRoom()) std::abort();  // the queue never emptied
    return 0;
  }
  sim::TsSource source(*model, 0);
  source.SetData(std::vector<uint8_t>(data, data + size));
  if (size % 2) source.SetPids({0x0012});  // half the inputs through a PID list: the rest passed over
  while (source.Step(64) > 0) Serve();
  return 0;
}
