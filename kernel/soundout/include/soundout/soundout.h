/*
 * soundout: the audio output driver (major 238, node /dev/vexo_audio), as user space sees it.
 *
 * Moves audio for lip sync between the video processor's lip buffers and the second CPU's rings in
 * shared memory: on every lip-sync interrupt the new blocks of the read lip buffer (Buf1) go to the
 * second CPU's input ring, and the new data of its output ring go to the write lip buffer (Buf2),
 * whose output starts once enough is queued. The ioctl number is the command; the argument is a
 * value or a pointer. Commands 5 to 8 name the four ring descriptors (each four 32-bit words: ring
 * start, end, read and write position, physical byte addresses); they must lie, with their rings,
 * in blocks of shared memory that slavebridge has handed out, or command 9 leaves the rings
 * unknown. mmap maps the output window given by the module parameters.
 */
#ifndef TV_SOUNDOUT_H
#define TV_SOUNDOUT_H

#include <stdint.h>

#define VEXO_AUDIO_DEVICE "/dev/vexo_audio"
#define VEXO_AUDIO_MAJOR 238

#define VEXO_AUDIO_GET_BUFFER 0        /* VexoAudioBuffer out */
#define VEXO_AUDIO_WAIT_INT(path) (1 + (path)) /* 1-4: waits for path 0-3's interrupt */
#define VEXO_AUDIO_SET_INPUT 5         /* physical address of the input ring's descriptor */
#define VEXO_AUDIO_SET_INPUT_INFO 6
#define VEXO_AUDIO_SET_OUTPUT 7
#define VEXO_AUDIO_SET_OUTPUT_INFO 8
#define VEXO_AUDIO_MAP_RINGS 9
#define VEXO_AUDIO_START_LIPSYNC 10    /* data format (bits 24-31 zero) */
#define VEXO_AUDIO_STOP_LIPSYNC_MASKED 11
#define VEXO_AUDIO_STOP_LIPSYNC 12
#define VEXO_AUDIO_READ_LIP_LAYOUT 13
#define VEXO_AUDIO_NOP 14

/* Lip-buffer geometry in 16-byte units. */
#define VEXO_AUDIO_UNIT 16
#define VEXO_AUDIO_BLOCK_UNITS 128     /* one Buf1 block and the interrupt length */
#define VEXO_AUDIO_WARMUP 16           /* interrupts after start that copy nothing */

typedef struct VexoAudioBuffer {
  uint32_t base;
  uint32_t length;
} VexoAudioBuffer;

#ifdef __cplusplus
extern "C" const char* kshim_module_soundout(void);
#endif

#endif /* TV_SOUNDOUT_H */
