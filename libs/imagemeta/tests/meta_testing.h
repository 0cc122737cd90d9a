// Shared by the metadata tests: a fixture that leaves the process-wide state as it found it, files
// under the test's root, and capture of what the library prints.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagemeta/jpeg_meta.h"
#include "meta_builders.h"
#include "tvtest/tvtest.h"

namespace mt {

class MetaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearImageInfo();
    ShowTags = 0;
  }
  void TearDown() override {
    ClearImageInfo();
    ShowTags = 0;
  }
  static std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = tvtest::Root() + "/" + name;
    tvtest::WriteFile(path, bytes.data(), bytes.size());
    return path;
  }
};

// Standard output and standard error of a call.
struct Printed {
  std::string out, err;
};
template <typename F>
Printed Capture(F call) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  call();
  Printed p;
  p.out = testing::internal::GetCapturedStdout();
  p.err = testing::internal::GetCapturedStderr();
  return p;
}

}  // namespace mt
