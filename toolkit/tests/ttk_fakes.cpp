/*
 * Link-time fakes for the toolkit's neighbours: the A/V core, display layer, caption decoder and
 * satellite database. Most fakes append one text line to a shared log under one mutex and then
 * answer success, a fixed value or a value from the shared script, so a test sets the script, runs
 * the toolkit and compares the lines from Calls(). Display routines are reached through pVDL,
 * which points at the recording tables only between InstallDisplayLayer() and
 * RemoveDisplayLayer(). Reset() clears the log and the CS path but neither the script nor pVDL, so
 * a test that changes those has to restore them itself.
 */
#include "ttk_fakes.h"

#include <cstdio>

#include "tablefeed.h"
#include "ttk_neighbours.h"

namespace {

// Not recursive: a function holding it must not call Record, RecordLine or AppendCall, which lock
// it themselves.
std::mutex gMutex;
std::vector<std::string> gCalls;
// -2 means no path was set. Corv_Arib_Sat_JudgeCSType below answers -1, 0 or 1, so -2 cannot be
// confused with its "none".
int gCsPath = -2;

// Takes at most two unsigned values. Formats with fewer conversions are fine, since printf ignores
// surplus arguments. Lines are cut at 95 characters, and formatting happens before the lock is
// taken.
void Record(const char* format, unsigned a = 0, unsigned b = 0) {
  char line[96];
  std::snprintf(line, sizeof line, format, a, b);
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.push_back(line);
}

}  // namespace

namespace ttkfake {

// Returns a copy made under the lock, so a test can walk it while other threads go on recording.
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

void SetLastCsPath(int path) {
  std::lock_guard<std::mutex> lock(gMutex);
  gCsPath = path;
}

}  // namespace ttkfake

extern "C" {

void TTK_BG_CheckSignalFormat(uint32_t arg) { Record("BG SignalFormat %u", arg); }
void TTK_BG_CheckSignalStrength(uint32_t arg) { Record("BG SignalStrength %u", arg); }
void TTK_BG_CheckTime(uint32_t arg) { Record("BG Time %u", arg); }
void TTK_BG_CheckEIAJ(uint32_t arg) { Record("BG EIAJ %u", arg); }
void TTK_BG_SWdownload_CheckTime(uint32_t arg) { Record("BG SWDownload %u", arg); }

// The A/V core, as far as the SI library needs it.
int Corv_PCR_GetSWSTC(uint64_t* clock) {
  *clock = 0;
  return 0;
}
int Corv_Streamhub_StartPCR(int window, int pid) {
  Record("StartPCR %u %u", static_cast<unsigned>(window), static_cast<unsigned>(pid));
  return 0;
}
// Weak, so a test program that defines the same function replaces this one at link time without a
// duplicate-symbol error.
__attribute__((weak)) int Corv_Arib_Sat_RmServiceInFlash(void) {
  Record("Sat_RmServices");
  return 0;
}
int Corv_BML_ClearNVRam(void) {
  Record("BML_ClearNVRam");
  return 0;
}
void Corv_BML_ClearMemoryInfo(void) { Record("BML_ClearMemoryInfo"); }

}  // extern "C"

// ---------------------------------------------------------------- input sources, A/V, service lists

#include <algorithm>
#include <cstdarg>

#include "VDL.h"
#include "platform/clock.h"
#include "ttk_avinput.h"
#include "ttk_internal.h"

VDLRoutine_t* pVDL = nullptr;

