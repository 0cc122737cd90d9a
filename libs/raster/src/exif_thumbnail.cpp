// The EXIF thumbnail reader: marker scan to the first APP1 segment, EXIF and TIFF header checks and
// the walk of the image file directories (TIFF 6.0 layout) to the thumbnail's offset and length.
#include "raster/exif_thumbnail.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "raster/image_decoder.h"

namespace {

// One record serves every call: ReadJpegExif clears it on entry and returns its address, so a
// later call overwrites what an earlier caller was given.
ExifReadResult g_result;
// 1 for big-endian data ("MM"), 0 for little-endian ("II"). U16, U32 and U64 consult it on each
// read, so ReadJpegExif sets it before the first of them.
unsigned char motorolaOrder = 0;

// Bytes per component of the TIFF value formats 0..12.
const int kFormatSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// Directories one segment may lead to; sound files have a handful.
constexpr int kMaxDirectories = 64;

#define EXIF_SAY(...)                                                  \
  do {                                                                 \
    std::printf("Function:%s,line:%d ", __func__, __LINE__);           \
    std::printf(__VA_ARGS__);                                          \
  } while (0)

// The TIFF data of the loaded segment (from the TIFF header to the segment's end). Every read is
// bounded by it; a read that does not fit yields 0.
struct Tiff {
  const uint8_t* base;
  uint32_t length;
  int directories;

