// The selection task's handlers of a normal tune and of the tables every request meets in the
// states Tune and Fin (PAT, PMT, NIT, SDT, their time-outs, the other SDT, the event relay), and the
// event and table-update handlers (TOT, CDT, EIT, multi-view, parental rating, temporary services).
#include <cstdio>
#include <cstring>

#include "select_internal.h"
#include "select_neighbours.h"

// Carries a tune from its request to its end through the table messages. The request tunes the
// channel, the PAT yields the PID of the PMT, and the PMT starts the remaining filters and
// finishes the tune; NIT and SDT then refresh the service data. EPG tunes use the same NIT, SDT
// and TOT handlers to reach schedule filtering, and scans pass their tables to
// _selArib_JudgeCreateServiceList. gSelMngInfo is shared throughout, and the NIT, SDT, CDT and EIT
// handlers drop a message whose bit in fSelFlag is clear. Parsed tables are copied out under their
// own locks.
uint8_t sTempSvcNotified = 0;
// Together with sTempSvcNotified this remembers the last temporary-service notice: that one
// suppresses repeats, this one decides whether the end of the service is notified.
uint8_t sTempSvcIsCurrent = 0;

namespace {

const char kSelSource[] = "src/corv_base_select_manage";

// The PAT's program of the current service: 1 found (*pid), 0 not found, -1 the PAT is too long.
int FindProgram(uint16_t service_id, uint16_t* pid) {
  // The lock covers both the count check and the search, so the table cannot change between them.
  // *pid is written only when 1 is returned.
  SelTableLock lock(&gSiAribPatMut);
  const AribPatListData& pat = gSiAribPatListData;
  if (pat.fnum > ARIB_PAT_MAX_PROGRAMS) {
    SEL_LOG(2, "buffer overflow\n");
    return -1;
  }
  for (int i = 0; i < pat.fnum; i++) {
    if (pat.programs[i].program_number == service_id) {
      *pid = pat.programs[i].program_map_PID;
      return 1;
    }
  }
  return 0;
}

// The value is copied out so that the lock is already released when the caller starts filters or
// sends notifications.
uint16_t PatTsId() {
  SelTableLock lock(&gSiAribPatMut);
  return gSiAribPatListData.transport_stream_id;
}

uint16_t PmtProgram() {
  SelTableLock lock(&gSiAribPmtMut);
  return gSiAribPmtContent.program_number;
}

uint8_t TempServiceFlag() {
  SelTableLock lock(&gSiAribPatMut);
  return gSiAribSecFlag[5];
}

bool IsScan(uint32_t kind) { return kind == SEL_KIND_AUTO_SCAN || kind == SEL_KIND_MANUAL_SCAN; }

// Ends a request that failed in Tune at the PAT step.
void FailAtPat(uint32_t code) {
  // The kind is read first because the reset below may change it. A scan is not reset: a channel
  // without a usable PAT ends only that channel's turn, which _selArib_ScanProcEnd handles. An EPG
  // tune is reset without any notification.
  const uint32_t kind = gSelMngInfo.fTuneType;
  SEL_LOG(3, "bNotify=%d\n", 1);
  if (!IsScan(kind)) {
    _selArib_SelMngInfoInit(1);
    SEL_LOG(2, "in\n");
  }
  if (kind == SEL_KIND_NORMAL) {
    Sel_Notify(TV_ARIB_NOTIFY_TUNINGCHANEND_INDEX, code, 0);
  } else if (kind == SEL_KIND_DOWNLOAD) {
    Sel_Notify(TV_ARIB_NOTIFY_TUNE_ERROR_INDEX, code);
  } else if (IsScan(kind)) {
    _selArib_ScanProcEnd(code, 0);
  }
}

// An EPG collection tune starts its schedule filtering once both its SDT and its TOT are in.
void StartEpgSchedule() {
  const ServiceListInfo* cur = gSelMngInfo.fCurService;
  // 12 is 4 from the SDT handler plus 8 from the TOT handler. Both call here, so the tables may
  // come in either order: after the SDT alone the value is 4 and nothing starts. The schedule bit
  // keeps a running filter from being started again.
  if (!cur || (gSelMngInfo.fSelFlag & SEL_FLAG_EIT_SCH) || gSelMngInfo.u.epg.fEpgTblFlag != 12) return;
  SEL_LOG(1, "[EPGTUNE] SDT,TOT update complete. start EIT[sch] Filtering\n");
  // This call reports success as 0, unlike the _si_Arib_ filter starts used here, which return 0
  // on failure.
  if (_prgArib_EpgDataFiltering(cur->chan_physical_num) == 0)
    gSelMngInfo.fSelFlag |= 0x0A00;
  else
    SEL_LOG(4, "EPG data filterling start error !! (PhyChan:%d, service_id:%#x)\n", cur->chan_physical_num,
            cur->service_id);
}

// Sends the completion of table 0x50 as if the schedule had ended, so that the collection is
// judged instead of waiting on a stream that delivers no PAT or PMT.
void PostEitPatPmtTimeout() {
  SEL_LOG(1, "EIT:PAT/PMT timeout!\n");
  const uint8_t byte = 0x50;
  if (_selArib_MessageSend(MSGTYPE_SEL_EIT_COMPLETE, &byte, 1) != ARIB_SUCCESS) SEL_LOG(2, "EIT:MessageSend fail\n");
}

}  // namespace

