// Fakes of channel-layer entries that other parts of the channel layer build: the tune steps of the
// channel change and the download records' runtime table of module tables (the current channel is
// the layer's own: its file comes in with the channel change). Each is an ordinary definition in this file, which the test programs that take it list
// among their sources; the library's file that defines the same entry must stay out of those
// programs (a link that pulls it in fails on the duplicate name).
#include <cstring>

#include "ttk_requests_fakes.h"
#include "ttk_neighbours.h"
#include "ttk_section_internal.h"

extern "C" {

// The channel change's steps around a tune.
uint32_t TTK_Chan_BeforeTuneChan(uint32_t window) {
  ttkreqfake::Record(ttkreqfake::Words("BeforeTuneChan", {window}));
  return TTK_OK;
}
uint32_t TTK_Chan_AfterTuneChan(uint32_t window) {
  ttkreqfake::Record(ttkreqfake::Words("AfterTuneChan", {window}));
  return TTK_OK;
}

// The download records' runtime table: the handle of a compatibility record's module table and
// the table a handle names.
uint32_t TTK_Dld_ModuleTableHandle(const TTK_DLCompatibility* compat) {
  auto it = ttkreqfake::Handles().find(compat);
  return it == ttkreqfake::Handles().end() ? 0 : it->second;
}
DldModule* Ttk_Arib_DownloadModules(uint32_t handle) {
  ttkreqfake::Record(ttkreqfake::Words("DownloadModules", {handle}));
  auto it = ttkreqfake::ModuleTables().find(handle);
  return it == ttkreqfake::ModuleTables().end() ? nullptr : it->second;
}

}  // extern "C"

extern "C" {
// The lookups' channel of a service: none here.
uint32_t Corv_Ttk_Chan_Get_ChanByServiceID(uint32_t, uint32_t, TTK_ChanStruct*) { return TTK_FAIL; }
}

extern "C" {
// The PMT's components: none here.
uint32_t Corv_Ttk_AV_GetComponentInfo_Arib(TTK_ComponentInfo*, uint16_t* count) {
  if (count) *count = 0;
  return TTK_FAIL;
}
}
