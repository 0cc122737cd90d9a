// Writes the seed files of the fuzz targets: OSD binaries and image files made by the file writers.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "pelo_testing/ui_files.h"

namespace {
bool Write(const std::string& path, const pelotest::Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
    return 2;
  }
  const std::string osd = std::string(argv[1]) + "/osd", image = std::string(argv[1]) + "/image";
  mkdir(osd.c_str(), 0755);
  mkdir(image.c_str(), 0755);
  bool ok = true;

  pelotest::OsdFile empty;
  ok &= Write(osd + "/empty.bin", pelotest::BuildOsdFile(empty));
  pelotest::OsdFile full;
  full.commands = {{0x80000001u, pelotest::Text("return 1")}, {7, pelotest::Text("x=1")}, {8, {}}};
  full.slots = {"DataTime", "DataBanner", "Data"};
  full.bindings = {{"BTime", 0}, {"BBanner", 1}, {"B", 2}};
  full.globalChunk = pelotest::Text("start()");
  ok &= Write(osd + "/full.bin", pelotest::BuildOsdFile(full));

  pelotest::ImageFile small;
  small.width = 4;
  small.height = 2;
  small.frameCount = 2;
  for (int i = 0; i < 64; i++) small.frames.push_back(static_cast<uint8_t>(i % 5));
  ok &= Write(image + "/small32.img", pelotest::BuildImageFile(small));
  pelotest::ImageFile palette;
  palette.width = 40;
  palette.height = 30;
  palette.bitsPerPixel = 8;
  for (int i = 0; i < 1200; i++) palette.frames.push_back(static_cast<uint8_t>((i / 7) % 3));
  ok &= Write(image + "/palette8.img", pelotest::BuildImageFile(palette));
  return ok ? 0 : 1;
}
