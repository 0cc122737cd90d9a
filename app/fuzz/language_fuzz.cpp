// Fuzz target: any bytes converted as broadcast text, with and without a reset of the code sets; the
// result stays inside its buffer and is terminated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "APP_language.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int reset = data[0] & 1;
  const char* out = App_lang_converter(data + 1, static_cast<unsigned>(size - 1), reset);
  if (!out || strnlen(out, APP_LANG_BUFFER_SIZE) == APP_LANG_BUFFER_SIZE) std::abort();
  static char mine[APP_LANG_BUFFER_SIZE];
  std::memset(mine, 0, sizeof mine);
  const int n = App_lang_converter_with_return_buff(data + 1, static_cast<unsigned>(size - 1), mine, !reset);
  if (n < 0 || n >= APP_LANG_BUFFER_SIZE) std::abort();
  return 0;
}
