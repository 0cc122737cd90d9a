// Writes the seeds of the renderer's fuzz target into <dir>: PNGs of each colour type (mode byte
// even) and caption text runs with their designations (mode byte odd), built from tables.
#include <cstdio>
#include <string>
#include <vector>

#include "png_maker.h"

using captest::MakePng;
using captest::PngRecipe;

namespace {

void Save(const std::string& dir, const std::string& name, uint8_t mode, const std::vector<uint8_t>& body) {
  if (FILE* f = std::fopen((dir + "/" + name).c_str(), "wb")) {
    std::fputc(mode, f);
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  PngRecipe rgb;
  rgb.width = 3, rgb.height = 2, rgb.colour_type = PNG_COLOR_TYPE_RGB;
  rgb.samples = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 170, 170, 0};
  Save(dir, "rgb", 0, MakePng(rgb));
  PngRecipe rgba = rgb;
  rgba.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
  rgba.samples = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 200, 0, 0, 0, 255, 85, 85, 85, 255};
  Save(dir, "rgba", 0, MakePng(rgba));
  PngRecipe palette;
  palette.width = 4, palette.height = 2, palette.colour_type = PNG_COLOR_TYPE_PALETTE, palette.bit_depth = 4;
  palette.palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}};
  palette.samples = {0, 1, 2, 3, 3, 2, 1, 0};
  std::vector<uint8_t> flashing = {1, 2};
  const std::vector<uint8_t> png = MakePng(palette);
  flashing.insert(flashing.end(), png.begin(), png.end());
  Save(dir, "palette_flashing", 2 << 1, flashing);
  PngRecipe grey;
  grey.width = 2, grey.height = 1, grey.colour_type = PNG_COLOR_TYPE_GRAY;
  grey.samples = {0, 255};
  Save(dir, "grey", 0, MakePng(grey));
  // Text: Kanji in GL, alphanumerics in GR; DRCS-0 and DRCS-1; hiragana with its tails.
  Save(dir, "kanji", 1, {1, 2, 3, 4, 1, 0, 0x30, 0x21, 0x7A, 0x50, 0xC1, 0x1B, 0x41});
  Save(dir, "drcs", 3, {13, 14, 3, 4, 1, 0, 0x21, 0x41, 0xC1, 0xC2});
  Save(dir, "kana", 1, {3, 4, 12, 2, 1, 0, 0x22, 0x77, 0x7F, 0xA2, 0xF9});
  return 0;
}
