// The whole microcontroller link in one process, for the tests of what talks to the microcontroller:
// tvshell's input layer -> serialbridge (on a thread of its own) -> pseudo-terminal -> the
// simulated microcontroller. Start brings it up; Stop (or the destructor) has the simulator tell the
// bridge to end, joins it and stops the simulator.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "InOut.h"
#include "mcusim/McuSim.h"
#include "mcusim/SerialLine.h"
#include "platform/paths.h"
#include "serialbridge/SerialBridge.h"
#include "tvtest/tvtest.h"

namespace mcusim {

class LinkBench {
 public:
  LinkBench() = default;
  ~LinkBench() { Stop(); }
  LinkBench(const LinkBench&) = delete;
  LinkBench& operator=(const LinkBench&) = delete;

  ::testing::AssertionResult Start() {
    // The bridge opens the set's device name; under TV_ROOT it is a link to the pseudo-terminal.
    if (!line_.Open(plat::Path("/dev/ttyS1"))) return ::testing::AssertionFailure() << line_.error();
    sim_ = new McuSim(line_.master());
    sim_->Start();
    args_ = {"serialbridge", "/dev/ttyS1", "57600", "kq_gui_server", "kq_cmd_handler", "kq_rs232_server"};
    bridge_ = std::thread([this] {
      std::vector<char*> argv;
      for (std::string& a : args_) argv.push_back(&a[0]);
      bridge_status_ = SerialBridge_Main(static_cast<int>(argv.size()), argv.data());
    });
    const std::string listen = plat::RunDir() + "/kq_rs232_server";
    if (!tvtest::WaitFor([&] { return access(listen.c_str(), F_OK) == 0; }, 10000))
      return ::testing::AssertionFailure() << "the bridge did not listen";
    InOut_SetBoardDescription(nullptr);
    InOut_Init();
    return ::testing::AssertionSuccess();
  }

  void Stop() {
    if (!sim_) return;
    sim_->SendBridgeQuit();
    if (bridge_.joinable()) bridge_.join();
    EXPECT_EQ(bridge_status_.load(), 0);
    sim_->Stop();
    delete sim_;
    sim_ = nullptr;
  }

  McuSim& sim() { return *sim_; }

 private:
  SerialLine line_;
  McuSim* sim_ = nullptr;
  std::vector<std::string> args_;
  std::thread bridge_;
  std::atomic<int> bridge_status_{-1};
};

}  // namespace mcusim
