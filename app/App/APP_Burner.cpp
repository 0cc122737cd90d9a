// The firmware update: the firmware-update store, and the kernel and microcontroller images that a
// software update leaves in ./UpdateImages, each compared with the running one and burned once, at a
// start in the service power-on mode (2). The store also carries the request to erase the EIT
// partition at the next start and the size of the downloaded software.
//
// Flash is written the one safe way (WriteBlocks): every erase block the range covers is erased and
// written whole, the bytes of a partly covered block kept, and read back; a device too small for the
// range is never touched. A request stays set whenever the flash or the image could not be used, so
// the next service start tries again.
#include "APP_Burner.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <mtd/mtd-user.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "APP_power.h"
#include "APP_system.h"
#include "InOut.h"
#include "Utility.h"
#include "app_trace.h"
#include "burner_internal.h"
#include "kshim/devcall.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "store_record.h"

namespace {

constexpr const char* kKernelImage = "./UpdateImages/mtd1";
constexpr const char* kKernelPartition = "/dev/mtd1";
constexpr const char* kMcuImage = "./UpdateImages/MCUUlbiD.002A.BIN";
constexpr const char* kSpiFlash = "/tmp/spi";
constexpr const char* kEitPartition = "/dev/mtd4";
constexpr uint32_t kEitPartitionSize = 0xA00000;
constexpr const char* kBoardDescription = "./Misc/system.cfg";
constexpr int32_t kServicePowerOnMode = 2;
constexpr uint32_t kMcuBlockSize = 0x10000;  // the microcontroller image block, at most the image
constexpr uint32_t kMcuSerialAt = 0xF000;    // serial number (big-endian), then its CRC-8
constexpr uint32_t kMcuDumpLowest = 0x20000;

std::mutex g_mutex;       // g_info, g_mcu_updated, the getters' buffers
std::mutex g_save_mutex;  // one save at a time, so the later record is the one stored
BurnerInfo g_info;
int g_writes = 0;
bool g_mcu_updated = false;
char g_kernel_version[APP_BURNER_VERSION_SIZE + 1];
char g_mcu_version[APP_VERSION_STRING_SIZE];

template <typename Field, typename Value>
int StoreAndSave(Field BurnerInfo::*field, Value value) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_info.*field = static_cast<Field>(value);
  }
  return APP_Burner_SaveInfo();
}

template <typename Field>
Field Get(Field BurnerInfo::*field) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_info.*field;
}

// ---------------------------------------------------------------- flash

// An open flash device with its geometry; closed at the end of the scope.
class FlashDevice {
 public:
  FlashDevice(const char* path, int flags) : fd_(DevOpen(path, flags)) {}
  ~FlashDevice() {
    if (fd_ >= 0) DevClose(fd_);
  }
  FlashDevice(const FlashDevice&) = delete;
  FlashDevice& operator=(const FlashDevice&) = delete;

  bool open() const { return fd_ >= 0; }
  bool ReadInfo() { return DevIoctl(fd_, MEMGETINFO, &info_) == 0 && info_.erasesize > 0 && info_.size > 0; }
  const mtd_info_user& info() const { return info_; }
  // Whole range inside the device.
  bool Holds(uint32_t offset, uint32_t len) const { return offset <= info_.size && len <= info_.size - offset; }

  bool ReadAll(uint8_t* buffer, uint32_t len, uint32_t offset) {
    while (len > 0) {
      const ssize_t n = DevPread(fd_, buffer, len, offset);
      if (n <= 0) return false;
      buffer += n;
      offset += static_cast<uint32_t>(n);
      len -= static_cast<uint32_t>(n);
    }
    return true;
  }
  bool WriteAll(const uint8_t* buffer, uint32_t len, uint32_t offset) {
    while (len > 0) {
      const ssize_t n = DevPwrite(fd_, buffer, len, offset);
      if (n <= 0) return false;
      buffer += n;
      offset += static_cast<uint32_t>(n);
      len -= static_cast<uint32_t>(n);
    }
    return true;
  }
  bool Erase(uint32_t start, uint32_t length) {
    erase_info_user erase = {start, length};
    return DevIoctl(fd_, MEMERASE, &erase) == 0;
  }

