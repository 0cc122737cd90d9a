// The libpng 1.2 calls of the PNG decoder, over libpng 1.6.
//
//  - 1.6 refuses a read structure created for another minor version, so the structure is created
//    for the library we run with (PNG_LIBPNG_VER_STRING) rather than "1.2.10";
//  - png_set_gray_1_2_4_to_8 was renamed png_set_expand_gray_1_2_4_to_8 in 1.4;
//  - the read and info structures are opaque since 1.5: their fields are read through the
//    png_get_ accessors and the set-jump buffer through png_jmpbuf.
#pragma once

#include <png.h>

namespace pngcompat {

constexpr const char* kVersion = PNG_LIBPNG_VER_STRING;

inline void png_set_gray_1_2_4_to_8(png_structp png) { png_set_expand_gray_1_2_4_to_8(png); }

// The info fields the decoder reads, after png_read_update_info.
struct InfoFields {
  png_uint_32 width, height;
  size_t rowbytes;
  int bit_depth, color_type, interlace_type, channels;
};

inline InfoFields ReadInfoFields(png_structp png, png_infop info) {
  return {png_get_image_width(png, info), png_get_image_height(png, info), png_get_rowbytes(png, info),
          png_get_bit_depth(png, info),   png_get_color_type(png, info),   png_get_interlace_type(png, info),
          png_get_channels(png, info)};
}

}  // namespace pngcompat
