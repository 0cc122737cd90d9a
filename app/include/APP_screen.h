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

/* Sets the window's cover colour through the display layer and remembers it; nothing when it is
 * unchanged; 0 or the display layer's error. */
int APP_Screen_ShowColorCover(int window, uint32_t colour);

/* ---- the media mode's still image: shows the still image of a type on the window (0 removes it). */
int APP_Screen_ShowStillImage(int window, int type);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_SCREEN_H */
