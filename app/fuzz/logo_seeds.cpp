// Seeds of the logo target: logo modules (kind 1, a wanted service id first) and palette, RGB and
// RGBA PNGs of the depths logos use (kind 0), written with libpng.
#include <string>
#include <vector>

#include "png_builders.h"
#include "tvtest/section.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  bool ok = true;
  // A module of three logos of one or two services each; the wanted service is in the third.
  std::vector<uint8_t> module = {0x02, 0x00, 0x03};
  for (uint16_t logo = 0; logo < 3; logo++) {
    const std::vector<uint8_t> entry = {0x00, uint8_t(logo), 0x01, 0x00, 0x04, 0x40, 0x10, 0x00, uint8_t(101 + logo),
                                        0x00, 0x04, 0x89, 'P', 'N', 'G'};
    module.insert(module.end(), entry.begin(), entry.end());
  }
  ok &= tvtest::WriteSeed(dir + "/module", 1, tvtest::Cat({{0x00, 103}, module}));
  for (int depth : {1, 2, 4, 8}) {
    const uint32_t w = 13, h = 5;
    std::vector<uint16_t> pixels(w * h);
    for (uint32_t i = 0; i < pixels.size(); i++) pixels[i] = uint16_t(i % (1u << depth));
    std::vector<pngtest::Rgb> colours(1u << depth, pngtest::Rgb{10, 20, 30});
    const std::vector<uint8_t> png = pngtest::Write(w, h, PNG_COLOR_TYPE_PALETTE, depth, pixels, colours);
    ok &= tvtest::WriteSeed(dir + "/palette" + std::to_string(depth), 0, png);
    if (depth == 8) ok &= tvtest::WriteSeed(dir + "/no_plte", 0, pngtest::WithoutChunk(png, "PLTE"));
  }
  for (int type : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA})
    for (int depth : {8, 16}) {
      const uint32_t w = 6, h = 3, ch = type == PNG_COLOR_TYPE_RGB ? 3 : 4;
      std::vector<uint16_t> samples(w * h * ch);
      for (size_t i = 0; i < samples.size(); i++) samples[i] = uint16_t(i * 97);
      ok &= tvtest::WriteSeed(dir + "/rgb" + std::to_string(type) + "_" + std::to_string(depth), 0,
                              pngtest::Write(w, h, type, depth, samples));
    }
  return ok ? 0 : 1;
}
