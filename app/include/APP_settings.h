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

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_SETTINGS_H */
