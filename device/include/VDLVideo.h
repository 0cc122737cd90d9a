/*
 * The picture side of the display layer: the video module (display start-up, signal polls and the
 * settings a signal change re-applies), screen modes (PC geometry), picture modes, value ranges
 * (menu 0-100 to register values), white balance, video misc (aspect, noise reduction, black level,
 * colour temperature) and the video extension. Reached through VDLVideo and the sub-tables
 * VDLVideoSM, VDLVideoPM, VDLVideoMinMax, VDLVideoWB, VDLVideoMisc and VDLVideoExt; the functions
 * are also exported by name for the application and the tests.
 *
 * Video groups: 0 AV, 1 analog tuner, 2 digital, 3 PC, 4 component, 5 HDMI; -1 no valid input
 * (functions that need a group answer 1), 7 the sub window without input (they do nothing, 0).
 */
#ifndef TV_VDL_VIDEO_H
#define TV_VDL_VIDEO_H

#include <stdint.h>

#include "VDL.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ video module */

/* What Disp_GetSignalInfo reports. */
typedef struct VDLSignalInfo {
  uint32_t Code;        /* signal code: 1 digital without video, 2 none, 101-129 digital, 201-215, 301-329 */
  uint16_t Width;
  uint16_t Height;
  uint16_t FrameRate;   /* Hz */
  uint16_t Progressive; /* 1 progressive */
} VDLSignalInfo;

extern int gSockfd; /* the display client handle every call passes (the client ignores it) */

/* Whether the data-broadcast browser's video may show: the host's Corv_BML_CheckBMLStatus (non-zero
 * unless the video status it last reported is 1 or 4; that status into *status). The program that
 * runs data broadcasting installs it; without one the browser has reported nothing (status 0) and
 * the video may show. Null goes back to none. */
typedef int (*VDLBMLStatusQuery)(uint8_t* status);
void VDL_SetBMLStatusQuery(VDLBMLStatusQuery query);

VDL_RESULT Disp_Init(const uint32_t* panel);
void VDLVideo_Wait_init_thread_finish(void);
VDL_RESULT Disp_GetSignalInfo(uint32_t window, VDLSignalInfo* info, uint32_t* aspect);
VDL_RESULT Disp_ApplySetting(uint32_t window);
VDL_RESULT Disp_SetInput(uint32_t window, uint32_t device, uint32_t channel);
VDL_RESULT Disp_SetPictureMode(uint32_t window, uint32_t mode);
VDL_RESULT Disp_GetPictureMode(uint32_t window, uint32_t* mode);
VDL_RESULT Disp_SetColorTemp(uint32_t window, uint32_t value);
VDL_RESULT Disp_GetColorTemp(uint32_t window, uint32_t* value);
VDL_RESULT Disp_SetWinOnOff(uint32_t window, uint32_t on);
/* The device's signal id as a signal code (2 for an id the table lacks). */
uint32_t Disp_SignalCode(uint8_t id);

/* ------------------------------------------------------------------ value ranges */

/* Items of a range: contrast, brightness, saturation, hue, sharpness, backlight. */
enum { VDL_RANGE_CONTRAST, VDL_RANGE_BRIGHTNESS, VDL_RANGE_SATURATION, VDL_RANGE_HUE, VDL_RANGE_SHARPNESS,
       VDL_RANGE_BACKLIGHT, VDL_RANGE_ITEMS };

VDL_RESULT VideoMinMax_Init(const uint32_t* panel);
VDL_RESULT VideoMinMax_SetDefault(uint32_t mode, uint32_t spare1, uint32_t spare2);
VDL_RESULT VideoMinMax_GetRange(uint32_t item, int32_t group, int32_t* values);
VDL_RESULT VideoMinMax_SetRange(uint32_t item, int32_t group, const int32_t* values);
/* Menu 0-100 to the register value of the window's range (low 16 bits), and back. */
uint16_t VideoMinMax_MenuToReg(uint32_t item, uint32_t window, uint32_t menu);
uint16_t VideoMinMax_RegToMenu(uint32_t item, uint32_t window, uint32_t reg);
VDL_RESULT VideoMinMax_SelectRange(uint32_t window);
VDL_RESULT VideoMinMax_SetPanel(uint32_t panel);
VDL_RESULT GetPanelTypeID(void);

