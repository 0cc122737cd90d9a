// Recording fakes of the software download's and the background checks' neighbours: the channel
// module's SDTT and engineering-service entries, the base library's stops, the source switch and
// the routines of the background thread that other modules keep.
#include "ttk_download_fakes.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "VDL.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"

namespace {

// Stands in for the neighbours of the download code: each recording fake appends a line of text to
// one list, and the application callback appends a reason and a copy of its record to two parallel
// lists. What a fake answers comes from a shared script that the test fills before calling the
// code under test. The mutex guards the recorded lists, and the accessors return copies taken
// under it. Reset puts the script and the lists back to their starting state between cases.
std::mutex gMutex;
dlfake::Script gScript;
std::vector<std::string> gCalls;
std::vector<TTK_UIParam> gParams;
std::vector<uint32_t> gReasonCodes;

void Record(const char* format, unsigned a = 0, unsigned b = 0) {
  char line[96];
  std::snprintf(line, sizeof line, format, a, b);
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.emplace_back(line);
}

void Application(uint32_t reason, TTK_UIParam* param) {
  std::lock_guard<std::mutex> lock(gMutex);
  gReasonCodes.push_back(reason);
  // A null record is stored as zeros, so the two lists keep the same length and Reasons can pair
  // them by index.
  TTK_UIParam copy{};
  if (param) copy = *param;
  gParams.push_back(copy);
}


VDL_RESULT FakeGetSignalInfo(uintptr_t window, uintptr_t info, uintptr_t aspect, uintptr_t, uintptr_t) {
  Record("GetSignalInfo %u", static_cast<unsigned>(window));
  uint32_t words[3] = {gScript.signal_code, 0, gScript.signal_second};
  // The caller passes addresses as integers; three 32-bit words are written there, the middle one
  // zero.
  std::memcpy(reinterpret_cast<void*>(info), words, sizeof words);
  *reinterpret_cast<uint32_t*>(aspect) = gScript.signal_aspect;
  return gScript.signal_result;
}

VDL_RESULT FakeGetStateInfo(uint32_t window, uint32_t type, TunerStateInfo* info) {
  Record("GetStateInfo %u %u", window, type);
  // The request flags get an entry of their own, so one call leaves two lines in the list.
  Record("request %u", info->Flags);
  info->SignalStrength = gScript.strength;
  info->CN = gScript.cn;
  return gScript.state_result;
}

VDLTuner_t gTuner{};
VDLVideo_t gVideo{};
VDLRoutine_t gRoutine{};

}  // namespace

VDLRoutine_t* pVDL = nullptr;

namespace dlfake {
// Fills just the two entries the fakes serve; the rest of each table keeps its zero
// initialisation.
void InstallDisplayLayer() {
  gTuner.GetStateInfo = FakeGetStateInfo;
  gVideo.GetSignalInfo = FakeGetSignalInfo;
  gRoutine.Tuner = &gTuner;
  gRoutine.Video = &gVideo;
  pVDL = &gRoutine;
}
void RemoveDisplayLayer() { pVDL = nullptr; }
Script& Scripted() { return gScript; }
std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gCalls;
}
std::vector<std::pair<uint32_t, uint32_t>> Reasons() {
  std::lock_guard<std::mutex> lock(gMutex);
  std::vector<std::pair<uint32_t, uint32_t>> r;
  for (size_t i = 0; i < gReasonCodes.size(); i++) {
    uint32_t first = 0;
    // Copies the leading four bytes, whichever member of the record the sender filled.
    std::memcpy(&first, &gParams[i], sizeof first);
    r.emplace_back(gReasonCodes[i], first);
  }
  return r;
}
std::vector<TTK_UIParam> Params() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gParams;
}
// Leaves the display layer and the installed callback in place; RemoveDisplayLayer undoes the
// former.
void Reset() {
  std::lock_guard<std::mutex> lock(gMutex);
  gScript = Script{};
  gCalls.clear();
  gParams.clear();
  gReasonCodes.clear();
}
void InstallCallback() { Corv_Ttk_SYS_InstallUICallback(Application); }
// The SDTT stop answers from the script, where 1 counts as stopped and 0 as refused; the carousel
// stop has a fixed answer.
const ttk::DownloadStops kStops = {
    [] {
      Record("SdttStop");
      return static_cast<int>(gScript.sdtt_stop_result);
    },
    [] {
      Record("DsmccStop");
      return 0;
    }};
}  // namespace dlfake

extern "C" {

uint32_t TTK_Data_StartSecfilter_SDTT(const TTK_DldMakerIdentity* id) {
  // 999 marks a null identity, a value outside the one-byte ids the tests use.
  Record("SdttStart %u %u", id ? id->maker_id : 999u, id ? id->model_id : 999u);
  return gScript.sdtt_start_result;
}
uint32_t TTK_SW_ChooseDownloadTS(AribDateTime, TTK_DLTsInfo* ts) {
  Record("ChooseTS");
  // The output is written on success alone, so after a scripted failure the caller's structure
  // keeps what it held.
  if (gScript.choose_ts_result == 0) *ts = gScript.chosen_ts;
  return gScript.choose_ts_result;
}
uint32_t TTK_Engineering_Tuning_Arib(TTK_DLTsInfo* ts, TTK_DLCompatibility*) {
  Record("EngTune %u", ts->service_id);
  return gScript.engineering_result;
}
TTK_Result TTK_Input_SetSrcByID(uint32_t window, TVInputSrcID id) {
  Record("SetSrc %u %u", window, id);
  return 0;
}

// The channel module, the satellite database, data broadcasting and the A/V core as the
// configuration and clock modules reach them: nothing recorded.
uint32_t Corv_Ttk_Chan_GetCurrentChan(uint32_t, TTK_ChanStruct* chan) {
  if (chan) *chan = gScript.current_chan;
  return 0;
}
uint32_t TTK_Chan_SetCurrentChan(uint32_t, TTK_ChanStruct) { return 0; }
uint32_t TTK_Chan_Update(uint32_t, TTK_ChanStruct*) { return 0; }
void TTK_Chan_SetLastAirATV(uint32_t, TTK_ChanStruct*) {}
void TTK_Chan_SetLastAirDTV(uint32_t, TTK_ChanStruct*) {}
void TTK_Chan_SetLastBSDTV(uint32_t, TTK_ChanStruct*) {}
void TTK_Chan_SetLastCSDTV(uint32_t, TTK_ChanStruct*) {}
int TTK_Chan_GetCurrentCSPath(TTK_ChanEntry) { return -1; }
uint32_t Corv_Ttk_SYS_SetCurrentCSPath(uint32_t) { return 0; }
// Answers 1 and leaves the output unwritten, where the setters around it answer 0.
uint32_t Corv_Ttk_Chan_Get_ChanByServiceID(uint32_t, uint32_t, TTK_ChanStruct*) { return 1; }
int Corv_Arib_Sat_RmServiceInFlash(void) { return 0; }
int Corv_BML_ClearNVRam(void) { return 0; }
void Corv_BML_ClearMemoryInfo(void) {}
int Corv_PCR_GetSWSTC(uint64_t* clock) {
  if (clock) *clock = 0;
  return 0;
}
int Corv_Streamhub_StartPCR(int, int) { return 0; }

void TTK_BG_CheckEIAJ(uint32_t) {}

}  // extern "C"