// ------------------------------------------------------------------ normal tune requests

void _selArib_InitStatNormalTune(uint8_t type, uint8_t* payload) {
  bScanCl = 0;
  // Kind and state are set before the channel is tuned, so the table messages of the new stream
  // meet the Tune handlers.
  gSelMngInfo.fTuneType = SEL_KIND_NORMAL;
  Sel_SetState(SEL_STAT_TUNE);
  AribStartTuneInit();
  SEL_LOG(3, "in!\n");
  _selArib_SetOrginalNetwork(3);
  _prgArib_InitEitStatus();
  // Stays at failure if there is no payload, so that case runs into the common error exit at the
  // end.
  int result = ARIB_SEL_FAIL;
  if (payload) {
    SelChannelKey key = {};
    uint32_t win = 0, rate = 0;
    _selArib_GetNormalTuneInfo(type, payload, &key, &win, &rate);
    ServiceListInfo* record = _selArib_FindServiceList(SEL_FIND_CHANNEL, &key);
    // A record with service id 0 is treated as missing, although the channel key matched it.
    if (!record || record->service_id == 0) {
      SEL_LOG(5, "Fail _selArib_FindChannelInfo\n");
      result = ARIB_SEL_NOT_IN_LIST;
    } else {
      Sel_SetCurrent(record);
      gSelMngInfo.u.normal.fWinType = win;
      gSelMngInfo.u.normal.fRateType = rate;
      uint8_t channel = record->chan_physical_num;
      // A non-zero new channel overrides the listed one: with 20 listed and 27 as new, 27 is
      // tuned. The record itself is not changed.
      if (record->new_physical_chan != 0) {
        channel = record->new_physical_chan;
        SEL_LOG(2, "tune the new physical channel %d\n", channel);
      }
      result = _selArib_TuningChannel(SEL_KIND_NORMAL, channel, SEL_NO_TSID, 1);
      // Success is not notified here. The end of tuning is reported later, by the PMT handler, by
      // a failure at the PAT or by the PAT/PMT time-out.
      if (result == ARIB_SEL_SUCCESS) {
        SEL_LOG(5, "Success NormalTune.\n");
        return;
      }
    }
  }
  _selArib_SelMngInfoInit(1);
  SEL_LOG(1, "in\n");
  Sel_Notify(TV_ARIB_NOTIFY_TUNINGCHANEND_INDEX, _selArib_ConvertResult(static_cast<uint32_t>(result)), 0);
}

namespace {

void Retune(uint8_t type, uint8_t* payload) {
  // The old channel is read before the reset and stored after it. _selArib_TuneStatPatUpdate
  // compares against it to recognise a PAT that still comes from the stream being left; 0 means
  // there was none.
  const int32_t chan = _selArib_GetPhysicalChan();
  _selArib_SelMngInfoInit(0);
  gSelMngInfo.u.normal.fPrevPhyChan = chan > 0 ? static_cast<uint8_t>(chan) : 0;
  _selArib_InitStatNormalTune(type, payload);
}

}  // namespace

// In state Tune an EPG collection may be running, in state Fin a module download, hence the
// different cancels. Both look at fTuneType themselves, so they have to run before Retune resets
// the record.
void _selArib_TuneStatNormalTune(uint8_t type, uint8_t* payload) {
  _selArib_SiTuneCancel();
  Retune(type, payload);
}

void _selArib_FinStatNormalTune(uint8_t type, uint8_t* payload) {
  _selArib_DownloadCancel();
  Retune(type, payload);
}

// ------------------------------------------------------------------ PAT

