/* The set's own information: the network interface's hardware address; the CS bulletin-board
 * messages for the UI (App/APP_Information.cpp). */
#ifndef TVSHELL_APP_INFORMATION_H
#define TVSHELL_APP_INFORMATION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the hardware address of "eth0" and logs it. */
void APP_SYS_GetMACInfo(void);

/* ---- CS bulletin boards (CS1: original network 6, CS2: 7); messages numbered from 1, oldest first */
int APP_CSBoard_GetNumberOfCS1BoardMessage(void);
int APP_CSBoard_GetNumberOfCS2BoardMessage(void);
/* Message n's title or text in EUC-JP into text, which holds *length bytes (at least 1). 0 with
 * *length the converted length when it fits; a longer text is cut at a whole character within
 * *length - 1 bytes and zero-terminated, *length unchanged. -1 for null pointers, or with *length
 * 0 for a message that is not there. */
int APP_CSBoard_GetCS1BoardInfoTitleByIndex(int number, char* text, int* length);
int APP_CSBoard_GetCS1BoardInfoContentByIndex(int number, char* text, int* length);
int APP_CSBoard_GetCS2BoardInfoTitleByIndex(int number, char* text, int* length);
int APP_CSBoard_GetCS2BoardInfoContentByIndex(int number, char* text, int* length);
/* Removes message n and saves the store; -1 when there is no message n. */
int APP_CSBoard_DelCS1BoardInfoByIndex(int number);
int APP_CSBoard_DelCS2BoardInfoByIndex(int number);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_INFORMATION_H */
