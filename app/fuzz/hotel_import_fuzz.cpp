// Fuzz target: the factory record's import from the USB stick (the stick's whole FacInfo file).
// The set takes the file only when it is a whole stored record of this store: the configuration
// header, exactly the record's size, the store word. Then the set's file and the record in memory
// hold exactly the stick's record and 0x20003D is posted; anything else posts 0x20003B and leaves
// the set's file and record as they were. The stick is always unmounted afterwards.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "APP_factory.h"
#include "factory_internal.h"
#include "hotel_fakes.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/usbstick.h"
#include "tvtest/fuzz_scratch.h"

namespace {

const uint8_t kStoreHeader[4] = {'C', 'F', 'G', 1};
constexpr size_t kStoredSize = sizeof kStoreHeader + APP_FAC_RECORD_SIZE;

// The set's own record before every import: the defaults with a hotel mark of its own.
std::vector<uint8_t> Baseline() {
  FacInfo info;
  std::memset(&info, 0, sizeof info);
  info.StoreWord = APP_FAC_STORE_WORD;
  info.Hotel.MaxVolume = 100;
  info.Hotel.StartVolume = 30;
  info.Hotel.initsource = 2;
  info.Hotel.SourceLock = 0x8A0;
  std::vector<uint8_t> file(kStoreHeader, kStoreHeader + sizeof kStoreHeader);
  file.resize(kStoredSize);
  APP_FAC_EncodeInfo(&info, file.data() + sizeof kStoreHeader);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static const std::string root = tvtest::FuzzScratch("hotel_import", true);
  static const std::vector<uint8_t> baseline = Baseline();
  static const bool ready = UsbStick_SimInsert() == 0;
  if (!ready) __builtin_trap();
  (void)root;
  const std::string set_file = plat::Path("/etc/arib/FacInfo");
  if (!plat::WriteFileAtomic(set_file, baseline.data(), baseline.size())) __builtin_trap();
  if (!tvtest::PutFile(std::string(UsbStick_SimMediumPath()) + "/FacInfo", data, size)) __builtin_trap();
  fac::ResetStore();
  FacInfo held;
  if (APP_FAC_DecodeInfo(baseline.data() + sizeof kStoreHeader, APP_FAC_RECORD_SIZE, &held) != 0) __builtin_trap();
  fac::Edit([&](FacInfo& info, uint8_t*) { info = held; });
  hotelfake::Reset();

  if (APP_FAC_HotelInfoCopy() != 0) __builtin_trap();

  const bool acceptable = size == kStoredSize && std::memcmp(data, kStoreHeader, sizeof kStoreHeader) == 0 &&
                          plat::LoadBe32(data + sizeof kStoreHeader) == APP_FAC_STORE_WORD;
  const std::vector<uint32_t> notice = {acceptable ? 0x20003Du : 0x20003Bu};
  if (hotelfake::S().notices != notice) __builtin_trap();
  std::vector<uint8_t> now;
  if (!plat::ReadWholeFile(set_file, now, 8192)) __builtin_trap();
  const std::vector<uint8_t> want = acceptable ? std::vector<uint8_t>(data, data + size) : baseline;
  // The stored form keeps padding bytes as zero: compare the decoded records, and the file whole
  // when nothing was taken.
  if (!acceptable && now != want) __builtin_trap();
  if (now.size() != kStoredSize) __builtin_trap();
  FacInfo from_file, expected, in_memory;
  if (APP_FAC_DecodeInfo(now.data() + 4, APP_FAC_RECORD_SIZE, &from_file) != 0) __builtin_trap();
  if (APP_FAC_DecodeInfo(want.data() + 4, APP_FAC_RECORD_SIZE, &expected) != 0) __builtin_trap();
  if (APP_FAC_GetInfo(&in_memory) != 0) __builtin_trap();
  uint8_t a[APP_FAC_RECORD_SIZE], b[APP_FAC_RECORD_SIZE], c[APP_FAC_RECORD_SIZE];
  APP_FAC_EncodeInfo(&from_file, a);
  APP_FAC_EncodeInfo(&expected, b);
  APP_FAC_EncodeInfo(&in_memory, c);
  if (std::memcmp(a, b, sizeof a) != 0 || std::memcmp(c, b, sizeof c) != 0) __builtin_trap();
  struct stat st;
  if (::lstat(plat::Path("/etc/usb").c_str(), &st) == 0) __builtin_trap();  // unmounted again
  return 0;
}
