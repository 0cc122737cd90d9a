// The settings store: one file per settings record under /etc/arib (its kind word, then the record
// as its table encodes it), a dirty mask written in batches, the user reset, and the factory
// defaults file ./Misc/vdl_dft.bin.
//
// One recursive lock covers the work buffer, the dirty mask, saves, restores and the user reset, so
// the background service, the power path and the menus never share the buffer at one moment. A
// write that fails keeps its dirty bit: the next pass tries again.
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "vdl_internal.h"

namespace {

const char kSource[] = "Src/VDL_Config";
const char kDefaultsFile[] = "./Misc/vdl_dft.bin";
const char kTag[] = "VDL";
const uint32_t kInitialBuffer = 4096;

struct VDLCfgItem {
  uint32_t Id;
  uint32_t Magic;
  const char* FileName;
  VDL_RESULT (*SetDefault)(uint32_t, uint32_t, uint32_t);
  VDL_RESULT (*LoadData)(const uint8_t*, uint32_t);
  VDL_RESULT (*SaveData)(uint8_t*, uint32_t*);
  VDL_RESULT (*GetSize)(uint32_t*);
};

constexpr uint32_t kArrayCount = 8;

std::recursive_mutex store_mutex;
VDLCfgItem items[kArrayCount];
uint32_t ArrayCount = 0;
uint8_t* InfoBuf = nullptr;
uint32_t InfoBufSize = 0;
std::atomic<uint32_t> dirty_mask{0};
uint8_t* DefaultInfoBuf = nullptr;

VDLCfgItem FromHead(uint32_t id, uint32_t magic, const char* file, const VDLCfgHead& head) {
  return {id, magic, file, head.SetDefault, head.LoadData, head.SaveData, head.GetSize};
}

// The file of each record, by Id.
const char* const kFiles[kArrayCount] = {
    "/etc/arib/VDL_VideoPM",   "/etc/arib/VDL_SM",          "/etc/arib/VDL_VideoMisc",
    "/etc/arib/VDL_AudioMode", "/etc/arib/VDL_TunerSetting", "/etc/arib/VDL_AudioMisc",
    "/etc/arib/VDL_VideoMinMax", "/etc/arib/VDL_WhiteBalanceSetting",
};

// Copies the tables' record slots as they are now.
void BuildTable() {
  items[0] = FromHead(0, 0x98129812u, kFiles[0], VDLVideoPM.Head);
  items[1] = FromHead(1, 0x34566543u, kFiles[1], VDLVideoSM.Head);
  items[2] = FromHead(2, 0x45455656u, kFiles[2], VDLVideoMisc.Head);
  items[3] = FromHead(3, 0x43214321u, kFiles[3], VDLAudioMode.Head);
  items[4] = {4, 0x12341234u, kFiles[4], VDLTunerExt.SetDefault, VDLTunerExt.LoadData,
              VDLTunerExt.SaveData, VDLTunerExt.GetSize};
  items[5] = FromHead(5, 0x56785678u, kFiles[5], VDLAudioMisc.Head);
  items[6] = FromHead(6, 0x98788767u, kFiles[6], VDLVideoMinMax.Head);
  items[7] = FromHead(7, 0x00123445u, kFiles[7], VDLVideoWB.Head);
  ArrayCount = kArrayCount;
  VDL_LOG(VDL_TRACE_DISPLAY, 3, kSource, "ArrayCount=%d\n", static_cast<int>(ArrayCount));
}

void ReleaseBuffer() {
  Corv_Util_Free(InfoBuf);
  InfoBuf = nullptr;
  InfoBufSize = 0;
}

// A buffer of `size` bytes in place of the old one; false (and no buffer) when none can be had.
bool TakeBuffer(uint32_t size) {
  ReleaseBuffer();
  InfoBuf = static_cast<uint8_t*>(Corv_Util_Malloc(kTag, size, __FILE__, __LINE__));
  if (!InfoBuf) return false;
  InfoBufSize = size;
  return true;
}

// Grows the buffer to hold `needed` bytes: the size rounded down to 256, plus 256.
bool GrowBuffer(uint32_t needed) { return TakeBuffer((needed & ~255u) + 256u); }

// The stored record's length (kind word included), -1 when there is none.
int32_t StoredSize(const char* path) {
  unsigned int size = 0;
  if (Corv_Util_ReadConfigLength(path, nullptr, &size) != 0) return -1;
  return static_cast<int32_t>(size);
}

// Logs a record's size (-1: no file; kept in `stored` when asked) and grows the buffer for it;
// false when no buffer could be had.
bool PrepareFor(const VDLCfgItem& item, const char* message, int32_t* stored = nullptr) {
  const int32_t size = StoredSize(item.FileName);
  if (stored) *stored = size;
  VDL_LOG(VDL_TRACE_DISPLAY, 3, kSource, "ConfigName:%s Size:%d\n", item.FileName, static_cast<int>(size));
  if (static_cast<int32_t>(InfoBufSize) < size) {
    const bool ok = GrowBuffer(static_cast<uint32_t>(size));
    VDL_LOG(VDL_TRACE_DISPLAY, 3, kSource, message, static_cast<int>(InfoBufSize));
    if (!ok) {
      VDL_ASSERT_TEXT("VDL_CFG", "InfoBuf != ((void *)0)");
      return false;
    }
  }
  return true;
}

const char kMissing[] = "missing";

// Why a stored record of `stored` bytes (-1: no file) was not taken, or null when it was read.
const char* RestoreOneFrom(const VDLCfgItem& item, int32_t stored) {
  unsigned int length = InfoBufSize;
  if (stored < 0) return kMissing;
  if (Corv_Util_ReadConfigLength(item.FileName, InfoBuf, &length) != 0) return "unreadable";
  if (length < 4 || plat::LoadBe32(InfoBuf) != item.Magic) return "not a record of this kind";
  if (item.LoadData(InfoBuf + 4, length - 4) != VDL_OK) return "refused by its record";
  return nullptr;
}

// Loads one record, else installs its defaults. A record taken from its defaults is marked
// changed, so the next save writes it and the next start reads back what this one used; a record
// without a loader (the tuner settings) has nothing stored and nothing to say. A missing file is
// the first start's normal state and is told at level 1; a file that is there and not taken is
// a failure and says why.
void RestoreOne(const VDLCfgItem& item, int32_t stored) {
  if (!item.LoadData) {
    if (item.SetDefault) item.SetDefault(0, 0, 0);
    return;
  }
  const char* why = RestoreOneFrom(item, stored);
  if (!why) return;
  if (why == kMissing) {
    VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "No setting stored in %s yet: defaults taken\n", item.FileName);
  } else {
    VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "Failed to read setting from %s (%s): defaults taken\n", item.FileName, why);
  }
  if (item.SetDefault) item.SetDefault(0, 0, 0);
  if (item.SaveData) dirty_mask.fetch_or(1u << item.Id);
}

}  // namespace

