// The toolkit's reports reach the application here: one routine takes every report on the thread
// that raised it, updates the application's state through the handler of the report and posts
// notification codes for the UI; it never calls the UI itself. The reception handlers (tune
// results, PAT/PMT failures and updates, new programmes, temporary services, emergency warnings,
// event relays and parental ratings) live here too; the guide, bulletin-board and indicator
// handlers are in APP_callback_guide.cpp, the download handlers in APP_callback_download.cpp.
#include "APP_callback.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "APP_Message.h"
#include "APP_channel.h"
#include "APP_channel_banner.h"
#include "APP_channel_directed.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_logo.h"
#include "APP_scan.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_time.h"
#include "APP_video.h"
#include "Utility.h"
#include "app_assert.h"
#include "app_trace.h"
#include "callback_internal.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"

namespace {

constexpr uint32_t kNotifyBookedProgramme = 0x200024;
constexpr uint32_t kNotifyTuneEnded = 0x200026;
constexpr uint32_t kNotifyRetune = 0x20001a;
constexpr uint32_t kNotifyBrowserChannel = 0x200031;

constexpr int kErrorNoSignal = 3;
constexpr int kErrorNoProgramme = 4;

// Tune results of the toolkit.
constexpr uint32_t kTuneOk = 0;
constexpr uint32_t kTuneNoSignal = 7;
constexpr uint32_t kTuneNoService = 23;
constexpr uint32_t kTuneNoProgramme = 24;

// PAT/PMT failure codes and the table-update code of a PAT/PMT that came back.
constexpr uint32_t kFailurePat = 2;
constexpr uint32_t kFailureRetune = 5;
constexpr uint32_t kTableUpdated = 1;

std::atomic<APP_ReportObserver> g_observer{nullptr};

// The PAT and PMT failure counts, shared by the failure and the table-update reports, which may
// come from different toolkit threads.
std::mutex g_failure_mutex;
uint8_t g_pat_failures = 0;
uint8_t g_pmt_failures = 0;

// The one pending relay check: replaced, never accumulated.
std::mutex g_relay_mutex;
int g_relay_timer = 0;

void NoProgramme() {
  APP_Msg_SetSigErrorCode(kErrorNoProgramme);
  APP_Msg_PutMsg(APP_MSG_SLOT_SIGNAL);
}

// A no-signal or no-programme code clears when reception is back; any other code stays.
void ClearReceptionError() {
  const int code = APP_Msg_GetSigErrorCode();
  if (code == kErrorNoSignal || code == kErrorNoProgramme) APP_Msg_SetSigErrorCode(0);
}

void CheckCurEventRelay(uintptr_t) { Corv_Ttk_EitCheckCurEventRelay(); }

// The rating's entries name a country by three ASCII letters; only Japan's count.
bool IsJapan(const uint8_t* entry) { return entry[0] == 'J' && entry[1] == 'P' && entry[2] == 'N'; }

void ParentalRating(const TTK_UIParam& param) {
  // A rating that ended and one received share the first word: 0 when it ended.
  if (param.ParentalControl.source == 0) {
    APP_TRACE(1, "\033[31;1mParental control end.\033[0m\n");
    APP_Video_HandleVChipBlockChange(0, 0);
    APP_SYS_SaveCurEventParentCtl(0);
    return;
  }
  APP_TRACE(1, "\033[31;1mReceive parental control.\033[0m\n");
  const size_t capacity = sizeof param.ParentalControl.rating / sizeof param.ParentalControl.rating[0];
  const size_t count = std::min<size_t>(param.ParentalControl.count, capacity);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = param.ParentalControl.rating[i];
    if (!IsJapan(entry)) continue;
    const int age = entry[3] + 3;
    APP_TRACE(1, "\033[31;1mControl age is %d.\033[0m\n", age);
    int32_t limit = 0;
    APP_FAC_GetAgeLimit(&limit);
    APP_SYS_SaveCurEventParentCtl(entry[3]);
    if (limit != 0 && limit < age) APP_Video_HandleVChipBlockChange(0, 1);
  }
}

// The two records a report of the video status carries and the toolkit does not raise itself:
// the block state (window, blocked) and the audio/video data (window, video, audio).
struct BlockRecord {
  uint32_t window;
  uint8_t blocked;
};
struct AVDataRecord {
  uint32_t window;
  uint8_t video;
  uint8_t audio;
};

