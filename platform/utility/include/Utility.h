/*
 * Utility: the board's service library, as the system calls it.
 *
 * On the set this library came from outside the system; on the PC it is our own, real and
 * thread-safe, built over the host platform layer (paths, IPC keys, ports and the clock all go
 * through platform/core). Every path a caller passes is a system path ("/etc/arib/APPInfo") and
 * is resolved through the platform path resolver (TV_ROOT) here.
 */
#ifndef TV_UTILITY_H
#define TV_UTILITY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ logging */

/* Trace module entries the system uses. */
#define TRACE_MODULE_COUNT 64

/* One level per module. A message of level 1 to 6 is issued only while its module's entry is at
 * least that level; levels 0 and -1 always are. Defaults are 0; TV_TRACE="3=2,5=1" sets entries at
 * start. */
extern int trace_levels[TRACE_MODULE_COUNT];

/* A message is built by MessageModule, MessageLevelInfo and one or more Message calls (a header
 * "file:%s [%d] func:%s  ", then the text). Text is gathered per thread and handed to the sink a
 * line at a time (at each newline, at the next MessageModule, or at MessageFlush). */
void MessageModule(int module);
void MessageLevelInfo(int level);
void Message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void MessageFlush(void);
int MessageEnabled(int module, int level);

/* The log's output. The default sink writes each line to standard error. */
typedef void (*MessageSinkFunc)(int module, int level, const char* line, void* context);
void MessageSetSink(MessageSinkFunc sink, void* context); /* null: back to standard error */

/* The system's trace pattern: level check, header, text. SEP is "  " or "\t" as each subsystem
 * writes its header. */
#define MSG_TRACE_SEP(module, level, sep, ...)                                        \
  do {                                                                                \
    if (MessageEnabled((module), (level))) {                                          \
      MessageModule(module);                                                          \
      MessageLevelInfo(level);                                                        \
      Message("file:%s [%d] func:%s" sep, __FILE__, __LINE__, __func__);              \
      Message(__VA_ARGS__);                                                           \
      MessageFlush();                                                                 \
    }                                                                                 \
  } while (0)
#define MSG_TRACE(module, level, ...) MSG_TRACE_SEP(module, level, "  ", __VA_ARGS__)
#define MSG_TRACE_TAB(module, level, ...) MSG_TRACE_SEP(module, level, "\t", __VA_ARGS__)
/* The same pattern for modules whose header names a fixed source ("Src/image_decoder") and a
 * function of their choice instead of __FILE__ and __func__. */
#define MSG_TRACE_NAMED(module, level, src, func, ...)                               \
  do {                                                                                \
    if (MessageEnabled((module), (level))) {                                          \
      MessageModule(module);                                                          \
      MessageLevelInfo(level);                                                        \
      Message("file:%s [%d] func:%s  ", (src), __LINE__, (func));                     \
      Message(__VA_ARGS__);                                                           \
      MessageFlush();                                                                 \
    }                                                                                 \
  } while (0)

/* ------------------------------------------------------------------ time, memory */

void Corv_Util_Delay(unsigned int ms); /* sleeps on the platform clock */

/* Tagged heap. Null when out of memory (or when a test injected a failure). */
void* Corv_Util_Malloc(const char* tag, size_t size, const char* file, int line);
void Corv_Util_Free(void* block);
/* Test hooks: after `successes` more allocations with this tag (null: any tag), the next `failures`
 * fail. Bytes in use per tag (null: all). */
void Corv_Util_MallocInjectFailure(const char* tag, int successes, int failures);
size_t Corv_Util_MallocInUse(const char* tag);

/* Configured time-zone offset in seconds: zone 0 Japan (+32400), 1 UTC+8 (+28800), 2 UTC+10
 * (+36000). An unknown zone is logged and counts as Japan (+32400). */
int Corv_Util_GetTimeZoneOffset(int zone);

/* The extra memory region handed to the image decoder: 0 and the region, or -1 when there is none.
 * One region of CORV_EXTRA_MEM_SIZE bytes, taken at the first call; every call returns it. */
#define CORV_EXTRA_MEM_SIZE (16u << 20)
int Corv_Util_Getextramem(void** address, unsigned int* size);

/* Second-CPU trace level: TV_SLAVE_TRACE (0 to 7; default and anything else 0), for every `which`.
 * Start stamp of the program in times() ticks, taken when the library is loaded. */
int Corv_Util_Dbg_GetSlaveLevel(int which);
unsigned long Corv_Util_Dbg_GetStartTime(void);

