// Engine images: frames in graphics-engine surfaces, or one frame in a memory buffer.
#include "pelo/image.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/files.h"
#include "platform/veltra/ozmo.h"

namespace peloxx {
namespace {
constexpr char kPeloSource[] = "src/platform/veltra/image";

// Has bits above the 24 of a colour, so it cannot equal a plain 0xRRGGBB key; SetFrameColourKey
// turns keying off for it.
constexpr unsigned int kNoKey = 0xFFFFFFFFu;

// Copies `rows` rows of `rowBytes` bytes into a surface, each row at the surface's row distance;
// nothing outside the surface is written.
void CopyRows(__dev_info* surface, const unsigned char* pixels, size_t rowBytes, size_t rows) {
  if (!surface || !surface->buffer) return;
  // The surface's row distance can differ from the source's. A longer source row is cut, and the
  // rest of a longer surface row keeps its contents.
  const size_t n = std::min<size_t>(rowBytes, surface->lineLen);
  rows = std::min<size_t>(rows, surface->height);
  for (size_t r = 0; r < rows; r++) std::memcpy(surface->buffer + r * surface->lineLen, pixels + r * rowBytes, n);
}

// Writes the bytes lowest first whatever the CPU's order: 0xFF102030 is stored as 30 20 10 FF.
void PutLe32(unsigned char* at, uint32_t v) {
  at[0] = static_cast<unsigned char>(v);
  at[1] = static_cast<unsigned char>(v >> 8);
  at[2] = static_cast<unsigned char>(v >> 16);
  at[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

// Pixels of every accepted mode end up as 32-bit words, either in the memory buffer or in one
// surface. Input that is refused, or a failed allocation of memory, returns before the frame count
// and size are set, so the image stays empty. The caller's pixels and palette are copied or
// converted here and are not kept.
Image::Image(ColorMode mode, short width, short height, const void* pixels, const void* palette,
             unsigned int colourKey, ImageBufferMode bufferMode)
    : bufferMode_(bufferMode) {
  if (width <= 0 || height <= 0 || !pixels) return;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  pitch_ = static_cast<unsigned int>(w * 4);
  const size_t bytes = w * 4 * h;

  std::vector<unsigned char> converted;
  const unsigned char* rows = static_cast<const unsigned char*>(pixels);
  if (mode != ColorMode32) {
    if (mode != ColorMode1 && mode != ColorMode4 && mode != ColorMode8 && mode != ColorMode24) return;
    // The indexed modes take their colours from the palette, which must cover every index the
    // pixels contain; the indices are not checked against its length.
    if (mode != ColorMode24 && !palette) return;
    try {
      converted.resize(bytes);
    } catch (const std::bad_alloc&) {
      PELO_REPORT(EOutOfMemory());
      return;
    }
    // Source rows are padded to whole 32-bit words. Ten pixels at 4 bits are 40 bits, which round
    // up to two words, 8 bytes.
    const size_t sourceRow = (w * static_cast<size_t>(mode) + 31) / 32 * 4;
    const uint32_t* entries = static_cast<const uint32_t*>(palette);
    for (size_t y = 0; y < h; y++) {
      const unsigned char* src = rows + y * sourceRow;
      unsigned char* dst = converted.data() + y * w * 4;
      for (size_t x = 0; x < w; x++, dst += 4) {
        if (mode == ColorMode24) {
          // Source bytes are red, green, blue; the key is a colour word (0xRRGGBB) like every colour
          // of the engine, and the pixel goes into the surface as such a word with its alpha on top.
          const unsigned char* p = src + x * 3;
          const uint32_t rgb = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
          PutLe32(dst, (rgb == colourKey ? 0u : 0xFF000000u) | rgb);
          continue;
        }
        // The leftmost pixel sits in the highest bits of a byte: bit 7 at 1 bit a pixel, the upper
        // half at 4 bits.
        unsigned int index;
        if (mode == ColorMode1)
          index = (src[x / 8] >> (7 - x % 8)) & 1u;
        else if (mode == ColorMode4)
          index = (x % 2 == 0) ? src[x / 2] >> 4 : src[x / 2] & 0x0F;
        else
          index = src[x];
        // Palette entries are taken as finished words, with their top byte unchanged; the colour
        // key has no effect in the indexed modes.
        PutLe32(dst, entries[index]);
      }
    }
    rows = converted.data();
  }

  if (bufferMode_ != 0) {
    buffer_ = new (std::nothrow) unsigned char[bytes];
    if (!buffer_) {
      PELO_REPORT(EOutOfMemory());
      return;
    }
    std::memcpy(buffer_, rows, bytes);
  } else {
    frames_ = new (std::nothrow) Frame[1];
    if (!frames_) {
      PELO_REPORT(EOutOfMemory());
      return;
    }
    __dev_info* surface = nullptr;
    const int id = Corv_Ozmo_NewSurf(width, height, 32, &surface);
    // Without a surface the image still gets its one frame and its size below. This is why
    // ImageClear and SetImageData test the surface itself and not just the frame count.
    if (id < 0 || !surface) {
      PELO_REPORT(EGraphicFailure(id, EGraphicFailure::kAllocateResource));
    } else {
      frames_[0] = Frame{surface, id, 0, 32};
      CopyRows(surface, rows, w * 4, h);
    }
  }
  frameCount_ = 1;
  width_ = static_cast<unsigned short>(width);
  height_ = static_cast<unsigned short>(height);
}

Image::Image(const char* path) { Initialize(path); }

// Reads the whole file, decodes it into one block of pixels and gives each frame its own surface.
// Failures before the surfaces are made leave the image without frames.
void Image::Initialize(const char* path) {
  const char* name = path ? path : "";
  std::vector<uint8_t> file;
  if (!path || !plat::ReadWholeFile(path, file, kMaxImageDataBytes * 2 + 10)) {
    PELO_REPORT(EFileFailure(name));
    return;
  }
  std::vector<uint8_t> pixels;
  switch (ReadImageFile(file.data(), file.size(), &header_, &pixels)) {
    case ImageFileResult::kOk:
      break;
    case ImageFileResult::kOutOfMemory:
      PELO_REPORT(EOutOfMemory());
      return;
    default:
      PELO_REPORT(EFileFailure(name));
      return;
  }

  const size_t rowBytes = size_t(header_.width) * header_.bitsPerPixel / 8;
  // Frames follow one another without gaps in the decoded pixels, so frame f starts at f x
  // frameBytes.
  const size_t frameBytes = rowBytes * header_.height;
  if (!(g_ge_features_inOzmo & 0x2) && header_.bitsPerPixel == 32) {
    // Engines without the new alpha blend take alpha at half scale: 0 becomes 1, 255 becomes 128.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = static_cast<uint8_t>((pixels[i] >> 1) + 1);
  }

  frames_ = new (std::nothrow) Frame[header_.frameCount];
  if (!frames_) {
    PELO_REPORT(EOutOfMemory());
    return;
  }
  for (unsigned int f = 0; f < header_.frameCount; f++) {
    __dev_info* surface = nullptr;
    const int id = Corv_Ozmo_NewSurf(header_.width, header_.height, header_.bitsPerPixel, &surface);
    if (id < 0 || !surface) {
      PELO_REPORT(EGraphicFailure(id, EGraphicFailure::kAllocateResource));
      // The failed frame keeps its place in the array, so later frames still have the numbers they
      // have in the file.
      continue;
    }
    frames_[f] = Frame{surface, id, 0, header_.bitsPerPixel};
    CopyRows(surface, pixels.data() + f * frameBytes, rowBytes, header_.height);
  }
  // Set after the loop and to the full count, including frames without a surface; the destructor
  // and the paint methods use it as the length of frames_.
  frameCount_ = header_.frameCount;
  width_ = header_.width;
  height_ = header_.height;
}

Image::~Image() {
  if (buffer_) delete[] buffer_;
  if (frames_) {
    for (unsigned int f = 0; f < frameCount_; f++)
      if (frames_[f].surfaceId >= 0) Corv_Ozmo_FreeSurf(frames_[f].surfaceId);
    // The array goes last because the surface ids are read from it.
    delete[] frames_;
  }
}

// Fills part of frame 0; an image held in a memory buffer has no frames and is left unchanged.
int Image::ImageClear(ColorMode mode, short x, short y, short width, short height, unsigned int colour,
                      unsigned char alpha) {
  if (!frames_ || frameCount_ == 0 || !frames_[0].surface) return 0;
  unsigned int value = colour;
  if (mode == ColorMode32) {
    // Packs the top byte in the same way as PackColour in canvas.cpp, so both must change
    // together. Alpha 0x80 becomes 0x80 with the feature and 0x08 without it.
    if (g_ge_features_inOzmo & 0x10000)
      value = (colour & 0xFFFFFFu) | (unsigned(alpha & 0xFE) << 24);
    else
      value = (colour & 0xFFFFFFu) | (unsigned(alpha >> 4) << 24);
  }
  // The corners are inclusive, hence the -1 on both.
  return Corv_Ozmo_DrawRect(frames_[0].surface, x, y, x + width - 1, y + height - 1, value);
}

// Left and top are inclusive, right and bottom exclusive. An empty image gets right and bottom 0,
// which leaves nothing inside the clipping.
void Image::SetClipping(short left, short top, short right, short bottom) {
  clipLeft_ = std::max<int>(left, 0);
  clipTop_ = std::max<int>(top, 0);
  if (width_ != 0 && height_ != 0) {
    clipRight_ = std::min<int>(right, width_);
    clipBottom_ = std::min<int>(bottom, height_);
  } else {
    clipRight_ = 0;
    clipBottom_ = 0;
  }
}

// Replaces a rectangle of the image, in the memory buffer or in frame 0. The clipping set before
// the call is replaced by the rectangle cut to the image, and it stays that way afterwards.
void Image::SetImageData(unsigned int* data, unsigned int /*pitch*/, short x, short y, short width, short height) {
  if (!data || width <= 0 || height <= 0) return;
  clipLeft_ = clipTop_ = clipRight_ = clipBottom_ = 0;
  SetClipping(x, y, static_cast<short>(x + width), static_cast<short>(y + height));
  // From here on the loops run over image coordinates that are inside both the rectangle and the
  // image. With x = -2 the first column written is 0, and it is read from column 2 of the data.
  const int left = std::max<int>(x, clipLeft_), top = std::max<int>(y, clipTop_);
  const int right = std::min<int>(x + width, clipRight_), bottom = std::min<int>(y + height, clipBottom_);
  if (right <= left || bottom <= top) return;
  const int cw = right - left, ch = bottom - top;
  // `data` holds width x height pixels of the requested rectangle, rows at the requested width.
  auto source = [&](int px, int py) { return data[size_t(py - y) * size_t(width) + size_t(px - x)]; };

  if (bufferMode_ != 0) {
    if (!buffer_) return;
    for (int py = top; py < bottom; py++)
      for (int px = left; px < right; px++) PutLe32(buffer_ + size_t(py) * pitch_ + size_t(px) * 4, source(px, py));
    return;
  }
  if (!frames_ || frameCount_ == 0 || !frames_[0].surface) return;
  if (frames_[0].bitsPerPixel == 8) {
    // Rounds the row up to a multiple of four bytes: 5 pixels take 8 bytes, and the padding stays
    // zero.
    const size_t rowBytes = (size_t(cw) + 3) & ~size_t(3);
    std::vector<unsigned char> bytes(rowBytes * size_t(ch), 0);
    for (int py = top; py < bottom; py++)
      for (int px = left; px < right; px++)
        bytes[size_t(py - top) * rowBytes + size_t(px - left)] = static_cast<unsigned char>(source(px, py));
    // The copy works on 32-bit words of the buffer; its rows are whole words.
    std::vector<unsigned int> words((bytes.size() + 3) / 4, 0);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    Corv_Ozmo_ShmToDevCopyWithByteSwitching(words.data(), cw, ch, 8, static_cast<int>(rowBytes), frames_[0].surface,
                                            left, top);
  } else {
    // Gathers the visible part without gaps, so the copy starts at its first word even when the
    // rectangle was cut on the left or top.
    std::vector<unsigned int> words(size_t(cw) * size_t(ch));
    for (int py = top; py < bottom; py++)
      for (int px = left; px < right; px++) words[size_t(py - top) * size_t(cw) + size_t(px - left)] = source(px, py);
    // Rows of the gathered buffer are cw words: that, not the caller's pitch, is their length.
    Corv_Ozmo_ShmToDevCopy(words.data(), cw, ch, 32, cw * 4, frames_[0].surface, left, top);
  }
}

// Set before each blit from a surface because the context keeps its key: without the explicit
// switch-off, a frame without a key would be drawn with the key of the frame before it.
void Image::SetFrameColourKey(int context, const Frame& frame) {
  if (frame.colourKey == kNoKey)
    Corv_Ozmo_SetCtx_SrcColorKey(context, 0, 0, 0);
  else
    Corv_Ozmo_SetCtx_SrcColorKey(context, 1, 0, frame.colourKey);
}

void Image::PaintToDevice(int context, __dev_info* target, unsigned short frame, short x, short y, short width,
                          short height, short sourceX, short sourceY, short sourceWidth, short sourceHeight) {
  if (!frames_ || frame >= frameCount_) return;
  const Frame& f = frames_[frame];
  SetFrameColourKey(context, f);
  // Scaling is state of the context. It is switched on with the source size before the blit and
  // off again after it, so that later blits through the same context are not stretched.
  Corv_Ozmo_SetCtx_ScalingSwitch(context, 1, 0);
  Corv_Ozmo_SetCtx_ScalingSrcDimension(context, sourceWidth, sourceHeight);
  Corv_Ozmo_Bitblt_Ext(context, target, x, y, width, height, f.surface, sourceX, sourceY);
  Corv_Ozmo_SetCtx_ScalingSwitch(context, 0, 0);
}

// The kind of storage and the blend mode must agree: a memory buffer is drawn in software mode and
// as frame 0, a surface in the other modes. Any other combination draws nothing and reports
// nothing.
void Image::PaintToDevice(int context, __dev_info* target, unsigned short frame, short x, short y, short width,
                          short height, short sourceX, short sourceY, BlendMode mode) {
  if (bufferMode_ != 0) {
    if (mode == BlendModeSoftware && buffer_ && frame == 0)
      MHEG_draw_bitmap(target, x, y, static_cast<int>(pitch_), width, height, buffer_, sourceX, sourceY);
    return;
  }
  if (mode == BlendModeSoftware) return;
  // Clears scaling that another user of the context may have left on, since this form draws at the
  // original size.
  Corv_Ozmo_SetCtx_ScalingSwitch(context, 0, 0);
  if (!frames_ || frame >= frameCount_) return;
  const Frame& f = frames_[frame];
  SetFrameColourKey(context, f);
  Corv_Ozmo_Bitblt_Ext(context, target, x, y, width, height, f.surface, sourceX, sourceY);
}

IImage* peloCreateImage(ColorMode mode, short width, short height, const void* pixels, const void* palette,
                        unsigned int colourKey, ImageBufferMode bufferMode) {
  // Null means that the object itself could not be allocated. Refused input or a failure inside
  // the constructor still returns an image, possibly an empty one, and the caller owns it.
  return new (std::nothrow) Image(mode, width, height, pixels, palette, colourKey, bufferMode);
}

}  // namespace peloxx