extern "C" {

void VDL_CFG_Init(void) {
  std::lock_guard<std::recursive_mutex> lock(store_mutex);
  BuildTable();
  TakeBuffer(kInitialBuffer);
}

VDL_RESULT VDL_CFG_RestoreAllInfo(void) {
  std::lock_guard<std::recursive_mutex> lock(store_mutex);
  if (ArrayCount == 0) BuildTable();
  for (uint32_t i = 0; i < ArrayCount; i++) {
    if (!InfoBuf && !TakeBuffer(kInitialBuffer)) {
      VDL_ASSERT_TEXT("VDL_CFG_RestoreAllInfo", "InfoBuf != ((void *)0)");
      return VDL_FAILED;
    }
    int32_t stored = -1;
    if (!PrepareFor(items[i], "Allocate memory for reading config data, size:%d\n", &stored)) return VDL_FAILED;
    RestoreOne(items[i], stored);
  }
  return VDL_OK;
}

VDL_RESULT VDL_CFG_SaveAllInfo(void) {
  std::lock_guard<std::recursive_mutex> lock(store_mutex);
  for (uint32_t i = 0; i < ArrayCount; i++) {
    const VDLCfgItem& item = items[i];
    if (!(dirty_mask.load() & (1u << item.Id))) continue;
    VDL_LOG(VDL_TRACE_DISPLAY, 5, kSource, "Match Id:%d\n", static_cast<int>(item.Id));
    // A record without an encoder has nothing to write (the tuner settings): writing the work
    // buffer's leftovers in its place would store bytes nobody chose.
    if (!item.SaveData) {
      dirty_mask.fetch_and(~(1u << item.Id));
      continue;
    }
    uint32_t size = 0;
    if (item.GetSize) item.GetSize(&size);
    if (!InfoBuf || InfoBufSize - 4 < size) {
      const bool ok = GrowBuffer(size);
      VDL_LOG(VDL_TRACE_DISPLAY, 3, kSource, "Allocate memory for writing config data, size:%d\n",
              static_cast<int>(InfoBufSize));
      if (!ok) {
        VDL_ASSERT_TEXT("VDL_CFG_SaveAllInfo", "InfoBuf != ((void *)0)");
        return VDL_FAILED;
      }
    }
    plat::ByteWriter(InfoBuf, 4).U32(item.Magic);
    uint32_t length = InfoBufSize - 4;
    item.SaveData(InfoBuf + 4, &length);
    if (length > InfoBufSize - 4) length = InfoBufSize - 4;
    if (Corv_Util_WriteConfig(item.FileName, InfoBuf, length + 4) == 0) {
      dirty_mask.fetch_and(~(1u << item.Id));
    } else {
      VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "Failed to write setting to %s\n", item.FileName);
    }
  }
  return VDL_OK;
}

