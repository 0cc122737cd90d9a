/*
 * Turns calls into the toolkit's neighbours into lines of text in one shared list and answers them
 * with results the test has chosen. A faked step first records its name and arguments and then
 * looks up its answer, so a step told to fail still shows in the list. Reset has to run before
 * code goes through pVDL, because it links the display tables and points pVDL at them. The call
 * list, the results, the current source and the lookup channel share one mutex, while the display
 * tables are plain globals outside it.
 */
#include "ttk_sys_fakes.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "ttk_neighbours.h"

namespace {

// Not recursive: Record and Result take and release it themselves, so a fake may lock it only once
// they have returned.
std::mutex gMutex;
std::vector<std::string> gCalls;
std::map<std::string, uint32_t> gResults;
uint32_t gCurrentSource = 900;
TTK_ChanStruct gLookupChannel = {};

// All six values are passed whatever the format needs, because printf ignores surplus arguments. A
// line longer than 127 characters is cut.
void Record(const char* format, unsigned a = 0, unsigned b = 0, unsigned c = 0, unsigned d = 0, unsigned e = 0,
            unsigned f = 0) {
  char line[128];
  std::snprintf(line, sizeof line, format, a, b, c, d, e, f);
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.push_back(line);
}

uint32_t Result(const char* step) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Uses find so that asking for a step that was never set adds no entry.
  auto it = gResults.find(step);
  return it == gResults.end() ? 0 : it->second;
}

VDL_RESULT Init(VDLStartParam* param) {
  // A null parameter is recorded as 4294967295, which keeps it apart from a panel type of 0.
  Record("VDL_Init %u", param ? param->PanelType : 0xFFFFFFFFu);
  ttksysfake::gRoot.Misc = &ttksysfake::gMisc;
  ttksysfake::gRoot.Video = &ttksysfake::gVideo;
  ttksysfake::gRoot.Tuner = &ttksysfake::gTuner;
  ttksysfake::gRoot.Audio = &ttksysfake::gAudio;
  ttksysfake::gRoot.Switch = &ttksysfake::gSwitch;
  return VDL_OK;
}

// With the configuration items still marked for saving at the time of the call.
VDL_RESULT Power(uint32_t mode) {
  Record("Power %u pending 0x%x", mode, TTK_CFG_PendingItems());
  return VDL_OK;
}

VDL_RESULT SetDebug(uintptr_t on, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  Record("SetDebug %u", static_cast<unsigned>(on));
  return VDL_OK;
}

}  // namespace

namespace ttksysfake {

VDLRoutine_t gRoot;
VDLMisc_t gMisc;
VDLVideo_t gVideo;
VDLTuner_t gTuner;
VDLAudio_t gAudio;
VDLSwitch_t gSwitch;

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gCalls;
}

void Reset() {
  {
    // The lock covers this block only; the tables below are rewritten without it, so no other
    // thread may be calling through them during a Reset.
    std::lock_guard<std::mutex> lock(gMutex);
    gCalls.clear();
    gResults.clear();
    gCurrentSource = 900;
    gLookupChannel = TTK_ChanStruct{};
  }
  gRoot = VDLRoutine_t{};
  gMisc = VDLMisc_t{};
  gVideo = VDLVideo_t{};
  gTuner = VDLTuner_t{};
  gAudio = VDLAudio_t{};
  gSwitch = VDLSwitch_t{};
  gRoot.Init = Init;
  gRoot.Misc = &gMisc;
  gRoot.Video = &gVideo;
  gRoot.Tuner = &gTuner;
  gRoot.Audio = &gAudio;
  gRoot.Switch = &gSwitch;
  gMisc.Power = Power;
  gVideo.SetDebug = SetDebug;
  pVDL = &gRoot;
}

void SetResult(const std::string& step, uint32_t result) {
  std::lock_guard<std::mutex> lock(gMutex);
  gResults[step] = result;
}

void SetCurrentSource(uint32_t id) {
  std::lock_guard<std::mutex> lock(gMutex);
  gCurrentSource = id;
}

void SetLookupChannel(const TTK_ChanStruct& chan) {
  std::lock_guard<std::mutex> lock(gMutex);
  gLookupChannel = chan;
}

}  // namespace ttksysfake

extern "C" {

uint32_t TTK_SYS_Initialize_Arib(uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5,
                                 TTK_AribInitResult* result) {
  // The pointer is reduced to 1 or 0, since an address could not be compared with a fixed expected
  // line.
  Record("Initialize_Arib %u %u %u %u %u %u", p1, p2, p3, p4, p5, result != nullptr);
  return Result("Initialize_Arib");
}

uint32_t TTK_SW_Init(void) {
  Record("SW_Init");
  return Result("SW_Init");
}

uint32_t Corv_Ttk_Chan_Get_ChanByServiceID(uint32_t network, uint32_t service_id, TTK_ChanStruct* chan) {
  Record("ChanByServiceID %u %u", network, service_id);
  const uint32_t result = Result("ChanByServiceID");
  // The caller's record is written only on a result of 0; with any other answer it keeps what it
  // held.
  if (result == 0) {
    std::lock_guard<std::mutex> lock(gMutex);
    *chan = gLookupChannel;
  }
  return result;
}

void _selArib_InstallHooks(void) { Record("selArib_InstallHooks"); }

void Corv_Epg_FillBaseHooks(AribEpgHooks* hooks) { Record("Epg_FillBaseHooks %u", hooks != nullptr); }

int Corv_Arib_Satellite_Init(void) {
  Record("Satellite_Init");
  return static_cast<int>(Result("Satellite_Init"));
}

void Corv_BML_ConfigGraphicForHD(uint32_t hd, uint32_t mode) { Record("BML_ConfigGraphicForHD %u %u", hd, mode); }

uint32_t TTK_Debug_Online_Init(void) {
  Record("Debug_Online_Init");
  return Result("Debug_Online_Init");
}

uint32_t TTK_AV_Init(uint32_t source, uint32_t format) {
  Record("AV_Init %u %u", source, format);
  return Result("AV_Init");
}

uint32_t Corv_Ttk_AV_Stop(uint32_t window, uint32_t) {
  Record("AV_Stop %u", window);
  return 0;
}

uint32_t TTK_CFG_LoadServiceInfo(uint8_t phy_chan_count, uint8_t services_per_chan) {
  Record("LoadServiceInfo %u %u", phy_chan_count, services_per_chan);
  return Result("LoadServiceInfo");
}

uint32_t Corv_Ttk_Input_GetCurSrcID(uint32_t window) {
  // The "Input_" prefix is what the test fixture filters on to leave these queries out of its
  // expected lists.
  Record("Input_GetCurSrcID %u", window);
  std::lock_guard<std::mutex> lock(gMutex);
  return gCurrentSource;
}

// Leaves no line in the call list, unlike its neighbours.
uint32_t Corv_Ttk_Input_IsDTVID(uint32_t id) { return id == 113 || id == 154 || id == 155; }

int32_t TTK_SYS_CallbackFunction(uint32_t event, void*) {
  Record("BaseEvent %u", event);
  return 0;
}

}  // extern "C"
