// The set's first start: a set with nothing to tune scans the terrestrial digital channels of its
// area once, keeps what it found and tunes the first service, as the scan menu's automatic scan
// does (save the list, rebuild the channel table, then tune the network's default channel).
//
// The scan runs on a thread of its own: the toolkit reports its end on the toolkit's callback
// thread, which must not wait for tunes itself. The thread waits on a condition for that report,
// never on a sleep; a stop cancels a scan still running and joins the thread.
#include "tvshell_firststart.h"

#include <iconv.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "APP_language.h"
#include "app_trace.h"
#include "corv_ttk_chan.h"

namespace tvshell {
namespace {

constexpr TVInputSrcID kTerrestrialDigital = 113;
constexpr uint32_t kAnyServiceType = 255;
// The set's area while it has none stored: Tokyo, whose wide area is Kanto's.
constexpr uint16_t kDefaultArea = 23;
constexpr uint16_t kFirstArea = 10;
constexpr uint16_t kLastArea = 62;

std::mutex g_mutex;
std::condition_variable g_changed;
std::thread g_thread;
bool g_scan_running = false;
bool g_scan_ended = false;
uint32_t g_scan_result = 0;
bool g_stopping = false;

// A broadcast name (ARIB 8-unit code) as UTF-8 for the log; empty when it cannot be read.
std::string NameUtf8(const char* name, size_t length) {
  if (length == 0) return "";
  std::string euc(APP_LANG_BUFFER_SIZE, '\0');
  const int n = App_lang_converter_with_return_buff(reinterpret_cast<const unsigned char*>(name),
                                                    static_cast<unsigned>(length), &euc[0], 1);
  if (n <= 0) return "";
  iconv_t cd = iconv_open("UTF-8", "EUC-JP");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  std::string out(static_cast<size_t>(n) * 3 + 1, '\0');
  char* in = &euc[0];
  size_t in_left = static_cast<size_t>(n);
  char* to = &out[0];
  size_t out_left = out.size();
  const size_t done = iconv(cd, &in, &in_left, &to, &out_left);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return "";
  out.resize(out.size() - out_left);
  return out;
}

void TellTuned() {
  TTK_ChanStruct chan;
  std::memset(&chan, 0, sizeof chan);
  if (Corv_Ttk_Chan_GetCurrentChan(0, &chan) != 0) return;
  char name[64] = {};
  uint8_t valid = 0;
  std::string shown;
  if (Corv_Ttk_GetChanName(&chan, name, sizeof name, &valid) == 0 && valid)
    shown = NameUtf8(name, strnlen(name, sizeof name));
  uint16_t service = 0;
  Corv_Ttk_Get_ServiceID(&chan, &service);
  APP_TRACE(0, "tvshell: tuned %03u %s (service 0x%04x)\n", static_cast<unsigned>(chan.chan_3digit_num),
            shown.empty() ? "(no name)" : shown.c_str(), static_cast<unsigned>(service));
}

uint16_t Area() {
  uint16_t area = 0;
  Corv_Ttk_EWS_Get_AreaCode(&area);
  if (area >= kFirstArea && area <= kLastArea) return area;
  return kDefaultArea;
}

// Waits for the scan's end report; false when the set stops first.
bool WaitForScanEnd(uint32_t* result) {
  std::unique_lock<std::mutex> lock(g_mutex);
  g_changed.wait(lock, [] { return g_scan_ended || g_stopping; });
  g_scan_running = false;
  *result = g_scan_result;
  return g_scan_ended;
}

void ScanAndTune() {
  const uint16_t area = Area();
  APP_TRACE(0, "tvshell: no terrestrial service stored: scanning the terrestrial channels of area %u\n",
            static_cast<unsigned>(area));
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_stopping) return;
    g_scan_running = true;
    g_scan_ended = false;
  }
  Corv_Ttk_BG_PauseAllService();
  if (Corv_Ttk_Scan_Auto_AirDigital(static_cast<uint8_t>(area)) != 0) {
    APP_TRACE(-1, "tvshell: the terrestrial scan could not start\n");
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_scan_running = false;
    }
    Corv_Ttk_BG_ResumeAllService();
    return;
  }
  uint32_t result = 0;
  const bool ended = WaitForScanEnd(&result);
  Corv_Ttk_BG_ResumeAllService();
  if (!ended) return;
  if (result != 0) APP_TRACE(1, "tvshell: the terrestrial scan ended with %u\n", static_cast<unsigned>(result));
  Corv_Ttk_Chan_SaveServiceList();
  Corv_Ttk_Chan_AddAllAirDigital();
  TTK_ChanStruct chan;
  std::memset(&chan, 0, sizeof chan);
  if (Corv_Ttk_Chan_GetDefaultChannel(kTerrestrialDigital, kAnyServiceType, &chan) != 0) {
    APP_TRACE(0, "tvshell: the terrestrial scan found no service\n");
    return;
  }
  APP_TRACE(0, "tvshell: the terrestrial scan is stored: tuning %03u\n", static_cast<unsigned>(chan.chan_3digit_num));
  if (Corv_Ttk_Input_SetSrcByID(0, kTerrestrialDigital) != TTK_OK) {
    APP_TRACE(-1, "tvshell: terrestrial digital could not be selected\n");
    return;
  }
  Corv_Ttk_Chan_TuneChannel(0, &chan);
}

}  // namespace

void FirstStart() {
  TTK_ChanStruct chan;
  std::memset(&chan, 0, sizeof chan);
  if (Corv_Ttk_Chan_GetDefaultChannel(kTerrestrialDigital, kAnyServiceType, &chan) == 0) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_thread.joinable() || g_stopping) return;
  g_thread = std::thread(ScanAndTune);
}

void StopFirstStart() {
  bool cancel;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_stopping = true;
    cancel = g_scan_running;
  }
  g_changed.notify_all();
  if (cancel) Corv_Ttk_Scan_Cancel_AirDigital();
  if (g_thread.joinable()) g_thread.join();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_stopping = false;
  g_scan_running = false;
}

void OnToolkitReport(uint32_t reason, const TTK_UIParam* param) {
  if (!param) return;
  if (reason == _SCAN_PROGRESS_ && param->ScanProgress.word[0] == 0) {
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (!g_scan_running) return;
      g_scan_ended = true;
      g_scan_result = param->ScanProgress.word[1];
    }
    g_changed.notify_all();
  } else if (reason == _CHANNEL_TUNE_ && param->ChannelTune.result == 0) {
    TellTuned();
  }
}

}  // namespace tvshell
