/*
 * The application's system module: the system parameter record from the board description, the
 * version strings, and the start-up, status and key-flow calls of the main program.
 */
#ifndef TVSHELL_APP_SYSTEM_H
#define TVSHELL_APP_SYSTEM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The system parameter record (26 signed 32-bit words). */
typedef struct AppInitParam {
  int32_t Width;          /* 0: OSD/Width, then panel type */
  int32_t Height;         /* 1: OSD/Height, then panel type */
  int32_t BitPerPixel;    /* 2: OSD/BitPerPixel */
  int32_t OSDPlane;       /* 3: COMMON/OSDPlane */
  int32_t StartX;         /* 4: OSD/StartX, then panel type */
  int32_t StartY;         /* 5: OSD/StartY, then panel type */
  int32_t ZoomX;          /* 6: OSD/ZoomX */
  int32_t ZoomY;          /* 7: OSD/ZoomY */
  int32_t Flags;          /* 8: OSD/Flags */
  int32_t Reserved[5];    /* 9-13: never set; passed on to the toolkit's first start-up phase */
  int32_t PanelTypeIndex; /* 14: from the factory settings */
  int32_t ISDBTTSSource;  /* 15: TTK/ISDBTTSSource, mapped */
  int32_t ISDBTTSFormat;  /* 16: TTK/ISDBTTSFormat, mapped */
  int32_t BSTSSource;     /* 17: TTK/BSTSSource, mapped */
  int32_t BSTSFormat;     /* 18: TTK/BSTSFormat, mapped */
  int32_t Unused[7];      /* 19-25 */
} AppInitParam;

/* The one system parameter record; zero at program start. */
extern AppInitParam g_InitParam;

/* Handle of the "UI Timer" timer service, created by main. */
extern int g_timer_event;

#define APP_VERSION_STRING_SIZE 52 /* 51 characters and the terminator */

/* Reads the board description into the record and the version strings: 0, or -1 when the file
 * cannot be loaded (the record keeps its values). */
int APP_SYS_ParamInit(const char* path, AppInitParam* param);

/* Sets Width, Height, StartX and StartY from the panel type index and configures the data-broadcast
 * graphics; returns that configuration's result (-1 for a null record). */
int APP_SYS_InitGraphicByPanelID(AppInitParam* param);

/* Version strings (Revision section of the board description; the microcontroller's as "%d.%d.%d"). */
const char* APP_SYS_GetRevision(void);
const char* APP_SYS_GetSWVersion(void);
const char* APP_SYS_GetReleaseMode(void);
const char* APP_SYS_GetESFirmwareVersion(void);
const char* APP_SYS_GetBootloaderVersion(void);
const char* APP_SYS_GetKernelVersion(void);
const char* APP_SYS_GetJWVersion(void);
const char* APP_SYS_GetMCUVersion(void);

/* The application start-up, between the board description and the UI: 0, or -1 for a null record.
 * Only a null record stops it; each step logs its own failure. Main thread, once. */
int APP_SYS_Init(AppInitParam* param);
/* Steps of the start-up: the microcontroller phase (watchdog, power-on mode, clock, its update
 * image) and the toolkit's first phase over the 15-word block. Both return 0. */
int APP_SYS_InitMCUPhase(void);
int APP_SYS_InitPhase1(void* block);
/* Re-apply the stored factory settings, the stored user settings, and restore the digital-TV
 * stores (CS bulletin board, dial-up). */
void APP_SYS_FACSettingInit(void);
void APP_SYS_UserSettingInit(void);
void APP_SYS_DTVInfoInit(void);
/* Restores the last (or the hotel) source and channel through the toolkit: 0. */
int APP_SYS_Restore(void);
/* Returns the user settings to their defaults (the factory and setup screens): the result of the
 * user menu defaults' restore. */
int APP_SYS_RestoreUserSetting(void);

/* System status word bits: one long operation at a time. The start-up bit is set from program
 * start until main clears it before its loop. */
#define APP_SYS_STATUS_STARTUP 1
#define APP_SYS_STATUS_SOURCE_SWITCH 2
#define APP_SYS_STATUS_TUNING 4
#define APP_SYS_STATUS_SCAN 8
#define APP_SYS_STATUS_SIGNAL_TEST 32

/* Clears one bit of the system status word; a bit that is not set leaves the word unchanged and
 * logs "ALERT: System status is wrong[%x]!" with the word. Logs the new word. Any thread. */
void APP_SYS_ClearSystemStatus(uint32_t bit);