  // Writes `len` bytes at `offset` (inside the device): each erase block the range touches is
  // erased and written whole (the bytes of the block outside the range read first and kept), then
  // read back and compared.
  bool WriteBlocks(const uint8_t* data, uint32_t len, uint32_t offset) {
    const uint32_t block = info_.erasesize;
    std::vector<uint8_t> image(block), back(block);
    const uint32_t end = offset + len;
    for (uint32_t start = offset - offset % block; start < end; start += block) {
      const uint32_t from = start > offset ? start : offset;
      const uint32_t to = end < start + block ? end : start + block;
      if ((from > start || to < start + block) && !ReadAll(image.data(), block, start)) {
        APP_TRACE(-1, "read flash failed\n");
        return false;
      }
      std::memcpy(image.data() + (from - start), data + (from - offset), to - from);
      if (!Erase(start, block)) {
        APP_TRACE(-1, "MTD Erase failure at %x\n", start);
        return false;
      }
      if (!WriteAll(image.data(), block, start)) {
        APP_TRACE(-1, "write flash failed at %x\n", start);
        return false;
      }
      if (!ReadAll(back.data(), block, start) || back != image) {
        APP_TRACE(-1, "flash verify failed at %x\n", start);
        return false;
      }
    }
    return true;
  }

  // Erases the blocks holding the first `len` bytes and checks that they read erased.
  bool EraseBlocks(uint32_t len) {
    const uint32_t block = info_.erasesize;
    const uint32_t length = (len + block - 1) / block * block;
    if (!Erase(0, length)) {
      APP_TRACE(-1, "MTD Erase failure\n");
      return false;
    }
    std::vector<uint8_t> back(block);
    for (uint32_t start = 0; start < length; start += block) {
      if (!ReadAll(back.data(), block, start)) return false;
      for (uint8_t b : back)
        if (b != 0xFF) return false;
    }
    return true;
  }

 private:
  int fd_;
  mtd_info_user info_ = {};
};

// ---------------------------------------------------------------- images

// The size of an image file; false when there is none.
bool ImageSize(const char* path, uint64_t* size) {
  struct stat st;
  if (::stat(plat::Path(path).c_str(), &st) != 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

// Reads a whole image of at most `limit` bytes into `buffer` (sized `block` and filled with 0xFF
// when `block` is non-zero, else sized to the file): true, or false after the failure's log line.
bool ReadImage(const char* path, uint32_t limit, uint32_t block, std::vector<uint8_t>* buffer) {
  std::FILE* file = std::fopen(plat::Path(path).c_str(), "rbe");
  if (!file) {
    APP_TRACE(-1, "Open %s file failed!!\n", path);
    return false;
  }
  struct stat st;
  bool ok = ::fstat(fileno(file), &st) == 0;
  const uint64_t size = ok ? static_cast<uint64_t>(st.st_size) : 0;
  if (ok && size > limit) {
    APP_TRACE(-1, "%s holds %llu bytes, more than the %u that fit\n", path, static_cast<unsigned long long>(size),
              limit);
    ok = false;
  }
  if (ok) {
    buffer->assign(block ? block : size, 0xFF);
    if (size > 0 && std::fread(buffer->data(), 1, size, file) != size) {
      APP_TRACE(-1, "File I/O error on input file\n");
      ok = false;
    }
  }
  std::fclose(file);
  return ok;
}

// The size of a flash device, 0 when it cannot be asked.
uint32_t DeviceSize(const char* path) {
  FlashDevice device(path, O_RDONLY);
  return device.open() && device.ReadInfo() ? device.info().size : 0;
}

constexpr uint8_t kCrc8Polynomial = 0x07;

struct Crc8Table {
  uint8_t entry[256];
  constexpr Crc8Table() : entry() {
    for (int i = 0; i < 256; i++) {
      uint8_t crc = static_cast<uint8_t>(i);
      for (int bit = 0; bit < 8; bit++)
        crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ kCrc8Polynomial : crc << 1);
      entry[i] = crc;
    }
  }
};
constexpr Crc8Table kCrc8;

// What each image check starts with: its request, the service power-on mode, the image file.
struct ImageCheck {
  uint8_t BurnerInfo::*request;
  const char* what;  // "kernal", "mcu"
  const char* image;
};
constexpr ImageCheck kKernelCheck = {&BurnerInfo::KernalVersionCheck, "kernal", kKernelImage};
constexpr ImageCheck kMcuCheck = {&BurnerInfo::MCUVersionCheck, "mcu", kMcuImage};

// True when the image is to be checked now, with its size. A missing image clears the request; at
// a start in another power-on mode the request waits.
bool ImageDue(const ImageCheck& check, uint64_t* image_size) {
  if (!Get(check.request)) return false;
  if (APP_SYS_GetPowerOnMode() != kServicePowerOnMode) {
    APP_TRACE(1, "Check %s updating only under EPG serive mode\n", check.what);
    return false;
  }
  if (!ImageSize(check.image, image_size)) {
    APP_TRACE(1, "%s file is not exist!!\n", check.image);
    StoreAndSave(check.request, 0);
    return false;
  }
  return true;
}

}  // namespace

