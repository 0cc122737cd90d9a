/*
 * Builds PPM, PNG, BMP, GIF and JPEG files and an EXIF segment as byte vectors, and supplies a
 * clock that jumps instead of sleeping and a reader that opens a vector as a stream. PNG, BMP and
 * EXIF are laid out field by field, with zlib packing the PNG rows; GIF and JPEG go through giflib
 * and the libjpeg interface. Fields are mostly written as described, so a caller can also make
 * files that contradict themselves. The reader rests on one shared pointer, so the last vector
 * registered serves them all.
 */
#include "picture_builders.h"

#include <gif_lib.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/bytes.h"
#include "platform/crc.h"
#include "stillcodec.h"

namespace rt {

std::vector<uint8_t> Ppm(int width, int height, const std::vector<uint8_t>& rgb) {
  const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  out.insert(out.end(), rgb.begin(), rgb.end());
  return out;
}

// ------------------------------------------------------------------ PNG

int PngChannels(int colorType) {
  switch (colorType) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

namespace {

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  plat::ByteWriter w(out);
  w.U32(static_cast<uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length, so its start is taken after the
  // length is written.
  const size_t crc_from = out.size();
  w.Bytes(type, 4);
  w.Bytes(data.data(), data.size());
  w.U32(plat::Crc32(0, out.data() + crc_from, out.size() - crc_from));
}

// One filtered (filter 0) scanline of the pixels at the given x positions of row y.
void Scanline(const PngSpec& s, int y, int x0, int dx, std::vector<uint8_t>& out) {
  const int channels = PngChannels(s.colorType);
  out.push_back(0);
  uint32_t acc = 0;
  int bits = 0;
  for (int x = x0; x < s.width; x += dx) {
    for (int c = 0; c < channels; c++) {
      const size_t at = (size_t(y) * s.width + x) * channels + c;
      // Samples beyond the end of the vector read as 0, so a large picture can be described with
      // few or none.
      const uint16_t v = at < s.samples.size() ? s.samples[at] : 0;
      if (s.bitDepth == 16) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
      } else if (s.bitDepth == 8) {
        out.push_back(uint8_t(v));
      } else {
        // Samples below 8 bits are packed from the high bit down: depth 2 with 1, 2, 3, 0 gives 01
        // 10 11 00, or 0x6C. The mask keeps an oversized value out of its neighbours.
        acc = acc << s.bitDepth | (v & ((1u << s.bitDepth) - 1));
        bits += s.bitDepth;
        if (bits == 8) {
          out.push_back(uint8_t(acc));
          acc = 0;
          bits = 0;
        }
      }
    }
  }
  // A row ends on a whole byte, padded with zeros on the right: three 1-bit samples 1, 0, 1 leave
  // acc = 5 and give 5 << 5 = 0xA0.
  if (bits > 0) out.push_back(uint8_t(acc << (8 - bits)));
}

}  // namespace

std::vector<uint8_t> PngFile(const PngSpec& s) {
  std::vector<uint8_t> raw;
  if (s.headerOnly) {
    // The image data is then a single zero byte, whatever size IHDR states.
    raw.push_back(0);
  } else if (!s.interlace) {
    for (int y = 0; y < s.height; y++) Scanline(s, y, 0, 1, raw);
  } else {
    // The seven Adam7 passes, each as first column, first row, column step and row step.
    static const int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : kPass) {
      // Without this, Scanline would still push a filter byte for each row of a pass that starts
      // past the right edge, such as pass 2 (column 4) at width 4.
      if (p[0] >= s.width || p[1] >= s.height) continue;  // an empty pass has no rows
      for (int y = p[1]; y < s.height; y += p[3]) Scanline(s, y, p[0], p[2], raw);
    }
  }
  // Starts as the worst-case size; compress2 replaces it with the real one, to which the buffer is
  // then cut.
  uLongf packed_size = compressBound(raw.size());
  std::vector<uint8_t> packed(packed_size);
  compress2(packed.data(), &packed_size, raw.data(), raw.size(), 6);
  packed.resize(packed_size);

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  plat::ByteWriter h(ihdr);
  h.U32(uint32_t(s.width));
  h.U32(uint32_t(s.height));
  h.U8(uint8_t(s.bitDepth));
  h.U8(uint8_t(s.colorType));
  h.U8(0);
  h.U8(0);
  h.U8(s.interlace ? 1 : 0);
  Chunk(out, "IHDR", ihdr);
  // PNG wants the palette before tRNS, and both before IDAT.
  if (!s.palette.empty()) Chunk(out, "PLTE", s.palette);
  if (!s.trns.empty()) Chunk(out, "tRNS", s.trns);
  Chunk(out, "IDAT", packed);
  Chunk(out, "IEND", {});
  return out;
}

