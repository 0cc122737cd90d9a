// The screen: the visible planes over a video layer, and PNG files of it.
#include <png.h>

#include <algorithm>
#include <cstring>

#include "gfx_internal.h"
#include "simgfx/gfx.h"

namespace simgfx {

namespace {

// Builds one RGB picture of the screen from the bottom up: video or a flat colour, then the logo
// plane, then the planes in slot order; it also saves and loads such pictures as PNG. Compose
// drives the drawing: for each screen pixel a plane covers, DrawPlane picks a source pixel and
// FetchPixel turns plane memory into 8-bit colour and alpha. Planes, palette and logo registers
// are read while drawing, and no state is kept here between calls. Pixels are packed three bytes
// each with no row padding, which all the indexing relies on.
struct Rgba {
  uint32_t r, g, b, a;  // 0-255
};

// Repeats the top three bits at the bottom so that both ends of the range are exact: 31 gives 248
// | 7 = 255, 16 gives 128 | 4 = 132.
uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }

// How a plane's palette entries read: plain alpha bytes, or attribute bytes with the flash phase
// shown and the second colour's opacity (see gfx.h).
struct FlashView {
  bool attributes = false;
  int phase = 0;
  bool own_second_alpha = false;  // register 0x28 bit 4: the second colour has the register's opacity
  uint32_t second_alpha = 0;      // 7 bits
};

FlashView FlashViewOf(const PlaneState& s, int phase) {
  FlashView v;
  v.attributes = (s.reg[0x27] & 0x01) != 0;
  v.phase = phase;
  v.own_second_alpha = (s.reg[0x28] & 0x10) != 0;
  // Four high bits from 0x28, three low bits from 0x2A: 0x0F and 0x38 give 0x78 | 7 = 127.
  v.second_alpha = (uint32_t(s.reg[0x28] & 0x0F) << 3) | ((s.reg[0x2A] >> 3) & 0x07);
  return v;
}

// Rounds down: 64 gives 16320 / 127 = 128. Bit 7 is masked off, so a whole attribute byte can be
// passed.
uint32_t Opacity7(uint32_t a7) { return (a7 & 0x7F) * 255 / 127; }

// An attribute-palette entry (0xAARRGGBB, AA the attribute byte) as the flash phase shows it.
Rgba AttributeColour(uint32_t e, const FlashView& flash) {
  const uint32_t attribute = e >> 24;
  const uint32_t r = (e >> 16) & 0xFF, g = (e >> 8) & 0xFF, b = e & 0xFF;
  if (!(attribute & 0x80)) return {r, g, b, Opacity7(attribute)};
  // With bit 7 set, each channel byte packs two 4-bit colours, the low nibble for phase 0 and the
  // high one otherwise. Red 0xA3 shows as 3 * 17 = 51, then as 10 * 17 = 170.
  if (flash.phase == 0) return {(r & 0x0F) * 17, (g & 0x0F) * 17, (b & 0x0F) * 17, Opacity7(attribute)};
  const uint32_t a = flash.own_second_alpha ? Opacity7(flash.second_alpha) : Opacity7(attribute);
  return {(r >> 4) * 17, (g >> 4) * 17, (b >> 4) * 17, a};
}

// The plane's pixel at source column `col` of row `row`, as colour and alpha.
Rgba FetchPixel(const PlaneState& s, int plane, int col, int row, int alpha_bits, const FlashView& flash) {
  const uint64_t line = uint64_t(s.start) + uint64_t(row) * s.pitch;
  uint32_t v = 0;
  switch (s.bpp) {
    case 1:
    case 4:
    case 8: {
      const uint64_t bit = uint64_t(col) * s.bpp;
      // A pixel that cannot be loaded gets alpha 0, so DrawPlane leaves the screen unchanged
      // there.
      if (!LoadPixel(line + bit / 8, 1, &v)) return {0, 0, 0, 0};
      uint32_t index = v;
      // The leftmost pixel is in the high bits. At 4 bits, column 5 starts at bit 20: byte 2, low
      // nibble.
      if (s.bpp == 4) index = (bit % 8) ? (v & 0x0F) : (v >> 4);
      if (s.bpp == 1) index = (v >> (7 - bit % 8)) & 1;
      const uint32_t e = PaletteEntry(plane, int(index));
      if (flash.attributes) return AttributeColour(e, flash);
      const uint32_t a = alpha_bits == 8 ? e >> 24 : ((e >> 24) & 0x0F) * 17;
      return {(e >> 16) & 0xFF, (e >> 8) & 0xFF, e & 0xFF, a};
    }
    case 16:
      if (!LoadPixel(line + uint64_t(col) * 2, 2, &v)) return {0, 0, 0, 0};
      return {Expand5((v >> 10) & 0x1F), Expand5((v >> 5) & 0x1F), Expand5(v & 0x1F), (v & 0x8000) ? 255u : 0u};
    default:
      if (!LoadPixel(line + uint64_t(col) * 4, 4, &v)) return {0, 0, 0, 0};
      return {(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, alpha_bits == 8 ? v >> 24 : ((v >> 24) & 0x0F) * 17};
  }
}

void DrawPlane(Image& out, int plane, int alpha_bits, int flash_phase) {
  const PlaneState s = ReadPlane(plane);
  const FlashView flash = FlashViewOf(s, flash_phase);
  if (!s.enabled || !s.on || s.width <= 0 || s.height <= 0 || s.display_width <= 0 || s.display_height <= 0) return;
  const ColorKeyState key = ReadColorKey(plane);
  const int x0 = std::max(0, s.x), x1 = std::min(out.width, s.x + s.display_width);
  const int y0 = std::max(0, s.y), y1 = std::min(out.height, s.y + s.display_height);
  for (int y = y0; y < y1; y++) {
    const int row = int(int64_t(y - s.y) * s.height / s.display_height);
    for (int x = x0; x < x1; x++) {
      const int col = int(int64_t(x - s.x) * s.width / s.display_width);
      Rgba p = FetchPixel(s, plane, col, row, alpha_bits, flash);
      if (key.enabled && ((p.r << 16) | (p.g << 8) | p.b) == key.rgb) continue;
      if (p.a == 0) continue;
      uint8_t* o = &out.rgb[(size_t(y) * out.width + x) * 3];
      if (p.a >= 254) {
        o[0] = uint8_t(p.r), o[1] = uint8_t(p.g), o[2] = uint8_t(p.b);
        continue;
      }
      // The 127 rounds to nearest: 200 at alpha 128 over 100 gives (25600 + 12700 + 127) / 255 =
      // 150.
      o[0] = uint8_t((p.r * p.a + o[0] * (255 - p.a) + 127) / 255);
      o[1] = uint8_t((p.g * p.a + o[1] * (255 - p.a) + 127) / 255);
      o[2] = uint8_t((p.b * p.a + o[2] * (255 - p.a) + 127) / 255);
    }
  }
}

uint8_t Clip(int v) { return uint8_t(std::min(255, std::max(0, v))); }

// The logo plane (see gfx.h): opaque, unscaled, below the OSD planes.
void DrawLogoPlane(Image& out) {
  if (!(PeekByte(kPlaneEnablePhys) & kLogoEnableBit)) return;
  const uint32_t start = ((uint32_t(PeekByte(kLogoFbAddrPhys)) << 16) | (uint32_t(PeekByte(kLogoFbAddrPhys + 1)) << 8) |
                          PeekByte(kLogoFbAddrPhys + 2)) << 4;
  auto reg = [](int r) { return uint32_t(PeekByte(kLogoWindowPhys + r)); };
  // Edges are 12 bits and share register 6. Registers 5-7 holding 0x20, 0xF1, 0x2C give x = 0x120
  // and right = 0x2CF; right is inclusive, so the width is 432.
  const int x = int(((reg(6) & 0x0F) << 8) | reg(5)), right = int((reg(7) << 4) | (reg(6) >> 4));
  const int y = int(((reg(9) & 0x0F) << 8) | reg(8)), bottom = int((reg(10) << 4) | (reg(9) >> 4));
  const int width = right - x + 1, height = bottom - y + 1;
  if (width <= 0 || height <= 0) return;
  const uint64_t pitch = uint64_t(width) * 2;
  for (int row = 0; row < height && y + row < out.height; row++) {
    for (int col = 0; col < width && x + col < out.width; col++) {
      uint32_t quad = 0;
      // Two neighbouring pixels share four bytes: u, even column's luma, v, odd column's luma. A
      // failed load ends the logo but keeps what is already drawn.
      if (!LoadPixel(start + row * pitch + uint64_t(col & ~1) * 2, 4, &quad)) return;
      const int u = int(quad & 0xFF) - 128, v = int((quad >> 16) & 0xFF) - 128;
      const int luma = int((quad >> ((col & 1) ? 24 : 8)) & 0xFF) - 16;
      // Fixed point with 8 fraction bits, 128 being the rounding half. A luma byte of 235 with
      // neutral u and v gives (298 * 219 + 128) >> 8 = 255.
      const int c = 298 * luma + 128;
      uint8_t* o = &out.rgb[(size_t(y + row) * out.width + x + col) * 3];
      o[0] = Clip((c + 409 * v) >> 8);
      o[1] = Clip((c - 100 * u - 208 * v) >> 8);
      o[2] = Clip((c + 516 * u) >> 8);
    }
  }
}

}  // namespace

Image Compose(const Scene& scene) {
  Image out;
  out.width = std::max(0, scene.width);
  out.height = std::max(0, scene.height);
  out.rgb.resize(size_t(out.width) * out.height * 3);
  // Video of another size is not scaled; the flat colour replaces it.
  if (scene.video && scene.video->width == out.width && scene.video->height == out.height &&
      scene.video->rgb.size() == out.rgb.size()) {
    out.rgb = scene.video->rgb;
  } else {
    for (size_t i = 0; i < out.rgb.size(); i += 3) {
      out.rgb[i] = uint8_t(scene.video_rgb >> 16);
      out.rgb[i + 1] = uint8_t(scene.video_rgb >> 8);
      out.rgb[i + 2] = uint8_t(scene.video_rgb);
    }
  }
  DrawLogoPlane(out);
  // Slot n shows the plane its source select names; a plane is drawn once, in its highest slot.
  int top_slot[4] = {-1, -1, -1, -1};
  int shows[4];
  for (int slot = 0; slot < 4; slot++) {
    shows[slot] = ReadPlane(slot).source;
    // Later slots overwrite earlier ones: sources 2, 0, 2, 1 draw plane 2 in slot 2 only. A source
    // outside 0-3 leaves its slot empty.
    if (shows[slot] >= 0 && shows[slot] < 4) top_slot[shows[slot]] = slot;
  }
  const int alpha_bits = AlphaBits();
  for (int slot = 0; slot < 4; slot++) {
    const int plane = shows[slot];
    if (plane >= 0 && plane < 4 && top_slot[plane] == slot) DrawPlane(out, plane, alpha_bits, scene.flash_phase);
  }
  return out;
}

bool WritePng(const std::string& path, const Image& image) {
  // libpng is not told the buffer's length, so it must match the dimensions here.
  if (image.width <= 0 || image.height <= 0 || image.rgb.size() != size_t(image.width) * image.height * 3) return false;
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  png.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr) != 0;
}

bool ReadPng(const std::string& path, Image* image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  // Set between begin and finish: it replaces the file's own format, making libpng convert to RGB,
  // and PNG_IMAGE_SIZE depends on it.
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  // The caller's image is changed only once the whole read has succeeded.
  image->width = int(png.width);
  image->height = int(png.height);
  image->rgb = std::move(rgb);
  return true;
}

}  // namespace simgfx
