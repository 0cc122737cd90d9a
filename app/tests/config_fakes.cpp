// Recording fakes of what the user settings store calls; see config_fakes.h.
#include "config_fakes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "APP_cc.h"
#include "APP_channel.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_video.h"
#include "VDL.h"
#include "corv_ttk_chan.h"
#include "dbhost.h"

namespace cfgfake {
namespace {

// Replaces the layers that the settings store calls. Most fakes format their name and arguments
// into one text line, and those that return data take it from a shared set of answers. One mutex
// guards the call list, since the store may be driven from several threads. Fakes read the answers
// through Snapshot(), which copies them under the same mutex, while tests change them through the
// reference from Answers(), which takes no lock. Answers are therefore changed between store
// calls, not during them, and the list is read afterwards.
std::mutex g_mutex;
Given g_given;
std::vector<std::string> g_calls;

// The attribute lets the compiler check each call's arguments against its format: the format is
// parameter 1 and the values start at parameter 2.
void Add(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Add(const char* format, ...) {
  // vsnprintf cuts longer text to 159 characters plus the ending zero, so an oversized argument
  // shortens the entry instead of overrunning the buffer.
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // Locking after the formatting keeps the mutex held just for the append. Concurrent calls are
  // listed in the order in which they get the lock.
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.emplace_back(line);
}

Given Snapshot() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_given;
}

[[maybe_unused]] std::string Octets(const uint8_t* p, size_t n) {
  std::string text;
  for (size_t i = 0; i < n; i++) text += (i ? "." : "") + std::to_string(p[i]);
  return text;
}

}  // namespace

Given& Answers() { return g_given; }

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_calls;
}

// Compares with the opening bracket included, so a longer function name that begins with the same
// letters does not match.
std::vector<std::string> CallsTo(const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& call : Calls())
    if (call.compare(0, name.size() + 1, name + "(") == 0) out.push_back(call);
  return out;
}

void ClearCalls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
}

void Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
  // Assigning a new Given restores its member defaults and also empties the key map.
  g_given = Given();
}

}  // namespace cfgfake

using cfgfake::Add;

