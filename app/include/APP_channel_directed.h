/*
 * Tunes the broadcast or the system asks for (emergency warning, event relay, booked programme,
 * data-broadcast link, temporary service, last channel of a kind, forced retune, the rain-attenuation
 * quality switch) and the signal-level test of the installation screens.
 *
 * The requests are kept here until the user or the UI confirms them; every tune goes through
 * APP_Chan_TuneChan (or APP_Chan_TTKTuneChan where the same-channel test must be skipped).
 *
 * The signal-level test: APP_Chan_EnterSignalLevelTest sets system status 32, enters the channel-switch
 * mode of window 0 and starts the thread "APP_SigTestThread", which measures the channel under test
 * about every 200 ms (platform clock) and posts 0x20001f after each reading; the UI answers with
 * APP_Chan_SignalLevelTestSetPhyNo. APP_Chan_LeaveSignalLevelTest ends the pass under way, joins the
 * thread, clears status 32, retunes the current channel and leaves the switch mode after 1000 ms. A
 * thread that cannot start leaves status 32 and the switch mode at once.
 *
 * Threads: the UI thread, and the toolkit's callback thread for the setters of the requests. The
 * words shared with the test thread and with the callback thread are atomic.
 */
#ifndef TVSHELL_APP_CHANNEL_DIRECTED_H
#define TVSHELL_APP_CHANNEL_DIRECTED_H

#include <stdint.h>

#include "APP_channel.h" /* APP_Chan_SetChanQuality, which every tune calls */
#include "corv_ttk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Emergency warning service and event-relay channel, stored by the toolkit's notifications. */
void APP_Chan_SetEWSChanServiceID(uint16_t service_id);
int APP_Chan_GetEWSChanServiceID(void);
void APP_Chan_SetEventDelayChan(uint32_t chan_number);
int APP_Chan_GetEventDelayChan(void);
/* The booked programme's and the data-broadcast link's channel records. */
void APP_Chan_SetBookChan(TTK_ChanStruct chan);
void APP_Chan_SetBMLChan(TTK_ChanStruct chan);

/* The user's answers to the emergency-warning and event-relay prompts: the tune result, -1 when not
 * on a digital source or the service is not in the network; the refusals clear the messages (0). */
int APP_Chan_TuneEWSChan(void);
int APP_Chan_TuneEventDelayChan(void);
int APP_Chan_DontTuneEWSChan(void);
int APP_Chan_DontTuneEventDelayChan(void);
/* Switch window 0 to the record's source when needed, then tune it: the tune result. */
int APP_Chan_TuneBookChan(void);
int APP_Chan_TuneBMLChan(void);
/* The temporary service chosen in its message: the tune result; 0 when not on a digital source. */
int APP_Chan_TuneTempServiceChan(void);
/* The latest channel of the current kind / of a data service / of a video service: the tune result;
 * 0 when already on the wanted kind; -1 when not on a digital source or no channel. */
int APP_Chan_TuneLatestChan(int window);
int APP_Chan_TuneLatestDataChan(int window);
int APP_Chan_TuneLatestVideoChan(int window);
int APP_Chan_TuneMainLatestChan(void);
/* The last channel of the current source, or the last TV source off a tuner source. */
int APP_Chan_TuneLastChan(int window);
/* Retunes the current channel when the system is idle: the tune result; -1 when busy. */
int APP_Chan_ForceTuneCurChan(int window);

/* Rain attenuation: 1 restarts the service in its other quality, 0 back (once each way; only on a
 * digital source with the setting on). */
void APP_Chan_TuneChanByQuality(uint32_t quality);
int APP_Chan_HasOtherQuality(void);
/* APP_Chan_SetChanQuality (flag), declared with the channel service, sets the quality-switch flag
 * (the tune resets it to 0). */

/* The signal-level test (above). Enter: the physical channel under test and its level through
 * `level`; 0 for null. SetPhyNo: the channel under test; the level of the last reading. Leave: 0. */
int APP_Chan_EnterSignalLevelTest(int32_t* level);
int APP_Chan_SignalLevelTestSetPhyNo(int physical);
int APP_Chan_LeaveSignalLevelTest(void);
/* The level shown (0 to 56) of a raw strength reading (208 or more: no signal). */
int APP_Chan_ConvertSignalLevel(uint32_t raw);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_CHANNEL_DIRECTED_H */
