// Files with a CRC trailer (Arib_ComFileRead): the stored bytes a power cut may have cut short or
// a bad flash damaged, read back at the length the caller expects and at lengths around it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corv_base.h"
#include "platform/paths.h"
#include "tvtest/fuzz_scratch.h"

namespace {

const char kFile[] = "/stored.dat";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tvtest::FuzzScratch("comfilefuzz", true);
  if (!tvtest::PutFile(plat::Path(kFile), data, size)) return 0;
  const uint32_t natural = size >= 4 ? uint32_t(size - 4) : 0;
  for (uint32_t want : {natural, natural + 1, natural ? natural - 1 : 0, 1u, 64u}) {
    std::vector<uint8_t> buffer(want ? want : 1, 0xA5);
    uint32_t length = want;
    const int r = Arib_ComFileRead(buffer.data(), &length, kFile);
    if (length > want) __builtin_trap();                  // never more than asked for
    if (r == ARIB_SUCCESS && length != want) __builtin_trap();  // success reads all of it
  }
  return 0;
}
