// Fakes of the download notifications' neighbours (download_fakes.h).
#include "download_fakes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <tuple>

#include "APP_Burner.h"
#include "APP_power.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_time.h"
#include "callback_internal.h"
#include "corv_ttk_chan.h"
#include "poweron_fakes.h"

// The toolkit's record of the announced software's modules.
TTK_DLModuleInfo gDLModule[TTK_DL_MAX_MODULES];
// Holds the module count and a pointer to the table above, so the two are filled together in
// SetCollectedModules and cleared together in Reset.
TTK_DLCompatibility gDLCompatibility;

namespace dlfake {
namespace {

// One plain object without a lock. Reset assigns a new value into it, so a reference from S()
// stays valid, but pointers into its strings and vectors do not.
State g_state;

// Declared apart from the definition because GCC does not take the attribute on a definition. It
// lets the compiler check the values, from the second argument on, against the format.
int Add(const char* format, ...) __attribute__((format(printf, 1, 2)));
int Add(const char* format, ...) {
  // A longer line would be cut and still terminated. The longest one with two dates takes under 80
  // characters.
  char line[200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_state.calls.push_back(line);
  // Zero doubles as the success result, so a fake that cannot fail returns Add directly.
  return 0;
}

// The week field is left out, so two dates that differ only there give the same text.
std::string Date(const AribDateTime& t) {
  char text[40];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.min, t.sec);
  return text;
}

// The toolkit raises the new status on the caller's thread before its call returns.
void Raise(uint32_t status) {
  // Recorded before the code under test runs, so the list keeps the order of the raises even if
  // the handler causes another one.
  g_state.statuses_raised.push_back(status);
  APP_Arib_NotifyDownloadStatus(status);
}

}  // namespace

State& S() { return g_state; }

void Reset() {
  pwrfake::Reset();
  g_state = State();
  // Clearing the whole table keeps module sizes of an earlier test from lying behind a shorter new
  // list.
  std::fill(std::begin(gDLModule), std::end(gDLModule), TTK_DLModuleInfo{});
  gDLCompatibility = TTK_DLCompatibility{};
}

// Compares the start of the line only, so a short prefix gathers several functions: "APP_Time_Set"
// matches the logo times and the software download time alike.
std::vector<std::string> CallsTo(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& c : g_state.calls)
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  return out;
}

// The list must fit the table's TTK_DL_MAX_MODULES entries. Entries past it are left as they are,
// so Reset comes first.
void SetCollectedModules(const std::vector<uint32_t>& sizes) {
  gDLCompatibility.module_count = static_cast<uint8_t>(sizes.size());
  gDLCompatibility.modules = gDLModule;
  for (size_t i = 0; i < sizes.size(); i++) {
    gDLModule[i].download_flag = 1;
    gDLModule[i].size = sizes[i];
  }
}

}  // namespace dlfake

using dlfake::Add;
using dlfake::Date;
using dlfake::g_state;

