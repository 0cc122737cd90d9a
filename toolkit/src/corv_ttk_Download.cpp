// Download of this set's own software: SDTT monitoring for this maker and model, the schedule, the
// user's answer and room for the modules, and writing the collected modules to a device.
//
// The status and the schedule each have their own mutex; the flags are atomic. The module table
// and the compatibility record are set by the application's thread and read by the background thread and
// the base callback thread, as the broadcast stack hands them over one after the other.
//
// On the PC the device that takes the software is a file: TTK_SW_Download_burnDevice opens its
// path through the platform call layer, so "/dev/..." lands under TV_ROOT; the file must exist,
// as a device node would, and is written from its start.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "kshim/devcall.h"
#include "platform/bytes.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"

TTK_DLModuleInfo gDLModule[TTK_DL_MAX_MODULES];
TTK_DLCompatibility gDLCompatibility;
TTK_DLTsInfo gDLTsInfo;
uint32_t gDownloadSoure;
TTK_DldMakerIdentity gDldMakerIdentity;

namespace {

constexpr uint32_t kSdttAlreadyFiltering = 29;
constexpr int64_t kArriveWindow = 60;  // seconds before the schedule in which the time check acts
constexpr uint32_t kModuleSavedSize = 20;
constexpr AribDateTime kNoSchedule = {1900, 1, 1, 0, 0, 0, 0};

const ttk::DownloadStops kBaseStops = {Corv_Base_SdttStop, Corv_Base_dsmccArib_Stop_filter};
std::atomic<const ttk::DownloadStops*> gStops{&kBaseStops};

int SdttStop() { return gStops.load()->SdttStop(); }

std::mutex gStatusMutex;
TTK_DownloadStatus gStatus = _TTK_DOWNLOAD_INIT_;
std::mutex gTimeMutex;
// Set by the application's thread, read by the background thread.
std::atomic<uint8_t> gMonitoring{0};
std::atomic<uint8_t> gUserChose{0};

void Raise(TTK_DownloadStatus status) {
  TTK_UIParam p;
  std::memset(&p, 0, sizeof p);
  p.SWDownloadStatus = status;
  TTK_UICallback(_SW_DOWNLOAD_STATUS_, &p);
}

void SetAndRaise(TTK_DownloadStatus status) {
  TTK_SW_DownloadsSetStatus(status);
  Raise(status);
}

TTK_DownloadStatus Status() {
  std::lock_guard<std::mutex> lock(gStatusMutex);
  return gStatus;
}

AribDateTime StoredTime() {
  std::lock_guard<std::mutex> lock(gTimeMutex);
  ttk::SysLock sys;
  return sysInfo.UserPref.download_time;
}

void LogDate(const char* what, const AribDateTime& t) {
  TTK_LOG(1, "%s:%d-%d-%d %d:%d:%d\n", what, t.year, t.month, t.day, t.hour, t.min, t.sec);
}

// An identity from the environment: a decimal 0 to 255 and nothing else. The set's start script
// exports them; anything else would silently become another maker's identity.
bool ParseId(const char* text, uint8_t* id) {
  if (!text || !*text) return false;
  uint32_t v = 0;
  for (const char* c = text; *c; c++) {
    if (*c < '0' || *c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(*c - '0');
    if (v > 255) return false;
  }
  *id = static_cast<uint8_t>(v);
  return true;
}

TTK_Result StartFailed(TTK_Result result) {
  TTK_LOG(1, "Start download error.\n");
  Corv_Ttk_SW_DownloadSetTime(kNoSchedule);
  TTK_SW_DownloadsSetStatus(_TTK_DOWNLOAD_INIT_);
  gMonitoring = 0;
  Raise(_TTK_DOWNLOAD_INIT_);
  return result;
}

TTK_Result Start() {
  const char* maker = std::getenv("MAKER_ID");
  const char* model = std::getenv("MODEL_ID");
  if (!maker || !model) {
    TTK_LOG(1, "Please export MAKER_ID/MODULE_ID in live.sh!\n");
    return StartFailed(TTK_FAIL);
  }
  TTK_DldMakerIdentity id{};
  if (!ParseId(maker, &id.maker_id) || !ParseId(model, &id.model_id)) {
    TTK_LOG(1, "MAKER_ID/MODEL_ID must be decimal 0 to 255: \"%s\" \"%s\"\n", maker, model);
    return StartFailed(TTK_FAIL);
  }
  gDldMakerIdentity = id;
  TTK_LOG(1, "MAKER_ID=0x%x(%d), MODEL_ID=0x%x(%d)\n", id.maker_id, id.maker_id, id.model_id, id.model_id);
  uint32_t r = TTK_Data_StartSecfilter_SDTT(&gDldMakerIdentity);
  if (r != 0) return StartFailed(r);
  gMonitoring = 1;
  TTK_LOG(1, "Software download monitoring started.\n");

  AribDateTime stored = StoredTime();
  if (stored.year >= 2001) {
    AribDateTime now{};
    Corv_Ttk_Time_GetSystemTime(&now);
    TTK_LOG(0, "DownloadTime:%d-%d-%d %d:%d:%d, currentTime:%d-%d-%d %d:%d:%d\n", stored.year, stored.month,
            stored.day, stored.hour, stored.min, stored.sec, now.year, now.month, now.day, now.hour, now.min,
            now.sec);
    if (Corv_Ttk_Time_CompareTime(&stored, &now) > 0) {
      TTK_LOG(1, "Download time hasn't come.\n");
      if (TTK_SW_DownloadGetInfo() == TTK_OK) {
        LogDate("Download time", stored);
        SetAndRaise(_TTK_DOWNLOAD_SET_TIME_);
        return TTK_OK;
      }
      TTK_LOG(1, "Restore download information error,start download again.\n");
    } else {
      TTK_LOG(1, "download time over time.\n");
    }
  }
  SetAndRaise(_TTK_DOWNLOAD_START_);
  return TTK_OK;
}

TTK_Result CancelDone() {
  TTK_SW_DownloadsSetStatus(_TTK_DOWNLOAD_INIT_);
  gMonitoring = 0;
  Raise(_TTK_DOWNLOAD_INIT_);
  TTK_LOG(1, "Cancel download success.\n");
  return TTK_OK;
}

TTK_Result Cancel() {
  TTK_DownloadStatus s = Status();
  switch (s) {
    case _TTK_DOWNLOAD_INIT_:
    case _TTK_DOWNLOAD_FINISH_:
    case _TTK_DOWNLOAD_TIMEOUT_:
    case _TTK_DOWNLOAD_FAILURE_:
      return CancelDone();
    case _TTK_DOWNLOAD_START_:
    case _TTK_DOWNLOAD_SET_TIME_:
    case _TTK_DOWNLOAD_ARRIVE_TIME_:
      if (SdttStop() == 1) {
        TTK_LOG(1, "Stop sdtt success.\n");
        return CancelDone();
      }
      break;
    case _TTK_DOWNLOAD_GATHERING_:
      gStops.load()->DsmccStop();
      return CancelDone();
    case _TTK_DOWNLOAD_BURNING_:
      TTK_LOG(1, "Couldn't stop writting flash.\n");
      Raise(_TTK_DOWNLOAD_BURNING_);
      break;
    default:
      TTK_LOG(1, "Download Status error.\n");
      break;
  }
  TTK_LOG(1, "Cancel download failure.\n");
  return TTK_FAIL;
}

// The flagged modules and their total size (64-bit: 255 sizes of up to 4 GiB each).
uint64_t FlaggedTotal(const TTK_DLCompatibility& compat, const TTK_DLModuleInfo* modules) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < compat.module_count; i++)
    if (modules[i].download_flag == 1) total += modules[i].size;
  return total;
}

