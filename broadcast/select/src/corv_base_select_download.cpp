// The download tune: tuning the engineering service that carries a receiver-software download
// (terrestrial or BS), the check the toolkit makes before it asks, the NIT filter of the tune, the
// end of the module download and the cancel other requests use.
//
// The request (24 bytes, big-endian): original network id, TS id, service id (u16 each), two
// unused bytes, then four 32-bit words of the module download: the module count (first byte of
// its word), the time-out in seconds, the component tag (first byte of its word) and the handle
// of the module table the toolkit holds. A message never carries an address: the handle is
// resolved here, on the selection task.
#include <cstring>

#include "platform/bytes.h"
#include "select_internal.h"
#include "select_neighbours.h"

namespace {

const char kSelSource[] = "src/corv_base_select_download";

constexpr uint16_t kBsNetworkId = 4;
constexpr uint16_t kEngineeringService = 0xA4;

using DownloadRequest = SelDownloadRequest;

DownloadRequest Read(const uint8_t* payload) {
  DownloadRequest r;
  _selArib_GetDownloadTuneInfo(payload, &r);
  return r;
}

// Fills the BS scratch record of the engineering service (fields not named keep what an earlier
// use left).
void FillSatRecord(const DownloadRequest& r) {
  ServiceListInfo& s = sSatTuneService;
  s.ts_id = r.ts_id;
  s.chan_physical_num = static_cast<uint8_t>((r.ts_id >> 4) & 0x0F);
  s.service_id = r.service_id;
  s.chan_3digit_num = r.service_id;
  s.original_network_id = r.original_network_id;
  s.area_code = 0;
  s.branch_num = 0;
  s.rate_type = 0;
}

void StartDownloadTune(uint8_t* payload) {
  gSelMngInfo.fTuneType = SEL_KIND_DOWNLOAD;
  Sel_SetState(SEL_STAT_TUNE);
  bScanCl = 0;
  int result = ARIB_SEL_FAIL;
  const DownloadRequest request = Read(payload);
  DldModule* modules = Ttk_Arib_DownloadModules(request.modules_handle);
  if (!modules) {
    SEL_LOG(2, "Download module table %u unknown!\n", request.modules_handle);
  } else if (request.original_network_id == kBsNetworkId) {
    FillSatRecord(request);
    Sel_SetCurrent(&sSatTuneService);
    _selArib_SetOrginalNetwork(1);
    result = _selArib_TuningChannel(SEL_KIND_DOWNLOAD, sSatTuneService.chan_physical_num, request.ts_id, 1);
  } else {
    _selArib_SetOrginalNetwork(3);
    const SelServiceKey key = {request.original_network_id, request.ts_id, request.service_id};
    ServiceListInfo* record = _selArib_FindServiceList(SEL_FIND_SERVICE, &key);
    if (!record) {
      SEL_LOG(2, "Service Not Found!\n");
    } else {
      SEL_LOG(2, "Service Found!\n");
      Sel_SetCurrent(record);
      result = _selArib_TuningChannel(SEL_KIND_DOWNLOAD, record->chan_physical_num, SEL_NO_TSID, 1);
    }
  }
  if (result == ARIB_SEL_SUCCESS) {
    DldParam& params = gSelMngInfo.u.download;
    params.module_num = static_cast<uint8_t>(request.module_num);
    params.timeout = request.timeout;
    params.component_tag = static_cast<uint8_t>(request.tag_word);
    params.pDownModule = modules;
    return;
  }
  _selArib_SelMngInfoInit(1);
  Sel_Notify(TV_ARIB_NOTIFY_TUNE_ERROR_INDEX, _selArib_ConvertResult(static_cast<uint32_t>(result)));
}

}  // namespace

extern "C" {

void _selArib_GetDownloadTuneInfo(const uint8_t* payload, SelDownloadRequest* request) {
  plat::ByteReader r(payload, 24);
  request->original_network_id = r.U16();
  request->ts_id = r.U16();
  request->service_id = r.U16();
  r.Skip(2);
  request->module_num = r.U8();
  r.Skip(3);
  request->timeout = r.U32();
  request->tag_word = r.U8();
  r.Skip(3);
  request->modules_handle = r.U32();
}

int _selArib_CheckDownloadInfo(const uint16_t* ids, const DldParam* params) {
  if (!ids || !params) return ARIB_SEL_NULL_POINTER;
  if (!_Arib_Download_CheckParam(params)) return ARIB_SEL_FAIL;
  SelLock lock;
  if (ids[0] == 0 || ids[1] == 0 || ids[2] == 0) return ARIB_SEL_FAIL;
  const SelServiceKey key = {ids[0], ids[1], ids[2]};
  const ServiceListInfo* record = _selArib_FindServiceList(SEL_FIND_SERVICE, &key);
  if (!record) return ARIB_SEL_NOT_IN_LIST;
  return record->service_type == kEngineeringService ? ARIB_SEL_SUCCESS : ARIB_SEL_NOT_IN_LIST;
}

void _selArib_InitStatDownldTune(uint8_t, uint8_t* payload) {
  if (!payload) {
    _selArib_SelMngInfoInit(1);
    Sel_Notify(TV_ARIB_NOTIFY_TUNE_ERROR_INDEX, _selArib_ConvertResult(ARIB_SEL_FAIL));
    return;
  }
  StartDownloadTune(payload);
}

void _selArib_TuneStatDownldTune(uint8_t type, uint8_t* payload) {
  _selArib_SiTuneCancel();
  _selArib_SelMngInfoInit(0);
  _selArib_InitStatDownldTune(type, payload);
}

void _selArib_FinStatDownldTune(uint8_t type, uint8_t* payload) {
  _selArib_DownloadCancel();
  _selArib_TuneStatDownldTune(type, payload);
}

void _selArib_FinStatDownldEnd(uint8_t, uint8_t*) {
  if (gSelMngInfo.fTuneType != SEL_KIND_DOWNLOAD) return;
  SEL_LOG(2, "Module dowonload finish received.\n");
  _selArib_SelMngInfoInit(1);
}

int _selArib_DownloadTuneFilter(uint16_t) {
  if (gSelMngInfo.fTuneType != SEL_KIND_DOWNLOAD || !_si_Arib_NitStart(0)) return ARIB_SEL_FAIL;
  gSelMngInfo.fSelFlag |= SEL_FLAG_NIT;
  return ARIB_SEL_SUCCESS;
}

int _selArib_DownloadCancel(void) {
  const ServiceListInfo* cur = gSelMngInfo.fCurService;
  if (gSelMngInfo.fTuneType != SEL_KIND_DOWNLOAD || !cur) return ARIB_SEL_SUCCESS;
  SEL_LOG(2, "Module download canceled. (phy_chan:%d, ts_id:%#x, service_id:%#x)\n", cur->chan_physical_num,
          cur->ts_id, cur->service_id);
  tvArib_Dsmcc_Canncel();
  return ARIB_SEL_SUCCESS;
}

int Corv_Base_SELCheckDownloadInfo(uint16_t* ids, DldParam* params) { return _selArib_CheckDownloadInfo(ids, params); }

}  // extern "C"
