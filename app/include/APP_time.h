/* Time keeping: the clock's source (broadcast TOT or the microcontroller's clock), the clock and the
 * wake-up times handed to the microcontroller before stand-by, the download times the broadcast
 * announced, the next programme-guide download time, the sleep timer and the automatic power-on and
 * power-off settings, and a few entry points of the UI's data.
 *
 * Seconds. A date-time record of the toolkit's local clock converts to seconds as if it were UTC
 * (timegm, gmtime_r): the host's time zone plays no part. These are the seconds the microcontroller's
 * clock and wake-up times and the stored download times hold.
 *
 * Threads. The announced-time setters and the TOT notification run on the toolkit's callback threads,
 * the UI's entry points on the main thread, the background thread reads the sleep timer and the
 * power-off mode: the module's state is locked, and no lock is held across a call out of it. */
#ifndef TVSHELL_APP_TIME_H
#define TVSHELL_APP_TIME_H

#include <stdint.h>

#include "corv_ttk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- start-up and stand-by */
/* Hand the microcontroller the automatic power-on time and the service (download) times; store
 * the clock. Before the clock was set nothing is sent: the two wake-up calls return -1, the store 1. */
int APP_Time_SetAutoTurnOn2MCU(void);
int APP_Time_SetServiceTime2MCU(void);
int APP_Time_Store(void);

/* Reads the microcontroller clock into the time module. */
void APP_Time_GetMCUUTCTime(void);
/* Restores the clock from the value read before (a clock reset to January 2009 is not used). */
void APP_Time_Init(void);
/* The sleep timer in minutes; 0 switches it off. The background thread counts it down. */
int APP_Time_SetSleepTime(int32_t minutes);
int APP_Time_GetSleepTime(void);

/* ---- the system time */
/* Non-zero once the system time was set from the broadcast or the microcontroller clock. */
int APP_Time_IsSystemTimeUpdated(void);
/* Records the clock's source (bTot: a TOT was converted; bMCU: taken from the microcontroller) and,
 * on the first TOT, runs the start-up software-download check once (0x200012 when a stored download
 * time lies ahead). 1 once that check has run, else 0. */
int APP_Time_UpdateSystemTime(uint8_t bTot, uint8_t bMCU);
/* A received TOT's 5 bytes (MJD big-endian, BCD hour, minute, second), on the toolkit's thread. */
void APP_Arib_TimeInfoNotify_Arib(const uint8_t* pTimeOffset);
/* The current system time from the toolkit; 0, or -1. */
int APP_Time_GetTime(AribDateTime* now);
/* Sets the toolkit's clock from a local date-time record; 0, or -1. */
int APP_Time_SetTime(const AribDateTime* time);
/* The current time as 8 bytes: year (big-endian), month, day, weekday (1 Monday), hour, minute,
 * second; 0, or -1 for a null buffer. */
int APP_Arib_GetTime(unsigned char* time);
/* Seconds since the epoch of a date-time record (year, month, day, hour, minute, second). */
int64_t APP_Time_ConvertToSecond(const AribDateTime* time);
/* The date-time of seconds: year, month, day, hour, minute and second are filled, the weekday is left
 * as it was. 0, or -1 for a null record or seconds that do not convert. */
int APP_Time_ConvertToSysDate(int64_t seconds, AribDateTime* date);
/* The first non-zero difference a - b of year, month, day, hour, minute; 0 when these are equal. */
int APP_Time_SDTTCompareTime(const AribDateTime* a, const AribDateTime* b);

/* ---- download times */
/* The next programme-guide download time from the factory's three daily slots (stored in the module
 * and copied out); 0, or -1 for a null record. */
int APP_Time_GetEPGDownloadTime(AribDateTime* out);
/* Announced download times (download notifications, frequency-change schedule): a time equal to the
 * one held changes nothing; 0. The software download's second time is the next start of its
 * schedule (the first one's when there is no other). */
int APP_Time_SetESDownloadTime(AribDateTime first, AribDateTime second);
int APP_Time_SetFreqListTime(AribDateTime time);
int APP_Time_SetBSLogoTime(AribDateTime time);
int APP_Time_SetCSLogoTime(AribDateTime time);
/* The two announced software download starts, or null when none was announced. The records stay
 * valid (and are only replaced by other announcements) for the life of the program. */
const AribDateTime* APP_Time_GetESDownloadTime(void);
/* The stored software download time less 3 minutes, or null when none is stored (the UI's message). */
const AribDateTime* APP_Time_GetESDownloadTimeForESMessage(void);
/* The announced time: 0, or -1 when none was announced (or a null record). */
int APP_Time_GetFreqListTime(AribDateTime* out);
int APP_Time_GetBSLogoTime(AribDateTime* out);
int APP_Time_GetCSLogoTime(AribDateTime* out);

/* ---- automatic power-on and power-off (the user settings store keeps them) */
int APP_Time_SetAutoTurnOnTime(const AribDateTime* time);
int APP_Time_GetAutoTurnOnTime(AribDateTime* time);
/* Mode 0 also clears the microcontroller's power-on wake-up. */
int APP_Time_SetAutoTurnOnMode(int32_t mode);
int APP_Time_GetAutoTurnOnMode(int32_t* mode);
int APP_Time_SetAutoTurnOffMode(int mode);
int APP_Time_GetAutoTurnOffMode(int32_t* mode);

/* ---- entry points of the UI's data */
/* The input source id of a window. */
int Pelo_SourceItem(int window);
int Pelo_TunePreChan(void);
int Pelo_TuneNextChan(void);
int Pelo_CancelAutoScan(void);
/* Starts the automatic scan with the low 8 bits of the argument (non-zero: keep the key map). */
int Pelo_StartAutoScan(int notInitial);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_TIME_H */
