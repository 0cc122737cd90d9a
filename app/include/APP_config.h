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

/* ---- channel settings: one-touch key maps, last source, service type */
/* Writes the settings store (/etc/arib/APPInfo) when it differs from the stored copy; 0. */
int APP_CFG_SaveInfo(void);
/* The one-touch key tables inside the settings record: 13 entries each, indexed by key 1 to 12
 * (entry 0 unused). The record holds the ten tables back to back in this order: ISDB-T KeyMap, BS
 * KeyMap, ISDB-T ValidKeyMap, BS ValidKeyMap, CS1 KeyMap, CS1 ValidKeyMap, CS2 KeyMap, CS2
 * ValidKeyMap, analog KeyMap, analog ValidKeyMap. */
#define APP_CFG_KEYMAP_ENTRIES 13
uint32_t* APP_CFG_GetISDBTDirectKeyMapPointer(void);
uint32_t* APP_CFG_GetValidISDBTDirectKeyMapPointer(void);
uint32_t* APP_CFG_GetBSDirectKeyMapPointer(void);
uint32_t* APP_CFG_GetValidBSDirectKeyMapPointer(void);
uint32_t* APP_CFG_GetCS1DirectKeyMapPointer(void);
uint32_t* APP_CFG_GetValidCS1DirectKeyMapPointer(void);
uint32_t* APP_CFG_GetCS2DirectKeyMapPointer(void);
uint32_t* APP_CFG_GetValidCS2DirectKeyMapPointer(void);
uint32_t* APP_CFG_GetATVDirectKeyMapPointer(void);
uint32_t* APP_CFG_GetValidATVDirectKeyMapPointer(void);
/* Rebuilds the terrestrial key map for keys 1 to 12 from the channel table; 0. */
int APP_CFG_ResetISDBTDirectKeyMap(void);
/* Reset the BS, CS1 and CS2 key maps and their valid tables to fixed default channel numbers; 0. */
int APP_CFG_ResetBSDirectKeyMap(void);
int APP_CFG_ResetCS1DirectKeyMap(void);
int APP_CFG_ResetCS2DirectKeyMap(void);
/* The last used tuner source id; 0, or -1 for null. */
int APP_CFG_GetLastTVSource(int32_t* out);
/* Stores the preferred digital service type and saves the settings when it changed; 0. */
int APP_CFG_SetDigitalServiceType(uint32_t type);

/* ---- caption settings: decoder switch (1 on, 0 off) and language position of captions (CC) and
 * superimposed text (SD); each set saves the store when the value changed and returns 0. */
uint8_t APP_CFG_GetCCSetting(void);
uint8_t APP_CFG_GetSDSetting(void);
uint32_t APP_CFG_GetCCLanguage(void);
uint32_t APP_CFG_GetSDLanguage(void);
int APP_CFG_SetCCSetting(uint8_t on);
int APP_CFG_SetSDSetting(uint8_t on);
int APP_CFG_SetCCLanguage(uint32_t language);
int APP_CFG_SetSDLanguage(uint32_t language);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_CONFIG_H */
