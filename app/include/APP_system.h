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

/* System status word bits. */
#define APP_SYS_STATUS_STARTUP 1
#define APP_SYS_STATUS_SOURCE_SWITCH 2
#define APP_SYS_STATUS_TUNING 4
#define APP_SYS_STATUS_SCAN 8
#define APP_SYS_STATUS_SIGNAL_TEST 32

/* Clears one bit of the system status word (logs an alert when it was not set). */
void APP_SYS_ClearSystemStatus(uint32_t bit);

/* True in the power-on modes that wake the set for a service job (2, 5, 6, 7, 8). */
int APP_SYS_IsServiceMode(void);

/* The UI flag word: one bit per kind of UI element on screen. */
uint32_t APP_SYS_UI_Flag_Get(void);

/* Routes the remote keys between the UI and the data-broadcast browser; after every UI event. */
void APP_SYS_CheckKeyFlowRoutine(void);

/* ---- status, timers and settings the TV services use */
/* Sets bits of the status word under the status mutex; with `wait` non-zero it first waits while
 * another status is set, at most nine times 1 s, then sets it anyway. */
void APP_SYS_SetSystemStatus(uint32_t value, uint32_t wait);
/* Non-zero when no status bit is set. */
int APP_SYS_IsSystemStatusOnIdle(void);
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
/* The viewer's digital broadcast area code (callers use its low byte); 0, or -1 for null. */
int APP_SYS_GetDigitalArea(int32_t* area);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_SYSTEM_H */