/* True in the power-on modes that wake the set for a service job (2, 5, 6, 7, 8). */
int APP_SYS_IsServiceMode(void);

/* ---- the UI flag word: one bit per kind of UI element on screen. The main thread adds and
 * removes bits; any thread reads them. */
uint32_t APP_SYS_UI_Flag_Get(void);
/* Sets the bits (when not all set yet) and always hides the captions; 0. */
int APP_SYS_UI_Flag_Add(unsigned int bits);
/* Clears the bits; 0. */
int APP_SYS_UI_Flag_Remove(unsigned int bits);
/* APP_SYS_UI_Flag_Exist (mask), non-zero when any bit of the mask is set, is declared in
 * APP_settings.h. */
/* Non-zero when any UI element is on screen. */
int APP_SYS_UI_Flag_HasUI(void);

/* ---- key flow between the UI and the data-broadcast browser */
/* After every UI event: keys to the UI while one of the UI flags 0xfd197575 is set, else to the
 * browser on a digital source; otherwise the path stays. */
void APP_SYS_CheckKeyFlowRoutine(void);
/* Sets the browser layer's key path to 0 (keys to the application); 0. SetKeyToBML (path 1) and
 * SetBMLkeyMap (the 28-row browser key map, once at start-up) are declared in APP_settings.h. */
int APP_SYS_SetKeyToOSD(void);
/* Offers a remote key (repeat flag 0x1000000 ignored) to the browser: 0 when the browser took it,
 * 1 when the key has no browser key or the browser left it. */
int APP_SYS_RemoteKeyFlowControl(unsigned int code);
/* The data-broadcast exit flag (1 at program start): set by the UI, read by the logo handler. */
int APP_SYS_SetBMLExitFlag(int flag);
int APP_SYS_GetBMLExitFlag(void);

/* ---- digital-source state (1 at program start). Get: 1 on BS or CS with the stored antenna (LNB)
 * flag set, else the flag. Check (start-up, source changes, background thread): on a digital
 * source, 1 when the toolkit has a default channel, else 0, and every fourth failed check in a row
 * posts 0x200011 (not on BS or CS with the antenna flag set). */
void APP_SYS_SetDTVSourceInitStatus(int flag);
int APP_SYS_GetDTVSourceInitStatus(void);

/* ---- status, timers and settings the TV services use */
/* Writes the whole status word. With the wait flag's low byte 0 it writes at once (logged as a
 * forced write). With it, it takes the word when it is 0, waiting up to nine times 1000 ms for it
 * to clear (the wait ends as soon as it does, never holding the lock), and writes by force at the
 * tenth look. Any thread. */
void APP_SYS_SetSystemStatus(uint32_t value, uint32_t wait);
/* Non-zero when no status bit is set. */
int APP_SYS_IsSystemStatusOnIdle(void);
/* The status word as it is now. */
uint32_t APP_SYS_GetSystemStatus(void);
/* A timer of the UI event-timer service that posts `code` through APP_SYS_SendNotify after
 * `period_ms` (once when `repeat` is 0). Handles are never 0; 0 in *handle means none.
 * AddTimer: 0 created (stored in *handle), 1 *handle was already set, -1 null handle or name.
 * ResetTimer: restarts the period; 1 for handle 0. DelTimer: deletes it and sets *handle to 0;
 * 0 deleted, 1 none set, -1 null pointer. */
int APP_SYS_AddTimer(int* handle, const char* name, uint32_t code, uint32_t period_ms, uint32_t repeat);
int APP_SYS_ResetTimer(int handle);
int APP_SYS_DelTimer(int* handle);
/* The rain-attenuation setting of the user settings (non-zero on). */
int APP_SYS_GetRainBroadcast(void);

/* ---- digital area, postal code, frequency-update information (APP_system_area.cpp).
 * The stored area is 10 + the real area (0 to 55), which indexes the area table. */
/* The stored area; the store's result, or -1 for null. */
int APP_SYS_GetDigitalArea(int32_t* area);
/* The stored area minus 10; the store's result, or -1 for null. */
int APP_SYS_GetRealDigitalArea(int32_t* area);
/* Stores the area, hands its region and prefecture with the stored postal code to the browser and
 * marks the digital set-up done; 0. */
int APP_SYS_SetDigitalArea(int area);
/* The stored 7-character postal code (SetZipCode is declared in APP_settings.h: stores the code and
 * hands it with the current area's region and prefecture to the browser; 0, or -1 for null). */