void _selArib_TuneStatPatUpdate(uint8_t, uint8_t*) {
  const uint32_t kind = gSelMngInfo.fTuneType;
  // With a non-zero rate type a normal tune takes no notice of the PAT, here and in the Fin
  // handler alike.
  if (kind == SEL_KIND_NONE || (kind == SEL_KIND_NORMAL && gSelMngInfo.u.normal.fRateType != 0)) {
    SEL_LOG(3, "I am break!\n");
    return;
  }
  // 0x1FFF is the PID of null packets in an MPEG transport stream, so it stands for no known PMT
  // until this PAT supplies one.
  sPmtPid = 0x1FFF;
  if (!_si_Arib_PatAnalize()) {
    // Only three bad PATs in a row end the request, since a good one sets the count back to 0:
    // after bad, bad, good, bad the count is 1.
    sPatErrCount++;
    SEL_LOG(1, "PAT error count: %d!\n", static_cast<int>(sPatErrCount));
    if (sPatErrCount >= 3) FailAtPat(1);
    return;
  }
  sPatErrCount = 0;
  if (IsScan(kind)) {
    SEL_LOG(3, "before!\n");
    // The first argument names the table that has arrived: 1 for the PAT, 2 for the NIT and 4 for
    // the SDT.
    _selArib_JudgeCreateServiceList(1, PatTsId());
  } else if (kind == SEL_KIND_NORMAL || kind == SEL_KIND_DOWNLOAD) {
    const ServiceListInfo* cur = gSelMngInfo.fCurService;
    uint16_t pid = 0;
    // Without a current service the program counts as not found.
    const int found = cur ? FindProgram(cur->service_id, &pid) : 0;
    const uint16_t pat_tsid = PatTsId();
    if (found < 0) {
      // Too long to be searched: ignored.
    } else if (found == 1 && cur && pat_tsid == cur->ts_id) {
      sPmtPid = pid;
      SEL_LOG(2, "PAT TSID match!current_ts_id=0x%x, tune_tsid=0x%x\n", pat_tsid, cur->ts_id);
      // The PAT is repeated in the stream; once the PMT filter runs, a matching PAT has nothing
      // more to start.
      if (gSelMngInfo.fSelFlag & SEL_FLAG_PMT) {
        SEL_LOG(3, "bNotify=dt_false!\n");
      } else {
        SEL_LOG(2, "Do PMT start, PID=0x%x\n", pid);
        if (_si_Arib_PmtStart(pid, cur->service_type))
          gSelMngInfo.fSelFlag |= SEL_FLAG_PMT;
        else
          FailAtPat(1);
      }
    } else {
      if (found == 1) sPmtPid = pid;
      bool late = false;
      if (kind == SEL_KIND_NORMAL && cur && pat_tsid != cur->ts_id) {
        SEL_LOG(2, "Illegal PAT update received !current_ts_id=0x%x, tune_tsid=0x%x\n", pat_tsid, cur->ts_id);
        // The TS id of the PAT is mapped back to a physical channel. When moving from channel 20
        // to 27, a PAT that maps to 20 is left over from the old stream and is ignored, so the
        // tune goes on waiting. A result of 0 must not match, because 0 in fPrevPhyChan means no
        // previous channel.
        const uint8_t chan = _selArib_GetPhysicalChanFromTsId(pat_tsid);
        if (chan != 0 && chan == gSelMngInfo.u.normal.fPrevPhyChan) {
          late = true;
          if (!(gSelMngInfo.fSelFlag & SEL_FLAG_PMT)) SEL_LOG(2, "recieve close event !! PAT update ignore.\n");
        }
      }
      // The failure code 23 is given only while no PMT filter runs; after that a PAT that does not
      // fit cannot end the tune.
      if (!late && !(gSelMngInfo.fSelFlag & SEL_FLAG_PMT)) {
        SEL_LOG(3, "PAT:serviceid=0x%x no found!\n", cur ? cur->service_id : 0);
        FailAtPat(23);
      }
    }
  }
  _selArib_JudgeTempServiceNotify(TempServiceFlag());
}

void _selArib_FinStatPatUpdate(uint8_t, uint8_t*) {
  const uint32_t kind = gSelMngInfo.fTuneType;
  if (kind == SEL_KIND_NORMAL && gSelMngInfo.u.normal.fRateType != 0) return;
  if (!_si_Arib_PatAnalize() || !gSelMngInfo.fCurService) return;
  _selArib_JudgeTempServiceNotify(TempServiceFlag());
  if (kind != SEL_KIND_NORMAL && kind != SEL_KIND_DOWNLOAD) return;
  const ServiceListInfo* cur = gSelMngInfo.fCurService;
  uint16_t pid = 0;
  // Once the tune has finished, a missing program does not reset the request; the loss is only
  // reported, with code 6. A PAT too long to search counts as missing here, whereas the Tune
  // handler ignores it.
  if (FindProgram(cur->service_id, &pid) != 1) {
    SEL_LOG(1, "Current Channel does not exist!!!\n");
    Sel_Notify(TV_ARIB_NOTIFY_PATPMT_TIMEOUT_INDEX, 6);
    return;
  }
  // The PAT/PMT time-out also moves a normal tune to Fin, possibly before any PMT filter was
  // started. A PAT arriving after that starts it here.
  if (!(gSelMngInfo.fSelFlag & SEL_FLAG_PMT)) {
    SEL_LOG(1, "Do PMT start, PID=0x%x\n", pid);
    if (_si_Arib_PmtStart(pid, cur->service_type))
      gSelMngInfo.fSelFlag |= SEL_FLAG_PMT;
    else
      SEL_LOG(0, "Start PMT filter failure.\n");
    return;
  }
  // A moved PMT is noted and reported with code 5; this handler does not restart the filter on the
  // new PID.
  if (pid == sPmtPid) return;
  SEL_LOG(1, "PID of PMT is changed, before PID=0x%x, now PID=0x%x\n", sPmtPid, pid);
  sPmtPid = pid;
  Sel_Notify(TV_ARIB_NOTIFY_PATPMT_TIMEOUT_INDEX, 5);
}

