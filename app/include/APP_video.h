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

/* ---- picture levels of a window (brightness, contrast, saturation, sharpness, hue; 0..100).
 * Get reads the display layer's value into *out, clamped to 0..100, and returns the display layer's
 * result (0, or -1 for a null `out`). Set writes through the display layer; 0 or -1.
 * Adjust: step 2 writes *value as it stands; any other step reads the current value and, unless the
 * step is 0, adds it, clamps to 0..100 and writes it; *value receives the level; -1 when the last
 * display-layer call failed. */
int APP_Video_GetBrightness(int window, int32_t* out);
int APP_Video_SetBrightness(int window, int32_t value);
int APP_Video_AdjustBrightness(int window, int step, int32_t* out);
int APP_Video_GetContrast(int window, int32_t* out);
int APP_Video_SetContrast(int window, int32_t value);
int APP_Video_AdjustContrast(int window, int step, int32_t* out);
int APP_Video_GetSaturation(int window, int32_t* out);
int APP_Video_SetSaturation(int window, int32_t value);
int APP_Video_AdjustSaturation(int window, int step, int32_t* out);
int APP_Video_GetSharpness(int window, int32_t* out);
int APP_Video_SetSharpness(int window, int32_t value);
int APP_Video_AdjustSharpness(int window, int step, int32_t* out);
int APP_Video_GetHue(int window, int32_t* out);
int APP_Video_SetHue(int window, int32_t value);
int APP_Video_AdjustHue(int window, int step, int32_t* out);

/* ---- backlight (APP_Video_AdjustBacklight above: power saving sends level x 65 / 100) */
/* The stored dynamic-backlight choice. */
int APP_Video_GetDynamicBacklight(int32_t* out);
/* Apply a level and store it as the standard / dynamic picture mode's backlight; level 0 is
 * refused (-1). Getters read the stored levels. */
int APP_SetVideoStandardBacklight(int window, int32_t level);
int APP_SetVideoDynimicBacklight(int window, int32_t level);
int APP_GetVideoStandardBacklight(int32_t* out);
int APP_GetVideoDynimicBacklight(int32_t* out);

/* ---- other picture items: noise reduction, dynamic contrast, film mode, colour temperature,
 * picture mode */
/* Reads the noise reduction from the display layer. */
int APP_Video_GetNoiseReduction(int32_t* out);
/* The stored choices. */
int APP_Video_GetDCI(int32_t* out);
int APP_Video_GetMovieMode(int32_t* out);
/* Does nothing; 0. */
int APP_Video_SetDCIDynamicEnable(int window, int enable);
int APP_Video_SetColorTemp(int32_t code);
int APP_Video_GetColorTemp(int32_t* code);
/* Writes the mode only when it differs from the current one; always switches the showroom guide
 * off. */
int APP_Video_SetPictureMode(int window, int32_t mode);
/* Resets the custom picture mode's data; 0. */
int APP_Video_ResetCustomData(int window);
/* The average picture level and the ACR value the display layer measures. */
int APP_Video_GetAPL(int window, int32_t* out);
int APP_Video_GetACR(int window, int32_t* out);

/* ---- energy saving and the panel */
/* On: backlight off through the microcontroller, the panel timing controller on, LVDS off; then, on
 * and off alike, the display layer's energy saving; its result. */
int APP_Video_SetSaveEnergy(int32_t on);
/* Does nothing; 0 (the background thread calls it as a still picture comes and goes). */
int APP_Video_SetAVOutVideoEnable(int32_t on);

/* ---- PC and component geometry of the main window (step added to the current value, clamped to
 * 0..100; *out the result). On any other source, and for the horizontal position and the clock
 * without a good signal, *out is 0 and nothing is touched; 0. */
