// Fuzz target: the firmware-update store's restore from a damaged stored file (the whole file, store
// header included). The restore takes a record only when it is exactly the record's size and starts
// with the store word, and then holds exactly what the file says (padding aside, and the kernel
// version read back terminated within its field); a refused file changes nothing.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "APP_Burner.h"
#include "burner_internal.h"
#include "platform/bytes.h"
#include "tvtest/fuzz_scratch.h"

namespace {

const uint8_t kStoreHeader[4] = {'C', 'F', 'G', 1};
constexpr size_t kPaddingAt = 69;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static const std::string root = tvtest::FuzzScratch("burner_restore", true);
  static const bool folders = [] {
    const std::string etc = root + "/etc";
    return (::mkdir(etc.c_str(), 0755), ::mkdir((etc + "/arib").c_str(), 0755), true);
  }();
  (void)folders;
  if (!tvtest::PutFile(root + APP_BURNER_INFO_FILE, data, size)) __builtin_trap();
  burner::ResetStore();
  const bool taken = APP_Burner_RestoreInfo() == 0;
  const bool acceptable = size == sizeof kStoreHeader + APP_BURNER_RECORD_SIZE &&
                          std::memcmp(data, kStoreHeader, sizeof kStoreHeader) == 0 &&
                          plat::LoadBe32(data + sizeof kStoreHeader) == APP_BURNER_STORE_WORD;
  if (taken != acceptable) __builtin_trap();
  BurnerInfo held;
  if (APP_Burner_GetInfo(&held) != 0) __builtin_trap();
  uint8_t encoded[APP_BURNER_RECORD_SIZE];
  APP_Burner_EncodeInfo(&held, encoded);
  const uint8_t* stored = data + sizeof kStoreHeader;
  for (size_t i = 0; i < APP_BURNER_RECORD_SIZE; i++) {
    const uint8_t want = !taken ? 0 : i >= kPaddingAt ? 0 : stored[i];
    if (encoded[i] != want) __builtin_trap();
  }
  // The getters hand out what the record holds; the version always ends inside its buffer.
  const char* version = APP_Burner_GetKernalVersion();
  const size_t length = std::strlen(version);
  if (length > APP_BURNER_VERSION_SIZE || std::memcmp(version, held.KernalVersion, length) != 0) __builtin_trap();
  if (APP_Burner_GetSoftwaresize() != held.Softwaresize) __builtin_trap();
  return 0;
}
