/* Input signal formats: the banner's format text and the check of an external input's signal
 * against the signals the set supports. */
#ifndef TVSHELL_APP_SIGNAL_H
#define TVSHELL_APP_SIGNAL_H

#include <stdint.h>

#include "APP_video.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The main window's format text for the channel banner ("1080i", or "1080i@60Hz" on inputs that
 * carry a refresh rate); empty without a good signal or a named format. The text lives in a static
 * buffer until the next call (main thread). */
const char* APP_Signal_GetFormatString(void);

/* 1 when the record's (format, refresh rate) is among the signals the main window's current source
 * supports, or the source has no list; 0 otherwise and for a null record. */
int APP_Signal_CheckSupport(const APP_SignalRecord* signal);

/* The supported-signal search's order: format codes, then refresh rates; 0 equal. 1 for a null
 * argument. */
int SignalCompareRoutine(const APP_SignalRecord* p1, const APP_SignalRecord* p2);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_SIGNAL_H */
