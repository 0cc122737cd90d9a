// Inside the EPG engine: what the filter, collection and present/following files share.
#pragma once

#include <atomic>
#include <cstdint>

#include "corv_epg.h"
#include "corv_si.h"

namespace epg {

// The current terrestrial service's schedule tables seen complete outside a collection.
extern std::atomic<uint8_t> EitSchBas50_flg, EitSchBas51_flg, EitSchExt58_flg, EitSchExt59_flg;

// The wall clock (getSystemTime unless a test sets its own; null goes back).
void SetSystemTimeSource(void (*source)(AribDateTime*));
void SystemTime(AribDateTime* t);

// Stops the schedule filter types 15, 16, 18 and 19.
void StopScheduleTypes();
// Posts the end of a visit (MSGTYPE_SEL_EIT_COMPLETE with 0x50).
void PostVisitEnd();
// Clears the visit's completion table under gEpgCollectMut.
void ClearVisitTable();
// The filter and collection flags back to their start (timer -1).
void ResetFilterState();
void ForgetCyclePasses();
// When the current BS (1) or CS (2) visit began.
AribDateTime VisitStartTime(uint32_t network);
// The watchdog's comparison: the SI library's date lags the system time.
bool SiDateOutOfTime(const AribDateTime& sys, const SiDate& si);
// Forget check_ChanNo (start-up state).
void ForgetCheckedChan();

}  // namespace epg
