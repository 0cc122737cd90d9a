// The picture decoders against plain library decodes of the same files in the same run: JPEG
// through the decoder interface (output format 0, full size) against libjpeg-turbo decoding to
// RGB, PNG against libpng reading the whole picture, GIF against giflib's DGifSlurp.
#include <gif_lib.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>  // after <cstdio>: it needs FILE
#include <png.h>

#include "raster/image_decoder.h"
#include "tvtest/bench.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

std::string Root() {
  static std::string root = [] {
    char dir[] = "/tmp/rasterbench-XXXXXX";
    return std::string(mkdtemp(dir) ? dir : "/tmp");
  }();
  return root;
}

// A picture with edges and gradients, RGB.
std::vector<uint8_t> Picture() {
  std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
      p[0] = uint8_t(x * 255 / kWidth);
      p[1] = uint8_t(((x / 32 + y / 32) & 1) ? 200 : 40);
      p[2] = uint8_t(y * 255 / kHeight);
    }
  return rgb;
}

std::string WriteJpeg() {
  const std::string path = Root() + "/bench.jpg";
  FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = kWidth;
  c.image_height = kHeight;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  const std::vector<uint8_t> rgb = Picture();
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t(c.next_scanline) * kWidth * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
  return path;
}

std::string WritePng() {
  const std::string path = Root() + "/bench.png";
  FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::vector<uint8_t> rgb = Picture();
  for (int y = 0; y < kHeight; y++) png_write_row(png, &rgb[size_t(y) * kWidth * 3]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return path;
}

std::string WriteGif() {
  const std::string path = Root() + "/bench.gif";
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; i++) map->Colors[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
  EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
  std::vector<GifPixelType> line(kWidth);
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) line[x] = GifPixelType(((x / 16) ^ (y / 16)) * 7 + x / 64);
    EGifPutLine(gif, line.data(), kWidth);
  }
  GifFreeMapObject(map);
  EGifCloseFile(gif, &error);
  return path;
}

int Discard(uint32_t*, int, uint16_t, uint16_t, uint16_t, uint16_t, int) { return 0; }

// One whole decode through the decoder interface: open, show at full size, close.
void DecodeOurs(const std::string& path, std::vector<uint8_t>* cache) {
  Corv_ImageAlocBuf(cache->data(), unsigned(cache->size()));
  ImageDecOpenParam param{};
  param.fileName = path.c_str();
  param.reqWidth = kWidth;
  param.reqHeight = kHeight;
  param.dispAttr = 0;
  const int id = Corv_ImageDec_Init(&param);
  Corv_ImageDec_SetDispAttr(id, 0, 0, 0, kWidth, kHeight);
  Corv_ImageDec_RegGfxDrawLineFunc(id, Discard);
  Corv_ImageDec_ShowImage(id);
  Corv_ImageDec_DeInit(id);
}

void BM_JpegAgainstLibjpeg(benchmark::State& state) {
  const std::string path = WriteJpeg();
  std::vector<uint8_t> cache(size_t(kWidth) * kHeight * 3), row(kWidth * 3);
  tvbench::AgainstReference(
      state, [&] { DecodeOurs(path, &cache); },
      [&] {
        FILE* f = std::fopen(path.c_str(), "rb");
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_stdio_src(&d, f);
        jpeg_read_header(&d, TRUE);
        d.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d);
        JSAMPROW r = row.data();
        while (d.output_scanline < d.output_height) jpeg_read_scanlines(&d, &r, 1);
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        std::fclose(f);
      });
}
BENCHMARK(BM_JpegAgainstLibjpeg)->Unit(benchmark::kMillisecond);

void BM_PngAgainstLibpng(benchmark::State& state) {
  const std::string path = WritePng();
  std::vector<uint8_t> cache(size_t(kWidth) * kHeight * 3), pixels(size_t(kWidth) * kHeight * 3);
  std::vector<png_bytep> rows(kHeight);
  for (int y = 0; y < kHeight; y++) rows[y] = &pixels[size_t(y) * kWidth * 3];
  tvbench::AgainstReference(
      state, [&] { DecodeOurs(path, &cache); },
      [&] {
        FILE* f = std::fopen(path.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_read_info(png, info);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
      });
}
BENCHMARK(BM_PngAgainstLibpng)->Unit(benchmark::kMillisecond);

void BM_GifAgainstGiflib(benchmark::State& state) {
  const std::string path = WriteGif();
  std::vector<uint8_t> cache(size_t(kWidth) * kHeight * 3);
  Corv_ImageDec_SlideDispMode(1);
  tvbench::AgainstReference(
      state, [&] { DecodeOurs(path, &cache); },
      [&] {
        int error = 0;
        GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
        DGifSlurp(gif);
        DGifCloseFile(gif, &error);
      });
}
BENCHMARK(BM_GifAgainstGiflib)->Unit(benchmark::kMillisecond);

}  // namespace
