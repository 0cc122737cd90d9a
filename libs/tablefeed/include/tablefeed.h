/*
 * libtablefeed: the section-filter library over the demultiplexer's section-filter block and the
 * demux section buffer driver (/dev/demux).
 *
 * A client initialises the library once (Corv_Tablefeed_StartTS, then Corv_Tablefeed_Init), books a
 * filter of a buffer kind, installs a callback, combines a PID, settings and a 20-byte match
 * pattern with it, starts it, takes sections out when the callback reports them, and stops and
 * frees it. The callback runs on the library's interrupt thread "SIIntrThrd":
 *   event 1: sections were queued (or, for a block filter, one waits in its block). The callback
 *            runs under the filter's lock: it takes sections with Corv_Tablefeed_GetSecDataInCallback
 *            or hands the work to another thread (which then uses Corv_Tablefeed_GetSecData). A ring
 *            holding more sections than the six-slot queue calls it each time the queue fills
 *            during one interrupt, so that one interrupt can deliver them all;
 *   event 2: a half buffer was queued (buffer mode); no lock is held.
 * One interrupt serves every filter whose source is set, in id order, and serves them again while
 * a source is set again before the line is enabled (a single-section filter re-armed in the pass
 * may have taken its next section at once), at most 256 passes an interrupt.
 *
 * The buffer given to the data functions must hold the largest section the filter can deliver:
 * 4096 bytes in single-section and ring mode, the block length for block filters, half the
 * filter's buffer in buffer mode. Sections come out in whole 16-byte units as the hardware wrote
 * them: the length reported is the section's length rounded up to 16 (single-section mode) or its
 * 16-byte-aligned span (ring mode); the section's own length field gives its exact size.
 *
 * Corv_Tablefeed_Exit stops the library in the reverse order of its bring-up: the interrupt thread
 * is stopped and joined (no callback runs once it returned), then the filter objects and the
 * driver go; a later Corv_Tablefeed_Init starts afresh. It is not called from a callback.
 *
 * Registers are reached through the register window MMAP_TABLEFEED, which Corv_Tablefeed_IOOpen sets
 * to the Utility library's REG1502BASE; every access goes through the board's register bus.
 * On the PC the records that held 32-bit pointers hold pointer-sized fields.
 */
#ifndef TABLEFEED_H
#define TABLEFEED_H

#include <pthread.h>
#include <stdint.h>

#include "Utility.h"
#include "tsfilter.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ results, states, kinds */

#define TABLEFEED_OK 0
#define TABLEFEED_ERR_NO_CALLBACK 2 /* null id pointer in ReqSecFilter; start without a callback */
#define TABLEFEED_ERR_DEVICE 10000  /* no device object, bring-up or shut-down failed, no chip */
#define TABLEFEED_ERR_ARGUMENT 10003
#define TABLEFEED_ERR_NO_HANDLE 10007
#define TABLEFEED_ERR_NO_FREE_FILTER 10008
#define TABLEFEED_ERR_BAD_FILTER 10009
#define TABLEFEED_ERR_CANNOT_START 10032
#define TABLEFEED_ERR_RUNNING 10035
#define TABLEFEED_ERR_STATE 10038
#define TABLEFEED_ERR_PATTERN 10039
#define TABLEFEED_ERR_NO_SECTION 10075

#define SEC_FILTER_STATE_NONE 0
#define SEC_FILTER_STATE_READY 1
#define SEC_FILTER_STATE_RUN 2
#define SEC_FILTER_STATE_ALLOCATE 4

#define SEC_FILTER_KIND_LARGE 0
#define SEC_FILTER_KIND_MEDIUM 1
#define SEC_FILTER_KIND_SMALL 2
#define SEC_FILTER_KIND_BLOCK4K 3
#define SEC_FILTER_KIND_BLOCK1K 4

#define SEC_FILTER_MAX 64      /* room in the device object */
#define SEC_PATTERN_FILTERS 48 /* filters with pattern registers */
#define SEC_QUEUE_SLOTS 6
#define DEMUX_SI_IRQ 17
#define TABLEFEED_TRACE_MODULE 13

/* ------------------------------------------------------------------ records */