// ------------------------------------------------------------------ BMP

std::vector<uint8_t> BmpFile(const BmpDescription& s) {
  // Only a 40-byte header has its masks after it, where they push the pixels back; longer headers
  // hold them inside.
  const size_t masks_after = s.headerSize == 40 ? 4 * s.masks.size() : 0;
  // A negative offBits asks for the natural offset: a 40-byte header with three masks and no
  // palette gives 14 + 40 + 12 = 66.
  const int64_t off = s.offBits >= 0 ? s.offBits : int64_t(14 + s.headerSize + masks_after + s.palette.size());
  std::vector<uint8_t> out;
  plat::ByteWriter w(out);
  w.Bytes("BM", 2);
  w.U32Le(uint32_t(off + int64_t(s.pixels.size())));
  w.U32Le(0);
  w.U32Le(uint32_t(off));
  if (s.headerSize == 12) {
    w.U32Le(12);
    w.U16Le(uint16_t(s.width));
    w.U16Le(uint16_t(s.height));
    w.U16Le(1);
    w.U16Le(uint16_t(s.bits));
  } else {
    w.U32Le(uint32_t(s.headerSize));
    w.U32Le(uint32_t(s.width));
    // A negative height survives the cast as two's complement, which BMP reads as rows stored top
    // down.
    w.U32Le(uint32_t(s.height));
    w.U16Le(1);
    w.U16Le(uint16_t(s.bits));
    w.U32Le(s.compression);
    w.U32Le(0);
    w.U32Le(2835);
    w.U32Le(2835);
    w.U32Le(s.clrUsed);
    w.U32Le(0);
    if (s.headerSize > 40) {
      for (int i = 0; i < 4; i++) w.U32Le(i < int(s.masks.size()) ? s.masks[i] : 0);
      w.Bytes("BGRs", 4);
      // The 40 basic bytes, four masks and the colour space tag make 60, so a 108-byte header gets
      // 48 zeros here. A size above 40 must therefore be at least 60.
      w.Fill(0, size_t(s.headerSize) - 60);
    } else {
      for (uint32_t m : s.masks) w.U32Le(m);
    }
  }
  w.Bytes(s.palette.data(), s.palette.size());
  // An offBits past the palette leaves a gap of zeros; a smaller one adds nothing, and the field
  // then points into the bytes before the pixels.
  if (int64_t(out.size()) < off) w.Fill(0, size_t(off - int64_t(out.size())));
  w.Bytes(s.pixels.data(), s.pixels.size());
  return out;
}

