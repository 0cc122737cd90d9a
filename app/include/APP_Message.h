/* On-screen message slots, the signal error code with its counters, the displayed message type and
 * the temporary-service list (APP_Message.cpp); and the mailbox's start-up.
 *
 * Slots 0 to 8, lower indices win: 0 antenna (LNB) power fault, 2 reception error, 5 temporary
 * service, 6 emergency warning, 7 event relay (1, 3, 4 and 8 are not used). Any thread may raise or
 * lower a slot or set the error code; every write is one word. */
#ifndef TVSHELL_APP_MESSAGE_H
#define TVSHELL_APP_MESSAGE_H

#include <stdint.h>

#include "corv_ttk.h"

#ifdef __cplusplus
extern "C" {
#endif

#define APP_MSG_SLOTS 9
#define APP_MSG_SLOT_LNB 0
#define APP_MSG_SLOT_SIGNAL 2
#define APP_MSG_SLOT_TEMP_SERVICE 5
#define APP_MSG_SLOT_EWS 6
#define APP_MSG_SLOT_EVENT_RELAY 7
/* The UI flags of the message screens together. */
#define APP_MSG_UI_FLAGS 0x46C00002u
/* Elements of the temporary-service list. */
#define APP_MSG_TEMP_SERVICES 27

/* Clears the signal error state and the temporary-service list; once at start-up. */
void APP_Msg_Init(void);
/* ---- the mail list (App/APP_Message_mail.cpp, over the mailbox store of APP_config.h). Mails are
 * numbered from 1, oldest first; numbers are taken by their low byte. */
/* Restores the mailbox store (posts 0x200030 when an unread mail is kept). */
void APP_Msg_InitMail(void);
int APP_Msg_GetNumberOfMail(void);
/* " year/month/day  ", the text to 45 bytes in all (whole EUC-JP characters), then "..."; at most
 * 48 bytes and a zero byte, in a buffer of the calling thread overwritten by its next call. Only
 * the date part's zeros for a mail that is not there. */
const char* APP_Msg_GetMailTitle(int number);
/* The mail's text, zero-terminated (empty for a mail that is not there), in a buffer of the calling
 * thread overwritten by its next call. */
const char* APP_Msg_GetMailContent(int number);
/* Reads the flag of mail n (1 read, 0 unread) into *flag (left as it was for a mail that is not
 * there) and returns it; -1 for n below 1 or null. */
int APP_Msg_GetMailReadFlag(int number, uint8_t* flag);
/* Marks mail n read and saves the store; 0, or -1 for a mail that is not there. */
int APP_Msg_SetMailReadFlag(int number);
/* Removes mail n and saves the store; 0. */
int APP_Msg_DelMail(int number);

/* ---- slots */
/* Raise / lower a slot's pending flag: 0, or -1 for a slot outside 0 to 8. */
int APP_Msg_PutMsg(uint32_t slot);
int APP_Msg_ClearMsg(uint32_t slot);
/* 1 raised, 0 lowered, -1 outside 0 to 8. */
int APP_Msg_IsMsgPending(uint32_t slot);
/* A slot's UI flag mask and message type (constants): 0, or -1 for a slot outside 0 to 8 or null. */
int APP_Msg_GetSlotInfo(uint32_t slot, uint32_t* ui_mask, uint32_t* type);
/* Lowers slots 2 to 8 (slot 0 keeps its state), clears the error state, the displayed type and the
 * temporary-service list, then posts 0x20000c; 0. */
int APP_Msg_ClearALLMsg(void);

/* ---- signal error code: 0 none, 2 degraded, 3 reception lost (E202), 4 no programme, 5 no such
 * channel (shown for the E204 duration). 0 lowers slot 2; the callers of 2 to 5 raise it. */
int APP_Msg_SetSigErrorCode(int code);
int APP_Msg_GetSigErrorCode(void);
/* The error code the UI shows: the current one. */
int APP_Msg_GetDispErrorCode(void);
/* Remaining one-second checks before code 5 is cleared; 0. */
int APP_Msg_SetSigE204Duration(int count);

/* The signal error state's counters and flags, as the periodic check reads them. */
typedef struct APP_MsgSigErrorState {
  int32_t error_code;
  int32_t poor_count;
  int32_t degraded_count;
  int32_t good_count;
  int32_t e204_duration;
  uint8_t reception_lost;
  uint8_t error_shown;
} APP_MsgSigErrorState;
/* A copy of the state: 0, or -1 for null. */
int APP_Msg_GetSigErrorState(APP_MsgSigErrorState* out);

/* ---- displayed message type: 0 none, else the type of the slot the UI shows */
int APP_Msg_SetDispMsgsType(int type);
int APP_Msg_GetDispMsgsType(void);
/* The user dismissed the shown message: none of these messages can be dismissed; 0. */
int APP_Msg_UserCancelDispMsg(void);

/* ---- temporary services */
/* Keeps the toolkit's temporary-service record (at most 27 entries are taken); the list becomes
 * valid, also when empty. 0, or -1 for null. */
int APP_Msg_SetTempServiceInfo(const AribPatSpecial* info);
/* Writes the channel number of each element into channels (27 at most): the count, or 0 when the
 * list is not valid or empty, or channels is null. */
int APP_Msg_GetTempServiceChList(uint16_t* channels);
/* Writes the first element into the record (number, service id, service type); 1, or -1 for null. */
int APP_Msg_GetTempServiceSelectedChInfo(TTK_ChanStruct* channel);
/* Lowers slot 5; 0. */
int APP_Msg_CancelTempServiceMsg(void);

/* ---- the periodic reception and message check, on the background thread every pass (200 ms) */
/* Runs the two steps below, in this order. */
void APP_Msg_BG_CheckDTVMsg(void);
/* Every fifth call (once a second): judges the current digital channel's bit error rate, sets or
 * clears the reception error (codes 2 and 3, slot 2), switches quality where the channel offers
 * another, counts down code 5 and posts 0x20001a when reception recovers. */
void APP_Msg_BG_CheckDTVSigErrorStatus(void);
/* Every call: picks the lowest raised slot and, once it has settled and the UI is free, posts
 * 0x20000c / 0x20000b with its type as the displayed type; clears a shown screen when none is
 * raised. */
void APP_Msg_BG_CheckDTVDispMsg(void);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_MESSAGE_H */
