// Palettes: 256 colours from a palette file or from memory.
#include <algorithm>
#include <cstdio>

#include "pelo/display.h"

namespace peloxx {
namespace {
// Turns 4-byte records, blending first and then red, green and blue, into the 256 entries of a
// palette. The path constructor reads the file and hands its bytes to ReadPaletteFile; the other
// copies entries from memory. A file that cannot be opened leaves the entries and the count at
// their initial values.
constexpr char kPeloSource[] = "src/platform/veltra/palette";
}  // namespace

unsigned int ReadPaletteFile(const unsigned char* data, unsigned int size, PaletteEntry* entries) {
  // Rounds down to whole records: 1022 bytes give 255, and the remaining entry gets a default
  // PaletteEntry.
  const unsigned int records = data ? std::min(size / 4, Palette::kColors) : 0;
  for (unsigned int i = 0; i < Palette::kColors; i++) {
    PaletteEntry e;
    if (i < records) {
      const unsigned char* r = data + i * 4;
      e.blending = r[0];
      e.red = r[1];
      e.green = r[2];
      e.blue = r[3];
    }
    entries[i] = e;
  }
  return records;
}

Palette::Palette(const char* path) {
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) {
    PELO_REPORT(EFileFailure(path ? path : ""));
    return;
  }
  // A palette file holds 1024 bytes; anything after them is not read.
  unsigned char file[kFileSize];
  const unsigned int size = static_cast<unsigned int>(std::fread(file, 1, sizeof file, f));
  std::fclose(f);
  ReadPaletteFile(file, size, entries_);
  if (size < kFileSize) PELO_REPORT(EInvalidFile("palette shorter than 1024 bytes", size));
  count_ = kColors;
}

Palette::Palette(const PaletteEntry* entries) {
  count_ = kColors;
  if (entries) std::copy(entries, entries + kColors, entries_);
}

Palette::~Palette() { count_ = 0; }

}  // namespace peloxx
