// Terrestrial frequency lists carried by download: choosing the modules of the served areas from an
// announcement, storing the downloaded lists per area with their area index, applying due entries
// (rescan of a new channel, relocation of a network after comparing reception, check of a closed
// channel) and the schedule for the application. The lists and the index are the base library's
// files; this module writes them under its mutex with the busy byte set.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "Utility.h"
#include "VDL.h"
#include "corv_select.h"
#include "ttk_announce.h"

namespace {

namespace announce = ttk::announce;

// Area bytes in module ids and lists carry this offset, while the index, the list files and the
// service areas use the plain code: area 23 is byte 0x57 (87), and subtracting 0x40 gives 23 back.
// Check which form a variable holds before comparing two of them.
constexpr uint8_t kAreaBase = 0x40;        // a module id or list area is the area code + 0x40
constexpr uint32_t kAreaRoom = 64;         // service areas and index slots
// The largest usable count is therefore 62, one below this limit, although there is room for more
// slots.
constexpr uint16_t kIndexBroken = 63;      // an index count from here on is taken as broken
constexpr uint32_t kEntryRoom = ARIB_FREQ_LIST_ENTRIES;
constexpr uint8_t kControlDescriptor = 0xC3;
constexpr uint16_t kTerrestrialNetwork = 0x7FFF;
constexpr uint16_t kEngineeringType = 0xA4;
constexpr uint16_t kFirstEngineeringId = 0xFFF0;
constexpr uint16_t kLastEngineeringId = 0xFFF5;
constexpr uint32_t kListDii = 600;          // DII time-out cap of a frequency-list download
constexpr uint32_t kFlagWaits = 11;         // one-second waits for a scan or tune report
constexpr uint32_t kServiceListRoom = 200;  // records of the terrestrial service list read here
constexpr uint32_t kTunerDigital = 3;

// Outcome of the scan or tune under way: 0 while no report has come, 1 for success, and any other
// value ends the wait as a failure. The flag does not say which operation reported, so only one
// may be waited for at a time.
std::atomic<uint32_t> gUpdateFlag{0};

// Holds the frequency-list mutex with the busy byte set while the files are written.
class FilesBusy : public announce::FilesWriting {
 public:
  FilesBusy() : announce::FilesWriting(ttk::FreqFiles()) {}
};

// The service areas of the terrestrial service list.
struct Areas {
  // Only the first `count` entries are filled; the rest are uninitialised, so searches must stop
  // at `count`.
  uint16_t code[kAreaRoom];
  uint16_t count = 0;
  // Index of the area whose code + 0x40 is `byte`, or -1.
  int FindByte(uint32_t byte) const {
    // The code is widened before the offset is added, so a large 16-bit code cannot wrap round and
    // match a small byte.
    for (uint16_t i = 0; i < count; i++)
      if (uint32_t(code[i]) + kAreaBase == byte) return i;
    return -1;
  }
  bool Has(uint16_t area) const { return std::find(code, code + count, area) != code + count; }
};

bool GetAreas(Areas* areas) {
  // Passed in as the capacity of the array and read back as the number of codes, then clamped
  // below so that loops over `count` stay inside `code`. On failure `count` is left untouched.
  uint16_t n = kAreaRoom;
  if (Corv_Base_Arib_GetAreaCodeInAllService(areas->code, &n) != 0) {
    TTK_LOG(1, "Get services area number failure\n");
    return false;
  }
  areas->count = std::min<uint16_t>(n, kAreaRoom);
  return true;
}

// The count comes from the list data itself, so loops over `entries` go through this clamp to stay
// inside the fixed array.
uint32_t EntryCount(const AribFrequencyList& list) { return std::min<uint32_t>(list.entry_num, kEntryRoom); }

// The moment an entry takes effect: its start date plus change_day days, at change_time o'clock
// (0xFF: the day after at 00:00). Counted in seconds, so any day and hour normalise.
int64_t EffectiveTime(const AribFrequencyInfo& e, AribDateTime* out) {
  AribDateTime start = e.start_date;
  // Only the calendar date of the start counts. A time of day left in the field would shift the
  // result.
  start.hour = start.min = start.sec = 0;
  int64_t t = TTK_Time_ConvertTimeToSeconds(&start) + int64_t(e.day_offset) * 86400;
  // Example: start date 10 March with day_offset 2 gives 12 March; hour_offset 5 makes it 12 March
  // 05:00, and 0xFF makes it 13 March 00:00.
  t += e.hour_offset == 0xFF ? 86400 : int64_t(e.hour_offset) * 3600;
  TTK_Time_ConvertSecondsToTime(t, out);
  TTK_LOG(4, "Effective time, YY-MM-DD-HH: %d:%d:%d:%d.\n", out->year, out->month, out->day, out->hour);
  return t;
}

// The change type of an applied entry, from its channels.
uint8_t TypeOfChannels(const AribFrequencyInfo& e) {
  // Applying an entry overwrites its change_type with 0, so the schedule rebuilds the type here.
  // The tests run in order: an old channel of 0xFF wins over anything in the new one. Old 20 and
  // new 25 give 2, old 20 and new 0xFF give 3, and 0xFE on either side gives 4 once the first test
  // has failed.
  if (e.old_phy_ch == 0xFF) return 1;
  if (e.old_phy_ch == 0xFE || e.new_phy_ch == 0xFE) return 4;
  if (e.new_phy_ch == 0xFF) return 3;
  return 2;
}

// Status 1 reports an applied entry and 0 a failed one. The type must still be the entry's
// original one, so call this before change_type is cleared.
void RaiseStatus(uint8_t status, uint32_t type) {
  TTK_UIParam param;
  std::memset(&param, 0, sizeof param);
  param.FreqUpdateStatus.status = status;
  param.FreqUpdateStatus.value = type;
  TTK_UICallback(_FREQ_UPDATE_STATUS, &param);
}

// One pass of the entry procedure over a list.
struct EntryPass {
  bool check;            // run by the periodic check (else after a download)
  // Starts as a refusal. The application receives a pointer to this byte, so if it leaves the byte
  // alone, the answer to the previous entry of the same list stands.
  uint8_t allowed = 0;   // the application's answer, kept from one entry to the next
  bool changed = false;  // an entry was applied
  bool failed = false;   // an entry could not be applied
  // Set as soon as the pass reaches an entry with a usable date, whether that date is past or
  // still to come.
  bool overdue_cleared = false;
  bool have_next = false;
  // Earliest future moment found so far; this, next_time and next_type mean something only while
  // have_next is true.
  int64_t next = 0;
  AribDateTime next_time{};
  uint32_t next_type = 0;
};

// Sorts the entries by date: due ones are offered to the application and applied, and the earliest
// future one is reported at the end. The list is changed only in memory, so the caller has to save
// it for the applied marks to last. It can block for many seconds, since applying an entry may
// scan or tune.
void RunEntries(AribFrequencyList& list, EntryPass& pass) {
  const uint8_t area_byte = static_cast<uint8_t>(list.area_code);
  const uint32_t n = EntryCount(list);
  for (uint32_t i = 0; i < n; i++) {
    AribFrequencyInfo& e = list.entries[i];
    if (pass.check) {
      // Type 0 marks an entry applied by an earlier pass; without this test each periodic check
      // would apply it again.
      if (e.change_type == 0) {
        TTK_LOG(4, "freq_%d for %d area has been checked.\n", i, area_byte - kAreaBase);
        continue;
      }
      TTK_LOG(4, "start date, YY-MM-DD: %d:%d:%d.\n", e.start_date.year, e.start_date.month, e.start_date.day);
      TTK_LOG(4, "change_day:%d, change_time:%d.\n", e.day_offset, e.hour_offset);
      TTK_LOG(4, "duration:%d, simul_duration:%d.\n", e.duration, e.detail_c);
    }
    // An entry whose day offset is 0xFF has no computable moment, so it is neither applied nor
    // scheduled.
    if (e.day_offset == 0xFF) continue;
    AribDateTime effective{};
    const int64_t t = EffectiveTime(e, &effective);
    pass.overdue_cleared = true;
    AribDateTime now{};
    Corv_Ttk_Time_GetSystemTime(&now);
    // An entry whose moment is exactly now already counts as due.
    if (TTK_Time_ConvertTimeToSeconds(&now) >= t) {
      TTK_UIParam param;
      std::memset(&param, 0, sizeof param);
      param.freqListUpdateParam.bUpdate = &pass.allowed;
      param.freqListUpdateParam.updateType = e.change_type;
      TTK_UICallback(_FREQ_UPDATE, &param);
      // A refused entry keeps its change_type, so the next periodic check asks about it again.
      if (pass.allowed == 0) continue;
      if (e.change_type == 4) {
        TTK_LOG(1, "It is a frequency relay, we need do nothing\n");
      } else if (TTK_Freq_Update(&e, area_byte) != 0) {
        RaiseStatus(0, e.change_type);
        if (!pass.check) TTK_LOG(1, "Update failure.\n");
        // change_type stays as it was, which leaves the entry pending for a later check. The
        // remaining entries are still processed.
        pass.failed = true;
        continue;
      }
      RaiseStatus(1, e.change_type);
      if (!pass.check) TTK_LOG(1, "Update success.\n");
      // Marks the entry as applied. It comes after the status report, which still needs the
      // original type.
      e.change_type = 0;
      pass.changed = true;
    } else if (!pass.have_next || t < pass.next) {
      pass.have_next = true;
      pass.next = t;
      pass.next_time = effective;
      pass.next_type = e.change_type;
      if (pass.check)
        TTK_LOG(1, "Set MCU time, YY-MM-DD-HH: %d:%d:%d:%d.\n", effective.year, effective.month, effective.day,
                effective.hour);
    }
  }
  // Raised at most once per pass, and each list has its own pass, so the application may get one
  // time for each area.
  if (pass.have_next) {
    TTK_UIParam param;
    std::memset(&param, 0, sizeof param);
    param.freqUpdateTimeParam.time = pass.next_time;
    param.freqUpdateTimeParam.updateType = pass.next_type;
    TTK_UICallback(_FREQ_UPDATE_TIME, &param);
  }
}

// Waits for the report of a scan or tune started here: the flag, read up to 12 times one second
// apart on the platform clock while it reads 0.
uint32_t WaitFlag() {
  // The first read happens before any delay, so a report that has already arrived costs no wait;
  // without one the call gives up after 11 seconds and returns 0.
  uint32_t flag = gUpdateFlag.load();
  for (uint32_t i = 0; i < kFlagWaits && flag == 0; i++) {
    Corv_Util_Delay(1000);
    flag = gUpdateFlag.load();
  }
  return flag;
}

// The physical channel number of a service of the selection manager's list, written under its lock.
void SetPhysical(ServiceListInfo* service, uint8_t chan) {
  pthread_mutex_lock(&gMutexMng);
  service->chan_physical_num = chan;
  pthread_mutex_unlock(&gMutexMng);
}

// Tunes the service by its number and branch and waits for the end: true when it was tuned.
bool TuneAndWait(const ServiceListInfo* service) {
  TTK_TuneRecord target{};
  target.chan_3digit_num = service->chan_3digit_num;
  target.branch_num = service->branch_num;
  // Cleared before the tune starts: a value left by an earlier operation would end the wait at
  // once, and clearing it afterwards could erase a quick report.
  gUpdateFlag = 0;
  if (TTK_Chan_TuningChannel_Arib(0, 0, &target) != 0) return false;
  // A timeout (0) and a reported failure (any value but 1) both count as not tuned.
  return WaitFlag() == 1;
}

// Strength, BER over five readings and the good-signal flag of the terrestrial tuner.
bool ReadReception(TunerStateInfo* info) {
  std::memset(info, 0, sizeof *info);
  // The request flags go in after the structure is cleared, since they tell the tuner which
  // readings to fill.
  info->Flags = TUNER_INFO_STRENGTH | TUNER_INFO_BER_AVERAGE | TUNER_INFO_BER;
  VDLRoutine_t* vdl = pVDL;
  // Each link is tested, so a missing driver or tuner yields "no reading" instead of a null
  // dereference.
  if (!vdl || !vdl->Tuner || !vdl->Tuner->GetStateInfo) return false;
  return vdl->Tuner->GetStateInfo(0, kTunerDigital, info) == VDL_OK;
}

// Both the network and the stream id must match. Callers test for null, which they treat as a
// network this receiver does not have.
ServiceListInfo* FindByNetwork(const AribFrequencyInfo& e) {
  SelNetworkKey key{};
  key.original_network_id = e.network_id;
  key.ts_id = e.ts_id;
  return Corv_Base_SELFindServiceList(SEL_FIND_NETWORK, &key);
}

// The top six bits of a terrestrial service id hold the area: 0x5C00 >> 10 is 23, giving byte
// 0x57, directly comparable with a list's area byte.
uint8_t AreaByteOf(const ServiceListInfo* s) { return static_cast<uint8_t>((s->service_id >> 10) + kAreaBase); }

// Scans the entry's channel using the receiver's own area code; the list's area byte serves only
// the log. The service list is saved only after a successful report, otherwise 1 leaves the entry
// pending.
uint32_t NewChannel(const AribFrequencyInfo& e, uint8_t area_byte) {
  TTK_LOG(1, "New physical channel number:%d, the area is 0x%x\n", e.new_phy_ch, area_byte - kAreaBase);
  uint16_t area = 0;
  Corv_Ttk_EWS_Get_AreaCode(&area);
  // Every BeforeChange here is matched by an AfterChange on each path; keep the pair balanced when
  // adding an early return.
  TTK_Chan_BeforeChange(0);
  gUpdateFlag = 0;
  if (Corv_Ttk_Scan_Manual_AirDigital(static_cast<uint8_t>(area), e.new_phy_ch) != 0) TTK_LOG(1, "Error.\n");
  TTK_Chan_AfterChange(0);
  if (WaitFlag() != 1) return 1;
  TTK_LOG(1, "manual scan success.\n");
  Corv_Ttk_Chan_SaveServiceList();
  Corv_Ttk_Chan_AddAllAirDigital();
  return 0;
}

// Moves a network to its new channel only if reception there is good and not worse than on the old
// one. A result of 0 also covers "nothing to move", so such an entry is marked applied; 1 keeps it
// for another try.
uint32_t MovedChannel(const AribFrequencyInfo& e, uint8_t area_byte) {
  const uint8_t old_ch = e.old_phy_ch;
  const uint8_t new_ch = e.new_phy_ch;
  if (old_ch == new_ch) return 0;
  TTK_LOG(1, "Change the physical_ch,old_physical_ch=%d, new_physical_ch=%d\n", old_ch, new_ch);
  ServiceListInfo* service = FindByNetwork(e);
  if (!service || AreaByteOf(service) != area_byte) {
    TTK_LOG(1, "No this service in wanted area(%d)\n", area_byte - kAreaBase);
    return 0;
  }
  // Reception on the new channel: the service is tuned there for the time of the measurement.
  TTK_Chan_BeforeChange(0);
  // The tune request names the service by number and branch and carries no physical channel, so
  // the list entry itself is switched for the measurement. It must be set back on every path, as
  // is done below for both outcomes.
  SetPhysical(service, new_ch);
  if (!TuneAndWait(service)) {
    SetPhysical(service, old_ch);
    TTK_Chan_AfterChange(0);
    return 1;
  }
  SetPhysical(service, old_ch);
  TTK_Chan_AfterChange(0);
  TunerStateInfo fresh{};
  // Read while the tuner is still on the new channel, so before the second tune. Without a good
  // signal there the old channel number stays.
  if (!ReadReception(&fresh) || fresh.GoodSignal == 0) return 1;
  // Reception on the old channel.
  TTK_Chan_BeforeChange(0);
  // An old channel that cannot be tuned, cannot be read or has no good signal does not stop the
  // move; only a better old channel does.
  if (!TuneAndWait(service)) {
    TTK_Chan_AfterChange(0);
    TTK_LOG(1, "Tune to old physical channel failure\n");
  } else {
    TTK_Chan_AfterChange(0);
    TunerStateInfo before{};
    if (!ReadReception(&before)) {
      TTK_LOG(1, "Get old physical channel strength failure\n");
    } else if (before.GoodSignal == 0) {
      TTK_LOG(1, "Old physical channel signal level is low\n");
    } else {
      TTK_LOG(1, "Old_phy: ber:%d, strength:%d, new_phy: ber:%d, strength:%d\n", before.BER, before.SignalStrength,
              fresh.BER, fresh.SignalStrength);
      // Either measure is enough to keep the old channel. With BER 5 and strength 60 on the old
      // one, a new reading of 5 and 60 moves the network, while 5 and 59 or 6 and 70 does not.
      if (before.BER < fresh.BER || before.SignalStrength > fresh.SignalStrength) {
        TTK_LOG(1, "Old physical channel is stronger than new channel, no change\n");
        return 1;
      }
      TTK_LOG(1, "New physical channel is stronger than old channel\n");
    }
  }
  // The lasting change to the service list happens only here, after all checks; the result of
  // saving it becomes the result of the whole move.
  if (Corv_Base_UpdatePhysicalNum(e.network_id, old_ch, new_ch, e.network_id, e.ts_id) != 0) return 1;
  return Corv_Ttk_Chan_SaveServiceList();
}

// Checks that the channel has gone off air and removes nothing itself. A service that is unknown,
// on another channel or in another area gives 0, so the entry is taken as done.
uint32_t ClosedChannel(const AribFrequencyInfo& e, uint8_t area_byte) {
  TTK_LOG(1, "Delete physical channel number:%d.\n", e.old_phy_ch);
  ServiceListInfo* service = FindByNetwork(e);
  if (!service) return 0;
  if (service->chan_physical_num != e.old_phy_ch && service->new_physical_chan != e.old_phy_ch) return 0;
  if (AreaByteOf(service) != area_byte) return 0;
  TTK_Chan_BeforeChange(0);
  const uint32_t result = TuneAndWait(service) ? 1 : 0;  // still on air: not closed yet
  TTK_Chan_AfterChange(0);
  return result;
}

// The index of the stored lists; a count readers take as broken starts an empty one.
bool LoadIndex(AribFrequencyListIndex* index) {
  // Only a failed load is turned into an empty index here. The count is not examined, so each
  // caller must compare area_num with kIndexBroken before walking the codes.
  std::memset(index, 0, sizeof *index);
  if (Corv_Base_LoadFrequencyListInex(index) != 0) {
    std::memset(index, 0, sizeof *index);
    return false;
  }
  return true;
}

// The engineering service of a terrestrial announcement: true with `ts` rewritten, false to skip.
bool ResolveEngineering(TTK_DLTsInfo* ts) {
  uint16_t id = ts->service_id;
  const ServiceListInfo* found = Corv_Base_SELFindServiceList(SEL_FIND_SERVICE_ID, &id);
  if (found) {
    // The id exists but belongs to another kind of service, so the announcement is dropped without
    // trying the fallback.
    if (found->service_type != kEngineeringType) {
      TTK_LOG(1, "No found wanted engineer service, skip\n");
      return false;
    }
    ts->original_network_id = found->original_network_id;
    ts->ts_id = found->ts_id;
    ts->service_id = found->service_id;
    TTK_LOG(1, "Get the wanted engineer service,0x%x-0x%x-0x%x\n", ts->original_network_id, ts->ts_id, ts->service_id);
    return true;
  }
  TTK_LOG(1, "No found wanted engineer service, find the whole engineer service\n");
  // Only 0xFFF0 may be replaced by another engineering service; any other id that is not in the
  // list is given up.
  if (id != kFirstEngineeringId) return false;
  TTK_LOG(1, "This is a multi-TS.Find it in other engineer services\n");
  std::vector<ServiceListInfo> list(kServiceListRoom);
  uint32_t count = 0;
  if (Corv_Ttk_Chan_GetServiceList_Arib(list.data(), kServiceListRoom * static_cast<uint32_t>(sizeof(ServiceListInfo)), &count) == 0) {
    // The reported count may not exceed the records that were given room, or the loop would run
    // past the vector.
    count = std::min(count, kServiceListRoom);
    for (uint32_t i = 0; i < count; i++) {
      const ServiceListInfo& s = list[i];
      // Ids 0xFFF0 to 0xFFF5 are accepted, both ends included, and the first match in list order
      // is used.
      if (s.service_type == kEngineeringType && s.service_id >= kFirstEngineeringId &&
          s.service_id <= kLastEngineeringId) {
        ts->original_network_id = s.original_network_id;
        ts->ts_id = s.ts_id;
        ts->service_id = s.service_id;
        TTK_LOG(1, "Use the first gotten engineer service,0x%x-0x%x-0x%x\n", ts->original_network_id, ts->ts_id,
                ts->service_id);
        return true;
      }
    }
  }
  TTK_LOG(1, "No found engineer service!\n");
  return false;
}

// Callers of the schedule getter pass this structure in, so a layout change must stop the build.
static_assert(sizeof(TTK_FreqUpInfo) == 58116, "the schedule record keeps its size");

// Scratch room for one parsed module.
struct ParsedModule {
  AribFrequencyList list;
  // Pads the room to 32528 bytes. The parser receives a pointer to `list` but the size of the
  // whole structure, so `list` must stay the first member.
  uint8_t spare[32528 - sizeof(AribFrequencyList)];
};

}  // namespace

