/*
 * libstreamhub: stream rings between this process and the decoders of the second CPU.
 *
 * A stream is the main CPU's handle on a ring in memory both CPUs see. The ring and its 20-byte
 * control block {start, end (last byte), write, read, mode} belong to the firmware, which hands
 * out their second-CPU (physical) addresses; each CPU moves only its own pointer. Input streams
 * carry data to a decoder (sound clips, buffered PCM, single pictures, played-back recordings);
 * output streams carry decoded audio back. A stream may have a second ring of 32-byte headers,
 * one per piece of data:
 *
 *   offset  width  content
 *   0       32     the stream's header word (0; video: 0xE1010000 on chip 0x500, else 481)
 *   4       32     offset of the piece in the data ring
 *   8       32     time stamp, low 32 bits
 *   13      8      bit 7: a time stamp is present
 *   15      8      bit 7: bit 32 of the time stamp
 *   16      32     length of the piece in bytes
 *   20      32     0x454F5300 in the end-of-stream entry, else 0
 *   (other bytes 0; words in the host's byte order)
 *
 * Writing (one producer thread, or several serialised by the stream's lock):
 *   room = Corv_Streamhub_Stream_Getbuffer_Timeout(s, n, &second, &second_length, ms);
 *   ...fill room (and `second`, the ring's start, when the room wraps)...
 *   Corv_Streamhub_Stream_Append(s, room, n, 0, pts_high, pts_low);   // or a copy from elsewhere
 * Room for n bytes keeps the stream's reserve (3 bytes; video 1024) and one more byte free. The
 * data ring's mode decides where a piece may go: 3 or 4, it may wrap round the ring's end; 0, it
 * stays in one place (the tail is skipped and the piece goes to the start); any other mode, no room.
 * The second CPU does not signal: a writer waiting for room looks again every 200 ms, and ends when
 * another thread cancels the stream (Corv_Streamhub_Stream_CancelWaitStatus).
 *
 * Reading (one consumer thread; no lock taken): Corv_Streamhub_Stream_Read gives bytes (no header
 * ring) or one whole piece (header ring). Offsets and lengths the second CPU wrote are checked
 * against the ring; a piece that leaves the ring is dropped with a log line.
 *
 * Results: 1 done / 0 not done for Append, Append_EOS, SetType, GetType; counts or -1 for a null
 * stream elsewhere, as each line says.
 */
#ifndef STREAMHUB_STREAM_H
#define STREAMHUB_STREAM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define STREAMHUB_HEADER_ENTRY 32
#define STREAMHUB_EOS_WORD 0x454F5300u
#define STREAMHUB_NO_PTS (-1) /* both time-stamp arguments of Append: the piece has none */

typedef struct Corv_Streamhub_Stream Corv_Streamhub_Stream;

/* A stream on rings whose control blocks lie at second-CPU addresses (headerControl 0: no header
 * ring). Both pointers of each ring are put back to its start. Null when a block or ring cannot be
 * mapped or makes no sense (end before start, not word aligned). */
Corv_Streamhub_Stream* Corv_Streamhub_Stream_New(uint32_t dataControl, uint32_t headerControl);
/* The firmware's input or output buffer `buffer` ("Streamhub_ConfigureAudioInput", ...VideoInput,
 * ...AudioOutput). A video stream keeps a reserve of 1024 bytes and the chip's video header word. */
Corv_Streamhub_Stream* Corv_Streamhub_Stream_AudioNew(int buffer);
Corv_Streamhub_Stream* Corv_Streamhub_Stream_VideoNew(int buffer);
Corv_Streamhub_Stream* Corv_Streamhub_Stream_AudioOutputNew(int buffer);
/* Releases the stream (not the rings): 0, or -1 for null. No thread may still wait on it. */
int Corv_Streamhub_Stream_Free(Corv_Streamhub_Stream* stream);

/* Appends `length` bytes of `data` as one piece: 1 when appended, 0 otherwise (null stream, a piece
 * that can never fit the ring, cancelled). Waits for room without a time limit. `data` may be the
 * room the last Getbuffer_Timeout handed out (then nothing is copied). ptsHigh and ptsLow both -1:
 * no time stamp; else bit 0 of ptsHigh is bit 32 of the stamp. */
int Corv_Streamhub_Stream_Append(Corv_Streamhub_Stream* stream, const void* data, uint32_t length, int unused,
                                 int32_t ptsHigh, int32_t ptsLow);
/* Room for `length` bytes, or null (no room within the time, cancelled, too long). timeoutMs -1:
 * up to 50 looks of 200 ms; otherwise timeoutMs / 200 further looks. When the room runs over the
 * ring's end, *secondLength gets the bytes that lie at the ring's start and *secondPart that start;
 * otherwise *secondLength is 0. The room is not reserved: fill it and Append it. */
void* Corv_Streamhub_Stream_Getbuffer_Timeout(Corv_Streamhub_Stream* stream, uint32_t length, void** secondPart,
                                              uint32_t* secondLength, int timeoutMs);
/* Appends the 128-byte end-of-stream piece; 1 or 0. */
int Corv_Streamhub_Stream_Append_EOS(Corv_Streamhub_Stream* stream);
/* Bytes that may be written now (size - waiting - reserve - 1, at least 0); -1 for null. */
int Corv_Streamhub_Stream_Available(Corv_Streamhub_Stream* stream);

/* Bytes copied into `buffer`, 0 when nothing was taken (nothing waits, or the next piece is longer
 * than `length`), -1 for a missing stream or ring. */
int Corv_Streamhub_Stream_Read(Corv_Streamhub_Stream* stream, void* buffer, uint32_t length);
/* Bytes waiting in the data ring; -1 for null. */
int Corv_Streamhub_Stream_Remained(Corv_Streamhub_Stream* stream);
int Corv_Streamhub_Stream_IsEmpty(Corv_Streamhub_Stream* stream); /* 1 or 0 */
int Corv_Streamhub_Stream_IsEos(Corv_Streamhub_Stream* stream);   /* 1 once the decoder met the end */

/* Both rings' pointers back to their start; 0, or -1 for null. */
int Corv_Streamhub_Stream_Reset(Corv_Streamhub_Stream* stream);
/* Drops the unread data once the decoder has stopped reading (its read pointer stood still for
 * 50 ms; five looks): 0 when dropped, 1 when the decoder kept reading (nothing dropped), -1 for null. */
int Corv_Streamhub_Stream_Flush(Corv_Streamhub_Stream* stream);
/* The data ring's mode word; 1, or 0 for null. */
int Corv_Streamhub_Stream_SetType(Corv_Streamhub_Stream* stream, int mode);
int Corv_Streamhub_Stream_GetType(Corv_Streamhub_Stream* stream, int* mode);
/* Sets the cancel flag to the low byte of `cancel`; when set, a waiting writer ends at once. 0. */
int Corv_Streamhub_Stream_CancelWaitStatus(Corv_Streamhub_Stream* stream, int cancel);
/* Waits until the stream is signalled (a cancel) or `ms` pass on the platform clock, as the writers
 * wait for room: 0 when signalled, 1 when the time passed, -1 for null. */
int timeout_waiting(Corv_Streamhub_Stream* stream, int ms);

#ifdef __cplusplus
}
#endif

#endif /* STREAMHUB_STREAM_H */
