// Writes the seed fonts of the tbf fuzz target into <dir>: small tbf files of two and three strikes.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tbf/writer.h"

namespace {

// Builds one font whose glyph widths grow with glyph index and strike, so strikes of the same font
// need different row sizes.
tbf::Font Sample(int strikes, uint16_t mode) {
  tbf::Font font;
  font.selectMode = mode;
  font.codes = {0x41, 0x42, 0x3042, 0x20};
  font.defaultCode = 0x3042;
  for (int s = 0; s < strikes; s++) {
    tbf::Strike strike;
    strike.height = uint16_t(8 + 4 * s);
    strike.nominal = uint16_t(10 + 3 * s);
    for (size_t g = 0; g < font.codes.size(); g++) {
      tbf::Glyph glyph;
      // Strike 0 has widths 5, 6, 7 and strike 2 has 7, 8, 9; only the last of these needs two
      // bytes a row. Glyph 3 is zero wide, so its pitch is 0 and it gets no rows.
      glyph.width = int16_t(g == 3 ? 0 : 5 + int(g) + s);
      const size_t pitch = (size_t(glyph.width) + 7) / 8;
      for (size_t i = 0; i < strike.height * pitch; i++) glyph.rows.push_back(uint8_t(0xA5 ^ (i * 37 + g)));
      strike.glyphs.push_back(glyph);
    }
    font.strikes.push_back(strike);
  }
  return font;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  mkdir(dir.c_str(), 0755);
  int n = 0;
  // Numbers the files font0 to font3: one strike in modes 0 and 1, then three strikes in modes 0
  // and 1.
  for (int strikes : {1, 3}) {
    for (uint16_t mode : {0, 1}) {
      const auto bytes = tbf::Write(Sample(strikes, mode));
      const std::string path = dir + "/font" + std::to_string(n++) + ".tbf";
      if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
      }
    }
  }
  return 0;
}
