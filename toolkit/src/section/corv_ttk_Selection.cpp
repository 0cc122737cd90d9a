// The toolkit's side of the selection task: terrestrial tune, scan and scan-cancel requests and the
// tune of a download (engineering) service, sent as messages on the selection queue; the selection
// manager's terrestrial list and current channel; the same-service test of a download.
//
// Payloads are laid out byte by byte, multi-byte fields big-endian, as the selection task reads
// them. A download request never carries an address: its last word is the handle under which the
// selection task finds the record's module table in the toolkit's runtime table.
#include <sys/times.h>

#include <cstring>

#include "platform/bytes.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_section_internal.h"

namespace {

constexpr uint32_t kWindows = 5;
constexpr uint32_t kModes = 2;
constexpr uint8_t kAreaCodeMin = 10;
constexpr uint8_t kAreaCodeMax = 62;
constexpr uint16_t kBsNetworkId = 4;

uint32_t Mapped(int selection_result) { return _selArib_ConvertResult(static_cast<uint32_t>(selection_result)); }

// Readies the selection task for a request and posts it: the mapped refusal of the A/V stop, 1
// when the message was not sent, else 0.
uint32_t PrepareAndSend(uint32_t window, int32_t type, const uint8_t* payload, int32_t length) {
  const int stopped = Corv_Base_SELStopAVDecAndCCDec(window);
  if (stopped != ARIB_SEL_SUCCESS) return Mapped(stopped);
  Corv_Base_SELScanSuspend();
  return Corv_Base_SELMessageSend(type, payload, length) == 0 ? TTK_OK : TTK_FAIL;
}

// The table entry a digital channel record points at, copied under the record lock: false for
// another type or an index outside 1 .. the table's total (at most 199).
bool DigitalEntry(const TTK_ChanStruct& chan, TTK_ChanEntry* entry) {
  if (chan.ChanType != TV_AIR_DIGITAL && chan.ChanType != TV_BS_DIGITAL && chan.ChanType != TV_CS_DIGITAL) return false;
  ttk::SysLock lock;
  const TTK_ChanEntry* found = ttk::chan::EntryOf(chan);
  if (!found) return false;
  *entry = *found;
  return true;
}

// The base library's download request for a compatibility record, its module table resolved
// through the runtime table: false when the record has no module table there.
bool DownloadParam(const TTK_DLCompatibility& compat, uint32_t* handle, DldParam* param) {
  *handle = TTK_Dld_ModuleTableHandle(&compat);
  DldModule* modules = *handle ? Ttk_Arib_DownloadModules(*handle) : nullptr;
  if (!modules) return false;
  param->module_num = compat.module_count;
  param->timeout = compat.word[0];
  param->component_tag = static_cast<uint8_t>(compat.word[1]);
  param->pDownModule = modules;
  return true;
}

}  // namespace

namespace ttk {

void BuildTunePayload(const TTK_TuneRecord& target, uint32_t window, uint32_t mode, uint8_t out[20]) {
  plat::ByteWriter w(out, 20);
  w.U16(target.chan_3digit_num);
  w.U8(target.branch_num);
  w.Fill(0, 5);
  w.U32(window);
  w.U32(mode);
  w.U32(0);
}

void BuildDownloadPayload(const TTK_DLTsInfo& ts, const TTK_DLCompatibility& compat, uint32_t handle,
                          uint8_t out[24]) {
  plat::ByteWriter w(out, 24);
  w.U16(ts.original_network_id);
  w.U16(ts.ts_id);
  w.U16(ts.service_id);
  w.U16(0);
  // The compatibility record as four words: the module count in the first byte, the DII time-out,
  // the component tag in the first byte, the module table's handle.
  w.U8(compat.module_count);
  w.Fill(0, 3);
  w.U32(compat.word[0]);
  w.U8(static_cast<uint8_t>(compat.word[1]));
  w.Fill(0, 3);
  w.U32(handle);
}

}  // namespace ttk

