// Writes the seed pictures of the fuzz targets (built from tables) into <dir>/<kind>/.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "picture_builders.h"

namespace {

// Both mkdir results are ignored, so a directory that already exists is no obstacle. Each call
// makes one level only, so the parent of `dir` must exist. A file that cannot be opened is skipped
// silently; an existing one is overwritten.
void Save(const std::string& dir, const std::string& kind, const std::string& name, const std::vector<uint8_t>& b) {
  mkdir(dir.c_str(), 0755);
  mkdir((dir + "/" + kind).c_str(), 0755);
  if (FILE* f = std::fopen((dir + "/" + kind + "/" + name).c_str(), "wb")) {
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
}

// Gives w x h pixels of three bytes each. The casts wrap modulo 256 (the first byte of pixel 37 is
// 259 - 256 = 3), and nothing is random, so each run writes the same seeds.
std::vector<uint8_t> Rgb(int w, int h) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < w * h; i++) rgb.insert(rgb.end(), {uint8_t(i * 7), uint8_t(i * 13), uint8_t(i * 29)});
  return rgb;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];

  for (int ct : {0, 2, 3, 4, 6}) {
    for (bool interlace : {false, true}) {
      rt::PngSpec s;
      s.width = 9;
      s.height = 7;
      s.colorType = ct;
      // Sixteen palette entries match the 4-bit depth of type 3, so no sample can index past the
      // palette.
      s.bitDepth = ct == 3 ? 4 : (ct == 0 ? 2 : 8);
      s.interlace = interlace;
      if (ct == 3) {
        for (int i = 0; i < 16; i++) s.palette.insert(s.palette.end(), {uint8_t(i * 16), uint8_t(255 - i), 9});
        s.trns = {0, 128, 255};
      }
      const int channels = rt::PngChannels(ct);
      // The modulus keeps samples within the depth: at 2 bits they run 0, 1, 2, 3, 0, at 4 bits 0,
      // 5, 10, 15, 4.
      for (int i = 0; i < 9 * 7 * channels; i++) s.samples.push_back(uint16_t((i * 5) % (1 << s.bitDepth)));
      Save(dir, "png", "ct" + std::to_string(ct) + (interlace ? "i" : "") + ".png", rt::PngFile(s));
    }
  }

  for (int bits : {1, 4, 8, 16, 24, 32}) {
    rt::BmpDescription s;
    s.width = 7;
    s.height = 5;
    s.bits = bits;
    if (bits <= 8) {
      for (int i = 0; i < (1 << bits); i++) s.palette.insert(s.palette.end(), {uint8_t(i), uint8_t(i * 3), 7, 0});
    }
    // The row and column counts must stay equal to s.height and s.width above.
    std::vector<std::vector<uint32_t>> rows(5, std::vector<uint32_t>(7));
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < 7; x++) rows[y][x] = uint32_t(x + y) * (bits <= 8 ? 1 : 0x010305);
    s.pixels = rt::PackBmpRows(bits, 7, rows);
    Save(dir, "bmp", "b" + std::to_string(bits) + ".bmp", rt::BmpFile(s));
  }
  rt::BmpDescription rle;
  rle.width = 7;
  rle.height = 3;
  rle.bits = 8;
  rle.compression = 1;
  // Must match the four palette entries below: with no count stated, Corv_BMP_Image_Init expects
  // 256 colours at 8 bits and ReadPalette fails on a shorter file.
  rle.clrUsed = 4;
  rle.palette = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
  // Covers each branch of DecodeRle: a run of seven, end of line, an absolute run of three with
  // its pad byte, a run of four, a delta, a run of two, end of picture. The delta (1, 0) comes at
  // x = 7, y = 1, so writing resumes at 1 * 7 + 8 = 15, the second pixel of the third stored row.
  rle.pixels = {7, 1, 0, 0, 0, 3, 1, 2, 3, 0, 4, 2, 0, 2, 1, 0, 2, 3, 0, 1};
  Save(dir, "bmp", "rle8.bmp", rt::BmpFile(rle));
  rle.bits = 4;
  rle.compression = 2;
  // Two pixels a byte: the run 7, 0x12 gives 1, 2, 1, 2, 1, 2, 1. The absolute run of five takes
  // three data bytes and, as 5 % 4 is 1, one pad byte.
  rle.pixels = {7, 0x12, 0, 0, 0, 5, 0x12, 0x30, 0x10, 0, 2, 0x33, 0, 0, 7, 0x21, 0, 1};
  Save(dir, "bmp", "rle4.bmp", rt::BmpFile(rle));
  // A run-length strip of 7340039 x 3 pixels in a few bytes: refused when opened (it needs more
  // cache than the fuzz process gives), not decoded row by row.
  rle.bits = 8;
  rle.compression = 1;
  rle.width = 7340039;
  // The height of 3 carries over, so the pixel buffer would need 3 x (7340039 + 256) = 22,020,885
  // bytes.
  rle.pixels = {5, 1, 0, 0, 5, 1, 0, 1};
  Save(dir, "bmp", "rle8_strip.bmp", rt::BmpFile(rle));
  // Uncompressed rows the file does not hold: refused when opened.
  rt::BmpDescription cut;
  cut.width = 4000;
  cut.height = 1000;
  cut.bits = 24;
  // The header promises 1000 rows of 12,000 bytes; four bytes follow.
  cut.pixels = {1, 2, 3, 4};
  Save(dir, "bmp", "cut.bmp", rt::BmpFile(cut));
  rt::BmpDescription os2;
  // Size 12 selects the core header, which has no colour count and three-byte palette entries,
  // hence 256 entries of three bytes below.
  os2.headerSize = 12;
  os2.width = 3;
  os2.height = 2;
  os2.bits = 8;
  for (int i = 0; i < 256; i++) os2.palette.insert(os2.palette.end(), {uint8_t(i), 0, 0});
  os2.pixels = rt::PackBmpRows(8, 3, {{1, 2, 3}, {4, 5, 6}});
  Save(dir, "bmp", "os2.bmp", rt::BmpFile(os2));
  // Inputs a 240-second campaign found taking seconds each (a run-length picture of 8199 x 2051
  // pixels in 85 bytes; a GIF whose logical screen is 1030 x 50952): the fuzz process's free memory
  // refuses their pictures when they are opened.
  // A top-down picture 4000 pixels wide whose height is -2^31 (found by the campaign): shown and
  // zoomed, nothing of its size reaches the region arithmetic.
  Save(dir, "bmp", "top_down_min_height.bmp", {
      0x42, 0x4D, 0x3A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00, 0x28, 0x00,
      0x00, 0x00, 0xA0, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x18, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x00,
      0x13, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x12, 0x03,
      0x04,
  });
  // The pixel buffer would take 2051 rows of 8199 + 256 bytes, 17,341,205 in all.
  Save(dir, "bmp", "slow_rle8.bmp", {
      0x42, 0x4D, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46, 0x00, 0x00, 0x00, 0x30, 0x00,
      0x00, 0x00, 0x07, 0x20, 0x00, 0x00, 0x03, 0x08, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x01, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x13, 0x0B, 0x00, 0xF8, 0xEC, 0x0B, 0x00, 0x00, 0x04, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x00, 0x04, 0x05, 0x06, 0x00, 0x07, 0x20,
      0x00, 0x00, 0x00, 0x08, 0x09, 0x00, 0x0A, 0x0B, 0x0C, 0x00, 0x07, 0x01, 0x02, 0x00, 0x02, 0x01,
      0x00, 0x02, 0x03, 0x00, 0x01,
  });

  rt::GifSpec gif;
  gif.width = 6;
  gif.height = 4;
  gif.palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  gif.loops = 2;
  rt::GifFrame a;
  a.width = 6;
  a.height = 4;
  a.pixels = std::vector<uint8_t>(24, 1);
  a.delay = 5;
  // Copies the delay too; the fields set below replace the rest. The 3 x 2 frame at (1, 1) stays
  // inside the 6 x 4 screen, and its first and last pixels use the transparent index 0.
  rt::GifFrame b = a;
  b.left = 1;
  b.top = 1;
  b.width = 3;
  b.height = 2;
  b.pixels = {0, 2, 3, 3, 2, 0};
  b.transparent = 0;
  b.disposal = 2;
  b.interlace = true;
  b.palette = {9, 9, 9, 200, 100, 50, 1, 2, 3, 4, 5, 6};
  gif.frames = {a, b};
  Save(dir, "gif", "anim.gif", rt::GifFile(gif));
  // Same screen, palette and loop count, now with a single frame.
  gif.frames = {a};
  Save(dir, "gif", "one.gif", rt::GifFile(gif));
  Save(dir, "gif", "slow_screen.gif", {
      0x47, 0x49, 0x46, 0x38, 0x06, 0x04, 0x08, 0xC7, 0xA2, 0x00, 0xF1, 0x01, 0x03, 0x01, 0x02, 0x00,
      0x00, 0x21, 0xF9, 0x04, 0x00, 0x05, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21,
      0xF9, 0x04, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x00, 0x05, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x35, 0x35, 0x35, 0x34, 0x00, 0x00, 0x00, 0x00,
      0x35, 0x35, 0x35, 0x35, 0x35, 0x35, 0x35, 0x36, 0x8F, 0xA9, 0x57, 0x00, 0x3B,
  });

  // At 24 x 16 = 384 pixels this is far below the 131,072 at which the JPEG target skips an input.
  const std::vector<uint8_t> jpeg = rt::JpegFile(24, 16, Rgb(24, 16), false);
  const std::vector<uint8_t> thumb = rt::JpegFile(8, 8, Rgb(8, 8), false);
  Save(dir, "jpeg", "base.jpg", jpeg);
  Save(dir, "jpeg", "prog.jpg", rt::JpegFile(24, 16, Rgb(24, 16), true));
  Save(dir, "jpeg", "exif.jpg", rt::WithSegment(jpeg, rt::ExifSegment(false, thumb)));
  Save(dir, "exif", "mm.jpg", rt::WithSegment(jpeg, rt::ExifSegment(true, thumb)));
  // Same content as jpeg/exif.jpg, saved again so that the exif directory has both values of the
  // ExifSegment flag.
  Save(dir, "exif", "ii.jpg", rt::WithSegment(jpeg, rt::ExifSegment(false, thumb)));
  // Reached even when Save could not write a file, so the exit status does not prove the seeds
  // exist.
  return 0;
}
