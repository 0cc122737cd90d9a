// The BMP decoder (format 1): Windows and OS/2 bitmaps of 1, 4, 8, 16, 24 and 32 bits per pixel,
// uncompressed, with bit fields or run-length encoded (RLE8, RLE4). Rows are stored bottom-up, so
// the whole pixel data is held once and converted rows are produced top-down one at a time. Every
// buffer is checked against the system's free memory first.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/bytes.h"
#include "raster/format_decoders.h"
#include "raster/image_scale.h"
#include "raster_internal.h"

namespace {

const char kSrc[] = "Src/bmp_decoder";

struct BMPDecoderHandle_t {
  void* file;
  // file header
  uint16_t bfType;
  uint32_t bfSize;
  uint16_t bfReserved1, bfReserved2;
  uint32_t bfOffBits;
  // info header
  uint32_t biSize;
  int32_t biWidth, biHeight;
  uint16_t biPlanes, biBitCount;
  uint32_t biCompression, biSizeImage;
  int32_t biXPelsPerMeter, biYPelsPerMeter;
  uint32_t biClrUsed, biClrImportant;
  uint32_t redMask, greenMask, blueMask;
  uint32_t alphaMask, csType;
};

constexpr uint32_t kRle8 = 1, kRle4 = 2, kBitFields = 3;

// Uncompressed rows are read from the file in blocks of about this many bytes.
constexpr uint64_t kReadBlockBytes = 256 * 1024;

int read_bmp_byte(void* file) {
  uint8_t b;
  return decoder_reader.Read(&b, 1, 1, file) == 1 ? b : -1;
}

uint32_t ReadBlobShort(void* file) {
  uint8_t b[2];
  if (decoder_reader.Read(b, 1, 2, file) != 2) {
    RASTER_LOG(kSrc, 0, "ReadBlobShort failure.\n");
    return 0;
  }
  return plat::ByteReader(b, 2).U16Le();
}

uint32_t ReadBlobLong(void* file) {
  uint8_t b[4];
  if (decoder_reader.Read(b, 1, 4, file) != 4) {
    RASTER_LOG(kSrc, 0, "ReadBlobLong failure.\n");
    return 0;
  }
  return plat::ByteReader(b, 4).U32Le();
}

// File row bytes for the file's bit count: rows padded to 4 bytes.
uint64_t FileRowBytes(const BMPDecoderHandle_t* h) {
  return (uint64_t(h->biBitCount) * uint64_t(h->biWidth) + 31) / 32 * 4;
}

// Row bytes of the pixel buffer: at least width + 256 (run-length rows are `width` bytes).
uint64_t BufferRowBytes(const BMPDecoderHandle_t* h) {
  const uint64_t r = FileRowBytes(h), w = uint64_t(h->biWidth) + 256;
  return r > w ? r : w;
}

// Reads the headers: 0, or -1 (logged; the caller closes the file).
int read_bmp_header(Image* image, BMPDecoderHandle_t* h) {
  h->file = decoder_reader.Open(image->fileName, "rb");
  if (!h->file) {
    RASTER_LOG(kSrc, 0, "Unable to open bmp!\n");
    return -1;
  }
  uint8_t header[40];
  if (decoder_reader.Read(header, 1, 14, h->file) != 14) {
    RASTER_LOG(kSrc, 0, "InsufficientImageFileHeaderInFile!");
    return -1;
  }
  plat::ByteReader file_header(header, 14);
  h->bfType = file_header.U16Le();
  h->bfSize = file_header.U32Le();
  h->bfReserved1 = file_header.U16Le();
  h->bfReserved2 = file_header.U16Le();
  h->bfOffBits = file_header.U32Le();
  h->biSize = ReadBlobLong(h->file);

  if (h->biSize == 12) {  // OS/2 core header
    h->biWidth = static_cast<int32_t>(ReadBlobShort(h->file));
    h->biHeight = static_cast<int32_t>(ReadBlobShort(h->file));
    h->biPlanes = static_cast<uint16_t>(ReadBlobShort(h->file));
    h->biBitCount = static_cast<uint16_t>(ReadBlobShort(h->file));
    return 0;
  }
  std::printf("INFOHeader.biSize = %d %s---- %s. \n", static_cast<int>(h->biSize), image->fileName,
              "Microsoft Windows BMP image file.");
  if (decoder_reader.Seek(h->file, 14, SEEK_SET) != 0 || decoder_reader.Read(header, 1, 40, h->file) != 40) {
    RASTER_LOG(kSrc, 0, "InsufficientImageInfoHeaderInFile!");
    return -1;
  }
  if (h->biSize < 40) {
    RASTER_LOG(kSrc, 0, "NonOS2HeaderSizeError!\n");
    return -1;
  }
  plat::ByteReader info(header, 40);
  h->biSize = info.U32Le();
  h->biWidth = static_cast<int32_t>(info.U32Le());
  h->biHeight = static_cast<int32_t>(info.U32Le());
  h->biPlanes = info.U16Le();
  h->biBitCount = info.U16Le();
  h->biCompression = info.U32Le();
  h->biSizeImage = info.U32Le();
  h->biXPelsPerMeter = static_cast<int32_t>(info.U32Le());
  h->biYPelsPerMeter = static_cast<int32_t>(info.U32Le());
  h->biClrUsed = info.U32Le();
  h->biClrImportant = info.U32Le();
  h->redMask = ReadBlobLong(h->file);
  h->greenMask = ReadBlobLong(h->file);
  h->blueMask = ReadBlobLong(h->file);
  if (h->biSize > 40) {
    h->alphaMask = ReadBlobLong(h->file);
    h->csType = ReadBlobLong(h->file);
  }
  return 0;
}

// Reads the palette into the image's colormap: 0, or -1 (logged).
int ReadPalette(Image* image, BMPDecoderHandle_t* h) {
  const int colors = image->colors;
  const int64_t room = int64_t(h->bfOffBits) - 14 - int64_t(h->biSize);
  int64_t entry_size = room > 0 ? (room + colors - 1) / colors : 0;
  const int64_t largest = h->biSize == 12 ? 3 : 4;
  if (entry_size > largest) entry_size = largest;
  const size_t stride = entry_size == 4 ? 4 : 3;
  uint8_t file_palette[256 * 4];
  size_t got = 0;
  if (decoder_reader.Seek(h->file, static_cast<long>(14 + int64_t(h->biSize)), SEEK_SET) == 0) {
    got = decoder_reader.Read(file_palette, 1, stride * static_cast<size_t>(colors), h->file);
  }
  const int entries = static_cast<int>(got / stride);
  if (entries < colors) {
    RASTER_LOG(kSrc, 0, "InsufficientImagePaletteInFile (count-%d,length-%d)!", entries, colors);
    return -1;
  }
  if (InitImageColormap(image, colors) != 0) return -1;
  for (int i = 0; i < image->colors; i++) {
    const uint8_t* e = file_palette + stride * static_cast<size_t>(i);
    image->colormap[i] = (image->colormap[i] & 0xFF000000u) | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
  }
  return 0;
}

// Leading zero bits of a mask (0 for no mask) and the run of one bits after them.
struct Channel {
  uint32_t mask;
  int shift;
  int width;
};

Channel MakeChannel(uint32_t mask) {
  Channel c = {mask, 0, 0};
  if (mask == 0) return c;
  while (!(mask & (0x80000000u >> c.shift))) c.shift++;
  while (c.shift + c.width < 32 && (mask & (0x80000000u >> (c.shift + c.width)))) c.width++;
  return c;
}

// A channel of a 16-bit pixel, widened to 8 bits.
uint8_t Channel16(uint32_t pixel, const Channel& c) {
  const uint32_t v = ((pixel & c.mask) << c.shift) >> 16;  // top bit at bit 15
  if (c.width == 5) {
    const uint32_t x = v >> 11;
    return static_cast<uint8_t>(x << 3 | x >> 2);
  }
  if (c.width == 6) {
    const uint32_t x = v >> 10;
    return static_cast<uint8_t>(x << 2 | x >> 4);
  }
  return static_cast<uint8_t>(v >> 8);
}

// A channel of a 32-bit pixel: bits 23-16 of the shifted value, with bits 31-24 for 8-bit channels.
uint8_t Channel32(uint32_t pixel, const Channel& c) {
  const uint32_t s = (pixel & c.mask) << c.shift;
  uint32_t out = (s >> 16) & 0xFF;
  if (c.width == 8) out |= s >> 24;
  return static_cast<uint8_t>(out);
}

// Run-length decoding into rows of `width` bytes, one byte a pixel.
void DecodeRle(BMPDecoderHandle_t* h, uint8_t* pixels, bool rle4) {
  const uint64_t width = uint64_t(h->biWidth), height = uint64_t(h->biHeight);
  const uint64_t total = width * height;
  uint64_t x = 0, y = 0, p = 0;
  while (y < height && p < total) {
    const int count = read_bmp_byte(h->file);
    if (count < 0) break;
    if (count > 0) {
      const uint64_t n = uint64_t(count) < total - p ? uint64_t(count) : total - p;
      const int value = read_bmp_byte(h->file);
      if (value < 0) break;
      for (uint64_t i = 0; i < n; i++) {
        pixels[p + i] = rle4 ? static_cast<uint8_t>((i & 1) ? (value & 0x0F) : (value >> 4)) : static_cast<uint8_t>(value);
      }
      x += n;
      p += n;
      continue;
    }
    const int code = read_bmp_byte(h->file);
    if (code < 0 || code == 1) break;  // end of file, end of picture
    if (code == 0) {                   // end of line
      x = 0;
      y++;
      p = y * width;
    } else if (code == 2) {  // delta
      const int dx = read_bmp_byte(h->file), dy = read_bmp_byte(h->file);
      if (dx < 0 || dy < 0) break;
      x += uint64_t(dx);
      y += uint64_t(dy);
      p = y * width + x;
    } else {  // absolute run
      const uint64_t n = uint64_t(code) < total - p ? uint64_t(code) : total - p;
      uint8_t data[255];
      const size_t bytes = rle4 ? static_cast<size_t>((n + 1) / 2) : static_cast<size_t>(n);
      const size_t got = decoder_reader.Read(data, 1, bytes, h->file);
      std::memset(data + got, 0, sizeof data - got);
      for (uint64_t i = 0; i < n; i++) {
        pixels[p + i] = rle4 ? static_cast<uint8_t>((i & 1) ? (data[i / 2] & 0x0F) : (data[i / 2] >> 4)) : data[i];
      }
      const bool pad = rle4 ? (n % 4 == 1 || n % 4 == 2) : (n % 2 == 1);
      if (pad) read_bmp_byte(h->file);
      if (got < bytes) break;
      x += n;
      p += n;
    }
  }
}

// Converts pixel-buffer row `line` into blue, green, red (and alpha) bytes: false (logged) for a
// layout the decoder has no path for.
bool ConvertRow(Image* image, BMPDecoderHandle_t* h, const uint8_t* line, int bits, const Channel* rgba,
                uint8_t* out) {
  const int width = h->biWidth;
  const bool alpha = image->hasAlpha != 0;
  auto palette = [&](unsigned index) {
    raster::ColormapPixel(image, index, out);
    out += 3;
    if (alpha) *out++ = (image->colormap && index < unsigned(image->colors)) ? uint8_t(image->colormap[index] >> 24) : 0;
  };
  switch (bits) {
    case 1:
      for (int x = 0; x < width; x++) palette((line[x / 8] >> (7 - x % 8)) & 1);
      return true;
    case 4:
      for (int x = 0; x < width; x++) palette((x & 1) ? (line[x / 2] & 0x0F) : (line[x / 2] >> 4));
      return true;
    case 8:
      for (int x = 0; x < width; x++) palette(line[x]);
      return true;
    case 16:
    case 32: {
      if (h->biCompression != 0 && h->biCompression != kBitFields) {
        RASTER_LOG(kSrc, 0, "UnrecognizedImageCompression.\n");
        return false;
      }
      image->storageClass = 1;
      for (int x = 0; x < width; x++) {
        if (bits == 16) {
          const uint32_t v = uint32_t(line[2 * x]) | uint32_t(line[2 * x + 1]) << 8;
          *out++ = Channel16(v, rgba[2]);
          *out++ = Channel16(v, rgba[1]);
          *out++ = Channel16(v, rgba[0]);
          if (alpha) {
            const Channel a16 = {rgba[3].mask & 0xFFFF, rgba[3].shift, 0};
            *out++ = Channel16(v, a16);
          }
        } else {
          const uint8_t* q = line + 4 * x;
          const uint32_t v = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
          *out++ = Channel32(v, rgba[2]);
          *out++ = Channel32(v, rgba[1]);
          *out++ = Channel32(v, rgba[0]);
          if (alpha) *out++ = Channel32(v, rgba[3]);
        }
      }
      return true;
    }
    case 24:
      if (!alpha) {
        if (out != line) std::memcpy(out, line, 3 * size_t(width));  // the file's order already
        return true;
      }
      for (int x = 0; x < width; x++) {
        std::memcpy(out, line + 3 * x, 3);
        out += 3;
        *out++ = 0xFF;
      }
      return true;
    default:
      RASTER_LOG(kSrc, 0, "Unsupported bits_per_pixel(%d) for BMP\n", bits);
      return false;
  }
}

void read_bmp_data(Image* image, BMPDecoderHandle_t* h, gfxShowRowFunc showRow) {
  if (decoder_reader.Seek(h->file, static_cast<long>(h->bfOffBits), SEEK_SET) != 0) {
    RASTER_LOG(kSrc, 0, "ImproperImageHeader\n");
    return;
  }
  const int width = h->biWidth, height = h->biHeight;
  if (height <= 0) return;  // a top-down file: no rows
  const bool rle = h->biCompression == kRle8 || h->biCompression == kRle4;
  const int bits = h->biBitCount * (h->biCompression == kRle4 ? 2 : 1);
  const uint64_t file_row = FileRowBytes(h);

  const uint64_t free_bytes = raster::FreeMemoryBytes();
  const uint64_t pixel_bytes = BufferRowBytes(h) * uint64_t(height);
  const uint64_t row_bytes = (image->hasAlpha ? 4u : 3u) * uint64_t(width);
  const uint64_t output_bytes = ImageOutputRowBytes(image->dispAttr, image->dispWidth);
  auto fits = [&](uint64_t bytes, uint64_t used) {
    return used <= free_bytes && bytes <= free_bytes - used && raster::kMemoryReserve <= free_bytes - used - bytes;
  };
  if (!fits(pixel_bytes, 0) || !fits(row_bytes, pixel_bytes) || !fits(output_bytes, pixel_bytes + row_bytes)) {
    RASTER_LOG(kSrc, -1, "MemoryAllocationFailed!\n");
    return;
  }
  // Run-length pictures are decoded whole (their rows come bottom-up in one stream); other pictures
  // are read from the end of the file a block of rows at a time, their top row first.
  const uint64_t block_rows =
      rle ? uint64_t(height) : std::max<uint64_t>(1, std::min<uint64_t>(uint64_t(height), kReadBlockBytes / file_row));
  const uint64_t stride = rle ? uint64_t(width) : file_row;
  uint8_t* pixels = static_cast<uint8_t*>(rle ? std::calloc(1, static_cast<size_t>(pixel_bytes))
                                              : std::malloc(static_cast<size_t>(stride * block_rows)));
  if (!pixels) {
    RASTER_LOG(kSrc, -1, "MemoryAllocationFailed!\n");
    return;
  }
  uint8_t* row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(row_bytes)));
  uint32_t* output = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(output_bytes)));
  if (!row || !output) {
    RASTER_LOG(kSrc, 0, "Error! Failed to allocate memory!");
    std::free(pixels);
    std::free(row);
    std::free(output);
    return;
  }
  if (rle) DecodeRle(h, pixels, h->biCompression == kRle4);

  Channel rgba[4];
  if (h->biCompression == kBitFields) {
    rgba[0] = MakeChannel(h->redMask);
    rgba[1] = MakeChannel(h->greenMask);
    rgba[2] = MakeChannel(h->blueMask);
    rgba[3] = MakeChannel(h->alphaMask);
  } else if (bits == 16) {
    rgba[0] = MakeChannel(0x7C00);
    rgba[1] = MakeChannel(0x03E0);
    rgba[2] = MakeChannel(0x001F);
    rgba[3] = MakeChannel(0);
  } else {
    rgba[0] = MakeChannel(0x00FF0000);
    rgba[1] = MakeChannel(0x0000FF00);
    rgba[2] = MakeChannel(0x000000FF);
    rgba[3] = MakeChannel(0);
  }

  int row_count = 0;
  uint64_t block_end = rle ? uint64_t(height) : 0;  // `pixels` holds picture rows up to this one
  for (int y = 0; y < height; y++) {
    if (uint64_t(y) >= block_end) {
      // Picture rows [y, y + n) are file rows [height - y - n, height - y).
      const uint64_t n = std::min<uint64_t>(block_rows, uint64_t(height) - uint64_t(y));
      const uint64_t offset = uint64_t(h->bfOffBits) + file_row * (uint64_t(height) - uint64_t(y) - n);
      const size_t want = static_cast<size_t>(file_row * n);
      if (offset > uint64_t(LONG_MAX) || decoder_reader.Seek(h->file, static_cast<long>(offset), SEEK_SET) != 0 ||
          decoder_reader.Read(pixels, 1, want, h->file) != want) {
        RASTER_LOG(kSrc, 0, "InsufficientImageDataInFile!");
        break;
      }
      block_end = uint64_t(y) + n;
    }
    const uint8_t* line = pixels + stride * (block_end - 1 - uint64_t(y));
    // Converted straight into the image cache where it keeps the row whole.
    uint8_t* slot = ImageCacheRow(image, width, y);
    uint8_t* converted = slot ? slot : row;
    if (!ConvertRow(image, h, line, bits, rgba, converted)) break;
    if (image->pImageCache && CacheImage(image, converted, width, y) != 0) {
      RASTER_LOG(kSrc, 0, "Cannot cache image!\n");
    }
    corv_show_scanline(y, 0, 0, width, height, image, &row_count, output, converted, showRow);
  }
  std::free(pixels);
  std::free(row);
  std::free(output);
}

