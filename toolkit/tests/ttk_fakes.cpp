#include "ttk_fakes.h"

#include <cstdio>

#include "ttk_neighbours.h"

namespace {

std::mutex gMutex;
std::vector<std::string> gCalls;
int gCsPath = -2;

void Record(const char* format, unsigned a = 0, unsigned b = 0) {
  char line[96];
  std::snprintf(line, sizeof line, format, a, b);
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.push_back(line);
}

}  // namespace

namespace ttkfake {

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gCalls;
}

void Reset() {
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.clear();
  gCsPath = -2;
}

int LastCsPath() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gCsPath;
}

}  // namespace ttkfake

extern "C" {

uint32_t Corv_Ttk_Chan_GetCurrentChan(uint32_t, TTK_ChanStruct* chan) {
  *chan = sysInfo.CurrentChan;
  return 0;
}

uint32_t TTK_Chan_SetCurrentChan(uint32_t, TTK_ChanStruct chan) {
  sysInfo.CurrentChan = chan;
  Record("SetCurrentChan %u %u", chan.ChanType, chan.ProgIndex);
  return 0;
}

// As the channel module: the new channel becomes current and the dynamic information is saved.
uint32_t TTK_Chan_Update(uint32_t, TTK_ChanStruct* chan) {
  sysInfo.CurrentChan = *chan;
  Record("Update %u %u", chan->ChanType, chan->serviceType);
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_DYNAMIC);
  return 0;
}

void TTK_Chan_SetLastAirATV(uint32_t, TTK_ChanStruct* chan) {
  sysInfo.LastAirATV = *chan;
  Record("SetLastAirATV %u %u", chan->ChanType, chan->ProgIndex);
}

static void FileLast(TTK_ChanStruct* last, const TTK_ChanStruct& chan) {
  last[0] = chan;
  if (chan.serviceType == 1) last[1] = chan;
  else if (chan.serviceType == 2) last[2] = chan;
  else if (chan.serviceType == 192) last[3] = chan;
}

void TTK_Chan_SetLastAirDTV(uint32_t, TTK_ChanStruct* chan) {
  FileLast(sysInfo.LastAirDTV, *chan);
  Record("SetLastAirDTV %u %u", chan->ChanType, chan->serviceType);
}

void TTK_Chan_SetLastBSDTV(uint32_t, TTK_ChanStruct* chan) {
  FileLast(sysInfo.LastBSDTV, *chan);
  Record("SetLastBSDTV %u %u", chan->ChanType, chan->serviceType);
}

void TTK_Chan_SetLastCSDTV(uint32_t, TTK_ChanStruct* chan) {
  sysInfo.LastCSDTV[0] = *chan;
  sysInfo.LastCSDTV[TTK_Chan_GetCurrentCSPath(sysInfo.CSChan[chan->ProgIndex % 200]) == 0 ? 1 : 2] = *chan;
  Record("SetLastCSDTV %u %u", chan->ChanType, chan->serviceType);
}

int TTK_Chan_GetCurrentCSPath(TTK_ChanEntry entry) {
  return entry.network_id == 6 ? 0 : entry.network_id == 7 ? 1 : -1;
}

uint32_t Corv_Ttk_SYS_SetCurrentCSPath(uint32_t path) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gCsPath = static_cast<int>(path);
  }
  Record("SetCurrentCSPath %u", path);
  return 0;
}

void TTK_BG_CheckSignalFormat(uint32_t arg) { Record("BG SignalFormat %u", arg); }
void TTK_BG_CheckSignalStrength(uint32_t arg) { Record("BG SignalStrength %u", arg); }
void TTK_BG_CheckTime(uint32_t arg) { Record("BG Time %u", arg); }
void TTK_BG_CheckEIAJ(uint32_t arg) { Record("BG EIAJ %u", arg); }
void TTK_BG_SWdownload_CheckTime(uint32_t arg) { Record("BG SWDownload %u", arg); }
void TTK_BG_DisplayLayerService(uint32_t arg) { Record("BG Display %u", arg); }

// The A/V core, as far as the SI library needs it.
int Corv_PCR_GetSWSTC(uint64_t* clock) {
  *clock = 0;
  return 0;
}
int Corv_Streamhub_StartPCR(int, int) { return 0; }
int Corv_Arib_Sat_RmServiceInFlash(void) {
  Record("Sat_RmServices");
  return 0;
}
int Corv_BML_ClearNVRam(void) {
  Record("BML_ClearNVRam");
  return 0;
}

}  // extern "C"
