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

/* Configured time-zone offset in seconds; zone 0 is Japan (+32400). */
int Corv_Util_GetTimeZoneOffset(int zone);

/* The extra memory region handed to the image decoder: 0 and the region, or -1 when there is none. */
int Corv_Util_Getextramem(void** address, unsigned int* size);

/* Second-CPU trace level; start stamp of the program in times() ticks. */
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
 * returns the named item's data, or null (also for a null container). */
void* Corv_Util_DM_GetItem(void* container, const char* name);

/* ------------------------------------------------------------------ UI event queue and timers */

/* Returns a descriptor that select() reports readable exactly while codes wait (-1 on failure). */
int Corv_Util_EventQueue_Init(void);
int Corv_Util_EventQueue_PushTail(uint32_t code); /* any thread; 0 on success */
int Corv_Util_EventQueue_PushHead(uint32_t code);
int Corv_Util_EventQueue_Popup(uint32_t* code); /* 0 and the oldest code, or 1 when empty */

#define CORV_EVENT_TIMER_CODE 0x3fff02u

typedef void (*Corv_Util_EventTimerFunc)(uintptr_t arg);
/* Periodic callbacks run on the thread that calls the handler (the main thread). When one is due,
 * code 0x3fff02 is pushed to the event queue; at most one such code is pending at a time. */
int Corv_Util_EventTimer_Init(void);
int Corv_Util_EventTimer_AddCallback(Corv_Util_EventTimerFunc fn, uintptr_t arg, unsigned int period_ms, int repeat);
int Corv_Util_EventTimer_Handler(uint32_t code);

/* Named timer services, each with its own thread. Timer ids are never 0; -1 reports failure. */
typedef void (*Corv_Util_TimerFunc)(uintptr_t arg);
int Corv_Util_Timer_Init(const char* name); /* handle > 0, or -1 */
int Corv_Util_Timer_Add(int handle, const char* name, Corv_Util_TimerFunc fn, uintptr_t arg, unsigned int period_ms,
                        int repeat);
int Corv_Util_Timer_Del(int handle, int id);
int Corv_Util_Timer_Reset(int handle, int id);
int Corv_Util_Timer_Destroy(const char* name);

/* ------------------------------------------------------------------ watchdog */

/* Handle > 0, or 0 when refused. A registered thread that does not reset its tick for the monitor's
 * period is reported in the log. */
int Corv_Utility_Mont_RegisterThread(const char* name);
void Corv_Utility_Mont_ResetTick(int handle);

/* ------------------------------------------------------------------ debug server */

typedef struct DebugOnlineCmd {
  char name[8];                           /* command name, zero-padded (not necessarily terminated) */
  int (*handler)(int argc, char** argv); /* 0 or -1 */
  void (*usage)(void);
} DebugOnlineCmd;

int Debug_Online_Server_Start(int argc, char** argv);
void Debug_Online_Server_Stop(void);
void debug_init(int enable);
/* 0 when registered; -1 when the table (64 entries) is full, the name is empty or taken. */
int Debug_Online_Server_RegistCmd(const DebugOnlineCmd* cmd);
/* Runs a console line ("name arg ..."); the handler's result, or -1 for an unknown command. */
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

/* Local datagram sockets named by N live as socket files N in the private run folder (see
 * platform/paths.h RunDir; "/tmp" on the set). */
int SocketComm_Start(const char* name, int flags);
int SocketComm_Sendto(int sock, const void* data, int length, const char* name, int timeout_ms);
int SocketComm_Recv(int sock, void* buffer, int size, int flags, int timeout_ms);
int SocketComm_Unlink(const char* name);

/* ------------------------------------------------------------------ two-CPU calls */

#define CPUCOMM_MAX_ARGS 10
#define CPUCOMM_RESULT_WORDS 11

/* A routine callable by name: args[0] the count (0..10), then the arguments; results[0] the number
 * filled, results[1] the status (1 = done), then values. */
typedef void (*Corv_Util_CPUCommRoutine)(const uint32_t* args, uint32_t* results);

int Corv_Util_CPUComm_Init(int flag);
int Corv_Util_CPUComm_InstallRoutine(const char* name, Corv_Util_CPUCommRoutine routine);
int Corv_Util_CPUComm_CallSlave(const char* name, const uint32_t* args, uint32_t* results); /* 0 delivered */
void* Corv_Util_CPUComm_Malloc(unsigned int size);
void Corv_Util_CPUComm_Free(void* address);
uint32_t Corv_Util_CPUComm_Convert2PhyAddr(void* address);
void* Corv_Util_CPUComm_Convert2VirtualAddr(uint32_t address, unsigned int length);
void* Corv_Util_CPUComm_CreatShareInfo(unsigned int* length);
uint32_t Corv_Util_Name2ID(const char* name, unsigned int size, int create);
void* Corv_Util_CPUComm_CreatSingleInfo(uint32_t id, unsigned int size, void* base, unsigned int offset);
int Corv_Util_CPUComm_Reset(int on);

/* ------------------------------------------------------------------ chip identity and registers */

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

/* Addresses of the mapped register blocks, set by CorVeltraRegMap (0 until then). */
extern uintptr_t REG1b00BASE;
extern uintptr_t REG1502BASE;
int CorVeltraRegMap(void); /* 0 on success */

#ifdef __cplusplus
}
#endif

#endif /* TV_UTILITY_H */