// Reads the device back and compares it with the modules written. True when equal.
bool ReadBack(const char* path, uint32_t count) {
  int fd = DevOpen(path, O_RDONLY);
  if (fd < 0) {
    TTK_LOG(1, "open device to verify fail!\n");
    return false;
  }
  bool same = true;
  std::vector<uint8_t> chunk;
  for (uint32_t i = 0; i < count && same; i++) {
    const TTK_DLModuleInfo& m = gDLModule[i];
    if (m.download_flag != 1) continue;
    chunk.resize(m.size);
    size_t got = 0;
    while (got < m.size) {
      ssize_t n = DevRead(fd, chunk.data() + got, m.size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got != m.size || std::memcmp(chunk.data(), m.buffer, m.size) != 0) {
      TTK_LOG(1, "Verify error in module %u.\n", i);
      same = false;
    }
  }
  DevClose(fd);
  return same;
}

}  // namespace

namespace ttk {
void SetDownloadStops(const DownloadStops* stops) { gStops.store(stops ? stops : &kBaseStops); }
bool DownloadMonitoring() { return gMonitoring != 0; }
bool DownloadUserChose() { return gUserChose != 0; }
void ResetDownload() {
  {
    std::lock_guard<std::mutex> lock(gStatusMutex);
    gStatus = _TTK_DOWNLOAD_INIT_;
  }
  gMonitoring = 0;
  gUserChose = 0;
  std::memset(gDLModule, 0, sizeof gDLModule);
  std::memset(&gDLCompatibility, 0, sizeof gDLCompatibility);
  std::memset(&gDLTsInfo, 0, sizeof gDLTsInfo);
  gDownloadSoure = 0;
  gDldMakerIdentity = TTK_DldMakerIdentity{};
}
}  // namespace ttk

