// The files the set reads back after a power cut or a bad flash can have damaged them: stored
// settings records (Corv_Util_ReadConfig and its length form) and the board description parsed
// by Corv_Util_ParamParser. The input is written to both files under a private root (TV_ROOT).
// The settings records are read into a buffer of a size the input picks, so the fuzzer tries
// every length against every stored size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Utility.h"
#include "platform/paths.h"
#include "tvtest/fuzz_scratch.h"

namespace {

const char kRecord[] = "/record";
const char kBoard[] = "/system.cfg";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tvtest::FuzzScratch("storedfuzz", true);
  if (!tvtest::PutFile(plat::Path(kRecord), data, size) || !tvtest::PutFile(plat::Path(kBoard), data, size)) return 0;

  // Settings records: into a buffer shorter than, equal to or longer than what is stored, of a
  // size the input's last two bytes pick (0 to 4095).
  const unsigned int want = size >= 2 ? ((unsigned(data[size - 2]) << 8 | data[size - 1]) & 0xFFF) : 0;
  {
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
