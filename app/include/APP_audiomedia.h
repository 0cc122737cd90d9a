/* The music player: one music file at a time (MP3 and MPEG audio, WMA, WAV) played through the A/V
 * core's clip player, whose thread pulls the file's bytes through APP_AudioMedia_ReadData. Play,
 * pause, resume, stop, skip and seek, the duration and the position, with the sound muted around
 * each change.
 *
 * States: 0 closed, 1 playing, 2 stopped, 3 paused. Timing values are 64-bit with a unit word
 * beside them: 0 seconds, 1 bytes. Results: 0 done, -1 refused, unless a comment says otherwise. */
#ifndef TVSHELL_APP_AUDIOMEDIA_H
#define TVSHELL_APP_AUDIOMEDIA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  APP_AUDIOMEDIA_CLOSED = 0,
  APP_AUDIOMEDIA_PLAYING = 1,
  APP_AUDIOMEDIA_STOPPED = 2,
  APP_AUDIOMEDIA_PAUSED = 3
};

/* Clip decoder types handed to the clip player. */
enum {
  APP_AUDIOMEDIA_TYPE_MPEG = 1, /* MPEG audio layer I or II */
  APP_AUDIOMEDIA_TYPE_MP3 = 5,
  APP_AUDIOMEDIA_TYPE_WMA = 7,
  APP_AUDIOMEDIA_TYPE_WAV = 8
};

enum { APP_AUDIOMEDIA_UNIT_SECONDS = 0, APP_AUDIOMEDIA_UNIT_BYTES = 1 };

/* Commands of APP_AudioMedia_Command. */
enum {
  APP_AUDIOMEDIA_CMD_PLAY = 0,      /* 0 and 1: from the start, in any state but playing */
  APP_AUDIOMEDIA_CMD_FORWARD = 2,   /* playing: 81920 bytes forward */
  APP_AUDIOMEDIA_CMD_BACKWARD = 3,  /* playing: 81920 bytes back */
  APP_AUDIOMEDIA_CMD_PAUSE = 4,     /* playing: paused, the clip stopped */
  APP_AUDIOMEDIA_CMD_CONTINUE = 5,  /* paused or stopped: plays on from the stream position */
  APP_AUDIOMEDIA_CMD_NONE = 6,
  APP_AUDIOMEDIA_CMD_STOP = 7       /* playing: stopped */
};

/* Brackets a period of music playback: with a nonzero flag the A/V core's timer mode is saved and
 * set to 2 (time 1) until APP_AudioMedia_Exit. */
int APP_AudioMedia_Init(uint8_t timer_flag);
int APP_AudioMedia_Exit(void);
int APP_AudioMedia_RegisterCallback(void);
/* 0 opened; 2 for a null path; -1 when the file does not open. A file already open is closed. */
int APP_AudioMedia_OpenFile(const char* path);
int APP_AudioMedia_Play(void);
int APP_AudioMedia_Command(uint32_t command);
int APP_AudioMedia_Pause(void);
int APP_AudioMedia_Resume(void);
int APP_AudioMedia_Stop(void);
/* Seconds when the duration is known, else a byte position. */
int APP_AudioMedia_Seek(uint64_t position);
int APP_AudioMedia_GetDuration(uint64_t* value, uint32_t* unit);
int APP_AudioMedia_GetPosition(uint64_t* value, uint32_t* unit);
/* 0..100 of the file read so far; 0 without a file. */
uint32_t APP_AudioMedia_GetPositionPercent(void);
int APP_AudioMedia_CloseFile(void);
/* Closes the file and leaves the sound muted. */
int APP_AudioMedia_Close(void);
/* The clip player's read function (on its thread): bytes read, zero bytes added after the end of
 * a file under 16384 bytes (at most 4096); -1 for a null buffer. */
int APP_AudioMedia_ReadData(uint8_t* buffer, int length);
/* The clip player's callback: 101 (end of the data) stops. */
void APP_AudioMedia_PlayerCallback(int event, int value);

/* The player's state (one of APP_AUDIOMEDIA_CLOSED ...), the decoder type of the open file and
 * its duration in seconds (-1 when unknown). */
uint32_t APP_AudioMedia_GetState(void);
uint32_t APP_AudioMedia_GetDecoderType(void);
int32_t APP_AudioMedia_GetDurationSeconds(void);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_AUDIOMEDIA_H */
