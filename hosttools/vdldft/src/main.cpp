// vdldft: builds the display layer's defaults file (./Misc/vdl_dft.bin) from its text
// description, or shows a defaults file as text.
//
//   vdldft DESCRIPTION.txt OUTPUT.bin
//   vdldft --dump FILE.bin
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "vdldft_text.h"

namespace {

// Returns 2, so that a caller can tell a wrong command line from a failed read, compile or write,
// which gives 1.
int Usage() {
  std::fprintf(stderr, "usage: vdldft DESCRIPTION.txt OUTPUT.bin\n       vdldft --dump FILE.bin\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Both forms have exactly two arguments, as --dump counts as one of them. The first argument
  // then decides the form.
  if (argc != 3) return Usage();
  std::string error;
  if (std::strcmp(argv[1], "--dump") == 0) {
    std::vector<uint8_t> file;
    if (!plat::ReadWholeFile(argv[2], file)) {
      std::fprintf(stderr, "vdldft: cannot read %s\n", argv[2]);
      return 1;
    }
    std::string text;
    if (!vdldft::Dump(file, text, &error)) {
      std::fprintf(stderr, "vdldft: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vdldft: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  // The whole text is read first, because the parser works on one string and joins continued
  // lines.
  text << in.rdbuf();
  std::vector<uint8_t> out;
  if (!vdldft::Compile(text.str(), out, &error)) {
    std::fprintf(stderr, "vdldft: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  // Reached only when the whole description has compiled, so a mistake in the text leaves an
  // existing output file as it was.
  if (!plat::WriteFileAtomic(argv[2], out.data(), out.size())) {
    std::fprintf(stderr, "vdldft: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
