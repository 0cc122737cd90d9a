// The scan service: the automatic scan's thread over the toolkit's terrestrial and BS/CS scans and
// the application's own analog scan, manual scans, progress, and the toolkit's reports.
#include "APP_scan.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "APP_audio.h"
#include "APP_background.h"
#include "APP_channel.h"
#include "APP_config.h"
#include "APP_input.h"
#include "APP_screen.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_thread_start.h"
#include "app_assert.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "platform/clock.h"
#include "VDL.h"

namespace {

// Codes handed to `Notify`: progress and end notices from the scan thread, the toolkit's report
// handler and the manual scans all go out as these values.
constexpr uint32_t kProgress = 0x200016;
constexpr uint32_t kScanEnded = 0x200017;
constexpr uint32_t kScanCancelled = 0x200018;
constexpr uint32_t kManualScanEnded = 0x200032;
constexpr uint32_t kSourceTerrestrial = 113;
constexpr uint32_t kSourceBS = 154;
constexpr uint32_t kSourceCS = 155;
constexpr uint32_t kTerrestrialSteps = 113;
// Percent added per progress report of a BS or CS scan: 11 reports give 99, and the twelfth is
// held at 100.
constexpr uint32_t kSatelliteStep = 9;
constexpr uint32_t kAnalogChannels = 113;
constexpr uint32_t kAnalogLastAir = 62;
constexpr uint32_t kKeys = 12;
constexpr uint64_t kAnalogSettleMs = 200;
constexpr uint64_t kEndNoticeDelayMs = 100;
constexpr uint64_t kCancelPauseMs = 1000;
constexpr uint64_t kAnalogCancelLookMs = 100;
constexpr int kAnalogCancelLooks = 10;
constexpr uint8_t kStoredPhyChans = 16;
constexpr uint8_t kStoredServicesPerChan = 48;
constexpr uint32_t kSyncLockSlot = 6;

// State polled by the UI thread and written by the scan and callback threads.
std::atomic<uint32_t> ScanState{APP_SCAN_IDLE};
// Non-zero leaves the remote key maps as they are; zero lets the scan clear or reset them. Set by
// the start, before the thread exists.
std::atomic<uint8_t> ScanKeepKeyMap{0};
std::atomic<uint8_t> ATVScanCancel{0};
// Progress in percent for digital scans. The analog scan adds one per channel, so the raw value
// can reach 113 and is held to 100 when read.
std::atomic<uint32_t> s_ScanRate{0};
std::atomic<uint32_t> ISDBTScanCount{0};
// A cancel that came before the scan's request: the request is not sent (set by the cancel, cleared
// by the start).
std::atomic<bool> g_cancel_requested{false};

// The terrestrial scan's end: 0 waiting, 1 complete, -1 cancelled; the time of the last report.
std::mutex AutoScanMutex;
// Guarded by `AutoScanMutex`, as is the report time below. The scan thread resets it before a
// request; the report handler, the early cancel and the silence limit end the wait by making it
// non-zero.
int32_t AutoScanResult = 0;
uint64_t g_last_report_ns = 0;
plat::WaitPoint AutoScanCond;

// The scan thread: started and joined under g_thread_mutex; g_thread_running is cleared by the
// thread as its last step (signalled on g_thread_end).
std::mutex g_thread_mutex;
pthread_t AutoScanThreadId{};
// Stays true after the thread's function has returned, until someone joins it. It is separate from
// `g_thread_running` because an ended thread still has to be joined, exactly once.
bool g_thread_joinable = false;
std::atomic<bool> g_thread_running{false};
plat::WaitPoint g_thread_end;

void Notify(uint32_t code) { APP_SYS_SendNotify(code); }

TVInputSrcID CurrentSource() { return Corv_Ttk_Input_GetCurSrcID(0); }

// Only the low byte is kept, as the toolkit's scan requests take the area as 8 bits. The area
// stays 0 if the call leaves it unset.
uint32_t AreaCode() {
  int32_t area = 0;
  APP_SYS_GetDigitalArea(&area);
  return static_cast<uint32_t>(area) & 0xFF;
}

// Waits for the terrestrial scan's end report; the scan is cancelled after a silence of the bound.
int32_t WaitForScanEnd() {
  plat::Clock& clock = plat::GetClock();
  for (;;) {
    // The sequence is read before the result, so a report arriving between the look and the wait
    // has already moved it past `seen` and is not missed.
    const uint64_t seen = AutoScanCond.Sequence();
    uint64_t deadline;
    {
      std::lock_guard<std::mutex> lock(AutoScanMutex);
      if (AutoScanResult != 0) return AutoScanResult;
      // The limit counts from the last report and not from the scan's start, so a long scan goes
      // on as long as reports keep coming.
      deadline = g_last_report_ns + static_cast<uint64_t>(APP_SCAN_REPORT_SILENCE_MS) * 1000000u;
    }
    if (clock.Wait(AutoScanCond, seen, deadline) == plat::WaitResult::kSignalled) continue;
    // The wait ran out, but a report may have come in just before the lock was taken. Result and
    // silence are therefore checked again before giving up.
    std::lock_guard<std::mutex> lock(AutoScanMutex);
    if (AutoScanResult != 0) return AutoScanResult;
    if (clock.MonotonicNs() < g_last_report_ns + static_cast<uint64_t>(APP_SCAN_REPORT_SILENCE_MS) * 1000000u)
      continue;
    APP_TRACE(-1, "* no scan report for %u ms: the scan is cancelled\n", APP_SCAN_REPORT_SILENCE_MS);
    AutoScanResult = -1;
    break;
  }
  // Called after the lock is released: the toolkit's reports are handled by
  // `APP_Scan_TTKNotifyAutoScanEnd`, which takes the same mutex.
  Corv_Ttk_Scan_Cancel_AirDigital();
  return -1;
}

// Runs one terrestrial scan from request to stored channel list, with the background services
// paused throughout. A refused request returns the toolkit's code at once and leaves list and key
// maps alone; a completed or cancelled scan returns 0.
int ScanISDBT() {
  const uint32_t area = AreaCode();
  APP_TRACE(1, "* AutoScan ISDBT (AreaCode:%d)\n", static_cast<int>(area));
  APP_TRACE(1, " ISDB auto scan start!\n");
  Corv_Ttk_BG_PauseAllService();
  {
    // Reset before the request goes out. Done afterwards, it could wipe an end report that had
    // already arrived and leave the wait to run into the silence limit.
    std::lock_guard<std::mutex> lock(AutoScanMutex);
    AutoScanResult = 0;
    g_last_report_ns = plat::GetClock().MonotonicNs();
  }
  const bool cancelled = g_cancel_requested.load();
  if (cancelled) {
    APP_TRACE(1, "* the scan was cancelled before its request\n");
    // With the result already -1, `WaitForScanEnd` returns immediately and the code below takes
    // the same path as a scan cancelled midway.
    std::lock_guard<std::mutex> lock(AutoScanMutex);
    AutoScanResult = -1;
  }
  const uint32_t ret = cancelled ? 0 : Corv_Ttk_Scan_Auto_AirDigital(static_cast<uint8_t>(area));
  if (ret != 0) {
    APP_TRACE(1, "ret=%d\n", static_cast<int>(ret));
    Corv_Ttk_BG_ResumeAllService();
    return static_cast<int>(ret);
  }
  const int32_t result = WaitForScanEnd();
  Corv_Ttk_BG_ResumeAllService();
  APP_TRACE(1, "Air ISDB AutoScan finish =%d\n", 0);
  if (result == 1) {
    Corv_Ttk_Chan_SaveServiceList();
    Corv_Ttk_Chan_AddAllAirDigital();
    APP_TRACE(1, "Save air scan Channel list!\n");
  } else {
    // An incomplete scan is not saved; the stored service list is loaded again and the channel
    // table is filled from that.
    Corv_Ttk_SYS_LoadServiceList_Arib(kStoredPhyChans, kStoredServicesPerChan);
    Corv_Ttk_Chan_AddAllAirDigital();
    APP_TRACE(1, "* Exit AUTOSCAN, cancel!\n");
  }
  // This runs after a cancelled scan too, not just after a complete one.
  if (ScanKeepKeyMap.load() == 0) {
    APP_CFG_ResetISDBTDirectKeyMap();
    APP_CFG_SaveInfo();
  }
  return 0;
}

// `network` is 1 for BS and 2 for CS. There is no wait for an end report here, unlike the
// terrestrial scan: the function returns as soon as the toolkit call does.
int ScanBSCS(uint32_t network) {
  APP_TRACE(1, " BS / CS auto scan start!\n");
  if (g_cancel_requested.load()) return -1;
  const uint32_t ret = Corv_Ttk_Scan_Auto_BSCSChannel(0, network, 0, 0);
  if (ret != 0) APP_TRACE(1, " Corv_Ttk_Scan_Auto_BSCSChannel FAIL!\n");
  APP_TRACE(1, "Notify main thread to tune default channel");
  return ret != 0 ? -1 : 0;
}

// The analog channel of scan index k (1 to 113): air channels 1 to 62, then cable 13 to 63.
struct AnalogChannel {
  uint32_t chan_type;
  uint32_t tuner_type;
  uint8_t phy;
};
AnalogChannel AnalogChannelOf(uint32_t k) {
  if (k <= kAnalogLastAir) return {TV_AIR_ANALOG, 2, static_cast<uint8_t>(k)};
  // Index 63 gives cable channel 13 and index 113 gives cable channel 63.
  return {TV_CABLE_ANALOG, 0, static_cast<uint8_t>(k - 50)};
}

// Steps through all analog channels on the scan thread: tune, let the tuner settle, read the lock,
// store the channel, perhaps give it a remote key, report progress. Channels are added whether
// locked or not, so the table is complete and the skip mark tells them apart.
int ScanATV() {
  APP_Audio_SetNoVideoMute(0, 1);
  Corv_Ttk_BG_PauseAllService();
  ScanState.store(APP_SCAN_RUNNING);
  // Indexed by key number from 1; element 0 is unused, which leaves 0 free to mean "no key" below.
  bool used[kKeys + 1] = {};
  uint32_t used_count = 0;
  uint32_t* key_map = APP_CFG_GetATVDirectKeyMapPointer();
  uint32_t* valid_map = APP_CFG_GetValidATVDirectKeyMapPointer();
  const bool maps = key_map && valid_map;
  if (!maps) APP_TRACE(1, "\n in APP_Scan_ATV variable KeyMap and ValidKeyMap illegal value.\n");
  const bool assign = maps && ScanKeepKeyMap.load() == 0;
  if (assign) {
    for (uint32_t j = 1; j <= kKeys; j++) key_map[j] = valid_map[j] = 0;
  }
  plat::Clock& clock = plat::GetClock();
  for (uint32_t k = 1; k <= kAnalogChannels; k++) {
    // Looked at once per channel, so a cancel takes effect only after the current step, with its
    // 200 ms settling time. Channels and keys stored up to then stay.
    if (ATVScanCancel.load()) {
      ScanState.store(APP_SCAN_ATV_CANCELLED);
      Notify(kScanCancelled);
      APP_TRACE(1, "ATV Scan cancel.\n");
      Corv_Ttk_BG_ResumeAllService();
      return 0;
    }
    const AnalogChannel ch = AnalogChannelOf(k);
    Corv_Ttk_Chan_TuneAnalogChan(0, ch.tuner_type, ch.phy, 0);
    clock.SleepMs(kAnalogSettleMs);
    TunerStateInfo state;
    std::memset(&state, 0, sizeof state);
    state.Flags = 0x80;  // asks for the lock indication
    const bool locked = Corv_Ttk_Tuner_GetStateInfo(ch.tuner_type, &state) == 0 && state.Lock != 0;
    TTK_ChanStruct chan{};
    chan.ChanType = ch.chan_type;
    chan.chan_3digit_num = ch.phy;
    chan.ProgIndex = k;
    Corv_Ttk_Chan_AddAnalogChan(chan, ch.phy, 0);
    Corv_Ttk_Chan_SetSkip(&chan, locked ? 0 : 1);
    APP_TRACE(1, locked ? "phychan=%d is locked!\n" : "phychan=%d is NOT locked!\n", ch.phy);
    // Only locked air channels get a key. Channels 1 to 12 take the key of their own number; later
    // ones take the lowest key still free. With 1, 3, 13 and 14 locked, 13 gets key 2 and 14 gets
    // key 4. The rising order guarantees that 1 to 12 have claimed theirs first.
    if (locked && k <= kAnalogLastAir && assign) {
      uint32_t key = 0;
      if (k <= kKeys) {
        key = k;
      } else if (used_count < kKeys) {
        for (uint32_t j = 1; j <= kKeys && key == 0; j++)
          if (!used[j]) key = j;
      }
      if (key != 0 && !used[key]) {
        key_map[key] = valid_map[key] = k;
        used[key] = true;
        used_count++;
        APP_TRACE(1, "Key:%d,ChanNO:%d.\n", static_cast<int>(key), static_cast<int>(k));
      }
    }
    APP_Scan_UpdateScanRate();
    Notify(kProgress);
  }
  ScanState.store(APP_SCAN_ATV_FINISHED);
  APP_TRACE(1, "ATV Scan finish.\n");
  Corv_Ttk_BG_ResumeAllService();
  return 0;
}

// Body of the scan thread. The source is read once, and that value picks the scan and the clean-up
// after it. All paths, including a cancel or a source that cannot be scanned, run through the same
// ending, so progress 100 and the end notice are sent each time.
void* AutoScanThread(void*) {
  const TVInputSrcID source = CurrentSource();
  APP_TRACE(1, " cur source= %d \n", static_cast<int>(source));
  APP_TRACE(1, "APP_Scan_AutoScanThread start\n");
  APP_SYS_SetSystemStatus(APP_SYS_STATUS_SCAN, 1);
  ScanState.store(APP_SCAN_RUNNING);
  ISDBTScanCount.store(0);
  s_ScanRate.store(0);
  APP_BG_EnterScanSwitchMode();
  if (source == kSourceTerrestrial) {
    ScanISDBT();
  } else if (source == kSourceBS) {
    ScanBSCS(1);
    if (ScanKeepKeyMap.load() == 0) APP_CFG_ResetBSDirectKeyMap();
  } else if (source == kSourceCS) {
    ScanBSCS(2);
    if (ScanKeepKeyMap.load() == 0) {
      APP_CFG_ResetCS1DirectKeyMap();
      APP_CFG_ResetCS2DirectKeyMap();
    }
  } else if (Corv_Ttk_Input_IsATVID(source)) {
    APP_Screen_ShowColorCover(0, APP_SCREEN_COVER_NONE);
    ScanATV();
  } else {
    APP_TRACE(1, " Auto Scan FAIL! Not in TV source!\n");
    APP_ASSERT_PRINT("0");
  }
  APP_BG_LeaveScanSwitchMode(0);
  if (Corv_Ttk_Input_IsDTVID(source)) APP_CFG_SetDigitalServiceType(1);
  s_ScanRate.store(100);
  Notify(kProgress);
  // Puts a gap between the final progress notice and the end notice.
  plat::GetClock().SleepMs(kEndNoticeDelayMs);
  Notify(kScanEnded);
  APP_SYS_ClearSystemStatus(APP_SYS_STATUS_SCAN);
  ScanState.store(APP_SCAN_IDLE);
  // Cleared before the signal, so that a waiter woken in `APP_Scan_WaitAutoScanEnd` finds the flag
  // already false. Code added after this point would run while others take the scan as ended.
  g_thread_running.store(false);
  g_thread_end.Signal();
  return nullptr;
}

// Rebuilds the terrestrial key maps from the channel table's remote keys.
void ResetISDBTKeyMapsFromTable() {
  uint32_t* key_map = APP_CFG_GetISDBTDirectKeyMapPointer();
  uint32_t* valid_map = APP_CFG_GetValidISDBTDirectKeyMapPointer();
  if (!key_map || !valid_map) {
    APP_TRACE(1, "\n variable KeyMap and ValidKeyMap illegal value.\n");
    APP_ASSERT_PRINT("0");
    return;
  }
  // Key k maps to itself in the first map and to the service id in the second. A key without a
  // channel, or whose service id cannot be read, is set to 0 in both.
  for (uint32_t k = 1; k <= kKeys; k++) {
    TTK_ChanStruct chan{};
    uint16_t service_id = 0;
    if (Corv_Ttk_Chan_Get_ChanByRctlID(0, k, &chan) == 0 && Corv_Ttk_Get_ServiceID(&chan, &service_id) == 0) {
      key_map[k] = k;
      valid_map[k] = service_id;
    } else {
      key_map[k] = valid_map[k] = 0;
      APP_TRACE(1, "\n*****ValidKeyMap[%d]=%d\n", static_cast<int>(k), 0);
    }
  }
}

}  // namespace

