// The selection task: its queue wrappers, the selection record and its reset, the state table of
// message types against the three selection states and the dispatch through it, the result
// conversion, and the hook table the base library calls.
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/env.h"
#include "select_internal.h"
#include "select_neighbours.h"

// Turns queued messages into handler calls. A message is received into one static buffer, its
// unused tail is zeroed, its length is checked against the least its type needs, and its type and
// fSelState together pick a handler through SelStatMatrix and SelFunctions. A handler may move the
// state with Sel_SetState, which decides the matrix column for the next message. gSelMngInfo holds
// that state beside the tune kind and the scan data; the writers here take gMutexMng, and a reset
// zeroes the whole record at once.
SelMngInfo gSelMngInfo;
uint32_t original_network = 3;
ServiceListInfo sSatTuneService;
uint32_t sFirstTune = 1;
// 0x1FFF is the PID of null packets in an MPEG-2 transport stream, so this start value cannot be
// mistaken for the PID of a real PMT.
uint16_t sPmtPid = 0x1FFF;
uint32_t sPatErrCount = 0;
uint8_t sEwsNotified = 0;
uint16_t BsCsTsid = 0;

namespace {

const char kSelSource[] = "src/corv_base_select_msg";

// Handlers get a pointer into this buffer, not a copy. The next receive overwrites it, so a
// handler must copy whatever it needs after it returns.
uint8_t sRecvBuffer[ARIB_MSG_MAX_DATA];

// The handler table. Slot 0 is the error handler, slot 1 the empty one.
const SelHandler SelFunctions[] = {
    _selArib_StatError,              // 0
    _selArib_StatEmpty,              // 1
    _selArib_InitStatNormalTune,     // 2
    _selArib_TuneStatNormalTune,     // 3
    _selArib_FinStatNormalTune,      // 4
    _selArib_InitStatDownldTune,     // 5
    _selArib_TuneStatDownldTune,     // 6
    _selArib_FinStatDownldTune,      // 7
    _selArib_FinStatDownldEnd,       // 8
    _selArib_InitStatEpgTune,        // 9
    _selArib_TuneStatEpgTune,        // 10
    _selArib_FinStatEpgTune,         // 11
    _selArib_ComStatEpgCancel,       // 12
    _selArib_InitStatAutoScan,       // 13
    _selArib_TuneStatAutoScan,       // 14
    _selArib_FinStatAutoScan,        // 15
    _selArib_InitStatManualScan,     // 16
    _selArib_TuneStatManualScan,     // 17
    _selArib_FinStatManualScan,      // 18
    _selArib_ComStatScanCancel,      // 19
    _selArib_TuneStatScanCancel,     // 20
    _selArib_TuneStatPatUpdate,      // 21
    _selArib_FinStatPatUpdate,       // 22
    _selArib_TuneStatPmtUpdate,      // 23
    _selArib_FinStatPmtUpdate,       // 24
    _selArib_TuneStatNitUpdate,      // 25
    _selArib_FinStatNitUpdate,       // 26
    _selArib_ComStatBitUpdate,       // 27
    _selArib_TuneStatSdtUpdate,      // 28
    _selArib_FinStatSdtUpdate,       // 29
    _selArib_ComStatEitUpdate,       // 30
    _selArib_ComStatCdtUpdate,       // 31
    _selArib_ComStatSdttUpdate,      // 32
    _selArib_ComStatTotUpdate,       // 33
    _selArib_TuneStatPatPmtTimeOut,  // 34
    _selArib_FinStatPatPmtTimeOut,   // 35
    _selArib_TuneStatNitTimeOut,     // 36
    _selArib_FinStatNitSdtTimeOut,   // 37
    _selArib_TuneStatSdtTimeOut,     // 38
    _selArib_ComStatSdttTimeOut,     // 39
    _selArib_ComStatEitFiltering,    // 40
    _selArib_FinStatEitFiltering,    // 41
    _selArib_ComStatEitFilterStop,   // 42
    _selArib_ComStatEitDBComplete,   // 43
    _selArib_InitBSCSNormalTune,     // 44
    _selArib_TuneStatBSCSNormalTune, // 45
    _selArib_FinStatBSCSNormalTune,  // 46
    _selArib_NotifyEitMVEventStart,  // 47
    _selArib_NotifyEitMVEventEnd,    // 48
    _selArib_NotifyEitEventRelyStart, // 49
    _selArib_InitBSCSEpgTune,        // 50
    _selArib_TuneStatBSCSEpgTune,    // 51
    _selArib_FinStatBSCSEpgTune,     // 52
    _selArib_ParentalControlStart,   // 53
    _selArib_ComStatOSDTUpdate,      // 54
};
// Taken from the table itself, 55 entries for slots 0 to 54, so the bound in Sel_HandlerOf follows
// when a handler is appended. Inserting one in the middle would shift the slots behind it and
// break the matrix entries that name them.
constexpr int kHandlers = sizeof SelFunctions / sizeof SelFunctions[0];

// Rows: message types 0 to 50; columns Init, Tune, Fin.
const uint16_t SelStatMatrix[MSGTYPE_SEL_MAX + 1][3] = {
    {0, 0, 0},    // 0
    {2, 3, 4},    // 1 normal tune
    {5, 6, 7},    // 2 download tune
    {1, 1, 8},    // 3 download end
    {9, 10, 11},  // 4 EPG tune
    {12, 12, 12}, // 5 EPG cancel
    {0, 0, 0},    // 6
    {13, 14, 15}, // 7 auto scan
    {16, 17, 18}, // 8 manual scan
    {19, 20, 19}, // 9 scan cancel
    {0, 21, 22},  // 10 PAT
    {0, 23, 24},  // 11 PMT
    {0, 0, 0},    // 12
    {0, 25, 26},  // 13 NIT
    {0, 27, 27},  // 14 BIT
    {0, 28, 29},  // 15 SDT
    {0, 30, 30},  // 16 EIT
    {0, 31, 31},  // 17 CDT
    {0, 32, 32},  // 18 SDTT
    {33, 33, 33}, // 19 TOT
    {0, 0, 0},    // 20
    {0, 0, 0},    // 21
    {0, 0, 0},    // 22
    {0, 34, 35},  // 23 PAT time-out
    {0, 34, 35},  // 24 PMT time-out
    {0, 36, 37},  // 25 NIT time-out
    {0, 38, 37},  // 26 SDT time-out
    {0, 0, 0},    // 27
    {0, 39, 39},  // 28 SDTT time-out
    {0, 0, 0},    // 29
    {0, 0, 0},    // 30
    {40, 40, 41}, // 31 EIT filter start
    {42, 42, 42}, // 32 EIT filter stop
    {0, 43, 43},  // 33 EIT complete
    {0, 43, 43},  // 34
    {0, 43, 43},  // 35
    {0, 43, 43},  // 36
    {0, 43, 43},  // 37
    {0, 43, 43},  // 38
    {0, 43, 43},  // 39
    {44, 45, 46}, // 40 BS/CS normal tune
    {0, 23, 24},  // 41 other PMT
    {0, 0, 0},    // 42
    {47, 47, 47}, // 43 multi-view start
    {48, 48, 48}, // 44 multi-view end
    {49, 49, 49}, // 45 event relay
    {50, 51, 52}, // 46 BS/CS EPG tune
    {53, 53, 53}, // 47 parental start
    {0, 0, 0},    // 48
    {0, 0, 54},   // 49 other SDT
    {0, 0, 0},    // 50
};

}  // namespace

