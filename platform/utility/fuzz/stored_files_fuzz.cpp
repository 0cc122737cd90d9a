// The files the set reads back after a power cut or a bad flash can have damaged them: stored
// settings records (Corv_Util_ReadConfig and its length form) and the board description parsed
// by Corv_Util_ParamParser. The input is written to both files under a private root (TV_ROOT).
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Utility.h"
#include "platform/paths.h"

namespace {

std::string g_root;

const char kRecord[] = "/record";
const char kBoard[] = "/system.cfg";

void RemoveRoot() {
  for (const char* name : {kRecord, kBoard}) std::remove((g_root + name).c_str());
  rmdir(g_root.c_str());
}

void MakeRoot() {
  if (!g_root.empty()) return;
  char dir[] = "/tmp/storedfuzz-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  g_root = dir;
  setenv("TV_ROOT", dir, 1);
  std::atexit(RemoveRoot);
}

bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MakeRoot();
  if (!WriteInput(plat::Path(kRecord), data, size) || !WriteInput(plat::Path(kBoard), data, size)) return 0;

  // Settings records: into buffers shorter than, equal to and longer than what is stored.
  for (unsigned int want : {0u, 4u, 64u, 4096u}) {
    std::vector<uint8_t> buffer(want + 1);
    unsigned int got = want;
    Corv_Util_ReadConfig(kRecord, buffer.data(), &got);
    got = want;
    Corv_Util_ReadConfigLength(kRecord, buffer.data(), &got);
    if (got > want) __builtin_trap();  // never more than the buffer holds
  }
  unsigned int length = 0;
  Corv_Util_ReadConfigLength(kRecord, nullptr, &length);

  // The board description, and the lookups the set makes of it.
  if (Corv_Util_ParamParser_Init(kBoard) == 0) {
    static const char* const kKeys[][2] = {{"Debug", "DbgServer"}, {"System", "Model"}, {"", ""}, {"A", "b"}};
    for (const auto& k : kKeys) {
      int value = 0;
      char text[16];
      Corv_Util_ParamParser_GetInt(k[0], k[1], &value);
      Corv_Util_ParamParser_GetString(k[0], k[1], text, sizeof text);
      Corv_Util_ParamParser_GetString(k[0], k[1], text, 1);
    }
    Corv_Util_ParamParser_Free();
  }
  return 0;
}
