/*
 * libpvr: recording of the tuned transport stream to disk, and time-shift playback of what is being
 * recorded.
 *
 * Recording. The second CPU's demux copies the chosen packets of the live stream into the dump ring
 * (two-CPU memory) and tells this library, piece by piece, where new data lies: it calls the
 * routine "Corv_Demux_PVRDumpIntDispatch" with {skip word, size, offset}. That routine only queues
 * the notice (50 entries); the writer thread "PVRDumpDataThread" appends the pieces to a circle of
 * files "<name>_%04d.ts" of equal size (a multiple of 72192 bytes: whole 512-byte blocks and whole
 * 188- and 192-byte packets), opened with direct I/O.
 *
 * Where the files go. The name the caller gives is a plain file name (no '/', not starting with
 * '.', printable); the folder is the recording folder: $TV_PVR_DIR when set, else /mnt/usb under
 * the set's root. Nothing in a stream or a programme steers a path.
 *
 * Playback. The reader thread "PVRReadDataThread" copies the completed files, in whole packets,
 * into the play ring (ring 2) of the second CPU, which decodes from it; it pauses, resumes, jumps
 * back and forth by seconds across the circle, and holds and releases playback by itself when it
 * catches up with the writer. Only the recording being made can be played.
 *
 * Calling order:
 *   Corv_PVR_Init()                       once; starts both threads
 *   Corv_PVR_StartRecording(request, options) ... Corv_PVR_StopRecording()
 *   Corv_PVR_StartPlayback(request, start) ... Pause / Resume / Jump ... Corv_PVR_StopPlayback()
 *   Corv_PVR_Exit()                       the orderly stop: playback and recording end, both
 *                                         threads are joined; Init may follow
 *
 * Events reach the callers' callbacks as callback(code, 0): on the writer thread 300-303 and 308
 * (and 300/301 on the caller's thread from StartRecording), on the reader thread 304-307 (and 307
 * on the caller's thread from Corv_PVR_Jump).
 *
 * Times of files are taken from the monotonic clock: a wall clock set from broadcast time never
 * disturbs a recording.
 *
 * Results: 0 done, 1 refused or failed, unless a line says otherwise. Logs go through Message
 * under trace entry 14.
 */
#ifndef PVR_H
#define PVR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PVR_MAX_FILES 500
#define PVR_FILE_UNIT 72192u         /* 512 x 141 */
#define PVR_DUMP_FILE_SIZE 3609600u  /* the file size when no bit rate is known */
#define PVR_NAME_LENGTH 32
#define PVR_MAX_PIDS 32
#define PVR_DUMP_REQUEST_SIZE 268
#define PVR_NOTICE_QUEUE 50

/* Events of the recording callback. */
#define PVR_EVENT_MAX_SIZE_TOO_SMALL 300
#define PVR_EVENT_FILE_OPEN_FAILED 301
#define PVR_EVENT_WRITE_FAILED 302
#define PVR_EVENT_BACKLOG 303
#define PVR_EVENT_PLAYBACK_POSSIBLE 308
/* Events of the playback callback. */
#define PVR_EVENT_READ_FAILED 304
#define PVR_EVENT_HOLD 305
#define PVR_EVENT_RELEASE 306
#define PVR_EVENT_JUMP_REFUSED 307

/* The input event pushed to the head of the main queue when writing failed. */
#define PVR_INPUT_EVENT_WRITE_FAILED 0x30001Bu

/* Play states and commands. */
#define PVR_STATE_PLAYING 1
#define PVR_STATE_HELD 6
#define PVR_STATE_PAUSED 7
#define PVR_STATE_STOPPED 8
#define PVR_COMMAND_NONE 13
#define PVR_COMMAND_START 1
#define PVR_COMMAND_PAUSE 3
#define PVR_COMMAND_RESUME 4
#define PVR_COMMAND_STOP 8
#define PVR_COMMAND_JUMP 10
#define PVR_REQUEST_NONE 13
#define PVR_REQUEST_RESTART 12
#define PVR_REQUEST_HOLD 5
#define PVR_REQUEST_RELEASE 4
/* Commands of "Demux_SendPVRCommand". */
#define PVR_DEV_PAUSE 0
#define PVR_DEV_PLAY 1
#define PVR_DEV_HOLD 3

typedef void (*Corv_PVR_Callback)(int code, int arg);

