// Recording display layer and neighbours of the audio-mode, window and channel-query tests.
#include "ttk_audiowin_fakes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "ttk_internal.h"
#include "ttk_neighbours.h"

namespace awfake {

// Install links this root table to its five sub-tables and points pVDL at it. The root and gAudio
// are visible to the tests, while the other four tables stay private to this file. A slot that a
// test empties stays empty until the next Install, because Reset does not touch the tables.
VDLRoutine_t gRoot;
VDLAudio_t gAudio;
namespace {

VDLMisc_t gMisc;
VDLVideo_t gVideo;
VDLTuner_t gTuner;
VDLSwitch_t gSwitch;
// Guards gCalls in Record, Calls and Reset. Answer and Store hand out plain references that the
// fakes read without this lock, so a test scripts them before it starts code that calls the fakes
// from another thread.
std::mutex gMutex;
std::vector<std::string> gCalls;
Answers gAnswers;

VDL_RESULT SetEIAJMode(uint32_t mode) {
  Record("SetEIAJMode %u", mode);
  return gAnswers.set_eiaj;
}
VDL_RESULT GetMaxEIAJMode(uint32_t* offer) {
  Record("GetMaxEIAJMode");
  // A scripted failure returns before the write, so the caller's offer word keeps its old value.
  if (gAnswers.max_eiaj != VDL_OK) return gAnswers.max_eiaj;
  *offer = gAnswers.offer;
  return VDL_OK;
}

VDL_RESULT SetWindowColor(uintptr_t window, uintptr_t color, uintptr_t, uintptr_t, uintptr_t) {
  // The casts make the pointer-sized words match the %u and %#x conversions, which take an
  // unsigned int. With the # flag a zero colour prints as "0", not "0x0".
  Record("SetWindowColor %u %#x", static_cast<unsigned>(window), static_cast<unsigned>(color));
  return gAnswers.window_color;
}
VDL_RESULT SetScreen(uintptr_t item, uintptr_t value, uintptr_t, uintptr_t, uintptr_t) {
  // Whether the background services were held off while the adjustment ran.
  Record("SetScreen %u %u services %s", static_cast<unsigned>(item), static_cast<unsigned>(value),
         TTK_BG_IsPaused() ? "off" : "on");
  return gAnswers.set_screen;
}
VDL_RESULT SetWinOnOff(uintptr_t window, uintptr_t on, uintptr_t, uintptr_t, uintptr_t) {
  Record("SetWinOnOff %u %u", static_cast<unsigned>(window), static_cast<unsigned>(on));
  return gAnswers.win_onoff;
}
VDL_RESULT SetBMLStillPlaneMode(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t) {
  Record("SetBMLStillPlaneMode %#lx %#lx %#lx %#lx", static_cast<unsigned long>(a), static_cast<unsigned long>(b),
         static_cast<unsigned long>(c), static_cast<unsigned long>(d));
  // The three BML slots answer a fixed 7 instead of a scripted word, so a caller that forwards
  // their result shows 7.
  return 7;
}
VDL_RESULT ShowBMLStillImage(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t) {
  // The first word is recorded in hex and the other three in decimal: the words 16, 2, 3, 4 give
  // "ShowBMLStillImage 0x10 2 3 4".
  Record("ShowBMLStillImage %#lx %lu %lu %lu", static_cast<unsigned long>(a), static_cast<unsigned long>(b),
         static_cast<unsigned long>(c), static_cast<unsigned long>(d));
  return 7;
}
VDL_RESULT SetBMLVideoWindow(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t, uintptr_t) {
  Record("SetBMLVideoWindow %lu %#lx %lu", static_cast<unsigned long>(a), static_cast<unsigned long>(b),
         static_cast<unsigned long>(c));
  return 7;
}
// Flags is read as an input, so it is recorded as the caller set it. Lock and strength are filled
// in even when the scripted result is a failure, so a caller has to go by the result and not by
// the filled record.
VDL_RESULT GetStateInfo(uint32_t window, uint32_t type, TunerStateInfo* info) {
  Record("GetStateInfo %u %u flags %#x", window, type, info->Flags);
  info->Lock = gAnswers.lock;
  info->SignalStrength = gAnswers.strength;
  return gAnswers.state_info;
}

}  // namespace

// Formats into a local buffer before taking the lock, which then covers only the append. A line
// longer than 159 characters is cut there by vsnprintf, so an expected string has to stay below
// that length.
void Record(const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.emplace_back(line);
}

// Returns a copy made under the lock, so a test can walk it while further calls are being
// recorded.
std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gCalls;
}

// The reference stays good across Reset, which assigns new defaults into the same object. A
// changed field counts from the next fake call on.
Answers& Answer() { return gAnswers; }

namespace {
Stores gStores;
}  // namespace
Stores& Store() { return gStores; }

// Empties the service stores as well as the calls and answers. It leaves pVDL and the tables
// alone, so a test can reset halfway without installing again.
void Reset() {
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.clear();
  gAnswers = Answers{};
  gStores = Stores{};
}

