/*
 * libstreamhub: audio around the second CPU's decoders: output settings and effects, external
 * audio, the two-slot sound-clip player, the A/V timer, lip-sync paths and buffered PCM input.
 *
 * Audio paths: 0 the broadcast audio, 3 the lip-sync and buffered PCM input, 5 and 7 the two
 * clip slots. "Decoder" below is the audio decoder index (callers pass 0).
 *
 * Settings blocks. The large parameter sets travel through the blocks of the shared entry
 * "AudioSharedInfo" (words of 32 bits): BBE 7 words at byte 0 (word 6 on/off), SRS 25 words at 28,
 * equaliser 15 words at 128 (word 0 on/off), SRS TruVolume 11 words at 188. A Set writes its block
 * and calls the routine that tells the second CPU to take it over, both under the settings lock,
 * so the second CPU never takes a half-written block and no Get sees one. Until Init found the
 * entry, the block functions return 1 (Set) or leave `out` as it is and return 1 (Get).
 *
 * Sound clips. Slot 0 is the toolkit's (path 5, input buffer 4), slot 1 data broadcasting's and
 * the caption renderer's (path 7, input buffer 3). The caller gives a reader; the slot's play
 * thread ("AudioClipThread", made at the slot's first play) pulls the clip through it into an
 * input stream until the reader gives 0 or less, lets the decoder play it out, then calls the
 * slot's end callback with 1 (and, for slot 0, the player callback with (101, 0)) on that thread.
 * A clip that played to its end leaves the slot playing: the owner stops it (usually from another
 * thread after its end callback), and only then can the slot play again. Stop waits for the play
 * thread to let go of its stream; a clip stopped before its end gets no end callback, and the
 * end callback is cleared after every clip (install it again before each play).
 *
 * Buffered PCM input shares clip slot 0's stream record: the two are not used at the same time.
 *
 * Threads: every function may be called from any thread; clip play and stop of both slots are
 * serialised by one clip lock, external audio by its own, lip-sync start and stop per object.
 * The callbacks run on the play thread or the external-audio thread and must not call the stop or
 * disable of their own slot or thread.
 */
#ifndef STREAMHUB_AUDIO_H
#define STREAMHUB_AUDIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ settings and effects */

#define STREAMHUB_BBE_WORDS 7
#define STREAMHUB_SRS_WORDS 25
#define STREAMHUB_EQ_WORDS 15
#define STREAMHUB_TRUVOL_WORDS 11
#define STREAMHUB_TRUDIALOG_WORDS 8

int Corv_Streamhub_SetAudioEQArgs(int decoder, const uint32_t* settings);
int Corv_Streamhub_GetAudioEQArgs(int handle, uint32_t* out);
int Corv_Streamhub_SetAudioSRSArgs(int handle, int value, const uint32_t* settings);
int Corv_Streamhub_GetAudioSRSArgs(int handle, int value, uint32_t* out);
int Corv_Streamhub_SetAudioSRSTruVolArgs(int handle, int value, const uint32_t* settings);
int Corv_Streamhub_GetAudioSRSTruVolArgs(int handle, int value, uint32_t* out);
int Corv_Streamhub_SetAudioBBEArgs(int handle, int value, const uint32_t* settings);
int Corv_Streamhub_GetAudioBBEArgs(int handle, int value, uint32_t* out);
/* Equaliser on or off with words 1-14 of `settings` (a 15-word record), or the default curve when
 * settings is null: 100, 100, 350, 100, 10, 1000, 100, 10, 3000, 100, 10, 8000, 100, 4. 0. */
int Corv_Streamhub_SetAudioEQEffect(int decoder, int on, const uint32_t* settings);
int Corv_Streamhub_SetAudioBBEEffect(int handle, int value, int on);
int Corv_Streamhub_SetAudioSRSEffect(int handle, int value, int on);
int Corv_Streamhub_SetAudioSRSTruVolEffect(int handle, int value, int on);
/* 8 words in a 32-byte block both CPUs see: 0; 4 when the block cannot be had. */
int Corv_Streamhub_SetAudioTruDialogTest(const uint32_t* settings, int value);
int Corv_Streamhub_CloseAudioSRSTruVolTestFile(void);
/* Dolby Digital Plus: a <= 3, b <= 7, c <= 2, d <= 2, e and f <= 0x3ffffff, else 1 without a call. */
int Corv_Streamhub_SetDDPLUS(int decoder, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f);
int Corv_Streamhub_SetPCM(int decoder, int channels, int bits, int rate, int mode);
/* Output mode 0 PCM, 1 Dolby, 2 off, 3 automatic, sent as output codes 2, 4, 0, 6: 0, or 5 for
 * another mode (nothing sent). */
int Corv_Streamhub_SetAudioOutMode(int mode);
int Corv_Streamhub_GetAudioOutMode(int* out); /* *out = 3; returns 6 */
int Corv_Streamhub_SetAudioOutput(int handle, int code);
int Corv_Streamhub_SetAudioStereoMode(int decoder, int mode);   /* 0 */
int Corv_Streamhub_SetAudioDualMonoMode(int decoder, int mode); /* 0 */
int Corv_Streamhub_SetADVolume(int decoder, int volume);
int Corv_Streamhub_AudioMute(int on);
int Corv_Streamhub_GetAudioAttr(int decoder, int attribute, uint32_t* value);
int Corv_Streamhub_SetAudioAttr(int decoder, int attribute, uint32_t value);
int Corv_Streamhub_GetAudioState(int decoder); /* the status word itself */