extern "C" {

TTK_Result Corv_Ttk_SW_DownloadStart(uint8_t enable) {
  if (gMonitoring == (enable ? 1 : 0)) return TTK_OK;
  return enable ? Start() : Cancel();
}

TTK_Result Corv_Ttk_SW_DownloadReStart(void) {
  uint32_t r = TTK_Data_StartSecfilter_SDTT(&gDldMakerIdentity);
  if (r == kSdttAlreadyFiltering) {
    TTK_LOG(1, "SDTT filter has been opend.\n");
  } else if (r != 0) {
    TTK_LOG(1, "Restart download error.\n");
    SetAndRaise(_TTK_DOWNLOAD_INIT_);
    return r;
  }
  SetAndRaise(_TTK_DOWNLOAD_START_);
  return TTK_OK;
}

TTK_Result Corv_Ttk_SW_DownloadSetTime(AribDateTime time) {
  if (time.year != 1900) {
    AribDateTime now{};
    Corv_Ttk_Time_GetSystemTime(&now);
    if (TTK_Time_ConvertTimeToSeconds(&time) < TTK_Time_ConvertTimeToSeconds(&now)) {
      TTK_LOG(1, "Download time has past.Set download failure\n");
      return TTK_FAIL;
    }
    TTK_SW_ChooseDownloadTS(time, &gDLTsInfo);
    {
      ttk::SysLock sys;
      TTK_DownloadRecord& saved = sysInfo.UserPref.download[0];
      saved.original_network_id = gDLTsInfo.original_network_id;
      saved.ts_id = gDLTsInfo.ts_id;
      saved.service_id = gDLTsInfo.service_id;
    }
    TTK_LOG(1, "Choose donwload TS:orignal_network_id:%d,ts_id:%d,service_id:%d.\n", gDLTsInfo.original_network_id,
            gDLTsInfo.ts_id, gDLTsInfo.service_id);
  }
  {
    std::lock_guard<std::mutex> lock(gTimeMutex);
    ttk::SysLock sys;
    sysInfo.UserPref.download_time = time;
  }
  LogDate("Download time", time);
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_USERPREF);
  TTK_BG_InsertFastService(TTK_BG_SAVE_SYSINFO);
  TTK_DownloadStatus s = Status();
  if ((s == _TTK_DOWNLOAD_START_ || s == _TTK_DOWNLOAD_SET_TIME_) && time.year != 1900) {
    TTK_LOG(4, "Download time is set.\n");
    SetAndRaise(_TTK_DOWNLOAD_SET_TIME_);
  }
  return TTK_OK;
}

TTK_Result Corv_Ttk_SW_DownloadGetTime(uint16_t* year, uint16_t* month_day, uint16_t* week_hour, uint16_t* min_sec) {
  if (!year || !month_day || !week_hour || !min_sec) {
    TTK_ASSERT_REPORT(pYear != NULL);
    return TTK_ERR_NULL;
  }
  AribDateTime t = StoredTime();
  *year = t.year;
  *month_day = static_cast<uint16_t>(t.month << 8 | t.day);
  *week_hour = static_cast<uint16_t>(t.week << 8 | t.hour);
  *min_sec = static_cast<uint16_t>(t.min << 8 | t.sec);
  return TTK_OK;
}

TTK_Result Corv_Ttk_SW_SelectDownload(uint8_t accept, uint8_t* buffer, uint32_t size) {
  gUserChose = accept;
  if (!accept) {
    TTK_LOG(4, "User select to cancel download.\n");
    SetAndRaise(_TTK_DOWNLOAD_START_);
    return TTK_OK;
  }
  if (!buffer || size == 0) {
    TTK_ASSERT_REPORT(pComponentBuf != NULL && ComponentSize != 0);
    return TTK_ERR_NULL;
  }
  bool fits = true;
  if (gDLCompatibility.module_count == 0) {
    TTK_LOG(1, "There's no module.\n");
    fits = false;
  }
  uint8_t* position = buffer;
  uint32_t left = size;
  for (uint32_t i = 0; fits && i < gDLCompatibility.module_count; i++) {
    TTK_DLModuleInfo& m = gDLModule[i];
    if (m.download_flag != 1) continue;
    m.buffer = position;
    if (m.size > left) {
      TTK_LOG(1, "No Enough Memory, Please check. leftComponentSize:%u, ModuleSize:%u\n", left, m.size);
      fits = false;
      break;
    }
    position += m.size;
    left -= m.size;
  }
  if (!fits) {
    TTK_LOG(1, "Apply memory error.\n");
    Raise(_TTK_DOWNLOAD_FAILURE_);
    return TTK_FAIL;
  }
  gDLCompatibility.modules = gDLModule;
  return TTK_OK;
}

