// Stand-ins of the application's own modules that the start-up calls and that have not landed in
// App/ yet: the mailbox, CS bulletin-board, callback and system-setting modules, and the TV
// services' channel and caption calls.
// The calls the UI makes as well answer from
// ui_app_standins.cpp (one table with the UI's fake). Each answers as the module would on a fresh set
// with nothing to do, and logs at the application's level 2 so a boot stays quiet; each goes when
// its module lands (README.md, one row per module).
#include <cstdio>
#include <cstring>
#include <ctime>

#include "APP_Information.h"
#include "APP_Message.h"
#include "APP_background.h"
#include "APP_callback.h"
#include "APP_cc.h"
#include "APP_channel.h"
#include "APP_channel_directed.h"
#include "APP_config.h"
#include "APP_epg.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_logo.h"
#include "APP_power.h"
#include "APP_scan.h"
#include "APP_screen.h"
#include "APP_settings.h"
#include "APP_signal.h"
#include "APP_system.h"
#include "APP_time.h"
#include "APP_video.h"
#include "Utility.h"
#include "VDLGpio.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "tvshell_firststart.h"

namespace {

void Note(const char* what) { APP_TRACE(2, "Application stand-in: %s\n", what); }

int Done(const char* what) {
  Note(what);
  return 0;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- mail
void APP_Msg_InitMail(void) { Note("mailbox"); }

// ---------------------------------------------------------------- CS bulletin board
int CSBoard_CFG_Init(void) { return Done("CS bulletin-board store"); }

// ---------------------------------------------------------------- the toolkit's reports
// The scan service's reports (19 the scan's steps and end, 9 the table build's question, 46 the end
// of a terrestrial manual scan) go to it; the tuned-channel line is tvshell's own until the report
// dispatcher lands.
void APP_SYS_CallbackFunction(uint32_t reason, TTK_UIParam* param) {
  APP_TRACE(2, "Application stand-in: toolkit report %u\n", reason);
  if (reason == _CHANNEL_TUNE_) {
    // The end of a tune: the channel-switch window ends a second later and the tune is over.
    // (The start-up's own tunes set no status: only a status that is set is cleared.)
    APP_Chan_SetChanSwitchDelay(1);
    APP_SYS_SendNotify(0x200026);
    if (APP_SYS_GetSystemStatus() & APP_SYS_STATUS_TUNING) APP_SYS_ClearSystemStatus(APP_SYS_STATUS_TUNING);
  } else if (reason == _SCAN_PROGRESS_ && param) {
    APP_Scan_TTKNotifyAutoScanEnd(param->ScanProgress.word[0], param->ScanProgress.word[1]);
  } else if (reason == _AIR_DTV_SERVICE_ && param) {
    APP_Scan_CheckAirDTVSerivce(param->AirDTVService.service, param->AirDTVService.skip);
  } else if (reason == _MANUAL_SCAN_END_ && !APP_SYS_IsServiceMode()) {
    APP_Scan_ISDBTManualScanEnd();
  } else if (reason == _ISDB_T_LOGO_ && param) {
    APP_Logo_NotifyLogo(param->ISDBTLogo);
  } else if (reason == _EITPF_UPDATE_ && param) {
    // The present/following update of a service (network type, service id): the guide queues its
    // refresh for the main thread or checks the bookings here.
    APP_EPG_pfUpdate_Notify(param->EITPfUpdate.word[0], param->EITPfUpdate.word[1]);
  } else if (reason == _EPG_UPDATE_ && param && param->EPGUpdate.all_done) {
    // The end of the guide collection: done when every stage was; the stand-by function ends, and a
    // set woken for the collection goes back to stand-by, any other returns to its source.
    const bool done = param->EPGUpdate.isdbt_done && param->EPGUpdate.bs_done && param->EPGUpdate.cs_done;
    APP_CFG_SetEPGDownloadFinished(done ? 1 : 0);
    AribDateTime now{};
    if (done && APP_Time_GetTime(&now) == 0) APP_FAC_SetEPGDownloadLastTime(&now);
    if (done)
      APP_TRACE(1, "EPG dowload succeed!!\n");
    else
      APP_TRACE(1, "EPG dowload failed!! \n");
    APP_BG_LeaveStandByFunctionMode();
    APP_SYS_SendNotify(0x20001e);
    if (APP_SYS_GetPowerOnMode() == 2)
      APP_Power_SetPowerMode(1);
    else
      APP_SYS_RestoreFromStandByModes();
  } else if (reason == _BOOK_EVENT_ARRIVAL_ && param) {
    // A booked programme is due (the toolkit removed the booking): its channel is kept for the tune.
    APP_Chan_SetBookChan(param->BookEvent.chan);
  } else if (reason == _TIME_INFO_) {
    // A TOT was taken: the clock's source is the broadcast (the report's word is no address here;
    // the base library hands out a copy of the last TOT).
    AribTotInfo tot;
    _si_Arib_TotGetInfo(&tot);
    APP_Arib_TimeInfoNotify_Arib(tot.JST_time);
  }
  tvshell::OnToolkitReport(reason, param);
}
uint32_t APP_BMLDataReceiveLogoHandler(uint32_t, uint8_t) { return 0; }
}  // extern "C"
