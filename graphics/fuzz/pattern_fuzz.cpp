// Fuzz target of pattern files (Corv_Ozmo_NewPatternFromFile): the first byte picks a mono pattern
// (bit 7) or the depth of a colour pattern (the byte itself), the rest is the file. A loaded
// pattern holds every word its kind needs, in a block of its own (the sanitizers see a read past
// it), and frees cleanly.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ozmo.h"
#include "tvtest/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mono = data[0] >> 7;
  const int bpp = data[0] & 0x7F;
  static const std::string file = tvtest::FuzzScratch("patternfuzz") + "/pattern.txt";
  if (!tvtest::PutFile(file, data + 1, size - 1)) return 0;

  const int id = Corv_Ozmo_NewPatternFromFile(mono, bpp, file.c_str());
  if (id < 0) return 0;
  const FillPattern* p = find_pattern(id);
  if (!p || p->mono != mono || p->bpp != bpp) __builtin_trap();
  const int words = mono ? 2 : 2 * bpp;
  // Every word the pattern registers take is there.
  volatile uint32_t sum = 0;
  for (int i = 0; i < words; i++) sum = sum + p->data[i];
  if (Corv_Ozmo_FreePattern(id) != 1) __builtin_trap();
  if (find_pattern(id)) __builtin_trap();
  return 0;
}