// ------------------------------------------------------------------ locking and the record

pthread_mutex_t gMutexMng = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

// The mutex is recursive, so code that already holds a SelLock may call a function that takes
// another, such as Sel_SetState, without blocking itself. The mutex is free for other threads only
// when the outermost SelLock goes out of scope.
SelLock::SelLock() { pthread_mutex_lock(&gMutexMng); }
SelLock::~SelLock() { pthread_mutex_unlock(&gMutexMng); }

void Sel_SetState(uint32_t state) {
  SelLock lock;
  gSelMngInfo.fSelState = state;
}

// Keeps the pointer, not a copy of the record, so the record must stay in place while it is
// current. A reset of gSelMngInfo clears the pointer again.
void Sel_SetCurrent(ServiceListInfo* record) {
  SelLock lock;
  gSelMngInfo.fCurService = record;
}

// The event data is a block of 1036 bytes, 259 words, of which the first two carry the arguments
// and the rest stay zero.
void Sel_Notify(uint32_t event, uint32_t word0, uint32_t word1) {
  uint32_t data[1036 / 4] = {};
  data[0] = word0;
  data[1] = word1;
  Corv_Arib_BaseNotify(event, data);
}

extern "C" {

// Maps internal results to the codes sent with notifications. Results without a case of their own
// become 1, the same as ARIB_SEL_FAIL. The scan compares with the literal 1006 for a full list, so
// that value must stay in step with it.
uint32_t _selArib_ConvertResult(uint32_t result) {
  switch (result) {
    case ARIB_SEL_SUCCESS: return 0;
    case ARIB_SEL_FAIL: return 1;
    case ARIB_SEL_NULL_POINTER: return 1501;
    case ARIB_SEL_RESERVED: return 12;
    case ARIB_SEL_NOT_IN_LIST: return 23;
    case ARIB_SEL_NOT_TUNED: return 7;
    case ARIB_SEL_LIST_FULL: return 1006;
    case ARIB_SEL_SMALL_BUFFER: return 1503;
    case ARIB_SEL_LIST_EMPTY: return 1005;
    default: return 1;
  }
}

// With bFilterStop set, the section filters are stopped before the record is cleared, and outside
// the lock. The remembered TS ids of the scan go too, so a later scan does not take its first
// tables for repeats.
void _selArib_SelMngInfoInit(uint8_t bFilterStop) {
  if (bFilterStop) _si_Arib_SecAllStop();
  {
    SelLock lock;
    // Also puts fSelState back to 0, the Init column of the matrix, and clears fTuneType. A caller
    // that still needs the tune kind must read it before the reset.
    std::memset(&gSelMngInfo, 0, sizeof gSelMngInfo);
  }
  sEwsNotified = 0;
  sTempSvcNotified = 0;
  _selArib_ScanResetLastTsIds();
}

void _selArib_InitSelection(void) {
  SEL_LOG(2, "in!\n");
  _selArib_SelMngInfoInit(1);
}

// Type 0 is refused, as its matrix row holds only the error handler, and so is a payload larger
// than the receive buffer. A failed send is logged and returned to the caller; it is not tried
// again here.
int _selArib_MessageSend(int32_t type, const void* data, int32_t size) {
  if (type == 0 || size > ARIB_MSG_MAX_DATA) return ARIB_SYS_ERROR;
  SEL_LOG(7, "messege send [pid:%d] ========================\n", static_cast<int>(getpid()));
  SEL_LOG(7, " SEL_MS_QID:%d,  type:%d,  size:%d\n", SEL_MS_QID, type, size);
  SEL_LOG(7, "==============================================\n");
  const int r = Arib_SelMessageSend(type, data, size);
  if (r != ARIB_SUCCESS)
    SEL_LOG(2, "Message send error !! [ret:%ld] ---> SEL_MS_QID:%d, type:%d, size:%d\n", static_cast<long>(r),
            SEL_MS_QID, type, size);
  return r;
}

}  // extern "C"

