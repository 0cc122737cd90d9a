// tvshell's exit under the sanitizers: on the simulated board with the microcontroller simulator
// and the serial bridge, a stop signal ends the main loop and tvshell takes down what it started in
// the reverse order; it ends with status 0 and no leak or other report, and the debug console's
// socket goes with it; data broadcasting, which the start-up began, ends first. The simulator's quit then ends the bridge and itself as cleanly.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tvtest/program.h"
#include "tvtest/tvtest.h"

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// One command line to the simulator's control socket; its answer line.
std::string Control(const std::string& line) { return tvtest::ControlLine(tvtest::Root() + "/tmp/mcusim_ctl", line); }

struct Case {
  const char* name;
  int signal_number;
  bool debug_console;
};

class TvshellExit : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // The board's files as scripts/run lays them out: the source folder, then what the build made.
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

TEST_P(TvshellExit, AStopSignalEndsTvshellThroughItsStops) {
  const Case c = GetParam();
  std::vector<std::string> args = {TV_BUILD_DIR "/app/tvshell", "./Misc/system.cfg"};
  if (c.debug_console) args.push_back("--debug-console");
  ASSERT_TRUE(shell_.Start(args, board_));
  // tvshell tells the microcontroller its state just before its main loop; a key then reaches the UI.
  ASSERT_TRUE(sim_.WaitForOutput("mcusim: sw state", 120000)) << sim_.Output() << shell_.Output();
  EXPECT_EQ(Control("key OK"), "ok");
  EXPECT_TRUE(shell_.WaitForOutput("HandleEvent 0x10000b")) << shell_.Output();
  const std::string console = tvtest::Root() + "/tmp/dbgconsole";
  EXPECT_EQ(Exists(console), c.debug_console);
  // The power-on restore started data broadcasting: the browser task runs the (stand-in) engine.
  EXPECT_TRUE(shell_.WaitForOutput("bmlengine: initialize")) << shell_.Output();

  ASSERT_TRUE(shell_.Signal(c.signal_number));
  tvtest::ExpectCleanExit(shell_);
  // The stop ended the engine with a quit and the browser task finalised it before the end.
  EXPECT_NE(shell_.Output().find("bmlengine: quit"), std::string::npos) << shell_.Output();
  EXPECT_NE(shell_.Output().find("bmlengine: slim_memory_finalize"), std::string::npos) << shell_.Output();
  EXPECT_NE(shell_.Output().find("tvshell: stopped by signal " + std::to_string(c.signal_number)), std::string::npos)
      << shell_.Output();
  EXPECT_FALSE(Exists(console));
}

INSTANTIATE_TEST_SUITE_P(Stops, TvshellExit,
                         ::testing::Values(Case{"Term", SIGTERM, false}, Case{"Int", SIGINT, false},
                                           Case{"TermWithDebugConsole", SIGTERM, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
