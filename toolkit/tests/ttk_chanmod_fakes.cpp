// Recording fakes of the channel layer (ttk_chan) for the core's test programs: the current and last
// channels, the CS path, the SI library's network, EIT collection, the current PMT's components and
// the service stores with the rebuilds of the digital tables. They record into ttk_fakes' call list
// and answer from its Script. Programs that test the real channel layer link ttk_fakes alone.
#include "ttk_chanmod_fakes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "ttk_fakes.h"
#include "ttk_neighbours.h"

namespace {

// Formats one entry for the shared call list. vsnprintf cuts text that does not fit the 128 bytes,
// terminator included.
void Line(const char* format, ...) {
  char line[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  ttkfake::AppendCall(line);
}

}  // namespace

extern "C" {

// Answers from sysInfo whatever view is asked for, so a test can choose the current channel by
// writing it there directly.
uint32_t Corv_Ttk_Chan_GetCurrentChan(uint32_t, TTK_ChanStruct* chan) {
  *chan = sysInfo.CurrentChan;
  return 0;
}

uint32_t TTK_Chan_SetCurrentChan(uint32_t, TTK_ChanStruct chan) {
  sysInfo.CurrentChan = chan;
  Line("SetCurrentChan %u %u", chan.ChanType, chan.ProgIndex);
  return 0;
}

// As the channel module: the new channel becomes current and the dynamic information is saved.
uint32_t TTK_Chan_Update(uint32_t, TTK_ChanStruct* chan) {
  // The channel is stored before the save below, so the saved information already contains the new
  // one.
  sysInfo.CurrentChan = *chan;
  Line("Update %u %u", chan->ChanType, chan->serviceType);
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_DYNAMIC);
  return 0;
}

void TTK_Chan_SetLastAirATV(uint32_t, TTK_ChanStruct* chan) {
  sysInfo.LastAirATV = *chan;
  Line("SetLastAirATV %u %u", chan->ChanType, chan->ProgIndex);
}

// Slot 0 takes the latest channel of any service type, and slots 1, 2 and 3 keep the latest of
// types 1, 2 and 192. A channel of another type therefore changes slot 0 only.
static void FileLast(TTK_ChanStruct* last, const TTK_ChanStruct& chan) {
  last[0] = chan;
  if (chan.serviceType == 1) last[1] = chan;
  else if (chan.serviceType == 2) last[2] = chan;
  else if (chan.serviceType == 192) last[3] = chan;
}

void TTK_Chan_SetLastAirDTV(uint32_t, TTK_ChanStruct* chan) {
  FileLast(sysInfo.LastAirDTV, *chan);
  Line("SetLastAirDTV %u %u", chan->ChanType, chan->serviceType);
}

void TTK_Chan_SetLastBSDTV(uint32_t, TTK_ChanStruct* chan) {
  FileLast(sysInfo.LastBSDTV, *chan);
  Line("SetLastBSDTV %u %u", chan->ChanType, chan->serviceType);
}

void TTK_Chan_SetLastCSDTV(uint32_t, TTK_ChanStruct* chan) {
  sysInfo.LastCSDTV[0] = *chan;
  // CS channels are filed by path and not by service type: path 0 goes to slot 1 and anything else
  // to slot 2, including the -1 of an unknown network. The remainder keeps the table index within
  // 0 to 199.
  sysInfo.LastCSDTV[TTK_Chan_GetCurrentCSPath(sysInfo.CSChan[chan->ProgIndex % 200]) == 0 ? 1 : 2] = *chan;
  Line("SetLastCSDTV %u %u", chan->ChanType, chan->serviceType);
}

// Network 6 is path 0 and network 7 is path 1; any other network has no path and gives -1.
int TTK_Chan_GetCurrentCSPath(TTK_ChanEntry entry) {
  return entry.network_id == 6 ? 0 : entry.network_id == 7 ? 1 : -1;
}

uint32_t Corv_Ttk_SYS_SetCurrentCSPath(uint32_t path) {
  ttkfake::SetLastCsPath(static_cast<int>(path));
  Line("SetCurrentCSPath %u", path);
  return 0;
}

uint32_t Corv_Ttk_SYS_Set_Arib_Network(uint32_t network) {
  Line("SetAribNetwork %u", network);
  return 0;
}
uint32_t TTK_Arib_StartCollectEitInfo(uint32_t kind) {
  Line("StartEit %u", kind);
  return 0;
}
uint32_t TTK_Arib_StopCollectEitInfo(uint32_t kind) {
  Line("StopEit %u", kind);
  return 0;
}
uint32_t TTK_Chan_InvertCurrentCSPath(uint32_t* path) {
  // The path is flipped in the script itself, so it persists between calls: from 0 the first call
  // answers 1 and the next 0 again.
  ttkfake::Scripted().cs_path ^= 1;
  *path = ttkfake::Scripted().cs_path;
  Line("InvertCSPath %u", *path);
  return 0;
}
uint32_t Corv_Ttk_AV_GetComponentInfo_Arib(TTK_ComponentInfo* info, uint16_t* count) {
  // A scripted failure returns before either output is written.
  if (ttkfake::Scripted().component_result) return ttkfake::Scripted().component_result;
  *info = TTK_ComponentInfo{};
  // At most 32 entries are copied, while the count keeps the scripted size: 40 components give 32
  // entries and a count of 40.
  size_t n = std::min<size_t>(ttkfake::Scripted().components.size(), 32);
  std::copy_n(ttkfake::Scripted().components.begin(), n, info->entries);
  info->count = static_cast<uint16_t>(ttkfake::Scripted().components.size());
  *count = info->count;
  return 0;
}

uint32_t Corv_Ttk_SYS_LoadServiceList_Arib(uint8_t phy_chans, uint8_t services) {
  // The call is recorded before the scripted result is returned, so a load that fails still
  // appears in the list.
  Line("LoadServiceList %u %u", phy_chans, services);
  return ttkfake::Scripted().load_service_list_result;
}
uint32_t Corv_Ttk_Chan_GetServiceList_Arib(ServiceListInfo* records, uint32_t size, uint32_t* count) {
  if (ttkfake::Scripted().get_service_list_result) return ttkfake::Scripted().get_service_list_result;
  // On entry the count is the caller's capacity, and the byte size limits it further. With a count
  // of 10, room for 4 records and 6 scripted ones, 4 are copied and reported.
  uint32_t room = std::min<uint32_t>(*count, size / sizeof(ServiceListInfo));
  uint32_t n = std::min<uint32_t>(room, static_cast<uint32_t>(ttkfake::Scripted().service_list.size()));
  std::copy_n(ttkfake::Scripted().service_list.begin(), n, records);
  *count = n;
  return 0;
}
uint32_t TTK_SYS_LoadBSCSChannel(uint32_t chan_type) {
  Line("LoadBSCSChannel %u", chan_type);
  // Each satellite network has its own scripted result, BS (8) in slot 0 and CS (9) in slot 1; any
  // other type fails with 1.
  return chan_type == 8 ? ttkfake::Scripted().load_bscs_result[0] : chan_type == 9 ? ttkfake::Scripted().load_bscs_result[1] : 1;
}
// Only records the request; the channel tables in sysInfo stay as the test set them.
uint32_t Corv_Ttk_Chan_AddAllAirDigital(void) {
  Line("AddAllAirDigital");
  return 0;
}
uint32_t Corv_Ttk_Chan_AddBSCSDigital(uint32_t network) {
  Line("AddBSCSDigital %u", network);
  return 0;
}

}  // extern "C"
