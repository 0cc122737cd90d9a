// PNG files made with libpng from pixel tables, for the logo decoder's tests and benchmark.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace pngtest {

struct Rgb {
  uint8_t r, g, b;
};

// libpng's writing under its error jump: no objects with destructors in this frame.
inline bool Encode(png_structp png, png_infop info, std::vector<uint8_t>* out, uint32_t width, uint32_t height,
                   int colour_type, int depth, const png_color* colours, int colour_count, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(
      png, out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colour_count > 0) png_set_PLTE(png, info, colours, colour_count);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// Writes a PNG of the colour type and bit depth; `samples` holds width x height x channels samples
// (16-bit samples for depth 16, palette indices for type 3), row after row.
inline std::vector<uint8_t> Write(uint32_t width, uint32_t height, int colour_type, int depth,
                                  const std::vector<uint16_t>& samples, const std::vector<Rgb>& palette = {}) {
  const int channels = colour_type == PNG_COLOR_TYPE_RGB ? 3 : colour_type == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                       : colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(width * channels * 2 + 8));
  std::vector<png_bytep> pointers(height);
  for (uint32_t y = 0; y < height; y++) {
    std::vector<uint8_t>& row = rows[y];
    for (uint32_t i = 0; i < width * channels; i++) {
      const uint16_t s = samples[y * width * channels + i];
      if (depth == 16) {
        row[i * 2] = static_cast<uint8_t>(s >> 8);
        row[i * 2 + 1] = static_cast<uint8_t>(s);
      } else if (depth == 8) {
        row[i] = static_cast<uint8_t>(s);
      } else {
        const uint32_t bit = i * depth;
        row[bit / 8] |= static_cast<uint8_t>(s << (8 - depth - bit % 8));
      }
    }
    pointers[y] = row.data();
  }
  std::vector<png_color> colours;
  for (const Rgb& c : palette) colours.push_back(png_color{c.r, c.g, c.b});
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool ok = Encode(png, info, &out, width, height, colour_type, depth, colours.data(),
                         static_cast<int>(colours.size()), pointers.data());
  png_destroy_write_struct(&png, &info);
  if (!ok) throw std::runtime_error("png write");
  return out;
}

// The file without its chunks of the type ("PLTE").
inline std::vector<uint8_t> WithoutChunk(const std::vector<uint8_t>& file, const char* type) {
  std::vector<uint8_t> out(file.begin(), file.begin() + 8);
  size_t at = 8;
  while (at + 12 <= file.size()) {
    const uint32_t length = (uint32_t(file[at]) << 24) | (uint32_t(file[at + 1]) << 16) | (uint32_t(file[at + 2]) << 8) | file[at + 3];
    const size_t end = at + 12 + length;
    if (std::memcmp(&file[at + 4], type, 4) != 0) out.insert(out.end(), file.begin() + at, file.begin() + end);
    at = end;
  }
  return out;
}

// libpng's simplified read of the file as 8-bit RGBA: the oracle for what a decode shows.
inline std::vector<uint8_t> SimplifiedRgba(const std::vector<uint8_t>& file, uint32_t* width, uint32_t* height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> pixels;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return pixels;
  image.format = PNG_FORMAT_RGBA;
  pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
  *width = image.width;
  *height = image.height;
  return pixels;
}

}  // namespace pngtest
