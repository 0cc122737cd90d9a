// The PNG decoder (format 2): libpng does the decompression and the expansions to 8 bits per
// channel; the decoder turns each row into blue, green, red (and alpha) and hands it to the image
// cache and the row output.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "png_compat.h"
#include "raster/format_decoders.h"
#include "raster/image_scale.h"
#include "raster_internal.h"

namespace {

const char kSrc[] = "Src/png_decoder";

// The decoder's state between calls, kept in image->decoderData: Corv_PNG_Image_Init allocates it
// and reads the header, Corv_PNG_ImageDec_ShowImage goes on reading rows from the same file and
// libpng structures, and Corv_PNG_Image_deInit releases it.
struct PNGDecoderHandle_t {
  void* file;
  png_structp png;
  png_infop info;
  int passes;
};

// The io pointer is the file handle given to png_set_read_fn. A short read ends in png_error,
// which does not return but jumps to the set-jump point armed last, so one must be live around
// every libpng call that reads.
void read_png_fn(png_structp png, png_bytep buffer, size_t length) {
  void* handle = png_get_io_ptr(png);
  if (decoder_reader.Read(buffer, 1, length, handle) != length) png_error(png, "Read Error");
}

// Releases whatever has been acquired so far and nulls each pointer, so it serves every failure
// step and a second call does nothing. The record itself stays with the caller.
void ReleasePng(PNGDecoderHandle_t* dec) {
  if (dec->png) png_destroy_read_struct(&dec->png, dec->info ? &dec->info : nullptr, nullptr);
  dec->png = nullptr;
  dec->info = nullptr;
  if (dec->file) decoder_reader.Close(dec->file);
  dec->file = nullptr;
}

// Opens the file and reads the header with the transformations set: 0, or -1 (logged).
int read_png_info(Image* image, PNGDecoderHandle_t* dec) {
  dec->file = decoder_reader.Open(image->fileName, "rb");
  if (!dec->file) {
    RASTER_LOG(kSrc, 0, "[read_png_file] File %s could not be opened for reading\n", image->fileName);
    return -1;
  }
  png_byte signature[8];
  // These 8 bytes are consumed here, before libpng exists; png_set_sig_bytes below tells it to
  // start after them.
  if (decoder_reader.Read(signature, 1, 8, dec->file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    RASTER_LOG(kSrc, 0, "[read_png_file] File %s is not recognized as a PNG file\n", image->fileName);
    ReleasePng(dec);
    return -1;
  }
  dec->png = png_create_read_struct(pngcompat::kVersion, nullptr, nullptr, nullptr);
  if (!dec->png) {
    RASTER_LOG(kSrc, 0, "[read_png_file] png_create_read_struct failed\n");
    ReleasePng(dec);
    return -1;
  }
  dec->info = png_create_info_struct(dec->png);
  if (!dec->info) {
    RASTER_LOG(kSrc, 0, "[read_png_file] png_create_info_struct failed\n");
    ReleasePng(dec);
    return -1;
  }
  // Errors from the calls below land here until the next setjmp replaces this point. What the
  // cleanup needs is reached through dec, not held in locals changed after the setjmp.
  if (setjmp(png_jmpbuf(dec->png))) {
    RASTER_LOG(kSrc, 0, "[read_png_file] Error during init_io\n");
    ReleasePng(dec);
    return -1;
  }
  png_set_read_fn(dec->png, dec->file, read_png_fn);
  png_set_sig_bytes(dec->png, 8);
  png_read_info(dec->png, dec->info);

  png_set_strip_16(dec->png);
  // Colour rows come in the library's order, blue, green, red (and alpha), from libpng itself.
  png_set_bgr(dec->png);
  // This is the type stored in the file; the types read after png_read_update_info describe the
  // transformed rows, so a palette picture then counts as RGB.
  const int color_type = png_get_color_type(dec->png, dec->info);
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(dec->png);
  // Samples are scaled, not just widened: a 2-bit grey of 1 becomes 85. The rows then index a
  // 256-entry colormap.
  if (color_type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(dec->png, dec->info) < 8) {
    pngcompat::png_set_gray_1_2_4_to_8(dec->png);
  }
  // Gives 1 for a picture without interlacing and 7 for Adam7. It has to come before
  // png_read_update_info, which fixes the row layout.
  dec->passes = png_set_interlace_handling(dec->png);
  if (setjmp(png_jmpbuf(dec->png))) {
    RASTER_LOG(kSrc, 0, "[read_png_file] Error during read_image\n");
    ReleasePng(dec);
    return -1;
  }
  png_read_update_info(dec->png, dec->info);
  return 0;
}

// Null when any link is missing, including after a failed Init, which clears decoderData.
PNGDecoderHandle_t* Record(ImageHandle* handle) {
  return handle && handle->image ? static_cast<PNGDecoderHandle_t*>(handle->image->decoderData) : nullptr;
}

// One libpng row into the library's row convention: 0, or -1 (logged).
int convert_pngDec_output(uint8_t** out, const uint8_t* row, PNGDecoderHandle_t* dec, Image* image) {
  if (!out || !*out || !row || !dec || !dec->info || !image) {
    RASTER_LOG(kSrc, 0, "Invalid Paremeters!\n");
    return -1;
  }
  const pngcompat::InfoFields f = pngcompat::ReadInfoFields(dec->png, dec->info);
  // After the expansion to 8 bits a channel is one byte, so the channel count is also the distance
  // between source pixels.
  const size_t step = static_cast<size_t>(f.channels);
  // Writing goes through a copy, so the caller's pointer stays at the start of its buffer and can
  // be passed again for the next row.
  uint8_t* o = *out;
  const bool rgb = f.color_type == PNG_COLOR_TYPE_RGB || f.color_type == PNG_COLOR_TYPE_RGB_ALPHA;
  const bool grey = f.color_type == PNG_COLOR_TYPE_GRAY || f.color_type == PNG_COLOR_TYPE_GRAY_ALPHA;
  if (rgb && f.bit_depth == 8 && step >= 3) {
    // libpng delivers blue, green, red already (png_set_bgr): only the alpha is set apart.
    if (!image->hasAlpha && step == 3) {
      // When the row was read straight into its cache slot, source and destination are the same
      // memory and there is nothing to copy.
      if (o != row) std::memcpy(o, row, 3 * size_t(f.width));
      return 0;
    }
    for (png_uint_32 x = 0; x < f.width; x++, row += step) {
      *o++ = row[0];
      *o++ = row[1];
      *o++ = row[2];
      // The lowest alpha bit is always cleared: 255 is stored as 254, the same value a pixel
      // without alpha gets.
      if (image->hasAlpha) *o++ = step >= 4 ? (row[3] & 0xFE) : 0xFE;
    }
    return 0;
  }
  if (grey && f.bit_depth == 8 && step >= 1) {
    for (png_uint_32 x = 0; x < f.width; x++, row += step) {
      // The grey sample is a colormap index, not a colour; an index past the colormap gives black.
      raster::ColormapPixel(image, row[0], o);
      o += 3;
      if (image->hasAlpha) *o++ = step >= 2 ? (row[1] & 0xFE) : 0xFE;
    }
    return 0;
  }
  if (rgb) {
    RASTER_LOG(kSrc, 0, "Unsupported PNG format! (color_type : %d, bit_depth : %d)\n", f.color_type, f.bit_depth);
  } else {
    RASTER_LOG(kSrc, 0, "Unsupported PNG format! (color_type : %d - bit_depth : %d)\n", f.color_type, f.bit_depth);
  }
  return -1;
}

// Reads and outputs every row. All buffers are taken before libpng runs, so an error that leaves
// libpng through its set-jump frees them here.
void read_png_file_showrow_cb(Image* image, gfxShowRowFunc showRow) {
  if (!image) {
    RASTER_ASSERT_LINE(kSrc, "image != (Image*)((void *)0)");
    return;
  }
  if (!showRow) {
    RASTER_ASSERT_LINE(kSrc, "gfx_show_scanline != ((void *)0)");
    return;
  }
  PNGDecoderHandle_t* dec = static_cast<PNGDecoderHandle_t*>(image->decoderData);
  if (!dec || !dec->png || !dec->info) {
    RASTER_LOG(kSrc, 0, "Invalid parameters\n");
    return;
  }
  const pngcompat::InfoFields f = pngcompat::ReadInfoFields(dec->png, dec->info);
  const int width = static_cast<int>(f.width), height = static_cast<int>(f.height);
  uint8_t* converted = static_cast<uint8_t*>(std::malloc((image->hasAlpha ? 4u : 3u) * f.width));
  uint32_t* output = static_cast<uint32_t*>(std::malloc(ImageOutputRowBytes(image->dispAttr, image->dispWidth)));
  png_bytep single_row = nullptr;
  png_bytepp rows = nullptr;
  bool ready = converted && output;
  if (!ready) RASTER_LOG(kSrc, 0, "[read_png_file] Error! Failed to allocate memory!");

  if (ready && f.interlace_type == PNG_INTERLACE_NONE) {
    // png_malloc_warn returns null on failure instead of jumping. That matters here, because the
    // set-jump point still stored belongs to read_png_info, which has returned.
    single_row = static_cast<png_bytep>(png_malloc_warn(dec->png, f.rowbytes));
    ready = single_row != nullptr;
    if (!ready) RASTER_LOG(kSrc, 0, "[read_png_file] Error! Failed to allocate memory!");
  } else if (ready && f.interlace_type == PNG_INTERLACE_ADAM7) {
    // The whole picture is held at once: it must leave the system its reserve.
    ready = raster::FitsFreeMemory(uint64_t(f.rowbytes) * f.height + sizeof(png_bytep) * uint64_t(f.height));
    // For 1000 x 1000 RGB with 8-byte pointers, 3,000,000 + 8,000 bytes are asked for, so with the
    // 3,145,728-byte reserve 6,153,728 must be free.
    if (ready) {
      rows = static_cast<png_bytepp>(png_malloc_warn(dec->png, sizeof(png_bytep) * f.height));
      ready = rows != nullptr;
      for (png_uint_32 y = 0; ready && y < f.height; y++) {
        rows[y] = static_cast<png_bytep>(png_malloc_warn(dec->png, f.rowbytes));
        if (!rows[y]) {
          // Only the rows before y were allocated. Clearing rows afterwards keeps the common
          // cleanup from freeing them again.
          for (png_uint_32 k = 0; k < y; k++) png_free(dec->png, rows[k]);
          png_free(dec->png, rows);
          rows = nullptr;
          ready = false;
        }
      }
    }
    if (!ready) RASTER_LOG(kSrc, 0, "[read_png_file] Error! Failed to allocate memory!");
  } else if (ready) {
    RASTER_LOG(kSrc, 0, "Unsupported interlacing type (%d)\n", f.interlace_type);
    ready = false;
  }

  Corv_ImageDec_ClearCancel();
  // The buffer pointers are set before this setjmp and must not be reassigned after it, or their
  // values would be indeterminate in the cleanup after a jump.
  if (ready && setjmp(png_jmpbuf(dec->png)) == 0) {
    int row_count = 0;
    bool complete = true;
    auto output_row = [&](int y, bool cache, const uint8_t* row) {
      // A cache failure is only logged; the row is still shown.
      if (cache && image->pImageCache && CacheImage(image, row, width, y) != 0) {
        RASTER_LOG(kSrc, 0, "Cannot cache image!\n");
      }
      corv_show_scanline(y, 0, 0, width, height, image, &row_count, output, row, showRow);
    };
    // Rows libpng delivers as the library keeps them (8-bit blue, green, red) are read straight
    // into their place in the image cache when the cache keeps them whole.
    const bool in_place = f.bit_depth == 8 && f.channels == 3 && f.color_type == PNG_COLOR_TYPE_RGB &&
                          !image->hasAlpha && f.rowbytes == 3 * size_t(f.width);
    if (single_row) {
      for (int pass = 0; complete && pass < dec->passes; pass++) {
        const bool last = pass == dec->passes - 1;
        for (int y = 0; y < height; y++) {
          // Leaving the row loop with complete false also ends the pass loop and skips
          // png_read_end.
          if (Corv_ImageDec_CancelStatus()) {
            complete = false;
            break;
          }
          // Null sends the row through single_row and converted instead.
          uint8_t* slot = in_place && last ? ImageCacheRow(image, width, y) : nullptr;
          png_bytep target = slot ? slot : single_row;
          png_read_rows(dec->png, &target, nullptr, 1);
          uint8_t* row = slot ? slot : converted;
          if (convert_pngDec_output(&row, target, dec, image) != 0) {
            RASTER_LOG(kSrc, 0, "Cannot convert output!\n");
            complete = false;
            break;
          }
          output_row(y, last, row);
        }
      }
    } else {
      // All passes are decoded before the first row goes out, so a cancel is noticed only after
      // this call.
      png_read_image(dec->png, rows);
      for (int y = 0; y < height; y++) {
        if (Corv_ImageDec_CancelStatus()) {
          complete = false;
          break;
        }
        if (convert_pngDec_output(&converted, rows[y], dec, image) != 0) {
          RASTER_LOG(kSrc, 0, "Cannot convert output!\n");
          break;
        }
        output_row(y, true, converted);
      }
    }
    if (complete) png_read_end(dec->png, nullptr);
  } else if (ready) {
    // Reached by a jump out of libpng. Rows already shown stay shown, and control falls into the
    // same cleanup as a normal end.
    std::fprintf(stderr, "[read_png_file] Error during read_image\n");
  }

  // These buffers came from libpng's allocator and need dec->png, so they are freed before
  // Corv_PNG_Image_deInit destroys it.
  if (rows) {
    for (png_uint_32 y = 0; y < f.height; y++) png_free(dec->png, rows[y]);
    png_free(dec->png, rows);
  }
  png_free(dec->png, single_row);
  std::free(converted);
  std::free(output);
}

}  // namespace

extern "C" {

int Corv_PNG_Image_Init(ImageHandle* handle, int /*flag*/) {
  Image* image = raster::HandleImage(handle, kSrc);
  if (!image) return -1;
  // Zeroed memory lets ReleasePng tell which parts were acquired, wherever the header reading
  // stops.
  PNGDecoderHandle_t* dec = static_cast<PNGDecoderHandle_t*>(std::calloc(1, sizeof(PNGDecoderHandle_t)));
  if (!dec) {
    RASTER_LOG(kSrc, 0, "Fail to malloc for PNG handle!\n");
    return -1;
  }
  image->decoderData = dec;
  if (read_png_info(image, dec) != 0) {
    RASTER_LOG(kSrc, 0, "Error to read png info\n");
    // read_png_info has already released the file and libpng structures, so only the record is
    // left. Clearing decoderData makes a later deInit do nothing.
    std::free(dec);
    image->decoderData = nullptr;
    return -1;
  }
  const pngcompat::InfoFields f = pngcompat::ReadInfoFields(dec->png, dec->info);
  image->width = static_cast<int>(f.width);
  image->height = static_cast<int>(f.height);
  image->depth = f.bit_depth;
  // Bit 4 of the colour type marks an alpha channel: set in grey with alpha (4) and RGB with alpha
  // (6). It decides between 3 and 4 output bytes per pixel.
  image->hasAlpha = (f.color_type & 4) ? 1 : 0;
  if (f.color_type == PNG_COLOR_TYPE_GRAY || f.color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    // One entry per grey level, 256 at 8 bits; convert_pngDec_output looks its grey samples up
    // here.
    if (InitImageColormap(image, 1 << (f.bit_depth > 8 ? 8 : f.bit_depth)) != 0) {
      RASTER_LOG(kSrc, 0, "Cannot fill image colormap!\n");
      Corv_PNG_Image_deInit(handle);
      return -1;
    }
  }
  return 0;
}

// The result is -1 only when no row function is registered. The row reader returns nothing, so 0
// does not mean that every row was decoded.
int Corv_PNG_ImageDec_ShowImage(ImageHandle* handle) {
  const gfxShowRowFunc showRow = raster::RegisteredRowFunc(handle, IMAGE_FORMAT_PNG, kSrc);
  if (!showRow) return -1;
  Image* image = handle ? handle->image : nullptr;
  read_png_file_showrow_cb(image, showRow);
  return 0;
}

// Can be called repeatedly or after a failed Init: without a record it returns 0 at once.
int Corv_PNG_Image_deInit(ImageHandle* handle) {
  PNGDecoderHandle_t* dec = Record(handle);
  if (!dec) return 0;
  ReleasePng(dec);
  std::free(dec);
  handle->image->decoderData = nullptr;
  return 0;
}

}  // extern "C"
