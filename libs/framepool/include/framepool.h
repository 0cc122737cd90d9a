/*
 * libframepool: blocks of the OSD frame buffer for the graphics engine and the image resource
 * manager.
 *
 * The block lists live in one System V shared-memory segment (20480 bytes, key ftok("/dev", 0)
 * through the platform key base, created 0600), so every process that attached it sees the same
 * allocation state. A block is named by its block address: its byte offset in the frame buffer plus
 * 4096, so 0 means "no block"; a caller turns it into a pointer as mapping start + address - 4096.
 *
 * The library takes no lock around allocation and release: its callers (the graphics engine and
 * the image resource manager) serialise their calls under the graphics engine's lock.
 */
#ifndef TV_FRAMEPOOL_H
#define TV_FRAMEPOOL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A link of the graphics engine's circular lists. */
typedef struct OzmoListHead {
  struct OzmoListHead* next;
  struct OzmoListHead* prev;
} OzmoListHead;

/* The graphics engine's device record of a surface, of a plane's surface and of the root plane
 * (the whole frame buffer). The frame-buffer manager is the lowest library that takes it, so it is
 * declared here: the manager writes `fbLen` and reads `bpp`; the image resource manager uses
 * `baseFB`. Every other field is the engine's. */
typedef struct __dev_info {
  int32_t width;          /* pixels */
  int32_t height;         /* lines */
  int32_t planeId;        /* OSD plane id 8-11 */
  int32_t bpp;            /* bits per pixel: 4, 8, 15, 16 or 32 */
  int32_t lineLen;        /* bytes per line: ((width x bpp) / 8 + 15) & ~15 */
  int32_t size;           /* lineLen x height */
  int32_t mapFlags;       /* bit 15: frame buffer and register window mapped (root plane) */
  uint8_t* buffer;        /* first pixel */
  int32_t attached;
  volatile uint8_t* regBase; /* engine register window */
  uint32_t regLen;
  uint8_t* baseFB;        /* start of this process's mapping of the frame buffer */
  uint32_t fbLen;         /* frame-buffer length */
  uint32_t basePhyFB;     /* physical address of the frame buffer */
  int32_t surfId;
  OzmoListHead link;
  int32_t planeX;
  int32_t planeY;
  uint32_t planeScale;    /* vertical factor << 16 | horizontal factor; 1024 = 1:1 */
  const void* ops;        /* the plane driver table */
} __dev_info;

/* The frame-buffer description the managers are given: the engine's root plane. */
typedef __dev_info FBManagement;

/* Size of the shared segment and its initialisation mark. */
#define FB_SHM_SIZE 20480
#define FB_SHM_MARK 0x123456u

/* This process's attachment of the segment (both the same address; null when not attached). */
extern void* ptr_ozmo_shm;
extern void* ozmo_shm_header;

/* Attaches the segment (creating it on first use), reads the frame-buffer length from the OSD plane
 * driver (/dev/veltra2dge, fixed screen information) into description->fbLen and sets up the block
 * list: one free block over the whole frame buffer. When other processes are attached to a list
 * already set up over the same length, this process joins it instead (their blocks stay theirs).
 * 1 on success, 0 on failure. */
int InitFBManagement(FBManagement* description);
/* Lowers the user count (the last user clears the initialisation mark) and detaches. Returns the
 * detach result: 0, or -1. */
int DestroyFBManagement(FBManagement* description);

/* Block address of a new busy block of at least `size` bytes, or 0 when no free block is large
 * enough. Blocks start on 16-byte boundaries. */
uint32_t AllocateFB(uint32_t size);
/* Releases the busy block with this block address (unknown addresses are logged and ignored). */
void FreeFB(uint32_t address);
/* Size of the largest free block, 0 when there is none. */
uint32_t QueryFBMaxBlockSize(void);
/* Empties every list and forgets the descriptor pages; allocations fail until the next
 * InitFBManagement. */
void DestroyT2DEnv(void);

/* Diagnostics at level 6 of entry 19 of trace_levels. */
void PrintFreeFBBlockList(void);
void PrintBusyFBBlockList(void);
void PrintFBBlockListOrderedByAddr(void);
void PrintUsedBlock4NewOp(void);
void PrintFreeBlock4NewOp(void);

/* The sub-driver record: the set-up function of the block lists. */
typedef struct FBSubDriver {
  int (*setup)(FBManagement* description);
} FBSubDriver;
extern FBSubDriver fbVeltra;
/* flag 0: 1 without calling anything; else 1 when the record's function returned non-zero. */
int __set_subdriver(FBManagement* description, FBSubDriver* driver, int flag);

#ifdef __cplusplus
}
#endif

#endif /* TV_FRAMEPOOL_H */