// ------------------------------------------------------------------ PMT

void _selArib_TuneStatPmtUpdate(uint8_t type, uint8_t*) {
  const uint32_t kind = gSelMngInfo.fTuneType;
  if (kind != SEL_KIND_NORMAL && kind != SEL_KIND_DOWNLOAD) {
    SEL_LOG(3, "in\n");
    return;
  }
  // The PMT of another service updates its own data and has no say in whether this tune succeeds.
  if (type == MSGTYPE_SEL_OTHER_PMT) {
    SEL_LOG(7, "Opmt,in\n");
    _si_Arib_OpmtUpdate();
    return;
  }
  int result = ARIB_SEL_FAIL;
  // Remembered to the end of the handler, because the emergency-warning flag is judged only from a
  // PMT that could be parsed.
  const bool analysed = _si_Arib_PmtAnalize() != 0;
  if (!analysed) {
    SEL_LOG(3, "pmt analize fail!\n");
  } else {
    const ServiceListInfo* cur = gSelMngInfo.fCurService;
    const uint16_t program = PmtProgram();
    // Without a current service any program is accepted here, while the Fin handler rejects that
    // case.
    if (!cur || program == cur->service_id) {
      if (kind == SEL_KIND_NORMAL) {
        SEL_LOG(3, "In!\n");
        Peer_Arib_JudgeBMLstart();
      }
      result = ARIB_SEL_SUCCESS;
      // The NIT bit shows that the filters following the PMT are already on, so a repeated PMT
      // does not start them again.
      if (!(gSelMngInfo.fSelFlag & SEL_FLAG_NIT)) {
        if (kind == SEL_KIND_NORMAL) {
          result = _selArib_NormalTuneFilter();
        } else {
          const uint8_t tag = gSelMngInfo.u.download.component_tag;
          // -1 cannot be a PID, so it marks a tag that is not in the PMT. The filter start does
          // not use the PID; finding the component is the condition for going on. The inner block
          // releases the PMT lock before the filter starts.
          int32_t pid = -1;
          {
            SelTableLock lock(&gSiAribPmtMut);
            const uint8_t n = gSiAribPmtContent.fContentNum;
            // Bounded by the array size as well as by the parsed count, which could be larger.
            for (int i = 0; i < n && i < ARIB_PMT_MAX_COMPONENTS; i++)
              if (gSiAribPmtContent.components[i].fComponentTag == tag) {
                pid = gSiAribPmtContent.components[i].fPid;
                break;
              }
          }
          if (pid >= 0) {
            SEL_LOG(2, "PMT : component_tag [0x%x] found !\n", tag);
            result = _selArib_DownloadTuneFilter(static_cast<uint16_t>(pid));
          } else {
            SEL_LOG(3, "PMT : component_tag [0x%x] not found !\n", tag);
            result = ARIB_SEL_FAIL;
          }
        }
      }
      if (result == ARIB_SEL_SUCCESS && kind == SEL_KIND_NORMAL && gCurrent_VideoPid_num > 1)
        Sel_Notify(TV_ARIB_NOTIFY_MULTI_VIDEO_PID_INDEX, 0);
    } else {
      SEL_LOG(3, "Illegal PMT update received ! service_id:0x%x\n", program);
      // A PMT of another program is ignored if the later filters already run, or if no PMT filter
      // is on and the message is therefore late. Only between those two stages does it end the
      // tune as failed.
      if (gSelMngInfo.fSelFlag & SEL_FLAG_NIT) return;
      if (!(gSelMngInfo.fSelFlag & SEL_FLAG_PMT)) {
        SEL_LOG(1, "recieve close event !! PMT update ignore.\n");
        return;
      }
      SEL_LOG(3, "ARIB_SEL_FAIL fail!\n");
      result = ARIB_SEL_FAIL;
    }
  }
  if (kind == SEL_KIND_NORMAL) {
    uint32_t code = 0;
    if (result == ARIB_SEL_SUCCESS) {
      // The state is moved to Fin before the notification, so whoever reacts to it finds the tune
      // finished. Code 0 reports success; a failure resets the record first and sends the
      // converted code.
      Sel_SetState(SEL_STAT_TUNE_FINISH);
      SEL_LOG(2, "normal tuning set fSelState= SEL_STAT_TUNE_FINISH!\n");
      Peer_Arib_ChanEnd();
    } else {
      _selArib_SelMngInfoInit(1);
      SEL_LOG(2, "ret is NG!\n");
      code = _selArib_ConvertResult(static_cast<uint32_t>(result));
    }
    SEL_LOG(1, "in\n");
    Sel_Notify(TV_ARIB_NOTIFY_TUNINGCHANEND_INDEX, code, 0);
  } else {
    uint32_t code = 0;
    if (result == ARIB_SEL_SUCCESS) {
      // A download tune is finished only when the module download itself has started; a failed
      // start ends it like a failed tune. Success goes out on the same error event, with code 0.
      if (!_Arib_Download_Start(&gSelMngInfo.u.download)) {
        SEL_LOG(1, "Download Start Failed!\n");
        result = ARIB_SEL_FAIL;
      } else {
        const DldModule* m = gSelMngInfo.u.download.pDownModule;
        SEL_LOG(1, SEL_RED "Module download start !! model_id=%#x" SEL_NORMAL "\n", m ? m->model_id : 0);
        Sel_SetState(SEL_STAT_TUNE_FINISH);
        SEL_LOG(2, "download, set fSelState= SEL_STAT_TUNE_FINISH!\n");
      }
    }
    if (result != ARIB_SEL_SUCCESS) {
      _selArib_SelMngInfoInit(1);
      SEL_LOG(2, "In\n");
      code = _selArib_ConvertResult(static_cast<uint32_t>(result));
    }
    Sel_Notify(TV_ARIB_NOTIFY_TUNE_ERROR_INDEX, code);
  }
  if (analysed) _selArib_JudgeEwsNotify(gSiAribSecFlag[0]);
}

