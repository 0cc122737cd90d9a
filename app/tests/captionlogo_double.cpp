/*
 * Stands in for the toolkit, the caption renderer and the UI under their real function names, so
 * the services link against it unchanged. A test fills the one shared script through S(), calls
 * the service, and reads the calls back with Take() or CallsTo(). In between, the functions write
 * their name and arguments to that script and answer from it. The script outlives a test, so
 * Reset() has to run before the next one.
 */
#include "captionlogo_double.h"

#include <algorithm>
#include <cstring>

#include "aribcc.h"
#include "corv_ttk_chan.h"
#include "pelo_app.h"
#include "tvshell_main.h"

namespace ccdouble {
namespace {
Script g_script;

// std::to_string takes numbers only, so pointers are left out of the text and a uint8_t appears as
// a number: Record("f", 0, 1) gives "f(0, 1)".
template <typename... A>
void Record(const char* name, A... arguments) {
  std::string text = std::string(name) + "(";
  bool first = true;
  ((text += (first ? "" : ", ") + std::to_string(arguments), first = false), ...);
  g_script.calls.push_back(text + ")");
}
}  // namespace

Script& S() { return g_script; }
void Reset() { g_script = Script(); }
std::vector<std::string> Take() {
  std::vector<std::string> out;
  out.swap(g_script.calls);
  return out;
}
std::vector<std::string> CallsTo(const std::string& name) {
  std::vector<std::string> out;
  // The opening bracket is compared too, so a name that is the start of a longer one does not
  // match it.
  for (const std::string& c : g_script.calls)
    if (c.compare(0, name.size() + 1, name + "(") == 0) out.push_back(c);
  return out;
}

}  // namespace ccdouble

using ccdouble::Record;
using ccdouble::g_script;

extern "C" {

uint32_t Corv_Ttk_CCDec_StartCaption_Arib(uint32_t window, uint32_t type, uint8_t flag) {
  Record("Corv_Ttk_CCDec_StartCaption_Arib", window, type, flag);
  // The mask keeps the index inside the two-element array for whatever type is passed.
  return g_script.start_result[type & 1];
}
uint32_t Corv_Ttk_CCDec_StopCaption_Arib(uint32_t window, uint32_t type, uint8_t flag) {
  Record("Corv_Ttk_CCDec_StopCaption_Arib", window, type, flag);
  return g_script.stop_result[type & 1];
}
uint32_t Corv_Ttk_CCDec_SetLanguage_Arib(uint32_t window, uint32_t type, uint32_t language) {
  Record("Corv_Ttk_CCDec_SetLanguage_Arib", window, type, language);
  return 0;
}
uint32_t Corv_Ttk_CCDec_GetLanguage_Arib(uint32_t window, uint32_t type, uint32_t* languages, uint32_t* count) {
  // Recorded before the checks and before count is overwritten, so the text shows the capacity
  // passed in.
  Record("Corv_Ttk_CCDec_GetLanguage_Arib", window, type, count ? *count : 0);
  if (!languages || !count) return 1501;
  if (g_script.language_result[type & 1] != 0) return g_script.language_result[type & 1];
  const std::vector<uint32_t>& list = g_script.languages[type & 1];
  // The smaller of capacity and list length: 8 and two codes give 2, which also goes back through
  // count.
  const uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(list.size()));
  std::copy(list.begin(), list.begin() + n, languages);
  *count = n;
  return 0;
}
uint32_t Corv_Ttk_CCDec_CCBodyDataReceived(uint32_t window, uint32_t type) {
  Record("Corv_Ttk_CCDec_CCBodyDataReceived", window, type);
  return g_script.body_received[type & 1];
}
uint32_t Corv_Ttk_CC_GetPid(uint16_t* caption_pid, uint16_t* superimpose_pid) {
  Record("Corv_Ttk_CC_GetPid");
  if (!caption_pid || !superimpose_pid) return 1501;
  *caption_pid = g_script.cc_pid;
  *superimpose_pid = g_script.sd_pid;
  return g_script.pid_result;
}
uint32_t Corv_Ttk_Logo_GetIdByServID(uint16_t service_id, uint16_t* logo_id) {
  Record("Corv_Ttk_Logo_GetIdByServID", service_id);
  auto it = g_script.logo_ids.find(service_id);
  if (!logo_id || it == g_script.logo_ids.end()) return 1;
  *logo_id = it->second;
  return 0;
}
uint32_t Corv_Ttk_Logo_GetInfo(TTK_LogoRequest* request) {
  // Checked before recording, since the text needs a field of the request; a null request leaves
  // no trace.
  if (!request) return 1;
  Record("Corv_Ttk_Logo_GetInfo", request->logo_type);
  auto it = g_script.logos.find(request->logo_type);
  if (it == g_script.logos.end()) return 1;
  const ccdouble::Logo& logo = it->second;
  if (logo.result != 0) return logo.result;
  request->original_network_id = logo.original_network_id;
  request->logo_id = logo.logo_id;
  request->logo_version = logo.logo_version;
  request->data_size = static_cast<uint32_t>(logo.data.size());
  std::copy(logo.data.begin(), logo.data.begin() + std::min<size_t>(logo.data.size(), ARIB_CDT_LOGO_MAX),
            request->data);
  return 0;
}
uint32_t Corv_Ttk_Chan_GetServiceList_Arib(ServiceListInfo* records, uint32_t size, uint32_t* count) {
  Record("Corv_Ttk_Chan_GetServiceList_Arib", size);
  if (!records || !count) return 1501;
  if (g_script.list_result != 0) return g_script.list_result;
  // size counts bytes, so the division gives the records that fit and drops a partial one.
  const uint32_t n = std::min<uint32_t>(size / sizeof(ServiceListInfo), static_cast<uint32_t>(g_script.services.size()));
  std::copy(g_script.services.begin(), g_script.services.begin() + n, records);
  *count = n;
  return 0;
}

int CC_Arib_Show_Enable(int enable) {
  Record("CC_Arib_Show_Enable", enable);
  return 0;
}
int UpdatePlt(void) {
  Record("UpdatePlt");
  return 0;
}
int ACGLogoSysMem2FBCopy(void* source, int width, int height, int pitch) {
  Record("ACGLogoSysMem2FBCopy", width, height, pitch);
  const uint8_t* p = static_cast<const uint8_t*>(source);
  // Copied by pitch, not width, so row padding is included and source must hold pitch times height
  // bytes.
  g_script.copied.assign(p, p + static_cast<size_t>(pitch) * height);
  g_script.copied_width = width;
  g_script.copied_height = height;
  g_script.copied_pitch = pitch;
  return 0;
}

}  // extern "C"

int Pelo_DisableOSD() {
  Record("Pelo_DisableOSD");
  return 0;
}
