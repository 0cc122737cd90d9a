// Writes the seeds of the metadata fuzz target (JPEG files with EXIF, raw camera files) into <dir>.
#include <cstdio>
#include <string>
#include <vector>

#include "meta_builders.h"

namespace {

void Save(const std::string& dir, const std::string& name, const std::vector<uint8_t>& b) {
  if (FILE* f = std::fopen((dir + "/" + name).c_str(), "wb")) {
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  // Every seed is written in both byte orders, so the fuzzer starts with inputs for either reading
  // path.
  for (bool motorola : {false, true}) {
    const std::string order = motorola ? "mm" : "ii";
    mt::Tiff t = mt::CameraTiff(motorola);
    // The pointer names a directory by its index in dirs, counted from 0, so the directory
    // appended on the next line has to land at index 3.
    t.dirs[1].push_back(mt::Pointer(0xA005, 3));
    t.dirs.push_back({mt::Ascii(0x0001, "R98")});
    Save(dir, "camera_" + order + ".jpg",
         mt::Jpeg({mt::Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 72, 0, 72, 0, 0}), mt::ExifApp1(mt::Build(t)),
                   mt::Segment(0xFE, {'h', 'i'})}));
    mt::Tiff raw;
    raw.motorola = motorola;
    raw.dirs = {{mt::Ascii(0x010F, "NIKON CORPORATION"), mt::Ascii(0x0110, "NIKON D80"), mt::Long(0x014A, {0}),
                 mt::Pointer(0x8769, 1)},
                {mt::Short(0x8827, {100}), mt::Rational(0x829A, 1, 125)},
                {mt::Long(0x0201, {0}), mt::Long(0x0202, {0})}};
    // The plain zero value under 0x014A is replaced by a pointer to directory 2, just as 0x8769
    // points to directory 1. The entry keeps its position, so the order of the tags does not
    // change.
    raw.dirs[0][2] = mt::Pointer(0x014A, 2);
    Save(dir, "raw_" + order + ".nef", mt::Build(raw));
  }
  return 0;
}
