// Fuzz target: the settings stores' restores from a damaged stored file. First byte: which store
// (0 user settings, 1 backlight, 2 factory); the rest is the whole stored file, store header
// included. A restore takes a record only when it is exactly the record's size and starts with the
// store word, and then holds exactly what the file says (padding aside); a refused file changes
// nothing. The factory store reads a whole record with a foreign store word too (its defaults then
// replace the fields that have one) but reports it refused.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "APP_config.h"
#include "APP_factory.h"
#include "config_internal.h"
#include "factory_internal.h"
#include "platform/bytes.h"
#include "tvtest/fuzz_scratch.h"

namespace {

const uint8_t kStoreHeader[4] = {'C', 'F', 'G', 1};

void PutFile(const std::string& path, const uint8_t* data, size_t size) {
  if (!tvtest::PutFile(path, data, size)) __builtin_trap();
}

// Whether the file holds a record the store must take.
bool Acceptable(const uint8_t* file, size_t size, size_t record_size, uint32_t word) {
  return size == sizeof kStoreHeader + record_size && std::memcmp(file, kStoreHeader, sizeof kStoreHeader) == 0 &&
         plat::LoadBe32(file + sizeof kStoreHeader) == word;
}

// The record the store holds, encoded, must equal the stored one wherever it is not padding
// (padding encodes as zero).
void CheckTaken(const uint8_t* encoded, const uint8_t* stored, size_t size) {
  for (size_t i = 0; i < size; i++)
    if (encoded[i] != stored[i] && encoded[i] != 0) __builtin_trap();
}

template <typename Record>
bool AllZero(const Record& r) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
  for (size_t i = 0; i < sizeof r; i++)
    if (p[i]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const std::string root = tvtest::FuzzScratch("settings_restore", true);
  static const bool folders = [] {
    const std::string etc = root + "/etc";
    return (::mkdir(etc.c_str(), 0755), ::mkdir((etc + "/arib").c_str(), 0755), true);
  }();
  (void)folders;
  // The board description the factory store reads (the run folder is the scratch folder).
  static const bool board = [] {
    const std::string misc = root + "/Misc";
    ::mkdir(misc.c_str(), 0755);
    const char text[] = "[Display]\nPanelType = 4\nLogoSelect = 0\n";
    PutFile(misc + "/system.cfg", reinterpret_cast<const uint8_t*>(text), sizeof text - 1);
    return ::chdir(root.c_str()) == 0;
  }();
  if (!board) __builtin_trap();
  const uint8_t* file = data + 1;
  const size_t file_size = size - 1;
  appcfg::ClearForTest();
  fac::ResetStore();
  switch (data[0] % 3) {
    case 0: {
      PutFile(root + APP_CFG_INFO_FILE, file, file_size);
      const bool taken = APP_CFG_RestoreInfo() == 0;
      if (taken != Acceptable(file, file_size, APP_CFG_INFO_SIZE, APP_CFG_INFO_WORD)) __builtin_trap();
      const APPInfo held = appcfg::InfoSnapshot();
      if (!taken) {
        if (!AllZero(held)) __builtin_trap();
        break;
      }
      uint8_t encoded[APP_CFG_INFO_SIZE];
      appcfg::EncodeInfo(held, encoded);
      CheckTaken(encoded, file + sizeof kStoreHeader, APP_CFG_INFO_SIZE);
      break;
    }
    case 2: {
      PutFile(root + "/etc/arib/FacInfo", file, file_size);
      const bool taken = APP_FAC_RestoreInfo() == 0;
      if (taken != Acceptable(file, file_size, APP_FAC_RECORD_SIZE, APP_FAC_STORE_WORD)) __builtin_trap();
      FacInfo held;
      APP_FAC_GetInfo(&held);
      const bool whole = file_size == sizeof kStoreHeader + APP_FAC_RECORD_SIZE &&
                         std::memcmp(file, kStoreHeader, sizeof kStoreHeader) == 0;
      if (!whole) {
        if (!AllZero(held)) __builtin_trap();
        break;
      }
      uint8_t encoded[APP_FAC_RECORD_SIZE];
      APP_FAC_EncodeInfo(&held, encoded);
      CheckTaken(encoded, file + sizeof kStoreHeader, APP_FAC_RECORD_SIZE);
      break;
    }
    default: {
      PutFile(root + APP_CFG_BACKLIGHT_FILE, file, file_size);
      const bool taken = Backlgith_CFG_RestoreInfo() == 0;
      if (taken != Acceptable(file, file_size, APP_CFG_BACKLIGHT_SIZE, APP_CFG_BACKLIGHT_WORD)) __builtin_trap();
      const APPBacklightInfo held = appcfg::BacklightSnapshot();
      if (!taken) {
        if (!AllZero(held)) __builtin_trap();
        break;
      }
      uint8_t encoded[APP_CFG_BACKLIGHT_SIZE];
      appcfg::EncodeBacklight(held, encoded);
      CheckTaken(encoded, file + sizeof kStoreHeader, APP_CFG_BACKLIGHT_SIZE);
      break;
    }
  }
  return 0;
}
