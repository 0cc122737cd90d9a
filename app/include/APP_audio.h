/* The sound service: the mute reasons and the mute state of the four outputs (0 speaker,
 * 1 headphone, 2 AV output, 3 S/PDIF), the stepped levels, surround, automatic volume, sound mode,
 * S/PDIF mode and beeper, and the sound modes of a broadcast (the audio streams and dual-mono modes
 * of a digital service, the EIAJ modes of an analog channel) with their labels.
 *
 * Any thread may call it (the UI on the main thread; the background thread detects, follows the
 * headphone and mutes while there is no picture). Getters return 0, or -1 after the assertion line
 * for a null pointer. Labels are null when there is nothing to show; a digital label stays valid
 * until the next digital detection or selection. */
#ifndef TVSHELL_APP_AUDIO_H
#define TVSHELL_APP_AUDIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- mute reasons: each setter stores its flag and re-evaluates the outputs (window 0's reasons
 * count; window 1's are kept). */
int APP_Audio_SetNoVideoMute(int window, int on);
/* The user mute of the main window: state and switch (the switch sets the headphone user mute too). */
int APP_Audio_GetUserMute(int window, int32_t* out);
int APP_Audio_SetUserMute(int window, int32_t on);
/* ---- the media player's mute: sets (1) or clears (0) the window's internal (system) mute reason
 * and re-evaluates the combined mute state. */
int APP_Audio_SetInternalMute(int window, int on);
int APP_Audio_SetHeadPhoneUserMute(uint8_t on);
int APP_Audio_GetHeadPhoneUserMute(uint8_t* on);
/* A plugged headphone mutes the speaker only. */
int APP_Audio_SetHeadPhoneDetectMute(uint8_t on);
int APP_Audio_SetSpeakerOutLock(uint8_t on);
int APP_Audio_SetSPDIFMute(uint8_t on);
/* Brings the four outputs' mutes in line with the reasons (each change of an output waits 200 ms
 * on the platform clock before its line-mute GPIO for the speaker and the headphone). 0. */
int APP_Audio_CheckMuteState(void);
/* The headphone-detect input: *out = 1 when plugged. */
int APP_GetHeadPhoneStauts(int32_t* in);

/* ---- stepped levels, 0 to 100: step 0 reads the level from the display layer, any other step
 * adds to it (clamped) and applies it; the level is then written to *out. The volumes allow a
 * null out pointer; the others refuse it (-1, nothing done). */
int APP_Audio_AdjustVolume(int window, int32_t step, int32_t* out);
int APP_Audio_AdjustHpVolume(int window, int32_t step, int32_t* out);
int APP_Audio_AdjustBalance(int window, int32_t step, int32_t* out);
int APP_Audio_AdjustHPBalance(int window, int32_t step, int32_t* out);
int APP_Audio_AdjustTreble(int window, int32_t step, int32_t* out);
int APP_Audio_AdjustTruBass(int window, int32_t step, int32_t* out);
/* An equalizer band of a sound mode: step 0 reads, 2 writes *value, 3 writes *value for `mode`,
 * others add. The display layer has no handler for this parameter: -1. */
int APP_Audio_AdjustEqualizerData(int32_t mode, int32_t band, int32_t step, int32_t* value);

/* ---- other settings (the sound processor has one setting: the window selects nothing) */
int APP_Audio_GetAVC(int window, int32_t* out);
int APP_Audio_SetAVC(int window, int32_t on);
int APP_Audio_GetSurround(int window, int32_t* out);
/* Also re-applies the speaker and headphone volumes. */
int APP_Audio_SetSurround(int window, int32_t mode);
/* The sound (equalizer) mode of the speaker; -1 on a display-layer error. */
int APP_Audio_GetAudioMode(int32_t* mode);
int APP_Audio_SetAudioMode(int32_t mode);
/* The toolkit's digital audio output mode (0 PCM, 2 off, 3 automatic), kept in the user settings;
 * -1 when the toolkit refused. */
int APP_Audio_GetDTVSPDIFMode(int32_t* out);
int APP_Audio_SetDTVSPDIFMode(int32_t mode);
int APP_Audio_SetBeeper(int32_t on);
/* After a channel change: on analog TV the next detection re-applies the EIAJ mode. 0. */
int APP_Audio_AfterTuneChan(int window);

/* ---- digital sound modes */
/* Re-reads the current service's audio streams; posts 0x200023 when they changed. 0. */
int APP_Audio_DetectDTVAudioMode(void);
/* Detects, then the label of the playing stream, or null. */
const char* APP_Audio_GetDTVAudioMode(void);
/* Switches to the next audio stream or dual-mono mode; its label, or null. */
const char* APP_Audio_SelectNextDTVAudioMode(void);

/* ---- analog (EIAJ) sound modes: 0 mono, 1 stereo, 2 main+sub, 9 main, 10 sub */
/* Follows the broadcast's sound (every background pass on analog TV); posts 0x200023 on a change. 0. */
int APP_Audio_DetectATVStereo(void);
/* Rebuilds the list of modes the user can cycle through. 0. */
int APP_Audio_UpdateATVEIAJMode(void);
/* Applies the next mode of the list; its label. */
const char* APP_Audio_SelectNextATVEIAJMode(void);
/* The label of the current mode. */
const char* APP_Audio_GetATVEIAJMode(void);
/* 0, or -1 when the display layer refused. */
int APP_Audio_SetATVEIAJMode(uint32_t mode);
/* The next detection re-applies the mode. 0. */
int APP_Audio_ResetATVEIAJMode(void);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_AUDIO_H */