/* Six words, passed by pointer. */
typedef struct SecFilterSettings {
  uint32_t pid;         /* PID to filter (13 bits used) */
  uint32_t tabletype;   /* the caller's table type; stored and returned only */
  uint32_t isCycle;     /* 0 single-section mode, 1 ring mode, 2 buffer mode */
  uint32_t onetimeonly; /* 1: a single-section filter is not re-armed after a section; a buffer-mode
                           filter is stopped while its full half is delivered, then restarted */
  uint32_t inputflag;   /* set to 1 when the filter starts while the device's TS input flag is 1 */
  uint32_t word5;       /* 0 or 1 (2 and above are stored as 0): 0 sets control bit 23 */
} SecFilterSettings;

/* 61 bytes: byte i of the pattern applies to byte i of the section. */
typedef struct SecFilterPattern {
  uint8_t pattern[20];
  uint8_t equalmask[20];    /* bits that must equal the pattern */
  uint8_t notequalmask[20]; /* bits of which at least one must differ from the pattern */
  uint8_t dontcare;         /* 20 minus the number of leading bytes compared */
} SecFilterPattern;

/* Called as (device 0, filter id, event 1 or 2); the result is ignored. */
typedef int (*Corv_Tablefeed_SecCallback)(int dev, int id, int event);

typedef struct SecQueueElement {
  uint8_t* data;
  uint32_t length;
  uint32_t length2;
  uint32_t flag; /* 1 for a section read from a block buffer */
} SecQueueElement;

typedef struct SecFilterObject {
  uint32_t id;
  uint32_t readOffset; /* 16-byte units (section kinds) or bytes (block kinds) */
  uint32_t pending;    /* the interrupt thread saw this filter's section-complete interrupt */
  uint32_t state;      /* SEC_FILTER_STATE_* */
  SecFilterSettings settings;
  SecFilterPattern pattern;
  Corv_Tablefeed_SecCallback callback;
  UtilQueue queue; /* SEC_QUEUE_SLOTS copied sections, oldest first (section kinds) */
  uint8_t* copyBuffers[SEC_QUEUE_SLOTS];
  uint32_t bufferAddress; /* physical address of the hardware buffer */
  uint32_t bufferSize;
  uint32_t reserved[2];
  uint8_t* bufferMapping; /* the hardware buffer in this process (uncached) */
  uint32_t kind;          /* SEC_FILTER_KIND_* */
  pthread_mutex_t lock;
} SecFilterObject;

typedef struct SecDeviceObject {
  uint32_t devIndex;
  uint32_t tsInput;
  uint32_t initialized;
  SecFilterObject filters[SEC_FILTER_MAX];
  uint32_t bufferFullLow;  /* shadow of the enabled buffer-full sources, filters 0-31 */
  uint32_t bufferFullHigh; /* filters 32-63 */
  uint32_t completeLow;    /* section-complete sources, filters 0-31 */
  uint32_t completeHigh;
} SecDeviceObject;

typedef struct TablefeedIOHandle {
  int fd;
  DemuxMemoryInfo memInfo;
} TablefeedIOHandle;

/* ------------------------------------------------------------------ chip family state */

extern uintptr_t MMAP_TABLEFEED;
extern int chipID_dmxsec;
extern int DEMUX_MAX_SECFILTER;
extern uint32_t DmxSection1ChIntEn, DmxSection1ChIntSt;
extern uint32_t DmxSIStAddr_Size;
extern uint32_t DmxSecBlockInc, BLOCK_NUM_MASK, BLOCK_LENGTH_MASK, BLOCK_MODE_MASK, BLOCK_MODE_ENABLE,
    BLOCK_MODE_DISABLE;
extern uint32_t DmxSecBlockOcc0, DmxSecBlockOcc0_Size, DmxSecBlockOccInc, BLOCK_OCC_MASK;
extern uint32_t DmxSecBlockRdNum, DmxSecBlockRdNum_Size, DmxSecBlockCntl, DmxSecBlockCntl_Size;

/* ------------------------------------------------------------------ public interface */

