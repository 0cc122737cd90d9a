// Helpers of the picture decoder tests: pictures built from readable tables, reference decoders run
// as programs, and a recorder of the draw-row calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture_builders.h"
#include "raster/image_decoder.h"

namespace rt {

// ------------------------------------------------------------------ files and tools

// Writes bytes to a file under the test's root and returns its path.
std::string WriteTestFile(const std::string& name, const std::vector<uint8_t>& bytes);
bool HaveTool(const std::string& name);
// Runs a shell command (arguments are our own file names) and returns its standard output.
std::vector<uint8_t> RunCommand(const std::string& command, int* status = nullptr);

struct Pnm {
  int width = 0, height = 0, channels = 0;  // 1 (PGM) or 3 (PPM), samples scaled to 8 bits
  std::vector<uint8_t> samples;
  const uint8_t* At(int x, int y) const { return samples.data() + (size_t(y) * width + x) * channels; }
};
// Parses binary PGM/PPM (P5/P6), possibly several images back to back (`index` picks one).
bool ParsePnm(const std::vector<uint8_t>& bytes, Pnm* out, int index = 0);

// Opens a picture through Corv_ImageDec_Init (the name is kept alive for the decoder): the id, or
// -1; `format` receives the chosen format.
int OpenPicture(const std::string& path, int reqWidth, int reqHeight, int attr = 0, uint32_t background = 0,
                int* format = nullptr);

// Free memory as a file of the test's own reports it (the decoders read it in place of the host's
// /proc/meminfo until UseHostMeminfo).
void WriteMeminfo(uint64_t free_kb);
void UseHostMeminfo();

// ------------------------------------------------------------------ draw-row recorder

struct DrawCall {
  int first, x, y, count, width, attr;
  std::vector<uint32_t> words;
};

class DrawRecorder {
 public:
  DrawRecorder();   // becomes the current recorder
  ~DrawRecorder();
  static int Draw(uint32_t* row, int first, uint16_t x, uint16_t y, uint16_t count, uint16_t width, int attr);

  const std::vector<DrawCall>& calls() const { return calls_; }
  void Clear() { calls_.clear(); }
  // The destination rows of the calls from the last first call on: row -> words, placed by the
  // running count (all rows of one call share its words).
  std::vector<std::vector<uint32_t>> Rows() const;
  // Number of pictures drawn (first calls).
  int Pictures() const;
  // When set, the draw function calls this (from the decoding thread).
  void (*on_draw)(const DrawCall&) = nullptr;

 private:
  std::vector<DrawCall> calls_;
};

// Red, green, blue of a format-0 word.
inline void WordRgb(uint32_t w, uint8_t* rgb) {
  rgb[0] = uint8_t(w >> 24);
  rgb[1] = uint8_t(w >> 16);
  rgb[2] = uint8_t(w >> 8);
}

}  // namespace rt
