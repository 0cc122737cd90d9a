/* Picture settings, signal status and aspect ratio: what the start-up calls. */
#ifndef TVSHELL_APP_VIDEO_H
#define TVSHELL_APP_VIDEO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The LVDS output on (1) or off (0). */
int APP_Video_SetLVDS(int32_t on);

int APP_Video_Init(void);
int APP_Video_CheckStatus(int window);
int APP_Video_AfterTuneChan(int window);
int APP_Video_SetMPEGNR(int32_t level);
int APP_Video_SetNoiseReduction(int32_t level);
int APP_Video_SetDCI(int32_t level);
int APP_Video_SetMovieMode(int32_t mode);
int APP_Video_SetDynamicBacklight(int32_t on);
int APP_Video_GetBacklight(int32_t* out);
int APP_Video_SetBacklight(int window, int32_t level);
int APP_Video_GetAspectRatio(int32_t* out);
int APP_Video_SetAspectRatio(int32_t mode);

/* ---- around a tune */
/* Before a digital tune resets the window's signal and video status (nothing on analog); 0. */
int APP_Video_BeforeTuneChan(int window);
/* Records whether the window's channel is an audio-only service and re-checks the video; 0. */
int APP_Video_SetAudioChanFlag(int window, int audio_only);

/* ---- parental protection and the backlight the power-consumption setting re-applies */
/* Blocks (1) or releases (0) the picture and sound of a rated programme. */
int APP_Video_ActiveProtect(int on);
/* Applies a backlight level to the window's panel without storing it. */
int APP_Video_AdjustBacklight(int window, int32_t level);

/* ---- what the user settings read and restore: the main window's picture mode, the blue screen */
int APP_Video_GetPictureMode(int window, int32_t* mode);
/* Stores (and saves) the blue-screen choice. */
int APP_Video_SetBlueScreenEnable(int32_t on);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_VIDEO_H */
