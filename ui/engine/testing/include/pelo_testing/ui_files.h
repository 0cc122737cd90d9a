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

// A form description file: header, command scripts, link words and the control records, each
// container's children after it and before its next sibling.
struct FormFile {
  struct Command {
    uint32_t event = 0;
    uint32_t command = 0x80000000u;
    int16_t controlId = -1;  // -1: the form itself
    Bytes script;
  };
  struct Control {
    uint16_t classId = 0, controlId = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;
    std::vector<int32_t> parameters;  // the kind's words
    std::vector<Control> children;
  };
  uint16_t major = 2;
  uint8_t minor = 11, patch = 9;
  uint32_t timeout = 0, timeoutAction = 1;
  int32_t controlCount = -1;  // -1: one more than the highest control id
  std::vector<Command> commands;
  std::vector<uint32_t> links;
  std::vector<Control> controls;
};
// `recordOffsets`, when given, receives the offset of every control record in the order written.
Bytes BuildFormFile(const FormFile& file, std::vector<uint32_t>* recordOffsets = nullptr);
// A link word: source joined to target by a link type (1 focus box, 2 scroll bar).
inline uint32_t FormLink(uint32_t source, uint32_t target, uint32_t type) {
  return (source << 20) | ((target & 0xFFFu) << 8) | (type & 0xFFu);
}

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

// An animation file: timelines, play commands, the root layer and a widget tree, with attribute
// records that set constants, caller parameters or key frames.
struct AnimationFile {
  struct Key {
    uint16_t time = 0;
    bool literal = true;  // false: value is an index into the caller's parameters
    int32_t value = 0;
    uint8_t forward = 0, backward = 0;  // 0 none, 1 linear, 2 easing, 3 interval
    uint8_t forwardEasing[4] = {0, 0, 0, 0}, backwardEasing[4] = {0, 0, 0, 0};
  };
  struct Attribute {
    uint8_t kind = 0;  // 0 constant, 1 animated, 2 parameter, 3 none
    uint32_t index = 0;
    int32_t value = 0;  // kinds 0, 2 and 3
    uint16_t timeline = 0;
    std::vector<Key> keys;
  };
  struct Modifier {
    uint8_t classId = 6, slot = 0xFF;
    std::vector<Attribute> attributes;
  };
  struct Widget {
    uint8_t classId = 1, slot = 0xFF, anchors = 0;
    std::vector<Attribute> attributes;
    std::vector<Modifier> modifiers;
    std::vector<Widget> children;
  };
  struct Play {
    int16_t play = 0;
    uint16_t value = 0, mask = 0, timeline = 0;
    int16_t argument = 0;
    uint16_t action = 0;
  };
  uint16_t major = 2;
  uint8_t minor = 11, patch = 9;
  std::vector<uint16_t> timelines;  // options of each
  uint16_t widgetSlots = 0, modifierSlots = 0;
  std::vector<Play> plays;
  uint8_t layerAnchors = 0;
  std::vector<Attribute> layerAttributes;
  std::vector<Modifier> layerModifiers;
  std::vector<Widget> widgets;  // top level: the first follows the layer's records, siblings chain
};
Bytes BuildAnimationFile(const AnimationFile& file);

inline AnimationFile::Attribute Constant(uint32_t index, int32_t value) { return {0, index, value, 0, {}}; }
inline AnimationFile::Attribute FromParameter(uint32_t index, int32_t parameter) { return {2, index, parameter, 0, {}}; }
inline AnimationFile::Attribute Animated(uint32_t index, uint16_t timeline, std::vector<AnimationFile::Key> keys) {
  return {1, index, 0, timeline, std::move(keys)};
}

}  // namespace pelotest