int Corv_Tablefeed_Init(int dev);
int Corv_Tablefeed_Exit(int dev);
/* 1 while the library is up (brought up by Init, not yet shut down by Exit), else 0. */
int Corv_Tablefeed_IsInit(int dev);
int Corv_Tablefeed_StartTS(int dev, int input);
int Corv_Tablefeed_ReqSecFilter(int dev, int* id, int kind);
int Corv_Tablefeed_InstallCallback(int dev, int id, Corv_Tablefeed_SecCallback callback);
int Corv_Tablefeed_CombineSecFilter(int dev, int id, const SecFilterSettings* settings, const SecFilterPattern* pattern);
int Corv_Tablefeed_StartSecFilter(int dev, int id);
int Corv_Tablefeed_StopSecFilter(int dev, int id);
int Corv_Tablefeed_PauseSecFilter(int dev, int id);
int Corv_Tablefeed_FreeSecFilter(int dev, int id);
int Corv_Tablefeed_GetSecData(int dev, int id, uint8_t* buffer, uint32_t* length, uint32_t* flag);
/* Corv_Tablefeed_GetSecData that also gives in *crc the CRC-32/MPEG-2 of the *length bytes it
 * delivered, taken in the same pass as their copy: a reader that checks each section does not read
 * it a second time. */
int Corv_Tablefeed_GetSecDataCrc(int dev, int id, uint8_t* buffer, uint32_t* length, uint32_t* flag, uint32_t* crc);
int Corv_Tablefeed_GetSecDataInCallback(int dev, int id, uint8_t* buffer, uint32_t* length, uint32_t* flag);
int Corv_Tablefeed_GetSecDataWithCrcCheck(int dev, int id, uint8_t* buffer, uint32_t* length, uint32_t* flag);
int Corv_Tablefeed_GetSecDataLen(int dev, int id, uint8_t* buffer, uint32_t* length, uint32_t* flag,
                                 uint32_t maxLength);
int Corv_Tablefeed_PeerSecData(int dev, int id, uint8_t* out20);
int Corv_Tablefeed_GetSecFilterInfo(int dev, int id, SecFilterSettings* settingsOut, SecFilterPattern* patternOut);
/* Sections of block filters released unread since the process began: the filled blocks a stop or a
 * new set-up of the filter gave back, and blocks whose section had a bad length. With the
 * demultiplexer's count of sections written (sim::DemuxStats::delivered) it accounts for every
 * section a block filter took that never reached its reader. */
uint64_t Corv_Tablefeed_BlockSectionsDiscarded(void);
int Corv_Tablefeed_CheckSecFilter(int dev, int id, int state);
int Corv_Tablefeed_SetSecFilterState(int dev, int id, int state);
void DmxSec_Debug_Online_Init(void);

/* ------------------------------------------------------------------ device layer (1 done, 0 failed) */

TablefeedIOHandle* Corv_Tablefeed_IOGetHandle(int dev);
int Corv_Tablefeed_IOOpen(int dev);
int Corv_Tablefeed_IOClose(int dev);
/* One access of width 1, 2 or 4 at an absolute address (window + offset): 1; width 2 at an odd
 * address: 255 and no access; another width: 0 and no access. */
int Corv_Tablefeed_IOReadReg(int dev, uintptr_t address, uint32_t* value, int width);
int Corv_Tablefeed_IOWriteReg(int dev, uintptr_t address, uint32_t value, int width);
int Corv_Tablefeed_IOWaitSIevent(int dev, uint32_t* value);
int Corv_Tablefeed_IOIntrEnable(int dev, int irq);
int Corv_Tablefeed_IOInterDisable(int dev, int irq);
int Corv_Tablefeed_DeviceInit(int dev);
int Corv_Tablefeed_DeviceExit(int dev);
int Corv_Tablefeed_RegInit(int dev);
int Corv_Tablefeed_EnableCRC(int dev);
int Corv_Tablefeed_DisableCRC(int dev);
int Corv_Tablefeed_EnableInterrupts_SI32(int dev, uint32_t completeMask, uint32_t bufferMask);
int Corv_Tablefeed_DisableInterrupts_SI32(int dev, uint32_t completeMask, uint32_t bufferMask);
int Corv_Tablefeed_EnableInterrupts_SI64(int dev, uint32_t completeMask, uint32_t bufferMask);
int Corv_Tablefeed_DisableInterrupts_SI64(int dev, uint32_t completeMask, uint32_t bufferMask);
int Corv_Tablefeed_EnableInterrupts_SI(int dev, int id, int complete, int buffer);
int Corv_Tablefeed_DisableInterrupts_SI(int dev, int id, int complete, int buffer);
int Corv_Tablefeed_ClearInterruptsSecCMPL(int dev, uint32_t mask);
int Corv_Tablefeed_ClearInterruptsSecBuf1(int dev, uint32_t mask);
int Corv_Tablefeed_ClearInterruptsSecBuf2(int dev, uint32_t mask);
int Corv_Tablefeed_ClearInterruptsSecBuf3(int dev, uint32_t mask);
int Corv_Tablefeed_ClearInterruptsSecBuf4(int dev, uint32_t mask);
int Corv_Tablefeed_EnableInterrupt(int dev);
int Corv_Tablefeed_DisableInterrupt(int dev);
int Corv_Tablefeed_SetupInterrupt(int dev);