void _selArib_FinStatPmtUpdate(uint8_t type, uint8_t*) {
  const uint32_t kind = gSelMngInfo.fTuneType;
  if (kind != SEL_KIND_NORMAL && kind != SEL_KIND_DOWNLOAD) return;
  if (type == MSGTYPE_SEL_OTHER_PMT) {
    SEL_LOG(5, "OPmt,in in\n");
    _si_Arib_OpmtUpdate();
    return;
  }
  if (!_si_Arib_PmtAnalize()) return;
  const ServiceListInfo* cur = gSelMngInfo.fCurService;
  const uint16_t program = PmtProgram();
  // In state Fin a foreign PMT is only logged; it cannot undo a finished tune.
  if (!cur || program != cur->service_id) {
    SEL_LOG(4, "Illegal PMT update received !! ---> service_id:%#x\n", program);
    return;
  }
  if (kind == SEL_KIND_NORMAL) {
    SEL_LOG(3, "In!\n");
    Peer_Arib_JudgeBMLstart();
    // These two notifications depend on flags read after the PMT was parsed, and go out for a
    // normal tune only, not for a download.
    if (gSiAribSecFlag[2] == 1) Sel_Notify(TV_ARIB_NOTIFY_COMPONENT_FOLLOW_INDEX, 0);
    if (gSiAribSecFlag[7] == 1) Sel_Notify(TV_ARIB_NOTIFY_COMPONENT_CHANGE_INDEX, 0);
  }
  _selArib_JudgeEwsNotify(gSiAribSecFlag[0]);
}

// ------------------------------------------------------------------ NIT and SDT

void _selArib_FinStatNitUpdate(uint8_t, uint8_t*) {
  const uint32_t kind = gSelMngInfo.fTuneType;
  if (kind != SEL_KIND_NORMAL && kind != SEL_KIND_DOWNLOAD && kind != SEL_KIND_EPG) return;
  // A NIT whose filter bit is clear belongs to a tune that is over and must not touch the service
  // data.
  if (!(gSelMngInfo.fSelFlag & SEL_FLAG_NIT)) {
    SEL_LOG(6, "recieve closs event !! NIT update ignore.\n");
    return;
  }
  uint32_t network = 0;
  _selArib_GetOrginalNetwork(&network);
  SEL_LOG(1, "ISDBT NIT analyze\n");
  _si_Arib_NitAnalize();
  const ServiceListInfo* cur = gSelMngInfo.fCurService;
  // 0 means that the BS/CS parse succeeded, so starting at 1 keeps the satellite update below from
  // running without a parse.
  int parse = 1;
  if (network == 1 || network == 2) {
    SEL_LOG(2, "BS/CS NIT analyze\n");
    // The satellite NIT is marked valid only for the parse and the update that follow; the last
    // statement of the handler takes the mark back.
    Arib_Sat_SetNitValid(1);
    parse = Arib_Sat_ScanNitParse(network, cur ? cur->chan_physical_num : 0, 1);
  }
  // The SDT filter is started from the NIT, for the current TS. Until that has worked the SDT bit
  // stays clear and SDT messages are dropped; each further NIT tries again.
  if (!(gSelMngInfo.fSelFlag & SEL_FLAG_SDT) && cur && _si_Arib_SdtStart(cur->ts_id))
    gSelMngInfo.fSelFlag |= SEL_FLAG_SDT;
  if (cur) {
    if (network == 3) {
      uint16_t nit_tsid;
      {
        SelTableLock lock(&gSiAribNitMut);
        nit_tsid = gSiAribNitService.ts_id;
      }
      // Only a NIT of the tuned TS may update the service record. An EPG tune leaves the record
      // alone and uses the NIT just to get the SDT going.
      if (nit_tsid == cur->ts_id) {
        if (kind != SEL_KIND_EPG) _selArib_NitServiceUpdate();
      } else {
        SEL_LOG(4, "Illegal NIT update received!NIT_ts_id=0x%x,sel_tsid=0x%x\n", nit_tsid, cur->ts_id);
      }
    } else if ((network == 1 || network == 2) && kind != SEL_KIND_EPG && parse == 0) {
      Arib_Sat_BSCSNitServiceUpdate(network);
    }
  }
  if (network == 1 || network == 2) Arib_Sat_SetNitValid(0);
}