extern "C" {

uint32_t TTK_Freq_FilesBusy(void) { return announce::FilesBusy(ttk::FreqFiles()); }

uint32_t TTK_Freq_UpdateFlagGet(void) {
  const uint32_t flag = gUpdateFlag.load();
  TTK_LOG(3, "Get Frequency Flag:%d\n", flag);
  return flag;
}

// Delivers the outcome that WaitFlag polls for; storing 0 means no report yet.
uint32_t TTK_Freq_UpdateFlagSet(uint32_t flag) {
  TTK_LOG(1, "Update Frequency Flag:%d\n", flag);
  gUpdateFlag = flag;
  return 0;
}

// Compares the announced list versions with those in the download record and, if a served area has
// a different one, writes the modules to fetch into the record and raises the announcement. Every
// path returns 0, so the result does not tell whether anything was recorded.
uint32_t TTK_Freq_NotifySDTT(const TTK_SDTTResult* info_arg, uint8_t /*maker_id*/) {
  std::vector<uint8_t> buffer(announce::kAnalysisBufferSize);
  const uint32_t length = announce::Fetch(info_arg, buffer.data(), announce::kAnalysisBufferSize);
  if (length == 0) return 0;
  announce::Announcement an;
  if (!announce::Read(buffer.data(), length, &an)) return 0;

  Areas areas;
  if (!GetAreas(&areas)) return 0;
  uint16_t own_area = 0;
  Corv_Ttk_EWS_Get_AreaCode(&own_area);
  const uint8_t wide_area = Corv_Base_Arib_GetWideAreaCode(own_area);
  // Only logged: lists of other served areas are still considered when the receiver's own area is
  // not among them.
  if (!areas.Has(own_area) && !areas.Has(wide_area))
    TTK_LOG(1, "area number:%d, no current area code, curAreaCode:%d, WideAreaCode:%d\n", areas.count, own_area,
            wide_area);

  const TTK_DldMakerIdentity identity = ttk::FreqIdentity();
  // Once set, nothing more is written to the record, but the announcement is still walked and its
  // unread parts logged.
  bool skip = false;
  TTK_DownloadRecord* record = nullptr;
  if (an.head.maker_id != identity.maker_id || an.head.model_id != identity.model_id) {
    TTK_LOG(1, "Maker_id(%#x!=%#x)/Module id(%#x!=%#x) Not Match!\n", an.head.maker_id, identity.maker_id,
            an.head.model_id, identity.model_id);
    skip = true;
  } else if (TTK_Freq_GetDownloadModule(&record) != 0 || !record) {
    skip = true;
  }

  // What the record holds now: each served area's module version, and the own area's list version.
  std::unique_ptr<TTK_DownloadInfo> info(new TTK_DownloadInfo);
  // Indexed like areas.code, and 0 where the record has no module for that area.
  uint8_t previous[kAreaRoom] = {};
  uint8_t own_version = 0;
  if (!skip) {
    announce::Load(record, info.get());
    const uint32_t count = info->compatibility.module_count;
    for (uint16_t a = 0; a < areas.count; a++)
      for (uint32_t i = 0; i < count; i++)
        if (info->modules[i].module_id == areas.code[a] + kAreaBase) {
          previous[a] = static_cast<uint8_t>(info->modules[i].version);
          break;
        }
    // Starting value, kept if the announcement says nothing about the own area; a control
    // descriptor of the own module replaces it below.
    own_version = static_cast<uint8_t>(info->curVersion);
  }
  if (!skip && an.has_selection) {
    TTK_DLTsInfo ts{};
    ts.original_network_id = an.selection.original_network_id;
    ts.ts_id = an.selection.transport_stream_id;
    ts.service_id = an.selection.service_id;
    // Only the terrestrial network id goes through the lookup; a selection on any other network is
    // stored as announced.
    if (ts.original_network_id == kTerrestrialNetwork && !ResolveEngineering(&ts)) skip = true;
    if (!skip) {
      // Stored before it is known whether a module is needed; the reload further down picks this
      // service up again.
      info->ts = ts;
      announce::Store(*info, record);
    }
  }

  announce::ModuleList modules;
  bool need = false;
  for (const announce::Content& c : an.contents)
    for (const announce::Download& d : c.downloads)
      for (const announce::Module& m : d.modules) {
        const int area = areas.FindByte(m.record.module_id);
        const bool own = m.record.module_id == own_area + kAreaBase;
        announce::ForEachDescriptor(m.info, m.record.module_info_length, [&](uint8_t tag, const uint8_t* data,
                                                                             uint8_t size) {
          if (tag != kControlDescriptor) return;
          // Taken before the stricter test on the next line, so the own area's version is noted
          // even from a descriptor that leads to no download.
          if (size >= 2 && own) own_version = data[1];
          if (size < 3 || data[0] != 1 || area < 0) return;
          TTK_LOG(4, "Module data version:0x%x\n", data[1]);
          // Any difference counts, not just a higher number: with 4 stored, both 5 and 3 lead to a
          // download.
          if (data[1] == previous[area]) {
            TTK_LOG(4, "The same version(%d) for area(%d).\n", data[1], areas.code[area]);
            return;
          }
          TTK_DownloadModule entry{};
          entry.version = data[1];
          entry.maker_id = identity.maker_id;
          entry.model_id = identity.model_id;
          entry.download_id = d.record.download_id;
          entry.group_id = c.record.group;
          entry.download_flag = 1;
          entry.module_id = m.record.module_id;
          entry.module_size = m.record.module_size;
          if (!skip && modules.Add(entry))
            TTK_LOG(1, "Need download frequency list.prevVersion:%d,curVersion:%d.\n", previous[area], data[1]);
          need = true;
        });
      }

  if (!skip && need) {
    announce::LogRecorded(modules);
    uint32_t dii = announce::FirstDiiTimeOut(an);
    // A cap only: 900 becomes 600, while 300 stays 300.
    if (dii > kListDii) dii = kListDii;
    announce::Load(record, info.get());
    modules.CommitTo(info.get(), dii, an.head.component_tag);
    info->source = TTK_Dld_SourceOfNetwork(info->ts.original_network_id);
    if (info->downloadVersion == own_version) {
      TTK_LOG(1, "Current area(0x%x) no change, other neighbour change\n", own_area);
    } else {
      TTK_LOG(1, "Current area(0x%x) changed, pDownInfo->downloadVersion:%d, moduleVersion:%d.\n", own_area,
              info->downloadVersion, own_version);
      // The schedule getter refuses to answer while downloadVersion differs from curVersion, so
      // this change holds the schedule back until the own area's new list has been taken in. A
      // change in neighbouring areas alone leaves it available.
      info->downloadVersion = own_version;
    }
    announce::Store(*info, record);
    Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_USERPREF);
    // Raised last, when the record has been stored and the preferences saved, so whoever reacts to
    // it finds the new module list.
    announce::RaiseAnnounced(info_arg);
  }
  announce::LogUnread(an, length);
  return 0;
}

