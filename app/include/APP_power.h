/* Power-on modes: what woke the set and what the start-up does about it. */
#ifndef TVSHELL_APP_POWER_H
#define TVSHELL_APP_POWER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Asks the microcontroller what woke the set. */
void APP_SYS_InitPowerOnMode(void);
/* Acts on the power-on mode: the last step of the start-up. */
void APP_SYS_CheckPowerOnMode(void);
/* The power-on mode read at start-up (2: the set woke for its service jobs, -1: no answer). */
int32_t APP_SYS_GetPowerOnMode(void);

/* Power modes: 1 stand-by (the program loses its power at the end), 5 restart through the
 * microcontroller's automatic reset; other modes do nothing. 0. */
int APP_Power_SetPowerMode(int mode);
/* The power-on mode the microcontroller keeps for the next power-on. 0. */
int APP_Power_SetPowerOnMode(uint32_t mode);
/* The power-off count-down the UI shows before an automatic power-off: the UI timer
 * "Power off count down" posts 0x200022 every second. Start leaves a running count-down alone;
 * Cancel without one does nothing. Main thread. 0. */
int APP_Power_PowerOffCountDownStart(void);
int APP_Power_PowerOffCountDownCancel(void);

/* ---- power-on modes, stand-by downloads, false power-off and the SDTT monitor
 * (APP_system_poweron.cpp). The power-on mode is read once at start-up (InitPowerOnMode above) and
 * kept; the modes 2 (programme guide), 5 (receiver software), 6 (frequency lists), 7 (BS logos) and
 * 8 (CS logos) are the service modes (APP_SYS_IsServiceMode, APP_system.h). */
/* A key or microcontroller power event that the UI hands on: 0 when handled (or not one of ours),
 * -1 when the event asks for the job already running. Outside the service modes the power key enters
 * the false power-off (screen, backlight and sound off; a UI timer posts 0x200027 after 60 s) and
 * the power key or 0x101200/0x101206 within that time resumes. Main thread. */
int APP_SYS_CheckPowerOnEvent(unsigned int code);
/* Non-zero while the false power-off runs. Any thread. */
int APP_SYS_IsSystemInFalsePowerOffMode(void);
/* The guide collection of a stand-by wake-up: remembers the source, enters the background thread's
 * stand-by function mode and starts the toolkit's update (its result). Cancel stops it, leaves the
 * stand-by function mode and returns to the remembered source (that return's result). */
int APP_SYS_StartEPGUpdate(void);
int APP_SYS_CancelEPGUpdate(void);
/* Back to the source remembered by StartEPGUpdate (a TV source tunes its current channel again):
 * 0, or -1 when the source cannot be switched or the channel cannot be tuned. */
int APP_SYS_RestoreFromStandByModes(void);
/* The SDTT monitor: one download table monitor at a time (1 software, 2 frequency lists, 3 BS
 * logos, 4 CS logos). StartNext moves on to the next monitor the source allows; Restart stops the
 * running one and starts from the first. Both 0. */
int APP_SYS_StartNextSDTTModeMonitor(void);
int APP_SYS_RestartSDTTModeMonitor(void);
/* The user's automatic software download and the guide collection from stand-by (user settings;
 * low byte used). Setting the guide collection restarts the SDTT monitor (its result). */
int APP_SYS_GetAutoDownLoad(void);
int APP_SYS_SetAutoDownLoad(uint8_t on);
int APP_SYS_GetEPGDownloadStatus(void);
int APP_SYS_SetEPGDownloadStatus(uint8_t on);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_POWER_H */
