// The simulator's and the bridge's exits under the sanitizers: a quit from the control socket or a
// script ends the bridge and then the simulator, a signal ends either alone (the simulator even in
// the middle of a script's sleep); each ends with status 0, no leak or other report, and takes its
// socket files and the line's link with it.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Utility.h"
#include "platform/paths.h"
#include "tvtest/program.h"
#include "tvtest/tvtest.h"

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// One command line to the simulator's control socket; its answer line.
std::string Control(const std::string& line) { return tvtest::ControlLine(plat::RunDir() + "/mcusim_ctl", line); }

class ProgramExit : public ::testing::Test {
 protected:
  void StartSim(const std::string& script = "") {
    std::vector<std::string> args = {MCUSIM_PROGRAM, "--serial", "/dev/ttyS1"};
    if (!script.empty()) {
      const std::string path = tvtest::Root() + "/script.txt";
      tvtest::WriteFile(path, script);
      args.push_back("--script");
      args.push_back(path);
    }
    ASSERT_TRUE(sim_.Start(args));
    ASSERT_TRUE(sim_.WaitForOutput("mcusim: ready")) << sim_.Output();
  }
  void StartBridge() {
    ASSERT_TRUE(bridge_.Start(
        {SERIALBRIDGE_PROGRAM, "/dev/ttyS1", "57600", "kq_gui_server", "kq_cmd_handler", "kq_rs232_server"}));
    ASSERT_TRUE(bridge_.WaitForOutput("listening on kq_rs232_server")) << bridge_.Output();
  }
  void ExpectSimGone() {
    tvtest::ExpectCleanExit(sim_);
    EXPECT_NE(sim_.Output().find("mcusim: end"), std::string::npos) << sim_.Output();
    EXPECT_FALSE(Exists(plat::RunDir() + "/mcusim_ctl"));
    EXPECT_FALSE(Exists(plat::Path("/dev/ttyS1")));
  }
  void ExpectBridgeGone() {
    tvtest::ExpectCleanExit(bridge_);
    EXPECT_NE(bridge_.Output().find("serialbridge: end"), std::string::npos) << bridge_.Output();
    EXPECT_FALSE(Exists(plat::RunDir() + "/kq_rs232_server"));
  }

  tvtest::Program sim_{"mcusim"};
  tvtest::Program bridge_{"serialbridge"};
};

TEST_F(ProgramExit, QuitOnTheControlSocketEndsTheBridgeThenTheSimulator) {
  StartSim();
  StartBridge();
  EXPECT_EQ(Control("key OK"), "ok");
  EXPECT_EQ(Control("quit"), "ok");
  ExpectBridgeGone();
  ExpectSimGone();
  EXPECT_EQ(sim_.Output().find("the bridge did not close the line"), std::string::npos) << sim_.Output();
}

// The script waits for the main program's state, sent here as the main program sends it: through
// the bridge, so the bridge is up when the script's quit comes.
TEST_F(ProgramExit, AScriptsQuitEndsTheBridgeThenTheSimulator) {
  StartSim("# the main program's state, keys, then the end\nwait sw_state 2 60000\nkey OK\nkey 1 repeat\nquit\n");
  StartBridge();
  const int client = SocketComm_Start("exit_test_client", 0);
  ASSERT_GE(client, 0);
  const uint8_t sw_state[5] = {0x2f, 2, 0, 0, 0};
  EXPECT_EQ(SocketComm_Sendto(client, sw_state, 5, "kq_rs232_server", 5000), 5);
  ExpectBridgeGone();
  ExpectSimGone();
  close(client);
  SocketComm_Unlink("exit_test_client");
  EXPECT_NE(sim_.Output().find("mcusim: script \"wait sw_state 2 60000\": ok"), std::string::npos) << sim_.Output();
  EXPECT_NE(sim_.Output().find("mcusim: script \"quit\": ok"), std::string::npos) << sim_.Output();
}

class SimulatorSignal : public ProgramExit, public ::testing::WithParamInterface<int> {};

// The script sleeps for ten minutes: the signal's end does not wait for it, and its thread is
// joined before the line goes.
TEST_P(SimulatorSignal, EndsTheSimulatorInTheMiddleOfAScriptsSleep) {
  StartSim("sleep 600000\nkey OK\n");
  ASSERT_TRUE(sim_.Signal(GetParam()));
  ExpectSimGone();
  EXPECT_EQ(sim_.Output().find("mcusim: key"), std::string::npos) << sim_.Output();
}

// The bridge alone: its socket side is woken and joined, the simulator goes on.
TEST_P(SimulatorSignal, EndsTheBridgeAlone) {
  StartSim();
  StartBridge();
  ASSERT_TRUE(bridge_.Signal(GetParam()));
  ExpectBridgeGone();
  EXPECT_NE(bridge_.Output().find("serialbridge: stopped"), std::string::npos) << bridge_.Output();
  EXPECT_NE(Control("state").find("sw_state="), std::string::npos);  // the simulator still answers
  ASSERT_TRUE(sim_.Signal(SIGTERM));
  ExpectSimGone();
}

INSTANTIATE_TEST_SUITE_P(Signals, SimulatorSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "Term" : "Int");
                         });

}  // namespace