// Outside a scan both states treat the NIT alike. In a scan it supplies the identity of the
// channel found, and a NIT that cannot be parsed ends that channel with code 1.
void _selArib_TuneStatNitUpdate(uint8_t type, uint8_t* payload) {
  if (!IsScan(gSelMngInfo.fTuneType)) {
    _selArib_FinStatNitUpdate(type, payload);
    return;
  }
  if (!_si_Arib_NitAnalize()) {
    SEL_LOG(1, "INVALID NIT!!!!! Scan next channel!!!\n");
    std::printf("######EEEEEEROR: NON-STANDERD ARIB NIT!!!!!");
    std::fflush(stdout);
    _selArib_ScanProcEnd(1, 0);
    return;
  }
  uint16_t tsid;
  {
    // The three ids are copied under one lock, so they come from the same NIT, and before the
    // judging call that follows.
    SelTableLock lock(&gSiAribNitMut);
    gSelMngInfo.u.scan.fScanNetworkId = gSiAribNitService.network_id;
    gSelMngInfo.u.scan.fScanOrgNetworkId = gSiAribNitService.original_network_id;
    gSelMngInfo.u.scan.fScanTsId = tsid = gSiAribNitService.ts_id;
  }
  SEL_LOG(8, "To judge creat service list or not\n");
  _selArib_JudgeCreateServiceList(2, tsid);
  SEL_LOG(8, "End to judge creat service list or not\n");
}

void _selArib_FinStatSdtUpdate(uint8_t, uint8_t*) {
  const uint32_t kind = gSelMngInfo.fTuneType;
  if (kind != SEL_KIND_NORMAL && kind != SEL_KIND_DOWNLOAD && kind != SEL_KIND_EPG) return;
  if (!(gSelMngInfo.fSelFlag & SEL_FLAG_SDT)) {
    SEL_LOG(6, "recieve closs event !! SDT update ignore.\n");
    return;
  }
  uint16_t tsid = 0;
  if (!_si_Arib_SdtAnalyze() || !_si_Arib_GetTS_id(&tsid)) return;
  ServiceListInfo* cur = gSelMngInfo.fCurService;
  // The TS id is checked before any update, so an SDT left over from another stream cannot
  // overwrite the current service.
  if (!cur || cur->ts_id != tsid) {
    SEL_LOG(4, "Illegal SDT update received !! ---> ts_id:%#x\n", tsid);
    return;
  }
  uint32_t network = 0;
  _selArib_GetOrginalNetwork(&network);
  if (network == 3) {
    _selArib_SdtServiceUpdate();
    // On the terrestrial network a download needs only the service update. Normal and EPG tunes
    // also get the CDT filter, whose start reports success as 0, and only the EPG tune goes on to
    // its schedule.
    if (kind == SEL_KIND_DOWNLOAD) return;
    if (!(gSelMngInfo.fSelFlag & SEL_FLAG_CDT) && _prgArib_CdtStart() == 0) gSelMngInfo.fSelFlag |= SEL_FLAG_CDT;
    if (kind == SEL_KIND_NORMAL) return;
  } else if (kind == SEL_KIND_NORMAL || kind == SEL_KIND_DOWNLOAD) {
    SEL_LOG(2, "BS/CS SDT analyze\n");
    // As with the NIT, the satellite SDT is valid only between these two calls. A BS/CS EPG tune
    // skips this branch and goes straight to the SDT mark below.
    Arib_Sat_SetSdtValid(1);
    Arib_Sat_ScanSdtParse(network, cur->chan_physical_num, 1);
    Arib_Sat_BSCSSdtServiceUpdate(network);
    Arib_Sat_SetSdtValid(0);
    return;
  }
  if (kind != SEL_KIND_EPG) return;
  // 4 marks the SDT as received; the TOT handler adds 8. Whichever comes second starts the
  // schedule filtering.
  gSelMngInfo.u.epg.fEpgTblFlag |= 4;
  StartEpgSchedule();
}

void _selArib_TuneStatSdtUpdate(uint8_t type, uint8_t* payload) {
  // A download in state Tune gets no SDT handling; its SDT is looked at once the tune has
  // finished.
  const uint32_t kind = gSelMngInfo.fTuneType;
  if (IsScan(kind)) {
    uint16_t tsid = 0;
    if (_si_Arib_SdtAnalyze() && _si_Arib_GetTS_id(&tsid)) _selArib_JudgeCreateServiceList(4, tsid);
  } else if (kind == SEL_KIND_NORMAL || kind == SEL_KIND_EPG) {
    _selArib_FinStatSdtUpdate(type, payload);
  }
}

