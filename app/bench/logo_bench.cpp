// Logo decodes per second against libpng's simplified read of the same files, in the same run: a
// 64 x 36 palette logo (8 and 4 bits, the size of the banner's logos) into the image store, and the
// simplified read into indices and a colour map (the nearest libpng gives to the same work). The
// ratio of the two times is what to compare.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "APP_logo.h"
#include "png_builders.h"

extern "C" int ACGLogoSysMem2FBCopy(void*, int, int, int) { return 0; }

namespace {

std::vector<uint8_t> Logo(int depth) {
  const uint32_t w = 64, h = 36;
  const int colours = 1 << depth;
  std::vector<uint16_t> pixels(w * h);
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) pixels[y * w + x] = uint16_t(((x / 6) + (y / 5) * 3 + (x * y) % 3) % colours);
  std::vector<pngtest::Rgb> palette;
  for (int i = 0; i < colours; i++) palette.push_back({uint8_t(i * 9), uint8_t(255 - i), uint8_t(i * 5)});
  return pngtest::Write(w, h, PNG_COLOR_TYPE_PALETTE, depth, pixels, palette);
}

void BM_LogoDecode(benchmark::State& state) {
  const std::vector<uint8_t> file = Logo(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    APP_put_png_data(file.data(), static_cast<uint32_t>(file.size()));
    benchmark::DoNotOptimize(APP_decode_draw_png(0, 0));
  }
}

void BM_LibpngSimplifiedRead(benchmark::State& state) {
  const std::vector<uint8_t> file = Logo(static_cast<int>(state.range(0)));
  std::vector<uint8_t> indices(APP_LOGO_IMAGE_SIZE);
  std::vector<uint8_t> colours(256 * 4);
  for (auto _ : state) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) state.SkipWithError("read");
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    benchmark::DoNotOptimize(png_image_finish_read(&image, nullptr, indices.data(), 0, colours.data()));
  }
}

BENCHMARK(BM_LogoDecode)->Arg(8)->Arg(4);
BENCHMARK(BM_LibpngSimplifiedRead)->Arg(8)->Arg(4);

}  // namespace
