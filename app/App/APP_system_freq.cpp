// The frequency-change schedule: terrestrial broadcasters announce, in the frequency lists the set
// downloads per area, changes of their physical channels with the date from which the new channel
// is in force and a simulcast period in days. This module keeps a copy of the received areas'
// changes, works out the date on which the set must carry out the next pending one (recorded as the
// frequency-list wake-up time), and keeps the start and end of the whole change period, which the
// UI shows with the version of the current area's list.
//
// Called from the main thread's power-on check and the toolkit's download notifications. The copy
// and the dates are under one mutex, never held across a call out of this file.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "APP_settings.h"
#include "APP_system.h"
#include "APP_time.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"

namespace {

constexpr uint32_t kMaxAreas = sizeof(TTK_FreqUpInfo::areas) / sizeof(TTK_FreqUpInfo::areas[0]);
constexpr uint32_t kMaxEntries = sizeof(TTK_FreqUpArea::entries) / sizeof(TTK_FreqUpArea::entries[0]);
static_assert(kMaxAreas == 64 && kMaxEntries == 50, "64 areas of 50 entries");
// The schedule as bytes (APP_SYS_SetFreqUpSchedule): the area count, then the areas from offset 4.
static_assert(offsetof(TTK_FreqUpInfo, areas) == 4 && sizeof(TTK_FreqUpArea) == 908, "the record's layout");

constexpr int64_t kDay = 86400;
constexpr int64_t kGrace = 2 * kDay;  // after the end of a simulcast period

std::mutex g_mutex;
// The copy and how many of its areas are there (the toolkit's count, clamped to the record).
std::unique_ptr<TTK_FreqUpInfo> g_copy;
uint32_t g_areas = 0;
AribDateTime g_start{};
AribDateTime g_end{};

uint32_t EntriesOf(const TTK_FreqUpArea& area) { return std::min<uint32_t>(area.entry_num, kMaxEntries); }

// The entries of every area there, area by area, in their order.
std::vector<TTK_FreqUpEntry> GatherLocked() {
  std::vector<TTK_FreqUpEntry> list;
  for (uint32_t a = 0; a < g_areas; ++a) {
    const TTK_FreqUpArea& area = g_copy->areas[a];
    list.insert(list.end(), area.entries, area.entries + EntriesOf(area));
  }
  return list;
}

bool Before(const AribDateTime& a, const AribDateTime& b) { return Corv_Ttk_Time_CompareTime(&a, &b) < 0; }

int64_t EndOf(const TTK_FreqUpEntry& e) {
  return APP_Time_ConvertToSecond(&e.effective_time) + static_cast<int64_t>(e.simul_duration) * kDay;
}

// The date to carry out a change that is overdue but still inside its simulcast period and grace:
// tomorrow at the change's hour and minute, or an earlier change still to come before then.
AribDateTime OverdueTarget(const std::vector<TTK_FreqUpEntry>& list, const TTK_FreqUpEntry& e,
                           const AribDateTime& now) {
  AribDateTime today = now;
  today.hour = e.effective_time.hour;
  today.min = e.effective_time.min;
  today.sec = 0;
  AribDateTime target = today;
  APP_Time_ConvertToSysDate(APP_Time_ConvertToSecond(&today) + kDay, &target);
  for (const TTK_FreqUpEntry& other : list) {
    if (Before(now, other.effective_time) && Before(other.effective_time, target)) {
      APP_TRACE(1, "Find one near schedule from the schedule lists!!!\n");
      return other.effective_time;
    }
  }
  return target;
}

// Walks the sorted list to the first change still to carry out; false when there is none.
bool NextTarget(const std::vector<TTK_FreqUpEntry>& list, const AribDateTime& now, AribDateTime* target) {
  for (const TTK_FreqUpEntry& e : list) {
    if (e.done) {
      APP_TRACE(1, "succeed to repack from ch%d to ch%d!!\n", e.old_phy_ch, e.new_phy_ch);
      continue;
    }
    APP_TRACE(1, "Failed to repack from ch%d to ch%d!!\n", e.old_phy_ch, e.new_phy_ch);
    APP_TRACE(1, "Current date[%d-%d-%d %d:%d]!!!\n", now.year, now.month, now.day, now.hour, now.min);
    if (Corv_Ttk_Time_CompareTime(&e.effective_time, &now) >= 0) {
      *target = e.effective_time;
      return true;
    }
    const AribDateTime& at = e.effective_time;
    APP_TRACE(1, "Over due repack effectiveDate[%d-%d-%d %d:%d], simul_duration=%d!!!\n", at.year, at.month, at.day,
              at.hour, at.min, e.simul_duration);
    if (APP_Time_ConvertToSecond(&now) < EndOf(e) + kGrace) {
      *target = OverdueTarget(list, e, now);
      return true;
    }
  }
  return false;
}

// Corv_Ttk_Freq_GetSchedule's answer while there is no frequency list to read.
constexpr uint32_t kNothingReceivedYet = 1;

}  // namespace