namespace {

// On entry *size is the room in data, from 0 to ARIB_MSG_MAX_DATA; on success it is the length of
// the message. Every failure comes back as ARIB_SEL_FAIL, so a caller cannot tell bad arguments
// from a failed receive. Only a waiting receive logs its failure.
int Receive(bool wait, int32_t* type, void* data, int32_t* size) {
  if (!type || !data || !size || *size > ARIB_MSG_MAX_DATA || *size < 0) return ARIB_SEL_FAIL;
  const int r = Arib_SelMessageReceive(wait ? 1 : 0, type, data, size);
  if (r != ARIB_SUCCESS) {
    if (wait) SEL_LOG(2, "Message recive error !! [ret:%ld] ---> SEL_MS_QID:%d\n", static_cast<long>(r), SEL_MS_QID);
    return ARIB_SEL_FAIL;
  }
  if (*type != MSGTYPE_SEL_TOT) {
    SEL_LOG(6, "messege receive ==============================\n");
    SEL_LOG(6, " SEL_MS_QID:%d,  type:%d,  size:%d\n", SEL_MS_QID, *type, *size);
    SEL_LOG(6, "==============================================\n");
  }
  return ARIB_SEL_SUCCESS;
}

}  // namespace

int _selArib_MessageReceive(int32_t* type, void* data, int32_t* size) { return Receive(true, type, data, size); }
int _selArib_MessageReceive_Async(int32_t* type, void* data, int32_t* size) {
  return Receive(false, type, data, size);
}

// A channel change drops the table notices still queued for the old channel; requests (a scan
// cancel among them) stay in their order.
void _selArib_ClearCmdInQueue(void) { Arib_SelPurgeTableNotices(); }

// Drops the message with a log line and leaves the state as it is. Types outside the matrix arrive
// cut to their low byte, so 300 is logged as 44.
void _selArib_StatError(uint8_t type, uint8_t*) {
  SEL_LOG(5, "receive illegal event !! << state = %d, event = %d >>\n", static_cast<int>(gSelMngInfo.fSelState),
          static_cast<int>(type));
}

// For messages that are legal in a state but need no work there, such as a download end in the
// Init and Tune states.
void _selArib_StatEmpty(uint8_t, uint8_t*) {}