/* ------------------------------------------------------------------ external audio */

/* Called with each block of decoded audio (at most 6144 bytes) on the thread "AudioHDMIThread". */
typedef void (*Corv_Streamhub_ExtAudioOutput)(const uint8_t* data, int length);
/* enable 1: starts the one output thread (stopping the buffered PCM input), which reads the
 * firmware's output buffer 4 and hands it to `output`; enable 0: stops and joins it. Enabling
 * while it runs, or disabling while it does not, changes nothing. 0; 1 when the thread cannot
 * start. */
int Corv_Streamhub_EnableExtAudio(int enable, Corv_Streamhub_ExtAudioOutput output);

/* ------------------------------------------------------------------ sound clips */

#define STREAMHUB_CLIP_SLOTS 2
#define STREAMHUB_PLAYER_CLIP_END 101

/* Fills up to `length` bytes of `buffer`; the count given, 0 or less at the end of the clip. */
typedef int (*Corv_Streamhub_AudioClipReader)(uint8_t* buffer, int length);
/* Called with 1 when the slot's clip has played to its end. */
typedef void (*Corv_Streamhub_AudioClipCallback)(int status);
typedef void (*Corv_Streamhub_PlayerCallback)(int event, int value);

/* Decoder types 0-5, 7, 8 and 14 (4 is AIFF-C). 0 started; 5 for a slot above 1; 1 when the slot
 * still plays, the type or a null reader is refused, or the play thread cannot start. */
int Corv_Streamhub_AudioClipPlayExt(Corv_Streamhub_AudioClipReader reader, int type, int slot);
int Corv_Streamhub_AudioClipPlay(Corv_Streamhub_AudioClipReader reader, int type); /* slot 0 */
/* 0 (also when the slot was not playing); 5 for a slot above 1. */
int Corv_Streamhub_AudioClipStopExt(int slot);
int Corv_Streamhub_AudioClipStop(void);
/* Pauses (low byte of pause set) or resumes the slot's path: 0; 1 for another slot. */
int Corv_Streamhub_AudioClipPauseExt(int pause, int slot);
int Corv_Streamhub_AudioClipPause(int pause);
/* The slot's end callback (null clears it): 0; 5 for a slot above 1. */
int Corv_Streamhub_InstallAudioClipCallback(int slot, Corv_Streamhub_AudioClipCallback callback);
/* Slot 0's end callback: 0 when none was set, 1 when one was replaced. */
int Corv_Streamhub_AudioInstallCallback(Corv_Streamhub_AudioClipCallback callback);
int Corv_Streamhub_AudioRegistPlayerCallback(Corv_Streamhub_PlayerCallback callback);

/* ------------------------------------------------------------------ timer */

/* The second CPU's A/V timer. 0 when done, 1 otherwise. Times are 32-bit values carried as four
 * bytes, most significant first. */
int Corv_Streamhub_TimerSetSpeed(int speed);
int Corv_Streamhub_TimerPause(void);
int Corv_Streamhub_TimerUnPause(void);
int Corv_Streamhub_TimerToUnPause(void);
int Corv_Streamhub_TimerGetTime(uint32_t* time);
int Corv_Streamhub_TimerGetSysTime(uint32_t* time);
int Corv_Streamhub_TimerSetTime(uint32_t time);
int Corv_Streamhub_TimerSetMode(int mode);
/* The last mode set (1 before any): 0; 2 for a null pointer. */
int Corv_Streamhub_TimerGetMode(int* mode);

/* ------------------------------------------------------------------ lip sync */

/* The input and output buffer description the second CPU gives a lip-sync path; the display layer
 * hands it to the audio component. */
typedef struct Corv_Streamhub_LipSyncBuffers {
  uint32_t words[4];
} Corv_Streamhub_LipSyncBuffers;

/* Object id 0 only (path 3). 0 or 1. */
int Corv_Streamhub_LipSync_Open(int id, Corv_Streamhub_LipSyncBuffers* buffers);
/* format 0 PCM (rate, channels and bits go to the decoder), 1 coded. */
int Corv_Streamhub_LipSync_Start(int handle, int id, int format, int rate, int channels, int bits);
int Corv_Streamhub_LipSync_Stop(int handle, int id);
int Corv_Streamhub_LipSync_Close(int id);
int Corv_Streamhub_LipSyncIOBufferNew(int pathFlag, uint32_t* w0, uint32_t* w1, uint32_t* w2, uint32_t* w3);

/* ------------------------------------------------------------------ buffered PCM input */

/* Appends one block to path 3's input stream: format 0 PCM (16-bit, 2 channels, 48 kHz), 1 coded,
 * other values keep the current format. The bytes of every 32-bit word go in reversed, as the
 * decoder takes them. 1 after a successful append, 0 otherwise. One caller thread. */
int Corv_LipSyncBuf_InputFB(const uint8_t* data, uint32_t length, int format);
/* Bytes still waiting in the input stream, -1 when there is none. */
int Corv_Streamhub_GetAudioPos(void);

#ifdef __cplusplus
}
#endif

#endif /* STREAMHUB_AUDIO_H */
