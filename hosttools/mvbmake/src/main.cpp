// mvbmake: builds a settings database file (the attribute database's "Mvb" file, read by
// libSystem's THXDManager) from its text, or shows such a file as text.
//
//   mvbmake DESCRIPTION.txt OUTPUT.Mvb
//   mvbmake --dump FILE.Mvb
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mvb_text.h"
#include "platform/files.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: mvbmake DESCRIPTION.txt OUTPUT.Mvb\n       mvbmake --dump FILE.Mvb\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  const bool dump = std::strcmp(argv[1], "--dump") == 0;
  std::vector<uint8_t> input;
  if (!plat::ReadWholeFile(argv[2 - !dump], input)) {
    std::fprintf(stderr, "mvbmake: cannot read %s\n", argv[2 - !dump]);
    return 1;
  }
  std::string error;
  if (dump) {
    std::string text;
    if (!mvb::Dump(input, text, &error)) {
      std::fprintf(stderr, "mvbmake: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  std::vector<uint8_t> out;
  if (!mvb::Compile(std::string(input.begin(), input.end()), out, &error)) {
    std::fprintf(stderr, "mvbmake: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!plat::WriteFileAtomic(argv[2], out.data(), out.size())) {
    std::fprintf(stderr, "mvbmake: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
