// Caption control: starts and stops caption (type 1) and superimposed-text (type 0) decoding on the
// current service through the base library, selects and reports their languages, and keeps the two
// stored switches the channel change restarts decoding from. The decoder itself is the caption
// subsystem's.
#include <atomic>
#include <cstring>

#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_section_internal.h"

namespace {

constexpr uint16_t kNoPid = 8191;
constexpr uint32_t kCaption = 1;
constexpr uint8_t kKindCaption = 3;
constexpr uint8_t kKindSuperimpose = 4;
constexpr uint32_t kLanguageMax = 10;  // language codes 0 to 9
constexpr uint32_t kDecoderNoLanguage = 521;
constexpr uint32_t kNoStream = 4502;

// 1 once caption decoding was asked for, 0 once it was stopped.
std::atomic<uint8_t> bCCEnabled{0};

// Sets a stored switch and marks the user preferences for the background save.
void StoreSwitch(uint8_t TTK_UserPref::*field, uint8_t value, bool only_when_changed) {
  TTK_SYS_Lock();
  const bool changed = sysInfo.UserPref.*field != value;
  sysInfo.UserPref.*field = value;
  TTK_SYS_Unlock();
  if (changed || !only_when_changed) Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_USERPREF);
}

// The switches follow a start (on 1) or stop (on 0) whatever the decoder said, so the next tune
// retries the user's choice; captions also set bCCEnabled.
void FollowRequest(uint32_t type, uint8_t on) {
  if (type == kCaption) {
    bCCEnabled = on;
    StoreSwitch(&TTK_UserPref::caption_on, on, true);
  } else {
    StoreSwitch(&TTK_UserPref::superimpose_on, on, false);
  }
}

}  // namespace

extern "C" {

uint32_t Corv_Ttk_CC_GetPid(uint16_t* caption_pid, uint16_t* superimpose_pid) {
  if (!caption_pid || !superimpose_pid) {
    TTK_ASSERT_REPORT(caption_pid && superimpose_pid);
    return TTK_ERR_NULL;
  }
  *caption_pid = kNoPid;
  *superimpose_pid = kNoPid;
  TTK_DefaultContentEntry entries[TTK_DEFAULT_CONTENT_MAX];
  std::memset(entries, 0, sizeof entries);
  uint8_t count = 0;
  if (Corv_Ttk_Arib_GetDefaultContent(entries, &count) == 0) {
    const uint32_t n = count < TTK_DEFAULT_CONTENT_MAX ? count : TTK_DEFAULT_CONTENT_MAX;
    for (uint32_t k = 0; k < n; k++) {
      const TTK_DefaultContentEntry& e = entries[k];
      if (e.component_tag >= 0xFF) continue;
      if (e.kind == kKindCaption) *caption_pid = e.pid;
      if (e.kind == kKindSuperimpose) *superimpose_pid = e.pid;
    }
  }
  if (*caption_pid != kNoPid) return TTK_OK;
  return *superimpose_pid == kNoPid ? TTK_FAIL : TTK_OK;
}

uint32_t Corv_Ttk_CCDec_StartCaption_Arib(uint32_t window, uint32_t type, uint8_t flag) {
  uint16_t caption_pid = kNoPid, superimpose_pid = kNoPid;
  const uint32_t found = Corv_Ttk_CC_GetPid(&caption_pid, &superimpose_pid);
  if (type >= 2) {
    TTK_LOG(1, "invalid caption type=%d\n", static_cast<int>(type));
    return TTK_FAIL;
  }
  uint32_t result = TTK_FAIL;
  if (window == 0) {
    const uint16_t pid = type == kCaption ? caption_pid : superimpose_pid;
    if (pid >= kNoPid) {
      TTK_LOG(1, "invalid pid=0x%x\n", pid);
      result = kNoStream;
    } else if (found != 0) {
      result = found;
    } else {
      const uint32_t ret = Corv_base_CCDecStartCaption(0, type, pid, flag);
      if (ret != 0) TTK_LOG(1, "start fail ret=%d\n", static_cast<int>(ret));
      result = ret != 0 ? TTK_FAIL : TTK_OK;
    }
  }
  FollowRequest(type, 1);
  return result;
}

uint32_t Corv_Ttk_CCDec_StopCaption_Arib(uint32_t window, uint32_t type, uint8_t flag) {
  if (type >= 2) {
    TTK_LOG(1, "invalid caption type=%d\n", static_cast<int>(type));
    return TTK_FAIL;
  }
  uint32_t result = TTK_FAIL;
  if (window == 0) {
    const uint32_t ret = Corv_base_CCDecStopCaption(0, type, flag);
    if (ret != 0) TTK_LOG(1, "stop fail ret=%d\n", static_cast<int>(ret));
    result = ret != 0 ? TTK_FAIL : TTK_OK;
  }
  FollowRequest(type, 0);
  return result;
}

uint32_t Corv_Ttk_CCDec_SetLanguage_Arib(uint32_t window, uint32_t type, uint32_t language) {
  if (window != 0 || language >= kLanguageMax || type >= 2) return TTK_FAIL;
  return Corv_base_CCDecSetLanguage(0, type, language) != 0 ? TTK_FAIL : TTK_OK;
}

uint32_t Corv_Ttk_CCDec_GetLanguage_Arib(uint32_t window, uint32_t type, uint32_t* languages, uint32_t* count) {
  if (!languages || !count) {
    TTK_ASSERT_REPORT(languages && count);
    return TTK_ERR_NULL;
  }
  if (type >= 2 || window != 0) return TTK_FAIL;
  std::memset(languages, 0, sizeof(uint32_t) * *count);
  const uint32_t ret = Corv_base_CCDecGetLanguage(0, type, languages, count);
  if (ret == 0) return TTK_OK;
  return ret == kDecoderNoLanguage ? TTK_ERR_TOO_SMALL : TTK_FAIL;
}

uint32_t Corv_Ttk_CCDec_SetMute_Arib(uint32_t type, uint8_t mute, uint32_t value1, uint32_t value2) {
  if (type >= 2) return TTK_FAIL;
  return Corv_base_CCDecSetMute(type, mute, value1, value2) != 0 ? TTK_FAIL : TTK_OK;
}

uint8_t Corv_Ttk_CCDec_GetState(void) { return bCCEnabled; }

uint32_t Corv_Ttk_CCDec_CCBodyDataReceived(uint32_t /*window*/, uint32_t type) {
  return Corv_base_CCDecCCBodyDataReceived(type) == 1 ? 1 : 0;
}

}  // extern "C"

extern "C" uint32_t TTK_SYS_DTVPowerof_Arib(void) { return TTK_OK; }
