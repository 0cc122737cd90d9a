// The EIT filters: present/following filters through the general filter start, schedule filters
// whose sections reach the table thread as EIT schedule messages, their stops, and the switch
// between the normal and the fast handling of schedule sections.
#include <atomic>
#include <cstring>

#include "si_eit.h"

namespace {

// Starts and stops the section filters that deliver EIT tables. A schedule start builds a filter
// description and a byte pattern, requests a filter id, records type and PID under that id and
// arms the filter with the EIT callback. Present/following starts go through the shared start
// function instead. Their stop frees matching filters directly, while a schedule stop is only
// posted as a message.
const char kSiSource[] = "src/corv_sieit";

std::atomic<int> gSiFastEitParse{0};

// isCycle is 1 for the plain start and 2 for the block-first start, which also gets cycle data and
// a more prominent log line.
int StartSchedule(int PhyChanNo, int pid, int serviceId, int tableId, uint32_t isCycle) {
  SiPhyChanNo = PhyChanNo;
  SiFilterSpec desc = {};
  desc.pid = static_cast<uint32_t>(pid);
  desc.tabletype = 0;
  desc.isCycle = isCycle;
  desc.onetimeonly = 0;
  desc.inputflag = 1;
  desc.word5 = 0;
  SiFilterPattern pattern = {};
  pattern.pattern[0] = static_cast<uint8_t>(tableId);
  pattern.equalmask[0] = 0xFF;
  // Service id 0xFFFF leaves bytes 3 and 4 out of the mask, so every service matches. Otherwise
  // both bytes are compared: 0x0428 sets them to 0x04 and 0x28.
  if (serviceId != 0xFFFF) {
    pattern.pattern[3] = static_cast<uint8_t>(serviceId >> 8);
    pattern.pattern[4] = static_cast<uint8_t>(serviceId);
    pattern.equalmask[3] = pattern.equalmask[4] = 0xFF;
  }
  pattern.dontcare = 10;
  const int type = Si_Arib_TableGetEitType(tableId);
  int id = -1;
  if (Corv_Tablefeed_ReqSecFilter(dmxid, &id, SEC_FILTER_KIND_MEDIUM) != TABLEFEED_OK || id < 0 ||
      id >= SI_MAX_FILTERS) {
    if (id >= SI_MAX_FILTERS) Corv_Tablefeed_FreeSecFilter(dmxid, id);  // the filter table cannot record it
    SI_TRACE(2, "Cannot get EIT schedule Filter!\n");
    return SI_ERR_NO_FILTER;
  }
  if (isCycle == 2)
    SI_TRACE(1, "command start eit schedule,phyno=%d,pid=0x%x,sid=0x%x,tid=0x%x,filterid=%d\n", PhyChanNo, pid,
             serviceId, tableId, id);
  else
    SI_TRACE(4, "command start eit schedule,phyno=%d,pid=0x%x,sid=0x%x,tid=0x%x,filterid=%d\n", PhyChanNo, pid,
             serviceId, tableId, id);
  // Type, PID and cycle data are recorded before arming, because sections can reach the callback
  // as soon as the filter is armed.
  SiFilterType[id] = type;
  SiFilterPID[id] = pid;
  if (isCycle == 2) Si_Arib_TableGetCycleData(id);
  Si_Arib_TableArmFilter(id, Si_Arib_TableEitCallback, &desc, &pattern);
  return SI_OK;
}

}  // namespace

extern "C" {

int Corv_Si_Arib_StartEitSchFilter(int PhyChanNo, int pid, int serviceId, int tableId) {
  return StartSchedule(PhyChanNo, pid, serviceId, tableId, 1);
}

int Corv_Si_Arib_StartEitSchFilter_UseBlockFirst(int PhyChanNo, int pid, int serviceId, int tableId) {
  return StartSchedule(PhyChanNo, pid, serviceId, tableId, 2);
}

int Corv_Si_Arib_StopEitPfFilter(int, int tableId) {
  int type;
  if (tableId == 0x4E) type = SI_EIT_PF;
  else if (tableId == 0x4F) type = SI_EIT_PF_OTHER;
  else return 0;
  // Goes through the whole table, so every filter of this type is stopped and not just the first
  // one found.
  for (int id = 0; id < SI_MAX_FILTERS; id++) {
    if (SiFilterType[id] != type) continue;
    if (type == SI_EIT_PF) SI_TRACE(2, "command stop EITPF tabletype=%d,filterid=%d\n", type, id);
    else SI_TRACE(3, "command stop EITPF tabletype=%d,filterid=%d\n", type, id);
    Si_Arib_TableFreeSlot(id);
    Si_Arib_TableReleaseFilter(id);
    Si_Arib_TableFreeCycleData(id);
  }
  return 0;
}

int Corv_Si_Arib_StopEitSchFilter(int TableType) {
  // Returns once the message is sent, so schedule filters may still be running when the caller
  // continues.
  Si_Arib_TableSendEitStopMsg(TableType);
  return 0;
}

int Corv_Si_Arib_SetFastEITParse(int on) {
  gSiFastEitParse = on;
  SI_TRACE(4, "Use %s EIT parse pattern\n", on ? "fast" : "normal");
  return 0;
}

int Corv_Si_Arib_GetFastEITParse(void) { return gSiFastEitParse; }

}  // extern "C"

int Si_Arib_StartEITpfFilter(int PhyChanNo, int TableType, SiFilterSpec* desc, SiFilterPattern* pattern) {
  int result = SI_OK;
  const int id = Si_Arib_TableStartFilter(PhyChanNo, TableType, SEC_FILTER_KIND_LARGE, desc, pattern, &result);
  // A negative id means that no filter was started; the reason is in result and goes back to the
  // caller unchanged.
  if (id < 0) {
    if (result == SI_ERR_NO_FILTER) SI_TRACE(2, "Cannot get EIT PF Filter!\n");
    return result;
  }
  SI_TRACE(2, "command start EITPF tabletype=%d,filterid=%d\n", TableType, id);
  SI_TRACE(4, "version=0x%x,eqmsk=0x%x,noeqmsk=0x%x\n\n", pattern->pattern[5], pattern->equalmask[5],
           pattern->notequalmask[5]);
  return SI_OK;
}
