// Recording fakes of the base-event handler's neighbours.
#include "ttk_dispatch_fakes.h"

#include <cstdarg>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

// Guards the recorded calls, the reasons and the script together, because a fake may run on
// another thread than the one that waits in WaitForCalls. It is not recursive, so no function here
// may call Line or Current while holding it.
std::mutex gMutex;
std::condition_variable gCalled;
std::vector<std::string> gCalls;
std::vector<ttkdispatchfake::Raised> gReasons;
ttkdispatchfake::Script gScript;

// Formats before taking the lock, so the mutex covers just the append and the wake-up. vsnprintf
// cuts an entry at 159 characters plus the terminator, so a longer one is shortened and does not
// overrun the buffer.
void Line(const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.emplace_back(line);
  gCalled.notify_all();
}

// Returns a copy, so a fake that needs several fields reads them from one moment, without holding
// the lock while it writes its answer. The record pointers in the copy still lead to the test's
// own records.
ttkdispatchfake::Script Current() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gScript;
}

}  // namespace

namespace ttkdispatchfake {

// Gives the live script, not a copy: a field set through the reference counts for the next fake
// that reads it. Reset assigns over the same object, so the reference stays valid but what was set
// through it is lost.
Script& Scripted() { return gScript; }

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gCalls;
}

// The count is the total since the last Reset, not the number of further calls. The predicate is
// tested before sleeping, so calls made earlier also satisfy it, and the wait releases the mutex
// so that Line can append.
bool WaitForCalls(size_t count) {
  std::unique_lock<std::mutex> lock(gMutex);
  return gCalled.wait_for(lock, std::chrono::seconds(10), [count] { return gCalls.size() >= count; });
}

// The script goes back to its defaults too, so a test sets its answers after this call, not
// before.
void Reset() {
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.clear();
  gReasons.clear();
  gScript = Script{};
}

std::vector<Raised> Reasons() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gReasons;
}

void Application(uint32_t reason, TTK_UIParam* param) {
  Raised r{reason, param != nullptr, {}, {}};
  // With a null param the copy stays all zero, so a test can still read it.
  std::memset(&r.param, 0, sizeof r.param);
  if (param) r.param = *param;
  std::memset(&r.sdtt, 0, sizeof r.sdtt);
  // The copied param holds just the address, and the record behind it may be gone when the test
  // looks, so its contents are taken now. The reason is tested first because for other reasons
  // this member does not hold a pointer.
  if (param && reason == _SDTT_RESULT_INFO_ && param->SDTTInfoParam.SDTTInfo) r.sdtt = *param->SDTTInfoParam.SDTTInfo;
  uint32_t first = 0;
  // Takes the first four bytes whichever member is in use; smaller fields at the start therefore
  // show up packed into one number.
  if (param) std::memcpy(&first, param, sizeof first);
  {
    // The lock ends with this block because Line takes it again. Storing the reason before its
    // line means that a thread woken by the line already finds the entry in Reasons.
    std::lock_guard<std::mutex> lock(gMutex);
    gReasons.push_back(r);
  }
  if (param)
    Line("Reason %u %u", reason, first);
  else
    Line("Reason %u null", reason);
}

}  // namespace ttkdispatchfake

// Lies outside the script, so Reset leaves it alone; the fixture's Clean zeroes it.
TTK_DldMakerIdentity gDldMakerIdentity = {0, 0};

