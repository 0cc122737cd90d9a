// The selection manager and the SI library's neighbours as the fuzz target needs them: every
// service is a television service, and nothing is listed or tuned.
#include <cstdint>

#include "epg_neighbours.h"

extern "C" {
int _selArib_GetServiceType(uint8_t, uint16_t, uint16_t* type) {
  if (!type) return 1;
  *type = 0x01;
  return 0;
}
// The service id used by the seeds and the target, so lookups of the current service can meet the
// event just parsed.
uint16_t _selArib_GetServiceId(void) { return 0x0400; }
int _selArib_MessageSend(int32_t, const void*, int32_t) { return 0; }
// The same channel number the target passes to the schedule walk.
int32_t _selArib_GetPhysicalChan(void) { return 13; }
void _selArib_GetOrginalNetwork(uint32_t* type) { *type = 3; }
int _selArib_GetChannel(uint16_t* onid, uint16_t* tsid, uint16_t* sid) {
  *onid = *tsid = 0;
  *sid = 0x0400;
  return 0;
}
void _selArib_GetAllServiceToPhyChan(uint8_t, ServiceListInfo*, uint8_t* count) { *count = 0; }
void _selArib_InitSelection(void) {}
// Answers with nothing more to visit and a nonzero result; the BS and CS forms share it.
uint32_t _selArib_SiTuneChan(uint8_t* more) {
  *more = 0;
  return 1;
}
uint32_t _selArib_SiBSTuneChan(uint8_t* more) { return _selArib_SiTuneChan(more); }
uint32_t _selArib_SiCSTuneChan(uint8_t* more) { return _selArib_SiTuneChan(more); }
// Fills only the id and the type; the id keeps its low 16 bits, so 0x10400 would become 0x0400.
int Corv_Arib_Sat_GetServiceIDInfo(uint32_t, AribSatServiceSummary* out, uint32_t serviceid) {
  if (!out) return 1015;
  out->serviceid = static_cast<uint16_t>(serviceid);
  out->servicetype = 0x01;
  return 0;
}
int Corv_PCR_GetSWSTC(uint64_t* clock) {
  *clock = 0;
  return 0;
}
int Corv_Streamhub_StartPCR(int, int) { return 0; }
// Unlike Corv_Arib_Sat_GetServices, this pairs the zero count with a nonzero result; the list
// itself is not written.
int Corv_Base_SELGetServiceList(void*, uint16_t, uint16_t* count) {
  *count = 0;
  return 611;
}
int Corv_Base_GetPhyFromServiceID(uint16_t) { return 0; }
int Corv_Arib_Sat_GetServices(uint32_t, void*, uint32_t* count) {
  *count = 0;
  return 0;
}
}
