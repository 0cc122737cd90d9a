// Stand-ins of channel-layer entries that other parts of the channel layer build: the current
// channel and the tune steps of the channel change, and the download records' runtime table of
// module tables. Each is weak: as an object of this program it is taken in place of the library's
// entry (which then stays out), unless that entry's file is pulled in for another symbol, when the
// real one wins.
#include <cstring>

#include "ttk_requests_fakes.h"
#include "ttk_neighbours.h"
#include "ttk_section_internal.h"

extern "C" {

// The channel change's current channel: the record the system information holds.
__attribute__((weak)) uint32_t Corv_Ttk_Chan_GetCurrentChan(uint32_t, TTK_ChanStruct* chan) {
  if (!chan) return TTK_ERR_NULL;
  *chan = sysInfo.CurrentChan;
  return TTK_OK;
}

// The channel change's steps around a tune.
__attribute__((weak)) uint32_t TTK_Chan_BeforeTuneChan(uint32_t window) {
  ttkreqfake::Record(ttkreqfake::Words("BeforeTuneChan", {window}));
  return TTK_OK;
}
__attribute__((weak)) uint32_t TTK_Chan_AfterTuneChan(uint32_t window) {
  ttkreqfake::Record(ttkreqfake::Words("AfterTuneChan", {window}));
  return TTK_OK;
}

// The download records' runtime table: the handle of a compatibility record's module table and
// the table a handle names.
__attribute__((weak)) uint32_t TTK_Dld_ModuleTableHandle(const TTK_DLCompatibility* compat) {
  auto it = ttkreqfake::Handles().find(compat);
  return it == ttkreqfake::Handles().end() ? 0 : it->second;
}
__attribute__((weak)) DldModule* Ttk_Arib_DownloadModules(uint32_t handle) {
  ttkreqfake::Record(ttkreqfake::Words("DownloadModules", {handle}));
  auto it = ttkreqfake::ModuleTables().find(handle);
  return it == ttkreqfake::ModuleTables().end() ? nullptr : it->second;
}

}  // extern "C"

extern "C" {
// The lookups' channel of a service: none here.
__attribute__((weak)) uint32_t Corv_Ttk_Chan_Get_ChanByServiceID(uint32_t, uint32_t, TTK_ChanStruct*) { return TTK_FAIL; }
}

extern "C" {
// The PMT's components: none here.
__attribute__((weak)) uint32_t Corv_Ttk_AV_GetComponentInfo_Arib(TTK_ComponentInfo*, uint16_t* count) {
  if (count) *count = 0;
  return TTK_FAIL;
}
}
