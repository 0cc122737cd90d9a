// Caption bitmaps: the PNG of a bitmap data unit decoded with libpng (read only inside the unit),
// turned into caption palette indexes (flashing colours mapped to their flashing entries) and
// scaled into the window of the caption type that drew it, presented with that type's text. A
// type without a window draws nothing and says so: a caption's bitmap never waits unseen in the
// superimposed text's window (which a programme without superimposed text never creates).
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "aribcc_internal.h"

using namespace aribcc;

namespace {

// The PNG reader's state: the stream of the unit being drawn and its flashing colours.
struct PngReader {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t position = 0;
  const uint8_t* flash = nullptr;
  int flash_count = 0;
};
PngReader g_png;

// The largest picture a caption bitmap may be: the physical screen.
constexpr png_uint_32 kMaxWidth = 1920, kMaxHeight = 1080;

// libpng's read function: the bytes asked for, or an error when the unit ends first (nothing past
// the unit is read, and nothing is decoded from bytes that are not there).
extern "C" void png_data_read(png_structp png, png_bytep out, png_size_t count) {
  auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
  if (count > reader->length - reader->position) {
    reader->position = reader->length;
    png_error(png, "the bitmap unit ends inside the picture");
  }
  std::memcpy(out, reader->data + reader->position, count);
  reader->position += uint32_t(count);
}

// What libpng gave: the decoded rows (libpng's) and the picture's form.
struct PngPicture {
  png_uint_32 width, height;
  int colour_type;
  png_bytepp rows;
  png_colorp palette;
  int palette_count;
};

// Reads the whole picture. Holds no C++ object with a destructor, so libpng's error jump crosses
// nothing that needs one. On success the caller destroys the structures.
bool ReadWholePng(PngReader* reader, png_structp* png_out, png_infop* info_out, PngPicture* picture) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_user_limits(png, kMaxWidth, kMaxHeight);
  png_set_read_fn(png, reader, png_data_read);
  png_read_png(png, info, PNG_TRANSFORM_PACKING | PNG_TRANSFORM_STRIP_16, nullptr);
  picture->width = png_get_image_width(png, info);
  picture->height = png_get_image_height(png, info);
  picture->colour_type = png_get_color_type(png, info);
  picture->rows = png_get_rows(png, info);
  picture->palette = nullptr;
  picture->palette_count = 0;
  if (picture->colour_type == PNG_COLOR_TYPE_PALETTE)
    png_get_PLTE(png, info, &picture->palette, &picture->palette_count);
  *png_out = png;
  *info_out = info;
  return true;
}

// The caption palette's opacity of an index, for palette pictures' own colours.
uint8_t CaptionOpacity(int index) {
  if (index == 8) return 0x00;
  if (index >= 65 && index <= 128) return 0x40;
  return 0x7F;
}

}  // namespace

