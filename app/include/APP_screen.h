/* The cover colour and the still image of a window. */
#ifndef TVSHELL_APP_SCREEN_H
#define TVSHELL_APP_SCREEN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define APP_SCREEN_COVER_NONE 0u
#define APP_SCREEN_COVER_BLACK 0xff000000u
#define APP_SCREEN_COVER_BLUE 0xff0000ffu

/* Still-image types (the background thread's record uses the same numbers; 3, the locked channel,
 * has no picture of its own). */
#define _STILL_IMAGE_NONE_ 0
#define _STILL_IMAGE_BLOCKED_ 1
#define _STILL_IMAGE_CHANLOCK_ 3
#define _STILL_IMAGE_NOCHANNEL_ 4
#define _STILL_IMAGE_RADIO_ 5

/* A still picture: 680 x 384 pixels of 2 bytes, line length 1360 bytes, 522,240 bytes a frame;
 * its file holds every 32-bit word of the frame byte-swapped. */
#define APP_STILL_IMAGE_WIDTH 680u
#define APP_STILL_IMAGE_HEIGHT 384u
#define APP_STILL_IMAGE_PITCH 1360u
#define APP_STILL_IMAGE_BYTES (APP_STILL_IMAGE_PITCH * APP_STILL_IMAGE_HEIGHT)

/* ---- covers */
/* Sets the window's cover colour through the display layer and remembers it; nothing when it is
 * unchanged; 0 or the display layer's error. */
int APP_Screen_ShowColorCover(int window, uint32_t colour);
/* Sets the window's colour through the toolkit without remembering it; 0 or -1. */
int APP_Screen_SetScreenCoverColor(int window, uint32_t colour);
int APP_Screen_ShowBlackCover(int window);
int APP_Screen_ShowBlueCover(int window);
int APP_Screen_RemoveBlackCover(int window);
/* 1 while the black (blue) cover is on; IsCoverClear: 1 when neither cover nor a still is shown. */
int APP_Screen_IsBlackCoverOn(int window);
int APP_Screen_IsBlueCoverOn(int window);
int APP_Screen_IsCoverClear(int window);
/* The display's background colour for the factory aging test; 0. */
int APP_Screen_SetAgingColor(uint32_t colour);
/* A black cover for a while: shows it when the window is clear, and the end removes it only when
 * the start put it there. */
int APP_Screen_TempCoverStart(int window);
int APP_Screen_TempCoverEnd(int window);

/* ---- still pictures */
/* Shows the still image of a type on the window (loading its pictures when the type is new); 0. */
int APP_Screen_ShowStillImage(int window, int type);
int APP_Screen_ShowNoChannelStillImage(int window);
int APP_Screen_ShowRadioStillImage(int window);
int APP_Screen_ShowBlockedStillImage(int window);
int APP_Screen_GetCurStillImageType(int window);
int APP_Screen_IsBlockedStillImage(int window);
int APP_Screen_IsRadioStillImage(int window);
int APP_Screen_IsNoChannelStillImage(int window);
int APP_Screen_IsStillImageActive(int window);
/* The live picture again; nothing without a still image. 0. */
int APP_Screen_ClearStillImage(int window);
/* Shows the other picture of the pair once the swap time (10 s after the last) is due. 0. */
int APP_Screen_SwapStillImage(int window);
/* Loads a picture file into the frame buffer at a physical address, each 32-bit word swapped back;
 * a file larger than one frame is refused. 0 or -1. */
int APP_LoadStillImageFromFile(uint32_t phys_addr, const char* path);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_SCREEN_H */