TTK_Result TTK_SW_DownloadsGetStatus(TTK_DownloadStatus* status) {
  if (!status) {
    TTK_ASSERT_REPORT(pStatus != NULL);
    return TTK_ERR_NULL;
  }
  *status = Status();
  return TTK_OK;
}

TTK_Result TTK_SW_DownloadsSetStatus(TTK_DownloadStatus status) {
  {
    std::lock_guard<std::mutex> lock(gStatusMutex);
    gStatus = status;
  }
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_USERPREF);
  TTK_LOG(4, "Download status is %d.\n", static_cast<int>(status));
  return TTK_OK;
}

TTK_Result TTK_SW_DownloadGetInfo(void) {
  ttk::SysLock sys;
  const TTK_DownloadRecord& saved = sysInfo.UserPref.download[0];
  uint8_t count = saved.compatibility[0];
  if (count == 0) {
    TTK_LOG(1, "No module, need to restore\n");
    return 2;
  }
  // The saved record is laid out field by field, most significant byte first: compatibility
  // {count u8, 3 bytes, DII time-out u32, component tag u8, 3 bytes, 4 zero bytes}; each module
  // {version u16, maker u8, model u8, download id u32, group u8, flag u8, module id u16, size u32,
  // 4 zero bytes}. The live entry keeps the low byte of the version and, as its identification,
  // maker, model, download id and group.
  std::memset(&gDLCompatibility, 0, sizeof gDLCompatibility);
  gDLCompatibility.module_count = count;
  plat::ByteReader c(saved.compatibility, sizeof saved.compatibility);
  c.Seek(4);
  gDLCompatibility.word[0] = c.U32();
  gDLCompatibility.word[1] = c.U8();
  for (uint32_t i = 0; i < count; i++) {
    plat::ByteReader e(saved.modules[i], sizeof saved.modules[i]);
    TTK_DLModuleInfo& m = gDLModule[i];
    m = TTK_DLModuleInfo{};
    m.module_version = static_cast<uint8_t>(e.U16());
    e.Copy(m.ident, 7);  // maker, model, download id, group
    m.download_flag = e.U8();
    m.module_id = e.U16();
    m.size = e.U32();
    m.buffer = nullptr;  // buffers are never restored
  }
  static_assert(sizeof saved.modules[0] == kModuleSavedSize, "saved module entry");
  gDLTsInfo.original_network_id = saved.original_network_id;
  gDLTsInfo.ts_id = saved.ts_id;
  gDLTsInfo.service_id = saved.service_id;
  gDownloadSoure = saved.source;
  return TTK_OK;
}

void TTK_SW_Download_CheckTime(AribDateTime now) {
  TTK_DownloadStatus s = Status();
  if (s != _TTK_DOWNLOAD_SET_TIME_ && s != _TTK_DOWNLOAD_ARRIVE_TIME_) return;
  AribDateTime due = StoredTime();
  if (now.year == 0 && now.month == 0 && now.day == 0) {
    now.year = due.year;
    now.month = due.month;
    now.day = due.day;
  }
  int64_t due_s = TTK_Time_ConvertTimeToSeconds(&due);
  int64_t now_s = TTK_Time_ConvertTimeToSeconds(&now);
  if (!(due_s > now_s && due_s - now_s < kArriveWindow)) return;
  TTK_LOG(4, "Arrive download time.\n");
  TTK_DownloadStatus next = _TTK_DOWNLOAD_ARRIVE_TIME_;
  if (gUserChose) {
    TTK_LOG(4, "User choose download.\n");
    if (!gDLCompatibility.modules) {
      // The modules got no room (the answer's buffer was refused): collecting them would have
      // nowhere to go.
      TTK_LOG(1, "No room for the modules, engineering tune not started.\n");
      gUserChose = 0;
      next = _TTK_DOWNLOAD_FAILURE_;
    } else {
      SdttStop();
      TTK_Input_SetSrcByID(0, gDownloadSoure);
      gUserChose = 0;
      if (TTK_Engineering_Tuning_Arib(&gDLTsInfo, &gDLCompatibility) != 0) {
        TTK_LOG(1, "Tune engineering channel error.\n");
        next = _TTK_DOWNLOAD_FAILURE_;
      } else {
        next = _TTK_DOWNLOAD_GATHERING_;
      }
    }
  }
  SetAndRaise(next);
}

