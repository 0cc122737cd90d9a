/*
 * libstreamhub: the A/V core. The main program's control of the audio and video decoders that run
 * on the second CPU: start-up of the two-CPU channel, the transport libraries and the shared
 * information area; decoder control and status; decoder capabilities and a format check; the
 * restart of the second CPU; its print ring; single pictures. Stream rings are in
 * streamhub_stream.h, audio (settings, clips, timer, lip sync, PCM) in streamhub_audio.h; this
 * header includes both.
 *
 * Every decoder operation calls a routine of the second CPU by name (Corv_Util_CPUComm_CallSlave);
 * "done" means the routine answered with status 1. The decoder wrappers return 0 when done and 1
 * otherwise (a second CPU that does not answer counts as not done). The handle argument that many
 * functions take is passed as 0 by the callers.
 *
 * Calling order:
 *   Corv_Streamhub_Init(tsInput, tsFormat)     once, at start-up (the TV toolkit), in this order:
 *       the two-CPU channel, the routines the second CPU calls ("Corv_Streamhub_SetSampleRate",
 *       "SlaveInfoUpdate"), libDemux with the main input, libtablefeed, the shared information
 *       area ("Streamhub_SetShareBuf"), the settings entry "AudioSharedInfo", the second CPU's
 *       trace level, and the 100 ms event-timer callback that keeps "OsdRunTime"
 *   Corv_Streamhub_StartPCR / StartVideo / StartAudio ... after every tuning
 *   Corv_Streamhub_Exit()                      the orderly stop: clips, external audio, buffered
 *       input, lip-sync objects, the picture stream and the print thread are stopped, their
 *       threads joined; libtablefeed is shut down. Init may follow.
 *
 * Status entries the second CPU keeps in the shared area ("VideoCount", "AudioLocked", ...) are
 * looked up lazily by their first reader and kept; an entry not there yet is not an error: its
 * reader reports 0 and looks again next time. Every walk of the area stays inside it.
 *
 * Threads: the functions may be called from any thread; the decoder wrappers hold no lock of their
 * own (the two-CPU channel serialises them). The routines the second CPU calls run on the Utility
 * library's call thread; the print thread "SlavePrintThread" runs between an enabling and a
 * disabling Corv_Streamhub_StartSlavePrint. Logs go through Message under trace entry 14 (the
 * timer's under entry 0).
 */
#ifndef STREAMHUB_H
#define STREAMHUB_H

#include <stdint.h>

#include "streamhub_audio.h"
#include "streamhub_stream.h"

