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

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_BACKGROUND_H */