int APP_Video_AdjustPhase(int32_t step, int32_t* out);
int APP_Video_AdjustVPosition(int32_t step, int32_t* out);
int APP_Video_AdjustVSize(int32_t step, int32_t* out);
int APP_Video_AdjustHPosition(int32_t step, int32_t* out);
int APP_Video_AdjustClock(int32_t step, int32_t* out);
int APP_Video_AdjustHSize(int32_t step, int32_t* out);
/* Starts the automatic PC adjustment; 0. */
int APP_Video_SetVGAAutoSync(void);
/* Restores the default PC geometry; 0. */
int APP_Video_SetVGADefault(void);

/* ---- format tests of the main window */
/* Non-zero when the main window's current format is a PC timing (301 to 329). */
int VideoFormat_IsPCMode(void);
/* Non-zero when hue adjustment applies to the main window's source and format. */
int APP_VideoFormat_IsHueMode(void);

/* ---- aspect ratio of the main window (APP_Video_GetAspectRatio / SetAspectRatio above: SetAspectRatio
 * is -1 while the data broadcast is full screen; mode 10 on a component input sets the display mode
 * the D-terminal lines signal and stores 10) */
#define APP_VIDEO_ASPECT_LIST_MAX 10
/* The aspects valid for the current input and signal (room for APP_VIDEO_ASPECT_LIST_MAX), their
 * number and the position of the stored setting among them (0 when absent); the settings read's
 * result, -1 for a null argument. */
int APP_Video_GetAspectRatioData(int32_t* modes, int32_t* count, int32_t* select);
/* The valid aspect after / before the stored one, wrapping; 0 or -1 for a null pointer. */
int APP_Video_GetNextValidAspectRatio(int32_t* code);
int APP_Video_GetPreValidAspectRatio(int32_t* code);
/* Follows the D-terminal aspect of a component port (1 or 2): when the detected display mode
 * differs from the current one, stores the setting 10 and sets it; 0. */
int APP_Video_SetDSubAspect(int32_t port);
/* The aspect information of the decoded digital video; 0. */
int APP_Video_GetDTVAspect(int32_t* out);
/* The display mode last detected on a D-terminal port; 0. */
int APP_Video_GetDSubAspect(int32_t* out);
/* After a supported signal-format change: an aspect the new format does not allow becomes 1; 0. */
int APP_Video_CheckAspect(void);

/* ---- signal status of the windows */
/* A window's signal as the display layer reports a format change: window, format code, refresh
 * rate in Hz, one further word. */
typedef struct APP_SignalRecord {
  uint32_t Window;
  uint32_t Format;
  uint32_t RefreshRate;
  uint32_t Extra;
} APP_SignalRecord;

/* Change handlers; each ends in APP_Video_CheckStatus and returns 0. */
int APP_Video_HandleSignalFormatChange(APP_SignalRecord signal);
int APP_Video_HandleSignalStrengthChange(int window, int32_t strength);
int APP_Video_HandleAVDataChange(int window, int video_present, int audio_present);
int APP_Video_HandleVChipBlockChange(int window, int blocked);
int APP_Video_SetChanLockFlag(int window, int locked);
int APP_Video_SetSignalState(int window, int32_t state);
/* Signal format and refresh rate become unknown, so the next report counts as a change; 0. */
int APP_Video_BeforeSetInput(int window);
/* 0 no signal, 1 weak, 3 good, 4 unknown or unsupported format, -1 after a tune until known. */
int APP_Video_GetSignalState(int window, int32_t* state);
int APP_Video_GetSignalStrength(int window, int32_t* strength);
/* The format code and refresh rate last reported (-1 unknown). */
int APP_Video_GetSignalFormat(int window, int32_t* format);
int APP_Video_GetSignalRefreshRate(int window, int32_t* rate);
int APP_Video_GetFreeze(int window, uint8_t* on);
int APP_Video_SetFreeze(int window, uint8_t on);
int APP_Video_GetBlueScreenEnable(uint8_t* on);
/* Always reports 1 (connected); 0. */
int APP_Video_DetectSVideoStatus(int32_t* status);
/* 1 while the rating lock holds the main window, else 0. */
int APP_Video_CheckParentLock(void);
/* Non-zero while the sub window is open. */
int APP_Video_IsSubWinOpen(void);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_VIDEO_H */
