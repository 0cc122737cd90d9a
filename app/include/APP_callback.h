/* The application's handlers of the toolkit's reports. */
#ifndef TVSHELL_APP_CALLBACK_H
#define TVSHELL_APP_CALLBACK_H

#include <stdint.h>
#include "corv_ttk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The one UI callback the toolkit raises its reports through; any thread. */
void APP_SYS_CallbackFunction(uint32_t reason, TTK_UIParam* param);
/* The data-broadcast reception indicator; only the low 8 bits of on count. */
uint32_t APP_BMLDataReceiveLogoHandler(uint32_t standard_definition, uint8_t on);
/* Puts the notice mail of a kind into the mailbox (0 receiver software updated, 1 terrestrial
 * channels will change, 2 BS logos, 3 CS logos) and posts 0x200030 when it was stored: 0, or -1
 * for another kind (nothing stored) or a mailbox that did not store it. Any thread. */
int APP_Arib_DownMailNotify(int kind);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_CALLBACK_H */
