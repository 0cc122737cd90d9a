// Fakes of the channel layer's own entries that the digital tables call and that are built beside
// them: the framing of tuner work, the service-list fetch and store, and the emergency-warning
// area code. Each is an ordinary definition in this file, which the test programs that take it list
// among their sources; the library's file that defines the same entry must stay out of those
// programs (a link that pulls it in fails on the duplicate name). They answer from the tests'
// script and record their calls.
#include <cstring>

#include "corv_ttk_chan.h"
#include "ttk_chan_internal.h"
#include "ttk_chanphy_fakes.h"
#include "ttk_neighbours.h"

extern "C" {

uint32_t TTK_Chan_BeforeChange(uint32_t window) {
  chanphy::Record("BeforeChange %u", window);
  return 0;
}

uint32_t TTK_Chan_AfterChange(uint32_t window) {
  chanphy::Record("AfterChange %u", window);
  return 0;
}

uint32_t Corv_Ttk_Chan_GetServiceList_Arib(ServiceListInfo* records, uint32_t size,
                                                                 uint32_t* count) {
  chanphy::World& w = chanphy::Scripted();
  chanphy::Record("GetServiceList %u %u", size, *count);
  if (w.get_list_result != 0) return w.get_list_result;
  // As the selection manager: a list larger than the buffer is refused.
  const uint32_t room = (size & 0xFFFFu) / sizeof(ServiceListInfo);
  if (w.service_list.size() > room) return 1503;
  std::memcpy(records, w.service_list.data(), w.service_list.size() * sizeof(ServiceListInfo));
  *count = static_cast<uint32_t>(w.service_list.size());
  return 0;
}

uint32_t Corv_Ttk_EWS_Get_AreaCode(uint16_t* area) {
  *area = chanphy::Scripted().area_code;
  return 0;
}

uint32_t TTK_SYS_SaveBSCSChannel(uint32_t chan_type) {
  chanphy::Record("SaveBSCS %u", chan_type);
  return 0;
}

// The current PAT's temporary services (the navigation asks): none on these tests' channels.
uint32_t Corv_Ttk_Arib_GetTemporaryServiceInfo(AribPatSpecial* info) {
  info->fnum = 0;
  return 0;
}

}  // extern "C"
