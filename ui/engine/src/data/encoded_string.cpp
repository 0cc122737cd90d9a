// Fixed-capacity text buffers of the data sets.
#include <cstdint>
#include <cstring>
#include <new>

#include "pelo/data.h"

namespace peloxx {

// A text buffer that keeps its capacity for life and stores either 16-bit units or single bytes,
// depending on the encoding last set. Capacity and length count characters, while Set and Get
// exchange byte counts. Text that is too long is cut, and writes beyond the capacity are ignored.
// With zero capacity or a failed allocation the buffer stays null, and the methods then act as on
// an empty text.
EncodedString::EncodedString(unsigned int capacity, TextEncoding encoding) : encoding_(encoding) {
  if (capacity == 0) return;
  // Room for capacity 16-bit units whatever the encoding, so Set may switch to encoding 1.
  characters_ = new (std::nothrow) unsigned char[size_t(capacity) * 2]();
  if (characters_) capacity_ = capacity;
}

EncodedString::~EncodedString() { delete[] characters_; }

void EncodedString::Set(const void* data, unsigned int bytes, TextEncoding encoding) {
  encoding_ = encoding;
  if (!characters_) {
    length_ = 0;
    return;
  }
  const size_t unit = encoding == TextEncodingUnicode ? 2 : 1;
  // An odd last byte of 16-bit text is dropped: 5 bytes give 2 units.
  unsigned int n = bytes / unit;
  if (n > capacity_) n = capacity_;
  if (!data) n = 0;
  if (n) std::memcpy(characters_, data, n * unit);
  // Clears the rest of the capacity, so nothing of a longer earlier text remains.
  std::memset(characters_ + n * unit, 0, (size_t(capacity_) - n) * unit);
  length_ = n;
}

const void* EncodedString::Get(unsigned int* bytes, TextEncoding* encoding) const {
  if (bytes) *bytes = encoding_ == TextEncodingUnicode ? length_ * 2 : length_;
  if (encoding) *encoding = encoding_;
  // Points into the buffer itself, so later writes show through it and it ends with this object.
  return characters_;
}

void EncodedString::SetChar(unsigned int index, unsigned short ch) {
  if (index >= capacity_ || !characters_) return;
  const bool wide = encoding_ == TextEncodingUnicode;
  // Writing past the end fills the gap with zeros: length 2 and index 4 give length 5, with
  // positions 2 and 3 zero.
  while (length_ <= index) {
    if (wide) {
      const uint16_t zero = 0;
      std::memcpy(characters_ + size_t(length_) * 2, &zero, 2);
    } else {
      characters_[length_] = 0;
    }
    length_++;
  }
  if (wide) {
    const uint16_t value = ch;
    // Copying through memcpy avoids treating the byte buffer as an array of 16-bit objects.
    std::memcpy(characters_ + size_t(index) * 2, &value, 2);
  } else {
    // Single-byte encodings keep only the low 8 bits of the character.
    characters_[index] = static_cast<unsigned char>(ch);
  }
}

unsigned short EncodedString::GetChar(unsigned int index) const {
  if (index >= length_ || !characters_) return 0;
  if (encoding_ == TextEncodingUnicode) {
    uint16_t value;
    std::memcpy(&value, characters_ + size_t(index) * 2, 2);
    return value;
  }
  // Bytes widen as signed 8-bit values: 0x80 to 0xFF read as 0xFF80 to 0xFFFF.
  return static_cast<unsigned short>(static_cast<int>(static_cast<signed char>(characters_[index])));
}

}  // namespace peloxx
