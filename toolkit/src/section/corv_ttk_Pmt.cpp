// The toolkit's getters over the current PMT that the base library keeps: the service's default
// content and its emergency-warning information; and the receiver's emergency-warning area code,
// kept in the user preferences. Each base record is copied under its mutex, so a caller never
// sees one half written.
#include <pthread.h>

#include <cstring>

#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_section_internal.h"

namespace {

// Holds a base library mutex for its lifetime.
class BaseMutex {
 public:
  explicit BaseMutex(pthread_mutex_t* m) : m_(m) { pthread_mutex_lock(m_); }
  ~BaseMutex() { pthread_mutex_unlock(m_); }
  BaseMutex(const BaseMutex&) = delete;
  BaseMutex& operator=(const BaseMutex&) = delete;

 private:
  pthread_mutex_t* m_;
};

constexpr uint8_t kNoTag = 0xFF;

// The kind of stream a default-content entry names: MPEG video and AAC audio by their stream
// type, the rest as the base library classified them.
uint8_t KindOf(const AribPmtComponent& c) {
  if (c.fStreamType == 0x01 || c.fStreamType == 0x02) return 1;
  if (c.fStreamType == 0x0F) return 2;
  return c.active;
}

}  // namespace

extern "C" {

uint32_t Corv_Ttk_Arib_GetDefaultContent(TTK_DefaultContentEntry* entries, uint8_t* count) {
  if (!entries || !count) {
    TTK_ASSERT_REPORT(entries && count);
    return TTK_ERR_NULL;
  }
  if (!Corv_Base_PmtChekRecieve()) {
    TTK_LOG(2, "receive PMT error\n");
    return TTK_FAIL;
  }
  AribPmtComponent content[TTK_DEFAULT_CONTENT_MAX];
  uint32_t found = TTK_DEFAULT_CONTENT_MAX;
  {
    BaseMutex lock(&gSiAribPmtMut);
    if (gSiAribPmtContent.fContentNum == 0) {
      TTK_LOG(2, "fContentNum=0!\n");
      return TTK_FAIL;
    }
    Corv_Base_PmtGetDefaultContentFromPmt(content, &found);
  }
  if (found > TTK_DEFAULT_CONTENT_MAX) found = TTK_DEFAULT_CONTENT_MAX;
  uint8_t n = 0;
  for (uint32_t i = 0; i < found; i++) {
    const AribPmtComponent& c = content[i];
    if (c.fComponentTag == kNoTag) {
      TTK_LOG(6, "fComponentTag==0xFF!\n");
      break;
    }
    TTK_DefaultContentEntry& e = entries[n++];
    e.kind = KindOf(c);
    e.component_tag = c.fComponentTag;
    e.pid = c.fPid;
    e.ref_pid = c.reference_PID;
    e.quality = c.quality_level;
    e.stream_type = c.fStreamType;
    TTK_LOG(6, "%d es_kind=%d,streamtype=%d,pid=0x%x, componenttag=0x%x\n", static_cast<int>(i), e.kind,
            e.stream_type, e.pid, e.component_tag);
  }
  *count = n;
  return TTK_OK;
}

uint32_t TTK_EWS_GetEWSInfo(TTK_EWSInfoRecord* pEWSInfo) {
  if (!pEWSInfo) {
    TTK_LOG(4, "pEWSInfo Error!\n");
    return TTK_FAIL;
  }
  if (!Corv_Base_PmtChekRecieve()) {
    TTK_LOG(4, "Error!\n");
    return TTK_FAIL;
  }
  AribPmtEwsInfo ews;
  {
    BaseMutex lock(&gSiAribPmtMut);
    ews = gSiAribPmtEwsInfo;
  }
  if (ews.area_code_num == 0) {
    TTK_LOG(4, "area_codeNum Error!\n");
    return TTK_FAIL;
  }
  std::memset(pEWSInfo, 0, sizeof *pEWSInfo);
  pEWSInfo->service_id = ews.service_id;
  pEWSInfo->start_end_flag = ews.start_end_flag;
  pEWSInfo->signal_level = ews.signal_level;
  pEWSInfo->area_count = ews.area_code_num;
  std::memcpy(pEWSInfo->area_code, ews.area_code, sizeof pEWSInfo->area_code);
  TTK_LOG(4, "Service ID:%d, Flag:%d, Level:%d, Area_Code_Num:%d\n", ews.service_id, ews.start_end_flag,
          ews.signal_level, ews.area_code_num);
  return TTK_OK;
}

uint32_t Corv_Ttk_EWS_Get_AreaCode(uint16_t* pAreaCode) {
  if (!pAreaCode) {
    TTK_ASSERT_REPORT(pAreaCode!=((void *)0));
    return TTK_ERR_NULL;
  }
  ttk::SysLock lock;
  *pAreaCode = sysInfo.UserPref.ews_area_code;
  return TTK_OK;
}

uint32_t Corv_Ttk_EWS_Set_AreaCode(uint16_t area_code) {
  TTK_LOG(4, "Area code is %d.\n", area_code);
  {
    ttk::SysLock lock;
    if (sysInfo.UserPref.ews_area_code == area_code) return TTK_OK;
    sysInfo.UserPref.ews_area_code = area_code;
  }
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_USERPREF);
  return TTK_OK;
}

}  // extern "C"