int32_t TTK_SW_Download_realburn(int fd, const uint8_t* buffer, int32_t length) {
  if (length < 1) return 0;
  int32_t done = 0;
  while (done < length) {
    ssize_t n = DevWrite(fd, buffer + done, static_cast<size_t>(length - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::printf("burning fail!\n");
      return -1;
    }
    if (n == 0) break;  // the device takes no more: a short write
    done += static_cast<int32_t>(n);
  }
  return done;
}

TTK_Result TTK_SW_Download_burnDevice(const char* path, uint32_t capacity) {
  TTK_DownloadStatus s = Status();
  if (s != _TTK_DOWNLOAD_BURNING_ || !gDLCompatibility.modules) {
    TTK_LOG(1, "DownloadStatus = 0x%x\n", s);
    return TTK_FAIL;
  }
  uint32_t count = gDLCompatibility.module_count;
  // Only flagged modules have a buffer; each must have one, of a size a single write can take.
  for (uint32_t i = 0; i < count; i++) {
    const TTK_DLModuleInfo& m = gDLModule[i];
    if (m.download_flag != 1) continue;
    if (!m.buffer || m.size > INT32_MAX) {
      TTK_LOG(1, "Module %u not collected (buffer %s, size %u).\n", i, m.buffer ? "set" : "null", m.size);
      return TTK_FAIL;
    }
  }
  uint64_t total = FlaggedTotal(gDLCompatibility, gDLModule);
  if (!path || total > capacity) {
    TTK_LOG(1, "There's no enough flash.firmware_length:%" PRIu64 ",length:%u\n", total, capacity);
    return TTK_FAIL;
  }
  int fd = DevOpen(path, O_WRONLY);
  if (fd < 0) {
    TTK_LOG(1, "open device to burn fail!\n");
    return TTK_FAIL;
  }
  TTK_LOG(4, "device %s open OK\n", path);
  bool all = true;
  for (uint32_t i = 0; i < count; i++) {
    const TTK_DLModuleInfo& m = gDLModule[i];
    if (m.download_flag != 1) continue;
    int32_t want = static_cast<int32_t>(m.size);
    int32_t n = TTK_SW_Download_realburn(fd, m.buffer, want);
    if (n != want) {
      TTK_LOG(1, "Write error.Write %d bytes,should write:%d\n", n, want);
      all = false;
      break;
    }
    TTK_LOG(4, "Write %d bytes.\n", n);
  }
  fsync(fd);  // the device's own data, not every file of the machine
  DevClose(fd);
  if (!all) return TTK_FAIL;
  return ReadBack(path, count) ? TTK_OK : TTK_FAIL;
}

TTK_Result TTK_SYS_DownloadModuleaAllocate(TTK_DLCompatibility* compat, TTK_DLModuleInfo* modules) {
  if (!compat || !modules) {
    TTK_ASSERT_REPORT(pCompatibility != NULL && pModuleInfo != NULL);
    return TTK_ERR_NULL;
  }
  if (compat->module_count == 0) {
    TTK_LOG(1, "There's no module.\n");
    return 2;
  }
  for (uint32_t i = 0; i < compat->module_count; i++) {
    if (modules[i].download_flag != 1) continue;
    void* b = Corv_Util_Malloc("TTK", modules[i].size, __FILE__, __LINE__);
    if (!b) {
      TTK_LOG(1, "====malloc failed(%#lx)====!\n", static_cast<unsigned long>(modules[i].size));
      for (uint32_t j = 0; j < i; j++) {
        Corv_Util_Free(modules[j].buffer);
        modules[j].buffer = nullptr;
      }
      return TTK_FAIL;
    }
    modules[i].buffer = static_cast<uint8_t*>(b);
  }
  compat->modules = modules;
  return TTK_OK;
}

TTK_Result TTK_SYS_DownloadModuleaFree(TTK_DLCompatibility* compat, TTK_DLModuleInfo* modules, TTK_DLTsInfo* ts) {
  if (!compat || !modules || !ts) {
    TTK_ASSERT_REPORT(pTsInfo);
    return TTK_ERR_NULL;
  }
  for (uint32_t i = 0; i < compat->module_count; i++) {
    Corv_Util_Free(modules[i].buffer);
    modules[i].buffer = nullptr;
  }
  return TTK_OK;
}

}  // extern "C"
