// Logo PNGs decoded with libpng into 8-bit indices of the OSD's colour table and a 256-entry
// palette (the image and palette stores the UI's logo pictures are made from).
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "APP_logo.h"
#include "app_assert.h"
#include "app_trace.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "tvshell_main.h"

namespace {

constexpr int kPaletteEntries = 256;
constexpr uint8_t kTransparent = 8;
constexpr uint8_t kHalfTransparentBase = 65;

// The colour table index of each 2-bit red, green, blue level triple (red x 16 + green x 4 + blue),
// before the step over the transparent entry 8.
constexpr uint8_t kCube[64] = {
    0x00, 0x0f, 0x0b, 0x04, 0x10, 0x11, 0x12, 0x13, 0x09, 0x14, 0x0d, 0x15, 0x02, 0x16, 0x17, 0x06,
    0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27,
    0x08, 0x28, 0x0c, 0x29, 0x2a, 0x2b, 0x2c, 0x2d, 0x0a, 0x2e, 0x0e, 0x2f, 0x30, 0x31, 0x32, 0x33,
    0x01, 0x34, 0x35, 0x05, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x3b, 0x3c, 0x3d, 0x03, 0x3e, 0x3f, 0x07};

// The PNG input: the bytes handed to libpng so far end at `offset`.
struct Input {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t offset = 0;
  uint32_t remaps = 0;  // colour remaps; none for logos
};

Input g_input;
uint8_t g_image[APP_LOGO_IMAGE_SIZE];
int g_width = 0;
int g_height = 0;
uint8_t g_palette[kPaletteEntries][4];
bool g_palette_file_loaded = false;

// libpng's read function over the input. Asking past the end raises libpng's error, so a cut file
// never decodes bytes that are not there.
void ReadData(png_structp png, png_bytep out, png_size_t length) {
  Input* in = static_cast<Input*>(png_get_io_ptr(png));
  const uint32_t left = in->size - in->offset;
  if (length > left) {
    std::memcpy(out, in->data + in->offset, left);
    in->offset = in->size;
    png_error(png, "logo data ends early");
  }
  std::memcpy(out, in->data + in->offset, length);
  in->offset += static_cast<uint32_t>(length);
}

// Errors end the decode through the longjmp; warnings are not the user's business.
void OnError(png_structp png, png_const_charp text) {
  APP_TRACE(2, "png error: %s\n", text);
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp text) { APP_TRACE(4, "png warning: %s\n", text); }

// The board's palette file: lines of three decimal numbers (blue, green, red, as the file keeps
// them); the store gets {255, red, green, blue}. A missing file keeps the previous palette.
void LoadPaletteFile() {
  std::FILE* f = std::fopen(plat::Path(APP_LOGO_PALETTE_FILE).c_str(), "re");
  if (!f) {
    APP_TRACE(1, "\n\n---  LoadLogoPalletteFile  failed ----\n\n");
    return;
  }
  char line[52];  // a line of up to 50 characters, its newline and the terminator
  int n = 0;
  while (n < kPaletteEntries && std::fgets(line, sizeof line, f)) {
    unsigned first = 0, second = 0, third = 0;
    if (std::sscanf(line, "%u %u %u", &first, &second, &third) == 3) {
      g_palette[n][0] = 255;
      g_palette[n][1] = static_cast<uint8_t>(first);
      g_palette[n][2] = static_cast<uint8_t>(second);
      g_palette[n][3] = static_cast<uint8_t>(third);
    }
    ++n;
    // The rest of a longer line is not a line of its own.
    if (!std::strchr(line, '\n'))
      for (int c = std::fgetc(f); c != EOF && c != '\n'; c = std::fgetc(f)) {
      }
  }
  std::fclose(f);
  for (auto& e : g_palette) std::swap(e[1], e[3]);
  g_palette_file_loaded = true;
}

// A palette image without PLTE before its IDAT: libpng refuses one, so the board's palette is put
// into the data as a PLTE chunk of 256 colours (`g_joined`, the input then). False when the input
// is not such an image (or the walk finds no IDAT).
uint8_t g_joined[65536 + 12 + 768 + 64];
bool g_palette_from_file = false;

bool JoinBoardPalette() {
  const uint8_t* d = g_input.data;
  const uint32_t n = g_input.size;
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (n < 33 || std::memcmp(d, kSignature, 8) != 0 || plat::LoadBe32(d + 8) != 13 || std::memcmp(d + 12, "IHDR", 4) != 0 ||
      d[25] != PNG_COLOR_TYPE_PALETTE)
    return false;
  uint32_t at = 33;
  while (at + 8 <= n) {
    const uint32_t length = plat::LoadBe32(d + at);
    if (std::memcmp(d + at + 4, "PLTE", 4) == 0) return false;
    if (std::memcmp(d + at + 4, "IDAT", 4) == 0) break;
    if (length > n - at - 8 || n - at - 8 - length < 4) return false;
    at += 12 + length;
  }
  if (at + 8 > n || n + 12 + 768 > sizeof g_joined) return false;
  if (!g_palette_file_loaded) LoadPaletteFile();
  uint8_t* out = g_joined;
  std::memcpy(out, d, at);
  uint8_t* chunk = out + at;
  const uint8_t head[8] = {0, 0, 3, 0, 'P', 'L', 'T', 'E'};
  std::memcpy(chunk, head, 8);
  for (int i = 0; i < kPaletteEntries; i++) std::memcpy(chunk + 8 + i * 3, &g_palette[i][1], 3);
  const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0L, nullptr, 0), chunk + 4, 4 + 768));
  const uint8_t tail[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
  std::memcpy(chunk + 8 + 768, tail, 4);
  std::memcpy(out + at + 12 + 768, d + at, n - at);
  g_input.data = out;
  g_input.size = n + 12 + 768;
  return true;
}

