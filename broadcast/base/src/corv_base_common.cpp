// The base library's frame: its six message queues, the send and receive operations, the task
// table and its threads, initialisation and teardown, the hook tables of the neighbours, and the
// "BASE" debug command.
#include <sys/ipc.h>
#include <sys/msg.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "base_internal.h"
#include "platform/clock.h"
#include "platform/env.h"

// -1 means "no queue", and send and receive refuse a negative id. COM_Arib_Initilze_msg fills
// these in and COM_Arib_Free_message sets them back to -1.
int32_t SEL_MS_QID = -1;
int32_t CCDEC_MS_QID = -1;
int32_t CCDEC_MS_QID2 = -1;
int32_t CCDISP_MS_QID = -1;
int32_t CCDISP_MS_QID2 = -1;
int32_t DWN_MS_QID = -1;

namespace {

const char kBaseSource[] = "src/corv_base_common";

// One System V message as the kernel takes it.
struct AribMsg {
  // The kernel expects this long first and wants it above 0 on a send. The sizes given to msgsnd
  // and msgrcv count only the data behind it.
  long type;
  uint8_t data[ARIB_MSG_MAX_DATA];
};

// The queue table: the global that holds each queue's id and its key.
struct MessageCtrl {
  int32_t* qid;
  int key;
};
// The order must match the keys in glMessageCtrl, since both are indexed by the same row. Teardown
// uses this table because the pointers in glMessageCtrl stay null until COM_Arib_Initilze_msg has
// run.
int32_t* const AribMsgQueueAddressTable[ARIB_QUEUE_COUNT] = {&SEL_MS_QID,    &CCDEC_MS_QID,   &CCDEC_MS_QID2,
                                                             &CCDISP_MS_QID, &CCDISP_MS_QID2, &DWN_MS_QID};
MessageCtrl glMessageCtrl[ARIB_QUEUE_COUNT] = {{nullptr, 100}, {nullptr, 101}, {nullptr, 102},
                                               {nullptr, 103}, {nullptr, 104}, {nullptr, 105}};

// The task table: {thread, entry, argument words}. Rows 0 and 7 are this library's own threads;
// the others take their entry from the neighbours' hook tables when the threads are created.
struct TaskRow {
  pthread_t thread;
  // The thread handle is valid only while this is true. EndThreads clears it after the join, so a
  // handle is not joined twice.
  bool created;
  AribTaskEntry entry;
  AribTaskArgs args;
};
TaskRow AribTaskTable[ARIB_TASK_COUNT] = {
    {{}, false, nullptr, {0, 1}}, {{}, false, nullptr, {0, 1}}, {{}, false, nullptr, {0, 1}},
    {{}, false, nullptr, {1, 1}}, {{}, false, nullptr, {0, 1}}, {{}, false, nullptr, {1, 1}},
    {{}, false, nullptr, {0, 1}}, {{}, false, nullptr, {0, 1}}};
pthread_attr_t DtvLibAttr[ARIB_TASK_COUNT];

std::atomic<int> g_stopping{0};
// Counted for each neighbour thread separately, not for the whole teardown.
constexpr long kGraceMs = 200;
BaseThreadCreate g_create = plat::CreateThread;

// The installed hook tables.
AribSelectionHooks g_sel = {};
AribEpgHooks g_epg = {};
AribCaptionHooks g_caption = {};
AribDataBroadcastHooks g_db = {};

int32_t NoPhysicalChan() { return -1; }
uint16_t NoServiceId() { return 0; }
uint32_t NetworkTerrestrial() { return 3; }
uint16_t NoTsid() { return 0; }
ServiceListInfo* NoService(uint32_t, const void*) { return nullptr; }
void NoList(ServiceListInfo*) {}
int NoSatService(uint32_t, uint16_t, uint16_t, uint16_t*) { return 1; }
void NoServiceShow(int32_t) {}
int NoChanInfo(uint16_t*, uint16_t*, uint16_t*) { return 0; }
// The nonzero result with a count of 0 has an effect: DDL_RemoveFrequencyLists takes it as "no
// area in use" and then drops the lists named in the index.
int NoAreaCodes(uint16_t*, uint32_t* count) {
  if (count) *count = 0;
  return 1;
}

// The selection hooks the library calls: the installed ones, "nothing tuned" in the empty slots.
AribSelectionHooks g_sel_effective = {nullptr,     NoPhysicalChan, NoServiceId,  NetworkTerrestrial, NoTsid,
                                      NoService,   NoList,         NoSatService, NoServiceShow,
                                      NoChanInfo,  NoAreaCodes};

// Works on a copy, so g_sel keeps its empty slots. SelManageMain gets no default: EntryOf reads it
// from g_sel, where null means that the selection thread is not started.
void BuildSelection() {
  g_sel_effective = g_sel;
  AribSelectionHooks& s = g_sel_effective;
  if (!s.GetPhysicalChan) s.GetPhysicalChan = NoPhysicalChan;
  if (!s.GetServiceId) s.GetServiceId = NoServiceId;
  if (!s.GetOrginalNetwork) s.GetOrginalNetwork = NetworkTerrestrial;
  if (!s.GetBsCsTsid) s.GetBsCsTsid = NoTsid;
  if (!s.FindServiceList) s.FindServiceList = NoService;
  if (!s.InitServiceList) s.InitServiceList = NoList;
  if (!s.SatLookupService) s.SatLookupService = NoSatService;
  if (!s.HandleServiceShow) s.HandleServiceShow = NoServiceShow;
  if (!s.GetChanInfo) s.GetChanInfo = NoChanInfo;
  if (!s.GetAreaCodeInAllService) s.GetAreaCodeInAllService = NoAreaCodes;
}

// The entry of a row as the installed hook tables give it.
AribTaskEntry EntryOf(int row) {
  // Both caption decode rows share one function, and so do both display rows. What the running
  // threads can tell apart is the argument pointer, which leads to their own row.
  switch (row) {
    case ARIB_TASK_CYCLIC: return com_cyclic_handler;
    case ARIB_TASK_SELECT: return g_sel.SelManageMain;
    case ARIB_TASK_SD_DEC:
    case ARIB_TASK_CC_DEC: return g_caption.DecodeCaption;
    case ARIB_TASK_SD_DISP:
    case ARIB_TASK_CC_DISP: return g_caption.DispStart;
    case ARIB_TASK_DOWNLOAD: return _dsmccArib_ManageMain;
    case ARIB_TASK_BMLTIMER: return Bml_Arib_TimerThread;
    default: return nullptr;
  }
}

// Decides how EndThreads waits: these two are woken by Base_WakeTimers and joined without a limit.
// The download task counts as a neighbour here, although its entry does not come from a hook
// table.
bool OwnThread(AribTaskEntry entry) { return entry == com_cyclic_handler || entry == Bml_Arib_TimerThread; }

// Creates (or opens) a queue of the platform's key range, private to the set's user. A queue left
// by an earlier run keeps its id but takes our mode, and its stale messages are dropped.
int CreateQueue(int key) {
  // Without IPC_EXCL an existing queue is opened as it is. The 0600 applies only to a queue
  // created here, which is why the mode is checked afterwards.
  int qid = msgget(plat::IpcKey(key), IPC_CREAT | 0600);
  if (qid < 0) return qid;
  struct msqid_ds ds;
  // IPC_SET writes the owner and the size limit as well as the mode, so the current values are
  // fetched first and only the nine permission bits are changed.
  if (msgctl(qid, IPC_STAT, &ds) == 0 && (ds.msg_perm.mode & 0777) != 0600) {
    ds.msg_perm.mode = (ds.msg_perm.mode & ~0777u) | 0600;
    msgctl(qid, IPC_SET, &ds);
  }
  AribMsg msg;
  // MSG_NOERROR cuts an oversized leftover message to fit. Without it the receive would fail with
  // E2BIG and end the loop with that message still queued. IPC_NOWAIT ends the loop once the queue
  // is empty.
  while (msgrcv(qid, &msg, sizeof msg.data, 0, IPC_NOWAIT | MSG_NOERROR) >= 0) {
  }
  return qid;
}

// On entry *size is the room in data, on success it is the length received. With flags of 0 the
// call blocks, with IPC_NOWAIT an empty queue is a failure, logged at fail_level.
int Receive(const char* name, int32_t qid, int32_t* type, void* data, int32_t* size, int flags, int fail_level) {
  const int32_t requested = size ? *size : -1;
  // A caller that ignores the result still finds type 0 and an empty string rather than old
  // content. *size keeps the requested value. A null size makes requested -1, so data is left
  // alone.
  auto fail = [&]() {
    if (type) *type = 0;
    if (data && requested > 0) static_cast<uint8_t*>(data)[0] = 0;
    return ARIB_SYS_ERROR;
  };
  if (!type || !data || !size) {
    BASE_LOG_FN(2, name, "* Arib_MessageReceive: failed ! (null argument)\n");
    return fail();
  }
  if (requested < 0) {
    BASE_LOG_FN(2, name, "* Arib_MessageReceive: failed ! (size < 0)\n");
    return fail();
  }
  // The upper limit protects msg.data below: the kernel may write as many bytes as are requested.
  if (qid < 0 || requested > ARIB_MSG_MAX_DATA) {
    BASE_LOG_FN(2, name, "* Arib_MessageReceive: failed ! (msgqid = %d, Maxbufsize = 512, request size = %d)\n", qid,
                requested);
    return fail();
  }
  BASE_LOG_FN(10, name, "* Arib_MessageReceive: Wait receive message (qid=%d, size=%d).. \n", qid, requested);
  AribMsg msg;
  // A message longer than requested fails with E2BIG and stays queued, because MSG_NOERROR is not
  // set. A blocked call also returns with an error when the queue is removed, and teardown relies
  // on this to release waiting threads.
  ssize_t got = msgrcv(qid, &msg, static_cast<size_t>(requested), 0, flags);
  if (got < 0) {
    // Saved first, because the logging call may change errno.
    const int err = errno;
    BASE_LOG_FN(fail_level, name, "* Arib_MessageReceive: Receive Failed ! (qid=%d, errno=%d)\n", qid, err);
    return fail();
  }
  *type = static_cast<int32_t>(msg.type);
  if (got > 0) std::memcpy(data, msg.data, static_cast<size_t>(got));
  *size = static_cast<int32_t>(got);
  BASE_LOG_FN(10, name, "* Arib_MessageReceive: Receive Success ! (qid=%d, rev_size=%d)\n", qid,
              static_cast<int>(got));
  return ARIB_SUCCESS;
}

// Shared by Arib_SelIsTableNotice and Arib_SelPurgeTableNotices, so both agree on what a table
// notice is. Each value must be above 0: msgrcv takes 0 as "any message", and the purge would then
// empty the whole queue.
const int32_t kTableNotices[] = {MSGTYPE_SEL_PAT,         MSGTYPE_SEL_PMT,          MSGTYPE_SEL_NIT,
                                 MSGTYPE_SEL_BIT,         MSGTYPE_SEL_SDT,          MSGTYPE_SEL_EIT,
                                 MSGTYPE_SEL_CDT,         MSGTYPE_SEL_SDTT,         MSGTYPE_SEL_TOT,
                                 MSGTYPE_SEL_PAT_TIMEOUT, MSGTYPE_SEL_PMT_TIMEOUT,  MSGTYPE_SEL_NIT_TIMEOUT,
                                 MSGTYPE_SEL_SDT_TIMEOUT, MSGTYPE_SEL_SDTT_TIMEOUT, 33,
                                 34,                      35,                       36,
                                 37,                      38,                       39,
                                 MSGTYPE_SEL_OTHER_PMT,   MSGTYPE_SEL_MV_EVENT_START, MSGTYPE_SEL_MV_EVENT_END,
                                 MSGTYPE_SEL_EVENT_RELAY_START, MSGTYPE_SEL_PARENTAL_START, MSGTYPE_SEL_OTHER_SDT};

}  // namespace

