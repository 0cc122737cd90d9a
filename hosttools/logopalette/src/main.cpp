// logopalette: writes the board's logo palette file (Misc/arib_logo.plt) from the common fixed colour
// table of the caption decoder (gClut), so that a palette logo without its own palette is drawn in
// the colours the caption planes use.
//
// The file: one line per colour-table entry, 128 lines, each three decimal numbers separated by one
// blank: blue, green, red. The logo decoder swaps the first and third number as it loads the file,
// so its palette store holds {255, red, green, blue} like the palette a PNG carries. The alpha of
// the table (entries 65 to 127 are half transparent, 8 transparent) is not in the file.
//
// Usage: logopalette OUTPUT. Writes OUTPUT whole (through a temporary file and a rename); exit 0,
// or 1 with the reason on stderr.
#include <cstdio>
#include <string>

#include "corv_base_cc.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: logopalette OUTPUT\n");
    return 1;
  }
  std::string text;
  for (const auto& entry : gClut) {
    char line[32];
    std::snprintf(line, sizeof line, "%u %u %u\n", static_cast<unsigned>(entry[2]), static_cast<unsigned>(entry[1]),
                  static_cast<unsigned>(entry[0]));
    text += line;
  }
  if (!plat::WriteFileAtomic(argv[1], text.data(), text.size(), 0644)) {
    std::fprintf(stderr, "logopalette: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