/* ------------------------------------------------------------------ picture modes */

VDL_RESULT PM_Init(void);
VDL_RESULT PM_SetDefault(uint32_t mode, uint32_t spare1, uint32_t spare2);
VDL_RESULT PM_SetContrast(uint32_t window, uint32_t value);
VDL_RESULT PM_GetContrast(uint32_t window, uint32_t* value);
VDL_RESULT PM_SetBrightness(uint32_t window, uint32_t value);
VDL_RESULT PM_GetBrightness(uint32_t window, uint32_t* value);
VDL_RESULT PM_SetSaturation(uint32_t window, uint32_t value);
VDL_RESULT PM_GetSaturation(uint32_t window, uint32_t* value);
VDL_RESULT PM_SetHue(uint32_t window, uint32_t value);
VDL_RESULT PM_GetHue(uint32_t window, uint32_t* value);
VDL_RESULT PM_SetSharpness(uint32_t window, uint32_t value);
VDL_RESULT PM_GetSharpness(uint32_t window, uint32_t* value);
VDL_RESULT PM_SetPictureMode(uint32_t window, uint32_t mode);
VDL_RESULT PM_GetPictureMode(uint32_t window, uint32_t* mode);
VDL_RESULT PM_SetMenuData(uint32_t window, uint32_t group, uint32_t unused, uint32_t mode, const uint16_t* values);
VDL_RESULT PM_GetMenuData(uint32_t window, uint32_t group, uint32_t unused, uint32_t mode, uint16_t* values);
VDL_RESULT PM_SetRegData(uint32_t window, uint32_t group, uint32_t unused, uint32_t mode, const uint16_t* values);
VDL_RESULT PM_GetRegData(uint32_t window, uint32_t group, uint32_t unused, uint32_t mode, uint16_t* values);
VDL_RESULT PM_SetPictureCommand(uint32_t window, uint32_t command, uint32_t value);
VDL_RESULT PM_GetPictureCommand(uint32_t window, uint32_t command, uint32_t* value);
VDL_RESULT PM_SetSourceEffect(uint32_t window, uint32_t mode);
VDL_RESULT PM_GetSourceEffect(uint32_t window, uint32_t* mode);
VDL_RESULT PM_ResetCustomData(uint32_t window);
VDL_RESULT PM_Apply(uint32_t window);

/* ------------------------------------------------------------------ screen modes (PC geometry) */

int32_t SM_GetCurGrpID(void);
VDL_RESULT SM_SetDefault(uint32_t mode, uint32_t spare1, uint32_t spare2);
VDL_RESULT SM_SetScreen(uint32_t command, uint32_t value);
VDL_RESULT SM_GetScreen(uint32_t command, uint32_t* value);
VDL_RESULT SM_Update(void);

/* ------------------------------------------------------------------ white balance */

VDL_RESULT WB_Init(const uint32_t* panel);
VDL_RESULT WB_SetDefault(uint32_t mode, uint32_t spare1, uint32_t spare2);
/* Fields: 0-2 R, G, B gain, 3-5 R, G, B offset. */
VDL_RESULT WB_SetValue(uint32_t field, int32_t value);
VDL_RESULT WB_GetValue(uint32_t field, int32_t* value);
VDL_RESULT WB_Select(uint32_t colour_temp);
VDL_RESULT WB_SetPanel(uint32_t panel);
VDL_RESULT WB_ValueMapping(void);

/* ------------------------------------------------------------------ video misc */

