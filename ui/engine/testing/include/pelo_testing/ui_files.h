// Writers of the UI description's binary files from readable tables: the one place where their
// byte layouts are written (tests, fuzz seeds and host tools use these). Numbers are big-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelotest {

using Bytes = std::vector<uint8_t>;

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The root object's description file.
struct OsdFile {
  struct Command {
    uint32_t id;
    Bytes chunk;  // script text
  };
  struct Binding {
    std::string name;
    uint16_t slot;  // index of its data slot
  };
  uint16_t major = 2;
  uint8_t minor = 11;
  uint8_t patch = 9;
  uint16_t layoutWidth = 960, layoutHeight = 540, canvasWidth = 960, canvasHeight = 540;
  uint32_t colourMode = 5;
  std::vector<Command> commands;
  std::vector<std::string> slots;
  std::vector<Binding> bindings;
  Bytes globalChunk;
};
Bytes BuildOsdFile(const OsdFile& file);

// An engine image file: header and NRV2B-compressed frames. `frames` holds the raw pixels of every
// frame one after another (width x bitsPerPixel / 8 bytes a row).
struct ImageFile {
  uint16_t width = 0, height = 0, bitsPerPixel = 32, frameCount = 1, frameDelay = 0;
  Bytes frames;
};
Bytes BuildImageFile(const ImageFile& file);

// NRV2B compression (8-bit bit buffer), the format engine images are stored in.
Bytes Nrv2bCompress(const uint8_t* data, size_t size);
inline Bytes Nrv2bCompress(const Bytes& data) { return Nrv2bCompress(data.data(), data.size()); }

// A big-endian 32-bit word list, as control records and parameter blocks are laid out.
Bytes Words(const std::vector<int32_t>& words);

// The resource index (resource.rs): the entry count, then "kind:file" per entry, each line ended by
// `lineEnd`.
struct ResourceEntry {
  std::string kind;  // str, fnt, img, pal, bin
  std::string file;  // relative to the index's folder
};
Bytes BuildResourceIndex(const std::vector<ResourceEntry>& entries, const std::string& lineEnd = "\n");

// A string table file: the UTF-16LE mark, the count line, then one line per string, each ended by
// `lineEnd`. Strings are written as the file holds them (escapes such as "\\n" stay as given).
Bytes BuildStringTable(const std::vector<std::u16string>& strings, const std::u16string& lineEnd = u"\n");

// A palette file: 256 records of blending, red, green, blue (missing colours are 0).
struct PaletteColour {
  uint8_t red = 0, green = 0, blue = 0, blending = 0;
};
Bytes BuildPaletteFile(const std::vector<PaletteColour>& colours);

}  // namespace pelotest