template <typename Record>
Record Read(const TTK_UIParam* param) {
  static_assert(sizeof(Record) <= sizeof(TTK_UIParam), "the record lies inside the parameter");
  Record record;
  std::memcpy(&record, param, sizeof record);
  return record;
}

// The time a TOT report stands for: on this system the report's word is no address, so the copy of
// the last analysed TOT that the base library keeps is read.
void TimeInfo() {
  AribTotInfo tot;
  std::memset(&tot, 0, sizeof tot);
  _si_Arib_TotGetInfo(&tot);
  APP_Arib_TimeInfoNotify_Arib(tot.JST_time);
}

// The reports the callback acts on; every other value is logged as unknown.
bool Dispatch(uint32_t reason, TTK_UIParam* param) {
  // Every row tests its record for null; the reports that carry none need no test.
  const auto missing = [param] {
    if (param) return false;
    APP_ASSERT_PRINT_IN("APP_SYS_CallbackFunction", "pParam");
    return true;
  };
  switch (reason) {
    case _VCHIP_BLOCK_CHANGE_: {
      if (missing()) break;
      const BlockRecord r = Read<BlockRecord>(param);
      APP_Video_HandleVChipBlockChange(static_cast<int>(r.window), r.blocked);
      break;
    }
    case _SIGNAL_FORMAT_: {
      if (missing()) break;
      APP_TRACE(2, "\n  _SIGNAL_FORMAT_ SignalFormat.SignalFormat=%d \n  ", param->SignalFormat.SignalFormat);
      APP_SignalRecord signal;
      signal.Window = param->SignalFormat.zero;
      signal.Format = param->SignalFormat.SignalFormat;
      signal.RefreshRate = param->SignalFormat.second;
      signal.Extra = param->SignalFormat.aspect;
      APP_Video_HandleSignalFormatChange(signal);
      APP_TRACE(3, "in Reason=%d\n", reason);
      break;
    }
    case _SIGNAL_STRENGTH_:
      if (missing()) break;
      APP_Video_HandleSignalStrengthChange(static_cast<int>(param->SignalStrength.zero),
                                           static_cast<int32_t>(param->SignalStrength.strength));
      break;
    case _NEW_PROGRAM_:
      APP_Arib_NotifyNewProgramdetect();
      break;
    case _EPG_UPDATE_:
      if (missing()) break;
      APP_SYS_EPGUpdateNotify(param->EPGUpdate.all_done, param->EPGUpdate.isdbt_done, param->EPGUpdate.bs_done,
                              param->EPGUpdate.cs_done);
      break;
    case _BOOK_EVENT_ARRIVAL_:
      if (missing()) break;
      APP_TRACE(1, "BOOK Event arrival! Tune  imediately!\n");
      APP_Chan_SetBookChan(param->BookEvent.chan);
      APP_SYS_SendNotify(kNotifyBookedProgramme);
      break;
    case _AV_DATA_CHANGE_: {
      if (missing()) break;
      const AVDataRecord r = Read<AVDataRecord>(param);
      APP_Video_HandleAVDataChange(static_cast<int>(r.window), r.video, r.audio);
      break;
    }
    case _CHANNEL_TUNE_:
      if (missing()) break;
      APP_Arib_NotifyChannelTune(param->ChannelTune.result);
      break;
    case _AIR_DTV_SERVICE_:
      if (missing()) break;
      APP_Scan_CheckAirDTVSerivce(param->AirDTVService.service, param->AirDTVService.skip);
      break;
    case _ABNORMALITY_FILTER_:
      if (missing()) break;
      APP_Chan_NotifyAbnormalityFilter(param->AbnormalityFilter);
      break;
    case _EWS_INFO_:
      if (missing()) break;
      APP_Arib_NotifyEWSInfodetect(param->EWSInfo);
      break;
    case _TEMP_SERVICE_START_:
      APP_Arib_NotifyTemporaryServiceInfodetect();
      break;
    case _ENGINEERING_TUNING_END_:
      if (missing()) break;
      APP_Engineering_NotifyTuningEnd(param->EngineeringTuningEnd);
      break;
    case 18:
      break;
    case _SCAN_PROGRESS_:
      if (missing()) break;
      APP_Scan_TTKNotifyAutoScanEnd(param->ScanProgress.word[0], param->ScanProgress.word[1]);
      break;
    case _SERVICE_NAME_:
      APP_TRACE(3, "get service name \n");
      break;
    case _SERVICE_PROVIDER_NAME_:
      APP_TRACE(3, "get service provider name \n");
      break;
    case _EITPF_UPDATE_:
      if (missing()) break;
      APP_Arib_NotifyEITpfUpdate(param->EITPfUpdate.word[0], param->EITPfUpdate.word[1]);
      break;
    case _TIME_INFO_:
      if (missing()) break;
      TimeInfo();
      break;
    case _BOARD_REFERENCE_:
      APP_TRACE(1, "CS Board Reference.\n");
      break;
    case _BOARD_INFORMATION_:
      // The handler tests the record itself.
      APP_Arib_NotifyCSBoardInfo(param ? &param->NetworkBoardParam : nullptr);
      APP_TRACE(1, "CS Board Information.\n");
      break;
    case _SDTT_RESULT_INFO_:
      if (missing()) break;
      APP_Arib_NotifySDTTResult(param->SDTTInfoParam.SDTTInfo);
      break;
    case _ISDB_T_LOGO_:
      if (missing()) break;
      APP_Logo_NotifyLogo(param->ISDBTLogo);
      APP_TRACE(1, "\n _ISDB_T_LOGO_.\n");
      break;
    case _EVENT_RELAY_:
      if (missing()) break;
      APP_Arib_NotifyEventDelayDetect(param->EventRelay);
      break;
    case _TABLE_UPDATE_:
      if (missing()) break;
      APP_Chan_Notify_TABLE(param->TableUpdate);
      break;
    case _TUNING_CHAN_SISTOP_:
      APP_TRACE(1, "\n\n _TUNING_CHAN_SISTOP_ clear Message info!!!\n\n");
      APP_Msg_ClearALLMsg();
      break;
    case _SW_DOWNLOAD_STATUS_:
      if (missing()) break;
      APP_Arib_NotifyDownloadStatus(param->SWDownloadStatus);
      break;
    case _SW_DOWNLOAD_NOTICE_:
      if (missing()) break;
      APP_Arib_NotifyDownloadSchedule(param->SWDownloadNotice.info);
      break;
    case _PARENTAL_CONTROL_:
      if (missing()) break;
      ParentalRating(*param);
      break;
    case _FREQ_UPDATE_STATUS:
      if (missing()) break;
      APP_TRACE(1, "\n\n _FREQ_UPDATE_STATUS. pParam->freqDownStatusParam.freqDownStatus=%d\n\n",
                param->FreqUpdateStatus.status);
      break;
    case _FREQ_UPDATE:
      if (missing()) break;
      APP_Arib_NotifyFreqListUpdate(param->freqListUpdateParam.bUpdate, param->freqListUpdateParam.updateType);
      break;
    case _FREQ_DOWN_STATUS:
      if (missing()) break;
      APP_Arib_NotifyFreqDownStatus(param->freqDownStatusParam.freqDownStatus);
      break;
    case _FREQ_UPDATE_TIME:
      if (missing()) break;
      APP_TRACE(1, "\n\n _FREQ_UPDATE_TIME. pParam->freqUpdateTimeParam.updateType=%d\n\n",
                param->freqUpdateTimeParam.updateType);
      break;
    case _BSCSLOGO_UPDATE_STATUS:
      if (missing()) break;
      APP_Arib_NotifyBSCSLogoStatus(param->bscslogoUpdateStatus.ret, param->bscslogoUpdateStatus.kind);
      break;
    case _BML_TUNE_CHANNEL_:
      if (missing()) break;
      APP_TRACE(1, "\n\n BML tune channel!\n\n");
      APP_Chan_SetBMLChan(param->BMLTuneChannel);
      APP_SYS_SendNotify(kNotifyBrowserChannel);
      break;
    case _MANUAL_SCAN_END_:
      if (!APP_SYS_IsServiceMode()) APP_Scan_ISDBTManualScanEnd();
      break;
    default:
      return false;
  }
  return true;
}

}  // namespace

