/* Time keeping: the microcontroller clock at start-up. */
#ifndef TVSHELL_APP_TIME_H
#define TVSHELL_APP_TIME_H

#include <stdint.h>

#include "corv_ttk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Hand the microcontroller the automatic power-on time and the service (download) time; store
 * the clock. */
int APP_Time_SetAutoTurnOn2MCU(void);
int APP_Time_SetServiceTime2MCU(void);
int APP_Time_Store(void);

/* Reads the microcontroller clock into the time module. */
void APP_Time_GetMCUUTCTime(void);
/* Restores the clock from the value read before. */
void APP_Time_Init(void);
/* The sleep timer in minutes; 0 switches it off. */
int APP_Time_SetSleepTime(int32_t minutes);

/* ---- the system time */
/* Non-zero once the system time was set from the broadcast or the microcontroller clock. */
int APP_Time_IsSystemTimeUpdated(void);
/* The current system time from the toolkit; 0, or -1. */
int APP_Time_GetTime(AribDateTime* now);
/* Seconds since the epoch of a date-time record (year, month, day, hour, minute, second). */
int64_t APP_Time_ConvertToSecond(const AribDateTime* time);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_TIME_H */
