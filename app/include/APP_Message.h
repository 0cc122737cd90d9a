/* On-screen message slots and the mailbox: their start-up. */
#ifndef TVSHELL_APP_MESSAGE_H
#define TVSHELL_APP_MESSAGE_H

#include <stdint.h>

#include "corv_ttk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Clears the signal error state and the temporary-service list; once at start-up. */
void APP_Msg_Init(void);
/* Restores the mailbox store. */
void APP_Msg_InitMail(void);

/* ---- messages the TV services raise */
/* Clears every on-screen message slot and stored message text, then posts 0x20000c; 0. */
int APP_Msg_ClearALLMsg(void);
/* The signal message: 0 clears it, 3 is error E202, 5 starts showing E204 for its display time. */
int APP_Msg_SetSigErrorCode(int code);
/* Marks the message of a slot pending (2 signal error, 6 emergency warning prompt, 7 event relay
 * prompt); non-zero when messages of that kind are not allowed now. */
int APP_Msg_PutMsg(uint32_t slot);
/* Overwrites the channel fields of the record with those of the temporary service chosen in the
 * temporary-service message; 1, or -1 for null. */
int APP_Msg_GetTempServiceSelectedChInfo(TTK_ChanStruct* channel);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_MESSAGE_H */
