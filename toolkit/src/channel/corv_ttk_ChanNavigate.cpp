// Channel navigation: previous and next channel, default and latest channel, the last channels of
// each network and the two CS paths.
#include "ttk_chan_internal.h"

namespace {

// The CS path in use: 0 CS1, 1 CS2.
uint32_t gCurCSPath = 1;

const char* PathName(uint32_t path) { return path ? "_ARIB_SAT_CS2_" : "_ARIB_SAT_CS1_"; }

// The last television, audio and data records follow the last channel when the service is of that
// type.
void FileLast(TTK_ChanStruct* last, const TTK_ChanStruct& chan) {
  // The last-channel slot is replaced on each call, the others only by a matching service. After a
  // service of type 2 the last television channel is still the one watched before it.
  last[TTK_LAST_CHAN] = chan;
  if (chan.serviceType == 1) last[TTK_LAST_TV_CHAN] = chan;
  else if (chan.serviceType == 2) last[TTK_LAST_AUDIO_CHAN] = chan;
  else if (chan.serviceType == 192) last[TTK_LAST_DATA_CHAN] = chan;
}

}  // namespace

extern "C" {

// Cable and air analog channels share one record, so the later of the two replaces the earlier.
void TTK_Chan_SetLastAirATV(uint32_t, TTK_ChanStruct* chan) {
  if (chan->ChanType == TV_CABLE_ANALOG || chan->ChanType == TV_AIR_ANALOG) sysInfo.LastAirATV = *chan;
  else TTK_LOG(1, "No support channel type, channel type:%d.\n", chan->ChanType);
}

void TTK_Chan_SetLastAirDTV(uint32_t, TTK_ChanStruct* chan) {
  if (chan->ChanType == TV_AIR_DIGITAL) FileLast(sysInfo.LastAirDTV, *chan);
  else TTK_LOG(1, "Not support channel type, channel type:%d.\n", chan->ChanType);
}

void TTK_Chan_SetLastBSDTV(uint32_t, TTK_ChanStruct* chan) {
  if (chan->ChanType == TV_BS_DIGITAL) FileLast(sysInfo.LastBSDTV, *chan);
  else TTK_LOG(1, "Not support channel type, channel type:%d.\n", chan->ChanType);
}

// CS does not go through FileLast: besides the last channel, its slots are kept per CS path, and
// the service type plays no part.
void TTK_Chan_SetLastCSDTV(uint32_t, TTK_ChanStruct* chan) {
  if (chan->ChanType != TV_CS_DIGITAL) {
    TTK_LOG(1, "Not support channel type, channel type:%d.\n", chan->ChanType);
    return;
  }
  sysInfo.LastCSDTV[TTK_LAST_CHAN] = *chan;
  const TTK_ChanEntry* e = ttk::chan::EntryOf(*chan);
  // A channel without a table entry gets -1, which is not 0, and so is filed under CS2.
  const int path = e != nullptr ? TTK_Chan_GetCurrentCSPath(*e) : -1;
  if (path == 0) {
    sysInfo.LastCSDTV[TTK_LAST_CS1_CHAN] = *chan;
    TTK_LOG(4, "Set Last CS1!\n");
  } else {
    sysInfo.LastCSDTV[TTK_LAST_CS2_CHAN] = *chan;
    TTK_LOG(4, "Set Last CS2!\n");
  }
}

// The path follows from the entry's network id, not from gCurCSPath, so it tells where a channel
// belongs rather than which path is in use.
int TTK_Chan_GetCurrentCSPath(TTK_ChanEntry entry) {
  const int path = Corv_Arib_Sat_JudgeCSType(entry.network_id);
  TTK_LOG(5, "Current CS path: %s\n", path != 0 ? "_ARIB_SAT_CS2_" : "_ARIB_SAT_CS1_");
  return path;
}

uint32_t Corv_Ttk_SYS_GetCurrentCSPath(uint32_t* pCSInputType) {
  TTK_CHAN_REQUIRE(pCSInputType != nullptr, "pCSInputType!=((void *)0)", 1501u);
  *pCSInputType = gCurCSPath > 0 ? 1 : 0;
  return 0;
}

// The channel last filed for the path is preferred; failing that, the first CS table entry on the
// path is taken. A path above 1 returns 1500 and leaves the record untouched.
uint32_t Corv_Ttk_Chan_GetCSDTVByType(uint32_t path, TTK_ChanStruct* chan) {
  TTK_CHAN_REQUIRE(chan != nullptr, "pChanStruct != ((void *)0)", 1501u);
  if (path > 1) {
    TTK_LOG(1, "Not support CS type, CS type:%d.\n", path);
    return 1500;
  }
  const TTK_ChanStruct& last = sysInfo.LastCSDTV[path == 0 ? TTK_LAST_CS1_CHAN : TTK_LAST_CS2_CHAN];
  // Table indexes start at 1, so a ProgIndex of 0 means that no channel has been filed for this
  // path.
  if (last.ProgIndex != 0) {
    *chan = last;
    return 0;
  }
  const uint32_t total = sysInfo.CSChanTotal;
  // The second bound keeps the walk inside the table even if the stored total is larger than the
  // table.
  for (uint32_t i = 1; i <= total && i < TTK_DIGITAL_ENTRIES; i++) {
    const TTK_ChanEntry& e = sysInfo.CSChan[i];
    if (TTK_Chan_GetCurrentCSPath(e) != static_cast<int>(path)) continue;
    chan->ChanType = TV_CS_DIGITAL;
    chan->serviceType = e.service_type;
    chan->chan_3digit_num = e.service_id;
    chan->branch_num = e.branch_num;
    chan->tsid = e.ts_id;
    chan->ProgIndex = i;
    return 0;
  }
  // Nothing was found, so the caller gets an empty CS record along with the 7. Its ProgIndex of 0
  // is the same mark of an empty record that is tested above.
  chan->ChanType = TV_CS_DIGITAL;
  chan->serviceType = 0;
  chan->chan_3digit_num = 0;
  chan->branch_num = 0;
  chan->tsid = 0;
  chan->ProgIndex = 0;
  TTK_LOG(4, "not get current TS CS(%s) service!Set to default!\n", PathName(path));
  return 7;
}

uint32_t TTK_Chan_InvertCurrentCSPath(uint32_t* path) {
  const uint32_t next = gCurCSPath == 0 ? 1 : 0;
  *path = next;
  TTK_LOG(4, "Set CS path: %d->%d\n", gCurCSPath, next);
  // The path is switched before the lookup and stays switched when the new path has no channel and
  // 7 is returned.
  gCurCSPath = next;
  TTK_ChanStruct chan{};
  const uint32_t r = Corv_Ttk_Chan_GetCSDTVByType(next, &chan);
  // Filing the channel found also makes it the general last CS channel, which is the one
  // Corv_Ttk_Chan_GetLastChan returns for source 155.
  if (r == 0) TTK_Chan_SetLastCSDTV(0, &chan);
  else if (r == 7) TTK_LOG(4, "NO Chan for %s\n", PathName(next));
  return r;
}

uint32_t Corv_Ttk_SYS_SetCurrentCSPath(uint32_t path) {
  // With just two paths, a request for the other one is met by inverting. The result of the
  // channel lookup is dropped, so 0 is returned even when the new path has no channel.
  if (path == gCurCSPath) return 0;
  uint32_t now = 0;
  TTK_Chan_InvertCurrentCSPath(&now);
  TTK_LOG(4, "Now under %s\n", PathName(now));
  return 0;
}

uint32_t Corv_Ttk_Chan_GetCSPathByChan(TTK_ChanStruct chan, uint32_t* pCSPath) {
  TTK_CHAN_REQUIRE(pCSPath != nullptr, "pCSPath!=((void *)0)", 1501u);
  // The output is written only on success: a channel of another type returns 7 and one without a
  // table entry returns 10, both leaving it as it was.
  if (chan.ChanType != TV_CS_DIGITAL) return 7;
  const TTK_ChanEntry* e = ttk::chan::EntryOf(chan);
  if (e == nullptr) return 10;
  *pCSPath = static_cast<uint32_t>(TTK_Chan_GetCurrentCSPath(*e));
  return 0;
}

}  // extern "C"