// Turns the downloaded modules into stored lists: each is parsed, matched to a served area, run
// through the entry procedure and saved under its area code. The index is written once at the end
// if it grew.
uint32_t TTK_Freq_CompatibilityAnalize(TTK_DownloadRecord* record) {
  Areas areas;
  if (!GetAreas(&areas)) return 1;
  AribFrequencyListIndex index;
  if (!LoadIndex(&index)) {
    TTK_LOG(1, "No frequency list index file\n");
  } else {
    TTK_LOG(1, "There's frequency list index file\n");
    if (index.area_num >= kIndexBroken) {
      TTK_LOG(1, "Area number saved in flash error(%d)\n", index.area_num);
      // A broken count is replaced by an empty index, which the modules below fill again.
      std::memset(&index, 0, sizeof index);
    }
  }
  // The 4 merely avoids reading a null record; the next test rejects null anyway.
  const uint32_t kind = record ? TTK_Dld_RecordKind(record) : 4;
  if (!record || !Ttk_Arib_DownloadModules(kind + 1)) {
    TTK_LOG(1, "Get compatibility error.\n");
    return 1;
  }
  TTK_LOG(1, "Frequency list analize.\n");
  std::unique_ptr<TTK_DownloadInfo> info(new TTK_DownloadInfo);
  announce::Load(record, info.get());
  const uint32_t count = info->compatibility.module_count;
  if (count == 0) return 0;

  std::unique_ptr<ParsedModule> scratch(new ParsedModule);
  bool index_changed = false;
  uint32_t result = 0;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t room = 0;
    const uint8_t* data = TTK_Dld_ModuleData(record, i, &room);
    if (!data) {
      result = 1;
      // Leaves the loop instead of returning, so an index that has already grown is still saved
      // for the lists written so far.
      break;
    }
    // The announced size is limited to the room the module really has, which keeps the parser
    // inside the data.
    const uint32_t size = std::min(info->modules[i].module_size, room);
    AribFrequencyList* list = Corv_Base_FrequencyListAnalyse(data, size, &scratch->list, sizeof *scratch);
    if (!list) {
      TTK_LOG(1, "Get frequency list error.\n");
      // An unparsable module is passed over without affecting the result; the others are still
      // handled.
      continue;
    }
    const int a = areas.FindByte(list->area_code);
    if (a < 0) {
      TTK_LOG(1, "The other area, skip.\n");
      continue;
    }
    const uint16_t area = areas.code[a];
    EntryPass pass{false};
    // Runs before the save, so the stored list already carries the applied marks. Failed entries
    // keep their type and are left to the periodic check.
    RunEntries(*list, pass);
    const uint16_t* end = index.area_code + index.area_num;
    if (std::find(static_cast<const uint16_t*>(index.area_code), end, area) != end) {
      TTK_LOG(4, "We have %d area in Frequency index\n", area);
    } else if (index.area_num + 1 >= kIndexBroken) {
      // One more would make a count that every reader of the index refuses.
      TTK_LOG(1, "Frequency index full, area %d refused\n", area);
      continue;
    } else {
      TTK_LOG(1, "%d area not in frequency index, add it\n", area);
      index.area_code[index.area_num++] = area;
      index_changed = true;
    }
    // Held only for the save and released at the end of each round. Taken any earlier, it would
    // block the files through the scans and tunes of the entry procedure.
    FilesBusy busy;
    Corv_Base_SaveFrequencyList(list, area);
  }
  if (index_changed) {
    // The index follows the lists, so an area is not named in it before its list has been handed
    // to the save.
    FilesBusy busy;
    Corv_Base_SaveFrequencyListInex(&index);
  }
  return result;
}

