// Inside the broadcast base library: logging, the installed hook tables, the shared section
// walks, and the few hooks the tests use.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "Utility.h"
#include "corv_base.h"
#include "platform/bytes.h"

// ------------------------------------------------------------------ logging

// The base library's header "file:%s [%d] func:%s\t"; every source file defines kBaseSource, the
// source name its lines carry. BASE_LOG_FN names the function itself (two functions that log under
// one name).
#define BASE_LOG_FN(level, func, ...)                                               \
  do {                                                                              \
    if (MessageEnabled(BASE_TRACE_MODULE, (level))) {                               \
      MessageModule(BASE_TRACE_MODULE);                                             \
      MessageLevelInfo(level);                                                      \
      Message("file:%s [%d] func:%s\t", kBaseSource, __LINE__, (func));             \
      Message(__VA_ARGS__);                                                         \
      MessageFlush();                                                               \
    }                                                                               \
  } while (0)
#define BASE_LOG(level, ...) BASE_LOG_FN(level, __func__, __VA_ARGS__)

// Standard output lines that carry the base tick ("[%8d]").
void Base_PrintTick(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ------------------------------------------------------------------ hook tables

// The installed tables, with every selection accessor answering "nothing tuned" when empty.
const AribSelectionHooks& Base_Sel();
const AribEpgHooks& Base_Epg();
const AribCaptionHooks& Base_Caption();
const AribDataBroadcastHooks& Base_DataBroadcast();

// ------------------------------------------------------------------ table modules

// Holds a table module's mutex for a scope.
class BaseLock {
 public:
  explicit BaseLock(pthread_mutex_t* m) : m_(m) { pthread_mutex_lock(m_); }
  ~BaseLock() { pthread_mutex_unlock(m_); }
  BaseLock(const BaseLock&) = delete;
  BaseLock& operator=(const BaseLock&) = delete;

 private:
  pthread_mutex_t* m_;
};

// A table module's filter: a one-time single-section filter on a PID for the current section 0 of
// 0 of a table id (pattern bytes 0, 1, 5, 6 and 7; 8 bytes compared).
struct BaseFilter {
  SiFilterSpec desc;
  SiFilterPattern pattern;
};
BaseFilter Base_SingleSectionFilter(uint32_t pid, uint8_t table_id);
// Starts the filter for a table type on the channel (the SI library gets copies).
int Base_StartFilter(int32_t phy, int table_type, const BaseFilter& filter);

// ------------------------------------------------------------------ sections

// The PAT and PMT modules keep one section of this size; longer sections are not taken.
constexpr uint32_t kBaseSectionBuffer = 1024;

// The 12-bit section_length of a section of `size` bytes (0 when fewer than 3 bytes).
uint32_t Base_SectionLength(const uint8_t* section, uint32_t size);

// Logs "buffer overflow" (a field that would lie outside its section).
void Base_LogOverflow();

// Walks a descriptor loop: calls visit(tag, body) for each descriptor while its length stays
// inside the loop; a descriptor running past the loop ends the walk with "buffer overflow".
template <typename Visit>
void Base_ForEachDescriptor(plat::ByteReader loop, Visit visit) {
  while (loop.remaining() >= 2) {
    const uint8_t tag = loop.U8();
    const uint8_t length = loop.U8();
    plat::ByteReader body = loop.Sub(length);
    if (!loop.ok()) {
      Base_LogOverflow();
      return;
    }
    visit(tag, body);
  }
}

// A parsed PAT: the program list (at most 27 programs besides the network PID).
bool Base_ParsePat(const uint8_t* section, uint32_t size, AribPatListData* out);

// A parsed PMT. `full` walks every descriptor the PMT module keeps (hierarchical transmission,
// data component, emergency information, counts); otherwise only the tags, stream types and PIDs
// the other-PMT comparison needs.
struct BasePmtParse {
  uint16_t pcr_pid = 0xFFFF;
  uint16_t program_info_length = 0;
  uint8_t has_bml = 0;
  uint32_t video_streams = 0;
  bool ews = false;
};
bool Base_ParsePmt(const uint8_t* section, uint32_t size, bool full, AribPmtContent* content, AribPmtEwsInfo* ews,
                   BasePmtParse* info);

// The table walks of the NIT, SDT, BIT, CDT and NBIT modules over one whole section of `size`
// bytes; every field read is bounded by the section (without its CRC) and by `size`.
bool Base_TotParseSection(const uint8_t* section, uint32_t size, AribTotInfo* info);
bool Base_NitParseSection(const uint8_t* section, uint32_t size, AribNitService* record);
void Base_NitChannelNumbers(AribNitService* record);
bool Base_SdtParseSection(const uint8_t* section, uint32_t size, AribSdt* sdt);
void Base_BitAnalyzeSection(const uint8_t* section, uint32_t size, AribBit* bit);
bool Base_LdtFindDescription(const uint8_t* section, uint32_t size, uint16_t description_id, plat::ByteReader* out);
// One CDT section into the logo chain: after Base_CdtBeginChain, 0 taken or 1 refused.
void Base_CdtBeginChain();
// The SDTT's layout walk over sections a source gives by number (an SI result); with a buffer it
// writes the records, never past `limit`. The result length, or 0.
using BaseSdttSource = std::function<int(uint32_t number, uint8_t* buffer, uint32_t capacity, uint32_t* size)>;
uint32_t Base_SdttWalk(const BaseSdttSource& source, uint8_t* buffer, uint32_t limit, bool* ended_in_first);
int Base_CdtAnalyzeLocked(const uint8_t* section, uint32_t size);

// ------------------------------------------------------------------ test hooks

// The thread creation the task table uses (plat::CreateThread by default).
using BaseThreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
void Base_SetThreadCreate(BaseThreadCreate create);
// The created thread of a task-table row (false when the row has none).
bool Base_TaskThread(int row, pthread_t* thread);

// Wakes the cyclic and timer threads from their sleep (teardown).
void Base_WakeTimers();

// One pass of the cyclic thread: the tick and every cycle step.
void com_cyclic_pass(void);
// One pass of the data-broadcast timer thread (after its sleep).
void Bml_Arib_TimerPass(void);

// Filter state (0 stopped, 1 waiting, 2 received, 3 paused) and time-out counter of the modules.
int Base_PatState();
int32_t Base_PatTime();
int Base_PmtState();
int32_t Base_PmtTime();
int32_t Base_NitTime();
int16_t Base_SdtTime();
// Back to the state at load: no SDT, an empty logo store not yet read (tests).
void Base_SdtReset();
// Empties the bulletin board (tests and the fuzz target).
void Base_NBitReset();
// The SDTT module back to its state at load; its state word and time-out counter (tests).
void Base_SdttReset();
uint32_t Base_SdttState();
int32_t Base_SdttTime();
// The clock offset and the last TOT back to their state at load (tests).
void Base_TotReset();

// The download module's steps without its thread (the fuzz target, the benchmark and the tests):
// takes a request as the start does, without the PMT and the start message; analyses one DII
// (1 when it matched) or one DDB section (1 when every wanted module is complete); and the state
// back to the one at load, with no request.
void Base_DsmccLoad(const DldParam* request);
int Base_DsmccAnalyzeDii(const uint8_t* section, uint32_t size);
int Base_DsmccAnalyzeDdb(const uint8_t* section, uint32_t size);
void Base_DsmccReset();
// The time-out counter (-1 disarmed), the sections waiting in the pools, the DII sections the
// download thread has analysed and the start messages it has finished, its filters started or
// refused (tests).
int32_t Base_DsmccTime();
int Base_DsmccPoolBusy();
int Base_DsmccDiisHandled();
int Base_DsmccStartsHandled();
// Handles one message of the download queue on the calling thread, as the download thread does
// (a program that runs the download's work itself starts no download thread): false when none was
// waiting (`wait` false) or the receive failed.
bool Base_DsmccRunOne(bool wait);