/* ------------------------------------------------------------------ stored records */

/* A stored record is kept as a 4-byte store header ("CFG" and format 1) followed by the record
 * bytes, so record offset N is file offset N + 4. Writes go to a temporary file that is renamed over
 * the old one.
 * Read: *size is the buffer size on entry. Returns 0 and leaves *size when the stored record has at
 * least *size bytes (the first *size are copied). A missing, unreadable or damaged file, or a stored
 * record shorter than the buffer, returns -1 and leaves *size as given; the buffer is zeroed first
 * and holds whatever part of the record was stored. */
int Corv_Util_ReadConfig(const char* path, void* buffer, unsigned int* size);
/* The same read, reporting the stored length: returns 0 and sets *size to the bytes copied (the
 * stored record's length, or the buffer size when the record is longer). With a null buffer it only
 * asks: 0 and *size the stored record's length. -1 for a missing, unreadable or damaged file. */
int Corv_Util_ReadConfigLength(const char* path, void* buffer, unsigned int* size);
/* Returns 0 when the record was stored; -1 keeps the old file. */
int Corv_Util_WriteConfig(const char* path, const void* buffer, unsigned int size);

/* ------------------------------------------------------------------ board description */

/* INI-style file: "[Section]" lines, "key = value" lines, '#' and ';' comments. Numbers are
 * decimal, or hexadecimal after 0x, optionally signed. Init returns 0 when the file was loaded. The
 * getters return non-zero when the key exists (GetInt: and holds a number). GetString copies at most
 * out_size - 1 bytes and always terminates. */
int Corv_Util_ParamParser_Init(const char* path);
int Corv_Util_ParamParser_GetInt(const char* section, const char* key, int* out);
int Corv_Util_ParamParser_GetString(const char* section, const char* key, char* out, int out_size);
void Corv_Util_ParamParser_Free(void);

/* ------------------------------------------------------------------ defaults items */

/* Item lookup in the display layer's defaults file ./Misc/vdl_dft.bin (format: see
 * platform/utility/README.md). `container` is the file's bytes or an item that is a container;
 * returns the named item's data, or null (also for a null container).
 * The file's bytes must first be registered with their size: Corv_Util_DM_Register checks the
 * whole file (0, or -1 and a log line for a malformed one, which is then not registered). A lookup
 * reads only inside a registered buffer; a pointer outside every registered buffer gives null.
 * Unregister a buffer before freeing it. */
int Corv_Util_DM_Register(const void* buffer, unsigned int size);
void Corv_Util_DM_Unregister(const void* buffer);
void* Corv_Util_DM_GetItem(void* container, const char* name);
/* The same, also giving the item's data length in bytes (unchanged when null is returned). */
void* Corv_Util_DM_GetItemSize(void* container, const char* name, unsigned int* size);

/* ------------------------------------------------------------------ UI event queue and timers */

/* Returns a descriptor that select() reports readable exactly while codes wait (-1 on failure). */
int Corv_Util_EventQueue_Init(void);
int Corv_Util_EventQueue_PushTail(uint32_t code); /* any thread; 0 on success */
int Corv_Util_EventQueue_PushHead(uint32_t code);
int Corv_Util_EventQueue_Popup(uint32_t* code); /* 0 and the oldest code, or 1 when empty */

#define CORV_EVENT_TIMER_CODE 0x3fff02u

typedef void (*Corv_Util_EventTimerFunc)(uintptr_t arg);
/* Callbacks run on the thread that calls the handler (the main thread). A timer thread waits on
 * the platform clock; when a callback is due it pushes code 0x3fff02 to the event queue, and pushes
 * no other while that one is pending (until the handler ran). Init also creates the event queue;
 * 0, or -1. AddCallback: `fn` (arg) every period_ms (repeat 1) or once after it (repeat 0); 0, or
 * -1 for a null function or a repeating period of 0. The handler runs every due callback (a
 * callback late by several periods runs once and keeps its phase) and clears the pending mark; 0,
 * or -1 for another code. */
int Corv_Util_EventTimer_Init(void);
int Corv_Util_EventTimer_AddCallback(Corv_Util_EventTimerFunc fn, uintptr_t arg, unsigned int period_ms, int repeat);
int Corv_Util_EventTimer_Handler(uint32_t code);
/* Stops the timer thread and forgets every callback (orderly exit, tests). */
void Corv_Util_EventTimer_Deinit(void);

