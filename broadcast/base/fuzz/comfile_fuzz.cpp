// Files with a CRC trailer (Arib_ComFileRead): the stored bytes a power cut may have cut short or
// a bad flash damaged, read back at the length the caller expects and at lengths around it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "corv_base.h"
#include "platform/paths.h"

namespace {

const char kFile[] = "/stored.dat";
std::string g_root;

void RemoveRoot() {
  std::remove((g_root + kFile).c_str());
  rmdir(g_root.c_str());
}

void MakeRoot() {
  if (!g_root.empty()) return;
  char dir[] = "/tmp/comfilefuzz-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  g_root = dir;
  setenv("TV_ROOT", dir, 1);
  std::atexit(RemoveRoot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MakeRoot();
  FILE* f = std::fopen(plat::Path(kFile).c_str(), "wb");
  if (!f) return 0;
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return 0;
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
