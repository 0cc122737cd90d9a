// Seeds of the graphics readers' fuzz targets: DRCS data (two codes, fonts of 16 and 24 dots), text
// runs of every character class with DRCS pairs, and the board's plane settings files.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool Write(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
  return bool(out);
}

std::string Drcs() {
  std::string d(1, char(2));
  for (int code = 0; code < 2; code++) {
    d += char(0x77), d += char(0x21 + code), d += char(2);
    for (int size : {16, 24}) {
      d += char(code << 4), d += char(2), d += char(size), d += char(size);
      for (int i = 0; i < size * size / 4; i++) d += char(i * 37);
    }
  }
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  bool ok = Write(dir + "/drcs-two-codes", Drcs());
  ok = Write(dir + "/text-classes", "A b\xA4\xA2\xE7\x3D\x8E\xB1\x8F\xA1\xA1\xF7\xA1z\x85\x0A") && ok;
  ok = Write(dir + "/text-cut", "AB\xA4") && ok;
  for (const char* name : {"plane.cfg", "plane_fulHD.cfg"}) {
    std::ifstream in(std::string(DBHOST_BOARD_DIR) + "/Misc/" + name, std::ios::binary);
    ok = Write(dir + "/settings-" + name, std::string(std::istreambuf_iterator<char>(in), {})) && ok;
  }
  return ok ? 0 : 1;
}
