/* The sound service: the operations the start-up and the settings restore call. */
#ifndef TVSHELL_APP_AUDIO_H
#define TVSHELL_APP_AUDIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int APP_Audio_SetNoVideoMute(int window, int on);
int APP_Audio_GetAVC(int window, int32_t* out);
int APP_Audio_SetAVC(int window, int32_t on);
int APP_Audio_GetSurround(int window, int32_t* out);
int APP_Audio_SetSurround(int window, int32_t mode);
int APP_Audio_GetDTVSPDIFMode(int32_t* out);
int APP_Audio_SetDTVSPDIFMode(int32_t mode);
int APP_Audio_AfterTuneChan(int window);
/* The user mute of the main window: state and switch. */
int APP_Audio_GetUserMute(int window, int32_t* out);
int APP_Audio_SetUserMute(int window, int32_t on);
/* ---- the media player's mute: sets (1) or clears (0) the window's internal (system) mute reason
 * and re-evaluates the combined mute state. */
int APP_Audio_SetInternalMute(int window, int on);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_AUDIO_H */
