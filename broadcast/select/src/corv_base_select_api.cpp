// The selection manager's public functions (each forwards to one operation and returns its result
// unchanged, cutting numbers to the width the operation takes) and the hook table it installs in
// the base library.
#include "select_internal.h"

namespace {

// Read at each call rather than copied at installation, so a later _selArib_SetOrginalNetwork
// shows the next time the base library asks.
uint32_t Network() { return original_network; }
uint16_t TuneTsid() { return BsCsTsid; }

// The base library's conventions: 1 with the ids, 0 when none is known.
int ChanInfo(uint16_t* network_id, uint16_t* original_network_id, uint16_t* ts_id) {
  // _selArib_GetChanInfo reports success as 0 and the hook reports it as 1, so the result is
  // turned round; whatever nonzero code comes back becomes 0.
  return _selArib_GetChanInfo(network_id, original_network_id, ts_id) == 0 ? 1 : 0;
}

// 0 with the codes; the room and the count travel as 32-bit words there.
int AreaCodes(uint16_t* areas, uint32_t* count) {
  // The room is read from *count before the forwarded call, so a null count has to be caught here;
  // 2 is also what _selArib_GetAreaCodeInAllService returns for it.
  if (!count) return 2;
  // Clamped rather than cut: a plain cast would turn a room of 0x10000 into 0, while this gives
  // 0xFFFF.
  uint16_t n = static_cast<uint16_t>(*count > 0xFFFF ? 0xFFFF : *count);
  // n goes in as the room and comes back as the number of codes stored. It is copied back whatever
  // the result, so with result 3 the caller still learns how many codes are valid.
  const int r = _selArib_GetAreaCodeInAllService(areas, &n);
  *count = n;
  return r;
}

// Keys 0 to 4 choose one of the record comparators; other values give the broadcaster order.
void ServiceShow(int32_t sort) { _SelArib_HandleServiceShow(sort); }

}  // namespace

extern "C" {

void _selArib_InstallHooks(void) {
  // Zeroed first, so that a hook without an assignment below stays null.
  AribSelectionHooks hooks = {};
  hooks.SelManageMain = _selArib_SelManageMain;
  hooks.GetPhysicalChan = _selArib_GetPhysicalChan;
  hooks.GetServiceId = _selArib_GetServiceId;
  hooks.GetOrginalNetwork = Network;
  hooks.GetBsCsTsid = TuneTsid;
  hooks.FindServiceList = _selArib_FindServiceList;
  hooks.InitServiceList = _selArib_InitServiceList;
  hooks.SatLookupService = Sel_SatLookupService;
  hooks.HandleServiceShow = ServiceShow;
  hooks.GetChanInfo = ChanInfo;
  hooks.GetAreaCodeInAllService = AreaCodes;
  Corv_Base_SetSelectionHooks(&hooks);
}

int Corv_Base_SELMessageSend(int32_t type, const void* data, int32_t size) {
  return _selArib_MessageSend(type, data, size);
}
// The argument is ignored: 0 is passed on whatever the caller gives.
int Corv_Base_SELStopAVDecAndCCDec(uint32_t) { return _selArib_StopAVDecAndCCDec(0); }
uint8_t Corv_Base_Arib_GetWideAreaCode(uint32_t areaCode) {
  // Only the low 16 bits count, so 0x10005 is looked up as 5.
  return _selArib_GetWideAreaCode(static_cast<uint16_t>(areaCode));
}
uint8_t Corv_Base_GetPhyFromServiceID(uint32_t serviceId) {
  return _selArib_GetPhyNumFromServiceID(static_cast<uint16_t>(serviceId));
}
ServiceListInfo* Corv_Base_SELGetServiceGrp(ServiceListGroupOut* out) { return _selArib_GetServiceGrp(out); }
int Corv_Base_Arib_GetAreaCodeInAllService(uint16_t* codes, uint16_t* count) {
  return _selArib_GetAreaCodeInAllService(codes, count);
}
int Corv_Base_SELScanSuspend(void) { return _selArib_ScanSuspend(); }
void Corv_Base_SELSetAllServiceNum(void) { _selArib_SetAllServiceNum(); }
int Corv_Base_SELGetSignalStrength(uint32_t winType, uint32_t tunerType, uint32_t* level) {
  return _selArib_GetSignalStrength(winType, tunerType, level);
}
int Corv_Base_SELGetSubChannel(SelChannelKey channel, uint8_t* branches, int16_t* count) {
  // Only the three-digit number selects; the branch number in the key is ignored because the call
  // returns the branches of that number. The caller's array needs room for nine.
  return _selArib_GetSubChannel(channel.chan_3digit_num, 0, branches, count);
}
int Corv_Base_SELGetCurrentChanInfo(SelChannelKey* channel) { return _selArib_GetCurrentChanInfo(channel); }
int Corv_Base_SELGetChannel(uint16_t* orgNetworkId, uint16_t* tsId, uint16_t* serviceId) {
  return _selArib_GetChannel(orgNetworkId, tsId, serviceId);
}
// The result points into the live list and is no copy, so it must not be kept across a sort, a
// clearing or a free.
ServiceListInfo* Corv_Base_SELFindServiceList(uint32_t kind, const void* key) {
  return _selArib_FindServiceList(kind, key);
}
int Corv_Base_SELCheckNwStruct(const SelNetworkKey* key) { return _selArib_CheckNwStruct(key); }
int Corv_Base_SELCheckChanStruct(const SelChannelKey* key) { return _selArib_CheckChanStruct(key); }
void Corv_Base_SELInitServiceList(ServiceListInfo* record) { _selArib_InitServiceList(record); }
int Corv_Base_UpdatePhysicalNum(uint32_t networkId, uint32_t oldChan, uint32_t newChan, uint32_t newNetworkId,
                                uint32_t newTsId) {
  // The cuts come before the comparison with the records: a physical channel of 0x10D is searched
  // for as 0x0D, which is 13.
  return _selArib_UpdatePhysicalNum(static_cast<uint16_t>(networkId), static_cast<uint8_t>(oldChan),
                                    static_cast<uint8_t>(newChan), static_cast<uint16_t>(newNetworkId),
                                    static_cast<uint16_t>(newTsId));
}
int Corv_Base_SELGetServiceList(void* buffer, uint16_t size, uint16_t* count) {
  return _selArib_GetServiceList(buffer, size, count);
}
int Corv_Base_SdtStopOSdt(void) { return _selArib_SdtStopOSdtFilter(); }
int Corv_Base_SdtStartOSdt(uint32_t tsId) { return _selArib_SdtStartOSdtFilter(static_cast<uint16_t>(tsId)); }
int Corv_Base_SELSvListMemoryAllocate(uint32_t phyChans, uint32_t services) {
  // A count of 256 is cut to 0, which the allocation refuses with ARIB_SEL_FAIL.
  return _selArib_SvListMemoryAllocate(static_cast<uint8_t>(phyChans), static_cast<uint8_t>(services));
}

}  // extern "C"