extern "C" {

// Returns 0 once the thread is started, not when the scan is done, and -1 if a scan is running or
// the thread cannot be created.
int APP_Scan_StartAutoScan(uint8_t keep_key_map) {
  std::lock_guard<std::mutex> lock(g_thread_mutex);
  if (g_thread_running.load()) {
    APP_TRACE(1, "An automatic scan runs already: the start is refused\n");
    return -1;
  }
  if (g_thread_joinable) {  // the last scan's thread has ended
    pthread_join(AutoScanThreadId, nullptr);
    g_thread_joinable = false;
  }
  ScanKeepKeyMap.store(keep_key_map);
  g_cancel_requested.store(false);
  // Set before the thread is created: set afterwards, it could overwrite the false of a thread
  // that had already finished, and later starts would be refused.
  g_thread_running.store(true);
  if (appthread::Start(&AutoScanThreadId, "APP_Scan_AutoScanThread", AutoScanThread, nullptr) != 0) {
    g_thread_running.store(false);
    APP_TRACE(6, "can't create AutoScanThread thread!\n");
    return -1;
  }
  g_thread_joinable = true;
  if (Corv_Ttk_Input_IsATVID(CurrentSource()) && VDLVideoExt.Slot[kSyncLockSlot])
    VDLVideoExt.Slot[kSyncLockSlot](0, 0, 0, 0, 0);
  return 0;
}

// Asks the toolkit or the analog loop to stop, then blocks until the scan thread has ended. It
// must not be called on the scan thread, which would be joining itself.
int APP_Scan_CancelAutoScan(void) {
  // Raised first, so a scan thread that has not yet sent its request sees it and skips the
  // request.
  g_cancel_requested.store(true);
  int result = 0;
  const TVInputSrcID source = CurrentSource();
  if (source == kSourceTerrestrial) {
    if (ScanState.load() == APP_SCAN_RUNNING) {
      APP_TRACE(1, "before cannel ISDBT auto-scan, need to wait 1s.\n");
      plat::GetClock().SleepMs(kCancelPauseMs);
    }
    Corv_Ttk_Scan_Cancel_AirDigital();
  } else if (source == kSourceBS) {
    Corv_Ttk_Scan_Cancel_BSCSAutoScan(1);
  } else if (source == kSourceCS) {
    Corv_Ttk_Scan_Cancel_BSCSAutoScan(2);
  } else if (Corv_Ttk_Input_IsATVID(source)) {
    result = APP_Scan_ATV_Cancel();
  }
  bool joined = false;
  {
    // The mutex is held across the join, so a new start waits until the old thread is gone. The
    // scan thread does not take this mutex, so it can still finish.
    std::lock_guard<std::mutex> lock(g_thread_mutex);
    if (g_thread_joinable) {
      pthread_join(AutoScanThreadId, nullptr);
      g_thread_joinable = false;
      joined = true;
    }
  }
  // The scan thread clears its status as it ends; cleared twice it would log a false alert.
  if (!joined) APP_SYS_ClearSystemStatus(APP_SYS_STATUS_SCAN);
  return result;
}

void APP_Scan_Exit(void) {
  if (g_thread_running.load()) APP_Scan_CancelAutoScan();
  // Joins a thread that ended by itself, for which no cancel was made above.
  std::lock_guard<std::mutex> lock(g_thread_mutex);
  if (g_thread_joinable) {
    pthread_join(AutoScanThreadId, nullptr);
    g_thread_joinable = false;
  }
}

void APP_Scan_WaitAutoScanEnd(void) {
  plat::Clock& clock = plat::GetClock();
  for (;;) {
    // Sequence first, flag second: a thread ending between the two lines has then moved the
    // sequence, and the wait does not sleep through it.
    const uint64_t seen = g_thread_end.Sequence();
    if (!g_thread_running.load()) return;
    clock.Wait(g_thread_end, seen, plat::Clock::kForever);
  }
}

// Raises the flag and polls for up to ten looks of 100 ms, about a second. Returns 0 if the state
// is cancelled or idle, and -1 if the scan had finished or is still running after the last look.
int APP_Scan_ATV_Cancel(void) {
  ATVScanCancel.store(1);
  int result = 0;
  int looks = 0;
  uint32_t state = ScanState.load();
  while (state == APP_SCAN_RUNNING && looks < kAnalogCancelLooks) {
    plat::GetClock().SleepMs(kAnalogCancelLookMs);
    looks++;
    state = ScanState.load();
  }
  if (state == APP_SCAN_ATV_FINISHED) {
    APP_TRACE(1, "Analog auto scan already finished.\n");
    result = -1;
  } else if (state == APP_SCAN_RUNNING) {
    APP_TRACE(1, "ATV cancel timeout.\n");
    result = -1;
  } else {
    APP_TRACE(1, "Cancel auto scan success.\n");
  }
  APP_TRACE(1, "timeout:%d.\n", looks);
  ATVScanCancel.store(0);
  return result;
}

// Terrestrial scans are only started here: the services stay paused and the scan-switch mode stays
// on until `APP_Scan_ISDBTManualScanEnd` undoes both. BS and CS scans do everything, including the
// end notice, within this call.
int APP_Scan_StartManulScan(uint32_t phy) {
  const TVInputSrcID source = CurrentSource();
  if (!Corv_Ttk_Input_IsDTVID(source)) return -1;
  APP_Screen_ShowColorCover(0, APP_SCREEN_COVER_BLACK);
  APP_Audio_SetNoVideoMute(0, 1);
  if (source == kSourceTerrestrial) {
    APP_BG_EnterScanSwitchMode();
    Corv_Ttk_BG_PauseAllService();
    return static_cast<int>(Corv_Ttk_Scan_Manual_AirDigital(static_cast<uint8_t>(AreaCode()), static_cast<uint8_t>(phy)));
  }
  if (source == kSourceBS || source == kSourceCS) {
    APP_BG_EnterScanSwitchMode();
    if (source == kSourceBS) {
      Corv_Ttk_Scan_Manual_BSCSChannel(0, 1, phy, 0);
      APP_CFG_ResetBSDirectKeyMap();
    } else {
      Corv_Ttk_Scan_Manual_BSCSChannel(0, 2, phy, 0);
      APP_CFG_ResetCS1DirectKeyMap();
      APP_CFG_ResetCS2DirectKeyMap();
    }
    APP_BG_LeaveScanSwitchMode(0);
    APP_CFG_SetDigitalServiceType(1);
    APP_Chan_TuneDefaultChan(0);
    Notify(kManualScanEnded);
    return 0;
  }
  APP_TRACE(1, " Auto Scan FAIL! Not in TV source!\n");
  APP_ASSERT_PRINT("0");
  return -1;
}

int APP_Scan_IsScanning(void) { return ScanState.load() == APP_SCAN_RUNNING ? 1 : 0; }

int APP_Scan_GetScanRate(void) {
  uint32_t rate = s_ScanRate.load();
  if (rate > 100) {
    // Reached by the analog count, which passes 100 before its 113 channels are done. The limited
    // value is stored back, so the next step counts on from 100.
    rate = 100;
    s_ScanRate.store(rate);
  }
  return static_cast<int>(rate);
}

void APP_Scan_UpdateScanRate(void) {
  const TVInputSrcID source = CurrentSource();
  if (Corv_Ttk_Input_IsATVID(source)) {
    s_ScanRate.fetch_add(1);
    return;
  }
  uint32_t rate;
  if (source == kSourceTerrestrial) {
    // `fetch_add` returns the old count, hence the + 1. Report 1 gives 100 / 113 = 0, raised to 1
    // below; report 57 gives 50 and report 113 gives 100.
    const uint32_t count = ISDBTScanCount.fetch_add(1) + 1;
    rate = count * 100 / kTerrestrialSteps;
    if (rate < 1) rate = 1;
  } else {
    rate = s_ScanRate.load() + kSatelliteStep;
  }
  if (rate > 100) rate = 100;
  s_ScanRate.store(rate);
  APP_TRACE(1, "*** s_ScanRate = %d ***\n", static_cast<int>(rate));
}

// Takes the toolkit's scan reports. Status 0 ends the wait as complete and 4 as cancelled; any
// other status only renews the silence limit. This happens before `result` is looked at, so a
// report with an error still counts for the waiting thread.
void APP_Scan_TTKNotifyAutoScanEnd(uint32_t status, uint32_t result) {
  {
    std::lock_guard<std::mutex> lock(AutoScanMutex);
    g_last_report_ns = plat::GetClock().MonotonicNs();
    if (status == 0) {
      AutoScanResult = 1;
      APP_TRACE(1, "*** all channel scan complete. *** \n");
    } else if (status == 4) {
      AutoScanResult = -1;
      APP_TRACE(1, "*** auto scan cancel ***\n");
    } else {
      APP_TRACE(1, "*** 1TS scan complete. ***\n");
    }
  }
  // Signalled for every report, so the waiting thread also wakes on mere progress and works out a
  // later deadline.
  AutoScanCond.Signal();
  // A non-zero result still moves the progress on and sends no other notice, even with status 4. A
  // clean status 0 sends nothing here; the scan thread sends the end notice itself.
  if (result != 0) {
    APP_Scan_UpdateScanRate();
    Notify(kProgress);
    APP_TRACE(1, "Return NG !! [ret:%d]\n", static_cast<int>(result));
    return;
  }
  if (status == 4) {
    Notify(kScanCancelled);
  } else if (status == 1) {
    APP_Scan_UpdateScanRate();
    Notify(kProgress);
  } else if (status != 0) {
    APP_TRACE(1, "PAT or PMT time out!! [ret:%d]\n", static_cast<int>(result));
  }
  APP_TRACE(1, "Return OK !! [ret:%d]\n", static_cast<int>(result));
}

// Sets `skip` to 1 for a service of `rate_type` 1 and to 0 for others. With a null argument it
// returns -1 and writes nothing.
int APP_Scan_CheckAirDTVSerivce(ServiceListInfo* service, uint32_t* skip) {
  if (!service || !skip) {
    APP_ASSERT_PRINT(!service ? "service" : "skip");
    return -1;
  }
  if (service->rate_type == 1) {
    *skip = 1;
    APP_TRACE(1, "skip channel, chan_3digit_num=%d\n", service->chan_3digit_num);
  } else {
    *skip = 0;
    APP_TRACE(1, "Not skip channel, chan_3digit_num=%d\n", service->chan_3digit_num);
    APP_TRACE(1, "Not skip channel, branch_num=%d\n", service->branch_num);
  }
  return 0;
}

// Second half of a terrestrial manual scan; on another source it returns 0 without doing anything.
// The channel table is filled before the key maps, because they are rebuilt from it, and the maps
// are saved only after that.
int APP_Scan_ISDBTManualScanEnd(void) {
  if (CurrentSource() != kSourceTerrestrial) return 0;
  Corv_Ttk_BG_ResumeAllService();
  Corv_Ttk_Chan_AddAllAirDigital();
  ResetISDBTKeyMapsFromTable();
  APP_CFG_SaveInfo();
  Notify(kManualScanEnded);
  APP_BG_LeaveScanSwitchMode(0);
  APP_CFG_SetDigitalServiceType(1);
  APP_Chan_TuneDefaultChan(0);
  return 0;
}

int APP_Scan_GetATVAFC(uint32_t window, uint8_t* pATVAFC) {
  if (!pATVAFC) {
    APP_ASSERT_PRINT("pATVAFC");
    return -1;
  }
  TTK_ChanStruct chan{};
  APP_Chan_GetCurrentChan(static_cast<int>(window), &chan);
  return Corv_Ttk_Chan_GetATVAFC(&chan, pATVAFC) == 0 ? 0 : -1;
}

int APP_Scan_ATVGetFineTune(uint32_t window, uint32_t* pAdjustFreqKHZ) {
  if (!pAdjustFreqKHZ) {
    APP_ASSERT_PRINT("pAdjustFreqKHZ");
    return -1;
  }
  // The structure is cleared first, so the toolkit gets zeros and not stack contents if no channel
  // is filled in.
  TTK_ChanStruct chan{};
  APP_Chan_GetCurrentChan(static_cast<int>(window), &chan);
  int32_t offset = 0;
  if (Corv_Ttk_Chan_GetATVFineTune(chan, &offset) != 0) return -1;
  *pAdjustFreqKHZ = static_cast<uint32_t>(offset);
  return 0;
}

// Only the low byte of `flag` is passed on, so 0x100 acts as 0. The toolkit's own code is
// returned, not reduced to 0 or -1 as in `APP_Scan_GetATVAFC`.
int APP_Scan_SetATVAFC(uint32_t window, uint32_t flag) {
  TTK_ChanStruct chan{};
  APP_Chan_GetCurrentChan(static_cast<int>(window), &chan);
  return static_cast<int>(Corv_Ttk_Chan_SetATVAFC(&chan, flag & 0xFF));
}

// The offset is signed, while `APP_Scan_ATVGetFineTune` hands it back as unsigned: -50 reads as
// 4294967246 there and must be converted to a signed 32-bit value. Returns 0 whatever the toolkit
// answers.
int APP_Scan_ATVSetFineTune(uint32_t window, int32_t offset_khz) {
  TTK_ChanStruct chan{};
  APP_Chan_GetCurrentChan(static_cast<int>(window), &chan);
  Corv_Ttk_Chan_SetATVFineTune(chan, offset_khz);
  return 0;
}

}  // extern "C"
