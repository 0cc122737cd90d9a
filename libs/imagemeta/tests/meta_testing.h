// Shared by the metadata tests: a fixture that leaves the process-wide state as it found it, files
// under the test's root, and capture of what the library prints.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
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

// exiv2's reading of a file's EXIF: key to printed value.
inline std::map<std::string, std::string> Exiv2Tags(const std::string& path) {
  std::map<std::string, std::string> tags;
  FILE* pipe = popen(("exiv2 -q -PEkv '" + path + "' 2>/dev/null").c_str(), "r");
  if (!pipe) return tags;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    const size_t space = s.find(' ');
    if (space == std::string::npos) continue;
    const size_t value = s.find_first_not_of(' ', space);
    tags[s.substr(0, space)] = value == std::string::npos ? "" : s.substr(value);
  }
  pclose(pipe);
  return tags;
}

inline bool HaveExiv2() { return std::system("command -v exiv2 >/dev/null 2>&1") == 0; }

}  // namespace mt
