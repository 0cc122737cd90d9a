/* The user settings store: the fields the start-up re-applies. */
#ifndef TVSHELL_APP_CONFIG_H
#define TVSHELL_APP_CONFIG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Restores the user settings store (its defaults when it is missing or refused). */
void APP_CFG_Init(void);
/* The 8-byte postal-code field itself (7 characters and a terminator). */
char* APP_CFG_GetZipCode(void);
int APP_CFG_GetNoiseReduction(int32_t* out);
int APP_CFG_GetDCI(int32_t* out);
int APP_CFG_GetCinemaMode(int32_t* out);
int APP_CFG_GetDynamicBacklight(int32_t* out);
int APP_CFG_GetBSCSPower(int32_t* out);
int APP_CFG_GetDTVSPDIFOutMode(int32_t* out);
/* Asks the link monitor to apply the stored network interface settings again. */
void APP_CFG_ResetEth(void);
/* The dial-up settings' start-up (the application keeps none of its own). */
int APP_ModemInfoInit(void);
/* Restores the CS bulletin-board store. */
int CSBoard_CFG_Init(void);
/* Returns the user menu settings to their defaults. */
int APP_CFG_UserMenuRestoreDefaultInfo(void);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_CONFIG_H */
