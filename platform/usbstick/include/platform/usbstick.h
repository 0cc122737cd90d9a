/* The USB stick of the set: mounted at /etc/usb, files copied in and out, removed, unmounted.
 *
 * On the set the stick is the first partition of the first USB disk (/dev/sda1). On the PC its
 * medium is the folder /media/sda1 (placed under TV_ROOT like every fixed path of the set), and
 * mounting makes /etc/usb (under TV_ROOT too) show that folder. Two switch files beside the medium
 * stand for the hardware's moods, for tests and the simulated board (any process may set them):
 *   /media/sda1.nostick    no stick is plugged in (the medium folder missing means the same)
 *   /media/sda1.mountfail  a stick is plugged in but cannot be mounted
 *
 * Names on the stick are plain file names (no '/', not "." or ".."); a file of the set is a system
 * path ("/etc/arib/FacInfo"), resolved here. Every copy is bounded by the caller's limit, reads only
 * regular files and writes through a temporary file renamed over the target, so a failed copy keeps
 * the target's old content. No shell is run. Calls may come from any thread; the mount state lives
 * in the file system, so every process of the board sees the same stick. */
#ifndef TVSHELL_PLATFORM_USBSTICK_H
#define TVSHELL_PLATFORM_USBSTICK_H

#ifdef __cplusplus
extern "C" {
#endif

#define USBSTICK_MOUNT_POINT "/etc/usb"

/* Results: 0 done, else one of these. */
#define USBSTICK_ERR_NO_STICK (-1)     /* nothing plugged in */
#define USBSTICK_ERR_MOUNT (-2)        /* plugged in, mount refused (or the mount point is taken) */
#define USBSTICK_ERR_NOT_MOUNTED (-3)  /* the call needs a mounted stick */
#define USBSTICK_ERR_NAME (-4)         /* not a plain file name */
#define USBSTICK_ERR_NO_FILE (-5)      /* missing, or not a regular file */
#define USBSTICK_ERR_TOO_LARGE (-6)    /* larger than the caller's limit */
#define USBSTICK_ERR_IO (-7)           /* read or write failed; the target keeps its old content */

/* Mounts the stick at /etc/usb. Mounting a mounted stick is 0. */
int UsbStick_Mount(void);
/* Unmounts and removes the mount point; 0 also when nothing was mounted. */
int UsbStick_Unmount(void);
/* 1 when the stick is mounted at /etc/usb, else 0. */
int UsbStick_IsMounted(void);

/* Reads the stick file `name` whole into buffer (capacity `capacity`); *size gets its length.
 * A file longer than `capacity` gives USBSTICK_ERR_TOO_LARGE and reads nothing. */
int UsbStick_Read(const char* name, void* buffer, unsigned int capacity, unsigned int* size);
/* Writes `size` bytes as the stick file `name` (temporary file and rename on the stick). */
int UsbStick_Write(const char* name, const void* data, unsigned int size);
/* Copies the stick file `name` (at most max_size bytes) to the set's file `set_path`. */
int UsbStick_CopyIn(const char* name, const char* set_path, unsigned int max_size);
/* Copies the set's file `set_path` (at most max_size bytes) to the stick file `name`. */
int UsbStick_CopyOut(const char* set_path, const char* name, unsigned int max_size);
/* Removes the stick file `name`; 0 also when it was not there. */
int UsbStick_Remove(const char* name);
/* 1 when the stick file `name` exists as a regular file, else 0. */
int UsbStick_Exists(const char* name);

/* ---- the simulated stick (PC only): the switches and the medium folder. */
/* Plugs a stick in (creates the medium folder, clears the no-stick switch); 0, or -1. */
int UsbStick_SimInsert(void);
/* Sets (1) or clears (0) the no-stick switch; 0, or -1. */
int UsbStick_SimSetNoStick(int on);
/* Sets (1) or clears (0) the mount-failure switch; 0, or -1. */
int UsbStick_SimSetMountFailure(int on);
/* The medium folder as resolved (for tests that fill or read the stick directly). */
const char* UsbStick_SimMediumPath(void);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_PLATFORM_USBSTICK_H */