extern "C" {

void APP_SYS_SetReportObserver(APP_ReportObserver observer) { g_observer.store(observer); }

void APP_SYS_CallbackFunction(uint32_t reason, TTK_UIParam* param) {
  if (!Dispatch(reason, param)) APP_TRACE(1, "what callback Reason=%d\n", static_cast<int>(reason));
  const APP_ReportObserver observer = g_observer.load();
  if (observer) observer(reason, param);
}

// ---------------------------------------------------------------- reception

int APP_Arib_NotifyChannelTune(uint32_t result) {
  if (result == kTuneNoService || result == kTuneNoProgramme) {
    APP_TRACE(1, "TV_Arib_NotifyChannelTune, result=TV_SYS_NO_PROGRAM\n");
    NoProgramme();
  } else if (result == kTuneOk) {
    APP_TRACE(1, "TV_Arib_NotifyChannelTune, OK!\n");
    ClearReceptionError();
  } else if (result == kTuneNoSignal) {
    APP_TRACE(1, "TV_Arib_NotifyChannelTune, NoSignal\n");
    APP_Msg_SetSigErrorCode(kErrorNoSignal);
    APP_Msg_PutMsg(APP_MSG_SLOT_SIGNAL);
  } else {
    APP_TRACE(1, "TV_Arib_NotifyChannelTune, result=%d\n", static_cast<int>(result));
  }
  // A digital source holds further channel switches for a second; the UI shows the banner. The
  // tune is over: the tuning bit goes, when the tune set it (the start-up's and data broadcasting's
  // tunes set none, and clearing a clear bit is logged as a wrong status).
  APP_Chan_SetChanSwitchDelay(1);
  APP_SYS_SendNotify(kNotifyTuneEnded);
  if (APP_SYS_GetSystemStatus() & APP_SYS_STATUS_TUNING) APP_SYS_ClearSystemStatus(APP_SYS_STATUS_TUNING);
  return 0;
}

int APP_Engineering_NotifyTuningEnd(uint32_t result) {
  const int shown = static_cast<int>(result);
  if (result == kTuneNoService) {
    NoProgramme();
    std::printf("_Engineering_NotifyTuningEnd...No service available!![ret:%d]\n", shown);
  } else if (result == kTuneNoProgramme) {
    NoProgramme();
    std::printf("_Engineering_NotifyTuningEnd...No program available!![ret:%d]\n", shown);
  } else if (result == kTuneOk) {
    ClearReceptionError();
    std::printf("_Engineering_NotifyTuningEnd ... Return OK !! [ret:%d]\n", shown);
  } else {
    std::printf("_Engineering_NotifyTuningEnd ... Return NG !! [ret:%d]\n", shown);
  }
  return 0;
}

int APP_Chan_NotifyAbnormalityFilter(uint32_t code) {
  if (!APP_Win_IsDTV(0)) return 0;
  bool both = false;
  {
    std::lock_guard<std::mutex> lock(g_failure_mutex);
    if (code == kFailureRetune) {
      APP_SYS_SendNotify(kNotifyRetune);
      g_pat_failures = 0;
      g_pmt_failures = 0;
    }
    if (code == kFailurePat) {
      std::printf("TV_Chan_NotifyAbnormalityFilter ..... Reason : PAT Timeout\n");
      g_pat_failures++;
    } else {
      std::printf("TV_Chan_NotifyAbnormalityFilter ..... Reason : PMT Timeout\n");
      g_pmt_failures++;
    }
    if (g_pat_failures != 0 && g_pmt_failures != 0) {
      g_pat_failures = 0;
      g_pmt_failures = 0;
      both = true;
    }
  }
  if (both) NoProgramme();
  return 0;
}

int APP_Chan_Notify_TABLE(uint32_t code) {
  if (!APP_Win_IsDTV(0)) return 0;
  APP_TRACE(2, "bNotifyTableUpdatePara.UpdatedTable = %d \n", static_cast<int>(code));
  if (code != kTableUpdated) return 0;
  if (APP_Msg_GetSigErrorCode() == kErrorNoProgramme) {
    APP_Msg_SetSigErrorCode(0);
    APP_SYS_SendNotify(kNotifyRetune);
  }
  std::lock_guard<std::mutex> lock(g_failure_mutex);
  g_pat_failures = 0;
  g_pmt_failures = 0;
  return 0;
}

int APP_Arib_NotifyNewProgramdetect(void) {
  APP_TRACE(1, "New program is/are detected\n");
  AribPatNewProgram programs;
  std::memset(&programs, 0, sizeof programs);
  const uint32_t result = Corv_Ttk_Arib_GetNewProgram(&programs);
  if (result != 0) {
    APP_TRACE(1, "TV_Arib_NotifyNewProgramdetect false(%d)!!\n", static_cast<int>(result));
    return 0;
  }
  const size_t capacity = sizeof programs.program_numbers / sizeof programs.program_numbers[0];
  const size_t count = std::min<size_t>(programs.count, capacity);
  APP_TRACE(1, "PAT:new program : num=%d\n", static_cast<int>(programs.count));
  for (size_t i = 0; i < count; ++i) APP_TRACE(1, "service = 0x%x\n", programs.program_numbers[i]);
  return 0;
}

int APP_Arib_NotifyTemporaryServiceInfodetect(void) {
  AribPatSpecial info;
  std::memset(&info, 0, sizeof info);
  const uint32_t result = Corv_Ttk_Arib_GetTemporaryServiceInfo(&info);
  if (result != 0) {
    APP_TRACE(1, "TV_Arib_GetTemporaryServiceInfo false(%d)!!\n", static_cast<int>(result));
    return 0;
  }
  APP_Msg_SetTempServiceInfo(&info);
  APP_Msg_PutMsg(APP_MSG_SLOT_TEMP_SERVICE);
  return 0;
}

int APP_Arib_NotifyEWSInfodetect(APP_EWSInfoRecord record) {
  if (record.service_id == APP_Chan_GetServiceId()) return 0;
  uint16_t region = 0, area = 0;
  uint8_t prefecture = 0;
  APP_Get_DigitalAreaInfoMapping(&region, &prefecture, &area);
  // The record holds 53 codes at most, whatever its count says.
  const size_t count = std::min<size_t>(record.area_count, TTK_EWS_AREA_CODES);
  if (count == 0) return 0;
  for (size_t i = 0; i < count; ++i) {
    const uint16_t code = record.EWS_area_code[i];
    APP_TRACE(1, "areacode = %d  bEWSInfoParam.EWS_area_code[i] = %d \n", area, code);
    bool matches = code == area;
    if (!matches) {
      uint16_t wide = 0;
      matches = APP_SYS_CheckDigitalWideAreaCode(&wide) == 0 && code == wide;
    }
    if (!matches) continue;
    if (record.start_end_flag) {
      APP_Msg_PutMsg(APP_MSG_SLOT_EWS);
      APP_Chan_SetEWSChanServiceID(record.service_id);
      APP_TRACE(1, "emergency alarm signal has started\n");
    } else {
      APP_Msg_ClearMsg(APP_MSG_SLOT_EWS);
      APP_TRACE(1, "emergency alarm signal is ended\n");
    }
  }
  return 0;
}

int APP_Arib_NotifyEventDelayDetect(uint32_t number) {
  const int left = APP_Chan_GetCurEventRemainSec();
  APP_TRACE(1, "left_time = %d\n", left);
  if (left < 0) return 0;
  if (left < 16) {
    APP_Msg_PutMsg(APP_MSG_SLOT_EVENT_RELAY);
    APP_Chan_SetEventDelayChan(number);
    APP_TRACE(1, "Event Delay detected, the channel is %d !\n", static_cast<int>(number));
    return 0;
  }
  // The toolkit checks the relay again 15 seconds before the current event ends.
  const int64_t period = std::min<int64_t>(static_cast<int64_t>(left) * 1000 - 15000, UINT32_MAX);
  std::lock_guard<std::mutex> lock(g_relay_mutex);
  if (g_relay_timer != 0) Corv_Util_Timer_Del(g_timer_event, g_relay_timer);
  g_relay_timer = Corv_Util_Timer_Add(g_timer_event, "timer_relay", CheckCurEventRelay, 0,
                                      static_cast<unsigned int>(period), 0);
  return 0;
}

}  // extern "C"
