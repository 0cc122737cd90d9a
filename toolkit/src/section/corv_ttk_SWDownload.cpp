// The announcement of this set's own software: an SDTT naming this maker and model becomes the
// modules to fetch, the engineering services that carry them with their broadcast schedules, and
// the notice raised to the application (reason 37). The download time the application picks is
// matched against those schedules to choose the transport stream.
//
// The analysed table is walked through a bounded reader: every record must lie inside the
// analysed length, every count is bounded by the room it fills (255 modules, 6 engineering
// services, 50 schedule slots). A table that fails a bound is rejected with a log line before
// anything is recorded. Runs on the thread that raises the SDTT event; the download-time choice
// runs on the application's thread; the engineering-service table is guarded by its own mutex.
#include <cstring>
#include <mutex>
#include <vector>

#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_section_internal.h"

namespace {

// Turns one analysed SDTT into a staged result on the heap and publishes it only once the entire
// table has been walked. TTK_Data_NotifySDTT drives the path: it reads the head and selection,
// lets FindEngineeringServices list the candidate services, then has Walk collect modules and,
// through Schedules, start times per service. Services must be found before the walk, because each
// schedule is recorded once per service. After that the service table is swapped in under its
// mutex, a transport stream is chosen, and the download globals, the stored record and the
// application's notice are filled from the same staged data.
constexpr uint32_t kBufferSize = 4094;
constexpr uint32_t kMaxLength = 4095;
constexpr uint32_t kSoftwareDII = 1800;
constexpr uint32_t kTerrestrial = 113;
constexpr uint16_t kTerrestrialNetwork = 0x7FFF;
constexpr uint16_t kEngineeringType = 0xA4;
// The first id is also the base of the schedule shift: a service's distance from 0xFFF0 is its
// multiplier in Schedules.
constexpr uint16_t kEngineeringFirst = 0xFFF0, kEngineeringLast = 0xFFF5;
constexpr uint8_t kSingleTs = 0x0F;
constexpr uint32_t kServiceListRoom = 200;

std::mutex gEngineerMutex;
// Replaced as a whole by each accepted announcement, never merged, so readers see the services and
// slots of a single table.
TTK_EngineerServiceTable gEngineer;

// One packed byte holds two decimal digits, tens in the high nibble: 0x45 gives 4 * 10 + 5 = 45.
uint32_t Bcd(uint8_t b) { return (b >> 4) * 10u + (b & 0x0F); }

// hours, minutes and seconds as 6 BCD digits, in seconds.
uint32_t BcdSeconds(const uint8_t* d) { return Bcd(d[0]) * 3600u + Bcd(d[1]) * 60u + Bcd(d[2]); }

// Staging area for one announcement. Walk writes here and not to the globals, so a table refused
// halfway is dropped by deleting this object.
struct Work {
  TTK_EngineerServiceTable engineer;
  TTK_DLModuleInfo modules[TTK_DL_MAX_MODULES];
  // Runs parallel to modules: the same index describes the same module, here in the form kept in
  // the download record, there in the form used by the running download.
  TTK_DownloadModule stored[TTK_DLD_MODULES];
  uint32_t module_count = 0;
  // Set once the module room is used up. Later modules are still read and bounds-checked, but no
  // longer stored.
  bool overflow = false;
  TTK_SWDownloadInfo notice;
  // Becomes true when at least one content was recorded into the notice; stays false for a skipped
  // table.
  bool noticed = false;
};

// The engineering services of the announcement's selection (step 4 of the handling).
void FindEngineeringServices(const SdttSelectionInfo& sel, uint8_t selection_num, TTK_EngineerServiceTable* t,
                             bool* skip) {
  std::memset(t, 0, sizeof *t);
  // The caller passes the head's ids_valid here. Any value but 1 leaves the service table empty
  // and sets skip; skip is never cleared here, so a maker mismatch found earlier survives.
  if (selection_num != 1) {
    TTK_LOG(1, "Select number should be 1, there must be some error, skip!\n");
    *skip = true;
    return;
  }
  const bool terrestrial = Corv_Ttk_Input_GetCurSrcID(0) == kTerrestrial;
  // Only this network id on the terrestrial source leads to a search of the channel list for
  // several streams. Every other case takes the single service named by the selection itself.
  if (terrestrial && sel.original_network_id == kTerrestrialNetwork) {
    TTK_LOG(1, "There may have multi-TS for Software update\n");
    std::vector<ServiceListInfo> list(kServiceListRoom);
    uint32_t count = kServiceListRoom;  // the room in, the records written out
    if (Corv_Ttk_Chan_GetServiceList_Arib(list.data(), kServiceListRoom * sizeof(ServiceListInfo), &count) != 0)
      count = 0;
    // The count comes back from the call and bounds the loop over list, so it must not exceed the
    // room allocated.
    if (count > kServiceListRoom) count = kServiceListRoom;
    for (uint32_t i = 0; i < count; i++) {
      const ServiceListInfo& s = list[i];
      if (s.service_type != kEngineeringType || s.service_id < kEngineeringFirst || s.service_id > kEngineeringLast)
        continue;
      TTK_LOG(1, "Get the wanted engineer service,0x%x-0x%x-0x%x\n", s.original_network_id, s.ts_id, s.service_id);
      if (t->num >= TTK_ENGINEER_SERVICES) {
        TTK_LOG(1, "Engineer service table full, 0x%x left out.\n", s.service_id);
        continue;
      }
      TTK_EngineerService& e = t->service[t->num++];
      e.original_network_id = s.original_network_id;
      e.transport_stream_id = s.ts_id;
      e.service_id = s.service_id;
      // Entry 0 always holds the lowest service id.
      if (t->num > 1 && e.service_id < t->service[0].service_id) {
        // Swapping the three ids is enough because no schedules have been attached yet. If 0xFFF2
        // is listed before 0xFFF0, the second pass leaves 0xFFF0 in entry 0 and 0xFFF2 in entry 1.
        // Entry 0 matters as the default stream and as the one kept for a single-TS schedule.
        TTK_EngineerService& first = t->service[0];
        std::swap(first.original_network_id, e.original_network_id);
        std::swap(first.transport_stream_id, e.transport_stream_id);
        std::swap(first.service_id, e.service_id);
      }
    }
    return;
  }
  if (terrestrial) TTK_LOG(1, "There's only one TS for software update\n");
  TTK_EngineerService& e = t->service[0];
  e.original_network_id = sel.original_network_id;
  e.transport_stream_id = sel.transport_stream_id;
  e.service_id = sel.service_id;
  t->num = 1;
}

// The schedules of one content into the notice and the engineering-service table.
void Schedules(ttk::SdttReader& r, const SdttGroupInfo& g, Work& w) {
  const bool terrestrial = Corv_Ttk_Input_GetCurSrcID(0) == kTerrestrial;
  const uint8_t shift = g.schedule_timeshift_information;
  for (uint32_t s = 0; s < g.schedule_num; s++) {
    const uint8_t* sched = r.Schedule(g, s);
    // The return carries no result; Walk tests r.ok() right after this method instead.
    if (!sched) return;
    if (shift == kSingleTs) {
      TTK_LOG(1, "Engineering service is implemented in single TS.\n");
      if (w.engineer.num > 1) {
        TTK_LOG(1, "Error:From schedule shift time, there's only one TS. But engineer service number is larger than "
                   "1,use default one.\n");
        // Entry 0 survives. The cut is made in the shared staging table, so it also holds for the
        // contents that follow.
        w.engineer.num = 1;
      }
    }
    for (uint32_t e = 0; e < w.engineer.num; e++) {
      TTK_EngineerService& es = w.engineer.service[e];
      // Each schedule takes one notice slot per engineering service, so 3 schedules over 4
      // services use 12. Once full, the remaining schedules are left out of the service table too.
      if (w.notice.schedule_num >= TTK_SW_SCHEDULES) {
        TTK_LOG(1, "Schedule slots full, the rest left out.\n");
        return;
      }
      TTK_SWSchedule slot;
      std::memset(&slot, 0, sizeof slot);
      Corv_Ttk_Time_MJD_JTCtoSysDateTime(sched, &slot.start);
      // The date and time take the first five bytes, the duration the next three in BCD: 01 30 00
      // gives 3600 + 1800 = 5400 seconds.
      slot.duration = BcdSeconds(sched + 5);
      if (terrestrial && shift >= 1 && shift <= 12) {
        // The shift in seconds, normalised: a start pushed past midnight moves to the next day.
        const int64_t hours = int64_t(es.service_id - kEngineeringFirst) * shift;
        TTK_Time_ConvertSecondsToTime(TTK_Time_ConvertTimeToSeconds(&slot.start) + hours * 3600, &slot.start);
        TTK_LOG(1, "Multi-TS(%d) for different download time.engineer serviceID:%d,shift_time:%d.\n",
                w.engineer.num, es.service_id, shift);
      }
      w.notice.schedules[w.notice.schedule_num++] = slot;
      // A service with no free slot drops the schedule here, though the notice above still lists
      // it.
      if (es.schedule_num < TTK_ENGINEER_SLOTS) es.schedules[es.schedule_num++] = slot;
      TTK_LOG(1, "SDTT: %d-%d-%d, %d:%d:%d(duration: %ld second)\n", slot.start.year, slot.start.month,
              slot.start.day, slot.start.hour, slot.start.min, slot.start.sec, static_cast<long>(slot.duration));
    }
  }
}

// Walks the contents, download contents and modules. False when the analysis breaks a bound.
bool Walk(ttk::SdttReader& r, const SdttDldAnaTable& head, bool skip, Work& w) {
  for (uint32_t c = 0; c < head.group_num; c++) {
    SdttGroupInfo g;
    if (!r.Group(head, c, &g)) return false;
    // Summed in 64 bits so that many large modules cannot wrap; the 32-bit notice field is clamped
    // further down.
    uint64_t total = 0;
    for (uint32_t d = 0; d < g.dld_num; d++) {
      SdttDldInfo dld;
      if (!r.Dld(g, d, &dld)) return false;
      for (uint32_t m = 0; m < dld.num_of_modules; m++) {
        SdttModuleInfo mod;
        if (!r.Module(dld, m, &mod)) return false;
        r.ModuleInfo(mod);  // inside the analysis, or the table is refused
        if (!r.ok()) return false;
        total += mod.module_size;
        // Placed after the bounds check and the sum, so modules that are not stored are still
        // validated and still count towards the total size.
        if (skip || w.overflow) continue;
        if (w.module_count >= TTK_DLD_MODULES) {
          TTK_LOG(1, "module number over flow, break.\n");
          w.overflow = true;
          continue;
        }
        TTK_DownloadModule& s = w.stored[w.module_count];
        s.version = g.target_version;
        s.maker_id = gDldMakerIdentity.maker_id;
        s.model_id = gDldMakerIdentity.model_id;
        s.download_id = dld.download_id;
        s.group_id = g.group;
        s.download_flag = 1;
        s.module_id = mod.module_id;
        s.module_size = mod.module_size;
        TTK_DLModuleInfo& live = w.modules[w.module_count];
        std::memset(&live, 0, sizeof live);
        live.module_id = s.module_id;
        // Only the low 8 bits of the version fit here: 0x0105 becomes 0x05. The stored form above
        // takes the version without this cast.
        live.module_version = static_cast<uint8_t>(s.version);
        live.ident[0] = s.maker_id;
        live.ident[1] = s.model_id;
        // Spreads the download id over ident[2] to ident[5], highest byte first: 0x11223344
        // becomes 11 22 33 44.
        for (int i = 0; i < 4; i++) live.ident[2 + i] = static_cast<uint8_t>(s.download_id >> (24 - 8 * i));
        live.ident[6] = s.group_id;
        live.download_flag = 1;
        live.size = s.module_size;
        w.module_count++;
      }
    }
    if (skip) {
      // The schedules still fill the engineering-service table's slots.
      for (uint32_t s = 0; s < g.schedule_num; s++)
        if (!r.Schedule(g, s)) return false;
      continue;
    }
    TTK_SWDownloadInfo& n = w.notice;
    // Cleared before Schedules runs, since that method appends at schedule_num and would otherwise
    // continue after the previous content's slots.
    std::memset(&n, 0, sizeof n);
    n.group_id = g.group;
    n.target_version = g.target_version;
    n.new_version = g.new_version;
    n.download_level = g.download_level;
    n.version_indicator = g.version_indicator;
    Schedules(r, g, w);
    if (!r.ok()) return false;
    n.total_size = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
    w.noticed = true;
  }
  return r.ok();
}

}  // namespace