  // Comparing with length - offset avoids a sum that could wrap. With length 100 and offset 98,
  // four bytes fail because 4 > 2.
  bool Fits(uint64_t offset, uint64_t bytes) const { return offset <= length && bytes <= length - offset; }
  uint32_t U16(uint64_t offset) const {
    if (!Fits(offset, 2)) return 0;
    const uint8_t* p = base + offset;
    return motorolaOrder ? (uint32_t(p[0]) << 8 | p[1]) : (uint32_t(p[1]) << 8 | p[0]);
  }
  uint32_t U32(uint64_t offset) const {
    if (!Fits(offset, 4)) return 0;
    const uint8_t* p = base + offset;
    return motorolaOrder ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                         : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
  }
  uint64_t U64(uint64_t offset) const {
    // Each half is already in the right byte order; only which half is the high one depends on the
    // file.
    const uint64_t a = U32(offset), b = U32(offset + 4);
    return motorolaOrder ? (a << 32 | b) : (b << 32 | a);
  }
};

// The first component of a tag value as a number.
double ConvertAnyFormat(const Tiff& tiff, uint64_t at, int format) {
  switch (format) {
    case 1:  // unsigned byte
    case 7:  // undefined
      return tiff.Fits(at, 1) ? tiff.base[at] : 0;
    case 6:  // signed byte
      return tiff.Fits(at, 1) ? static_cast<int8_t>(tiff.base[at]) : 0;
    case 3:
      return tiff.U16(at);
    case 8:
      return static_cast<int16_t>(tiff.U16(at));
    case 4:
      return tiff.U32(at);
    case 9:
      return static_cast<int32_t>(tiff.U32(at));
    case 5:
    case 10: {
      // A rational is numerator then denominator, four bytes each. A zero denominator, also what a
      // read past the end yields, gives 0 instead of a division by zero.
      const uint32_t n = tiff.U32(at), d = tiff.U32(at + 4);
      if (d == 0) return 0;
      return format == 5 ? double(n) / double(d) : double(int32_t(n)) / double(int32_t(d));
    }
    case 11: {
      float f;
      const uint32_t bits = tiff.U32(at);
      std::memcpy(&f, &bits, sizeof f);
      return f;
    }
    case 12: {
      double v;
      const uint64_t bits = tiff.U64(at);
      std::memcpy(&v, &bits, sizeof v);
      return v;
    }
    default:
      if (format > 12) EXIF_SAY("Illegal format code %d\n", format);
      return 0;
  }
}

uint32_t AsUnsigned(double v) {
  // The negated test also catches NaN, which becomes 0, as does anything below -2147483648. Other
  // negatives wrap modulo 2^32, so -1 gives 0xFFFFFFFF.
  if (!(v >= 0)) return static_cast<uint32_t>(static_cast<int64_t>(v >= -2147483648.0 ? v : 0));
  return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

void ParseExifIFD(Tiff& tiff, uint64_t start, int level) {
  // Sub-directories and the next directory in the chain both recurse with level + 1, so levels 0
  // to 4 are walked.
  if (level >= 5) {
    EXIF_SAY("Maximum directory nesting exceeded (corrupt exif header)\n");
    return;
  }
  // The depth limit alone would still let directories that link to each other branch widely; this
  // count is shared by the whole walk.
  if (++tiff.directories > kMaxDirectories) {
    EXIF_SAY("Too many directories (corrupt exif header)\n");
    return;
  }
  if (!tiff.Fits(start, 2)) return;
  const uint32_t entries = tiff.U16(start);
  const uint64_t entries_end = start + 2 + 12ull * entries;
  // A four-byte link normally follows the entries, but data ending right after them or two bytes
  // later is accepted too. Two entries from offset 8 end at 34, so lengths 34, 36 and 38 or more
  // pass.
  if (entries_end + 4 > tiff.length && entries_end != tiff.length && entries_end + 2 != tiff.length) {
    EXIF_SAY("Illegally sized directory\n");
    return;
  }
  uint32_t thumb_offset = 0, thumb_length = 0;
  for (uint32_t i = 0; i < entries; i++) {
    const uint64_t entry = start + 2 + 12ull * i;
    const uint32_t tag = tiff.U16(entry), format = tiff.U16(entry + 2);
    const uint32_t components = tiff.U32(entry + 4);
    // This also keeps the index into kFormatSizes in range. A bad format or count ends the entry
    // loop, yet the link after the table is still followed.
    if (format >= 13) {
      EXIF_SAY("Illegal number format %d for tag %04x\n", int(format), tag);
      break;
    }
    if (components > 65536) {
      EXIF_SAY("Illegal number of components %d for tag %04x\n", int(components), tag);
      break;
    }
    const uint64_t bytes = uint64_t(components) * kFormatSizes[format];
    uint64_t value = entry + 8;
    // Values of up to four bytes sit in the entry itself; for longer ones the field holds an
    // offset from the TIFF header. A bad offset costs only this entry.
    if (bytes > 4) {
      value = tiff.U32(entry + 8);
      if (value + bytes > tiff.length) {
        EXIF_SAY("Illegal value pointer for tag %04x\n", tag);
        continue;
      }
    }
    switch (tag) {
      case 0x0201:
        thumb_offset = AsUnsigned(ConvertAnyFormat(tiff, value, int(format)));
        break;
      case 0x0202:
        thumb_length = AsUnsigned(ConvertAnyFormat(tiff, value, int(format)));
        break;
      case 0x8769:
      case 0xA005: {
        const uint32_t sub = tiff.U32(value);
        if (sub < tiff.length) {
          ParseExifIFD(tiff, sub, level + 1);
        } else {
          EXIF_SAY("Illegal exif or interop ofset directory link\n");
        }
        break;
      }
      default:
        break;
    }
  }
  if (tiff.Fits(entries_end, 4)) {
    const uint32_t next = tiff.U32(entries_end);
    if (next != 0) {
      // A link up to 19 bytes past the end is ignored silently; only one further out is reported.
      if (next < tiff.length) {
        ParseExifIFD(tiff, next, level + 1);
      } else if (next >= tiff.length + 20ull) {
        EXIF_SAY("Illegal subdirectory link\n");
      }
    }
  }
  // Stored after the recursion, so a directory's own thumbnail replaces one found in the
  // directories it leads to. The length is cut to the data left: offset 900 and length 200 in 1000
  // bytes give 100. The offset counts from the TIFF header, eight bytes into exifSegment.
  if (thumb_offset != 0 && thumb_offset <= tiff.length) {
    g_result.thumbnailOffset = thumb_offset;
    g_result.thumbnailLength = thumb_length > tiff.length - thumb_offset ? tiff.length - thumb_offset : thumb_length;
  }
}

int ReadByte(void* handle) {
  const int c = gimage_reader.Getc(handle);
  return c == EOF ? -1 : (c & 0xFF);
}

}  // namespace

extern "C" ExifReadResult* ReadJpegExif(void* handle) {
  std::memset(&g_result, 0, sizeof g_result);
  if (!handle) return nullptr;
  if (ReadByte(handle) != 0xFF || ReadByte(handle) != 0xD8) {
    EXIF_SAY("Invalide Jpeg file format!\n");
    return nullptr;
  }
  for (;;) {
    if (gimage_reader.Eof(handle)) return nullptr;
    int c = ReadByte(handle);
    if (c < 0) return nullptr;
    if (c != 0xFF) continue;
    int fill = 0;
    // Up to six further 0xFF bytes pass as fill; the loop leaves the marker code in c.
    while ((c = ReadByte(handle)) == 0xFF) {
      if (++fill > 6) {
        EXIF_SAY("too many padding bytes\n");
        return nullptr;
      }
    }
    if (c < 0) return nullptr;
    const int marker = c;
    // End of image or start of scan: the search stops before the compressed data.
    if (marker == 0xD9 || marker == 0xDA) return nullptr;
    const int high = ReadByte(handle), low = ReadByte(handle);
    if (high < 0 || low < 0) return nullptr;
    const int length = high << 8 | low;
    // The length counts its own two bytes, so a smaller value would make length - 2 negative in
    // the seek and the read below.
    if (length < 2) {
      EXIF_SAY("invalid marker of JPEG file\n");
      return nullptr;
    }
    if (marker != 0xE1) {
      gimage_reader.Seek(handle, length - 2, SEEK_CUR);
      continue;
    }
    uint8_t* segment = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
    if (!segment) {
      EXIF_SAY("Could not allocate memory\n");
      return nullptr;
    }
    // With the length bytes kept in front, the Exif signature lies at 2 to 7 and the TIFF header
    // at 8.
    segment[0] = static_cast<uint8_t>(high);
    segment[1] = static_cast<uint8_t>(low);
    if (gimage_reader.Read(segment + 2, 1, static_cast<size_t>(length - 2), handle) != static_cast<size_t>(length - 2)) {
      EXIF_SAY("Premature end of file\n");
      std::free(segment);
      return nullptr;
    }
    // From here on the record is returned even when a header check fails: the segment is then set
    // while the thumbnail offset and length stay 0.
    g_result.exifSegment = segment;
    g_result.exifSegmentLength = length;

    if (length < 8 || std::memcmp(segment + 2, "Exif\0\0", 6) != 0) {
      EXIF_SAY("Incorrect Exif header\n");
      return &g_result;
    }
    if (length >= 10 && segment[8] == 'I' && segment[9] == 'I') {
      motorolaOrder = 0;
    } else if (length >= 10 && segment[8] == 'M' && segment[9] == 'M') {
      motorolaOrder = 1;
    } else {
      EXIF_SAY("Invalid Exif alignment marker.\n");
      return &g_result;
    }
    Tiff tiff = {segment + 8, static_cast<uint32_t>(length - 8), 0};
    if (tiff.U16(2) != 42) {
      EXIF_SAY("Invalid Exif start (1)\n");
      return &g_result;
    }
    const uint32_t first = tiff.U32(4);
    // The TIFF header takes eight bytes, so a first directory below 8 would overlap it.
    if (first < 8 || first > 16) {
      EXIF_SAY("Suspicious offset of first IFD value\n");
      return &g_result;
    }
    ParseExifIFD(tiff, first, 0);
    return &g_result;
  }
}