// ------------------------------------------------------------------ time-outs

void _selArib_TuneStatPatPmtTimeOut(uint8_t, uint8_t*) {
  switch (gSelMngInfo.fTuneType) {
    case SEL_KIND_NORMAL:
      // A normal tune is kept rather than reset: it counts as finished with code 24 and its
      // current service remains, so tables that arrive later can still be used by the Fin
      // handlers.
      Sel_SetState(SEL_STAT_TUNE_FINISH);
      SEL_LOG(1, "set fSelState= SEL_STAT_TUNE_FINISH!\n");
      Sel_Notify(TV_ARIB_NOTIFY_TUNINGCHANEND_INDEX, 24, 0);
      break;
    case SEL_KIND_EPG: PostEitPatPmtTimeout(); break;
    case SEL_KIND_AUTO_SCAN:
    case SEL_KIND_MANUAL_SCAN:
      // The bits of fScanTblFlag tested here and in the NIT time-out have the values passed to
      // _selArib_JudgeCreateServiceList for those tables. A scan that already has the table is not
      // ended by its time-out.
      if (!(gSelMngInfo.u.scan.fScanTblFlag & 0x01)) _selArib_ScanProcEnd(1, 1);
      break;
    case SEL_KIND_DOWNLOAD:
      _selArib_SelMngInfoInit(1);
      Sel_Notify(TV_ARIB_NOTIFY_TUNE_ERROR_INDEX, 1);
      break;
    default: _selArib_SelMngInfoInit(1); break;
  }
}

void _selArib_TuneStatNitTimeOut(uint8_t, uint8_t*) {
  if (IsScan(gSelMngInfo.fTuneType) && !(gSelMngInfo.u.scan.fScanTblFlag & 0x02)) {
    SEL_LOG(3, "in!\n");
    _selArib_ScanProcEnd(1, 1);
  }
}

void _selArib_TuneStatSdtTimeOut(uint8_t, uint8_t*) {
  if (IsScan(gSelMngInfo.fTuneType)) {
    // A missing SDT does not fail a scanned channel: the time-out is marked and the channel is
    // judged as if the SDT had come, with TS id 0.
    gSelMngInfo.u.scan.fSdtTimeOut = 1;
    _selArib_JudgeCreateServiceList(4, 0);
  }
}

void _selArib_FinStatPatPmtTimeOut(uint8_t type, uint8_t*) {
  if (gSelMngInfo.fTuneType == SEL_KIND_EPG) PostEitPatPmtTimeout();
  // 2 reports a PAT time-out and 3 a PMT time-out. The tune stays in place, and an EPG collection
  // additionally gets its completion message.
  Sel_Notify(TV_ARIB_NOTIFY_PATPMT_TIMEOUT_INDEX, type == MSGTYPE_SEL_PAT_TIMEOUT ? 2 : 3);
}

void _selArib_FinStatNitSdtTimeOut(uint8_t, uint8_t*) { SEL_LOG(8, "_selArib_FinStatNitSdtTimeOut\n"); }

void _selArib_ComStatOSDTUpdate(uint8_t, uint8_t*) {
  SEL_LOG(1, "OSDT update!!!\n");
  uint32_t network = 0;
  _selArib_GetOrginalNetwork(&network);
  const ServiceListInfo* cur = gSelMngInfo.fCurService;
  // SDTs of other streams are used only by a normal tune on BS or CS with a current service.
  if (gSelMngInfo.fTuneType == SEL_KIND_NORMAL && (network == 1 || network == 2) && cur) {
    SEL_LOG(2, "BS/CS SDT analyze\n");
    Arib_Sat_OSdtAnalize(network, cur->chan_physical_num, 1);
    Arib_Sat_BSCSSdtServiceUpdate(network);
  }
}

void _selArib_NotifyEitEventRelyStart(uint8_t, uint8_t*) {
  SEL_LOG(1, SEL_RED "_selArib_NotifyEitEventRelyStart!" SEL_NORMAL "\n");
  // A non-zero first byte means a relay is waiting. It is cleared below, so one waiting relay
  // gives one event.
  if (g_CurrentReliMng[0] != 0) {
    // The event carries the relay record's address (four bytes into the engine's record).
    void* record = &g_CurrentReliMng[4];
    Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_EVENT_RELAY_INDEX, &record);
  }
  g_CurrentReliMng[0] = 0;
}

// ------------------------------------------------------------------ events and table updates

void _selArib_ComStatBitUpdate(uint8_t, uint8_t*) { SEL_LOG(8, "in\n"); }
void _selArib_ComStatSdttUpdate(uint8_t, uint8_t*) { SEL_LOG(8, "in\n"); }
void _selArib_ComStatSdttTimeOut(uint8_t, uint8_t*) { SEL_LOG(8, "in\n"); }