/* One file of the circle, as the table keeps it. */
typedef struct PvrSavedFile {
  char name[PVR_NAME_LENGTH]; /* "<name>_%04d.ts", zero-terminated (cut to 31 characters) */
  uint32_t length;            /* bytes when it was closed */
  uint32_t start;             /* ms since recording began */
  uint32_t duration;          /* ms; 0 while it is written */
  uint32_t completions;       /* times it was completed */
} PvrSavedFile;

/* The file table and the recording state, shared by the writer, the reader and the callers as
 * plain words (read and written whole). Words of g_PVRInfo:
 *   0 playback time (ms)            7  1 when the writer reached the file being read
 *   1 start of the oldest file      8  byte 0 recorded packet size, byte 1 played packet size
 *   2 start of the file written     9  file size
 *   3 pending backward jump (ms)   10  number of files
 *   4 pending forward jump (ms)    11  maximum record size (files x file size)
 *   5 file being read              12  record position (file x file size + position)
 *   6 file being written           13  playback position */
extern PvrSavedFile g_PvrSavedFiles[PVR_MAX_FILES];
extern uint32_t g_PVRInfo[14];
/* What a jump loses to the decoder's buffers (ms): 2162688000 / bit rate, set by the bit-rate
 * check (0x210000 when it found no rate). */
extern uint32_t jump_compensate_time;

/* What to record: word 0 the PID count (0: the whole stream), words 1-32 the PIDs, word 33 the
 * name, then the maximum size in bytes: above 500 files' worth, 500 files; below 8 files' worth,
 * refused with event 300; 0 leaves no file and is refused with event 301. */
typedef struct Corv_PVR_RecordRequest {
  uint32_t pidCount;
  uint32_t pids[PVR_MAX_PIDS];
  char name[PVR_NAME_LENGTH];
  uint32_t maxSize;
} Corv_PVR_RecordRequest;

/* How to record. */
typedef struct Corv_PVR_RecordOptions {
  uint8_t packet188;    /* 1: 188-byte packets; 0: 192 (a 4-byte time code before each) */
  uint8_t hasParameter; /* 1: `parameter` goes to the second CPU */
  uint8_t reserved[2];
  uint32_t parameter;
  uint32_t noticeSize; /* must be nonzero */
  uint32_t reserved2[3];
  Corv_PVR_Callback callback; /* the recording callback, or null */
} Corv_PVR_RecordOptions;

/* The dump request as "Demux_StartPVRDump" takes it (268 bytes in two-CPU memory, words in the
 * host's byte order):
 *   0 packet192, 1 hasParameter, 2 reserved, 3 wholeStream (no PID list), 4 parameter,
 *   8 notice size, 12 + 8 i PID i, 16 + 8 i 1 when PID i is used, 17 + 8 i reserved. */
typedef struct Corv_PVR_DumpRequest {
  uint8_t packet192;
  uint8_t hasParameter;
  uint8_t reserved;
  uint8_t wholeStream;
  uint32_t parameter;
  uint32_t noticeSize;
  struct {
    uint32_t pid;
    uint8_t used;
    uint8_t reserved[3];
  } pids[PVR_MAX_PIDS];
} Corv_PVR_DumpRequest;

/* The playback start record. "Demux_StartPVRRead" gets word0, flags and a third word 0 (12 bytes):
 * the callback is this process's and never leaves it. */
typedef struct Corv_PVR_PlayStart {
  uint32_t word0;
  uint32_t flags; /* byte 0: 1 for 188-byte packets, 0 for 192 */
  Corv_PVR_Callback callback;
} Corv_PVR_PlayStart;

/* A ring's control block as both CPUs see it: start, end (last byte), write, read, as second-CPU
 * addresses. `control` is its mapping here, `base` the mapping of the ring's start. */
typedef struct Corv_PVR_Ring {
  volatile uint32_t* control;
  uint8_t* base;
} Corv_PVR_Ring;

/* A ring's data source or sink: fills or takes `length` bytes at `address`; the bytes it handled,
 * negative on an error. */
typedef int (*Corv_PVR_RingData)(uint8_t* address, uint32_t length);

/* ------------------------------------------------------------------ start-up */

/* 0; 1 when the chip cannot be detected, a thread cannot start, or already initialised. */
int Corv_PVR_Init(void);
/* The orderly stop (0): stops playback and recording, joins both threads, frees what Init made. */
int Corv_PVR_Exit(void);

/* ------------------------------------------------------------------ second-CPU commands */

