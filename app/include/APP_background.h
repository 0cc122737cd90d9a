/* The application's background supervision thread. */
#ifndef TVSHELL_APP_BACKGROUND_H
#define TVSHELL_APP_BACKGROUND_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Stops (0) the background thread's periodic services. */
int APP_BG_DisableService(int on);

/* Starts "APP Background Thread". */
void APP_BG_Init(void);

/* ---- channel-switch and scan-switch modes */
/* Once per switch of the main window: black cover, video mute, caption planes hidden, freeze
 * released; under the window's switch mutex. 0. */
int APP_BG_EnterChannelSwitchMode(int window);
/* The background thread removes the cover and the mute after `delay_ms` (200 ms ticks). 0. */
int APP_BG_LeaveChannelSwitchMode(int window, uint32_t delay_ms);
/* The settle delay in ms of the window's current source (600 to 1600). */
uint32_t APP_BG_GetSourceDelayTime(int window);
/* Scan-switch mode: a black cover on the main window while a scan runs; the leave removes it after
 * `delay_ms` (200 ms ticks). 0. */
int APP_BG_EnterScanSwitchMode(void);
int APP_BG_LeaveScanSwitchMode(uint32_t delay_ms);

/* ---- the media mode: records the window's still-image type for the background thread. */
int APP_BG_UpdateStillImageType(int window, int type);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_BACKGROUND_H */