namespace {

// Most fakes read this without the mutex, so a test sets it before other threads start calling in.
ttkfake::Script gScript;

// Variadic counterpart of Record for signed, string or more than two values. Lines are cut at 127
// characters.
void RecordLine(const char* format, ...) {
  char line[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.push_back(line);
}

VDL_RESULT FakeSetDmxPath(uint32_t window, uint32_t id) {
  RecordLine("SetDmxPath %u %u", window, id);
  return gScript.dmx_path_result;
}

// Records whether the background services were paused and the analog sound check enabled then.
VDL_RESULT FakeSelectTVSource(uint32_t window, uint32_t id) {
  // Both states are sampled at the moment of the call, so the line proves the order of steps
  // around the switch: pausing afterwards would still leave paused=0 here.
  RecordLine("SelectTVSource %u %u paused=%u eiaj=%d", window, id, TTK_BG_IsPaused(),
             ttk::BgEnabled(TTK_BG_EIAJ) ? 1 : 0);
  return gScript.select_source_result;
}

// The second argument carries a MpegFormat pointer as an integer. It is dereferenced at once, so
// the format need only live for the call.
VDL_RESULT FakeSetDTVMode(uintptr_t decoder, uintptr_t format, uintptr_t, uintptr_t, uintptr_t) {
  const MpegFormat* f = reinterpret_cast<const MpegFormat*>(format);
  RecordLine("SetDTVMode %#x %u %u %u", static_cast<unsigned>(decoder), f->wWidth, f->wHeight, f->dwReserved[14]);
  return VDL_OK;
}

VDL_RESULT FakeSetDisplayEnable(uintptr_t decoder, uintptr_t on, uintptr_t, uintptr_t, uintptr_t) {
  RecordLine("SetDisplayEnable %#x %u", static_cast<unsigned>(decoder), static_cast<unsigned>(on));
  return VDL_OK;
}

// The display layer's background pass, as the toolkit's background service 4 runs it.
VDL_RESULT FakeBGService() {
  Record("BG Display %u", 0);
  return VDL_OK;
}

// Static tables start zeroed, so a routine that InstallDisplayLayer does not assign stays a null
// pointer.
VDLMisc_t gMisc{};
VDLTuner_t gTuner{};
VDLSwitch_t gSwitch{};
VDLVideo_t gVideo{};
VDLRoutine_t gRoutine{};

}  // namespace

namespace ttkfake {

Script& Scripted() { return gScript; }

// Sets pVDL last, once the tables are filled. Code under test that calls a further display routine
// needs its fake assigned here first. Calling it again is harmless.
void InstallDisplayLayer() {
  gTuner.SetDmxPath = FakeSetDmxPath;
  gSwitch.SelectTVSource = FakeSelectTVSource;
  gVideo.SetDTVMode = FakeSetDTVMode;
  gVideo.SetDisplayEnable = FakeSetDisplayEnable;
  gMisc.BGService = FakeBGService;
  gRoutine.Misc = &gMisc;
  gRoutine.Tuner = &gTuner;
  gRoutine.Switch = &gSwitch;
  gRoutine.Video = &gVideo;
  pVDL = &gRoutine;
}

// Drops only the pointer; the tables stay filled for a later install.
void RemoveDisplayLayer() { pVDL = nullptr; }

}  // namespace ttkfake

extern "C" {

int Corv_Streamhub_Init(int a, int b) {
  RecordLine("StreamhubInit %d %d", a, b);
  return 0;
}
int Corv_Streamhub_Exit(void) {
  RecordLine("StreamhubExit");
  // Runs after RecordLine has released the mutex, so whatever the shutdown triggers can still
  // record.
  if (gScript.exit_stops_section_filters) Corv_Tablefeed_Exit(0);
  return 0;
}
int Corv_Streamhub_InstallInfoCallback(int type, Corv_Streamhub_InfoCallback fn) {
  RecordLine("InstallInfoCallback %d", type);
  // Kept whatever the type, the latest install replacing the one before. A test fires it through
  // Scripted().info_callback.
  gScript.info_callback = fn;
  return 0;
}
int Corv_Streamhub_StartVideo(int window, int type, int pid) {
  // %#x prints a PID of 0x111 as "0x111" but 0 as plain "0".
  RecordLine("StartVideo %d %d %#x", window, type, pid);
  return gScript.start_video_result;
}
int Corv_Streamhub_StopVideo(int window) {
  RecordLine("StopVideo %d", window);
  return 0;
}
int Corv_Streamhub_PauseVideo(void) {
  RecordLine("PauseVideo");
  // Pause and resume share this one scripted result.
  return gScript.pause_result;
}
int Corv_Streamhub_ResumeVideo(void) {
  RecordLine("ResumeVideo");
  return gScript.pause_result;
}
int Corv_Streamhub_StartAudio(int window, int type, int pid, int path) {
  RecordLine("StartAudio %d %d %#x %d", window, type, pid, path);
  return gScript.start_audio_result;
}
int Corv_Streamhub_StopAudio(int window, int path) {
  RecordLine("StopAudio %d %d", window, path);
  return gScript.stop_audio_result;
}
int Corv_Streamhub_StopPCR(void) {
  RecordLine("StopPCR");
  return 0;
}
int Corv_Streamhub_GetDisplayMode(int window, MpegFormat* out) {
  RecordLine("GetDisplayMode %d", window);
  // Taken only after RecordLine has returned, because the mutex is not recursive. It covers the
  // read times and the failure countdown.
  std::lock_guard<std::mutex> lock(gMutex);
  // Failed reads are timed too, so a test can measure the retry spacing. With format_failures = 2,
  // the first two reads return 1 and leave the output untouched, the third delivers the format,
  // and three times are stored.
  gScript.format_reads_ms.push_back(plat::GetClock().MonotonicMs());
  if (gScript.format_failures > 0) {
    gScript.format_failures--;
    return 1;
  }
  *out = gScript.format;
  return 0;
}
int Corv_Streamhub_CheckData(int window, int* video, int* audio) {
  RecordLine("CheckData %d", window);
  *video = 1;
  *audio = 0;
  return 0;
}
int Corv_Streamhub_SetAudioOutMode(int mode) {
  RecordLine("SetAudioOutMode %d", mode);
  // Modes 0 to 3 succeed; -1 or 4 gives 5.
  return mode >= 0 && mode <= 3 ? 0 : 5;
}
int Corv_Streamhub_SetAudioDualMonoMode(int decoder, int mode) {
  RecordLine("SetAudioDualMonoMode %d %d", decoder, mode);
  return gScript.dual_mono_result;
}
int Corv_Streamhub_AudioClipPlay(TTK_AudioClipReader, int type) {
  RecordLine("AudioClipPlay %d", type);
  return 7;
}
int Corv_Streamhub_AudioClipPause(int pause) {
  RecordLine("AudioClipPause %d", pause);
  return 0;
}
int Corv_Streamhub_AudioClipStop(void) {
  RecordLine("AudioClipStop");
  return 0;
}
int Corv_Streamhub_AudioRegistPlayerCallback(TTK_AudioPlayerCallback callback) {
  RecordLine("AudioRegistPlayerCallback %s", callback ? "set" : "null");
  return 1;
}

uint32_t Corv_base_CCDecStopCaption(uint32_t window, uint32_t type, uint8_t flag) {
  RecordLine("StopCaption %u %u %u", window, type, flag);
  return 0;
}
void TV_Browser_Act_Before_TuneChannel(void) { RecordLine("BrowserHalt"); }
uint32_t Corv_Ttk_Disp_SetBlackScreen(uint32_t window, uint32_t on) {
  RecordLine("SetBlackScreen %u %u", window, on);
  return 0;
}
// Start-up owns the real one; this stands in where the program's start-up is not linked.
__attribute__((weak)) uint32_t Corv_Ttk_SYS_SetTSPath(uint32_t network, uint32_t path) {
  RecordLine("SetTSPath %u %u", network, path);
  return 0;
}
// The selection manager's kind 4: three-digit number, then branch, ascending.
__attribute__((weak)) void _selArib_SortServiceList(uint32_t kind, ServiceListInfo* records, uint8_t count) {
  RecordLine("SortServiceList %u %u", kind, count);
  // Other kinds are recorded but leave the list as it was.
  if (kind != 4) return;
  // Number decides first, then branch: (101,1), (11,0), (101,0) becomes (11,0), (101,0), (101,1).
  // Being stable, the sort keeps records equal in both in their incoming order.
  std::stable_sort(records, records + count, [](const ServiceListInfo& a, const ServiceListInfo& b) {
    return a.chan_3digit_num != b.chan_3digit_num ? a.chan_3digit_num < b.chan_3digit_num : a.branch_num < b.branch_num;
  });
}
__attribute__((weak)) int Corv_Arib_Sat_GetServices(uint32_t type, void* services, uint32_t* count) {
  // Type 1 reads script index 0 and type 2 index 1. Any other type is refused before the index is
  // formed, leaving the count unchanged.
  if (type != 1 && type != 2) return 1006;
  int k = static_cast<int>(type) - 1;
  if (gScript.sat_query_result[k]) return gScript.sat_query_result[k];
  auto* out = static_cast<AribSatServiceSummary*>(services);
  // The count is the caller's capacity on entry and the number written on return: room for 2 with
  // four scripted ids yields the first 2.
  uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(gScript.sat_service_ids[k].size()));
  for (uint32_t i = 0; i < n; i++) {
    // Clears the whole record first, so fields other than the id read as zero and not as leftovers
    // of the caller's buffer.
    out[i] = AribSatServiceSummary{};
    out[i].serviceid = gScript.sat_service_ids[k][i];
  }
  *count = n;
  return 0;
}

}  // extern "C"

