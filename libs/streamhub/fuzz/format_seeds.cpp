// Writes the seeds of the format check's target into <dir>: H.264 sequence parameter sets of the
// profiles and levels the check tells apart, and MPEG-4 video object layers with each optional
// field and sprite mode.
#include <cstdio>
#include <string>
#include <vector>

#include "format_streams.h"

namespace {

void Save(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  if (FILE* f = std::fopen((dir + "/" + name).c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  using namespace streamhub_test;
  const std::string dir = argv[1];
  const struct {
    uint8_t profile, level;
  } h264[] = {{66, 30}, {77, 30}, {88, 51}, {100, 41}, {100, 42}, {110, 30}, {244, 30}};
  for (const auto& h : h264)
    Save(dir, "h264-" + std::to_string(h.profile) + "-" + std::to_string(h.level), H264(h.profile, h.level));
  Save(dir, "h264-idr-only", {0x00, 0x00, 0x00, 0x01, 0x65, 0x88, 0x84});

  Vol plain;
  Save(dir, "mpeg4-simple", Mpeg4(plain));
  Vol gmc;
  gmc.sprite = 2;
  Save(dir, "mpeg4-gmc", Mpeg4(gmc));
  Vol binary;
  binary.shape = 2;
  Save(dir, "mpeg4-binary", Mpeg4(binary));
  Vol grey;
  grey.shape = 3;
  grey.identifier = true;
  grey.verid = 2;
  Save(dir, "mpeg4-greyscale", Mpeg4(grey));
  Save(dir, "mpeg4-every-field", Mpeg4(EveryField()));
  Vol verid1;
  verid1.identifier = true;
  verid1.verid = 1;
  Save(dir, "mpeg4-version1", Mpeg4(verid1));
  return 0;
}