namespace burner {

void ResetStore() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::memset(&g_info, 0, sizeof g_info);
  g_writes = 0;
  g_mcu_updated = false;
}

}  // namespace burner

extern "C" {

// ---------------------------------------------------------------- stored form

void APP_Burner_EncodeInfo(const BurnerInfo* info, uint8_t out[APP_BURNER_RECORD_SIZE]) {
  plat::ByteWriter w(out, APP_BURNER_RECORD_SIZE);
  w.U32(info->StoreWord);
  w.U8(info->MCUVersionCheck);
  w.U8(info->KernalVersionCheck);
  w.Bytes(info->KernalVersion, sizeof info->KernalVersion);
  w.U32(info->Reserved);
  w.U32(info->MCUSerialNumber);
  w.U32(info->Softwaresize);
  w.U8(info->ClearEITFlag);
  w.Fill(0, 3);
}

int APP_Burner_DecodeInfo(const uint8_t* bytes, unsigned int size, BurnerInfo* out) {
  if (!bytes || !out || size != APP_BURNER_RECORD_SIZE) return -1;
  plat::ByteReader r(bytes, size);
  BurnerInfo b;
  std::memset(&b, 0, sizeof b);
  b.StoreWord = r.U32();
  b.MCUVersionCheck = r.U8();
  b.KernalVersionCheck = r.U8();
  r.Copy(b.KernalVersion, sizeof b.KernalVersion);
  b.Reserved = r.U32();
  b.MCUSerialNumber = r.U32();
  b.Softwaresize = r.U32();
  b.ClearEITFlag = r.U8();
  if (!r.ok()) return -1;
  *out = b;
  return 0;
}

int APP_Burner_GetInfo(BurnerInfo* out) {
  if (!out) return -1;
  std::lock_guard<std::mutex> lock(g_mutex);
  *out = g_info;
  return 0;
}

// ---------------------------------------------------------------- store

int APP_Burner_RestoreInfo(void) {
  uint8_t bytes[APP_BURNER_RECORD_SIZE + 1];
  BurnerInfo stored;
  if (!appstore::ReadRecord(APP_BURNER_INFO_FILE, bytes, APP_BURNER_RECORD_SIZE) ||
      APP_Burner_DecodeInfo(bytes, APP_BURNER_RECORD_SIZE, &stored) != 0 ||
      stored.StoreWord != APP_BURNER_STORE_WORD)
    return -1;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_info = stored;
  }
  APP_TRACE(1, "Use Saved Burner Info\n");
  return 0;
}

