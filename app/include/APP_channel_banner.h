/*
 * The channel banner: the channel it shows (normally the one just tuned, or the target of fast
 * switching), that channel's present event, the display texts of its name and its start and end
 * times, whether it runs now and how many seconds of it are left; and channel (service) names
 * converted for display.
 *
 * Calling order: a tune or a fast-switch step sets the banner's channel (APP_Banner_ShowCurEventInfo
 * mode 1), a UI request refreshes it from the current channel (mode 0); both re-read the present
 * event and post 0x200004. The text getters then answer from the stored event until the next change.
 *
 * Threads: the UI thread; APP_Chan_GetCurEventRemainSec also from the toolkit's callback thread. The
 * banner's data is kept under one lock. The texts are returned in buffers of this module that each
 * request of the same text overwrites: the UI thread uses them before its next request.
 *
 * Time texts are GB2312 coded as the UI draws them: 午前 (CE E7 C7 B0) or 午後 (CE E7 E1 E1)
 * followed by "hh:mm" on the 12-hour clock, 未定 (CE B4 B6 A8) for an undefined end. Event and
 * service names are EUC-JP.
 */
#ifndef TVSHELL_APP_CHANNEL_BANNER_H
#define TVSHELL_APP_CHANNEL_BANNER_H

#include <stdint.h>

#include "APP_channel.h" /* APP_Banner_ShowCurEventInfo, which every tune calls */
#include "corv_ttk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* APP_Banner_ShowCurEventInfo (record, mode), declared with the channel service: mode 1 shows the
 * record (-1 for null); another mode shows the current channel of window 0, unless fast switching
 * holds a target (then 0 and nothing changes), -1 when the current channel has no number. It
 * re-reads the event and posts 0x200004; 0. */
/* Re-reads the banner channel's present event: 0 when it was read and runs now; -1 when the channel
 * has no service id or the event does not run now; else the read's error. */
int APP_Banner_GetChanCurEventInformation(void);
/* 0 when the stored present event runs now (both ends included), else -1 (also before the system
 * time is set). */
int APP_Banner_CheckEventTime(void);
/* Copies the banner's channel: 0, or -1 when the banner holds none (or for null). */
int APP_Banner_GetCurEventChan(TTK_ChanStruct* chan);
/* The present event's name (EUC-JP, at most 255 bytes) and its length; null and 0 when the banner is
 * not valid or the name is empty. A null length pointer is allowed. */
const char* APP_Banner_GetCurrentEventName(uint32_t* length);
/* The present event's start and end texts; null when the banner is not valid. */
const char* APP_Banner_GetCurrentEventStartTime(void);
const char* APP_Banner_GetCurrentEventEndTime(void);
/* Seconds left of the banner channel's present event after a refresh, or -1. */
int APP_Chan_GetCurEventRemainSec(void);

/* The name of a channel into `name` (room *length bytes), cut to *length - 1 bytes and terminated;
 * *length becomes the text's length and *coding the toolkit's coding flag. A temporary service
 * (type 161 to 163) has no name: 0, length 0. -1 for null arguments, a room below 1, or an empty
 * name the toolkit failed to give. */
int APP_Chan_GetChanName(TTK_ChanStruct* pChanStruct, char* ChanName, uint32_t* BufLen, uint8_t* pValid);
/* The same for the service of a network (0 terrestrial, 1 BS, 2 CS); -1 when it is not found. */
int APP_Chan_GetChanNameByServiceID(uint32_t network, uint16_t service_id, char* ChanName, uint32_t* BufLen,
                                    uint8_t* pValid);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_CHANNEL_BANNER_H */