// ------------------------------------------------------------------ internal

const AribSelectionHooks& Base_Sel() { return g_sel_effective; }
const AribEpgHooks& Base_Epg() { return g_epg; }
const AribCaptionHooks& Base_Caption() { return g_caption; }
const AribDataBroadcastHooks& Base_DataBroadcast() { return g_db; }

void Base_PrintTick(const char* format, ...) {
  // Longer text is cut to 255 characters.
  char text[256];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  std::printf("[%8d]%s", static_cast<int>(glAribSystemTime.load()), text);
  std::fflush(stdout);
}

// Takes effect for threads created afterwards. Null brings back plat::CreateThread.
void Base_SetThreadCreate(BaseThreadCreate create) { g_create = create ? create : plat::CreateThread; }

bool Base_TaskThread(int row, pthread_t* thread) {
  if (row < 0 || row >= ARIB_TASK_COUNT || !AribTaskTable[row].created) return false;
  if (thread) *thread = AribTaskTable[row].thread;
  return true;
}

extern "C" {

// ------------------------------------------------------------------ hook tables

void Corv_Base_SetSelectionHooks(const AribSelectionHooks* hooks) {
  // The table is copied, so the caller's structure may go away afterwards. Null empties it. The
  // thread entry is read when threads are created, so hooks belong before
  // COM_Arib_Initilze_thread.
  g_sel = hooks ? *hooks : AribSelectionHooks{};
  BuildSelection();
}
void Corv_Base_SetEpgHooks(const AribEpgHooks* hooks) { g_epg = hooks ? *hooks : AribEpgHooks{}; }
void Corv_Base_SetCaptionHooks(const AribCaptionHooks* hooks) { g_caption = hooks ? *hooks : AribCaptionHooks{}; }
void Corv_Base_SetDataBroadcastHooks(const AribDataBroadcastHooks* hooks) {
  g_db = hooks ? *hooks : AribDataBroadcastHooks{};
}

// ------------------------------------------------------------------ send and receive

int Arib_MessageSend(int32_t qid, int32_t type, const void* data, int32_t size) {
  if (size < 0) {
    BASE_LOG(2, "* Arib_MessageSend: failed ! (size < 0)\n");
    return ARIB_SYS_ERROR;
  }
  // A message without data is allowed: size 0 may come with a null pointer.
  if (qid < 0 || size > ARIB_MSG_MAX_DATA || (size > 0 && !data)) {
    BASE_LOG(2, "* Arib_MessageSend: failed ! (msgqid = %d, Maxbufsize = 512, request size = %d)\n", qid, size);
    return ARIB_SYS_ERROR;
  }
  BASE_LOG(7, "* Arib_MessageSend: msg(msgqid=%d, type=%d, size=%d)\n", qid, type, size);
  AribMsg msg;
  msg.type = type;
  if (size > 0) std::memcpy(msg.data, data, static_cast<size_t>(size));
  // With IPC_NOWAIT a full queue makes the send fail at once instead of blocking the sender, so
  // the caller must be ready to lose the message.
  if (msgsnd(qid, &msg, static_cast<size_t>(size), IPC_NOWAIT) != 0) {
    const int err = errno;
    BASE_LOG(2, "* Arib_MessageSend: failed msgsnd ! (msgqid=%d, errno=%d)\n", qid, err);
    return ARIB_SYS_ERROR;
  }
  return ARIB_SUCCESS;
}

int Arib_MessageReceive(int32_t qid, int32_t* type, void* data, int32_t* size) {
  return Receive("Arib_MessageReceive", qid, type, data, size, 0, 2);
}

int Arib_MessageReceive_Async(int32_t qid, int32_t* type, void* data, int32_t* size) {
  return Receive("Arib_MessageReceive", qid, type, data, size, IPC_NOWAIT, 1);
}

// ------------------------------------------------------------------ the selection queue

int Arib_SelMessageSend(int32_t type, const void* data, int32_t size) {
  // The lower bound is excluded and the upper one included. Arib_SelMessageReceive applies the
  // same range to what arrives.
  if (type <= MSGTYPE_SEL_ERROR || type > MSGTYPE_SEL_MAX || size < 0 || size > ARIB_MSG_MAX_DATA)
    return ARIB_SYS_ERROR;
  return Arib_MessageSend(SEL_MS_QID, type, data, size);
}

int Arib_SelMessageReceive(int wait, int32_t* type, void* data, int32_t* size) {
  const int result = wait ? Arib_MessageReceive(SEL_MS_QID, type, data, size)
                          : Arib_MessageReceive_Async(SEL_MS_QID, type, data, size);
  if (result != ARIB_SUCCESS) return result;
  // The message has already left the queue, so it is lost. Even a waiting call returns an error
  // here instead of waiting for the next message, and the caller has to call again.
  if (*type <= MSGTYPE_SEL_ERROR || *type > MSGTYPE_SEL_MAX) {
    BASE_LOG(2, "receive illegal message type %d, dropped\n", *type);
    *type = 0;
    *size = 0;
    return ARIB_SYS_ERROR;
  }
  return ARIB_SUCCESS;
}

int Arib_SelIsTableNotice(int32_t type) {
  for (int32_t t : kTableNotices)
    if (t == type) return 1;
  return 0;
}

int Arib_SelPurgeTableNotices(void) {
  int dropped = 0;
  if (SEL_MS_QID < 0) return 0;
  // One notice kind at a time: a receive by type leaves every other message where it is.
  for (int32_t t : kTableNotices) {
    AribMsg msg;
    // A positive type takes the oldest message of just that type, and the inner loop ends when
    // none is left.
    while (msgrcv(SEL_MS_QID, &msg, sizeof msg.data, t, IPC_NOWAIT | MSG_NOERROR) >= 0) {
      std::printf("%s [%d] func:%s  ", kBaseSource, __LINE__, __func__);
      std::printf("###!!!Clear base main msg queue event %d\n", static_cast<int>(msg.type));
      dropped++;
    }
  }
  std::fflush(stdout);
  BASE_LOG(7, "###!!!No event \n");
  return dropped;
}

// ------------------------------------------------------------------ initialisation and teardown

int COM_Arib_Initilze_msg(void) {
  for (int row = 0; row < ARIB_QUEUE_COUNT; row++) {
    glMessageCtrl[row].qid = AribMsgQueueAddressTable[row];
    const int qid = CreateQueue(glMessageCtrl[row].key);
    *glMessageCtrl[row].qid = qid;
    BASE_LOG(6, "Create message queue[Key=%d, ID=%d]\n", glMessageCtrl[row].key, qid);
    // Stops at the first failure. Queues of earlier rows stay open and later rows are not touched,
    // so COM_Arib_Free_message is still needed to remove what was created.
    if (qid < 0) {
      BASE_LOG(6, "Error: Create message que[Key=%d]!\n", glMessageCtrl[row].key);
      return ARIB_SYS_ERROR;
    }
  }
  return ARIB_SUCCESS;
}

int COM_Arib_Initilze_thread(void) {
  // A previous teardown leaves this at 1, and new threads would see the stop request as soon as
  // they looked.
  g_stopping = 0;
  for (int row = 0; row < ARIB_TASK_COUNT; row++) {
    TaskRow& r = AribTaskTable[row];
    // Makes a repeated call harmless to running threads: it starts only the missing rows, such as
    // one whose hook was installed since.
    if (r.created) {
      BASE_LOG(6, "thread %d already runs\n", row);
      continue;
    }
    r.entry = EntryOf(row);
    // A missing neighbour is not an error, and the function can still return success.
    if (!r.entry) {
      BASE_LOG(6, "no entry for thread %d, not started\n", row);
      continue;
    }
    pthread_attr_init(&DtvLibAttr[row]);
    pthread_attr_setschedpolicy(&DtvLibAttr[row], SCHED_OTHER);
    pthread_t thread;
    // The argument points into the static table, so it stays valid after this function returns.
    // The attributes are needed only during the call and are destroyed right after it.
    const int result = g_create(&thread, &DtvLibAttr[row], r.entry, &r.args);
    pthread_attr_destroy(&DtvLibAttr[row]);
    if (result != 0) {
      BASE_LOG(6, "pthread_create failed ! (thread no. = %d)\n", row);
      // Ends the rows before this one: a failure at row 3 stops whichever of rows 0, 1 and 2 are
      // running. The queues are left in place.
      COM_Arib_Free_tread(row);
      return ARIB_SYS_ERROR;
    }
    r.thread = thread;
    r.created = true;
    BASE_LOG(6, "Create thread[Thread No=%d, Thread ID=0x%lx]\n", row, static_cast<unsigned long>(thread));
  }
  return ARIB_SUCCESS;
}

int COM_Arib_TaskStopping(void) { return g_stopping.load(); }

// Every thread is asked to leave its loop: the base library's own threads sleep on the platform
// clock and are woken; the neighbours' threads see COM_Arib_TaskStopping() once their receive
// returns (the teardown removes the queues first). A thread that has not ended after a grace
// period is cancelled.
static int EndThreads(int n) {
  // Becomes the result of the latest pthread_cancel, and stays 0 when no thread had to be
  // cancelled.
  int last = 0;
  // Set before the wake-up, so that a woken thread finds the request when it checks. The other way
  // round it could go back to sleep and the join below would hang.
  g_stopping = 1;
  Base_WakeTimers();
  for (int row = 0; row < n && row < ARIB_TASK_COUNT; row++) {
    TaskRow& r = AribTaskTable[row];
    if (!r.created) continue;
    if (OwnThread(r.entry)) {
      pthread_join(r.thread, nullptr);
    } else {
      // pthread_timedjoin_np wants an absolute wall-clock time. The carry goes into the seconds
      // before the remainder is taken: 900,000,000 ns plus 200 ms is 1,100,000,000, giving one
      // more second and 100,000,000 ns.
      struct timespec deadline;
      clock_gettime(CLOCK_REALTIME, &deadline);
      deadline.tv_nsec += kGraceMs * 1000000L;
      deadline.tv_sec += deadline.tv_nsec / 1000000000L;
      deadline.tv_nsec %= 1000000000L;
      if (pthread_timedjoin_np(r.thread, nullptr, &deadline) != 0) {
        BASE_LOG(2, "thread %d did not end, cancelled\n", row);
        last = pthread_cancel(r.thread);
        // Cancelling is only a request. This join waits until the thread is really gone and
        // releases its resources.
        pthread_join(r.thread, nullptr);
      }
    }
    r.created = false;
  }
  return last;
}

// The argument is a number of rows counted from 0, not the index of one thread.
void COM_Arib_Free_tread(int n) { EndThreads(n); }

void COM_Arib_Free_message(int n) {
  for (int row = 0; row < n && row < ARIB_QUEUE_COUNT; row++) {
    int32_t* qid = AribMsgQueueAddressTable[row];
    // Removing a queue discards its messages and wakes every thread blocked on it.
    if (*qid >= 0) msgctl(*qid, IPC_RMID, nullptr);
    *qid = -1;
  }
}

int COM_Arib_Del_Msg_Thread(void) {
  // The queues must go first: a neighbour thread blocked in a receive can't notice the stop
  // request until that receive fails.
  COM_Arib_Free_message(ARIB_QUEUE_COUNT);
  return EndThreads(ARIB_TASK_COUNT);
}

int COM_Arib_Initilze(void) {
  std::printf("\naribbase lib version=1.00");
  std::fflush(stdout);
  // Both results are kept until the end, so a queue failure does not skip the later steps. A
  // thread failure is reported in preference to a queue failure. Hook tables must be installed
  // before this point, because thread creation and callback registration both read them.
  const int queues = COM_Arib_Initilze_msg();
  const int threads = COM_Arib_Initilze_thread();
  Corv_Arib_BaseCbInialize();
  _si_Arib_SdtServiceLogoInit();
  _si_Arib_SdtServiceLogoRead();
  if (Base_Epg().CurrentLanguageInfoInit) Base_Epg().CurrentLanguageInfoInit();
  static const DebugOnlineCmd command = {{'B', 'A', 'S', 'E', 0, 0, 0, 0}, COM_Arib_DebugCommand,
                                         COM_Arib_DebugUsage};
  if (Debug_Online_Server_RegistCmd(&command) != 0) BASE_LOG(2, "debug command BASE not registered\n");
  if (threads != ARIB_SUCCESS) return threads;
  return queues;
}

// ------------------------------------------------------------------ debug command

int COM_Arib_DebugCommand(int argc, char** argv) {
  if (argc >= 2 && argv && argv[1] &&
      (strcasecmp(argv[1], "serviceshow") == 0 || strcasecmp(argv[1], "sshow") == 0)) {
    // Base 0 accepts decimal and 0x notation. Text that is not a number gives 0, the default
    // order. The value is passed on without a range check.
    const unsigned long sort = (argc >= 3 && argv[2]) ? std::strtoul(argv[2], nullptr, 0) : 0;
    // No null test is needed, as BuildSelection fills an empty slot with a function that does
    // nothing.
    Base_Sel().HandleServiceShow(static_cast<int32_t>(sort));
    return 0;
  }
  COM_Arib_DebugUsage();
  return -1;
}

void COM_Arib_DebugUsage(void) {
  std::printf("COMPONENT %s: BASE online debug component\n", "BASE");
  std::printf("Usage:\n");
  std::printf("%s %s(%s) [SORT]: to show service list saved in BASE\n", "BASE", "serviceshow", "sshow");
  std::printf("\t\tSORT=0: sort by 3 digital number(default)\n");
  std::printf("\t\tSORT=1: sort by service ID\n");
  std::printf("\t\tSORT=2: sort by network ID\n");
  std::printf("\t\tSORT=3: sort by TS ID\n");
  std::printf("\t\tSORT=4: sort by area code\n");
  std::printf("\t\tSORT=5: sort by broadcaster ID\n");
  std::fflush(stdout);
}

}  // extern "C"