extern "C" {

uint32_t TTK_Chan_TuningChannel_Arib(uint32_t window, uint32_t mode, const TTK_TuneRecord* record) {
  uint8_t payload[20] = {};
  if (window >= kWindows || mode >= kModes) return TTK_FAIL;
  if (!record) return Mapped(ARIB_SEL_NULL_POINTER);
  const SelChannelKey key = {record->chan_3digit_num, record->branch_num, 0};
  const int checked = Corv_Base_SELCheckChanStruct(&key);
  struct tms t;
  TTK_LOG(2, "ret = %d,boottime=%d.\n", checked, static_cast<int>(times(&t)));
  if (checked != ARIB_SEL_SUCCESS) return Mapped(checked);
  ttk::BuildTunePayload(*record, window, mode, payload);
  return PrepareAndSend(window, MSGTYPE_SEL_NORMAL_TUNE, payload, sizeof payload);
}

uint32_t Corv_Ttk_Engineering_IsSameChan(const TTK_DLTsInfo* pAribTsInfo, const TTK_ChanStruct* pChanStruct) {
  if (!pAribTsInfo) {
    TTK_ASSERT_REPORT(pAribTsInfo);
    return 0;
  }
  if (!pChanStruct) {
    TTK_ASSERT_REPORT(pChanStruct);
    return 0;
  }
  if (pChanStruct->ChanType != TV_AIR_DIGITAL && pChanStruct->ChanType != TV_BS_DIGITAL &&
      pChanStruct->ChanType != TV_CS_DIGITAL) {
    TTK_LOG(1, "Not support analog channel\n");
    return 0;
  }
  TTK_ChanEntry entry;
  if (!DigitalEntry(*pChanStruct, &entry)) return 0;
  return entry.service_id == pAribTsInfo->service_id && entry.original_network_id == pAribTsInfo->original_network_id &&
                 entry.ts_id == pAribTsInfo->ts_id
             ? 1
             : 0;
}

uint32_t TTK_Engineering_Tuning_Arib(TTK_DLTsInfo* ts, TTK_DLCompatibility* compat) {
  if (!ts || !compat) {
    TTK_ASSERT_REPORT(ts && compat);
    return TTK_ERR_NULL;
  }
  uint32_t handle = 0;
  DldParam param = {};
  if (!DownloadParam(*compat, &handle, &param)) {
    TTK_LOG(1, "\033[31;1mNo module table for the download.\033[0m\n");
    return TTK_FAIL;
  }
  if (ts->original_network_id != kBsNetworkId) {
    uint16_t ids[3] = {ts->original_network_id, ts->ts_id, ts->service_id};
    const int checked = Corv_Base_SELCheckDownloadInfo(ids, &param);
    if (checked != ARIB_SEL_SUCCESS) return Mapped(checked);
  }
  TTK_ChanStruct current = {};
  Corv_Ttk_Chan_GetCurrentChan(0, &current);
  if (Corv_Ttk_Engineering_IsSameChan(ts, &current)) {
    TTK_LOG(1, "\033[31;1mNow in download channel, no need tune.\033[0m\n");
    if (_Arib_Download_Start(&param) != 0) {
      TTK_LOG(3, "\033[31;1mModule download start !! model_id=%#x\033[0m\n", param.pDownModule[0].model_id);
      return TTK_OK;
    }
    TTK_LOG(1, "\033[31;1mDownload Start Failed!\033[0m\n");
    return TTK_FAIL;
  }
  TTK_LOG(1, "\033[31;1mNot in download channel, Need tune.\033[0m\n");
  TTK_Chan_BeforeTuneChan(0);
  Corv_Base_SELScanSuspend();
  uint8_t payload[24];
  ttk::BuildDownloadPayload(*ts, *compat, handle, payload);
  const int sent = Corv_Base_SELMessageSend(MSGTYPE_SEL_DOWNLOAD_TUNE, payload, sizeof payload);
  TTK_Chan_AfterTuneChan(0);
  return sent == 0 ? TTK_OK : TTK_FAIL;
}

uint32_t Corv_Ttk_Scan_Auto_AirDigital(uint8_t area_code) {
  Corv_Ttk_AV_Stop(0, 1);
  Corv_Ttk_SYS_HaltBMLEngine();
  if (area_code < kAreaCodeMin || area_code > kAreaCodeMax) return TTK_FAIL;
  Corv_Ttk_EWS_Set_AreaCode(area_code);
  const int stopped = Corv_Base_SELStopAVDecAndCCDec(0);
  if (stopped != ARIB_SEL_SUCCESS) return Mapped(stopped);
  Corv_Base_SELScanSuspend();
  int result = ARIB_SEL_SUCCESS;
  if (Corv_Base_SELMessageSend(MSGTYPE_SEL_AUTO_SCAN, &area_code, 1) != 0) result = ARIB_SEL_FAIL;
  TTK_LOG(1, "Send ISDBT auto scan.\n");
  return Mapped(result);
}

uint32_t Corv_Ttk_Scan_Manual_AirDigital(uint8_t area_code, uint8_t physical_channel) {
  if (area_code < kAreaCodeMin || area_code > kAreaCodeMax) return TTK_FAIL;
  const uint8_t payload[2] = {area_code, physical_channel};
  return PrepareAndSend(0, MSGTYPE_SEL_MANUAL_SCAN, payload, sizeof payload);
}

uint32_t Corv_Ttk_Scan_Cancel_AirDigital(void) {
  if (Corv_Base_SELScanSuspend() != ARIB_SEL_SUCCESS) return TTK_FAIL;
  return Corv_Base_SELMessageSend(MSGTYPE_SEL_SCAN_CANCEL, nullptr, 0) == 0 ? TTK_OK : TTK_FAIL;
}

uint32_t Corv_Ttk_Chan_GetServiceList_Arib(ServiceListInfo* records, uint32_t size, uint32_t* count) {
  if (!records || !count) return TTK_ERR_NULL;
  uint16_t n = static_cast<uint16_t>(*count);
  const int result = Corv_Base_SELGetServiceList(records, static_cast<uint16_t>(size), &n);
  *count = n;
  return Mapped(result);
}

uint32_t Corv_Ttk_Chan_GetCurTuneChanInfo_Arib(SelChannelKey* info) {
  if (!info) return TTK_ERR_NULL;
  return Mapped(Corv_Base_SELGetCurrentChanInfo(info));
}

uint32_t Corv_Ttk_Chan_GetSubChannel_Arib(uint32_t channel, uint32_t, uint8_t* branches, uint16_t* count) {
  // The selection manager's query takes the channel's 3-digit number (the first argument's low
  // half); the second argument has no meaning there and is not passed on.
  const SelChannelKey key = {static_cast<uint16_t>(channel), 0, 0};
  return Mapped(Corv_Base_SELGetSubChannel(key, branches, reinterpret_cast<int16_t*>(count)));
}

uint32_t Corv_Ttk_Chan_GetSignalStrength_Arib(uint32_t window, uint32_t* value) {
  if (window >= kWindows) return TTK_FAIL;
  if (!value) return TTK_ERR_NULL;
  return Mapped(Corv_Base_SELGetSignalStrength(window, 3, value));
}

uint32_t Corv_Ttk_SYS_HaltBMLEngine(void) {
  Corv_BML_HaltEngine();
  return TTK_OK;
}

}  // extern "C"