#ifdef __cplusplus
extern "C" {
#endif

#define STREAMHUB_TRACE_MODULE 14

/* Path numbers and stream types the callers use. */
#define STREAMHUB_PATH_BROADCAST 0
#define STREAMHUB_PATH_LIPSYNC 3
#define STREAMHUB_PATH_CLIP0 5
#define STREAMHUB_PATH_CLIP1 7
#define STREAMHUB_TYPE_BROADCAST 2
#define STREAMHUB_TYPE_LIPSYNC_CODED 6
#define STREAMHUB_TYPE_PCM 10

/* The decoded video's format, 92 bytes as the second CPU keeps it in "VideoFormat". The first
 * eight words are the video mode Corv_Streamhub_SetDisplayMode sends; their meaning beyond
 * wFrameRateScale belongs to the firmware (the board's model fills width, height, aspect code,
 * frame rate and scale, progressive). */
typedef struct MpegFormat {
  uint32_t wWidth;
  uint32_t wHeight;
  uint32_t wAspectRatio;
  uint32_t wFrameRate;
  uint32_t wFrameRateScale;
  uint32_t wProgressive;
  uint32_t wMode[2];
  uint32_t dwReserved[15];
} MpegFormat;

/* The seven information words of an audio decoder (their meaning is the firmware's). */
typedef struct Corv_Streamhub_AudioInfo {
  uint32_t words[7];
} Corv_Streamhub_AudioInfo;

/* Called as fn(type, values, values[1]) on the call thread when the second CPU reports information
 * of that type ("SlaveInfoUpdate"); values points at two words. The toolkit installs type 256. */
typedef void (*Corv_Streamhub_InfoCallback)(int type, const uint32_t* values, uint32_t value2);

/* ------------------------------------------------------------------ start-up */

/* 0, or 1 when "AudioSharedInfo" cannot be had (the second CPU is not ready). */
int Corv_Streamhub_Init(int tsInput, int tsFormat);
/* The start-up without the transport libraries (the media player's process). 0 or 1. */
int Corv_Streamhub_Init4Media(int flag);
int Corv_Streamhub_Exit(void);
int Corv_Streamhub_StartTS(void); /* 0, nothing else */
/* input[0] the transport-stream input, input[1] its format: Corv_Demux_MainInputEnable's result. */
int Corv_Streamhub_SetTSInput(const int* input);
/* "Streamhub_SetSlaveTraceLevel" with Corv_Util_Dbg_GetSlaveLevel(1). 0 when delivered. */
int Corv_Streamhub_SlaveTraceLevelInit(void);
/* Stores ticks since the debug start time in "OsdRunTime" (the 100 ms event-timer callback). 1. */
int Corv_Streamhub_SaveOsdRunTime(void);

/* ------------------------------------------------------------------ decoder control */

int Corv_Streamhub_StartVideo(int handle, int streamType, int pid);
int Corv_Streamhub_StopVideo(int handle);
int Corv_Streamhub_PauseVideo(void);
int Corv_Streamhub_ResumeVideo(void);
int Corv_Streamhub_FlushVideo(void);
int Corv_Streamhub_StartAudio(int handle, int streamType, int pid, int path);
int Corv_Streamhub_StopAudio(int handle, int path);
int Corv_Streamhub_PauseAudio(int handle, int path);
int Corv_Streamhub_ResumeAudio(int handle, int path);
int Corv_Streamhub_FlushAudio(int handle, int path);
int Corv_Streamhub_StartPCR(int handle, int pid);
int Corv_Streamhub_StopPCR(void);
int Corv_Streamhub_SetFastPlay(int on);           /* always 0 */
int Corv_Streamhub_SetMPEGDisplay(void);          /* 1 when the status is nonzero */
int Corv_Streamhub_EnableMPEGDisplay(int enable); /* 1 when the status is nonzero */
/* Sends the first 8 words and the low byte of check; 1 without a call when check is set and
 * wFrameRateScale is 0. */
int Corv_Streamhub_SetDisplayMode(int handle, const MpegFormat* videoFormat, int check);

/* ------------------------------------------------------------------ status */

/* Copies "VideoFormat": 0; 1 for a null out or while the entry does not exist. */
int Corv_Streamhub_GetDisplayMode(int handle, MpegFormat* out);
/* Whether the video and audio frame counters moved since the previous call (0 for both until
 * both counters exist). 0. */
int Corv_Streamhub_CheckData(int handle, int* videoMoved, int* audioMoved);
int Corv_Streamhub_CheckAudioLocked(int handle, uint32_t* locked); /* 0 */
int Corv_Streamhub_CheckVideoLocked(int handle, uint32_t* locked); /* 0 */
/* Bit 0: some task of the second CPU moved; bit i + 1: task i is alive. Untouched until the entry
 * exists. 0. */
int Corv_Streamhub_CheckSlaveTaskState(uint32_t* bits);
int Corv_Streamhub_CheckSlaveAlive(int verbose); /* 0; logs a dead second CPU */
/* Decoder 0-2: 0 and its seven words; 1 for another decoder or before Init found the entry. */
int Corv_Streamhub_GetAudioInfo(int decoder, Corv_Streamhub_AudioInfo* out);
int Corv_Streamhub_GetVideoPTS(uint32_t* out); /* two words; 0 */
int Corv_Streamhub_GetAudioPTS(uint32_t* out); /* decoder 0's two words; 0 */
int Corv_Streamhub_VideoGetFreeRunStatus(int* out);
int Corv_Streamhub_AudioGetFreeRunStatus(int* out);
/* Write nothing: 1 when the requested state differs from the free-run word, 0 when it matches. */
int Corv_Streamhub_VideoSetFreeRunStatus(int on);
int Corv_Streamhub_AudioSetFreeRunStatus(int on);
/* Codec lists of this chip; a list is filled only when both its array and its count are given: a
 * count smaller than the list becomes 0 and the result is 3. Otherwise 0. */
int Corv_Streamhub_GetCaps(int* videoList, int* videoCount, int* audioList, int* audioCount);
/* The first data of a newly started video: codec 0 H.264, 3 MPEG-4 part 2. 1 decodable, 0 not,
 * -1 unknown profile, 2 cannot tell (no data, no header, or the check window is closed: five calls
 * after each started video). */
int Corv_Streamhub_FormatSupport(const uint8_t* data, uint32_t length, int codec);
/* A 33-bit 90 kHz stamp in five bytes, least significant first, as the 27 MHz count: out[0] the
 * high word, out[1] the low word. 0. */
int Corv_PCR_GetPTS_27MBase(const uint8_t* bytes, uint32_t* out);
int Corv_PCR_GetSWPCR(uint64_t* out);
int Corv_PCR_GetSWSTC(uint64_t* out);
/* Corv_Util_Delay(a): the Utility library takes the delay in milliseconds. 0. */
int Corv_PCR_Delay(unsigned int a, unsigned int b, unsigned int c, unsigned int d);

/* ------------------------------------------------------------------ information callbacks */

#define STREAMHUB_INFO_CALLBACKS 20
/* Stores {type, fn} in the first free entry of 20 (nothing when full). 0. */
int Corv_Streamhub_InstallInfoCallback(int type, Corv_Streamhub_InfoCallback fn);
/* Clears the first entry of that type. 0. */
int Corv_Streamhub_UnInstallInfoCallback(int type);

/* ------------------------------------------------------------------ the second CPU */

/* Reloads the decoder firmware: holds the channel, runs "slaveload2 ./Misc/slavefw.bin 0x3800000"
 * (found on PATH, started without a shell) and waits for it, releases the channel once the
 * firmware is back, and tells it the shared area and trace level again. 0, or 1 when the loader
 * or the channel failed; after a failed load the channel stays held (calls are "not ready") until
 * a reload succeeds. */
int Corv_Streamhub_ResetSlaveCPU(void);
/* The print ring of 64 lines the second CPU writes and the thread "SlavePrintThread" prints. The
 * first enabling call makes the ring; enable 0 stops and joins the thread. 0; 4 when the ring
 * cannot be had; 1 when the thread cannot start. */
int Corv_Streamhub_StartSlavePrint(int traceLevel, int enable);

/* ------------------------------------------------------------------ single picture */

/* Shows the coded picture (an I-frame) of `length` bytes through video input buffer 4, stopping
 * any video first. 0, or 1 when the stream cannot be made (video then stays stopped). */
int Corv_Streamhub_VideoIFrameDecodeStart(int handle, const uint8_t* data, uint32_t length);
/* Ends the picture (video stops only when a picture was shown). 0. */
int Corv_Streamhub_VideoIFrameStop(int handle);

#ifdef __cplusplus
}
#endif

#endif /* STREAMHUB_H */
