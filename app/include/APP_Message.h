/* On-screen message slots and the mailbox: their start-up. */
#ifndef TVSHELL_APP_MESSAGE_H
#define TVSHELL_APP_MESSAGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Clears the signal error state and the temporary-service list; once at start-up. */
void APP_Msg_Init(void);
/* Restores the mailbox store. */
void APP_Msg_InitMail(void);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_MESSAGE_H */
