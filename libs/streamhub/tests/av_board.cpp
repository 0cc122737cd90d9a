/*
 * Brings the second CPU's model up and down for the A/V tests, picks the calls it logged apart by
 * name, and builds 188-byte transport packets by hand. Bring starts the CPU, then the optional
 * demux path, and opens the channel last; Down closes the channel before it takes those pieces
 * away.
 */
#include "av_board.h"

#include "tvtest/second_cpu.h"

#include <cstring>

#include "Utility.h"
#include "board.h"
#include "kshim/control.h"
#include "sim/board.h"
#include "sim/physmem.h"
#include "tsfilter.h"

namespace avtest {

std::vector<std::vector<uint32_t>> CallsOf(sim::SlaveCpu& cpu, const std::string& name) {
  std::vector<std::vector<uint32_t>> out;
  for (const sim::SlaveCall& c : cpu.Calls())
    if (c.name == name) out.push_back(c.args);
  return out;
}

std::vector<std::string> CallNames(sim::SlaveCpu& cpu) {
  std::vector<std::string> out;
  for (const sim::SlaveCall& c : cpu.Calls()) out.push_back(c.name);
  return out;
}

sim::SlaveAv& AvBoard::av() { return cpu_->Av(); }

void AvBoard::Bring(bool transport, uint16_t chip) {
  ASSERT_TRUE(tvtest::BringSecondCpu(&cpu_, chip));
  if (transport) {
    demux_.reset(new sim::DemuxModel());
    ASSERT_TRUE(demux_->Attach());
    ASSERT_EQ(kshim::Insmod(kshim_module_tsfilter(), tftest::InsmodArgs(tftest::Pools())), 0);
    source_.reset(new sim::TsSource(*demux_));
    sim::SlaveAv* firmware = &cpu_->Av();
    // The tap keeps a raw pointer into cpu_, so Down has to stop and drop source_ before
    // DownSecondCpu.
    source_->SetPacketTap([firmware](const uint8_t* p, size_t n, int input) { firmware->TakePacket(p, n, input); });
  }
  ASSERT_EQ(Corv_Util_CPUComm_Init(1), 0);
  up_ = true;
}

void AvBoard::Down() {
  // up_ is set at the end of Bring, so a bring-up that stopped at a failed assertion skips this
  // exit.
  if (up_) Corv_Streamhub_Exit();
  up_ = false;
  Corv_Util_CPUComm_Exit();
  if (source_) source_->Stop();
  source_.reset();
  if (kshim::ModuleLoaded("tsfilter")) kshim::Rmmod("tsfilter");
  demux_.reset();
  tvtest::DownSecondCpu(&cpu_);
}

std::vector<uint8_t> PcrPacket(uint16_t pid, uint64_t base, uint16_t extension) {
  std::vector<uint8_t> p(188, 0xFF);
  p[0] = 0x47;
  p[1] = static_cast<uint8_t>((pid >> 8) & 0x1F);
  p[2] = static_cast<uint8_t>(pid);
  p[3] = 0x20;  // adaptation field only
  p[4] = 183;
  // 183 bytes follow this length byte, filling the packet: 188 - 5.
  p[5] = 0x10;  // PCR flag
  p[6] = static_cast<uint8_t>(base >> 25);
  p[7] = static_cast<uint8_t>(base >> 17);
  p[8] = static_cast<uint8_t>(base >> 9);
  p[9] = static_cast<uint8_t>(base >> 1);
  // Lowest base bit, six reserved bits set, then the extension's ninth bit: base 1 with extension
  // 0 gives 0xFE.
  p[10] = static_cast<uint8_t>(((base & 1) << 7) | 0x7E | ((extension >> 8) & 1));
  p[11] = static_cast<uint8_t>(extension);
  return p;
}

std::vector<uint8_t> PesStartPacket(uint16_t pid, uint8_t cc) {
  std::vector<uint8_t> p(188, 0xFF);
  p[0] = 0x47;
  p[1] = static_cast<uint8_t>(0x40 | ((pid >> 8) & 0x1F));
  p[2] = static_cast<uint8_t>(pid);
  p[3] = static_cast<uint8_t>(0x10 | (cc & 0x0F));
  // A nine-byte header with PES length 0 and no timestamps.
  const uint8_t pes[] = {0, 0, 1, 0xE0, 0, 0, 0x80, 0, 0};
  std::memcpy(&p[4], pes, sizeof pes);
  return p;
}

}  // namespace avtest