int APP_Burner_SaveInfo(void) {
  std::lock_guard<std::mutex> save_lock(g_save_mutex);
  uint8_t bytes[APP_BURNER_RECORD_SIZE];
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_info.StoreWord = APP_BURNER_STORE_WORD;
    APP_Burner_EncodeInfo(&g_info, bytes);
  }
  return appstore::SaveRecord(APP_BURNER_INFO_FILE, bytes, sizeof bytes, &g_writes, 1);
}

int APP_Burner_RestoreDefaultInfo(void) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::memset(&g_info, 0, sizeof g_info);
  }
  return APP_Burner_SaveInfo();
}

int APP_Burber_EnableKernalVersionCheck(uint8_t on) { return StoreAndSave(&BurnerInfo::KernalVersionCheck, on); }
int APP_Burber_EnableMCUVersionCheck(uint8_t on) { return StoreAndSave(&BurnerInfo::MCUVersionCheck, on); }
int APP_Burber_SetClearEITFlag(uint8_t on) { return StoreAndSave(&BurnerInfo::ClearEITFlag, on); }
int APP_Burber_SaveSoftwaresize(uint32_t size) { return StoreAndSave(&BurnerInfo::Softwaresize, size); }
uint8_t APP_Burner_GetKernalVersionCheckFlag(void) { return Get(&BurnerInfo::KernalVersionCheck); }
uint8_t APP_Burner_GetMCUVersionCheckFlag(void) { return Get(&BurnerInfo::MCUVersionCheck); }
uint8_t APP_Burner_GetClearEITFlag(void) { return Get(&BurnerInfo::ClearEITFlag); }
uint32_t APP_Burner_GetSoftwaresize(void) { return Get(&BurnerInfo::Softwaresize); }

const char* APP_Burner_GetKernalVersion(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::memcpy(g_kernel_version, g_info.KernalVersion, APP_BURNER_VERSION_SIZE);
  g_kernel_version[APP_BURNER_VERSION_SIZE] = '\0';
  return g_kernel_version;
}

int APP_Burner_MCUIsUpdated(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_mcu_updated ? 1 : 0;
}