// The image's own palette, or the board's when it carries none.
void TakePalette(png_structp png, png_infop info) {
  png_colorp colours = nullptr;
  int count = 0;
  if (g_palette_from_file) return;  // the store holds it already
  if (png_get_PLTE(png, info, &colours, &count) & PNG_INFO_PLTE) {
    for (int i = 0; i < count && i < kPaletteEntries; i++) {
      g_palette[i][0] = 255;
      g_palette[i][1] = colours[i].red;
      g_palette[i][2] = colours[i].green;
      g_palette[i][3] = colours[i].blue;
    }
    g_palette_file_loaded = false;
  } else if (!g_palette_file_loaded) {
    LoadPaletteFile();
  }
}

// The decode under libpng's error jump: no C++ objects with destructors live in this frame.
int Decode(png_structp png, png_infop info, uint8_t* rgba, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return -1;
  png_set_read_fn(png, &g_input, ReadData);
  png_set_user_limits(png, APP_LOGO_IMAGE_SIZE, APP_LOGO_IMAGE_SIZE);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colour_type = png_get_color_type(png, info);
  if (static_cast<uint64_t>(width) * height > APP_LOGO_IMAGE_SIZE) {
    APP_TRACE(1, "logo of %ux%u pixels refused\n", static_cast<unsigned>(width), static_cast<unsigned>(height));
    return -1;
  }
  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_set_packing(png);  // 1, 2 and 4-bit indices one byte each
    png_read_update_info(png, info);
    for (png_uint_32 y = 0; y < height; y++) rows[y] = g_image + y * width;
    png_read_image(png, rows);
    TakePalette(png, info);
    g_width = static_cast<int>(width);
    g_height = static_cast<int>(height);
  } else if (colour_type == PNG_COLOR_TYPE_RGB || colour_type == PNG_COLOR_TYPE_RGB_ALPHA) {
    png_set_strip_16(png);
    if (colour_type == PNG_COLOR_TYPE_RGB) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    for (png_uint_32 y = 0; y < height; y++) rows[y] = rgba + y * width * 4;
    png_read_image(png, rows);
    // Rows of whole words, each group of four pixels in reverse byte order, for the OSD copy.
    const png_uint_32 pitch = (width + 3) & ~3u;
    uint8_t* out = rgba + APP_LOGO_IMAGE_SIZE * 4;
    std::memset(out, 0, static_cast<size_t>(pitch) * height);
    for (png_uint_32 y = 0; y < height; y++)
      for (png_uint_32 x = 0; x < width; x++) {
        const uint8_t* p = rows[y] + x * 4;
        out[y * pitch + (x ^ 3)] = APP_PNG_RGBAToClutIndex(p[0], p[1], p[2], p[3]);
      }
    ACGLogoSysMem2FBCopy(out, static_cast<int>(width), static_cast<int>(height), static_cast<int>(pitch));
  }
  return 0;
}

}  // namespace

extern "C" {

uint8_t APP_PNG_RGBAToClutIndex(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  const int opacity = alpha / 127;
  if (opacity == 0) return kTransparent;
  const uint8_t v = kCube[(red / 85) * 16 + (green / 85) * 4 + blue / 85];
  // Opaque colours step over the transparent entry 8; the half-transparent copies of the 64 colours
  // follow from 65 without a gap.
  if (opacity == 1) return static_cast<uint8_t>(v + kHalfTransparentBase);
  return v >= 8 ? static_cast<uint8_t>(v + 1) : v;
}

void APP_put_png_data(const uint8_t* png, uint32_t size) {
  g_input.data = png;
  g_input.size = png ? size : 0;
  g_input.offset = 0;
  g_input.remaps = 0;
}

int APP_decode_draw_png(int x, int y) {
  (void)x;
  (void)y;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!png) return -1;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return -1;
  }
  g_palette_from_file = JoinBoardPalette();
  // Room for the RGBA rows and the converted indices of the largest image accepted.
  static uint8_t rgba[APP_LOGO_IMAGE_SIZE * 5];
  static png_bytep rows[APP_LOGO_IMAGE_SIZE];
  const int result = Decode(png, info, rgba, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  if (result != 0) APP_PNG_ClearLogoInfo();
  return result;
}

void draw_bitmap_logo(const uint8_t* png, uint32_t size, int x, int y) {
  APP_put_png_data(png, size);
  APP_decode_draw_png(x, y);
}

void tp_draw_bitmap_wrapper(const uint8_t* png, uint32_t size, int x, int y) {
  if (!png) {
    APP_ASSERT_PRINT("pbitmap");
    return;
  }
  APP_TRACE(1, "tp draw bitmap!\n");
  draw_bitmap_logo(png, size, x, y);
}

void APP_PNG_ClearLogoInfo(void) {
  g_width = 0;
  g_height = 0;
  std::memset(g_image, 0, sizeof g_image);
}

int APP_PNG_GetImageInfo(uint8_t* image, int* height, int* width, uint8_t* palette) {
  if (!image || !height || !width || !palette) {
    APP_ASSERT_PRINT("pImage && pHeight && pWidth && pPalette");
    return 0;
  }
  if (g_width == 0 || g_height == 0) return 0;
  std::memcpy(image, g_image, sizeof g_image);
  std::memcpy(palette, g_palette, sizeof g_palette);
  *height = g_height;
  *width = g_width;
  return 1;
}

}  // extern "C"
