// stillmake: the set's still pictures (680 x 384 frames of 2-byte YCbCr 4:2:2 pixels) from a
// readable description. README.md describes the description and the files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace stillmake {

constexpr int kWidth = 680;
constexpr int kHeight = 384;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 2;  // 522,240

struct Ycc {
  uint8_t y, cb, cr;
};

// JFIF's full-range YCbCr of an RGB colour (the picture viewer's conversion).
Ycc FromRgb(uint8_t r, uint8_t g, uint8_t b);

// One frame being drawn: the file's bytes, each pixel pair Y0 Cb Y1 Cr (the frame buffer's 32-bit
// word with its bytes reversed).
class Frame {
 public:
  Frame();
  void Fill(Ycc c) { Rect(0, 0, kWidth, kHeight, c); }
  // x and width even; the rectangle inside the frame (the caller checks).
  void Rect(int x, int y, int width, int height, Ycc c);
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads a description from `in` (named `source` in messages) and writes each frame as a file of
// `out_dir`. Returns the number of frames written, or -1 after writing "stillmake: SOURCE: line N:
// what" (or the file's error) to `error`; nothing is left half-written in `out_dir`. An empty
// `out_dir` checks the description and writes nothing.
int Build(std::FILE* in, const std::string& source, const std::string& out_dir, std::string* error);

}  // namespace stillmake