VDL_RESULT VDL_CFG_SaveSingleInfo(uint32_t id) {
  if (id >= 32) return VDL_BAD_PARAMETER;
  std::lock_guard<std::recursive_mutex> lock(store_mutex);
  dirty_mask.fetch_or(1u << id);
  return VDL_OK;
}

VDL_RESULT VDL_CFG_RestoreUserInfoDefault(void) {
  std::lock_guard<std::recursive_mutex> lock(store_mutex);
  BuildTable();
  if (!TakeBuffer(kInitialBuffer)) {
    VDL_ASSERT_TEXT("VDL_CFG_RestoreUserInfoDefault", "InfoBuf != ((void *)0)");
    return VDL_FAILED;
  }
  auto reset = [](const VDLCfgItem& item) {
    if (!PrepareFor(item, "Allocate memory for reading config data, size:%d\n")) return false;
    if (item.SetDefault) item.SetDefault(1, 0, 0);
    VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "VDL_CFG_RestoreUserInfo to _SET_DFT_ALL_ %s\n", item.FileName);
    return true;
  };
  for (uint32_t i = 0; i <= 3; i++) {
    if (!reset(items[i])) return VDL_FAILED;
  }
  if (VDLVideoPM.Head.Init) VDLVideoPM.Head.Init(nullptr);
  if (VDLVideoPM.Slot[15 - 5]) VDLVideoPM.Slot[15 - 5](0, 1, 0, 0, 0);
  if (VDLAudioMode.ApplySetting) VDLAudioMode.ApplySetting();
  if (VDLVideoSM.Slot[8 - 5]) VDLVideoSM.Slot[8 - 5](0, 0, 0, 0, 0);
  if (VDLVideoMisc.Slot[15 - 5]) VDLVideoMisc.Slot[15 - 5](0, 0, 0, 0, 0);
  if (VDLVideoMisc.Slot[13 - 5]) VDLVideoMisc.Slot[13 - 5](1, 0, 0, 0, 0);
  if (!reset(items[5])) return VDL_FAILED;
  if (VDLAudioMisc.ApplySetting) VDLAudioMisc.ApplySetting(1);
  for (uint32_t id : {0u, 1u, 2u, 3u, 5u}) dirty_mask.fetch_or(1u << id);
  return VDL_OK;
}

void* VDL_CFG_GetDftSettingBuf(uint32_t, uint32_t, uint32_t) {
  std::lock_guard<std::recursive_mutex> lock(store_mutex);
  if (DefaultInfoBuf) return DefaultInfoBuf;
  std::vector<uint8_t> file;
  if (!plat::ReadWholeFile(plat::Path(kDefaultsFile), file)) {
    VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "Error in open vdl_dft.bin\n");
    VDL_ASSERT_TEXT("VDL_CFG_GetDftSettingBuf", "!\"Error in opening file vdl_dft.bin\"");
    return nullptr;
  }
  uint8_t* buffer = static_cast<uint8_t*>(Corv_Util_Malloc(kTag, file.size() ? file.size() : 1, __FILE__, __LINE__));
  if (!buffer) {
    VDL_ASSERT_TEXT("VDL_CFG_GetDftSettingBuf", "DefaultInfoBuf != NULL");
    VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "No memory\n");
    return nullptr;
  }
  if (!file.empty()) std::memcpy(buffer, file.data(), file.size());
  // The lookups read only inside a registered buffer; a malformed file is refused here.
  if (Corv_Util_DM_Register(buffer, static_cast<unsigned int>(file.size())) != 0) {
    Corv_Util_Free(buffer);
    VDL_ASSERT_TEXT("VDL_CFG_GetDftSettingBuf", "DefaultInfoBuf != NULL");
    return nullptr;
  }
  DefaultInfoBuf = buffer;
  VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "open file vdl_dft.bin OK\n");
  return DefaultInfoBuf;
}

}  // extern "C"

namespace vdl {

const char* SettingsFile(uint32_t id) { return id < kArrayCount ? kFiles[id] : "?"; }

void LockStore() { store_mutex.lock(); }
void UnlockStore() { store_mutex.unlock(); }

uint32_t ConfigBufferSize() {
  std::lock_guard<std::recursive_mutex> lock(store_mutex);
  return InfoBufSize;
}

uint32_t ConfigDirtyMask() { return dirty_mask.load(); }

void ResetConfig() {
  std::lock_guard<std::recursive_mutex> lock(store_mutex);
  ReleaseBuffer();
  ArrayCount = 0;
  dirty_mask.store(0);
  if (DefaultInfoBuf) {
    Corv_Util_DM_Unregister(DefaultInfoBuf);
    Corv_Util_Free(DefaultInfoBuf);
    DefaultInfoBuf = nullptr;
  }
}

}  // namespace vdl