// ---------------------------------------------------------------- tuner control, power-on restore

namespace ttkfake {

// Stores the line as given, without the length limit of the formatting variants.
void AppendCall(const std::string& line) {
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.push_back(line);
}

}  // namespace ttkfake

// ---------------------------------------------------------------- satellite database

extern "C" {

// The CS path of a network, as the satellite database judges it: 6 CS1, 7 CS2, others none.
__attribute__((weak)) int Corv_Arib_Sat_JudgeCSType(uint16_t networkid) { return networkid == 6 ? 0 : networkid == 7 ? 1 : -1; }

}  // extern "C"

// ---------------------------------------------------------------- digital tables: builders, scans
// The satellite database's service query above answers service ids alone; the tests of the BS/CS
// table rebuilds bring a database with whole records, which is taken in place of this one.
#pragma weak Corv_Arib_Sat_GetServices

// ---------------------------------------------------------------- channel change

extern "C" {

// The A/V core: audio mute on the decoder CPU.
int Corv_Streamhub_AudioMute(int on) {
  RecordLine("AudioMute %d", on);
  return 0;
}

// The data-broadcast host's hook after a tune.
void TV_Browser_Act_After_TuneChannel(void) { RecordLine("BrowserAfterTune"); }

}  // extern "C"

namespace ttkfake {

// Formats without the lock and leaves locking to AppendCall. Text beyond 127 characters is cut.
void AppendLinef(const char* format, ...) {
  char line[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  AppendCall(line);
}

}  // namespace ttkfake

// ---------------------------------------------------------------- caption wrappers
// The base library's wrappers of the caption decoder beside the stop above, as the caption control
// calls them. Weak: a program that scripts them brings its own.
extern "C" {

__attribute__((weak)) uint32_t Corv_base_CCDecStartCaption(int32_t window, uint32_t type, uint16_t pid,
                                                            uint8_t flag) {
  // Here 0x is literal, so a PID of 0 prints as "0x0", unlike the %#x lines above.
  RecordLine("StartCaption %d %u 0x%x %u", window, type, pid, flag);
  return 0;
}
__attribute__((weak)) uint32_t Corv_base_CCDecSetLanguage(uint32_t window, uint32_t type, uint32_t language) {
  RecordLine("CCSetLanguage %u %u %u", window, type, language);
  return 0;
}
__attribute__((weak)) uint32_t Corv_base_CCDecGetLanguage(uint32_t, uint32_t, uint32_t*, uint32_t* count) {
  // Success with no languages: the language buffer is not written, and a null count is accepted.
  // The query leaves no line in the log.
  if (count) *count = 0;
  return 0;
}
__attribute__((weak)) uint32_t Corv_base_CCDecSetMute(uint32_t type, uint8_t mute, uint32_t value1, uint32_t value2) {
  RecordLine("CCSetMute %u %u %u %u", type, mute, value1, value2);
  return 0;
}
__attribute__((weak)) uint32_t Corv_base_CCDecCCBodyDataReceived(uint32_t) { return 0; }

}  // extern "C"
