/* The firmware-update store and the update images the start-up looks for. */
#ifndef TVSHELL_APP_BURNER_H
#define TVSHELL_APP_BURNER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Restores the firmware-update store (its defaults when that fails). */
int APP_Burner_Init(void);
/* Looks for a microcontroller image to apply (the start-up's microcontroller phase). */
int APP_Burner_CheckMCUImageUpdate(void);
/* Looks for a kernel image to burn (after the microcontroller phase). */
int APP_Burner_CheckKernalImageUpdate(void);

/* Non-zero when the microcontroller's firmware was updated since the program started. */
int APP_Burner_MCUIsUpdated(void);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_BURNER_H */
