// What the EPG engine and the SI library ask of the selection manager, the satellite database and
// the A/V core, answered for one stream: on a terrestrial network every service is a television
// service of its physical channel; on BS and CS every service the stream's EIT names is a
// television service of the transport stream that EIT gave it. Nothing is tuned or posted.
#include <cstring>
#include <map>

#include "corv_aribsat.h"
#include "corv_base.h"

namespace epgdump {
extern uint16_t g_current_service;
extern int g_chan;
extern int g_network;  // 0 terrestrial, 1 BS, 2 CS
extern std::map<uint16_t, uint16_t> g_services;
}  // namespace epgdump

extern "C" {

int _selArib_GetServiceType(uint8_t, uint16_t, uint16_t* type) {
  if (!type) return 1;
  *type = 0x01;
  return 0;
}
uint16_t _selArib_GetServiceId(void) { return epgdump::g_current_service; }
int32_t _selArib_GetPhysicalChan(void) { return epgdump::g_chan; }
void _selArib_GetOrginalNetwork(uint32_t* type) { *type = epgdump::g_network == 0 ? 3u : static_cast<uint32_t>(epgdump::g_network); }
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

int Corv_Arib_Sat_GetServiceIDInfo(uint32_t network, AribSatServiceSummary* summary, uint32_t service_id) {
  const auto it = epgdump::g_services.find(static_cast<uint16_t>(service_id));
  if (!summary || it == epgdump::g_services.end() || static_cast<int>(network) != epgdump::g_network) return 1006;
  std::memset(summary, 0, sizeof *summary);
  summary->tsid = it->second;
  summary->serviceid = it->first;
  summary->valid = 1;
  summary->servicetype = 0x01;
  return 0;
}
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