int Corv_PVR_DevStartDump(const Corv_PVR_DumpRequest* request);
int Corv_PVR_DevStopDump(void);
int Corv_PVR_DevStartRead(const Corv_PVR_PlayStart* start);
int Corv_PVR_DevStopRead(void);
int Corv_PVR_DevSendCommand(int command);
int Corv_PVR_DevGetAddr(int ring, uint32_t* start, uint32_t* end);
int Corv_PVR_DevGetRingBufferInfo(int ring, uint32_t* start, uint32_t* end, uint32_t* control);
int Corv_PVR_DevInstallMasterCallBacks(void);

/* ------------------------------------------------------------------ rings (one byte always free) */

uint32_t Corv_PVR_GetRingBufFreeSize(const Corv_PVR_Ring* ring);
uint32_t Corv_PVR_GetRingBufDataSize(const Corv_PVR_Ring* ring);
int Corv_PVR_RingBufEmpty(const Corv_PVR_Ring* ring);
/* The bytes written (read): the part up to the ring's end, then, when that came whole, the rest at
 * the ring's start; 0 when the source (sink) failed. */
uint32_t Corv_PVR_WriteRingBuf(Corv_PVR_Ring* ring, uint8_t* base, uint32_t count, Corv_PVR_RingData source);
uint32_t Corv_PVR_ReadRingBuf(Corv_PVR_Ring* ring, uint8_t* base, uint32_t count, Corv_PVR_RingData sink);
int Corv_PVR_ResetRingBuf(void);
/* Maps ring `ring`'s control block and start into `out` (and *base); 0, or 1. */
int Corv_PVR_InitRingBuf(int ring, Corv_PVR_Ring* out, uint8_t** base);

/* ------------------------------------------------------------------ files (under one lock) */

/* The descriptor, or -1 (a descriptor 0 is a good one). */
int Corv_PVR_Critical_FileOpen(const char* path, int flags, int mode);
/* Bytes written (read), 0 on an error. */
uint32_t Corv_PVR_Critical_FileWrite(const void* data, uint32_t size, uint32_t count, int fd);
uint32_t Corv_PVR_Critical_FileRead(void* buffer, uint32_t size, uint32_t count, int fd);
long Corv_PVR_Critical_FileSeek(int fd, long offset, int whence);

/* ------------------------------------------------------------------ the disk's settings */

/* The steps the set takes on its disk before recording: mount sysfs, then four queue settings.
 * They run through one seam with fixed arguments (never a shell): runner(step, path, value).
 * The default runner only checks that the path is there (the PC's /sys is the host's). 0 when
 * done. */
#define PVR_STEP_MOUNT_SYSFS 0
#define PVR_STEP_WRITE 1
typedef int (*Corv_PVR_CommandRunner)(int step, const char* path, const char* value);
/* Null puts the default back. */
void Corv_PVR_SetCommandRunner(Corv_PVR_CommandRunner runner);

/* ------------------------------------------------------------------ recording */

int Corv_PVR_StartRecording(const Corv_PVR_RecordRequest* request, const Corv_PVR_RecordOptions* options);
int Corv_PVR_StopRecording(void);
/* Measures one PID's bit rate (bytes a second) with a short dump; refused while recording. */
int Corv_PVR_CheckBitRate(uint32_t pid, uint32_t* rate, int mode);
int Corv_PVR_GetRecordTime(uint32_t* base, uint32_t* elapsed);
/* Returns 1. */
int Corv_PVR_GetRecordSize(uint32_t* position, uint32_t* wrapped);
int Corv_PVR_GetMaxRecordSize(uint32_t* size);
/* The folder recordings go to (valid on the calling thread until its next call). */
const char* Corv_PVR_RecordFolder(void);

/* ------------------------------------------------------------------ playback */

int Corv_PVR_StartPlayback(const Corv_PVR_RecordRequest* request, const Corv_PVR_PlayStart* start);
int Corv_PVR_PausePlayback(void);
int Corv_PVR_ResumePlayback(void);
/* direction 0 forward, 1 backward. */
int Corv_PVR_Jump(int direction, int seconds);
int Corv_PVR_StopPlayback(void);
int Corv_PVR_Check4Playback(void);
int Corv_PVR_Check4Forward(void);
int Corv_PVR_Check4Backward(void);
int Corv_PVR_GetPlaybackTime(uint32_t* ms);
int Corv_PVR_GetPlaybackSize(uint32_t* position);
/* The reader's source: the bytes delivered into `buffer`. */
int Corv_PVR_ReadSourceData(uint8_t* buffer, uint32_t size);
/* The play state (PVR_STATE_*). */
int Corv_PVR_GetPlayState(void);

#ifdef __cplusplus
}
#endif

#endif /* PVR_H */
