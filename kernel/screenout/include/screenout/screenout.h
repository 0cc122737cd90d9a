/*
 * screenout: the video display driver behind /dev/disp_video (major 251), as user space sees it.
 *
 * Waits for the display (output frame) and capture (input frame) interrupts, the sync-lock change
 * and the PLL reset done at a safe vertical position, and the HDMI input's automatic mute: the
 * driver mutes picture and sound when the HDMI receiver reports a disturbance and restores them on
 * timers (picture 500 ticks after the disturbance ended, sound 200 ticks later). The waits end
 * after 5 scheduler ticks at the latest. Failures: -1 with errno EPERM (an unknown code), EFAULT
 * (a record that cannot be read or written), ENOMEM (open).
 */
#ifndef TV_SCREENOUT_H
#define TV_SCREENOUT_H

#include <stdint.h>

#define DISP_DEVICE "/dev/disp_video"
#define DISP_MAJOR 251

#define DISP_WAIT_DISPLAY_INT 0x40045F09u /* none */
#define DISP_SET_SYNC_LOCK 0xC00C5F0Au    /* DispSyncLock in */
#define DISP_WAIT_CAPTURE_INT 0x40045F0Cu /* none */
#define DISP_RESET_PLL 0x40045F0Du        /* none */
#define DISP_GET_HDMI_MUTE 0x40045F10u    /* uint32_t out: 1 when an HDMI interrupt came since the last call */
#define DISP_SET_HDMI_FORMAT 0x40045F11u  /* 8 bytes in: the current HDMI format, kept by the driver */

typedef struct DispSyncLock {
  uint32_t low;   /* the safe window's lines: low < line < high */
  uint32_t high;
  uint32_t total; /* vertical total, 14 bits */
} DispSyncLock;

#ifdef __cplusplus
static_assert(sizeof(DispSyncLock) == 12, "the sync-lock record is 12 bytes");
extern "C" const char* kshim_module_screenout(void);
#endif

#endif /* TV_SCREENOUT_H */
