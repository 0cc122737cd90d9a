// The stand-in engine's document reader: from a BML document it takes only the <div> and <p>
// elements, their box and colours from the style attribute (left, top, width, height,
// background-color-index, color-index, font-size; px units or none) and the text of each <p>
// (its EUC-JP bytes as they stand, line breaks and the spaces around them left out). No renderer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bmlengine {

struct Element {
  bool paragraph = false;     // <p>; else <div>
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t background = -1;    // background-color-index; -1 none given
  int32_t colour = 7;         // color-index (7 when absent)
  int32_t font_size = 24;     // font-size (24 when absent)
  std::string text;           // a <p>'s bytes
};

// The elements in document order (at most kElementsMax; the rest are left out).
constexpr size_t kElementsMax = 256;
std::vector<Element> ReadDocument(const std::vector<uint8_t>& document);

}  // namespace bmlengine