const char* APP_Burner_GetMCUVersion(void) {
  char version[APP_VERSION_STRING_SIZE] = "";
  const bool found = Corv_Util_ParamParser_Init(kBoardDescription) == 0 &&
                     Corv_Util_ParamParser_GetString("Revision", "MCU", version, sizeof version);
  Corv_Util_ParamParser_Free();
  if (!found) {
    APP_TRACE(-1, "Get MCUSN failed!!\n");
    std::snprintf(version, sizeof version, "Invalid");
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  std::memcpy(g_mcu_version, version, sizeof g_mcu_version);
  return g_mcu_version;
}

void APP_Burner_BGService(void) {}

uint8_t APP_Burner_CRC8(const uint8_t* data, uint8_t len) {
  uint8_t crc = 0;
  for (uint8_t i = 0; data && i < len; i++) crc = kCrc8.entry[crc ^ data[i]];
  return crc;
}

// ---------------------------------------------------------------- flash

int APP_Burner_BurnNand(const char* path, const uint8_t* buffer, uint32_t len) {
  APP_TRACE(1, "Start to burn %s[%u]!!\n", path ? path : "", len);
  if (!path || !buffer || len == 0) {
    APP_TRACE(-1, "Invalid buffer!\n");
    return -1;
  }
  FlashDevice device(path, O_RDWR);
  if (!device.open()) {
    APP_TRACE(-1, "open device to burn fail!\n");
    return -1;
  }
  if (!device.ReadInfo()) {
    APP_TRACE(-1, "Fill MTD info failed\n");
    return -1;
  }
  if (!device.Holds(0, len)) {
    APP_TRACE(-1, "Device capability[%u] is not enough for %u!\n", device.info().size, len);
    return -1;
  }
  if (!device.WriteBlocks(buffer, len, 0)) {
    APP_TRACE(-1, "burning fail![%u]\n", len);
    return -1;
  }
  sync();
  APP_TRACE(1, "Burn success[%u]!!\n", len);
  return 0;
}

int APP_Burner_EraseNandDevice(const char* path, uint32_t len) {
  int result = -1;
  FlashDevice device(path ? path : "", O_RDWR);
  if (!device.open() || !device.ReadInfo()) {
    APP_TRACE(-1, "open device to burn fail!\n");
  } else if (len == 0 || !device.Holds(0, len)) {
    APP_TRACE(-1, "Device capability[%u] is not enough for %u!\n", device.info().size, len);
  } else if (device.EraseBlocks(len)) {
    sync();
    result = 0;
  }
  APP_TRACE(1, "Erase %s return = %d!!\n", path ? path : "", result);
  return result;
}

int APP_Burner_AccessSPI(const char* path, uint8_t* buffer, uint32_t len, uint32_t offset, int write) {
  if (!path || !buffer) return -1;
  FlashDevice device(path, O_RDWR);
  if (!device.open()) {
    APP_TRACE(-1, "open flash failed %s\n", path);
    return -1;
  }
  if (!device.ReadInfo()) {
    APP_TRACE(-1, "Fill MTD info failed\n");
    return -1;
  }
  if (device.info().oobsize > 0) {
    APP_TRACE(-1, "it's not a nor flash\n");
    return -1;
  }
  if (!device.Holds(offset, len)) {
    APP_TRACE(-1, "Device capability[%u] is not enough for %u at %x!\n", device.info().size, len, offset);
    return -1;
  }
  if (!write) {
    if (!device.ReadAll(buffer, len, offset)) {
      APP_TRACE(-1, "read flash failed\n");
      return -1;
    }
    return 0;
  }
  if (!device.WriteBlocks(buffer, len, offset)) return -1;
  sync();
  return 0;
}

int APP_Burner_ReadMCUImage(uint32_t address) {
  APP_TRACE(1, "StartAddr=%x\n", address);
  if (address < kMcuDumpLowest) {
    APP_TRACE(-1, "Start address must be more than 128K!!\n");
    return -1;
  }
  std::vector<uint8_t> block(kMcuBlockSize, 0xFF);
  if (APP_Burner_AccessSPI(kSpiFlash, block.data(), kMcuBlockSize, address, 0) != 0) {
    APP_TRACE(-1, "Failed to read flash\n");
    return -1;
  }
  char name[32];
  std::snprintf(name, sizeof name, "/etc/MCURead_%05x", address);
  if (!plat::WriteFileAtomic(plat::Path(name), block.data(), block.size(), 0644)) {
    APP_TRACE(-1, "Write file failed[%d]\n", 0);
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------- start-up

int APP_Burner_Init(void) {
  if (APP_Burner_RestoreInfo() != 0) APP_Burner_RestoreDefaultInfo();
  if (APP_Burner_GetClearEITFlag()) {
    if (APP_Burner_EraseNandDevice(kEitPartition, kEitPartitionSize) == 0) {
      std::printf("\n\r!!!!!!!!!!! Cleaned!!!!!!!!!!!!\n\r");
      std::printf("\n\r!!!!!!!!!!! Cleaned!!!!!!!!!!!!\n\r");
      APP_Burber_SetClearEITFlag(0);
    }
  }
  return 0;
}

int APP_Burner_CheckKernalImageUpdate(void) {
  uint64_t image_size = 0;
  if (!ImageDue(kKernelCheck, &image_size)) return -1;
  const char* fresh = APP_SYS_GetKernelVersion();
  const std::string old = APP_Burner_GetKernalVersion();
  APP_TRACE(1, "New version is %s\n", fresh);
  APP_TRACE(1, "Old version is %s\n", old.c_str());
  if (old == fresh) {
    APP_TRACE(1, "The version is same!\n");
    APP_Burber_EnableKernalVersionCheck(0);
    return -1;
  }
  // An image larger than the partition is never burned: the request goes, as for a missing image.
  // The partition's size is asked before anything is read.
  const uint32_t partition = DeviceSize(kKernelPartition);
  if (partition == 0) {
    APP_TRACE(-1, "open device to burn fail!\n");
    return -1;
  }
  if (image_size > partition) {
    APP_TRACE(-1, "%s holds %llu bytes, more than the %u of %s\n", kKernelImage,
              static_cast<unsigned long long>(image_size), partition, kKernelPartition);
    APP_Burber_EnableKernalVersionCheck(0);
    return -1;
  }
  std::vector<uint8_t> image;
  if (!ReadImage(kKernelImage, partition, 0, &image)) return -1;
  if (APP_Burner_BurnNand(kKernelPartition, image.data(), static_cast<uint32_t>(image.size())) == 0) {
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_info.KernalVersionCheck = 0;
      std::memset(g_info.KernalVersion, 0, sizeof g_info.KernalVersion);
      std::snprintf(g_info.KernalVersion, sizeof g_info.KernalVersion, "%s", fresh);
    }
    APP_Burner_SaveInfo();
  }
  return 0;
}

int APP_Burner_CheckMCUImageUpdate(void) {
  uint64_t image_size = 0;
  if (!ImageDue(kMcuCheck, &image_size)) return -1;
  {
    FlashDevice probe(kSpiFlash, O_RDWR);
    if (!probe.open()) {
      APP_TRACE(-1, "open flash failed %s, maybe the kernal doesn't support the feature!!\n", kSpiFlash);
      return -1;
    }
  }
  const std::string fresh = APP_Burner_GetMCUVersion();
  const char* old = APP_SYS_GetMCUVersion();
  if (fresh == old) {
    APP_TRACE(1, "The version is same!\n");
    APP_Burber_EnableMCUVersionCheck(0);
    return -1;
  }
  // An image over the block is never written: the request goes, as for a missing image.
  if (image_size > kMcuBlockSize) {
    APP_TRACE(-1, "%s holds %llu bytes, more than the %u of the image block\n", kMcuImage,
              static_cast<unsigned long long>(image_size), kMcuBlockSize);
    APP_Burber_EnableMCUVersionCheck(0);
    return -1;
  }
  uint32_t image_info[2] = {0, 0};  // flash address, serial number
  if (InOut_Ioctl(IOCTL_MCU_GET_IMAGE_UPDATE_ADDR, image_info) != 0) {
    APP_TRACE(-1, "Get Image Addr failed!!\n");
    APP_Burber_EnableMCUVersionCheck(0);
    return -1;
  }
  const uint32_t serial = image_info[1] == 0xFFFFFFFFu ? 0 : image_info[1] + 1;
  std::vector<uint8_t> block;
  if (!ReadImage(kMcuImage, kMcuBlockSize, kMcuBlockSize, &block)) return -1;
  plat::ByteWriter(block.data() + kMcuSerialAt, 4).U32(serial);
  block[kMcuSerialAt + 4] = APP_Burner_CRC8(block.data() + kMcuSerialAt, 4);
  APP_TRACE(1, "ImageInfo.StartAddr:%x, SerialNumber:%u\n", image_info[0], serial);
  const int written = APP_Burner_AccessSPI(kSpiFlash, block.data(), kMcuBlockSize, image_info[0], 1);
  if (written == 0) {
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_info.MCUSerialNumber = serial;
      g_info.MCUVersionCheck = 0;
      g_mcu_updated = true;
    }
    APP_Burner_SaveInfo();
    APP_TRACE(1, "Update MCU image success, the new version is %u!!\n", serial);
  }
  return written;
}

}  // extern "C"
