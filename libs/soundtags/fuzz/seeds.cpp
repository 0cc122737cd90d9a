// Writes the seed files of the MP3 fuzz target (built from tables) into <dir>.
#include <cstdio>
#include <string>
#include <vector>

#include "mp3_builders.h"

using namespace mp3test;

namespace {

// Writes binary, replacing a file of the same name; a name that cannot be opened is skipped.
void Save(const std::string& dir, const std::string& name, const std::vector<uint8_t>& b) {
  if (FILE* f = std::fopen((dir + "/" + name).c_str(), "wb")) {
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The directory must already exist, because fopen creates files but not directories.
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const Header cbr{3, 1, 9, 0, 1}, xing{2, 1, 8, 0, 3}, vbri{0, 1, 4, 0, 0}, small{2, 1, 1, 1, 3};
  Save(dir, "cbr.mp3", Cat({Id3v2(3, {{"TIT2", Text("a")}, {"TPE1", Text("b")}}, 8), Frames(cbr, 4), Id3v1("t", "a")}));
  // The comment text has 150 characters, more than the 127 that a single 7-bit length byte can
  // hold.
  Save(dir, "xing.mp3", Cat({Id3v2(4, {{"COMM", Text(std::string(150, 'c'))}}), Frames(xing, 3, XingBody(xing, 7, 3, 900))}));
  Save(dir, "vbri.mp3", Frames(vbri, 3, VbriBody(500, 3)));
  Save(dir, "small.mp3", Frames(small, 5));
  return 0;
}