// The least payload each type must bring, so that its handler does not read past the message. A
// manual scan needs 2 bytes, the area code and the channel; an auto scan needs only the area code.
// A result of 0 lets a message of any length through.
int32_t Sel_PayloadNeeded(int32_t type) {
  switch (type) {
    case MSGTYPE_SEL_NORMAL_TUNE:
    case MSGTYPE_SEL_BSCS_NORMAL_TUNE: return 20;
    case MSGTYPE_SEL_DOWNLOAD_TUNE: return 24;
    case MSGTYPE_SEL_AUTO_SCAN: return 1;
    case MSGTYPE_SEL_MANUAL_SCAN: return 2;
    case MSGTYPE_SEL_EIT: return 6;
    case MSGTYPE_SEL_EIT_FILTER_START:
    case MSGTYPE_SEL_EIT_FILTER_STOP: return 1;
    default: return (type >= MSGTYPE_SEL_EIT_COMPLETE && type <= 39) ? 1 : 0;
  }
}

// Both indices are checked before the matrix is read. PAT, type 10, gives entry 21 in the Tune
// column and so _selArib_TuneStatPatUpdate; in the Init column it gives 0, the error handler.
SelHandler Sel_HandlerOf(int32_t type, uint32_t state) {
  if (type < 0 || type > MSGTYPE_SEL_MAX || state > SEL_STAT_TUNE_FINISH) return _selArib_StatError;
  const uint16_t index = SelStatMatrix[type][state];
  return index < kHandlers ? SelFunctions[index] : _selArib_StatError;
}

// A short message is dropped before the state is looked at: a manual scan of 1 byte is logged and
// changes nothing.
void Sel_Dispatch(int32_t type, uint8_t* payload, int32_t size) {
  if (type < 0 || type > MSGTYPE_SEL_MAX) {
    _selArib_StatError(static_cast<uint8_t>(type & 0xFF), payload);
    return;
  }
  if (size < Sel_PayloadNeeded(type)) {
    SEL_LOG(2, "short message refused << type = %d, size = %d, needs %d >>\n", type, size, Sel_PayloadNeeded(type));
    return;
  }
  // The handler is chosen before it runs, so a state change it makes counts from the next message
  // on.
  Sel_HandlerOf(type, gSelMngInfo.fSelState)(static_cast<uint8_t>(type), payload);
}

// One step of the loop for a caller that drives it itself. True means a message was taken, even if
// the dispatch refused it. It shares sRecvBuffer with _selArib_SelManageMain, so the two must not
// run at the same time.
bool Sel_RunOne(bool wait) {
  int32_t type = 0;
  int32_t size = ARIB_MSG_MAX_DATA;
  if (Receive(wait, &type, sRecvBuffer, &size) != ARIB_SEL_SUCCESS) return false;
  // Bytes past the message are what the last longer one left; clear them so a handler never
  // reads a stale tail.
  std::memset(sRecvBuffer + size, 0, sizeof sRecvBuffer - static_cast<size_t>(size));
  Sel_Dispatch(type, sRecvBuffer, size);
  return true;
}

// Without a monitor handle the loop still runs and only the tick resets are left out.
extern "C" void* _selArib_SelManageMain(void*) {
  const int handle = Corv_Utility_Mont_RegisterThread("BASE ManageMain");
  if (!handle) std::printf("Failed to register BASE ManageMain\n");
  std::printf("_selArib_SelManageMain,pid=%d\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  plat::NameThread("BASE_SelMain");
  _selArib_SelMngInfoInit(0);
  std::memset(sRecvBuffer, 0, sizeof sRecvBuffer);
  for (;;) {
    if (handle) Corv_Utility_Mont_ResetTick(handle);
    int32_t type = 0;
    int32_t size = ARIB_MSG_MAX_DATA;
    if (_selArib_MessageReceive(&type, sRecvBuffer, &size) != ARIB_SEL_SUCCESS) {
      // A failed receive ends the task only during a stop; otherwise the loop waits for the next
      // message.
      if (COM_Arib_TaskStopping()) break;
      continue;
    }
    // A teardown cancels this thread only while it waits for a message, never inside a handler
    // that holds the list's lock or a table's.
    int cancel_state;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancel_state);
    std::memset(sRecvBuffer + size, 0, sizeof sRecvBuffer - static_cast<size_t>(size));
    Sel_Dispatch(type, sRecvBuffer, size);
    // Restores the cancel state found before the handler rather than enabling cancellation
    // outright.
    pthread_setcancelstate(cancel_state, nullptr);
  }
  if (handle) Corv_Utility_Mont_UnregisterThread(handle);
  return nullptr;
}
