// The simulated board as the end-to-end tests run tvshell on it: the board's files laid out as
// scripts/run lays them out (the source folder, then what the build made) under the test root, the
// microcontroller simulator and the serial bridge running; the end stops tvshell if it still runs,
// then the simulator's quit ends the bridge and the simulator, each cleanly.
#pragma once

#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tvtest/program.h"
#include "tvtest/tvtest.h"

namespace e2e {

// One command line to the simulator's control socket; its answer line.
inline std::string Control(const std::string& line) {
  return tvtest::ControlLine(tvtest::Root() + "/tmp/mcusim_ctl", line);
}

template <class Base = ::testing::Test>
class SimBoard : public Base {
 protected:
  void SetUp() override {
    board_ = tvtest::Root() + "/board";
    const std::string copy = "cp -a '" TV_SOURCE_DIR "/board' '" + board_ + "' && (cp -a '" TV_BUILD_DIR
                             "/board/.' '" + board_ + "/' 2>/dev/null || true)";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    ASSERT_TRUE(sim_.Start({TV_BUILD_DIR "/hosttools/mcusim/mcusim", "--serial", "/dev/ttyS1"}));
    ASSERT_TRUE(sim_.WaitForOutput("mcusim: ready")) << sim_.Output();
    ASSERT_TRUE(bridge_.Start({TV_BUILD_DIR "/tools/serialbridge/serialbridge", "/dev/ttyS1", "57600", "kq_gui_server",
                               "kq_cmd_handler", "kq_rs232_server"}));
    ASSERT_TRUE(bridge_.WaitForOutput("listening on kq_rs232_server")) << bridge_.Output();
  }

  void TearDown() override {
    if (shell_.pid() > 0 && !shell_.ended()) {
      shell_.Signal(SIGTERM);
      tvtest::ExpectCleanExit(shell_);
    }
    // The simulator's quit ends the bridge, then the simulator.
    if (sim_.ended()) return;
    EXPECT_EQ(Control("quit"), "ok");
    tvtest::ExpectCleanExit(bridge_);
    tvtest::ExpectCleanExit(sim_);
  }

  std::string board_;
  tvtest::Program sim_{"mcusim"};
  tvtest::Program bridge_{"serialbridge"};
  tvtest::Program shell_{"tvshell"};
};

}  // namespace e2e