/* Named timer services, each with its own thread. Timer ids are never 0; -1 reports failure.
 * Init returns the handle of the service of that name, creating it (and its thread) when needed.
 * Add: fn (arg) on the service's thread after period_ms, then every period_ms when repeat is
 * non-zero (a repeating period of 0 is refused); a late timer fires once and keeps its phase.
 * Del and Reset (restart the period from now): 0, or -1 for an unknown handle or id (a one-shot
 * timer that has fired is gone). Callbacks may add, delete and reset timers, their own included.
 * Del does not wait for a callback already running. Destroy removes the service and its timers and
 * waits for its thread to end (called from one of its own callbacks: the thread ends after it). */
typedef void (*Corv_Util_TimerFunc)(uintptr_t arg);
int Corv_Util_Timer_Init(const char* name); /* handle > 0, or -1 */
int Corv_Util_Timer_Add(int handle, const char* name, Corv_Util_TimerFunc fn, uintptr_t arg, unsigned int period_ms,
                        int repeat);
int Corv_Util_Timer_Del(int handle, int id);
int Corv_Util_Timer_Reset(int handle, int id);
int Corv_Util_Timer_Destroy(const char* name);

/* ------------------------------------------------------------------ watchdog */

/* Handle > 0, or 0 when refused (null name, table of 64 full). A monitor thread on the platform
 * clock logs once a registered thread that has not reset its tick for CORV_MONT_PERIOD_MS, and logs
 * again when that thread resets its tick. */
#define CORV_MONT_PERIOD_MS 30000
int Corv_Utility_Mont_RegisterThread(const char* name);
void Corv_Utility_Mont_ResetTick(int handle);
/* For a thread that ends: its handle is no longer watched (and may be given out again). */
void Corv_Utility_Mont_UnregisterThread(int handle);
/* Stops the monitor and forgets every registration (orderly exit, tests). */
void Corv_Utility_Mont_Stop(void);

/* ------------------------------------------------------------------ debug server */

typedef struct DebugOnlineCmd {
  char name[8];                           /* command name, zero-padded (not necessarily terminated) */
  int (*handler)(int argc, char** argv); /* 0 or -1 */
  void (*usage)(void);
} DebugOnlineCmd;

/* The debug console: off unless the program's arguments hold "--debug-console" or the environment
 * has TV_DEBUG_CONSOLE=1. Then a local stream socket "dbgconsole" in the private run folder (mode
 * 0600) takes command lines and answers each with "result N" (or "unknown command NAME"); the
 * built-in "help" lists the commands and calls their usage printers. Start returns 1 when the
 * console listens (also when it already did), 0 when it is not enabled, -1 when it could not start.
 * Stop ends it and removes the socket file. debug_init(1) copies every log line to the console's
 * clients, debug_init(0) stops that. */
int Debug_Online_Server_Start(int argc, char** argv);
void Debug_Online_Server_Stop(void);
void debug_init(int enable);
/* 0 when registered; -1 when the table (64 entries) is full, the name is empty or taken. */
int Debug_Online_Server_RegistCmd(const DebugOnlineCmd* cmd);
/* Runs a console line ("name arg ..."; word 0, the command name, is argv[0]); the handler's result,
 * or -1 for an unknown command. */
int Debug_Online_Server_RunLine(const char* line);

/* ------------------------------------------------------------------ fixed queues */

typedef struct UtilQueue {
  uint8_t* entries;
  int count;
  int entry_size;
  int head; /* slot the next insert fills */
  int tail; /* oldest entry */
  int items;
} UtilQueue;

/* Not locked: callers serialise. Init returns non-zero on success. */
int QueueInit(UtilQueue* queue, int count, int entry_size);
int QueueInsert(UtilQueue* queue, const void* element); /* non-zero: done; 0: full */
int QueueRemove(UtilQueue* queue, void* element);       /* element may be null; 0: empty */
int QueueTail(UtilQueue* queue, void* element);         /* oldest without removing; 0: empty */
int QueueHeadPos(const UtilQueue* queue);
int QueueItems(const UtilQueue* queue);
int isQueueFull(const UtilQueue* queue);
void QueueFlush(UtilQueue* queue);
void QueueDestroy(UtilQueue* queue);

/* ------------------------------------------------------------------ local sockets */