extern "C" {

int APP_SYS_UpdateCurrentAreaFreqUpInfo(void) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_areas = 0;
  }
  int32_t area = 0;
  APP_SYS_GetRealDigitalArea(&area);
  std::unique_ptr<TTK_FreqUpInfo> fetched(new TTK_FreqUpInfo);
  std::memset(fetched.get(), 0, sizeof *fetched);
  const uint32_t result = Corv_Ttk_Freq_GetSchedule(fetched.get());
  if (result != 0) {
    // The toolkit answers 1 while it holds no frequency list to read (none received yet, its analysis
    // not finished, or a network that sends none): the usual state of a set after its first start,
    // kept out of the error log. Anything else is an error.
    APP_TRACE(result == kNothingReceivedYet ? 2 : -1, "Failed to get freq update information in this area[%d]!!\n",
              area);
    return static_cast<int>(result);
  }
  APP_TRACE(1, "Found freq update information[total areas: %d]\n", fetched->area_num);
  if (fetched->area_num == 0) {
    APP_TRACE(-1, "Not found freq update information in this area[%d]!!\n", area);
    return 1;
  }
  const uint32_t areas = std::min<uint32_t>(fetched->area_num, kMaxAreas);
  if (areas < fetched->area_num) APP_TRACE(-1, "%d areas announced, %u kept\n", fetched->area_num, areas);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_copy.swap(fetched);
  g_areas = areas;
  return 0;
}

int APP_SYS_SetEffectiveFreqSchedule(void) {
  int32_t user_setting = 0;
  APP_SYS_GetRepackChannelStatus(&user_setting);
  std::vector<TTK_FreqUpEntry> list;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_areas == 0) {
      APP_TRACE(-1, "No schedule for repack!!\n");
      return -1;
    }
    list = GatherLocked();
  }
  if (list.empty()) {
    // Areas without a single change: no period to show, nothing to wake up for.
    APP_TRACE(1, "No schedule entry for repack\n");
    return 0;
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const TTK_FreqUpEntry& a, const TTK_FreqUpEntry& b) { return Before(a.effective_time, b.effective_time); });
  for (size_t i = 0; i < list.size(); ++i) {
    const AribDateTime& at = list[i].effective_time;
    APP_TRACE(1, "Schedule Lists%d[%d-%d-%d %d:%d], simul_duration=%d!!!\n", static_cast<int>(i), at.year, at.month,
              at.day, at.hour, at.min, list[i].simul_duration);
  }
  const AribDateTime start = list.front().effective_time;
  APP_TRACE(1, "Start schedule[%d-%d-%d %d:%d]!!!\n", start.year, start.month, start.day, start.hour, start.min);

  AribDateTime now{};
  APP_Time_GetTime(&now);
  AribDateTime target{};
  if (NextTarget(list, now, &target)) {
    APP_TRACE(1, "Set repack effectiveDate[%d-%d-%d %d:%d]!!!\n", target.year, target.month, target.day, target.hour,
              target.min);
    if (user_setting == 0) {
      APP_Time_SetFreqListTime(target);
    } else {
      APP_TRACE(1, "Get user setting repack value = %d Disalbe repack by user!!!\n", user_setting);
    }
  }

  // The period ends with the change whose simulcast ends last, plus the grace.
  int64_t last_end = EndOf(list.front());
  for (const TTK_FreqUpEntry& e : list) last_end = std::max(last_end, EndOf(e));
  AribDateTime end{};
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    end = g_end;  // the weekday is left as it was
  }
  APP_Time_ConvertToSysDate(last_end + kGrace, &end);
  APP_TRACE(1, "End schedule[%d-%d-%d %d:%d]!!!\n", end.year, end.month, end.day, end.hour, end.min);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_start = start;
  g_end = end;
  return 0;
}

int APP_SYS_GetFreqUpVersion(void) {
  int32_t real_area = 0;
  APP_SYS_GetRealDigitalArea(&real_area);
  std::lock_guard<std::mutex> lock(g_mutex);
  for (uint32_t a = 0; a < g_areas; ++a)
    if (g_copy->areas[a].area == real_area) return g_copy->areas[a].list_version;
  return 0;
}

int APP_SYS_GetFreqUpStartTime(AribDateTime* out) {
  if (!out) return -1;
  std::lock_guard<std::mutex> lock(g_mutex);
  *out = g_start;
  return 0;
}

int APP_SYS_GetFreqUpEndTime(AribDateTime* out) {
  if (!out) return -1;
  std::lock_guard<std::mutex> lock(g_mutex);
  *out = g_end;
  return 0;
}

int APP_SYS_SetFreqUpSchedule(const uint8_t* schedule, uint32_t size) {
  if (!schedule && size != 0) return -1;
  std::unique_ptr<TTK_FreqUpInfo> copy(new TTK_FreqUpInfo);
  std::memset(copy.get(), 0, sizeof *copy);
  const size_t taken = std::min<size_t>(size, sizeof *copy);
  if (taken) std::memcpy(copy.get(), schedule, taken);
  // Only areas whose record is there whole count.
  const size_t whole = taken > offsetof(TTK_FreqUpInfo, areas)
                           ? (taken - offsetof(TTK_FreqUpInfo, areas)) / sizeof(TTK_FreqUpArea) : 0;
  const uint32_t areas = std::min<uint32_t>(taken ? copy->area_num : 0, static_cast<uint32_t>(whole));
  std::lock_guard<std::mutex> lock(g_mutex);
  g_copy.swap(copy);
  g_areas = areas;
  return 0;
}

int APP_SYS_SetFreqUpPeriod(const AribDateTime* start, const AribDateTime* end) {
  if (!start || !end) return -1;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_start = *start;
  g_end = *end;
  return 0;
}

}  // extern "C"
