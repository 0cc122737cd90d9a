/* Input sources of the windows. */
#ifndef TVSHELL_APP_INPUT_H
#define TVSHELL_APP_INPUT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The input source id of the window. */
int APP_Input_GetInputSrcID(int window);

/* Non-zero when the window shows a digital TV source (terrestrial, BS or CS). */
int APP_Win_IsDTV(int window);
/* Non-zero when the window shows a TV source, analog or digital. */
int APP_Win_IsTV(int window);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_INPUT_H */
