// Recording display layer and neighbours of the audio-mode, window and channel-query tests.
#include "ttk_audiowin_fakes.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "ttk_neighbours.h"

namespace awfake {

VDLRoutine_t gRoot;
VDLAudio_t gAudio;
namespace {

VDLMisc_t gMisc;
VDLVideo_t gVideo;
VDLTuner_t gTuner;
VDLSwitch_t gSwitch;
std::mutex gMutex;
std::vector<std::string> gCalls;
Answers gAnswers;

VDL_RESULT SetEIAJMode(uint32_t mode) {
  Record("SetEIAJMode %u", mode);
  return gAnswers.set_eiaj;
}
VDL_RESULT GetMaxEIAJMode(uint32_t* offer) {
  Record("GetMaxEIAJMode");
  if (gAnswers.max_eiaj != VDL_OK) return gAnswers.max_eiaj;
  *offer = gAnswers.offer;
  return VDL_OK;
}

}  // namespace

void Record(const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.emplace_back(line);
}

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gCalls;
}

Answers& Answer() { return gAnswers; }

void Reset() {
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.clear();
  gAnswers = Answers{};
}

void Install() {
  gMisc = VDLMisc_t{};
  gVideo = VDLVideo_t{};
  gTuner = VDLTuner_t{};
  gSwitch = VDLSwitch_t{};
  gAudio = VDLAudio_t{};
  gAudio.SetEIAJMode = SetEIAJMode;
  gAudio.GetMaxEIAJMode = GetMaxEIAJMode;
  gRoot = VDLRoutine_t{};
  gRoot.Misc = &gMisc;
  gRoot.Video = &gVideo;
  gRoot.Tuner = &gTuner;
  gRoot.Audio = &gAudio;
  gRoot.Switch = &gSwitch;
  pVDL = &gRoot;
}

void Remove() { pVDL = nullptr; }

}  // namespace awfake

// The start-up's neighbours, which the routine check of the display layer brings in with it; the
// tests here never start the toolkit, so each only records that it was called.
extern "C" {

uint32_t TTK_Debug_Online_Init(void) {
  awfake::Record("Debug_Online_Init");
  return 0;
}
void _selArib_InstallHooks(void) { awfake::Record("selArib_InstallHooks"); }
void Corv_Epg_FillBaseHooks(AribEpgHooks*) { awfake::Record("Epg_FillBaseHooks"); }
uint32_t TTK_SYS_Initialize_Arib(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, TTK_AribInitResult*) {
  awfake::Record("SYS_Initialize_Arib");
  return 1;
}
int Corv_Arib_Satellite_Init(void) {
  awfake::Record("Arib_Satellite_Init");
  return 0;
}
int32_t TTK_SYS_CallbackFunction(uint32_t event, void*) {
  awfake::Record("SYS_CallbackFunction %u", event);
  return 0;
}
uint32_t TTK_SW_Init(void) {
  awfake::Record("SW_Init");
  return 0;
}
void Corv_BML_ConfigGraphicForHD(uint32_t hd, uint32_t mode) { awfake::Record("BML_ConfigGraphicForHD %u %u", hd, mode); }
uint32_t Corv_Ttk_Chan_Get_ChanByServiceID(uint32_t network, uint32_t service_id, TTK_ChanStruct*) {
  awfake::Record("Chan_Get_ChanByServiceID %u %u", network, service_id);
  return 1;
}

}  // extern "C"
