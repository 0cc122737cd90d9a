// What the EPG engine and the SI library ask of the selection manager, the satellite database and
// the A/V core, answered for one terrestrial stream on one physical channel: every service is a
// television service of that channel and nothing is tuned or posted.
#include <cstring>

#include "corv_base.h"

namespace epgdump {
extern uint16_t g_current_service;
extern int g_chan;
}  // namespace epgdump

extern "C" {

int _selArib_GetServiceType(uint8_t, uint16_t, uint16_t* type) {
  if (!type) return 1;
  *type = 0x01;
  return 0;
}
uint16_t _selArib_GetServiceId(void) { return epgdump::g_current_service; }
int32_t _selArib_GetPhysicalChan(void) { return epgdump::g_chan; }
void _selArib_GetOrginalNetwork(uint32_t* type) { *type = 3; }
int _selArib_GetChannel(uint16_t* onid, uint16_t* tsid, uint16_t* sid) {
  *onid = *tsid = 0;
  *sid = epgdump::g_current_service;
  return 0;
}
void _selArib_GetAllServiceToPhyChan(uint8_t, ServiceListInfo*, uint8_t* count) { *count = 0; }
int _selArib_MessageSend(int32_t, const void*, int32_t) { return 0; }
void _selArib_InitSelection(void) {}
uint32_t _selArib_SiTuneChan(uint8_t* more) {
  *more = 0;
  return 1;
}
uint32_t _selArib_SiBSTuneChan(uint8_t* more) { return _selArib_SiTuneChan(more); }
uint32_t _selArib_SiCSTuneChan(uint8_t* more) { return _selArib_SiTuneChan(more); }

typedef struct AribSatServiceSummary AribSatServiceSummary;
int Corv_Arib_Sat_GetServiceIDInfo(uint32_t, AribSatServiceSummary*, uint32_t) { return 1006; }
int Corv_Arib_Sat_GetServices(uint32_t, void*, uint32_t* count) {
  if (count) *count = 0;
  return 1006;
}
int Corv_PCR_GetSWSTC(uint64_t* clock) {
  *clock = 0;
  return 0;
}
int Corv_Streamhub_StartPCR(int, int) { return 0; }
int Corv_Base_SELGetServiceList(void*, uint16_t, uint16_t* count) {
  *count = 0;
  return 611;
}
int Corv_Base_GetPhyFromServiceID(uint16_t) { return epgdump::g_chan; }
}
