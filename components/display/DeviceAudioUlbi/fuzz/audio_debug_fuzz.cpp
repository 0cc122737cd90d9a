// The audio debug command entry over hostile words: every four bytes are one command word (big
// endian) for kdaudio_debug, on a clock whose sleeps pass at once. The output goes nowhere.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "audio_driver.h"
#include "platform/clock.h"
#include "zuno/zuno_obj_imp.h"

ZUNO_NO_MODULE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static plat::JumpingClock clock;
  static bool ready = [] {
    plat::SetClock(&clock);
    return freopen("/dev/null", "w", stdout) != nullptr;
  }();
  (void)ready;
  kdVexoAudMutexRequest();
  for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
    const uint32_t word = uint32_t(data[i]) << 24 | uint32_t(data[i + 1]) << 16 | uint32_t(data[i + 2]) << 8 | data[i + 3];
    kdaudio_debug(word);
  }
  kdVexoAudMutexRelease();
  kdAudioResetRecords();
  return 0;
}
