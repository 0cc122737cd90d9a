// Zero-terminated copies of names and texts that engine objects own (freed with delete[]).
#pragma once

#include <cstring>
#include <new>

namespace peloxx {

// A copy of `length` bytes of `text` with a terminator; null when out of memory.
inline char* CopyText(const char* text, size_t length) {
  char* copy = new (std::nothrow) char[length + 1];
  if (!copy) return nullptr;
  if (length) std::memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

inline char* CopyName(const char* name) { return name ? CopyText(name, std::strlen(name)) : CopyText("", 0); }

}  // namespace peloxx
