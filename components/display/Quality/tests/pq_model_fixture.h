// The picture algorithms on the simulated video processor: each test starts from the state the
// library loads with and puts it back at its end, on a platform clock whose sleeps pass at once.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/clock.h"
#include "sim/video_processor.h"

namespace pqtest {

using sim::VideoProcessorModel;
using Access = VideoProcessorModel::Access;

class PQModel : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The writes of a page to the registers given, in order (other registers left out).
  std::vector<Access> WritesTo(uint8_t page, std::vector<uint32_t> regs) const;
  // A 16-bin histogram in page 19 registers 40..71, a measuring window of 720x480 on page 14, the
  // APL and the measurement counter.
  void Measure(const std::vector<uint16_t>& bins, uint8_t apl, uint8_t counter);

  std::unique_ptr<plat::JumpingClock> clock;
  std::unique_ptr<VideoProcessorModel> vp;
};

}  // namespace pqtest
