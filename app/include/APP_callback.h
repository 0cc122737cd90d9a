/* The application's handlers of the toolkit's reports. */
#ifndef TVSHELL_APP_CALLBACK_H
#define TVSHELL_APP_CALLBACK_H

#include <stdint.h>
#include "corv_ttk.h"

#ifdef __cplusplus
/* The emergency-warning record of report 11, as the toolkit fills it. */
typedef decltype(TTK_UIParam::EWSInfo) APP_EWSInfoRecord;

extern "C" {
#endif

/* The one UI callback the toolkit raises its reports through; any thread. Each report changes the
 * application's state and posts notification codes; nothing here calls the UI. */
void APP_SYS_CallbackFunction(uint32_t reason, TTK_UIParam* param);

/* Told of every report after the callback has handled it, on the reporting thread (null: none).
 * The program installs it before the start-up; it must not block. */
typedef void (*APP_ReportObserver)(uint32_t reason, const TTK_UIParam* param);
void APP_SYS_SetReportObserver(APP_ReportObserver observer);

/* ---- reception */
/* A tune ended with the toolkit's result: messages, the channel-switch hold, 0x200026. 0. */
int APP_Arib_NotifyChannelTune(uint32_t result);
/* The tune of a download service ended. 0. */
int APP_Engineering_NotifyTuningEnd(uint32_t result);
/* PAT (code 2) or PMT reception failed on a digital source. 0. */
int APP_Chan_NotifyAbnormalityFilter(uint32_t code);
/* The PAT or PMT was updated (code 1 clears a no-programme message). 0. */
int APP_Chan_Notify_TABLE(uint32_t code);
/* New programmes in the PAT: logged. 0. */
int APP_Arib_NotifyNewProgramdetect(void);
/* A temporary service started: kept for its message. 0. */
int APP_Arib_NotifyTemporaryServiceInfodetect(void);
#ifdef __cplusplus
/* An emergency warning started or ended for the listed areas. 0. */
int APP_Arib_NotifyEWSInfodetect(APP_EWSInfoRecord record);
#endif
/* The current event is relayed on the channel of the three-digit number. 0. */
int APP_Arib_NotifyEventDelayDetect(uint32_t number);

/* ---- programme guide, bulletin board, indicators */
/* A stage of the guide collection ended (finished with the last one). 0. */
int APP_SYS_EPGUpdateNotify(uint8_t finished, uint8_t stage1, uint8_t stage2, uint8_t stage3);
/* A present/following update, handed to the guide; its result. */
int APP_Arib_NotifyEITpfUpdate(uint16_t a, uint16_t b);
/* A bulletin-board message for CS, handed to the board store. 0, or -1 for null. */
int APP_Arib_NotifyCSBoardInfo(const NetworkBoardInfo* board);
/* The data-broadcast reception indicator; only the low 8 bits of on count. 0. */
uint32_t APP_BMLDataReceiveLogoHandler(uint32_t standard_definition, uint8_t on);
/* Puts the notice mail of a kind into the mailbox (0 receiver software updated, 1 terrestrial
 * channels will change, 2 BS logos, 3 CS logos) and posts 0x200030 when it was stored: 0, or -1
 * for another kind (nothing stored) or a mailbox that did not store it. Any thread. */
int APP_Arib_DownMailNotify(int kind);
/* The display layer before (0) and after (1) it applies a stored PC screen-mode group. */
void APP_VDLCallbackHandler(uint32_t stage);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_CALLBACK_H */