void _selArib_ComStatTotUpdate(uint8_t, uint8_t*) {
  // Here 0 means the TOT was parsed, the reverse of the PAT, PMT and SDT parsers. Without a parsed
  // TOT the schedule filtering is not started.
  if (_si_Arib_TotAnalyze() != 0) return;
  if (gSelMngInfo.fTuneType != SEL_KIND_EPG) return;
  gSelMngInfo.u.epg.fEpgTblFlag |= 8;
  StartEpgSchedule();
}

void _selArib_ComStatCdtUpdate(uint8_t, uint8_t*) {
  if (gSelMngInfo.fSelFlag & SEL_FLAG_CDT)
    _prgArib_SiCdtSecdata();
  else
    SEL_LOG(4, "recieve closs event !! CDT update ignore.\n");
}

void _selArib_ComStatEitUpdate(uint8_t, uint8_t* payload) {
  uint16_t tsid, sid;
  // The payload holds the TS id and the service id in the machine's own byte order, then the table
  // id, so at least five bytes are needed. memcpy avoids relying on the payload being aligned.
  std::memcpy(&tsid, payload, 2);
  std::memcpy(&sid, payload + 2, 2);
  const uint8_t table = payload[4];
  SEL_LOG(4, "recieve ts id = 0x%x, service id = 0x%x, table_id = 0x%x\n", tsid, sid, table);
  if (!(gSelMngInfo.fSelFlag & (SEL_FLAG_EIT_PF | SEL_FLAG_EIT_PF_OTHER))) {
    SEL_LOG(4, "receive closs event !! EIT[p/f] update ignore.\n");
    return;
  }
  uint32_t network = 0;
  _selArib_GetOrginalNetwork(&network);
  // The terrestrial network is passed on as 0, BS and CS under their own numbers 1 and 2.
  if (network == 3)
    _prgArib_EitpfafterParse(tsid, sid, table, 0);
  else if (network == 1 || network == 2)
    _prgArib_EitpfafterParse(tsid, sid, table, network);
  else
    SEL_LOG(4, "what network=%d for EIT[p/f] update ignore.\n", static_cast<int>(network));
}

void _selArib_NotifyEitMVEventStart(uint8_t, uint8_t*) {
  _prgArib_EitMV_ResetMVData();
  // The flag is set before the group content is fetched and tested again afterwards, so no start
  // is notified if it has been taken back in between.
  g_Current_isMVEvent = 1;
  _prgArib_EitMV_GetMVGroupContent();
  if (g_Current_isMVEvent == 1) Sel_Notify(TV_ARIB_NOTIFYEITMVEVENTSTART_INDEX, 0);
}

void _selArib_NotifyEitMVEventEnd(uint8_t, uint8_t*) {
  // The flag falls before the notification, while the multi-view data is reset only after it.
  g_Current_isMVEvent = 0;
  Sel_Notify(TV_ARIB_NOTIFYEITMVEVENTEND_INDEX, 0);
  _prgArib_EitMV_ResetMVData();
}

void _selArib_ParentalControlStart(uint8_t, uint8_t*) {
  uint8_t buffer[1024] = {};
  // Passed in as the capacity of the buffer and read afterwards as the length found; a length of 0
  // gives no event.
  uint32_t size = sizeof buffer;
  if (_prgArib_GetCurParentalControl(buffer, &size) == 0 && size != 0)
    Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_PARENTAL_CONTROL_START_INDEX, buffer);
  else
    SEL_LOG(4, "No paretnal contrl in EITpf!\n");
}

// For the values 1, 1, 0 the first call notifies the start with 0, the second is silent, and the
// third notifies the end with 1, but only if the current channel was in the active temporary
// service at the last check. That check is repeated on each call with 1, as the answer can change
// while the service lasts. Values other than 1 count as absent.
void _selArib_JudgeTempServiceNotify(uint8_t present) {
  if (present == 1) {
    if (!sTempSvcNotified) {
      Sel_Notify(TV_ARIB_NOTIFY_TEMP_SERVICE_INDEX, 0);
      sTempSvcNotified = 1;
    }
    sTempSvcIsCurrent = _si_Arib_CurChanISActiveTempService() ? 1 : 0;
    const char* text = sTempSvcIsCurrent ? "Current channel is in active temp channel!!!\n"
                                         : "Current channel is NOT in active temp channel, but with same TS ID!!!\n";
    SEL_LOG(2, "%s", text);
    std::printf("%s", text);
    std::fflush(stdout);
    return;
  }
  if (sTempSvcNotified) {
    if (sTempSvcIsCurrent) Sel_Notify(TV_ARIB_NOTIFY_TEMP_SERVICE_INDEX, 1);
    sTempSvcNotified = 0;
  }
  sTempSvcIsCurrent = 0;
}
