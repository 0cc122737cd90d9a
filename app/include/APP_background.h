/* The application's background supervision thread ("APP Background Thread"): every 200 ms it
 * finishes channel, input and scan switches after their settle delay, turns the signal, cover
 * colour, still-image and freeze changes the picture module reports into covers, mutes and
 * application notifications, and runs the periodic service checks. It supervises the main window
 * (0); the sub window (1) has a record and a switch flag but is not serviced. */
#ifndef TVSHELL_APP_BACKGROUND_H
#define TVSHELL_APP_BACKGROUND_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Still-image types of a window: _STILL_IMAGE_*_ of APP_screen.h. */
/* Pending-change bits of a window. */
#define APP_BG_CHANGED_FREEZE 1u
#define APP_BG_CHANGED_SIGNAL 2u
#define APP_BG_CHANGED_STILLIMAGE 4u
#define APP_BG_CHANGED_SCREENCOLOR 8u

/* ---- the thread */
/* Resets the windows' records (window 0 black-covered), gives window 0 two quiet passes and starts
 * "APP Background Thread" (once; a second call while it runs does nothing). A failed start is
 * logged and the application runs without supervision. */
void APP_BG_Init(void);
/* Stops the thread and joins it: it ends after the pass or the 200 ms sleep it is in. Nothing when
 * it does not run. tvshell runs it at its stop, before the display layer closes. */
void APP_BG_Stop(void);
/* The windows' records as at start-up: all zero, window 0's cover black. 0. */
int APP_BG_ServiceInit(void);
/* Takes the window out of (enable) or puts it into (disable) switch mode without a cover: the
 * stand-by and power-on handling. 0. */
int APP_BG_EnableService(int window);
int APP_BG_DisableService(int window);

/* ---- switch modes: while a window is in switch mode the thread leaves it alone; a leave gives it
 * delay_ms / 200 quiet passes before supervision resumes. */
/* Once per switch of the main window: black cover, no-video mute, caption planes hidden, freeze
 * released; other windows: nothing. 0. */
int APP_BG_EnterChannelSwitchMode(int window);
int APP_BG_LeaveChannelSwitchMode(int window, uint32_t delay_ms);
/* As the channel switch, and discards pending microcontroller input and posts 0x200003; the sub
 * window only while it is open (otherwise only the discard). 0. */
int APP_BG_EnterInputSwitchMode(int window);
int APP_BG_LeaveInputSwitchMode(int window, uint32_t delay_ms);
/* Scan-switch mode: a black cover on the main window while a scan runs. 0. */
int APP_BG_EnterScanSwitchMode(void);
int APP_BG_LeaveScanSwitchMode(uint32_t delay_ms);
/* A stand-by function (a guide download) runs: the main window in switch mode; the leave gives two
 * quiet passes. 0. */
int APP_BG_EnterStandByFunctionMode(void);
int APP_BG_LeaveStandByFunctionMode(void);
/* Switch mode with a cover of that colour; the leave removes the cover and gives four quiet passes.
 * 0. */
int APP_BG_EnterScreenSwitchMode(int window, uint32_t colour);
int APP_BG_LeaveScreenSwitchMode(int window);
/* 1 while the main window is in switch mode. */
int APP_BG_IsInSwitchMode(void);
/* The settle delay in ms of the main window's current source (600 to 1600). */
uint32_t APP_BG_GetSourceDelayTime(int window);

/* ---- status reports of the picture module and the channel service: each compares, stores and
 * raises its change bit under the window's lock; the thread handles it on its next supervising
 * pass. 0, or -1 for a window other than 0 and 1. */
int APP_BG_UpdateSignalStatus(int window, uint32_t status);
int APP_BG_UpdateScreenColor(int window, uint32_t colour);
int APP_BG_UpdateStillImageType(int window, int type);
int APP_BG_UpdateFreezeStatus(int window, int freeze);
int APP_BG_SetStatusChanged(int window, uint32_t bits);

/* 1 when the window's signal state is good (1, 2 or 3). */
int APP_BG_SignalIsGOOD(int window);
/* 1 while a still-image type other than 0 is in force on the window. */
int APP_IsStillImageShow(int window);

/* ---- the periodic service checks (their own module, APP_background_service.cpp): run by the
 * thread on every supervising pass outside false power-off. A fast part every pass (reception
 * messages, headphone plug, analog stereo), the slow part every fifth pass (about once a second).
 * Intervals run on the monotonic clock. */
void APP_BG_Service(void);
/* The user changed the component aspect by hand (the source switch clears it). */
void APP_SetUserChangeD4AspectFlag(uint32_t flag);
/* No-signal auto power-off: 0x20000a after 840 s without a good signal with the auto turn-off mode
 * 1, unless hotel auto power-off or aging mode is on. The reset restarts the measurement (the UI
 * calls it on every key). */
void APP_BG_CheckNoSignalTimerOff(void);
void APP_BG_CheckNoSignalTimerOff_Reset(void);
/* No-signal notice on external inputs: 0x200002 every 11 slow passes while no UI is up;
 * 0x200003 when the signal is back under UI flag 0x40000. */
void APP_BG_CheckNoSignal(void);
/* Caption auto display on digital TV: 0x20001b to show, 0x20001c to remove, 0x200008 after 16
 * checks under UI flag word 8. */
void APP_BG_CheckCCTurnOn(void);
/* Antenna (LNB) power fault: power off and on-screen message 0. */
void APP_BG_DetectLNBPower(void);
/* HDMI +5V: the port is selected again when +5V returns after a loss. 1. */
int APP_BG_DetectHDMIPWR5V(void);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_BACKGROUND_H */
