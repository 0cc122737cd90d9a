// Image files of the UI description and their NRV2B-compressed frames.
//
// An image file is a 10-byte header (width, height, bits per pixel, frame count, frame delay; u16
// big-endian each) followed by the frames, one after another, compressed with the NRV2B method.
#include <cstdint>
#include <new>
#include <vector>

#include "pelo/image.h"
#include "platform/bytes.h"

namespace peloxx {

namespace {

// The 8-bit bit buffer: a new input byte is loaded when the low 7 bits are 0 (the byte is kept
// shifted left with a marker 1 below it); each bit is bit 8 of the buffer.
class BitSource {
 public:
  BitSource(const unsigned char* in, unsigned int size) : in_(in), size_(size) {}
  bool Bit(unsigned int* bit) {
    if ((bb_ & 0x7f) == 0) {
      if (pos_ >= size_) return false;
      bb_ = in_[pos_++] * 2u + 1u;
    } else {
      bb_ *= 2u;
    }
    *bit = (bb_ >> 8) & 1u;
    return true;
  }
  bool Byte(unsigned char* byte) {
    if (pos_ >= size_) return false;
    *byte = in_[pos_++];
    return true;
  }

 private:
  const unsigned char* in_;
  unsigned int size_;
  unsigned int pos_ = 0;
  uint32_t bb_ = 0;
};

// Decodes `in` into `out` (outSize bytes), or with `out` null only walks the stream: the codes do
// not depend on the bytes they produce, so the walk finds every error without the output buffer.
// 1 for a stream that ends well, else 0.
int DecodeStream(const unsigned char* in, unsigned int inSize, unsigned char* out, unsigned int outSize) {
  BitSource src(in, inSize);
  unsigned char ignored;
  uint32_t olen = 0;
  uint32_t lastOffset = 1;
  unsigned int bit;
  for (;;) {
    // Literals.
    for (;;) {
      if (!src.Bit(&bit)) return 0;
      if (!bit) break;
      if (olen >= outSize) return 0;
      if (!src.Byte(out ? &out[olen] : &ignored)) return 0;
      olen++;
    }
    // Offset: a gamma code of its high part, then a byte.
    uint32_t m = 1;
    do {
      if (!src.Bit(&bit)) return 0;
      m = m * 2 + bit;
      if (m >= 0x1000003u) return 0;
      if (!src.Bit(&bit)) return 0;
    } while (!bit);
    uint32_t offset;
    if (m == 2) {
      offset = lastOffset;
    } else {
      unsigned char low;
      if (!src.Byte(&low)) return 0;
      const uint32_t value = (m - 3) * 256u + low;
      if (value == 0xFFFFFFFFu) return 1;  // end of stream
      offset = lastOffset = value + 1;
    }
    // Length: two bits, or a gamma code when both are 0.
    unsigned int b1, b2;
    if (!src.Bit(&b1) || !src.Bit(&b2)) return 0;
    uint32_t n = b1 * 2 + b2;
    if (n == 0) {
      n = 1;
      do {
        if (!src.Bit(&bit)) return 0;
        n = n * 2 + bit;
        if (n >= outSize) return 0;
        if (!src.Bit(&bit)) return 0;
      } while (!bit);
      n += 2;
    }
    if (offset > 0xD00) n++;
    // n + 1 bytes are copied from `offset` bytes back; both ends must lie in the output.
    if (uint64_t(olen) + n + 1 > outSize) return 0;
    if (offset > olen) return 0;
    if (out) {
      const unsigned char* from = out + (olen - offset);
      for (uint32_t i = 0; i <= n; i++) out[olen + i] = from[i];  // overlapping copies repeat the pattern
    }
    olen += n + 1;
  }
}

}  // namespace

int Image::Decode(const unsigned char* in, unsigned int inSize, unsigned char* out, unsigned int outSize) {
  if (!in || (!out && outSize)) return 0;
  return DecodeStream(in, inSize, out, outSize);
}

ImageFileResult ReadImageFile(const uint8_t* file, size_t size, ImageFileHeader* header, std::vector<uint8_t>* pixels) {
  plat::ByteReader in(file, size);
  header->width = in.U16();
  header->height = in.U16();
  header->bitsPerPixel = in.U16();
  header->frameCount = in.U16();
  header->frameDelay = in.U16();
  if (!in.ok()) return ImageFileResult::kBadHeader;
  // Computed in 64 bits: the product of four 16-bit fields cannot wrap.
  const uint64_t row = uint64_t(header->width) * header->bitsPerPixel / 8;
  const uint64_t total = row * header->height * header->frameCount;
  if (total == 0 || total > kMaxImageDataBytes) return ImageFileResult::kBadSize;
  if (in.remaining() > 0xFFFFFFFFu) return ImageFileResult::kBadData;
  // A few bytes can declare megabytes of frames: the stream is walked first, and only one that
  // decodes whole into the declared frames gets its buffer.
  if (!DecodeStream(in.current(), static_cast<unsigned int>(in.remaining()), nullptr,
                    static_cast<unsigned int>(total)))
    return ImageFileResult::kBadData;
  try {
    pixels->assign(static_cast<size_t>(total), 0);
  } catch (const std::bad_alloc&) {
    return ImageFileResult::kOutOfMemory;
  }
  if (!Image::Decode(in.current(), static_cast<unsigned int>(in.remaining()), pixels->data(),
                     static_cast<unsigned int>(total)))
    return ImageFileResult::kBadData;
  return ImageFileResult::kOk;
}

}  // namespace peloxx