VDL_RESULT VideoMisc_Init(void);
VDL_RESULT VideoMisc_SetDefault(uint32_t mode, uint32_t spare1, uint32_t spare2);
VDL_RESULT VideoMisc_SetBlackLevel(uint32_t level);
VDL_RESULT VideoMisc_GetBlackLevel(uint32_t* level);
VDL_RESULT VideoMisc_SetNoiseReduction(uint32_t window, uint32_t level);
VDL_RESULT VideoMisc_GetNoiseReduction(uint32_t window, uint32_t* level);
VDL_RESULT VideoMisc_SetAspectRatio(uint32_t window, uint32_t ratio);
VDL_RESULT VideoMisc_GetAspectRatio(uint32_t window, uint32_t* ratio);
VDL_RESULT VideoMisc_GetRealAspectRatio(uint32_t window, uint32_t* ratio);
VDL_RESULT VideoMisc_SetRFInputer(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
VDL_RESULT VideoMisc_SetColorTemp(uint32_t value);
VDL_RESULT VideoMisc_GetColorTemp(uint32_t* value);
VDL_RESULT VideoMisc_Apply(uint32_t window);
VDL_RESULT VideoMisc_Get4B3Mode(uint8_t* on);
VDL_RESULT VideoMisc_SetSaveEnergy(uint32_t on);
int VideoMisc_Is4B3Mode(uint32_t code);

/* ------------------------------------------------------------------ video extension */

/* The ADC calibration in use. */
typedef struct VDLCalib {
  uint8_t RGain, GGain, BGain;
  uint16_t ROffset, GOffset, BOffset;
} VDLCalib;

VDL_RESULT VideoExt_Init(void);
VDL_RESULT VideoExt_SetScreenColor(uint32_t color);
VDL_RESULT VideoExt_SetNoSignalScreen(uint32_t on);
VDL_RESULT VideoExt_SetWindowColor(uint32_t window, uint32_t color);
VDL_RESULT VideoExt_GetWindowColor(uint32_t window, uint32_t* color);
VDL_RESULT VideoExt_GetHDMIAudioMode(uint8_t* mode);
VDL_RESULT VideoExt_GetHDMIMode(uint8_t* mode);
VDL_RESULT VideoExt_SyncLockEnable(uint32_t on);
VDL_RESULT VideoExt_SetDemoMode(uint32_t item, uint32_t on);
VDL_RESULT VideoExt_SetScalerMode(uint32_t mode);
VDL_RESULT VideoExt_SetDisplayEnable(uint32_t decoder, uint32_t on);
/* format: the A/V core's 92-byte decoded-format record. */
VDL_RESULT VideoExt_SetDTVMode(uint32_t decoder, const void* format);
VDL_RESULT VideoExt_GetDTVMode(uint8_t* decoding, void* format);
VDL_RESULT VideoExt_GetDispInfoUpdate(uint32_t* out);
VDL_RESULT VideoExt_GetParvoSync(uint8_t* sync);
VDL_RESULT VideoExt_GetLockState(uint32_t* state);
VDL_RESULT VideoExt_SetSpread(uint32_t on, uint32_t level);
VDL_RESULT VideoExt_CalibTune(void);
VDL_RESULT VideoExt_GetADCCalib(VDLCalib* out);
VDL_RESULT VideoExt_SetADCCalib(const VDLCalib* values);
VDL_RESULT VideoExt_GetDefaultCalib(uint32_t type, VDLCalib* out);
VDL_RESULT VideoExt_ApplyCalib(void);
VDL_RESULT VideoExt_GetVEXOADCValue(uint32_t mode, uint32_t* out);
uint32_t DSub_AspectDetect(uint32_t mode);

/* Picture wrappers for the application: each loads pVDL and calls one Video slot. */
VDL_RESULT VDL_Ext_Disp_SetDisplayMode(uint32_t window, uint32_t mode);
VDL_RESULT VDL_Ext_Disp_GetDisplayMode(uint32_t window, uint32_t* mode);
VDL_RESULT VDL_Ext_Disp_SetContrast(uint32_t window, uint32_t value);
VDL_RESULT VDL_Ext_Disp_GetContrast(uint32_t window, uint32_t* value);
VDL_RESULT VDL_Ext_Disp_SetBrightness(uint32_t window, uint32_t value);
VDL_RESULT VDL_Ext_Disp_GetBrightness(uint32_t window, uint32_t* value);
VDL_RESULT VDL_Ext_Disp_SetSharpness(uint32_t window, uint32_t value);
VDL_RESULT VDL_Ext_Disp_GetSharpness(uint32_t window, uint32_t* value);
VDL_RESULT VDL_Ext_Disp_SetHue(uint32_t window, uint32_t value);
VDL_RESULT VDL_Ext_Disp_GetHue(uint32_t window, uint32_t* value);
VDL_RESULT VDL_Ext_Disp_SetSaturation(uint32_t window, uint32_t value);
VDL_RESULT VDL_Ext_Disp_GetSaturation(uint32_t window, uint32_t* value);
VDL_RESULT VDL_Ext_Disp_SetColorTemp(uint32_t value);
VDL_RESULT VDL_Ext_Disp_GetColorTemp(uint32_t* value);
VDL_RESULT VDL_Ext_Disp_SetHSize(uint32_t value);
VDL_RESULT VDL_Ext_Disp_SetHPosition(uint32_t value);
VDL_RESULT VDL_Ext_Disp_SetVSize(uint32_t value);
VDL_RESULT VDL_Ext_Disp_SetVPosition(uint32_t value);
VDL_RESULT VDL_Ext_Disp_SetPhase(uint32_t value);
VDL_RESULT VDL_Ext_Disp_SetVGAClock(uint32_t value);
VDL_RESULT VDL_Ext_Disp_SetVGADefault(void);
VDL_RESULT VDL_Ext_Disp_GetHSize(uint32_t* value);
VDL_RESULT VDL_Ext_Disp_GetHPosition(uint32_t* value);
VDL_RESULT VDL_Ext_Disp_GetVSize(uint32_t* value);
VDL_RESULT VDL_Ext_Disp_GetVPosition(uint32_t* value);
VDL_RESULT VDL_Ext_Disp_GetPhase(uint32_t* value);
VDL_RESULT VDL_Ext_Disp_GetVGAClock(uint32_t* value);
VDL_RESULT VDL_Ext_Disp_SetPictureMode(uint32_t window, uint32_t mode);
VDL_RESULT VDL_Ext_Disp_GetPictureMode(uint32_t window, uint32_t* mode);
VDL_RESULT VDL_Ext_Disp_SetScreenColor(uint32_t color);
VDL_RESULT VDL_Ext_Disp_GetVideoFormat(uint32_t window, uint32_t* format);
VDL_RESULT VDL_Ext_Disp_SetVideoFreeze(uint32_t window, uint32_t freeze);

/* ---- image mode of a window (the picture viewer): each calls one Video slot, which the display
 * client passes on to libpanelhost's image mode (VexoGetBufferAddr, VexoSetImageMode,
 * VexoShowImage, VexoClearImageMode).
 * GetBufferAddr: the physical (chip) address of the window's video capture buffer, a YUV 4:2:2
 * frame buffer of the display side sized for a full frame of the panel. The slot takes (window,
 * word, address out); `size` goes in as that word, which the client ignores: the caller asks for
 * line length x height bytes of a panel-sized frame, which the buffer holds. *second, when given,
 * is set to 0. VDL_OK with the address, VDL_FAILED when the display side has no buffer (address
 * 0), VDL_NULL_POINTER without `address`.
 * SetImageMode: (window, width, height, line length in bytes; each to its low 16 bits) still-image
 * mode with a YUV 4:2:2 frame of that geometry. ShowImage: shows the frame at a physical address.
 * ClearImageMode: the live picture again. */
VDL_RESULT VDL_Ext_Disp_GetBufferAddr(uint32_t window, uint32_t size, uint32_t* address, uint32_t* second);
VDL_RESULT VDL_Ext_Disp_SetImageMode(uint32_t window, uint32_t width, uint32_t height, uint32_t pitch);
VDL_RESULT VDL_Ext_Disp_ShowImage(uint32_t window, uint32_t address);
VDL_RESULT VDL_Ext_Disp_ClearImageMode(uint32_t window);

#ifdef __cplusplus
}
#endif

#endif /* TV_VDL_VIDEO_H */
