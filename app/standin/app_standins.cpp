// Stand-ins of the application's own modules that the start-up calls and that have not landed in
// App/ yet: the mailbox, CS bulletin-board, download-report and system-setting modules, and the TV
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
#include "../App/callback_internal.h"
#include "neighbours.h"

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

// ---------------------------------------------------------------- the toolkit's download reports
// The report dispatcher hands these on; each answers as a set with no download to make.
void APP_Arib_NotifySDTTResult(const TTK_SDTTResult*) { Note("SDTT result"); }
void APP_Arib_NotifyDownloadStatus(uint32_t) { Note("download status"); }
void APP_Arib_NotifyDownloadSchedule(const TTK_SWDownloadInfo*) { Note("download schedule"); }
void APP_Arib_NotifyFreqListUpdate(uint8_t*, uint32_t) { Note("frequency-list update"); }
void APP_Arib_NotifyFreqDownStatus(uint32_t) { Note("frequency-list download"); }
void APP_Arib_NotifyBSCSLogoStatus(uint32_t, uint32_t) { Note("logo download"); }

// ---------------------------------------------------------------- CS bulletin-board messages
int CSBoard_CFG_SaveNewCSBoardInfo(const NetworkBoardInfo*) { return Done("CS bulletin-board message"); }
int CSBoard_CFG_SaveInfo(void) { return Done("CS bulletin-board save"); }
}  // extern "C"