namespace aribcc {

bool DecodeCaptionPng(const uint8_t* data, uint32_t length, const uint8_t* flash, int flash_count,
                      DecodedPicture* out, OzmoPaletteEntry* palette, int* palette_count) {
  *palette_count = 0;
  PngReader reader;
  reader.data = data;
  reader.length = data ? length : 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngPicture pic;
  if (!ReadWholePng(&reader, &png, &info, &pic)) return false;
  bool ok = false;
  const int w = int(pic.width), h = int(pic.height);
  switch (pic.colour_type) {
    case PNG_COLOR_TYPE_GRAY: Print("\n\n gray scale picture not supported!"); break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: Print("\n\n gray scale picture with alpha not supported!"); break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA: {
      const bool alpha = pic.colour_type == PNG_COLOR_TYPE_RGB_ALPHA;
      const int pitch = (w + 3) / 4 * 4;
      auto* pixels = static_cast<uint8_t*>(std::malloc(size_t(pitch) * size_t(h)));
      if (!pixels) {
        Print("allocate the picture buffer failed!");
        break;
      }
      for (int y = 0; y < h; y++) {
        const png_bytep row = pic.rows[y];
        for (int x = 0; x < w; x++) {
          const png_bytep p = row + x * (alpha ? 4 : 3);
          pixels[size_t(y) * pitch + x] = uint8_t(RGB2Index(p[0], p[1], p[2], alpha ? p[3] : 255));
        }
      }
      *out = {w, h, pitch, 8, pixels};
      ok = true;
      break;
    }
    case PNG_COLOR_TYPE_PALETTE: {
      const int pitch = (w + 3) & ~3;  // one byte a pixel after unpacking
      auto* pixels = static_cast<uint8_t*>(std::malloc(size_t(pitch) * size_t(h)));
      if (!pixels) {
        Print("Fail to malloc memory for pic.");
        break;
      }
      uint8_t map[256];
      for (int u = 0; u < 256; u++) map[u] = uint8_t(u);
      for (int i = 0; flash && i < flash_count; i++) {
        const int u = flash[i];
        if (u <= 7) map[u] = uint8_t(u + 129);
        else if (u <= 64) map[u] = uint8_t(u + 128);
        else if (u <= 128) map[u] = uint8_t(u + 64);
      }
      for (int y = 0; y < h; y++)
        for (int x = 0; x < pitch; x++) pixels[size_t(y) * pitch + x] = x < w ? map[pic.rows[y][x]] : 0;
      if (pic.palette && pic.palette_count >= 1 && pic.palette_count <= 255) {
        for (int i = 0; i < pic.palette_count; i++)
          palette[i] = {pic.palette[i].red, pic.palette[i].green, pic.palette[i].blue, CaptionOpacity(i)};
        *palette_count = pic.palette_count;
      }
      *out = {w, h, pitch, 8, pixels};
      ok = true;
      break;
    }
    default: break;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

}  // namespace aribcc

extern "C" {

void put_png_data(const uint8_t* data, uint32_t length) {
  g_png.data = data;
  g_png.length = length;
  g_png.position = 0;
  g_png.flash_count = 0;
}

void put_png_flash_color(const uint8_t* list, int count) {
  g_png.flash_count = count;
  if (count) g_png.flash = list;
}

int decode_draw_png(int screen, int x, int y) {
  DecodedPicture picture;
  OzmoPaletteEntry palette[256];
  int palette_count = 0;
  const bool ok =
      DecodeCaptionPng(g_png.data, g_png.length, g_png.flash, g_png.flash_count, &picture, palette, &palette_count);
  g_png.flash_count = 0;
  if (!ok) return -1;
  int result = 0;
  if (palette_count > 0 && ACGSetPalette(screen, palette, 0, palette_count) != 0) {
    PrintError(__func__, "Fail to set context palette.");
    result = -1;
  } else if (ACGSysMem2FBCopy(screen, picture.pixels, picture.width, picture.height, picture.bpp, picture.pitch, x,
                              y) != 0) {
    PrintError(__func__, "no window to draw the bitmap into (screen %d)\n", screen);
    result = -1;
  }
  std::free(picture.pixels);
  return result;
}

int CC_Arib_text_draw_bitmap(int type, const CC_Arib_bitmap* bitmap) {
  Guard guard;
  CaptionTextState* s = GetAribText(type);
  if (!s) {
    PrintError(__func__, "\nGet Arib text return NULL!");
    return -1;
  }
  if (!bitmap || !bitmap->data) {
    PrintError(__func__, "pbitmap is NULL!");
    return -1;
  }
  const uint8_t* d = bitmap->data;
  const uint32_t length = bitmap->length;
  if (length < 5 || 5u + d[4] > length) {
    PrintError(__func__, "bitmap unit of %u bytes too short for its header\n", unsigned(length));
    return -1;
  }
  g_presentation = true;
  s->bitmap_x = int16_t(uint16_t((d[0] << 8) | d[1]));
  s->bitmap_y = int16_t(uint16_t((d[2] << 8) | d[3]));
  const int n = d[4];
  put_png_data(d + 5 + n, length - 5 - n);
  put_png_flash_color(d + 5, n);
  for (int i = 0; i < n; i++) {
    CaptionColour colour;
    if (ACGGetAribPalette(d[5 + i], &colour) != 0) {
      PrintError("set_bitmap_flash_color", "get arib palette failed for the flash color %d\n", d[5 + i]);
      continue;
    }
    ACGSetFlashBGColor(type, colour, s->raster_colour);
  }
  const int result = decode_draw_png(type, s->bitmap_x, s->bitmap_y);
  if (result == 0) s->has_content = 1;
  return result;
}

}  // extern "C"