extern "C" {

// ---- toolkit
TTK_Result Corv_Ttk_Time_GetSystemTime(AribDateTime* t) {
  Add("Corv_Ttk_Time_GetSystemTime()");
  if (t) *t = cfgfake::Snapshot().now;
  return 0;
}
uint32_t Corv_Ttk_Audio_SetAudioOutMode(uint32_t mode) {
  Add("Corv_Ttk_Audio_SetAudioOutMode(%u)", mode);
  return 0;
}
uint32_t Corv_Ttk_CFG_Reset(void) {
  Add("Corv_Ttk_CFG_Reset()");
  return 0;
}
uint32_t Corv_Ttk_Chan_Get_ChanByRctlID(uint32_t network, uint32_t key_id, TTK_ChanStruct* chan) {
  Add("Corv_Ttk_Chan_Get_ChanByRctlID(%u, %u)", network, key_id);
  // The iterator below points into this map, so it has to be a local copy that lives until the
  // function returns.
  const auto keys = cfgfake::Snapshot().keys;
  const auto it = keys.find(key_id);
  if (network != 0 || it == keys.end() || !it->second.has_channel || !chan) return 1;
  std::memset(chan, 0, sizeof *chan);
  // The key id travels in the channel number. The service id and channel info fakes look it up
  // again there to find the same KeyChannel.
  chan->chan_3digit_num = static_cast<uint16_t>(key_id);
  return 0;
}
// Adds nothing to the call list. A null channel is looked up as key 0, which fails unless a test
// has defined that key.
uint32_t Corv_Ttk_Get_ServiceID(TTK_ChanStruct* chan, uint16_t* service_id) {
  const auto keys = cfgfake::Snapshot().keys;
  const auto it = keys.find(chan ? chan->chan_3digit_num : 0);
  if (it == keys.end() || !it->second.has_service_id || !service_id) return 1;
  *service_id = it->second.service_id;
  return 0;
}

// ---- channel service
int APP_Chan_GetChanInfo(TTK_ChanStruct* chan, TTK_ChanInfo* info) {
  const auto keys = cfgfake::Snapshot().keys;
  const auto it = keys.find(chan ? chan->chan_3digit_num : 0);
  if (it == keys.end() || !it->second.has_info || !info) return -1;
  std::memset(info, 0, sizeof *info);
  info->rate_type = it->second.rate_type;
  return 0;
}

// ---- display layer and picture
int32_t VDL_Comm_GetVideoGrpID(uint32_t) { return cfgfake::Snapshot().video_group; }
int APP_Video_GetPictureMode(int, int32_t* mode) {
  if (!mode) return -1;
  *mode = cfgfake::Snapshot().picture_mode;
  return 0;
}
int APP_Video_SetBlueScreenEnable(int32_t on) {
  Add("APP_Video_SetBlueScreenEnable(%d)", on);
  return 0;
}
int APP_Video_SetAspectRatio(int32_t mode) {
  Add("APP_Video_SetAspectRatio(%d)", mode);
  return 0;
}
int APP_Video_GetBacklight(int32_t* out) {
  Add("APP_Video_GetBacklight()");
  // The default 55 is what the menu restore test expects to see passed on to
  // APP_Video_SetBacklight.
  if (out) *out = cfgfake::Snapshot().video_backlight;
  return 0;
}
int APP_Video_SetBacklight(int window, int32_t level) {
  Add("APP_Video_SetBacklight(%d, %d)", window, level);
  return 0;
}

// ---- captions
int APP_CC_SetCCLanguage(int language) {
  Add("APP_CC_SetCCLanguage(%d)", language);
  return 0;
}
int APP_CC_SetSDLanguage(int language) {
  Add("APP_CC_SetSDLanguage(%d)", language);
  return 0;
}
int APP_CC_SetCCDecoder(int on) {
  Add("APP_CC_SetCCDecoder(%d)", on);
  return 0;
}
int APP_CC_SetSDDecoder(int on) {
  Add("APP_CC_SetSDDecoder(%d)", on);
  return 0;
}

// ---- settings wrappers and the digital area
int APP_SYS_SetZipCode(const char* code) {
  // The precision limits the entry to the seven characters of a postal code, and a null pointer is
  // recorded as the word null.
  Add("APP_SYS_SetZipCode(%.7s)", code ? code : "null");
  return 0;
}
int APP_SYS_SetDigitalArea(int area) {
  Add("APP_SYS_SetDigitalArea(%d)", area);
  return 0;
}
int APP_SYS_SetBSCSPower(int32_t setting) {
  Add("APP_SYS_SetBSCSPower(%d)", setting);
  return 0;
}
int APP_SYS_SetCommSetting(int32_t item, int32_t value) {
  Add("APP_SYS_SetCommSetting(%d, %d)", item, value);
  return 0;
}
int APP_SYS_SetCommPhoneSetting(int32_t item, int32_t value) {
  Add("APP_SYS_SetCommPhoneSetting(%d, %d)", item, value);
  return 0;
}
int APP_SYS_SetOSDTransparency(int32_t mode) {
  Add("APP_SYS_SetOSDTransparency(%d)", mode);
  return 0;
}
int APP_SYS_SetPowerConsumption(int setting) {
  Add("APP_SYS_SetPowerConsumption(%d)", setting);
  return 0;
}
#ifndef CONFIG_FAKES_WITH_REAL_NETWORK
int APP_SYS_Ethtest(void) { return cfgfake::Snapshot().eth_linked; }
#endif
int APP_SYS_SendNotify(uint32_t code) {
  Add("APP_SYS_SendNotify(0x%x)", code);
  return 0;
}
int APP_Get_DigitalAreaInfoMapping(uint16_t* region, uint8_t* prefecture, uint16_t* area_code) {
  Add("APP_Get_DigitalAreaInfoMapping()");
  const cfgfake::Given given = cfgfake::Snapshot();
  if (region) *region = given.region;
  if (prefecture) *prefecture = given.prefecture;
  if (area_code) *area_code = 0;
  return 0;
}

// ---- data-broadcast layer
int Peer_ReceiverInfoSet(uint16_t region, uint8_t prefecture, const char postal[7]) {
  // The postal code arrives as seven characters that need no ending zero, so the precision is what
  // stops the read.
  Add("Peer_ReceiverInfoSet(0x%x, 0x%x, %.7s)", region, prefecture, postal);
  return 0;
}
#ifndef CONFIG_FAKES_WITH_REAL_NETWORK
int32_t dtpPara_SetPriEthType(const uint32_t* mode, const uint8_t block[16]) {
  Add("dtpPara_SetPriEthType(%u, %s)", mode ? *mode : 0u, cfgfake::Octets(block, 16).c_str());
  return 0;
}
int32_t dtpPara_SetDNS(const uint8_t pair[8]) {
  Add("dtpPara_SetDNS(%s)", cfgfake::Octets(pair, 8).c_str());
  return 0;
}
int32_t dtpPara_GetEthPara(const uint32_t* mode, uint8_t block[16]) {
  Add("dtpPara_GetEthPara(%u)", mode ? *mode : 0u);
  // The check follows Add(), so a refused call is recorded too.
  if (!mode || !block) return -2;
  const cfgfake::Given given = cfgfake::Snapshot();
  std::memcpy(block, given.lease, sizeof given.lease);
  return 0;
}
int32_t dtpPara_GetDNS(uint8_t pair[8]) {
  Add("dtpPara_GetDNS()");
  if (!pair) return -2;
  const cfgfake::Given given = cfgfake::Snapshot();
  std::memcpy(pair, given.servers, sizeof given.servers);
  return 0;
}
#endif

}  // extern "C"
