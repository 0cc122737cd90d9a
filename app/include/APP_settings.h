/* System settings the start-up applies: postal code, antenna power, key flow, notifications. */
#ifndef TVSHELL_APP_SETTINGS_H
#define TVSHELL_APP_SETTINGS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int APP_SYS_SetZipCode(const char* code);
int APP_SYS_SetBSCSPower(int32_t setting);
int APP_SYS_SetBMLkeyMap(void);
int APP_SYS_SetKeyToBML(void);
/* Posts a notification code to the main loop's UI event queue; any thread. */
int APP_SYS_SendNotify(uint32_t code);
/* True when any bit of the mask is set in the application's UI flag word. */
int APP_SYS_UI_Flag_Exist(unsigned int mask);
/* Counts failed default-channel checks of a digital source and reports when none has services. */
void APP_SYS_CheckDTVSourceInitStatus(void);

/* ---- parental lock and settings wrappers (App/APP_system_settings.cpp) */
/* The user PIN (4 characters copied, no terminator); the store's result. */
int APP_SYS_GetPWD(char* pin);
/* An empty PIN switches the protection off, any other on; then the PIN is stored. */
int APP_SYS_SetPWD(const char* pin);
/* 1 when the PIN is the user PIN or the master PIN (the protection is then lifted), else 0. */
int APP_SYS_CheckPWD(const char* pin);
/* The master PIN's 4 characters (no terminator); 0, or -1 for null. */
int APP_SYS_GetSuperPWD(char* pin);
int APP_SYS_ActiveProtect(int on);
/* The UI's rating: the age limit minus 3 (0 for no limit). */
int APP_SYS_GetParentControl(void);
/* A negative rating stores age 21, 19 or more stores 0 (no limit), 0 stores 0, else rating + 3. */
int APP_SYS_SetParentControl(int limit);
int APP_SYS_SaveCurEventParentCtl(int rating);
int APP_SYS_GetCurEventParentCtl(void);
int APP_SYS_GetOSDLanguage(int32_t* language);
int APP_SYS_SetOSDLanguage(int language);
int APP_SYS_GetOSDTransparency(int32_t* mode);
int APP_SYS_SetOSDTransparency(int32_t mode);
int APP_SYS_GetBSCSPower(int32_t* on);
int APP_SYS_SetRainBroadcast(uint8_t on);
int APP_SYS_GetPowerConsumption(void);
int APP_SYS_SetPowerConsumption(int setting);
int APP_SYS_GetRepackChannelStatus(int32_t* status);
int APP_SYS_SetRepackChannelStatus(int status);
/* The current channel's service type (2 or 192, else 1); -1 without a digital current channel. */
int APP_SYS_GetDigitalServiceType(int32_t* type);
/* 1 tunes the latest video channel, 192 the latest data channel (each then stored); else 1. */
int APP_SYS_SetDigitalServiceType(int type);
int APP_SYS_IsBMLFullScreen(void);
/* 1 when the browser's network layer reports eth0 connected. */
int APP_SYS_Ethtest(void);
/* The network menu's settings: the user store's network block (APP_config.h), in the menu's
 * forms. The address lists are the menu's 12 bytes (address, mask, gateway): never more is read
 * or written; a list set has the store's fourth word 0. Null pointers give -1. */
/* The IP type: 1 automatic (DHCP), 0 fixed. */
int APP_SYS_GetIPEthType(void);
/* Types other than 0 and 1 become 0; the store's result. */
int APP_SYS_SetIPEthType(int32_t type);
int APP_SYS_GetDNSType(int32_t* type);
int APP_SYS_SetDNSType(int32_t type);
/* The address in use (12 bytes written; under DHCP with no link only the first 4). */
int APP_SYS_GetIPlist(uint8_t* list);
/* The user's fixed address (12 bytes read); 0 (the store refuses it under DHCP). */
int APP_SYS_SetIPlist(const uint8_t* list);
/* The name servers in use (8 bytes). */
int APP_SYS_GetDNSIP(uint8_t* dns);
/* The user's name servers (8 bytes); 0 (the store refuses them with automatic name servers). */
int APP_SYS_SetDNSIP(const uint8_t* dns);
/* The communication items 0, 1, 2 and the telephone items 4, 5 of the user store. */
int APP_SYS_SetCommSetting(int32_t item, int32_t value);
int APP_SYS_SetCommPhoneSetting(int32_t item, int32_t value);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_SETTINGS_H */
