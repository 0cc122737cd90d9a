/* Input sources of the windows. */
#ifndef TVSHELL_APP_INPUT_H
#define TVSHELL_APP_INPUT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero when the window shows a digital TV source (terrestrial, BS or CS). */
int APP_Win_IsDTV(int window);
/* Non-zero when the window shows a TV source, analog or digital. */
int APP_Win_IsTV(int window);

/* ---- sources of the TV services (each answers for the main window) */
/* The main window's input source id as the toolkit keeps it (111 analog, 113 terrestrial digital,
 * 154 BS, 155 CS, 301 and above external inputs). */
int APP_Input_GetInputSrcID(int window);
/* Switches the window's source; -1 for 900 and for the source already selected (CS 155 excepted),
 * else tunes the new source's latest (or default) channel and returns 0. */
int APP_Input_SetSource(int window, int source_id);
/* Non-zero on analog TV / terrestrial digital TV (113) / the CS1 path. */
int APP_Win_IsATV(void);
int APP_Win_IsISDB(int window);
int APP_Win_IsCS1TV(void);
/* Non-zero when the window shows a BS or CS source. */
int APP_Win_IsBSCS(int window);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_INPUT_H */