const char* APP_SYS_GetZipCode(void);
/* The stored digital set-up-done flag. */
int APP_SYS_IsDTVInfoSet(void);
/* The area table's row of the current real area: region code for the browser, prefecture code and
 * broadcast area code. 0; -1 for a null output or an area outside the table (outputs unchanged). */
int APP_Get_DigitalAreaInfoMapping(uint16_t* region, uint8_t* prefecturalcode, uint16_t* areacode);
/* The wide-area code of the current area's group: 0, or -1 with 0 when it belongs to no group
 * (-1 for null). */
int APP_SYS_CheckDigitalWideAreaCode(uint16_t* code);
/* The frequency-update schedule's version for the current area; 0 when it has no entry (and until
 * the frequency-change schedule fills it). Kept by the frequency-change schedule (APP_system_freq.cpp),
 * like the period and the two setters below. */
int APP_SYS_GetFreqUpVersion(void);
/* The frequency-update period's start and end (zero records until the frequency-change schedule
 * fills them); 0, or -1 for null. */
struct AribDateTime;
int APP_SYS_GetFreqUpStartTime(struct AribDateTime* out);
int APP_SYS_GetFreqUpEndTime(struct AribDateTime* out);
/* Replace the frequency-change schedule's copy and period directly: the schedule as the toolkit's
 * record lays it out (a count byte, then from offset 4 areas of 908 bytes starting with area number
 * and version; copied, at most `size` bytes read, only areas there whole count) and the period's
 * start and end. 0, or -1 for null. */
int APP_SYS_SetFreqUpSchedule(const uint8_t* schedule, uint32_t size);
int APP_SYS_SetFreqUpPeriod(const struct AribDateTime* start, const struct AribDateTime* end);

/* ---- frequency-change schedule (APP_system_freq.cpp); the main thread's power-on check and the
 * toolkit's download notifications, one at a time. */
/* Refreshes the copy of the received areas' frequency-change information from the toolkit: 0 when
 * there is some, 1 when there is none, else the toolkit's failing result (the copy then empty). */
int APP_SYS_UpdateCurrentAreaFreqUpInfo(void);
/* From the copy: records the date of the next pending change as the frequency-list wake-up time
 * (unless the user switched changes off) and updates the period's start and end. 0, or -1 when the
 * copy holds no area (nothing changes). */
int APP_SYS_SetEffectiveFreqSchedule(void);

/* ---- the receiver-software (ES) download's buffer and the two image areas that take turns as the
 * work area, recorded in the flag file /etc/workdirbufferflag (three lines: "WORKDIRBUFFER=0" or
 * "WORKDIRBUFFER=1", the area in use; then a key, "=" and the device of area 0; the same for area 1).
 * Any thread. */
#define APP_SYS_ES_BUFFER_LIMIT 0xd00000u /* 13 MiB */
#define APP_SYS_ES_DEVICE_NAME_SIZE 52
#define APP_SYS_WORKDIR_FLAG_FILE "/etc/workdirbufferflag"
/* Allocates the buffer for the software size of the firmware-update store: 0 (also when one is
 * there already), or -1 for a size over APP_SYS_ES_BUFFER_LIMIT or no memory. */
int APP_SYS_AllocateMemForES(void);
/* Frees it: 0. */
int APP_SYS_FreeMemForES(void);
/* The buffer (null when none) and the software size. */
uint8_t* APP_SYS_GetESBuffer(void);
uint32_t APP_SYS_GetESBufferSize(void);
/* The device the next download is written to ("" until one was chosen; valid until the next choice). */
const char* APP_SYS_GetESDeviceName(void);
/* 1 with the device of the area not in use in `out` (a "/dev/mtdN" path, terminated), when the flag
 * file names the area in use and both areas' devices; 0 otherwise (`out` then empty). */
int APP_SYS_GetNextImageBufferDevice(char out[APP_SYS_ES_DEVICE_NAME_SIZE]);
/* Rewrites the flag file so that the other area is the one in use (its device lines kept as they
 * were read): 1, or 0 when no flag file was read whole before or it cannot be written. */
int APP_SYS_ChangeWorkdirImageFlag(void);
/* In power-on mode 5 with the automatic download on and a buffer allocated: chooses the download's
 * target with the toolkit (the next area's device when `use_next` is non-zero) and returns the
 * toolkit's result; -1 otherwise. */
int APP_Select_ESDownload(int use_next);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_SYSTEM_H */