std::vector<uint8_t> PackBmpRows(int bits, int width, const std::vector<std::vector<uint32_t>>& rows) {
  // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, 12
  // bytes.
  const size_t stride = (size_t(bits) * width + 31) / 32 * 4;
  std::vector<uint8_t> out;
  // BMP stores the bottom row first. Testing before the decrement lets the unsigned index stop
  // after row 0 and copes with no rows.
  for (size_t r = rows.size(); r-- > 0;) {
    std::vector<uint8_t> line(stride, 0);
    for (int x = 0; x < width; x++) {
      const uint32_t v = rows[r][x];
      switch (bits) {
        case 1:
        case 2:
        case 4: {
          const size_t bit = size_t(x) * bits;
          // The leftmost pixel takes the high bits: at 4 bits, x = 1 has bit = 4 and shift 0, the
          // low nibble. Values are not masked, so they must fit in the depth.
          line[bit / 8] |= uint8_t(v << (8 - bits - bit % 8));
          break;
        }
        case 8:
          line[x] = uint8_t(v);
          break;
        case 16:
          line[2 * x] = uint8_t(v);
          line[2 * x + 1] = uint8_t(v >> 8);
          break;
        case 24:
          line[3 * x] = uint8_t(v);
          line[3 * x + 1] = uint8_t(v >> 8);
          line[3 * x + 2] = uint8_t(v >> 16);
          break;
        default:
          for (int b = 0; b < 4; b++) line[4 * x + b] = uint8_t(v >> (8 * b));
          break;
      }
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

// ------------------------------------------------------------------ GIF

namespace {

int GifWrite(GifFileType* gif, const GifByteType* bytes, int n) {
  // UserData is the vector that GifFile passed to EGifOpen; returning n tells giflib that all
  // bytes were taken.
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

ColorMapObject* MakeMap(const std::vector<uint8_t>& rgb) {
  if (rgb.empty()) return nullptr;
  // giflib accepts only power-of-two map sizes, so 5 colours (15 bytes) grow to 8 entries, the
  // last three black.
  int count = 2;
  while (count * 3 < int(rgb.size())) count *= 2;
  std::vector<GifColorType> colors(size_t(count), GifColorType{0, 0, 0});
  for (size_t i = 0; i * 3 + 2 < rgb.size(); i++) colors[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
  return GifMakeMapObject(count, colors.data());
}

}  // namespace

std::vector<uint8_t> GifFile(const GifSpec& desc) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = MakeMap(desc.palette);
  EGifPutScreenDesc(gif, desc.width, desc.height, 8, desc.background, global);
  if (desc.loops >= 0) {
    // Sub-block 1 carries the loop count, low byte first; a negative count leaves the whole
    // extension out.
    const uint8_t loop[3] = {1, uint8_t(desc.loops), uint8_t(desc.loops >> 8)};
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
    EGifPutExtensionBlock(gif, 3, loop);
    EGifPutExtensionTrailer(gif);
  }
  for (const GifFrame& f : desc.frames) {
    if (f.delay >= 0 || f.transparent >= 0 || f.disposal) {
      const int delay = f.delay > 0 ? f.delay : 0;
      // Disposal sits from bit 2 up and bit 0 flags transparency: disposal 2 with a transparent
      // index gives 9.
      const uint8_t gce[4] = {uint8_t(f.disposal << 2 | (f.transparent >= 0 ? 1 : 0)), uint8_t(delay & 0xFF),
                              uint8_t((delay >> 8) & 0xFF), uint8_t(f.transparent >= 0 ? f.transparent : 0)};
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
    }
    ColorMapObject* local = MakeMap(f.palette);
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local);
    std::vector<GifPixelType> line(size_t(f.width));
    auto put = [&](int y) {
      // EGifPutLine wants a writable line and may mask the pixels in place, so it gets a copy and
      // the frame stays untouched.
      std::memcpy(line.data(), f.pixels.data() + size_t(y) * f.width, size_t(f.width));
      EGifPutLine(gif, line.data(), f.width);
    };
    if (f.interlace) {
      // giflib writes lines in the order given, so the interlacing is done here: for 10 rows 0, 8,
      // then 4, then 2, 6, then 1, 3, 5, 7, 9.
      static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; p++) {
        for (int y = start[p]; y < f.height; y += step[p]) put(y);
      }
    } else {
      for (int y = 0; y < f.height; y++) put(y);
    }
    // giflib keeps its own copy of a map, so this one remains ours to free.
    GifFreeMapObject(local);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(global);
  return out;
}

// ------------------------------------------------------------------ JPEG and EXIF

std::vector<uint8_t> JpegFile(int width, int height, const std::vector<uint8_t>& rgb, bool progressive,
                              int components) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error handler must be in place before the create call, which can already report through
  // it.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // A null buffer makes jpeg_mem_dest allocate one, which the caller must free.
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults are derived from in_color_space, so it is set first; quality and progression then
  // adjust them.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + size_t(c.next_scanline) * components * width);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  // The pointer and size are final only after jpeg_finish_compress has flushed the output.
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

std::vector<uint8_t> ExifSegment(bool motorola, const std::vector<uint8_t>& thumbnail, uint32_t firstIfd) {
  std::vector<uint8_t> tiff;
  plat::ByteWriter w(tiff);
  auto u16 = [&](uint32_t v) { motorola ? w.U16(uint16_t(v)) : w.U16Le(uint16_t(v)); };
  auto u32 = [&](uint32_t v) { motorola ? w.U32(v) : w.U32Le(v); };
  auto entry = [&](uint32_t tag, uint32_t format, uint32_t count, uint32_t value) {
    u16(tag);
    u16(format);
    u32(count);
    if (format == 3) {  // a short sits in the first two bytes of the value field
      u16(value);
      u16(0);
    } else {
      u32(value);
    }
  };
  w.Bytes(motorola ? "MM" : "II", 2);
  u16(42);
  u32(firstIfd);
  w.Fill(0, firstIfd - 8);
  // Offsets count from the TIFF header. An IFD is a 2-byte count, 12 bytes per entry and a 4-byte
  // link: 18 for one entry, 30 for two. With firstIfd = 8, the second IFD is at 26 and the
  // thumbnail at 56. firstIfd must be at least 8.
  const uint32_t ifd1 = firstIfd + 18, data = ifd1 + 30;
  u16(1);
  entry(0x0112, 3, 1, 1);  // orientation
  u32(ifd1);
  u16(2);
  entry(0x0201, 4, 1, data);
  entry(0x0202, 4, 1, uint32_t(thumbnail.size()));
  u32(0);
  w.Bytes(thumbnail.data(), thumbnail.size());

  std::vector<uint8_t> seg;
  plat::ByteWriter s(seg);
  s.U8(0xFF);
  s.U8(0xE1);
  // JPEG lengths are big-endian whatever the TIFF order, and include their own two bytes; the
  // total must fit in 16 bits.
  s.U16(uint16_t(2 + 6 + tiff.size()));
  s.Bytes("Exif\0\0", 6);
  s.Bytes(tiff.data(), tiff.size());
  return seg;
}

std::vector<uint8_t> WithSegment(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& segment) {
  // The segment goes right after the two-byte SOI marker, so the input needs at least those two
  // bytes.
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// ------------------------------------------------------------------ clock

plat::WaitResult InstantClock::Wait(plat::WaitPoint&, uint64_t, uint64_t deadline_ns) {
  if (deadline_ns == kForever) return plat::WaitResult::kSignalled;  // nothing would end it
  if (deadline_ns > now_) {
    // Sleeps are kept in whole milliseconds, rounded down (1.5 ms is stored as 1). Past 4096
    // entries the list stops growing, but time still advances.
    if (sleeps_ms.size() < 4096) sleeps_ms.push_back((deadline_ns - now_) / 1000000u);
    now_ = deadline_ns;
  }
  return plat::WaitResult::kTimedOut;
}

// ------------------------------------------------------------------ memory reader

namespace {

// Not owned: the vector must outlive every open and every stream made from it.
const std::vector<uint8_t>* g_bytes = nullptr;
uint8_t g_empty = 0;

void* MemoryOpen(const char*, const char*) {
  if (!g_bytes) return nullptr;
  // An empty vector may have a null data pointer, for which fmemopen would allocate a buffer of
  // its own.
  void* data = g_bytes->empty() ? &g_empty : const_cast<uint8_t*>(g_bytes->data());
  return fmemopen(data, g_bytes->size(), "rb");
}

}  // namespace

ImageReader MemoryReader(const std::vector<uint8_t>* bytes) {
  g_bytes = bytes;
  // Everything but Open is kept from gimage_reader; Open ignores the path and serves the
  // registered bytes.
  ImageReader reader = gimage_reader;
  reader.Open = MemoryOpen;
  return reader;
}

}  // namespace rt
