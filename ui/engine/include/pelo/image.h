// Engine images: one or more frames of pixels, each in a surface of the graphics engine, or one
// frame in a memory buffer. Image files of the UI description hold NRV2B-compressed frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pelo/object.h"
#include "pelo/types.h"

struct __dev_info;

namespace peloxx {

class IImage : public IPELOObject {
 public:
  virtual unsigned short GetWidth() = 0;
  virtual unsigned short GetHeight() = 0;
  virtual unsigned short GetFrameCount() = 0;
  virtual unsigned short GetFrameDelay() = 0;
  virtual int ImageClear(ColorMode mode, short x, short y, short width, short height, unsigned int colour,
                         unsigned char alpha) = 0;
  virtual void SetImageData(unsigned int* data, unsigned int pitch, short x, short y, short width, short height) = 0;
};

// The 10-byte header of an image file (big-endian), followed by the compressed frames.
struct ImageFileHeader {
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t bitsPerPixel = 0;
  uint16_t frameCount = 0;
  uint16_t frameDelay = 0;
};

// Largest decoded size (all frames) the engine accepts from an image file.
constexpr uint64_t kMaxImageDataBytes = 64u << 20;

// Reads an image file held in memory: header, size checks and decoding. On success `pixels` holds
// the frames one after another (height rows of width x bpp / 8 bytes each). False for a short
// header, a data size of 0 or above kMaxImageDataBytes, or a stream that does not decode.
enum class ImageFileResult { kOk, kBadHeader, kBadSize, kOutOfMemory, kBadData };
ImageFileResult ReadImageFile(const uint8_t* file, size_t size, ImageFileHeader* header, std::vector<uint8_t>* pixels);

class Image : public PELOObject<IImage, Image> {
 public:
  struct Frame {
    __dev_info* surface = nullptr;
    int surfaceId = -1;
    unsigned int colourKey = 0xFFFFFFFFu;
    unsigned int bitsPerPixel = 0;
  };

  // From memory: mode 1, 4, 8 (palette indexes, rows padded to 4 bytes), 24 (colour-keyed) or 32.
  Image(ColorMode mode, short width, short height, const void* pixels, const void* palette, unsigned int colourKey,
        ImageBufferMode bufferMode);
  // From an image file of the UI description.
  explicit Image(const char* path);
  ~Image();

  unsigned short GetWidth() override { return width_; }
  unsigned short GetHeight() override { return height_; }
  unsigned short GetFrameCount() override { return static_cast<unsigned short>(frameCount_); }
  unsigned short GetFrameDelay() override { return header_.frameDelay; }
  int ImageClear(ColorMode mode, short x, short y, short width, short height, unsigned int colour,
                 unsigned char alpha) override;
  void SetImageData(unsigned int* data, unsigned int pitch, short x, short y, short width, short height) override;
  virtual void SetClipping(short left, short top, short right, short bottom);

  bool IsAvailable() const { return frames_ != nullptr && frameCount_ > 0; }

  // Scaled drawing of a frame onto a target surface.
  void PaintToDevice(int context, __dev_info* target, unsigned short frame, short x, short y, short width,
                     short height, short sourceX, short sourceY, short sourceWidth, short sourceHeight);
  // Unscaled drawing.
  void PaintToDevice(int context, __dev_info* target, unsigned short frame, short x, short y, short width,
                     short height, short sourceX, short sourceY, BlendMode mode);

  // NRV2B decompression (8-bit bit buffer): 1 when the end marker is reached, 0 on a corrupt or
  // truncated stream or one that would write past outSize.
  static int Decode(const unsigned char* in, unsigned int inSize, unsigned char* out, unsigned int outSize);

  // Test access.
  const Frame* GetFrame(unsigned int index) const { return index < frameCount_ && frames_ ? &frames_[index] : nullptr; }
  const unsigned char* GetBuffer() const { return buffer_; }
  unsigned int GetPitch() const { return pitch_; }
  void GetClipping(int* left, int* top, int* right, int* bottom) const {
    *left = clipLeft_;
    *top = clipTop_;
    *right = clipRight_;
    *bottom = clipBottom_;
  }

 private:
  void Initialize(const char* path);
  void SetImageDataToBuffer(const unsigned int* data, int x, int y, int width, int height, int dataWidth);
  void SetFrameColourKey(int context, const Frame& frame);

  Frame* frames_ = nullptr;
  unsigned int frameCount_ = 0;
  unsigned char* buffer_ = nullptr;
  ImageFileHeader header_;
  ImageBufferMode bufferMode_ = 0;
  unsigned short width_ = 0;
  unsigned short height_ = 0;
  unsigned int pitch_ = 0;
  int clipLeft_ = 0, clipTop_ = 0, clipRight_ = 0, clipBottom_ = 0;
};

IImage* peloCreateImage(ColorMode mode, short width, short height, const void* pixels, const void* palette,
                        unsigned int colourKey, ImageBufferMode bufferMode);

}  // namespace peloxx