namespace ttk {
void ResetSoftwareAnnouncement() {
  std::lock_guard<std::mutex> lock(gEngineerMutex);
  std::memset(&gEngineer, 0, sizeof gEngineer);
}
}  // namespace ttk

extern "C" {

// Resets the live download state only; the stored download record is not touched.
uint32_t TTK_SW_Init(void) {
  std::memset(gDLModule, 0, sizeof gDLModule);
  std::memset(&gDLCompatibility, 0, sizeof gDLCompatibility);
  std::memset(&gDLTsInfo, 0, sizeof gDLTsInfo);
  gDownloadSoure = 0;
  ttk::ResetSoftwareAnnouncement();
  return TTK_OK;
}

// Hands out a copy taken under the mutex, so the caller can read it while a new announcement
// replaces the original.
void TTK_SW_GetEngineerServiceTable(TTK_EngineerServiceTable* table) {
  if (!table) return;
  std::lock_guard<std::mutex> lock(gEngineerMutex);
  *table = gEngineer;
}

// Looks for a slot whose start equals the given time to the second, and takes the first hit in
// table order. Without a match it falls back to entry 0 and still returns TTK_OK, so the result
// does not tell a match from the default. With an empty table it fails and leaves out unchanged.
// It locks the mutex itself, so a caller must not hold it.
uint32_t TTK_SW_ChooseDownloadTS(AribDateTime time, TTK_DLTsInfo* out) {
  if (!out) {
    TTK_ASSERT_REPORT((engineerTS != ((void *)0)));
    return TTK_ERR_NULL;
  }
  std::lock_guard<std::mutex> lock(gEngineerMutex);
  if (gEngineer.num == 0) {
    TTK_LOG(1, "No engineer service.\n");
    return TTK_FAIL;
  }
  const int64_t want = TTK_Time_ConvertTimeToSeconds(&time);
  // Both this count and the slot count below are capped at the array sizes before they are used as
  // loop limits.
  const uint32_t num = gEngineer.num < TTK_ENGINEER_SERVICES ? gEngineer.num : TTK_ENGINEER_SERVICES;
  for (uint32_t e = 0; e < num; e++) {
    const TTK_EngineerService& es = gEngineer.service[e];
    const uint32_t slots = es.schedule_num < TTK_ENGINEER_SLOTS ? es.schedule_num : TTK_ENGINEER_SLOTS;
    for (uint32_t s = 0; s < slots; s++) {
      if (TTK_Time_ConvertTimeToSeconds(&es.schedules[s].start) != want) continue;
      out->original_network_id = es.original_network_id;
      out->ts_id = es.transport_stream_id;
      out->service_id = es.service_id;
      TTK_LOG(1, "Match time, choose TS:orignial_network_id:%d,service_id:%d,ts_id:%d.\n", out->original_network_id,
              out->service_id, out->ts_id);
      return TTK_OK;
    }
  }
  const TTK_EngineerService& first = gEngineer.service[0];
  out->original_network_id = first.original_network_id;
  out->ts_id = first.transport_stream_id;
  out->service_id = first.service_id;
  TTK_LOG(1, "Not match time, Use default TS:orignial_network_id:%d,service_id:%d,ts_id:%d.\n",
          out->original_network_id, out->service_id, out->ts_id);
  return TTK_OK;
}

// A missing result, or a length of 0 or above 4095, is ignored with TTK_OK. TTK_FAIL means the
// table could not be fetched, had no readable head or selection, or broke a bound during the walk.
uint32_t TTK_Data_NotifySDTT(const TTK_SDTTResult* info, uint8_t /*maker_id*/) {
  if (!info || info->word1 == 0 || info->word1 > kMaxLength) return TTK_OK;
  std::vector<uint8_t> buffer(kBufferSize, 0);
  if (!Corv_Ttk_Data_EngineeringGetSDTT(buffer.data(), kBufferSize)) {
    TTK_LOG(1, "SDTT: SDTT: Failed Get Sdtt\n");
    return TTK_FAIL;
  }
  // The accepted maximum is one byte more than the buffer, so a length of 4095 is read as 4094.
  const uint32_t length = info->word1 < kBufferSize ? info->word1 : kBufferSize;
  ttk::SdttReader r(buffer.data(), length);
  SdttDldAnaTable head;
  SdttSelectionInfo sel;
  if (!r.Head(&head) || !r.Selection(head, &sel)) {
    TTK_LOG(1, "SDTT analysis of %u bytes has no head, refused.\n", length);
    return TTK_FAIL;
  }
  // Owned by this method: every return from here on must delete it.
  Work* w = new Work;
  bool skip = false;
  if (head.maker_id != gDldMakerIdentity.maker_id || head.model_id != gDldMakerIdentity.model_id) {
    TTK_LOG(1, "Maker_id(%#x!=%#x)/Module id(%#x!=%#x) Not Match!\n", head.maker_id, gDldMakerIdentity.maker_id,
            head.model_id, gDldMakerIdentity.model_id);
    // A foreign maker or model does not end the handling. The walk still checks the table's
    // bounds, but no modules or notice are recorded.
    skip = true;
  }
  FindEngineeringServices(sel, head.ids_valid, &w->engineer, &skip);
  for (uint32_t e = 0; e < w->engineer.num; e++)
    TTK_LOG(1, "engineer[%d].service_id = %d.\n", e, w->engineer.service[e].service_id);
  if (!Walk(r, head, skip, *w)) {
    TTK_LOG(1, "SDTT analysis breaks its bounds (%u bytes), refused; nothing recorded.\n", length);
    delete w;
    return TTK_FAIL;
  }
  // The table of engineering services serves the download-time choice from now on.
  {
    // Held only for the copy. TTK_SW_ChooseDownloadTS below takes the same non-recursive mutex, so
    // widening this block over that call would deadlock.
    std::lock_guard<std::mutex> lock(gEngineerMutex);
    gEngineer = w->engineer;
  }
  TTK_DLTsInfo ts{};
  if (w->engineer.num > 0) {
    ts.original_network_id = w->engineer.service[0].original_network_id;
    ts.ts_id = w->engineer.service[0].transport_stream_id;
    ts.service_id = w->engineer.service[0].service_id;
  }
  // Preloaded with entry 0, or zeros when there are no services. The choice below leaves it alone
  // if the table is empty, which is why its return value can be ignored.
  gDLTsInfo = ts;
  if (w->noticed) {
    AribDateTime when{};
    uint16_t year = 0, month_day = 0, week_hour = 0, min_sec = 0;
    Corv_Ttk_SW_DownloadGetTime(&year, &month_day, &week_hour, &min_sec);
    when.year = year;
    // The time arrives as byte pairs, first field in the high byte: a month_day of 0x0C19 is month
    // 12, day 25.
    when.month = static_cast<uint8_t>(month_day >> 8);
    when.day = static_cast<uint8_t>(month_day);
    when.week = static_cast<uint8_t>(week_hour >> 8);
    when.hour = static_cast<uint8_t>(week_hour);
    when.min = static_cast<uint8_t>(min_sec >> 8);
    when.sec = static_cast<uint8_t>(min_sec);
    TTK_SW_ChooseDownloadTS(when, &gDLTsInfo);
    w->notice.ts = gDLTsInfo;
  }
  if (!skip && w->module_count > 0) {
    TTK_LOG(1, "Enter!==================>\n");
    TTK_LOG(1, "Module_number:%d\n", w->module_count);
    std::memset(&gDLCompatibility, 0, sizeof gDLCompatibility);
    // The count fits one byte because Walk stops storing at the record's module room.
    gDLCompatibility.module_count = static_cast<uint8_t>(w->module_count);
    gDLCompatibility.word[0] = kSoftwareDII;
    gDLCompatibility.word[1] = head.component_tag;
    std::memcpy(gDLModule, w->modules, sizeof(TTK_DLModuleInfo) * w->module_count);
    // Derived from the chosen stream's network, so it has to follow the time matching above.
    gDownloadSoure = TTK_Dld_SourceOfNetwork(gDLTsInfo.original_network_id);
    TTK_DownloadInfo* d = new TTK_DownloadInfo;
    {
      ttk::SysLock sys;
      TTK_DownloadRecord* stored = TTK_Dld_Record(TTK_DLD_SOFTWARE);
      // The record is decoded, changed and encoded again under one lock. Decoding first keeps the
      // fields not set here, and holding the lock throughout keeps another writer's change from
      // being lost in between.
      TTK_Dld_Decode(stored, d);
      d->compatibility.module_count = static_cast<uint8_t>(w->module_count);
      d->compatibility.time_out_DII = kSoftwareDII;
      d->compatibility.component_tag = head.component_tag;
      std::memcpy(d->modules, w->stored, sizeof(TTK_DownloadModule) * w->module_count);
      d->ts = gDLTsInfo;
      d->source = gDownloadSoure;
      TTK_Dld_Encode(d, stored);
    }
    delete d;
    // Saved after the record has been encoded and the lock released, so the saved preferences can
    // include the new announcement.
    Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_USERPREF);
    TTK_UIParam param;
    std::memset(&param, 0, sizeof param);
    // Points into the staging object, which is deleted at the end of this method, so the pointer
    // must not be used after that.
    param.SWDownloadNotice.info = &w->notice;
    TTK_UICallback(_SW_DOWNLOAD_NOTICE_, &param);
  }
  if (length > r.extent())
    TTK_LOG(5, "SDTT analysed length %u, first section used %u.\n", length, r.extent());
  delete w;
  return TTK_OK;
}

}  // extern "C"
