// BS/CS normal tunes (message 40): the service is looked up in the satellite database, copied into
// the satellite tune record so that the rest of the task sees an ordinary current service, and
// tuned on its transponder by its TS id. From then on the normal-tune handlers take it to Fin.
#include <cstring>

#include "corv_aribsat.h"
#include "select_internal.h"
#include "select_neighbours.h"

namespace {
const char kSelSource[] = "corv_base_select_bscs.cpp";

// Starts a new tune from a state that already has a selection. The physical channel is read before
// the selection info is initialised and stored after it, so fPrevPhyChan does not depend on what
// the initialisation leaves behind.
void Retune(uint8_t type, uint8_t* payload) {
  const int32_t chan = _selArib_GetPhysicalChan();
  _selArib_SelMngInfoInit(0);
  // Without a current service the channel is -1, which is stored as 0.
  gSelMngInfo.u.normal.fPrevPhyChan = chan > 0 ? static_cast<uint8_t>(chan) : 0;
  _selArib_InitBSCSNormalTune(type, payload);
}

// The tune of a looked-up record: 600, or the result to report.
int Tune(uint8_t type, uint8_t* payload) {
  AribSatChannel channel = {};
  uint32_t win = 0, rate = 0;
  int result = _selArib_GetNormalBSCSTuneInfo(type, payload, reinterpret_cast<uint8_t*>(&channel), &win, &rate);
  if (result != ARIB_SEL_SUCCESS) {
    SEL_LOG(2, "Fail _selArib_GetNormalTuneInfo\n");
    return result;
  }
  AribSatService record;
  std::memset(&record, 0, sizeof record);
  // payload[16] is the network byte from which _selArib_InitBSCSNormalTune also sets
  // original_network, so the payload must hold at least 17 bytes.
  if (Corv_Arib_Sat_LookupService(payload[16], channel, &record) != 0) {
    SEL_LOG(2, "Fail Corv_Arib_Sat_LookupService\n");
    return ARIB_SEL_FAIL;
  }
  ServiceListInfo& s = sSatTuneService;
  s.ts_id = record.tsid;
  s.chan_physical_num = record.phychan;
  s.service_id = record.serviceid;
  s.service_type = record.servicetype;
  s.original_network_id = record.orignetid;
  // The service id doubles as the three-digit number, with branch 0, so service 101 is reported as
  // 101-0.
  s.chan_3digit_num = record.serviceid;
  s.branch_num = 0;
  s.rate_type = 0;
  s.area_code = 0;
  SEL_LOG(3, "copy BS service after Corv_Arib_Sat_LookupService\n");
  SEL_LOG(3, "Tune, service_id=%d,tsid=0x%x,servtype=%d,phychan=%d\n", s.service_id, s.ts_id, s.service_type,
          s.chan_physical_num);
  // The record was zeroed before the lookup, so an id the lookup did not fill in is caught here,
  // before the service becomes the current one.
  if (s.service_id == 0) {
    SEL_LOG(2, "Fail _selArib_FindChannelInfo\n");
    return ARIB_SEL_NOT_IN_LIST;
  }
  // Made current before the tuning starts, so that _selArib_GetPhysicalChan and
  // _selArib_GetServiceId already answer with the new service while the tune is under way.
  Sel_SetCurrent(&sSatTuneService);
  gSelMngInfo.u.normal.fRateType = rate;
  gSelMngInfo.u.normal.fWinType = win;
  return _selArib_TuningChannel(SEL_KIND_NORMAL, s.chan_physical_num, record.tsid, 1);
}

}  // namespace

// Gives 0 when found and ARIB_SAT_BAD_TYPE for a network other than BS or CS. The type is written
// only on success, and its pointer may be null.
int Sel_SatLookupService(uint32_t network, uint16_t tsid, uint16_t serviceId, uint16_t* serviceType) {
  AribSatService record;
  const uint32_t key = Arib_Sat_GetHashKey(tsid, serviceId);
  int result = ARIB_SAT_BAD_TYPE;
  if (network == ARIB_SAT_BS) result = Corv_Arib_Sat_LookupBSServiceByHashKey(key, &record);
  else if (network == ARIB_SAT_CS) result = Corv_Arib_Sat_LookupCSServiceByHashKey(key, &record);
  if (result == 0 && serviceType) *serviceType = record.servicetype;
  return result;
}

extern "C" {

void _selArib_InitBSCSNormalTune(uint8_t type, uint8_t* payload) {
  gSelMngInfo.fTuneType = SEL_KIND_NORMAL;
  bScanCl = 0;
  Sel_SetState(SEL_STAT_TUNE);
  const uint8_t network = payload ? payload[16] : 0;
  SEL_LOG(3, "fTuneType=%d\n", network);
  SEL_LOG(3, "BSCS gSelMngInfo.fSelState=%d\n", SEL_STAT_TUNE);
  AribStartTuneInit();
  SEL_LOG(3, "in!\n");
  if (network == 1 || network == 2) _selArib_SetOrginalNetwork(network);
  else SEL_LOG(2, "fTuneType,who are you=%d\n", network);
  _prgArib_InitEitStatus();
  // A null payload takes the common failure path, so it too ends in a notification.
  const int result = payload ? Tune(type, payload) : ARIB_SEL_FAIL;
  if (result == ARIB_SEL_SUCCESS) {
    SEL_LOG(5, "Success NormalTune.\n");
    return;
  }
  // The selection info is initialised before the result is sent, so a receiver that asks back does
  // not meet the half-built tune. On success nothing is sent from here.
  _selArib_SelMngInfoInit(1);
  SEL_LOG(1, "in\n");
  Sel_Notify(TV_ARIB_NOTIFY_TUNINGCHANEND_INDEX, _selArib_ConvertResult(static_cast<uint32_t>(result)), 0);
  SEL_LOG(2, "Fail NormalTune.\n");
}

void _selArib_TuneStatBSCSNormalTune(uint8_t type, uint8_t* payload) {
  _selArib_SiTuneCancel();
  Retune(type, payload);
}

// Differs from the tune-state handler only in what is cancelled first: the download instead of the
// SI part of the tune.
void _selArib_FinStatBSCSNormalTune(uint8_t type, uint8_t* payload) {
  _selArib_DownloadCancel();
  Retune(type, payload);
}

}  // extern "C"
