// The set's first start: a set with nothing to tune scans the terrestrial digital channels of its
// area once through the scan service, as the scan menu's automatic scan does (the service saves the
// list and rebuilds the channel table and the one-touch keys), then tunes the network's default
// channel.
//
// The scan service runs the scan on its own thread; this thread starts it and waits for its end
// (the service's end-report wait is bounded), never on a sleep. A stop cancels a scan still running
// and joins the thread.
#include "tvshell_firststart.h"

#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "APP_config.h"
#include "APP_language.h"
#include "APP_scan.h"
#include "APP_system.h"
#include "app_trace.h"
#include "corv_ttk_chan.h"
#include "tvshell_commands.h"

namespace tvshell {
namespace {

constexpr TVInputSrcID kTerrestrialDigital = 113;
constexpr uint32_t kAnyServiceType = 255;

std::mutex g_mutex;
std::thread g_thread;
bool g_stopping = false;
bool g_scanning = false;  // from the scan's start to its end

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

// The one-touch keys the scan gave the terrestrial services: "tvshell: one-touch keys: 1=0x0400 ...".
void TellKeys() {
  const uint32_t* keys = APP_CFG_GetValidISDBTDirectKeyMapPointer();
  if (!keys) return;
  std::string line;
  for (int key = 1; key <= 12; key++) {
    if (keys[key] == 0) continue;
    char entry[24];
    std::snprintf(entry, sizeof entry, " %d=0x%04x", key, static_cast<unsigned>(keys[key]));
    line += entry;
  }
  APP_TRACE(0, "tvshell: one-touch keys:%s\n", line.empty() ? " none" : line.c_str());
}

void ScanAndTune() {
  int32_t area = 0;
  APP_SYS_GetDigitalArea(&area);
  APP_TRACE(0, "tvshell: no terrestrial service stored: scanning the terrestrial channels of area %u\n",
            static_cast<unsigned>(area & 0xFF));
  // The scan service scans the network of the main window's source.
  if (Corv_Ttk_Input_GetCurSrcID(0) != kTerrestrialDigital &&
      Corv_Ttk_Input_SetSrcByID(0, kTerrestrialDigital) != TTK_OK) {
    APP_TRACE(-1, "tvshell: terrestrial digital could not be selected\n");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_stopping) return;
    if (APP_Scan_StartAutoScan(0) != 0) {
      APP_TRACE(-1, "tvshell: the terrestrial scan could not start\n");
      return;
    }
    g_scanning = true;
  }
  APP_Scan_WaitAutoScanEnd();
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_scanning = false;
    if (g_stopping) return;
  }
  TellKeys();
  TTK_ChanStruct chan;
  std::memset(&chan, 0, sizeof chan);
  if (Corv_Ttk_Chan_GetDefaultChannel(kTerrestrialDigital, kAnyServiceType, &chan) != 0) {
    APP_TRACE(0, "tvshell: the terrestrial scan found no service\n");
    return;
  }
  APP_TRACE(0, "tvshell: the terrestrial scan is stored: tuning %03u\n", static_cast<unsigned>(chan.chan_3digit_num));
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
  bool scanning;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_stopping = true;
    scanning = g_scanning;
  }
  // A scan still running (or about to send its request) is cancelled and joined by the service; the
  // first start's thread then sees the stop.
  if (scanning) APP_Scan_CancelAutoScan();
  if (g_thread.joinable()) g_thread.join();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_stopping = false;
}

void OnToolkitReport(uint32_t reason, const TTK_UIParam* param) {
  if (reason == _CHANNEL_TUNE_ && param && param->ChannelTune.result == 0) TellTuned();
  OnLogoReport(reason, param);
}

}  // namespace tvshell
