/* The picture viewer: JPEG, PNG, GIF and BMP files shown full screen on the video plane, with
 * thumbnails, quarter-turn rotation, zoom and panning. A video capture buffer of the display layer
 * becomes a YUV 4:2:2 frame mapped into the process, and the image decoder's rows are drawn into
 * it by a worker thread ("APP_ImageThr"). The caller queues one command at a time, collects it with
 * APP_JPEG_Finish, and the worker posts the UI notification 0x30000d when a command was carried
 * out (not after a cancel).
 *
 * States (APP_JPEG_GetState): 0 idle, 1 queued, 2 running, 3 cancelled, 4 finished (answered). */
#ifndef TVSHELL_APP_JPEGVIEW_H
#define TVSHELL_APP_JPEGVIEW_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  APP_JPEG_STATE_IDLE = 0,
  APP_JPEG_STATE_START = 1,
  APP_JPEG_STATE_RUNNING = 2,
  APP_JPEG_STATE_CANCELLED = 3,
  APP_JPEG_STATE_FINISHED = 4
};

#define APP_JPEG_DONE_NOTIFY 0x30000du
#define APP_JPEG_BLANK_WORD 0x20802080u

/* Enters the media mode with the panel's size and the frame's line length in bytes: 0, or -1 for a
 * zero argument or when the frame, the decoder's memory or the worker cannot be had. The worker
 * and its pipes are made by the first enter and kept until APP_JPEG_StopWorker. */
int APP_JPEG_EnterMode(uint32_t width, uint32_t height, uint32_t pitch);
/* Leaves the media mode (a command in progress is cancelled and collected first); 0. */
int APP_JPEG_ExitMode(void);

/* Queue a command (the file name is copied). View: 0, or -1 for a null name or when the picture's
 * size cannot be read (also while another command is in progress). The others: 0; dropped while
 * another command is in progress. */
int APP_JPEG_View(const char* name, int32_t x, int32_t y, int32_t width, int32_t height);
int APP_JPEG_ShowThumbnail(const char* name, int32_t x, int32_t y, int32_t width, int32_t height);
int APP_JPEG_Rotate(uint32_t rotation);
int APP_JPEG_ZoomImage(int32_t steps);
int APP_JPEG_Move(int32_t move_x, int32_t move_y);
/* Collects the worker's answer: mode 0 waits for the command in progress; any other mode cancels it
 * (state 3, the decoder told to stop) and waits. The state is 0 afterwards; 0. Returns at once
 * when the worker has ended. */
int APP_JPEG_Finish(uint8_t mode);
int APP_JPEG_Is_Running(void);
uint32_t APP_JPEG_GetState(void);

/* The full size / the EXIF thumbnail's size of a picture: 0; -1 while a command is in progress or
 * when the picture cannot be opened; 2 for a null argument. */
int APP_JPEG_GetImageSize(const char* name, int* width, int* height);
int APP_JPEG_GetThumbnailSize(const char* name, int* width, int* height);
/* Fills the frame with the blank word; 0. */
int APP_JPEG_ClearMP(void);
/* Closes the open picture in the decoder; 0. */
int APP_JPEG_CloseImage(void);
int APP_JPEG_GetDispRect(int* x, int* y, int* width, int* height);
int APP_JPEG_SetDispRect(int x, int y, int width, int height);
/* The decoder's draw-row function: `width` pixels (YCbCr 4:2:2, a word a pair) repeated on the
 * frame lines y + (lines so far) .. y + lines - 1, at x rounded down to 4 pixels, clipped to the
 * frame. 0; 0x600001 for a null row; 0x600000 for a pixel format other than 2. */
int APP_JPEG_DrawRow(uint32_t* row, int first, uint16_t x, uint16_t y, uint16_t lines, uint16_t width, int format);

/* Ends the worker and closes its pipes (for the program's end and for tests); the next enter makes
 * them again. A command in progress is cancelled and collected first. */
void APP_JPEG_StopWorker(void);

/* Where the free-memory figure comes from: a reader fills `buffer` with up to `size` bytes of
 * /proc/meminfo's text and returns the count, or -1. Null restores the reader of /proc/meminfo. */
typedef int (*APP_JPEG_MeminfoReader)(char* buffer, size_t size);
void APP_JPEG_SetMeminfoReader(APP_JPEG_MeminfoReader reader);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_JPEGVIEW_H */