/* Local datagram sockets named by N live as socket files N (mode 0600) in the private run folder
 * (see platform/paths.h RunDir; "/tmp" on the set). A name that is empty, holds '/' or "..", or is
 * too long for a socket address is refused.
 * Start: a non-blocking socket bound to N, or -1 (refused name, or "Low level socket error"), -2
 * ("Error binding socket"), -3 ("Second instance already running": a live socket holds N), -4
 * ("Error removing old socket"); a stale socket file is replaced. `flags` become the send flags of
 * every later Sendto of the process.
 * Sendto: one datagram to N; while N's queue is full it retries every 10 ms (platform clock) until
 * timeout_ms (-1: 300000) is used up. The bytes sent, or -1.
 * Recv: one datagram's length, waiting on the descriptor up to timeout_ms (-1: 1800000) of real
 * time; -1 after the time-out or on an error.
 * Unlink: removes the socket file N; 0, or -1 when there is no socket file N. */
int SocketComm_Start(const char* name, int flags);
int SocketComm_Sendto(int sock, const void* data, int length, const char* name, int timeout_ms);
int SocketComm_Recv(int sock, void* buffer, int size, int flags, int timeout_ms);
int SocketComm_Unlink(const char* name);

/* ------------------------------------------------------------------ two-CPU calls */

/* Two ways, chosen by Init:
 *   - the driver: calls travel through /dev/cpu_comm (the driver slavebridge) to the second CPU's
 *     firmware (on the PC the firmware model of sim/slave_cpu.h); used when the board has the
 *     driver in this process;
 *   - the direct way: one routine table in the process, where CallSlave runs the routine on the
 *     calling thread; the tests' and tools' way when there is no driver.
 * The one flag: TV_CPUCOMM=direct takes the direct way even when the driver is there;
 * TV_CPUCOMM=driver makes Init fail when it is not; unset, the driver is used when present. */
#define CPUCOMM_MAX_ARGS 10
#define CPUCOMM_RESULT_WORDS 11

/* Memory both CPUs see is the board's DRAM. The direct way's Malloc hands out the arena at
 * physical addresses CPUCOMM_PHYS_BASE to CPUCOMM_PHYS_BASE + CPUCOMM_ARENA_SIZE - 1 (the board
 * loads the driver with the same region); the conversions cover all of DRAM. */
#define CPUCOMM_PHYS_BASE 0x04000000u
#define CPUCOMM_ARENA_SIZE (8u << 20)
#define CPUCOMM_SHARE_INFO_SIZE 9216u

/* Results of CallSlave. */
#define CPUCOMM_DELIVERED 0
#define CPUCOMM_NOT_READY 1  /* not initialised, held by Reset(1), refused or unanswered by the second CPU */
#define CPUCOMM_NO_ROUTINE 2 /* no routine of that name */
#define CPUCOMM_BAD_CALL 3   /* null name or record, or more than 10 argument words */

/* Name2ID's answer for a name neither CPU knows. */
#define CPUCOMM_NO_ID 0xFFFFFFFFu

/* A routine callable by name: args[0] the count (0..10), then the arguments; results[0] the number
 * filled, results[1] the status (1 = done), then values. Over the driver, results[1] to
 * results[results[0]] travel (at most 10 words). */
typedef void (*Corv_Util_CPUCommRoutine)(const uint32_t* args, uint32_t* results);

/* Init: chooses the way (above); again after success it does nothing; 0, or -1 (the direct way's
 * arena cannot be mapped, or TV_CPUCOMM=driver without the driver). Exit: the orderly stop: the
 * driver way's thread for the second CPU's calls ends and the device is closed; Init may follow.
 * InstallRoutine: puts a routine in the one routine table (the main CPU's routines the second CPU
 * calls, over either way, and the direct way's stand-ins of the second CPU's routines) and makes
 * its name known to both CPUs; a name installed again gets the new routine; 0, or -1 (null or
 * empty name, name over 63 characters, a name whose id another name has, table of 128 full).
 * CallSlave: the direct way runs the routine on the calling thread with a copy of the argument
 * words and a cleared 11-word result, then copies the result out; the driver way sends the call
 * and waits for its return (about 5.5 s at most). */
int Corv_Util_CPUComm_Init(int flag);
void Corv_Util_CPUComm_Exit(void);
int Corv_Util_CPUComm_InstallRoutine(const char* name, Corv_Util_CPUCommRoutine routine);
int Corv_Util_CPUComm_CallSlave(const char* name, const uint32_t* args, uint32_t* results); /* 0 delivered */
/* Zeroed shared blocks (direct way: 32-byte aligned arena blocks; driver way: the driver's blocks,
 * 4-byte aligned), null when none is free or for size 0. Free ignores (and logs) an address that
 * is no block. Conversions: an address of the board's memory to its physical address (0 for any
 * other); a physical range to its address here (null unless the whole range lies in DRAM). */
