// The UI's start-up on the simulated board under the manual clock, as the screens' tests run it: a
// UI description written into a working folder under the test root, that folder made the working
// folder, the log captured, and the application calls answered by the recording fake.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Utility.h"
#include "app_fake.h"
#include "app_globals.h"
#include "pelo_testing/ui_files.h"
#include "platform/clock.h"

namespace apptest {

// Every data slot the start-up serves, in the order it attaches them.
extern const std::vector<std::string> kSlotNames;

// A description with the given slots (kSlotNames when none are given), its commands and start-up
// chunk; written as <folder>/Res/resource.rs with the description as entry 1.
void WriteDescription(const std::string& folder, const pelotest::OsdFile& osd);
pelotest::OsdFile Description(const std::vector<std::string>& slots = kSlotNames);

class UiBench : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the start-up in `folder_` (written with `osd` first).
  void Start(const pelotest::OsdFile& osd);
  // The log lines of trace entry 3 since the last call, without their "file:..." header.
  std::vector<std::string> TakeLog();
  // Only the lines that contain `part`.
  std::vector<std::string> TakeLogWith(const std::string& part);

  plat::ScopedManualClock clock_;
  std::string folder_;
  std::string previous_folder_;
  int previous_level_ = 0;
  std::vector<std::string> log_;

 private:
  static void Sink(int module, int level, const char* line, void* context);
};

}  // namespace apptest
