// The board the A/V core's tests run on: the second CPU's firmware model, slavebridge loaded with
// the board's regions, the Utility library's channel over it, and (for the start-up) the demux
// path with a transport source whose packets the second CPU sees too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "sim/demux.h"
#include "sim/slave_av.h"
#include "sim/slave_cpu.h"
#include "sim/ts_source.h"
#include "streamhub.h"
#include "tvtest/tvtest.h"

namespace avtest {

// The calls the firmware received of routine `name`, their argument words in order.
std::vector<std::vector<uint32_t>> CallsOf(sim::SlaveCpu& cpu, const std::string& name);
// The routine names the firmware received, in order (calls of `skip` left out).
std::vector<std::string> CallNames(sim::SlaveCpu& cpu);

class AvBoard : public testing::Test {
 protected:
  void SetUp() override { Bring(false); }
  void TearDown() override { Down(); }

  // The firmware runs; the channel is open. `transport`: also the demux model, tsfilter and a
  // stepped transport source tapped by the firmware.
  void Bring(bool transport, uint16_t chip = 0x8900);
  void Down();

  sim::SlaveCpu& cpu() { return *cpu_; }
  sim::SlaveAv& av();
  sim::TsSource& source() { return *source_; }

  std::unique_ptr<sim::SlaveCpu> cpu_;
  std::unique_ptr<sim::DemuxModel> demux_;
  std::unique_ptr<sim::TsSource> source_;
  bool up_ = false;
};

// Transport packets: one with a PCR (adaptation field only) and one that starts a PES.
std::vector<uint8_t> PcrPacket(uint16_t pid, uint64_t base, uint16_t extension);
std::vector<uint8_t> PesStartPacket(uint16_t pid, uint8_t cc);

}  // namespace avtest
