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

#include "sim_board.h"
#include "tvtest/program.h"
#include "tvtest/tvtest.h"

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

using e2e::Control;

struct Case {
  const char* name;
  int signal_number;
  bool debug_console;
};

class TvshellExit : public e2e::SimBoard<::testing::TestWithParam<Case>> {};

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
