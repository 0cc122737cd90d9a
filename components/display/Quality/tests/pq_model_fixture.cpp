/*
 * Runs each test between a setup that installs the clock and the simulated processor before
 * connecting, and a teardown that resets the algorithms and closes the connection while that
 * processor still exists.
 */
#include "pq_model_fixture.h"

#include <algorithm>

#include "hyxrt/hyx_conn.h"
#include "pq_backlight.h"
#include "pq_dci4.h"

namespace pqtest {

void PQModel::SetUp() {
  clock.reset(new plat::JumpingClock);
  plat::SetClock(clock.get());
  vp.reset(new VideoProcessorModel);
  ASSERT_EQ(1, hyxConnInit());
  kdPQPWMReset();
  kdPQDCI4Reset();
}

void PQModel::TearDown() {
  kdPQPWMReset();
  kdPQDCI4Reset();
  hyxClearChipID();
  hyxConnTerm();
  vp.reset();
  // Unhooked before it is freed, so the platform never holds a dangling clock.
  plat::SetClock(nullptr);
  clock.reset();
}

std::vector<Access> PQModel::WritesTo(uint8_t page, std::vector<uint32_t> regs) const {
  std::vector<Access> out;
  for (const Access& a : vp->Writes(page))
    if (std::find(regs.begin(), regs.end(), a.reg) != regs.end()) out.push_back(a);
  return out;
}

void PQModel::Measure(const std::vector<uint16_t>& bins, uint8_t apl, uint8_t counter) {
  // Needs at least 16 bins; each fills two registers, low byte first.
  for (size_t i = 0; i < 16; i++) {
    vp->Set(19, uint8_t(40 + 2 * i), uint8_t(bins[i]));
    vp->Set(19, uint8_t(41 + 2 * i), uint8_t(bins[i] >> 8));
  }
  // 720 is 0x2D0, giving 0x20 here and 0xD0 below.
  vp->Set(14, 43, (720 >> 8) << 4);  // window A 720
  vp->Set(14, 44, 720 & 0xFF);
  vp->Set(14, 26, (480 >> 8) << 4);  // window B 480
  vp->Set(14, 41, 480 & 0xFF);
  vp->Set(14, 49, apl);
  vp->Set(23, 144, counter);
}

}  // namespace pqtest