extern "C" {

// ---------------------------------------------------------------- power-on mode, SDTT monitor
int32_t APP_SYS_GetPowerOnMode(void) { return g_state.power_on_mode; }
int APP_SYS_StartNextSDTTModeMonitor(void) { return Add("APP_SYS_StartNextSDTTModeMonitor"); }

// ---------------------------------------------------------------- mailbox
int Mail_CFG_SaveNewEmail(APP_MailRecord mail) {
  // The attempt is recorded even when the mailbox refuses it, so a test can tell a refused mail
  // from one never sent.
  Add("Mail_CFG_SaveNewEmail");
  if (g_state.mail_result == 0) g_state.mails.push_back(mail);
  return g_state.mail_result;
}

// ---------------------------------------------------------------- settings, area, version
int APP_SYS_GetRepackChannelStatus(int32_t* status) {
  if (!status) return -1;
  *status = g_state.repack_setting;
  return 0;
}
int APP_SYS_GetFreqUpStartTime(AribDateTime* out) {
  if (!out) return -1;
  *out = g_state.freq_up_start;
  return 0;
}
int APP_SYS_GetFreqUpEndTime(AribDateTime* out) {
  if (!out) return -1;
  *out = g_state.freq_up_end;
  return 0;
}
// The pointer goes into the state's string and holds only until a test changes the version or
// resets.
const char* APP_SYS_GetESFirmwareVersion(void) { return g_state.firmware_version.c_str(); }
int APP_CFG_SetESDownloadTime(uint32_t t) { return Add("APP_CFG_SetESDownloadTime(%u)", t); }

// ---------------------------------------------------------------- time service
int APP_Time_GetTime(AribDateTime* now) { return Corv_Ttk_Time_GetSystemTime(now) == 0 ? 0 : -1; }
int APP_Time_SetBSLogoTime(AribDateTime t) { return Add("APP_Time_SetBSLogoTime(%s)", Date(t).c_str()); }
int APP_Time_SetCSLogoTime(AribDateTime t) { return Add("APP_Time_SetCSLogoTime(%s)", Date(t).c_str()); }
int APP_Time_SetESDownloadTime(AribDateTime first, AribDateTime second) {
  return Add("APP_Time_SetESDownloadTime(%s, %s)", Date(first).c_str(), Date(second).c_str());
}

// ---------------------------------------------------------------- image buffer and burner
int APP_SYS_AllocateMemForES(void) {
  Add("APP_SYS_AllocateMemForES");
  // The size comes from the script, so a test must set software_size first; with 0 the buffer
  // stays empty and APP_SYS_GetESBuffer gives null.
  if (g_state.allocate_result == 0) g_state.buffer.assign(g_state.software_size, 0x5A);
  return g_state.allocate_result;
}
int APP_SYS_FreeMemForES(void) {
  g_state.buffer.clear();
  return Add("APP_SYS_FreeMemForES");
}
uint8_t* APP_SYS_GetESBuffer(void) { return g_state.buffer.empty() ? nullptr : g_state.buffer.data(); }
uint32_t APP_SYS_GetESBufferSize(void) { return g_state.software_size; }
const char* APP_SYS_GetESDeviceName(void) { return g_state.device.c_str(); }
int APP_SYS_ChangeWorkdirImageFlag(void) { return Add("APP_SYS_ChangeWorkdirImageFlag"); }
int APP_Select_ESDownload(int use_next) { return Add("APP_Select_ESDownload(%d)", use_next); }
int APP_Burner_BurnNand(const char* path, const uint8_t* buffer, uint32_t len) {
  // An address differs from run to run, so the line only says whether the caller passed the image
  // buffer itself.
  Add("APP_Burner_BurnNand(%s, %s, %u)", path ? path : "null", buffer == APP_SYS_GetESBuffer() ? "buffer" : "other",
      len);
  return g_state.burn_result;
}
int APP_Burber_EnableKernalVersionCheck(uint8_t on) { return Add("APP_Burber_EnableKernalVersionCheck(%u)", on); }
int APP_Burber_EnableMCUVersionCheck(uint8_t on) { return Add("APP_Burber_EnableMCUVersionCheck(%u)", on); }
int APP_Burber_SetClearEITFlag(uint8_t on) { return Add("APP_Burber_SetClearEITFlag(%u)", on); }
int APP_Burber_SaveSoftwaresize(uint32_t size) { return Add("APP_Burber_SaveSoftwaresize(%u)", size); }

// ---------------------------------------------------------------- toolkit
int Corv_Ttk_Time_CompareTime(const AribDateTime* a, const AribDateTime* b) {
  // Tuples compare from the left, so the largest unit decides first: 2011-05-01 02:00 is before
  // 2011-05-02 00:00 by its day, whatever the hours. The week takes no part.
  const auto ka = std::make_tuple(a->year, a->month, a->day, a->hour, a->min, a->sec);
  const auto kb = std::make_tuple(b->year, b->month, b->day, b->hour, b->min, b->sec);
  return ka < kb ? -1 : kb < ka ? 1 : 0;
}
// Two fields share each 16-bit word, the first in the high byte: May 1 becomes 0x0501.
TTK_Result Corv_Ttk_SW_DownloadGetTime(uint16_t* year, uint16_t* month_day, uint16_t* week_hour, uint16_t* min_sec) {
  const AribDateTime& t = g_state.held_download_time;
  *year = t.year;
  *month_day = static_cast<uint16_t>(t.month << 8 | t.day);
  *week_hour = static_cast<uint16_t>(t.week << 8 | t.hour);
  *min_sec = static_cast<uint16_t>(t.min << 8 | t.sec);
  return 0;
}
TTK_Result Corv_Ttk_SW_DownloadSetTime(AribDateTime time) {
  Add("Corv_Ttk_SW_DownloadSetTime(%s)", Date(time).c_str());
  // The time is stored before the status is raised, so a handler that asks for it already gets the
  // new one.
  g_state.held_download_time = time;
  dlfake::Raise(_TTK_DOWNLOAD_SET_TIME_);
  return 0;
}
TTK_Result Corv_Ttk_SW_DownloadReStart(void) {
  Add("Corv_Ttk_SW_DownloadReStart");
  // The handler runs before the caller sees the result: a start status on success, the initial
  // status on failure.
  dlfake::Raise(g_state.restart_result == 0 ? _TTK_DOWNLOAD_START_ : _TTK_DOWNLOAD_INIT_);
  return g_state.restart_result;
}

}  // extern "C"
