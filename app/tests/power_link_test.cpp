// The stand-by sequence over the real microcontroller link (input layer, serial bridge, simulated
// microcontroller, all in this process; the other steps over recording fakes, power_fakes.h): the
// commands in the order the microcontroller receives them, the guide data kept out of flash in
// service mode, and the microcontroller's reset in place of the power-off after its update.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "APP_factory.h"
#include "APP_power.h"
#include "link_bench.h"
#include "power_fakes.h"

// The input layer's key decoding asks the factory store for the aging mode: off.
extern "C" int APP_FAC_GetAgingMode(uint8_t* out) {
  if (out) *out = 0;
  return 0;
}

namespace {

// The microcontroller's name of a command payload (its first byte), with its value bytes.
std::string Describe(const std::vector<uint8_t>& payload) {
  if (payload.empty()) return "(empty)";
  switch (payload[0]) {
    case 0x01: return "power off";
    case 0x05: return "watchdog " + std::to_string(payload.size() > 2 ? payload[1] << 8 | payload[2] : -1);
    case 0x13: return "power state " + std::to_string(payload.size() > 1 ? payload[1] : -1);
    case 0x14: return "source code";
    case 0x21: return "gpio " + std::to_string(payload.size() > 3 ? payload[1] : -1) + " = " +
                      std::to_string(payload.size() > 3 ? payload[3] : -1);
    case 0x43: return "reset";
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "0x%02x", payload[0]);
      return text;
    }
  }
}

class PowerLink : public ::testing::Test {
 protected:
  void SetUp() override {
    powerfake::Reset();
    ASSERT_TRUE(bench_.Start());
  }
  void TearDown() override {
    bench_.Stop();
    powerfake::Reset();
  }
  // The commands received, a frame the bridge sent again (no acknowledgement in time under load)
  // counted once: the microcontroller sees it as the same command.
  std::vector<std::string> Received() {
    std::vector<std::string> out;
    const std::vector<std::vector<uint8_t>> all = bench_.sim().Commands();
    for (size_t i = 0; i < all.size(); i++)
      if (i == 0 || all[i] != all[i - 1]) out.push_back(Describe(all[i]));
    return out;
  }
  mcusim::LinkBench bench_;
};

TEST_F(PowerLink, StandByCommandsReachTheMicrocontrollerInOrder) {
  struct Case {
    int service_mode, mcu_updated;
    const char* last;
    bool saves_guide;
  };
  for (const Case& c : {Case{0, 0, "power off", true}, Case{1, 0, "power off", false}, Case{0, 1, "reset", true}}) {
    SCOPED_TRACE(c.service_mode * 10 + c.mcu_updated);
    powerfake::Reset();
    powerfake::g_service_mode = c.service_mode;
    powerfake::g_mcu_updated = c.mcu_updated;
    const size_t commands_before = Received().size();
    const mcusim::McuState before = bench_.sim().State();
    EXPECT_EQ(APP_Power_SetPowerMode(1), 0);
    // The last command is not answered (the power goes): wait until the microcontroller has it.
    ASSERT_TRUE(bench_.sim().WaitFor(
        [&](const mcusim::McuState& s) { return s.power_offs + s.resets > before.power_offs + before.resets; }, 10000));
    const std::vector<std::string> all = Received();
    const std::vector<std::string> received(all.begin() + commands_before, all.end());
    EXPECT_EQ(received,
              (std::vector<std::string>{"power state 0", "gpio 41 = 1", "source code", "watchdog 0", c.last}));
    const mcusim::McuState state = bench_.sim().State();
    EXPECT_EQ(state.power_state, 0);
    EXPECT_EQ(state.gpio41, 1);
    EXPECT_EQ(state.watchdog_value, 0);
    int saves = 0;
    for (const std::string& call : powerfake::g_calls) saves += call == "Corv_Ttk_SaveAllEitData";
    EXPECT_EQ(saves, c.saves_guide ? 1 : 0);
  }
  const mcusim::McuState state = bench_.sim().State();
  EXPECT_EQ(state.power_offs, 2);
  EXPECT_EQ(state.resets, 1);
  EXPECT_EQ(state.unknown_commands, 0);
}

}  // namespace