void Install() {
  // Emptying the tables first drops what an earlier test left in them; the slots not assigned
  // below stay null.
  gMisc = VDLMisc_t{};
  gVideo = VDLVideo_t{};
  gTuner = VDLTuner_t{};
  gSwitch = VDLSwitch_t{};
  gAudio = VDLAudio_t{};
  gAudio.SetEIAJMode = SetEIAJMode;
  gAudio.GetMaxEIAJMode = GetMaxEIAJMode;
  gVideo.SetWindowColor = SetWindowColor;
  gVideo.SetScreen = SetScreen;
  gVideo.SetWinOnOff = SetWinOnOff;
  gVideo.SetBMLStillPlaneMode = SetBMLStillPlaneMode;
  gVideo.ShowBMLStillImage = ShowBMLStillImage;
  gVideo.SetBMLVideoWindow = SetBMLVideoWindow;
  gTuner.GetStateInfo = GetStateInfo;
  gRoot = VDLRoutine_t{};
  // Misc and Switch are linked although none of their slots is filled, so code that checks the
  // sub-table pointer gets past it and then meets a null slot.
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
  // Answers 1, unlike the other start-up fakes with a result to script here, and leaves the result
  // record unwritten.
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
  // Answers 1 and writes nothing to the channel record.
  return 1;
}

}  // extern "C"

// Data broadcasting, the channel module and the tuner module as the window requests see them.
extern "C" {

uint32_t Corv_BML_IsMPFullScreen(void) {
  awfake::Record("BML_IsMPFullScreen");
  return awfake::Answer().bml_full_screen;
}
uint32_t PeerSetBMLVisible(uint32_t visible) {
  awfake::Record("PeerSetBMLVisible %u", visible);
  return 5;
}
uint32_t TTK_Chan_IsAnalog(TTK_ChanStruct* chan) {
  // Reads through the pointer, so the caller must pass a real channel record.
  awfake::Record("Chan_IsAnalog %u", chan->ChanType);
  return awfake::Answer().analog;
}
uint32_t Corv_Ttk_Chan_GetATVAFC(TTK_ChanStruct* chan, uint8_t* afc) {
  awfake::Record("Chan_GetATVAFC %u", chan->ProgIndex);
  // The AFC byte is written only together with a result of 0; after any other result the caller's
  // byte is unchanged.
  if (awfake::Answer().afc_result == 0) *afc = awfake::Answer().afc;
  return awfake::Answer().afc_result;
}
// The tuner types of the display layer: 0 analog cable, 2 analog air, 3 terrestrial, 5 BS, 7 CS.
uint32_t TTK_Tuner_GetTypeByChanType(uint32_t chan_type) {
  // Channel types without a case fall to 8, which is none of the tuner types listed above; type 6
  // is one example.
  switch (chan_type) {
    case 0: return 0;
    case 3: return 2;
    case 4: return 3;
    case 8: return 5;
    case 9: return 7;
    default: return 8;
  }
}

}  // extern "C"

// The service stores, the channel module's collection requests and the tuner module's EIT switch
// as the channel queries and the collection step see them.
ServiceListInfo* gServiceList = nullptr;

extern "C" {

ServiceListInfo* Corv_Base_SELFindServiceList(uint32_t kind, const void* key) {
  awfake::Stores& s = awfake::Store();
  // An unloaded list and an unsupported key kind both look like "not found" to the caller.
  if (!s.list_loaded || kind != SEL_FIND_SERVICE_ID) return nullptr;
  uint16_t id = *static_cast<const uint16_t*>(key);
  // Walks by reference because the address of the entry is returned. The pointer holds only until
  // the test changes the list or calls Reset, and of two entries with the same id the first wins.
  for (ServiceListInfo& r : s.list)
    if (r.service_id == id) return &r;
  return nullptr;
}
int Corv_Arib_Sat_LookupService(uint32_t type, AribSatChannel channel, AribSatService* out) {
  awfake::Record("Sat_LookupService %u %u", type, channel.number);
  // Refuses other types before type - 1 is used as an index; type 0 would wrap around to a huge
  // one. The call has already been recorded by then.
  if (type != 1 && type != 2) return 1006;
  for (const AribSatService& r : awfake::Store().sat[type - 1])
    if (r.serviceid == channel.number) {
      *out = r;
      return 0;
    }
  // No service with that number: out is left as it was.
  return 1014;
}
uint32_t Corv_Base_SELGetNextContents(uint8_t* record) {
  awfake::Record("SELGetNextContents");
  const awfake::Stores& s = awfake::Store();
  if (s.group.empty()) return 0;  // not a multi-view event: the record stays as it is
  // The announced count comes from group_count and not from the number of pairs, so a test can
  // make the two differ.
  record[0] = s.group_count;
  for (size_t k = 0; k < s.group.size() && k < ARIB_PMT_MAX_COMPONENTS; k++) {
    AribPmtComponent c = {};
    c.fComponentTag = static_cast<uint8_t>(k);
    c.fPid = s.group[k].first;
    c.fStreamType = s.group[k].second;
    // Component k lies at byte 4 + k * sizeof c, behind a four-byte head of which only byte 0 is
    // written. Copying bytes avoids asking any alignment of the record pointer.
    std::memcpy(record + 4 + k * sizeof c, &c, sizeof c);
  }
  return 0;
}
uint32_t TTK_Arib_StartCollectBSAllEitInfo(void) {
  awfake::Record("StartCollectBSAllEitInfo");
  return 0;
}
uint32_t TTK_Arib_StartCollectCSAllEitInfo(void) {
  awfake::Record("StartCollectCSAllEitInfo");
  return 0;
}
uint32_t TTK_Chan_AfterChange(uint32_t window) {
  awfake::Record("Chan_AfterChange %u", window);
  return 0;
}
uint32_t TTK_Tuner_StartEIT(uint32_t window, uint8_t start) {
  awfake::Record("Tuner_StartEIT %u %u", window, start);
  return 0;
}

}  // extern "C"
