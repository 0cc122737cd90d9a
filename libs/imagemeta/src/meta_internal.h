// What the parts of libimagemeta share besides the public header.
#pragma once

#include <cstdint>

#include "imagemeta/jpeg_meta.h"

namespace meta {

bool IsSofMarker(uint32_t type);
MarkerRow* MarkerRows();  // the 10 rows
void SetCurrentFileName(const char* path);

// Known tags: the 99 rows and the closing row.
constexpr int kTagRows = 99;
TagTableRow* TagRows();
// A tag's name over all 100 rows, or null.
const char* TagName(int tag);

// Prints a value as the tag list shows it; `trace` folds runs of control bytes into one "?".
void PrintValue(const uint8_t* value, int format, int byteCount, bool trace);

}  // namespace meta
