// The picture decoders against plain library decodes of the same files in the same run, each to
// full RGB at the picture's own size (about 0.8, 4 and 12 megapixels): JPEG through the decoder
// interface (output format 0, full size) against libjpeg-turbo doing the same decode (the decoder's
// DCT method and upsampling, three bytes a pixel into a buffer of the whole picture; and, for
// comparison with older figures, the library's default settings into one reused row), PNG against libpng
// reading the whole picture, GIF against giflib's DGifSlurp with the colour map applied to every
// pixel (and, for comparison with older figures, DGifSlurp alone), BMP against a plain read of the
// file with its rows turned top-down and swapped to RGB.
#include <gif_lib.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>  // after <cstdio>: it needs FILE
#include <png.h>

#include "raster/image_decoder.h"
#include "tvtest/bench.h"

namespace {

// The picture sizes (width, height), one benchmark argument each.
constexpr int kSizes[][2] = {{1024, 768}, {2304, 1728}, {4000, 3000}};

struct Size {
  int width, height;
  std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

Size SizeOf(const benchmark::State& state) {
  const auto* s = kSizes[state.range(0)];
  return {s[0], s[1]};
}

std::string Root() {
  static std::string root = [] {
    static char dir[] = "/tmp/rasterbench-XXXXXX";
    if (!mkdtemp(dir)) return std::string("/tmp");
    std::atexit([] {  // the pictures written here go with the program
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
    return std::string(dir);
  }();
  return root;
}

// A picture with edges and gradients, RGB.
std::vector<uint8_t> Picture(Size size) {
  const int width = size.width, height = size.height;
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
      p[0] = uint8_t(x * 255 / width);
      p[1] = uint8_t(((x / 32 + y / 32) & 1) ? 200 : 40);
      p[2] = uint8_t(y * 255 / height);
    }
  return rgb;
}

std::string WriteJpeg(Size size) {
  const int width = size.width, height = size.height;
  const std::string path = Root() + "/bench-" + size.Name() + ".jpg";
  FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = width;
  c.image_height = height;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  const std::vector<uint8_t> rgb = Picture(size);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t(c.next_scanline) * width * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
  return path;
}

std::string WritePng(Size size) {
  const int width = size.width, height = size.height;
  const std::string path = Root() + "/bench-" + size.Name() + ".png";
  FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::vector<uint8_t> rgb = Picture(size);
  for (int y = 0; y < height; y++) png_write_row(png, &rgb[size_t(y) * width * 3]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return path;
}

std::string WriteGif(Size size) {
  const int width = size.width, height = size.height;
  const std::string path = Root() + "/bench-" + size.Name() + ".gif";
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; i++) map->Colors[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
  std::vector<GifPixelType> line(width);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) line[x] = GifPixelType(((x / 16) ^ (y / 16)) * 7 + x / 64);
    EGifPutLine(gif, line.data(), width);
  }
  GifFreeMapObject(map);
  EGifCloseFile(gif, &error);
  return path;
}

// A 24-bit bottom-up BMP with a 40-byte info header.
std::string WriteBmp(Size size) {
  const int width = size.width, height = size.height;
  const std::string path = Root() + "/bench-" + size.Name() + ".bmp";
  const size_t row_bytes = (size_t(width) * 3 + 3) & ~size_t(3);
  const uint32_t data_bytes = uint32_t(row_bytes * size_t(height));
  std::vector<uint8_t> file(54 + size_t(data_bytes));
  auto put = [&](size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) file[at + size_t(i)] = uint8_t(value >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put(2, uint32_t(file.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, uint32_t(width), 4);
  put(22, uint32_t(height), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, data_bytes, 4);
  const std::vector<uint8_t> rgb = Picture(size);
  for (int y = 0; y < height; y++) {
    uint8_t* out = &file[54 + row_bytes * size_t(height - 1 - y)];
    const uint8_t* in = &rgb[size_t(y) * width * 3];
    for (int x = 0; x < width; x++, out += 3, in += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  return path;
}

// Each file is written once per size.
const std::string& File(const std::string& kind, Size size) {
  static std::map<std::pair<std::string, std::string>, std::string> files;
  std::string& path = files[{kind, size.Name()}];
  if (path.empty()) {
    path = kind == "jpg" ? WriteJpeg(size) : kind == "png" ? WritePng(size) : kind == "gif" ? WriteGif(size)
                                                                                            : WriteBmp(size);
  }
  return path;
}

int Discard(uint32_t*, int, uint16_t, uint16_t, uint16_t, uint16_t, int) { return 0; }

// One whole decode through the decoder interface: open, show at full size, close.
void DecodeOurs(const std::string& path, Size size, std::vector<uint8_t>* cache) {
  const int width = size.width, height = size.height;
  Corv_ImageAlocBuf(cache->data(), unsigned(cache->size()));
  ImageDecOpenParam param{};
  param.fileName = path.c_str();
  param.reqWidth = width;
  param.reqHeight = height;
  param.dispAttr = 0;
  const int id = Corv_ImageDec_Init(&param);
  Corv_ImageDec_SetDispAttr(id, 0, 0, 0, width, height);
  Corv_ImageDec_RegGfxDrawLineFunc(id, Discard);
  Corv_ImageDec_ShowImage(id);
  Corv_ImageDec_DeInit(id);
}

// The decode buffer (image cache) of a whole picture, and the picture's size.
std::vector<uint8_t> Cache(Size size) { return std::vector<uint8_t>(size_t(size.width) * size.height * 3); }

// libjpeg-turbo's decode of the file to three bytes a pixel: with `same_work`, the DCT method and
// upsampling the decoder asks for, into `pixels` (the whole picture, rows as the library hands
// them out); otherwise the library's defaults (slow integer DCT, smooth upsampling) into one
// reused row.
void LibjpegDecode(const std::string& path, bool same_work, std::vector<uint8_t>* pixels) {
  FILE* f = std::fopen(path.c_str(), "rb");
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  if (same_work) {
    d.dct_method = JDCT_IFAST;
    d.do_fancy_upsampling = FALSE;
  }
  jpeg_start_decompress(&d);
  const size_t row_bytes = size_t(d.output_width) * 3;
  while (d.output_scanline < d.output_height) {
    JSAMPROW rows[4];
    const JDIMENSION at = same_work ? d.output_scanline : 0;
    const int n = same_work ? 4 : 1;
    for (int i = 0; i < n; i++) rows[i] = pixels->data() + row_bytes * std::min<size_t>(at + i, d.output_height - 1);
    jpeg_read_scanlines(&d, rows, JDIMENSION(n));
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::fclose(f);
}

void BM_JpegAgainstLibjpeg(benchmark::State& state) {
  const Size size = SizeOf(state);
  const std::string path = File("jpg", size);
  std::vector<uint8_t> cache = Cache(size), pixels = Cache(size);
  state.SetLabel(size.Name() + ", reference doing the same work");
  tvbench::AgainstReference(
      state, [&] { DecodeOurs(path, size, &cache); }, [&] { LibjpegDecode(path, true, &pixels); });
}
BENCHMARK(BM_JpegAgainstLibjpeg)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_JpegAgainstLibjpegDefaults(benchmark::State& state) {
  const Size size = SizeOf(state);
  const std::string path = File("jpg", size);
  std::vector<uint8_t> cache = Cache(size), row(size_t(size.width) * 3);
  state.SetLabel(size.Name() + ", reference with the library's defaults");
  tvbench::AgainstReference(
      state, [&] { DecodeOurs(path, size, &cache); }, [&] { LibjpegDecode(path, false, &row); });
}
BENCHMARK(BM_JpegAgainstLibjpegDefaults)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_PngAgainstLibpng(benchmark::State& state) {
  const Size size = SizeOf(state);
  const std::string path = File("png", size);
  std::vector<uint8_t> cache = Cache(size), pixels = Cache(size);
  std::vector<png_bytep> rows(size_t(size.height));
  for (int y = 0; y < size.height; y++) rows[size_t(y)] = &pixels[size_t(y) * size.width * 3];
  state.SetLabel(size.Name());
  tvbench::AgainstReference(
      state, [&] { DecodeOurs(path, size, &cache); },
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
BENCHMARK(BM_PngAgainstLibpng)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// giflib's whole-file read; with `rgb`, its first frame's indices turned into RGB by the colour map.
void GiflibDecode(const std::string& path, bool rgb, std::vector<uint8_t>* pixels) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  DGifSlurp(gif);
  if (rgb && gif->ImageCount > 0) {
    const SavedImage& frame = gif->SavedImages[0];
    const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    const size_t n = size_t(frame.ImageDesc.Width) * size_t(frame.ImageDesc.Height);
    uint8_t* out = pixels->data();
    for (size_t i = 0; i < n; i++, out += 3) {
      const GifColorType& c = map->Colors[frame.RasterBits[i]];
      out[0] = c.Red;
      out[1] = c.Green;
      out[2] = c.Blue;
    }
  }
  DGifCloseFile(gif, &error);
}

void BM_GifAgainstGiflib(benchmark::State& state) {
  const Size size = SizeOf(state);
  const std::string path = File("gif", size);
  std::vector<uint8_t> cache = Cache(size), pixels = Cache(size);
  Corv_ImageDec_SlideDispMode(1);
  state.SetLabel(size.Name() + ", reference to RGB");
  tvbench::AgainstReference(
      state, [&] { DecodeOurs(path, size, &cache); }, [&] { GiflibDecode(path, true, &pixels); });
}
BENCHMARK(BM_GifAgainstGiflib)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_GifAgainstGiflibIndices(benchmark::State& state) {
  const Size size = SizeOf(state);
  const std::string path = File("gif", size);
  std::vector<uint8_t> cache = Cache(size);
  Corv_ImageDec_SlideDispMode(1);
  state.SetLabel(size.Name() + ", reference to indices");
  tvbench::AgainstReference(
      state, [&] { DecodeOurs(path, size, &cache); }, [&] { GiflibDecode(path, false, nullptr); });
}
BENCHMARK(BM_GifAgainstGiflibIndices)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_BmpAgainstReadAndSwap(benchmark::State& state) {
  const Size size = SizeOf(state);
  const std::string path = File("bmp", size);
  std::vector<uint8_t> cache = Cache(size), pixels = Cache(size);
  std::vector<uint8_t> data;
  state.SetLabel(size.Name());
  tvbench::AgainstReference(
      state, [&] { DecodeOurs(path, size, &cache); },
      [&] {
        FILE* f = std::fopen(path.c_str(), "rb");
        uint8_t header[54];
        if (std::fread(header, 1, sizeof header, f) != sizeof header) std::abort();
        const int width = header[18] | header[19] << 8 | header[20] << 16 | header[21] << 24;
        const int height = header[22] | header[23] << 8 | header[24] << 16 | header[25] << 24;
        const size_t row_bytes = (size_t(width) * 3 + 3) & ~size_t(3);
        data.resize(row_bytes * size_t(height));
        if (std::fread(data.data(), 1, data.size(), f) != data.size()) std::abort();
        std::fclose(f);
        for (int y = 0; y < height; y++) {
          const uint8_t* in = &data[row_bytes * size_t(height - 1 - y)];
          uint8_t* out = &pixels[size_t(y) * size_t(width) * 3];
          for (int x = 0; x < width; x++, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
          }
        }
      });
}
BENCHMARK(BM_BmpAgainstReadAndSwap)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
