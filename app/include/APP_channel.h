/*
 * The application's channel service: the one road into a channel change (APP_Chan_TuneChan), the
 * channel-switch window, the view of the current channel, the channel lists of the channel screens,
 * the one-touch key maps, tuning by key and number, previous/next and fast channel switching.
 *
 * Windows: 0 is the main window; whatever window a caller names, the source checks ask for the main
 * window. Networks (key maps, lookups): 0 terrestrial digital, 1 BS, 2 CS (the current CS path),
 * 111 analog. One-touch keys are 1 to 12; every key operation refuses any other key.
 *
 * Main (UI) thread, except APP_Chan_SetChanSwitchDelay and APP_Chan_IsInChanSwitchDelay, which any
 * thread may call (the toolkit's tuning-end report shortens the window).
 */
#ifndef TVSHELL_APP_CHANNEL_H
#define TVSHELL_APP_CHANNEL_H

#include <stdint.h>

#include "corv_ttk.h"
#include "corv_ttk_chan.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- tuning and the current channel */

/* Tunes a channel in the window: 0 tuned (or already on it: 0x200004 posted, no tune), -1 refused
 * (null record, main window not on a tuner source, not allowed) or failed. */
int APP_Chan_TuneChan(int window, TTK_ChanStruct* channel);
/* The tune without the same-channel test: status 4, the 10 s switch window, cover and mute, the
 * source, the toolkit's channel change and the after steps (which run when it fails too); 0 when
 * the toolkit accepted it, else -1. */
int APP_Chan_TTKTuneChan(int window, TTK_ChanStruct* channel);
/* 0 allowed, -1 not allowed or null record. */
int APP_Chan_CanTuneChan(int window, TTK_ChanStruct* channel);
/* Selects the input source the channel needs; 0, -1 for null. */
int APP_Chan_CheckSource(int window, TTK_ChanStruct* channel);
/* Leaves channel-switch mode after the settle delay of the window's source; 0. */
int APP_Chan_AfterTuneChan(int window);
/* Tunes the default channel of the main window's source: 0 tuned, -1 none. */
int APP_Chan_TuneDefaultChan(int window);
/* Copies the window's current channel: 0, or -1 (null record, no current channel). */
int APP_Chan_GetCurrentChan(int window, TTK_ChanStruct* channel);

/* The channel-switch window: opened for `seconds` from now on monotonic time, only while the main
 * window is on a digital source (elsewhere nothing changes); 0 or less closes it. */
void APP_Chan_SetChanSwitchDelay(int32_t seconds);
/* 1 while the switch window is open, else 0. */
int APP_Chan_IsInChanSwitchDelay(void);

/* Queries on the current channel of the main window. Service ids are 0 off a digital source. */
int APP_Chan_GetServiceId(void);
int APP_Chan_GetServiceNameByServiceID(void); /* the current service id, as APP_Chan_GetServiceId */
int APP_Chan_GetServiceIdByChan(TTK_ChanStruct* channel);
/* 5 on BS, 7 on CS, 3 otherwise. */
uint32_t APP_Chan_GetCurTunerType(void);
/* The physical channel; on the terrestrial tuner 1 when unknown or outside 1 to 113. */
uint32_t APP_Chan_GetCurrentPhyNum(void);
/* The current network (0 terrestrial, 1 BS, 2 CS) into *network; 0. */
int APP_Chan_GetCurrentSerType(int* network);
int APP_Chan_GetNetworkId(uint32_t* id);
int APP_Chan_GetChanInfo(TTK_ChanStruct* channel, TTK_ChanInfo* info);
int APP_Chan_GetTSName(TTK_ChanStruct* channel, char* buffer, uint32_t length);
int APP_Chan_GetNetworkName(TTK_ChanStruct* channel, char* buffer, uint32_t length);
/* -1 off a digital source; 0 on a data service or when the source has one. */
int APP_Chan_FindDataChan(void);
/* BS and CS: the service id itself; terrestrial: its 3-digit number, 0 when not found. */
int APP_Chan_GetChanNumberByServiceID(int network, int serviceId);
/* The services of a number in a network: the toolkit's result; *count room in, records out. */
int APP_Chan_Get_ServicesBy3DigitNum(int network, int number, TTK_ChanStruct* channels, int* count);
int APP_Chan_ATVGetCurrentPhyNo(uint8_t* keyNo, uint8_t* bPhyNo);
int APP_Chan_GetCurChanSkip(uint8_t* bSkipFlag);
int APP_Chan_SetCurChanSkip(uint8_t flag);
int APP_Chan_MultiView_SelectNext(void);
int APP_Chan_TuneAnalogChan(uint32_t window, uint32_t tuner_type, uint8_t physical, uint32_t fine_tune);

/* ---- channel lists and attributes */

#define APP_CHAN_LIST_SIZE 113

/* The service records of the last list request, row for row with the channels it returned. */
extern ServiceListInfo AirServiceList[APP_CHAN_LIST_SIZE];
extern AribSatService CSBSserviceList[APP_CHAN_LIST_SIZE];

