// The simulated board as the end-to-end tests run tvshell on it: the board's files laid out as
// scripts/run lays them out (the source folder, then what the build made) under the test root, the
// microcontroller simulator and the serial bridge running; the end stops tvshell if it still runs,
// then the simulator's quit ends the bridge and the simulator, each cleanly.
#pragma once

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tvtest/program.h"
#include "tvtest/tvtest.h"

namespace e2e {

// One command line to the simulator's control socket; its answer line.
inline std::string Control(const std::string& line) {
  return tvtest::ControlLine(tvtest::Root() + "/tmp/mcusim_ctl", line);
}

// A bound in real time for a run of waits: a test that gives every wait what is left of one bound
// fails with the step that did not come, well within the test's time limit.
using Deadline = std::chrono::steady_clock::time_point;
inline Deadline SecondsFromNow(int seconds) { return std::chrono::steady_clock::now() + std::chrono::seconds(seconds); }

// How many bytes of output the program wrote so far (where a later wait starts looking).
inline size_t OutputSize(const tvtest::Program& program) {
  std::ifstream in(program.output_path(), std::ios::binary | std::ios::ate);
  return in ? static_cast<size_t>(in.tellg()) : 0;
}

// Waits, until `deadline` in real time, for one of `texts` in the program's output from byte `from`
// on: the index of the text found earliest in the output, or -1 when the deadline passed or the
// program ended first. Each look reads only what was written since the last one, so a long and
// growing log costs nothing extra; a look that cannot read more sleeps 20 ms.
inline int WaitForAnyOutput(tvtest::Program& program, const std::vector<std::string>& texts, size_t from,
                            Deadline deadline) {
  size_t longest = 0;
  for (const std::string& t : texts) longest = std::max(longest, t.size());
  std::string window;  // the unsearched text, plus the last `longest - 1` bytes searched
  size_t read_to = from;
  for (;;) {
    const bool ended = program.ended() || program.WaitEnd(1);
    std::ifstream in(program.output_path(), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(read_to));
    std::string more((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    read_to += more.size();
    window += more;
    int found = -1;
    size_t found_at = std::string::npos;
    for (size_t i = 0; i < texts.size(); i++) {
      const size_t at = window.find(texts[i]);
      if (at < found_at) {
        found = static_cast<int>(i);
        found_at = at;
      }
    }
    if (found >= 0) return found;
    if (ended || std::chrono::steady_clock::now() >= deadline) return -1;
    if (window.size() >= longest) window.erase(0, window.size() - (longest ? longest - 1 : 0));
    if (more.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

inline bool WaitForOutput(tvtest::Program& program, const std::string& text, size_t from, Deadline deadline) {
  return WaitForAnyOutput(program, {text}, from, deadline) == 0;
}

// The end of a program's output, for a failure message (a whole log can run to megabytes).
inline std::string OutputTail(const tvtest::Program& program, size_t bytes = 8000) {
  const std::string all = program.Output();
  return all.size() > bytes ? "...\n" + all.substr(all.size() - bytes) : all;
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