BMPDecoderHandle_t* Record(ImageHandle* handle) {
  return handle && handle->image ? static_cast<BMPDecoderHandle_t*>(handle->image->decoderData) : nullptr;
}

int FailInit(Image* image, BMPDecoderHandle_t* h) {
  if (h->file) decoder_reader.Close(h->file);
  std::free(h);
  image->decoderData = nullptr;
  return -1;
}

}  // namespace

extern "C" {

unsigned long get_free_memory(void) { return static_cast<unsigned long>(raster::FreeMemoryBytes() / 1024); }

int Corv_BMP_Image_Init(ImageHandle* handle, int /*flag*/) {
  Image* image = raster::HandleImage(handle, kSrc);
  if (!image) return -1;
  BMPDecoderHandle_t* h = static_cast<BMPDecoderHandle_t*>(std::calloc(1, sizeof(BMPDecoderHandle_t)));
  if (!h) {
    RASTER_LOG(kSrc, 0, "Fail to malloc for TIFF handle!\n");
    return -1;
  }
  image->decoderData = h;
  if (read_bmp_header(image, h) != 0) {
    RASTER_LOG(kSrc, 0, "Fail to open BMP file!\n");
    return FailInit(image, h);
  }
  if (h->biBitCount < 32 && (uint64_t(1) << h->biBitCount) < h->biClrUsed) {
    if (h->biBitCount < 24) RASTER_LOG(kSrc, 0, "UnrecognizedNumberOfColors\n");
    h->biClrUsed = 0;
  }
  image->width = h->biWidth;
  image->height = h->biHeight;
  image->hasAlpha = (h->alphaMask != 0 && h->biBitCount != 24) ? 1 : 0;
  switch (h->biBitCount) {
    case 1:
    case 4:
      image->depth = h->biBitCount;
      break;
    case 8:
    case 16:
    case 24:
    case 32:
      image->depth = 8;
      break;
    default:
      RASTER_LOG(kSrc, 0, "UnrecognizedBitsPerPixel %d\n", h->biBitCount);
      return FailInit(image, h);
  }
  // A picture needs a width, and the decoder has no path for embedded JPEG or PNG data.
  if (h->biWidth <= 0) {
    RASTER_LOG(kSrc, 0, "ImproperImageHeader\n");
    return FailInit(image, h);
  }
  if (h->biCompression > kBitFields) {
    RASTER_LOG(kSrc, 0, "UnrecognizedImageCompression.\n");
    return FailInit(image, h);
  }
  image->storageClass = 1;
  if (h->biClrUsed != 0 || h->biBitCount < 16) {
    image->storageClass = 2;
    uint64_t colors = h->biClrUsed ? h->biClrUsed : (uint64_t(1) << h->biBitCount);
    image->colors = static_cast<int>(colors > 256 ? 256 : colors);
    if (ReadPalette(image, h) != 0) return FailInit(image, h);
  }
  // Every limit the show applies is applied here, before any pixel work: the pixel buffer and the
  // converted row must fit the free memory, and an uncompressed file must hold all its rows.
  const uint64_t rows = h->biHeight > 0 ? uint64_t(h->biHeight) : 0;
  const uint64_t pixel_bytes = rows * BufferRowBytes(h);
  const uint64_t row_bytes = (image->hasAlpha ? 4u : 3u) * uint64_t(h->biWidth);
  if (!raster::FitsFreeMemory(pixel_bytes) || !raster::FitsFreeMemory(row_bytes, pixel_bytes)) {
    return FailInit(image, h);
  }
  if (rows > 0 && (h->biCompression == 0 || h->biCompression == kBitFields)) {
    const uint64_t end = uint64_t(h->bfOffBits) + FileRowBytes(h) * rows;
    const long size =
        decoder_reader.Tell && decoder_reader.Seek(h->file, 0, SEEK_END) == 0 ? decoder_reader.Tell(h->file) : -1;
    if (size >= 0 && uint64_t(size) < end) {
      RASTER_LOG(kSrc, 0, "InsufficientImageDataInFile!");
      return FailInit(image, h);
    }
  }
  return 0;
}

int Corv_BMP_ImageDec_ShowImage(ImageHandle* handle) {
  const gfxShowRowFunc showRow = raster::RegisteredRowFunc(handle, IMAGE_FORMAT_BMP, kSrc);
  if (!showRow) return -1;
  Image* image = handle ? handle->image : nullptr;
  BMPDecoderHandle_t* h = Record(handle);
  if (!h) {
    RASTER_ASSERT_LINE(kSrc, "p_handle != (pBMPDecoderHandle_t)((void *)0)");
    return -1;
  }
  read_bmp_data(image, h, showRow);
  return 0;
}

int Corv_BMP_Image_deInit(ImageHandle* handle) {
  BMPDecoderHandle_t* h = Record(handle);
  if (!h) return 0;
  if (h->file) decoder_reader.Close(h->file);
  std::free(h);
  handle->image->decoderData = nullptr;
  return 0;
}

}  // extern "C"