// Periodic pass over the stored lists: it applies what has become due, reports the next moment and
// saves lists that changed. Unlike the download path it rejects a missing or broken index with 1
// instead of starting an empty one.
uint32_t Corv_Ttk_Freq_Check(uint8_t* bOverdue) {
  if (!bOverdue) {
    TTK_ASSERT_REPORT(bOverdue);
    return TTK_ERR_NULL;
  }
  *bOverdue = 1;
  Areas areas;
  if (!GetAreas(&areas)) return 1;
  AribFrequencyListIndex index;
  if (!LoadIndex(&index)) {
    TTK_LOG(1, "Load Frequency Index failure\n");
    return 1;
  }
  if (index.area_num >= kIndexBroken) {
    TTK_LOG(1, "Area number saved in flash error(%d)\n", index.area_num);
    return 1;
  }
  uint32_t result = 0;
  bool failed = false;
  AribFrequencyList list;
  for (uint16_t i = 0; i < index.area_num; i++) {
    if (Corv_Base_LoadFrequencyList(&list, index.area_code[i]) != 0) {
      TTK_LOG(1, "Load frequency list error.\n");
      *bOverdue = 1;
      continue;
    }
    // A stored list may belong to an area that is no longer served; it is kept on file but not
    // applied.
    if (areas.FindByte(list.area_code) < 0) continue;
    TTK_LOG(1, "Found frequency list for current %d area.\n", index.area_code[i]);
    // A fresh pass for each list, so neither the application's answer nor the next moment carries
    // over from one area to another.
    EntryPass pass{true};
    RunEntries(list, pass);
    if (pass.overdue_cleared) *bOverdue = 0;
    if (pass.failed) failed = true;
    // Written back only when an entry was applied, which avoids needless writes and keeps that
    // entry from running again at the next check.
    if (pass.changed) {
      TTK_LOG(1, "Need resave download list.\n");
      FilesBusy busy;
      result = static_cast<uint32_t>(Corv_Base_SaveFrequencyList(&list, index.area_code[i]));
    }
  }
  // A failed entry is reported even when a later save of its list succeeded.
  if (result == 0 && failed) result = 1;
  return result;
}

