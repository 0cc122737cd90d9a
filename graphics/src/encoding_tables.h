// The one-byte tables of the text conversion (generated with the exported tables at build time).
#pragma once

#include <cstdint>

namespace ozmo {

// ISO/IEC 8859 part n's characters for bytes 0xA1-0xFF (null for parts 0 and 12).
extern const uint16_t* const kIso8859Upper[17];
// ISO/IEC 6937's characters for bytes 0xA1-0xFF (0xC0-0xCF are diacritic prefixes, never looked up).
extern const uint16_t kIso6937Upper[95];

// A diacritic prefix and the byte after it (prefix << 8 | byte) and the character they make.
struct DiacriticPair {
  uint16_t key;
  uint16_t value;
};
extern const DiacriticPair kDiacriticPairs[];
extern const int kDiacriticPairCount;

}  // namespace ozmo
