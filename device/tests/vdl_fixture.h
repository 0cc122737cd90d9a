// The fixture of the layer's tests: every part of the layer fresh, a manual clock, the log
// captured, the neighbours' calls recorded; all of it undone afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "VDL.h"
#include "busctl_testing.h"
#include "platform/clock.h"
#include "vdl_fakes.h"
#include "vdl_internal.h"

namespace vdltest {

class VdlTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes ./Misc/vdl_dft.bin from a vdldft-style item tree: the set's audio defaults.
  static void WriteDefaults();
  // A settings file as the store writes it: the kind word, then `record`.
  static void WriteSettings(const char* path, uint32_t magic, const std::vector<uint8_t>& record);
  // The record bytes of a settings file (after the store header), empty when absent.
  static std::vector<uint8_t> ReadSettings(const char* path);

  // Moves on whenever the code under test sleeps; tests move it by hand too.
  std::unique_ptr<busctltest::RunningClock> running_;
  plat::ManualClock* clock_ = nullptr;
  std::unique_ptr<utiltest::MessageCapture> log_;
  int saved_levels_[TRACE_MODULE_COUNT] = {};
  std::string saved_cwd_;
};

}  // namespace vdltest