// Fills the caller's record from the stored lists without applying anything. Slots and entries
// beyond the returned counts are left as the caller had them.
uint32_t Corv_Ttk_Freq_GetSchedule(TTK_FreqUpInfo* pFreqUpInfo) {
  if (!pFreqUpInfo) {
    TTK_ASSERT_REPORT(pFreqUpInfo != ((void*)0));
    return TTK_ERR_NULL;
  }
  TTK_DownloadRecord* record = nullptr;
  if (TTK_Freq_GetDownloadModule(&record) != 0 || !record) {
    TTK_LOG(1, "Can't get Frquency module information\n");
    return 1;
  }
  {
    std::unique_ptr<TTK_DownloadInfo> info(new TTK_DownloadInfo);
    announce::Load(record, info.get());
    // The two versions differ while a new list of the own area is announced but not yet taken in;
    // the stored lists would give an outdated schedule.
    if (info->downloadVersion != info->curVersion) {
      TTK_LOG(1, "The frequency analyze is not end, please get later\n");
      return 1;
    }
  }
  Areas areas;
  if (!GetAreas(&areas)) return 1;
  pFreqUpInfo->area_num = 0;
  AribFrequencyList list;
  for (uint16_t a = 0; a < areas.count; a++) {
    if (Corv_Base_LoadFrequencyList(&list, areas.code[a]) != 0) {
      TTK_LOG(4, "No frequency list for area=%d\n", areas.code[a]);
      continue;
    }
    TTK_LOG(4, "Get frequency list for area=%d success\n", areas.code[a]);
    // Slots are filled without gaps: if the second of three areas has no list, the other two take
    // slots 0 and 1 and area_num is 2.
    TTK_FreqUpArea& out = pFreqUpInfo->areas[pFreqUpInfo->area_num++];
    // This is the area byte with the 0x40 offset, not the plain code used to load the list.
    out.area = static_cast<uint8_t>(list.area_code);
    out.list_version = static_cast<uint8_t>(list.list_version);
    out.entry_num = EntryCount(list);
    for (uint32_t i = 0; i < out.entry_num; i++) {
      const AribFrequencyInfo& e = list.entries[i];
      TTK_FreqUpEntry& o = out.entries[i];
      o.network_id = e.network_id;
      o.ts_id = e.ts_id;
      o.version = e.version;
      EffectiveTime(e, &o.effective_time);
      o.simul_duration = e.detail_c;
      o.old_phy_ch = e.old_phy_ch;
      o.new_phy_ch = e.new_phy_ch;
      o.done = e.change_type == 0 ? 1 : 0;
      // An applied entry has lost its type to the mark 0, so it is worked out from the channels; a
      // pending one still carries its own.
      o.change_type = e.change_type == 0 ? TypeOfChannels(e) : e.change_type;
    }
  }
  return 0;
}

// Carries out one entry by its type. 0 lets the entry procedure mark it applied, anything else
// leaves it pending. The call blocks: up to 11 seconds of waiting for a scan or a closed-channel
// check, and twice that for a move, which tunes two channels.
uint32_t TTK_Freq_Update(const AribFrequencyInfo* pPhyChanUpdate, uint8_t area_byte) {
  if (!pPhyChanUpdate) {
    TTK_ASSERT_REPORT(pPhyChanUpdate);
    return TTK_ERR_NULL;
  }
  switch (pPhyChanUpdate->change_type) {
    case 1:
      return NewChannel(*pPhyChanUpdate, area_byte);
    case 2:
      return MovedChannel(*pPhyChanUpdate, area_byte);
    case 3:
      return ClosedChannel(*pPhyChanUpdate, area_byte);
    case 4:
      // The entry procedure handles type 4 before calling, so this serves direct callers and gives
      // the same outcome.
      return 0;
    default:
      TTK_LOG(1, "Unknow type\n");
      return 1;
  }
}

}  // extern "C"