/* The list of a network by channel type (3 analog, 4 terrestrial, 8 BS, 9 CS: flag non-zero both
 * paths): up to 113 records and numbers (service ids; channel numbers on satellites; not written on
 * analog); 0, or -1 for another type or a null argument. */
int APP_Chan_GetAll(int type, TTK_ChanStruct* channels, uint32_t* serviceIds, int* count, int flag);
/* The analog fine-tune offset of each of the 113 records; 0, -1 for null. */
int APP_Chan_GetAllFineTune(TTK_ChanStruct* channels, int* fineTunes);
int APP_Chan_ATVSetFineTune(TTK_ChanStruct* channel, int offset);
int APP_Chan_SetLock(TTK_ChanStruct* channel, uint8_t flag);
int APP_Chan_SetSkip(TTK_ChanStruct* channel, uint8_t flag);
int APP_Chan_GetLock(TTK_ChanStruct* channel, uint8_t* flag);
int APP_Chan_GetSkip(TTK_ChanStruct* channel, uint8_t* flag);
int APP_Chan_GetFav(TTK_ChanStruct* channel, uint8_t* flag);
int APP_Chan_SetFav(TTK_ChanStruct* channel, uint8_t flag);
/* Factory presets of the analog list (skip all but a few positions); 0. */
int APP_Chan_ATVPresetWestport(void);
int APP_Chan_ATVPresetEastport(void);
/* Clears the skip flag of every channel of every network and the analog fine tunes; 0. */
int APP_Chan_ResetAllSkip(void);

/* ---- one-touch key maps */

uint32_t* APP_Chan_GetISDBTKeyMap(void);
uint32_t* APP_Chan_GetValidISDBTKeyMap(void);
uint32_t* APP_Chan_GetBSKeyMap(void);
uint32_t* APP_Chan_GetValidBSKeyMap(void);
uint32_t* APP_Chan_GetCS1KeyMap(void);
uint32_t* APP_Chan_GetValidCS1KeyMap(void);
uint32_t* APP_Chan_GetCS2KeyMap(void);
uint32_t* APP_Chan_GetValidCS2KeyMap(void);
uint32_t* APP_Chan_GetATVKeyMap(void);
uint32_t* APP_Chan_GetValidATVKeyMap(void);
/* The valid-map entry of a key; 0 for another network, CS path or key. */
uint32_t APP_Chan_GetChanNumberByRC(int network, int key);
/* Stores the value for the key and saves the settings: the key, or 0 (nothing stored). */
int APP_Chan_SetChanRCByChanNumber(int network, int key, int number);
/* The first key 1 to 12 whose valid entry holds the value (terrestrial: a 3-digit number), else 0. */
int APP_Chan_GetChanRCByChanNumber(int network, uint32_t value);
int APP_Chan_GetChanRCByServiceID(int network, uint32_t serviceId);
/* The key of a channel / of the current channel; 0 when none. */
int APP_Chan_GetChanRC(TTK_ChanStruct* channel);
int APP_Chan_GetCurChanRC(void);

/* ---- tuning by key or number, previous/next, fast switching */

/* Key 1 to 12: tunes its channel; an unassigned key posts 0x20002e, a key whose channel is gone
 * shows E204. 0 tuned, -1 otherwise. */
int APP_Chan_OneNumberTune(int key);
/* A 3-digit number (analog: a cable channel 13 to 63): 0 tuned, -1 otherwise. */
int APP_Chan_ThreeNumberTune(int number);
int APP_Chan_GetPrevChan(int window, TTK_ChanStruct* pPrevChan);
int APP_Chan_GetNextChan(int window, TTK_ChanStruct* pNextChan);
int APP_Chan_GetPrevChanByChan(TTK_ChanStruct* from, TTK_ChanStruct* pPrevChan);
int APP_Chan_GetNextChanByChan(TTK_ChanStruct* from, TTK_ChanStruct* pNextChan);
int APP_Chan_TunePreChan(void);
int APP_Chan_TuneNextChan(void);
/* A channel key while a tune settles (0x100012 up, 0x100013 down, one-touch keys): moves the
 * target and its banner and (re)starts the 1500 ms "Fast Chan Switch" timer posting 0x200025. */
int APP_Chan_FastChanSwtich(unsigned int key);
/* On 0x200025: tunes the target, or re-arms 500 ms while the switch window is open; the tune
 * result, or 0. */
int APP_Chan_TuneFastSwitchChan(void);
/* 1 while the fast-switch timer runs or the switch window is open. */
int APP_Chan_IsFastSwitching(void);
/* 1 while fast switching holds a target channel (the banner then stays on it). */
int APP_Chan_HasFastSwitchTarget(void);

/* ---- the banner and the quality-switch flag the tune calls (defined with the banner and the
 * directed tunes) */

/* Mode 1: the banner shows the given channel; other modes: the current channel (left alone while
 * fast switching holds a target). Posts 0x200004; 0, or -1. */
int APP_Banner_ShowCurEventInfo(const TTK_ChanStruct* channel, uint8_t mode);
/* The quality-switch flag (1 while the current service is received in its other quality). */
void APP_Chan_SetChanQuality(uint8_t flag);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_CHANNEL_H */