/* ------------------------------------------------------------------ filter objects */

SecDeviceObject* Corv_Tablefeed_ObjGetHandle(int dev);
int Corv_Tablefeed_ObjInit(int dev);
int Corv_Tablefeed_ObjDestroy(int dev);
void Corv_Tablefeed_FilterLock(int dev, int id, int op); /* op 1 lock, 0 unlock */
void Corv_Tablefeed_CallbackFilterLock(void);
int Corv_Tablefeed_ObjGetSecData(int dev, int id, SecQueueElement* element, uint8_t* buffer);
int Corv_Tablefeed_ObjGetSecDataLen(int dev, int id, SecQueueElement* element, uint8_t* buffer, uint32_t maxLength);
int Corv_Tablefeed_ObjPeerSecData(int dev, int id, SecQueueElement* element, uint8_t* out20);
int Corv_Tablefeed_ObjPeerSecDataTmp(int dev, int id, SecQueueElement* element, uint8_t* out, uint32_t offset,
                                     uint32_t length);
int Corv_Tablefeed_BlockGetSecData(int dev, int id, SecQueueElement* element, uint8_t* buffer);
void Corv_Tablefeed_ObjGetInfo(SecFilterObject* out, int id);
/* {buffer address, buffer size, 0, 0, buffer mapping} */
void Corv_Tablefeed_ObjGetHWBufInfo(uintptr_t out[5], int dev, int id);

/* ------------------------------------------------------------------ interrupt thread and delivery */

int Corv_Tablefeed_ReadSecData(int dev, uint32_t lowMask, uint32_t highMask);
int Corv_Tablefeed_GetCycleDataRestart(int dev, uint32_t writeUnit, uint32_t entryUnit, int id);
int Corv_Tablefeed_PutData2Queue(int dev, UtilQueue* queue, uint8_t* buffer, const uint8_t* source, uint32_t length,
                                 int unused, int id);
int Corv_Tablefeed_PutCycleData2Queue(int dev, UtilQueue* queue, uint8_t* buffer, const uint8_t* source,
                                      uint32_t endUnit, uint32_t startUnit, int unused, int id, int discard);
int Corv_Tablefeed_ReadCycleBufData(int dev, int bank, uint32_t firstHalfMask, uint32_t secondHalfMask);
int Corv_Tablefeed_DevCloseFilter_32(int dev, uint32_t mask);
int Corv_Tablefeed_DevCloseFilter_64(int dev, uint32_t mask);

/* ------------------------------------------------------------------ register programming */

int Corv_Tablefeed_SetPattern(int dev, int id, const SecFilterPattern* pattern);
int Corv_Tablefeed_SetFilter(int dev, int id, SecFilterSettings* settings);
int Corv_Tablefeed_Start(int dev, int id);
int Corv_Tablefeed_Stop(int dev, int id);
int Corv_Tablefeed_EnabaleFilter(int dev, int id);
int Corv_Tablefeed_DisableFilter(int dev, int id);
int Corv_Tablefeed_DevStopFilter(int dev, int id);
int Corv_Tablefeed_IsStart(int dev, int id);

#ifdef __cplusplus
}
#endif

#endif /* TABLEFEED_H */
