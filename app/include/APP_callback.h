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

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_CALLBACK_H */
