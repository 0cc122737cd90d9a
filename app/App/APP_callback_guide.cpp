// The data side's small reports: the stages of the programme-guide collection, present/following
// updates, CS bulletin-board messages, the data-broadcast reception indicator and the display
// layer's PC screen-mode updates. They keep stores and post codes; none calls the UI.
#include <cstdio>

#include "APP_background.h"
#include "APP_callback.h"
#include "APP_config.h"
#include "APP_epg.h"
#include "APP_factory.h"
#include "APP_power.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_time.h"
#include "app_trace.h"

namespace {

constexpr uint32_t kNotifyIndicatorOn = 0x20000d;
constexpr uint32_t kNotifyIndicatorOff = 0x20000e;
constexpr uint32_t kNotifyGuideProgress = 0x20001d;
constexpr uint32_t kNotifyGuideEnded = 0x20001e;
constexpr uint32_t kNotifyScreenModeChange = 0x20003a;
constexpr uint32_t kNotifyPcAdjustStart = 0x200034;
constexpr uint32_t kNotifyPcAdjustEnd = 0x200035;

constexpr int32_t kPowerOnForGuide = 2;
constexpr int kPowerStandBy = 1;

// When the clock can't be read nothing is stored, so the time of the last good collection stays in
// place.
void StoreGuideTime() {
  AribDateTime now{};
  if (APP_Time_GetTime(&now) != 0) return;
  APP_FAC_SetEPGDownloadLastTime(&now);
  // The text needs 19 characters and the terminator, as in "2024/01/05 09:07:03"; snprintf cuts
  // anything longer to the buffer.
  char text[32];
  std::snprintf(text, sizeof text, "%04u/%02u/%02u %02u:%02u:%02u", static_cast<unsigned>(now.year),
                static_cast<unsigned>(now.month), static_cast<unsigned>(now.day), static_cast<unsigned>(now.hour),
                static_cast<unsigned>(now.min), static_cast<unsigned>(now.sec));
  APP_TRACE(1, "Last EPG time :%s, UTC:%lld\n", text, static_cast<long long>(APP_Time_ConvertToSecond(&now)));
}

}  // namespace

extern "C" {

// Each report rewrites the finished flag, so it stays 1 only while the latest report was a
// successful end. An unfinished report posts progress and returns early; a finished one, good or
// failed, goes on to the closing steps.
int APP_SYS_EPGUpdateNotify(uint8_t finished, uint8_t stage1, uint8_t stage2, uint8_t stage3) {
  // The stages sit in the three upper bytes and the low byte stays 0: 1, 2 and 3 give 0x01020300.
  const uint32_t stages = static_cast<uint32_t>(stage1) << 24 | static_cast<uint32_t>(stage2) << 16 |
                          static_cast<uint32_t>(stage3) << 8;
  APP_TRACE(1, "bFinish = %d, stat = 0x%x!!\n", finished, stages);
  // An end with all three stages at 0 counts as failed: the flag is cleared and the stored time is
  // kept.
  if (finished && stages != 0) {
    APP_CFG_SetEPGDownloadFinished(1);
    StoreGuideTime();
    APP_TRACE(1, "EPG dowload succeed!!\n");
  } else {
    APP_CFG_SetEPGDownloadFinished(0);
    APP_TRACE(1, "EPG dowload failed!! \n");
    // Collection still runs here, so stand-by function mode must not be left yet.
    if (!finished) {
      APP_SYS_SendNotify(kNotifyGuideProgress);
      return 0;
    }
  }
  // The collection is over: the stand-by function ends; a set woken for it goes back to stand-by,
  // any other gets back what the stand-by functions changed.
  APP_BG_LeaveStandByFunctionMode();
  APP_SYS_SendNotify(kNotifyGuideEnded);
  if (APP_SYS_GetPowerOnMode() == kPowerOnForGuide)
    APP_Power_SetPowerMode(kPowerStandBy);
  else
    APP_SYS_RestoreFromStandByModes();
  return 0;
}

int APP_Arib_NotifyEITpfUpdate(uint16_t a, uint16_t b) { return APP_EPG_pfUpdate_Notify(a, b); }

int APP_Arib_NotifyCSBoardInfo(const NetworkBoardInfo* board) {
  if (!board) {
    std::printf("file: %s[%d]:%s: invalid point!!\n", __FILE__, __LINE__, __func__);
    return -1;
  }
  // The new board information is handed over before the save call; a null board has returned by
  // now, so neither step runs for it.
  CSBoard_CFG_SaveNewCSBoardInfo(board);
  CSBoard_CFG_SaveInfo();
  APP_TRACE(1,
            "CS Board Message pParam->NetworkBoardParam.original_network_id=%d,"
            "tCSBoardInfo.NetworkBoardInfo.info_num=%d\n",
            board->original_network_id, board->info_num);
  return 0;
}

uint32_t APP_BMLDataReceiveLogoHandler(uint32_t, uint8_t on) {
  if (on) {
    APP_TRACE(1, "\n\n***********APP_BMLDataReceiveLogoHandler is ON**************\n\n");
    // The exit flag holds back only the switch-on code; switching off is posted whatever the flag
    // says.
    if (!APP_SYS_GetBMLExitFlag()) APP_SYS_SendNotify(kNotifyIndicatorOn);
  } else {
    APP_SYS_SendNotify(kNotifyIndicatorOff);
    APP_TRACE(1, "\n\n***********APP_BMLDataReceiveLogoHandler is Off**************\n\n");
  }
  return 0;
}

// Stage 0 posts two codes, the mode change before the adjustment start; stage 1 posts the end.
// Other stages are ignored.
void APP_VDLCallbackHandler(uint32_t stage) {
  if (stage == 0) {
    APP_SYS_SendNotify(kNotifyScreenModeChange);
    APP_SYS_SendNotify(kNotifyPcAdjustStart);
  } else if (stage == 1) {
    APP_SYS_SendNotify(kNotifyPcAdjustEnd);
  }
}

}  // extern "C"
