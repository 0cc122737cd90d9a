// Inside the EPG engine: the SI library's and the base library's table calls that the filters,
// the collection and the present/following update make, through one table so that a test can
// stand in for them (a refused start, a chosen schedule flag). By default the real functions.
#pragma once

#include "corv_base.h"
#include "corv_si.h"

namespace epg {

struct SiOps {
  int (*StartSecFilter)(int chan, int table_type, SiFilterSpec* desc, SiFilterPattern* pattern);
  int (*StopEitPfFilter)(int chan, int table_id);
  int (*StartEitSchFilter)(int chan, int pid, int service_id, int table_id);
  int (*StopEitSchFilter)(int table_type);
  int (*FlushSectionData)(int chan, int table_type);
  int (*SetFastEITParse)(int on);
  int (*GetAribDigitalType)(int* type);
  void (*DestroyFlaglist)(void);
  void (*PrintEitFlag)(int service_id);
  void (*DupPrintEitFlag)(int service_id);
  int (*GetCurrentDate)(SiDate* date);
  int (*SetCurrentDate)(int ignored, int year, int month, int day, int hour, int minute);
  int (*GetEitPfData)(int chan, int table_id, int section, int service_id, uint8_t* data, uint32_t* size);
  int (*GetBSEitPfData)(int ts_id, int table_id, int section, int service_id, uint8_t* data, uint32_t* size);
  int (*GetCSEitPfData)(int ts_id, int table_id, int section, int service_id, uint8_t* data, uint32_t* size);
  int (*GetEitScheduleFlag)(uint16_t service_id);
  int (*PatStop)(void);
  int (*NitStop)(void);
  int (*TotStop)(void);
  int (*SdtStop)(void);
};
// The table in use.
const SiOps& Si();
// The real functions.
SiOps RealSiOps();
// A test's stand-ins; null goes back to the real functions.
void SetSiOps(const SiOps* ops);

}  // namespace epg
