// PNG streams for the tests, written with libpng from readable tables: one byte a sample (sub-byte
// depths are packed on writing), rows top to bottom.
#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

namespace captest {

struct PngRecipe {
  int width = 0, height = 0;
  int colour_type = PNG_COLOR_TYPE_RGB;
  int bit_depth = 8;
  std::vector<uint8_t> samples;       // width x height x channels, one byte each
  std::vector<png_color> palette;     // colour type 3
};

inline std::vector<uint8_t> MakePng(const PngRecipe& recipe) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, png_uint_32(recipe.width), png_uint_32(recipe.height), recipe.bit_depth, recipe.colour_type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!recipe.palette.empty()) png_set_PLTE(png, info, recipe.palette.data(), int(recipe.palette.size()));
  png_write_info(png, info);
  if (recipe.bit_depth < 8) png_set_packing(png);
  const int channels = recipe.colour_type == PNG_COLOR_TYPE_RGB         ? 3
                       : recipe.colour_type == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                       : recipe.colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                        : 1;
  std::vector<uint8_t> row(size_t(recipe.width) * size_t(channels));
  for (int y = 0; y < recipe.height; y++) {
    for (size_t i = 0; i < row.size(); i++) row[i] = recipe.samples[size_t(y) * row.size() + i];
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The bitmap data unit the caption decoder hands over: position, flashing colours, the PNG.
inline std::vector<uint8_t> BitmapUnit(int x, int y, const std::vector<uint8_t>& flashing,
                                       const std::vector<uint8_t>& png) {
  std::vector<uint8_t> unit = {uint8_t(uint16_t(x) >> 8), uint8_t(x), uint8_t(uint16_t(y) >> 8), uint8_t(y),
                               uint8_t(flashing.size())};
  unit.insert(unit.end(), flashing.begin(), flashing.end());
  unit.insert(unit.end(), png.begin(), png.end());
  return unit;
}

}  // namespace captest
