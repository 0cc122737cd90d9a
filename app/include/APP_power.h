/* Power-on modes: what woke the set and what the start-up does about it. */
#ifndef TVSHELL_APP_POWER_H
#define TVSHELL_APP_POWER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Asks the microcontroller what woke the set. */
void APP_SYS_InitPowerOnMode(void);
/* Acts on the power-on mode: the last step of the start-up. */
void APP_SYS_CheckPowerOnMode(void);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_POWER_H */
