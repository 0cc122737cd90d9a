// Fuzz target: the factory record's import from the USB stick (APP_FAC_HotelInfoCopy with the
// record file on the stick). The input is the stick's file, whole. The import takes it only as
// the stored form of a record: the configuration header, exactly the record's size, the store word;
// then the set's file holds exactly those bytes and the record in memory what they say (padding
// aside), with notice 0x20003D. Anything else gives 0x20003B and leaves the set's file and record
// as they were. Either way the stick's file is left alone and the stick is unmounted.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "APP_factory.h"
#include "factory_internal.h"
#include "platform/bytes.h"
#include "platform/usbstick.h"
#include "tvtest/fuzz_scratch.h"

namespace hotelfuzz {
std::vector<uint32_t>& Notices();
}

namespace {

using Bytes = std::vector<uint8_t>;

const uint8_t kStoreHeader[4] = {'C', 'F', 'G', 1};
constexpr size_t kStoredSize = sizeof kStoreHeader + APP_FAC_RECORD_SIZE;
constexpr uint32_t kNotifyUsbFailed = 0x20003B;
constexpr uint32_t kNotifyUsbImported = 0x20003D;

Bytes ReadAll(const std::string& path) {
  Bytes bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

// The set's record before each import: the defaults of a panel-4 set in hotel mode.
FacInfo Baseline() {
  FacInfo info;
  std::memset(&info, 0, sizeof info);
  fac::ResetStore();
  APP_FAC_RestoreDefaultInfo();
  APP_FAC_GetInfo(&info);
  info.StoreWord = APP_FAC_STORE_WORD;
  info.Hotel.HotelMode = 1;
  return info;
}

// The record's padding: the bytes the encoding writes as 0 whatever the fields hold.
std::vector<bool> Padding() {
  const Bytes ones(APP_FAC_RECORD_SIZE, 0xFF);
  FacInfo info;
  if (APP_FAC_DecodeInfo(ones.data(), APP_FAC_RECORD_SIZE, &info) != 0) __builtin_trap();
  uint8_t encoded[APP_FAC_RECORD_SIZE];
  APP_FAC_EncodeInfo(&info, encoded);
  std::vector<bool> padding(APP_FAC_RECORD_SIZE);
  for (size_t i = 0; i < APP_FAC_RECORD_SIZE; i++) padding[i] = encoded[i] == 0;
  return padding;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static const std::string root = tvtest::FuzzScratch("hotel_import", true);
  static const bool folders = [] {
    const std::string etc = root + "/etc";
    ::mkdir(etc.c_str(), 0755);
    ::mkdir((etc + "/arib").c_str(), 0755);
    ::mkdir((etc + "/backup").c_str(), 0755);
    return UsbStick_SimInsert() == 0;
  }();
  if (!folders) __builtin_trap();
  static const FacInfo baseline = Baseline();
  static const std::vector<bool> padding = Padding();
  static const std::string set_file = root + "/etc/arib/FacInfo";
  const std::string stick_file = std::string(UsbStick_SimMediumPath()) + "/FacInfo";

  // The set as it stands: the baseline record in memory and in its file.
  fac::ResetStore();
  fac::Edit([](FacInfo& info, uint8_t*) { info = baseline; });
  if (APP_FAC_SaveInfo() != 0) __builtin_trap();
  const Bytes set_before = ReadAll(set_file);
  if (set_before.size() != kStoredSize) __builtin_trap();
  if (!tvtest::PutFile(stick_file, data, size)) __builtin_trap();
  hotelfuzz::Notices().clear();

  if (APP_FAC_HotelInfoCopy() != 0) __builtin_trap();

  const bool acceptable = size == kStoredSize && std::memcmp(data, kStoreHeader, sizeof kStoreHeader) == 0 &&
                          plat::LoadBe32(data + sizeof kStoreHeader) == APP_FAC_STORE_WORD;
  if (hotelfuzz::Notices() != std::vector<uint32_t>{acceptable ? kNotifyUsbImported : kNotifyUsbFailed}) __builtin_trap();
  if (UsbStick_IsMounted()) __builtin_trap();
  if (ReadAll(stick_file) != Bytes(data, data + size)) __builtin_trap();
  const Bytes expected = acceptable ? Bytes(data, data + size) : set_before;
  if (ReadAll(set_file) != expected) __builtin_trap();
  // The record in memory: the imported one (its padding as zeros), or the baseline unchanged.
  FacInfo held;
  if (APP_FAC_GetInfo(&held) != 0) __builtin_trap();
  uint8_t encoded[APP_FAC_RECORD_SIZE];
  APP_FAC_EncodeInfo(&held, encoded);
  const uint8_t* want = expected.data() + sizeof kStoreHeader;
  for (size_t i = 0; i < APP_FAC_RECORD_SIZE; i++) {
    if (encoded[i] != (padding[i] ? 0 : want[i])) __builtin_trap();
  }
  return 0;
}