void* Corv_Util_CPUComm_Malloc(unsigned int size);
void Corv_Util_CPUComm_Free(void* address);
uint32_t Corv_Util_CPUComm_Convert2PhyAddr(void* address);
void* Corv_Util_CPUComm_Convert2VirtualAddr(uint32_t address, unsigned int length);
/* The shared information area: CPUCOMM_SHARE_INFO_SIZE zeroed bytes made at the first call (every
 * call returns the same area), a packed list of entries {id, size, data} in host byte order, ended
 * by id 0. Name2ID: the id of a name both CPUs know (the firmware's routines and information
 * entries, installed routines, names created before): the CRC-32 of its bytes, never 0;
 * CPUCOMM_NO_ID for any other name, or with `create` the name is made known and gets its id; 0 for
 * a null name. `size` is not needed. CreatSingleInfo: makes the entry `id` with `size` zeroed bytes
 * and returns its data; the stored size is `size` rounded up to 4 bytes so entries stay word
 * aligned. The direct way writes it at `offset` of the area `base`, null for an offset not word
 * aligned or not at the list's end (an entry already there); the driver finds the list's end
 * itself (and an entry of that id, if the second CPU made one first). Null for id 0 or
 * CPUCOMM_NO_ID, another base, or an entry that would not fit. */
void* Corv_Util_CPUComm_CreatShareInfo(unsigned int* length);
uint32_t Corv_Util_Name2ID(const char* name, unsigned int size, int create);
void* Corv_Util_CPUComm_CreatSingleInfo(uint32_t id, unsigned int size, void* base, unsigned int offset);
/* 1 holds the channel while the second CPU reloads (the direct way's CallSlave answers
 * CPUCOMM_NOT_READY; the driver fails calls and wakes their waiters), 0 releases it (the driver
 * way waits for the restarted firmware's reset command); 0, or -1 when the driver refused. */
int Corv_Util_CPUComm_Reset(int on);

/* ------------------------------------------------------------------ chip identity and registers */

/* Chip codes: the chip-id register's family and revision as the drivers print them (0x500 Tarq
 * revision A, 0x501 revision B, ...). The simulated board's chip is 0x500; TV_CHIP_ID (decimal or
 * 0x hexadecimal, 0 to 0xFFFF) chooses another, TV_CHIP_ID=-1 (or a value that is no code) makes
 * Detect fail with -1. GetName gives the name the board tools print ("CORV_VELTRAPRO_TARQ_REVA";
 * "CORV_VELTRAPRO_UNKNOW" for a code without one). Series, by code: Mure 0x050-0x05F, Rusk2
 * 0x300-0x30F, Nexo 0x320-0x32F, Bexa 0x400-0x4FF, Tarq 0x500-0x54F, Ulbo 0x550-0x5FF, Ulbe
 * 0x600-0x6FF, Ulba 0x700-0x7FF. ChipCap_Check: 1 when the detected chip has the capability
 * (table in platform/utility/README.md: 301 on Bexa, Tarq, Ulbo, Ulbe, Ulba; 400 on Ulbe, Ulba;
 * 401 on Ulba), else 0. */
int Corv_Util_ChipID_Detect(void); /* -1 on failure */
const char* Corv_Util_ChipID_GetName(int id);
int Corv_Util_ChipID_IsMureSerial(int id);
int Corv_Util_ChipID_IsNexoSerial(int id);
int Corv_Util_ChipID_IsRusk2Serial(int id);
int Corv_Util_ChipID_IsTarqSerial(int id);
int Corv_Util_ChipID_IsUlboSerial(int id);
int Corv_Util_ChipID_IsUlbeSerial(int id);
int Corv_Util_ChipID_IsUlbaSerial(int id);
int Corv_Util_ChipID_IsBexaSerial(int id);
int Corv_Util_ChipCap_Check(int capability);

/* Addresses of the mapped register blocks, set by CorVeltraRegMap (0 until then): each
 * CORV_REG_BLOCK_SIZE bytes, for the chip's registers at physical 0x1B000000 and 0x15020000. Until
 * the board model provides the register space they are plain zeroed memory. Mapping again keeps
 * the blocks. */
#define CORV_REG_BLOCK_SIZE 0x10000u
extern uintptr_t REG1b00BASE;
extern uintptr_t REG1502BASE;
int CorVeltraRegMap(void); /* 0 on success */

#ifdef __cplusplus
}
#endif

#endif /* TV_UTILITY_H */
