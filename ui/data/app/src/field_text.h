// How the application data sets hand a text to the engine: the pointer, its length in bytes and
// its encoding (0 plain, 3 GB2312, 25 EUC-JP).
#pragma once

#include <cstring>

#include "pelo/types.h"

namespace peloapp {

inline const void* AnswerText(const char* text, unsigned int length, int encoding, unsigned int* bytes,
                              peloxx::TextEncoding* textEncoding) {
  if (bytes) *bytes = length;
  if (textEncoding) *textEncoding = peloxx::TextEncoding(encoding);
  return text;
}

// A terminated text by its own length.
inline const void* AnswerText(const char* text, int encoding, unsigned int* bytes, peloxx::TextEncoding* textEncoding) {
  return AnswerText(text, text ? static_cast<unsigned int>(std::strlen(text)) : 0, encoding, bytes, textEncoding);
}

}  // namespace peloapp
