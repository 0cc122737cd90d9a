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

/* ---- stand-by downloads and false power-off (their own module): the false power-off query the
 * background thread asks before its service checks, and the SDTT monitor's restart after a source
 * switch. */
int APP_SYS_IsSystemInFalsePowerOffMode(void);
int APP_SYS_RestartSDTTModeMonitor(void);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_POWER_H */