extern "C" {

uint32_t TTK_Freq_UpdateFlagSet(uint32_t flag) {
  Line("FreqFlag %u", flag);
  return 0;
}
// Leaves no line, so the expected call lists have no entry for it. It returns 0 even when the
// record is null, so the caller learns from the pointer that there is none.
uint32_t TTK_Freq_GetDownloadModule(TTK_DownloadRecord** record) {
  *record = Current().freq_record;
  return 0;
}
uint32_t TTK_BSCSLogo_GetDownloadModule(TTK_DownloadRecord** record, uint32_t kind) {
  Line("LogoModule %u", kind);
  *record = Current().logo_record;
  return 0;
}
uint32_t TTK_Freq_CompatibilityAnalize(TTK_DownloadRecord*) {
  Line("FreqAnalyse");
  return Current().freq_analyse;
}
uint32_t TTK_BSCSLogo_CompatibilityAnalize(TTK_DownloadRecord*, uint32_t kind) {
  Line("LogoAnalyse %u", kind);
  return Current().logo_analyse;
}
uint32_t TTK_Freq_NotifySDTT(const TTK_SDTTResult* result, uint8_t maker) {
  Line("FreqSDTT %u %u %u", result->result, maker, result->model_id);
  return 0;
}
uint32_t TTK_BSCSLogo_NotifySDTT(const TTK_SDTTResult* result) {
  Line("LogoSDTT %u %u", result->result, result->model_id);
  return 0;
}
uint32_t TTK_Data_NotifySDTT(const TTK_SDTTResult* result, uint8_t maker) {
  Line("DataSDTT %u %u %u", result->result, maker, result->model_id);
  return 0;
}
uint32_t TTK_EWS_GetEWSInfo(TTK_EWSInfoRecord* info) {
  ttkdispatchfake::Script s = Current();
  // On failure the caller's record is left as it was, which shows whether the handler relies on it
  // regardless.
  if (s.ews_result == 0) *info = s.ews;
  return s.ews_result;
}
uint32_t TTK_Arib_ServiceDisable(uint16_t service_id, uint8_t common) {
  Line("ServiceDisable %u %u", service_id, common);
  return 0;
}
uint32_t Ttk_Chan_AddOneAirDigitalService(ServiceListInfo* service) {
  Line("AddAirService %u", service->service_id);
  return 0;
}
uint32_t Ttk_Chan_DelOneAirDigitalService(ServiceListInfo* service) {
  Line("DelAirService %u", service->service_id);
  return 0;
}
uint32_t Corv_Ttk_Chan_Get_3DigitNumByServiceID(uint32_t service_id, uint32_t* number) {
  Line("Lookup %u", service_id);
  ttkdispatchfake::Script s = Current();
  // The number is written just on success; the default script fails the lookup.
  if (s.lookup_result == 0) *number = s.lookup_number;
  return s.lookup_result;
}
uint32_t Corv_Ttk_Chan_Get_ChanByServiceID(uint32_t, uint32_t, TTK_ChanStruct*) { return 1; }
uint32_t Corv_Ttk_Arib_GetDefaultContent(TTK_DefaultContentEntry* entries, uint8_t* count) {
  // Must come before the lock below, since Line takes the same mutex.
  Line("GetDefaultContent");
  std::lock_guard<std::mutex> lock(gMutex);
  // Works on the live script, as the countdown has to last from call to call: with
  // content_failures at 2, two reads return 1 and the third gives the list.
  if (gScript.content_failures > 0) {
    gScript.content_failures--;
    return 1;
  }
  // Caps the entries written, but not the count reported below, so a caller can be told of more
  // entries than it was given.
  size_t n = gScript.content.size() < TTK_DEFAULT_CONTENT_MAX ? gScript.content.size() : TTK_DEFAULT_CONTENT_MAX;
  for (size_t i = 0; i < n; i++) entries[i] = gScript.content[i];
  *count = static_cast<uint8_t>(gScript.content.size());  // the count as the PMT gives it
  return 0;
}
uint32_t Corv_Ttk_Arib_SetPCRPid(void) {
  Line("SetPCRPid");
  return 0;
}
uint32_t Corv_Ttk_CCDec_GetLanguage_Arib(uint32_t window, uint32_t type, uint32_t* languages, uint32_t* count) {
  Line("GetLanguage %u %u %u", window, type, *count);
  ttkdispatchfake::Script s = Current();
  // On entry the count is the room in the caller's array, on return the number of languages. A
  // list that does not fit writes nothing and leaves the count alone.
  if (s.languages.size() > *count) return 1503;
  for (size_t i = 0; i < s.languages.size(); i++) languages[i] = s.languages[i];
  *count = static_cast<uint32_t>(s.languages.size());
  return 0;
}
uint32_t Corv_Ttk_CCDec_SetLanguage_Arib(uint32_t window, uint32_t type, uint32_t language) {
  Line("SetLanguage %u %u %u", window, type, language);
  return 0;
}
uint32_t Corv_base_CCDecStartCaption(int32_t window, uint32_t type, uint16_t pid, uint8_t flag) {
  Line("StartCaption %d %u %u %u", window, type, pid, flag);
  return 0;
}
void Corv_BML_HaltEngine(void) { Line("BMLHalt"); }
uint32_t Corv_Base_Check_ISMV_ThenCopyData(void) {
  Line("CheckMV");
  return Current().multi_view;
}

void TTK_Chan_NotifyTuningChanEnd_Arib(uint32_t result, uint32_t word1) { Line("TuningEnd %u %u", result, word1); }
uint32_t TTK_Data_Check_EPGUpdateStatus(void) {
  Line("EPGStep");
  return 0;
}
uint32_t TTK_SW_DownloadsGetStatus(uint32_t* status) {
  *status = Current().download_status;
  return 0;
}
uint32_t TTK_SW_DownloadsSetStatus(uint32_t status) {
  Line("SetStatus %u", status);
  std::lock_guard<std::mutex> lock(gMutex);
  // Written back so that a later TTK_SW_DownloadsGetStatus answers with the new status, as one
  // event may set the status and then report it.
  gScript.download_status = status;
  return 0;
}
uint32_t Corv_Ttk_SW_DownloadSetTime(AribDateTime t) {
  Line("SetTime %u-%u-%u %u:%u:%u", t.year, t.month, t.day, t.hour, t.min, t.sec);
  return 0;
}
void TTK_Dld_FreeRecordModules(TTK_DownloadRecord*) { Line("FreeModules"); }

TTK_Result Corv_Ttk_AV_Start(uint32_t window, uint32_t video_pid, uint32_t audio_pid, uint32_t) {
  Line("AV_Start %u %u %u", window, video_pid, audio_pid);
  return Current().av_start_result;
}
TTK_Result Corv_Ttk_AV_Stop(uint32_t window, uint32_t) {
  Line("AV_Stop %u", window);
  return 0;
}
TTK_Result Corv_Ttk_AV_StartAudio(uint32_t window, uint32_t audio_pid, uint32_t) {
  Line("StartAudio %u %u", window, audio_pid);
  return 0;
}
TTK_Result Corv_Ttk_AV_StopAudio(uint32_t window) {
  Line("StopAudio %u", window);
  return 0;
}
TTK_Result Corv_Ttk_AV_Arib_GetCurrentPlayingPid(uint32_t kind, uint32_t* pid) {
  ttkdispatchfake::Script s = Current();
  *pid = kind == 0 ? s.playing_video : s.playing_audio;
  return 0;
}

}  // extern "C"
