// The base queues, the task table's threads, initialisation and teardown, and the debug command.
#include <sys/ipc.h>
#include <sys/msg.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "MessageCapture.h"
#include "base_testutil.h"
#include "platform/env.h"
#include "tvtest/tvtest.h"

namespace basetest {
namespace {

// Creates the base queues before each test and removes them after it, so no test finds messages
// that another one left.
class Queues : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(COM_Arib_Initilze_msg(), ARIB_SUCCESS); }
  void TearDown() override { COM_Arib_Free_message(ARIB_QUEUE_COUNT); }
};

TEST_F(Queues, AMessageCarriesItsTypeAndUpTo512Bytes) {
  Bytes full(512);
  // Stepping by 7 runs through 256 different byte values before it repeats, for example index 37
  // gives 259 and so 3. A shifted or cut payload would not compare equal.
  for (size_t i = 0; i < full.size(); i++) full[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(Arib_MessageSend(DWN_MS_QID, 3, full.data(), 512), ARIB_SUCCESS);
  ASSERT_EQ(Arib_MessageSend(DWN_MS_QID, 9, nullptr, 0), ARIB_SUCCESS);
  // 513 bytes, a negative size and a negative queue id are refused, and nothing is queued for
  // them: the receives below find just the two messages sent above.
  EXPECT_EQ(Arib_MessageSend(DWN_MS_QID, 3, full.data(), 513), ARIB_SYS_ERROR);
  EXPECT_EQ(Arib_MessageSend(DWN_MS_QID, 3, full.data(), -1), ARIB_SYS_ERROR);
  EXPECT_EQ(Arib_MessageSend(-1, 3, full.data(), 4), ARIB_SYS_ERROR);

  // The buffer is larger than the biggest message and filled with 0xEE, so a write past byte 511
  // can be seen.
  Bytes got(600, 0xEE);
  // size goes in as the room of the buffer and comes out as the received length, so it must be set
  // again before each receive. A room above 512 is refused before a message is taken, and type is
  // cleared to 0.
  int32_t type = -1, size = 513;
  EXPECT_EQ(Arib_MessageReceive(DWN_MS_QID, &type, got.data(), &size), ARIB_SYS_ERROR) << "513 refused";
  EXPECT_EQ(type, 0);
  size = 512;
  ASSERT_EQ(Arib_MessageReceive(DWN_MS_QID, &type, got.data(), &size), ARIB_SUCCESS);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(size, 512);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 512), full);
  EXPECT_EQ(got[512], 0xEE) << "nothing written past the message";
  size = 512;
  ASSERT_EQ(Arib_MessageReceive(DWN_MS_QID, &type, got.data(), &size), ARIB_SUCCESS);
  EXPECT_EQ(type, 9);
  EXPECT_EQ(size, 0) << "a message of its type only";
}

TEST_F(Queues, AShortReceiveLeavesTheMessageQueued) {
  Bytes data(100, 0x5A);
  ASSERT_EQ(Arib_MessageSend(SEL_MS_QID, 1, data.data(), 100), ARIB_SUCCESS);
  Bytes got(512, 0x11);
  // A room of 50 for a message of 100 bytes fails without cutting or losing it, as msgrcv does
  // without MSG_NOERROR. The outputs are cleared all the same: got[0] goes from 0x11 to 0.
  int32_t type = -1, size = 50;
  EXPECT_EQ(Arib_MessageReceive(SEL_MS_QID, &type, got.data(), &size), ARIB_SYS_ERROR);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(got[0], 0);
  size = 512;
  ASSERT_EQ(Arib_MessageReceive(SEL_MS_QID, &type, got.data(), &size), ARIB_SUCCESS);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(size, 100);
}

TEST_F(Queues, TheNonWaitingReceiveOfAnEmptyQueueFailsAtOnce) {
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 1;
  // type and data start with values other than zero, so the checks show that the failed receive
  // cleared them.
  uint8_t data[16] = {0x77};
  int32_t type = 5, size = 16;
  EXPECT_EQ(Arib_MessageReceive_Async(CCDEC_MS_QID, &type, data, &size), ARIB_SYS_ERROR);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(data[0], 0);
  EXPECT_TRUE(log.Contains("func:Arib_MessageReceive\t* Arib_MessageReceive: Receive Failed ! (qid="));
  // ENOMSG is what msgrcv reports for an empty queue under IPC_NOWAIT, so this error number also
  // shows that the call did not wait.
  EXPECT_TRUE(log.Contains(", errno=" + std::to_string(ENOMSG) + ")"));
}

TEST_F(Queues, AFullQueueReportsItsError) {
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 2;
  Bytes data(512, 1);
  int sent = 0;
  // The queue's size is a system limit, so the loop sends until a send fails instead of assuming a
  // number. With a limit of 16384 bytes, for instance, 32 messages of 512 would fit. The bound
  // inside ends the test if no send fails.
  while (Arib_MessageSend(CCDISP_MS_QID, 15, data.data(), 512) == ARIB_SUCCESS) {
    ASSERT_LT(++sent, 100000);
  }
  EXPECT_GT(sent, 0);
  // EAGAIN is what msgsnd gives for a full queue under IPC_NOWAIT: the sender gets the error back
  // at once and is not held up until a reader makes room.
  EXPECT_TRUE(log.Contains("* Arib_MessageSend: failed msgsnd ! (msgqid=" + std::to_string(CCDISP_MS_QID) +
                           ", errno=" + std::to_string(EAGAIN) + ")"));
  EXPECT_EQ(Drain(CCDISP_MS_QID).size(), static_cast<size_t>(sent)) << "nothing queued lost, nothing more";
}

TEST_F(Queues, TheSelectionQueueRefusesTypesOutsideItsTable) {
  const uint8_t data[4] = {1, 2, 3, 4};
  const struct {
    int32_t type;
    int32_t size;
    int result;
  } cases[] = {{0, 4, ARIB_SYS_ERROR},  {-1, 4, ARIB_SYS_ERROR},      {51, 4, ARIB_SYS_ERROR},
               {1000, 4, ARIB_SYS_ERROR}, {1, 513, ARIB_SYS_ERROR},   {1, -2, ARIB_SYS_ERROR},
               {1, 4, ARIB_SUCCESS},     {MSGTYPE_SEL_MAX, 0, ARIB_SUCCESS}};
  Bytes big(513);
  for (const auto& c : cases) {
    // The larger buffer is passed for sizes above 4, so even a send that read 513 bytes would stay
    // inside its source.
    EXPECT_EQ(Arib_SelMessageSend(c.type, c.size > 4 ? big.data() : data, c.size), c.result)
        << "type " << c.type << " size " << c.size;
  }
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{1, MSGTYPE_SEL_MAX}));
  // Below the selection wrapper the kernel refuses what no table can hold.
  EXPECT_EQ(Arib_MessageSend(SEL_MS_QID, 0, data, 4), ARIB_SYS_ERROR);
  EXPECT_EQ(Arib_MessageSend(SEL_MS_QID, -7, data, 4), ARIB_SYS_ERROR);

  // A type past the table posted straight to the queue never reaches the selection task.
  ASSERT_EQ(Arib_MessageSend(SEL_MS_QID, 51, data, 4), ARIB_SUCCESS);
  // Arib_MessageSend checks no type table, so these two positive types do get into the selection
  // queue; they have to be stopped on the receiving side.
  ASSERT_EQ(Arib_MessageSend(SEL_MS_QID, 0x7FFFFFFF, data, 4), ARIB_SUCCESS);
  ASSERT_EQ(Arib_SelMessageSend(MSGTYPE_SEL_TOT, nullptr, 0), ARIB_SUCCESS);
  uint8_t got[512];
  int32_t type = -1, size = 512;
  // Each receive takes one message off the queue and reports a refused type as an error, without
  // going on to the next one. So the third call is the one that delivers MSGTYPE_SEL_TOT, and a
  // reader has to call again after an error.
  EXPECT_EQ(Arib_SelMessageReceive(0, &type, got, &size), ARIB_SYS_ERROR);
  EXPECT_EQ(type, 0);
  size = 512;
  EXPECT_EQ(Arib_SelMessageReceive(1, &type, got, &size), ARIB_SYS_ERROR);
  EXPECT_EQ(type, 0);
  size = 512;
  EXPECT_EQ(Arib_SelMessageReceive(1, &type, got, &size), ARIB_SUCCESS);
  EXPECT_EQ(type, MSGTYPE_SEL_TOT);
  EXPECT_TRUE(Drain(SEL_MS_QID).empty()) << "the refused ones were taken off the queue";
}

// Ten messages are queued, with table notices and time-outs mixed among requests. The six to go
// are PAT, PMT, NIT_TIMEOUT, OTHER_PMT, EIT and PAT_TIMEOUT; the other four have to survive in the
// order they were sent.
TEST_F(Queues, ThePurgeOfAChannelChangeDropsOnlyStaleTableNotices) {
  // Also serves as the payload of the notices, of which only the given number of bytes is sent.
  const uint8_t tune[20] = {0x00, 0x15, 1};
  ASSERT_EQ(Arib_SelMessageSend(MSGTYPE_SEL_PAT, tune, 16), ARIB_SUCCESS);
  ASSERT_EQ(Arib_SelMessageSend(MSGTYPE_SEL_NORMAL_TUNE, tune, 20), ARIB_SUCCESS);
  ASSERT_EQ(Arib_SelMessageSend(MSGTYPE_SEL_PMT, tune, 16), ARIB_SUCCESS);
  ASSERT_EQ(Arib_SelMessageSend(MSGTYPE_SEL_NIT_TIMEOUT, tune, 16), ARIB_SUCCESS);
  ASSERT_EQ(Arib_SelMessageSend(MSGTYPE_SEL_SCAN_CANCEL, nullptr, 0), ARIB_SUCCESS);
  ASSERT_EQ(Arib_SelMessageSend(MSGTYPE_SEL_OTHER_PMT, tune, 6), ARIB_SUCCESS);
  ASSERT_EQ(Arib_SelMessageSend(MSGTYPE_SEL_EIT, tune, 6), ARIB_SUCCESS);
  ASSERT_EQ(Arib_SelMessageSend(MSGTYPE_SEL_DOWNLOAD_END, nullptr, 0), ARIB_SUCCESS);
  ASSERT_EQ(Arib_SelMessageSend(MSGTYPE_SEL_PAT_TIMEOUT, tune, 16), ARIB_SUCCESS);
  ASSERT_EQ(Arib_SelMessageSend(MSGTYPE_SEL_EIT_FILTER_START, tune, 1), ARIB_SUCCESS);

  // The capture must be running before the purge, which prints a line with the type number of what
  // it clears.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Arib_SelPurgeTableNotices(), 6);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("###!!!Clear base main msg queue event 10\n"), std::string::npos);
  EXPECT_NE(out.find("###!!!Clear base main msg queue event 23\n"), std::string::npos);

  std::vector<Msg> left = Drain(SEL_MS_QID);
  EXPECT_EQ(Types(left), (std::vector<int32_t>{MSGTYPE_SEL_NORMAL_TUNE, MSGTYPE_SEL_SCAN_CANCEL,
                                               MSGTYPE_SEL_DOWNLOAD_END, MSGTYPE_SEL_EIT_FILTER_START}));
  EXPECT_EQ(left[0].data, Bytes(tune, tune + 20)) << "a request keeps its payload";
}

TEST(QueueCreation, QueuesArePrivateAndAnEarlierRunsQueueIsTakenOverEmpty) {
  // A queue of key 102 left by an earlier run, open to everybody and holding a message.
  const int stale = msgget(plat::IpcKey(102), IPC_CREAT | 0666);
  ASSERT_GE(stale, 0);
  struct {
    long type;
    char text[4];
  } old = {10, "old"};
  // The size passed to msgsnd leaves out the leading long of the type, so only the four bytes of
  // text count.
  ASSERT_EQ(msgsnd(stale, &old, sizeof old.text, IPC_NOWAIT), 0);

  ASSERT_EQ(COM_Arib_Initilze_msg(), ARIB_SUCCESS);
  // Filled after the initialisation, because that is what sets the ids. The order is that of the
  // keys: 100 is SEL_MS_QID, 102 is CCDEC_MS_QID2 and 105 is DWN_MS_QID.
  const int32_t ids[] = {SEL_MS_QID, CCDEC_MS_QID, CCDEC_MS_QID2, CCDISP_MS_QID, CCDISP_MS_QID2, DWN_MS_QID};
  for (int row = 0; row < ARIB_QUEUE_COUNT; row++) {
    // Without IPC_CREAT msgget only looks a queue up, so a missing one would give -1 instead of
    // being made here.
    EXPECT_EQ(msgget(plat::IpcKey(100 + row), 0), ids[row]) << "key " << 100 + row;
    struct msqid_ds ds;
    ASSERT_EQ(msgctl(ids[row], IPC_STAT, &ds), 0);
    // Only the owner may read and write. For key 102 this means that the mode 0666 of the queue
    // left behind was narrowed.
    EXPECT_EQ(ds.msg_perm.mode & 0777, 0600u) << "key " << 100 + row;
  }
  // The id is the old one, so the queue was reused and not removed and made again; its message
  // must therefore have been cleared out.
  EXPECT_EQ(CCDEC_MS_QID2, stale);
  EXPECT_TRUE(Drain(CCDEC_MS_QID2).empty());
  COM_Arib_Free_message(ARIB_QUEUE_COUNT);
  struct msqid_ds ds;
  // IPC_STAT on a removed id fails. The check uses the id kept in stale because the global ones
  // are reset to -1 by the freeing.
  EXPECT_NE(msgctl(stale, IPC_STAT, &ds), 0) << "removed";
  EXPECT_EQ(SEL_MS_QID, -1);
}

// ------------------------------------------------------------------ threads

// Test bodies of the neighbours' thread rows: each records its argument's first word and the
// messages of its queue, and counts its end.
std::atomic<int> g_started{0}, g_ended{0};
// Guards the two vectors below, which the thread bodies write while the tests read them; the
// counters are atomic and need no lock.
std::mutex g_mutex;
std::vector<int32_t> g_caption_types;
std::vector<int32_t> g_received;

// Counts in its destructor, so an ending is recorded after the body's work is over, when its scope
// is left.
struct EndCounter {
  ~EndCounter() { g_ended++; }
};

// Each body polls its queue until it is told to stop.
void ReadQueue(int32_t qid, bool record) {
  // The receive does not wait, so the stop request is looked at between messages and at least
  // about every millisecond on an empty queue. A thread blocked in a waiting receive would not get
  // back to this test.
  while (!COM_Arib_TaskStopping()) {
    uint8_t data[512];
    int32_t type = 0, size = 512;
    if (Arib_MessageReceive_Async(qid, &type, data, &size) != ARIB_SUCCESS) {
      struct timespec pause = {0, 1000000};
      nanosleep(&pause, nullptr);
    } else if (record) {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_received.push_back(type);
    }
  }
}

void* SelectionBody(void*) {
  EndCounter end;
  g_started++;
  ReadQueue(SEL_MS_QID, true);
  return nullptr;
}

// Serves both caption hooks. The first word of its argument, 0 or 1, is the caption type and also
// picks the queue to read.
void* CaptionBody(void* args) {
  EndCounter end;
  const int32_t type = static_cast<AribTaskArgs*>(args)->first;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_caption_types.push_back(type);
  }
  // Raised after the type is stored: a test that has seen the full count can then rely on finding
  // the types in the vector.
  g_started++;
  // Messages are taken off but not recorded, so g_received holds only what the selection body
  // read.
  ReadQueue(type ? CCDEC_MS_QID : CCDEC_MS_QID2, false);
  return nullptr;
}

void InstallThreads() {
  InstallSelection(SelectionBody);
  AribCaptionHooks cc = {};
  cc.DecodeCaption = CaptionBody;
  cc.DispStart = CaptionBody;
  Corv_Base_SetCaptionHooks(&cc);
}

TEST(Tasks, InitialisationStartsTheTableAndTeardownEndsItAll) {
  ManualTime clock;
  InstallThreads();
  BaseBoard si;  // the SI library, with the base queues already there
  testing::internal::CaptureStdout();
  ASSERT_EQ(COM_Arib_Initilze(), ARIB_SUCCESS);
  // Five bodies are the test's own: the selection one and the two caption hooks, each run for both
  // caption types. The cyclic, download and timer threads run other code and do not count here.
  ASSERT_TRUE(tvtest::WaitFor([] { return g_started == 5; }));
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<int32_t> types = g_caption_types;
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<int32_t>{0, 0, 1, 1})) << "rows 2 to 5 read their caption type";
  }
  for (int row : {ARIB_TASK_CYCLIC, ARIB_TASK_SELECT, ARIB_TASK_DOWNLOAD, ARIB_TASK_BMLTIMER})
    EXPECT_TRUE(Base_TaskThread(row, nullptr)) << row;
  pthread_t download;
  ASSERT_TRUE(Base_TaskThread(ARIB_TASK_DOWNLOAD, &download));
  // The name is polled for, since the thread may exist before it bears its name.
  ASSERT_TRUE(tvtest::WaitFor([&] {
    char name[32] = {};
    pthread_getname_np(download, name, sizeof name);
    return std::string(name) == "BASE_dsmccMain";
  }));
  pthread_t cyclic;
  ASSERT_TRUE(Base_TaskThread(ARIB_TASK_CYCLIC, &cyclic));
  ASSERT_TRUE(tvtest::WaitFor([&] {
    char name[32] = {};
    pthread_getname_np(cyclic, name, sizeof name);
    // Linux keeps 15 characters of a thread name, and this is exactly 15, so the name is cut here.
    return std::string(name) == "BASE_CyclicThre";
  }));

  // The selection body reads its queue; the debug command is registered.
  ASSERT_EQ(Arib_SelMessageSend(MSGTYPE_SEL_NORMAL_TUNE, nullptr, 0), ARIB_SUCCESS);
  ASSERT_TRUE(tvtest::WaitFor([] {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_received.size() == 1;
  }));
  EXPECT_EQ(Debug_Online_Server_RunLine("BASE sshow 4"), 0);
  EXPECT_EQ(g_sel.shows, (std::vector<int32_t>{4}));

  // Kept aside because the teardown resets the global id, and the removed queue could no longer be
  // asked about.
  const int32_t sel = SEL_MS_QID;
  COM_Arib_Del_Msg_Thread();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\naribbase lib version=1.00"), std::string::npos);
  // Checked without waiting: the teardown must not return before the threads have ended.
  EXPECT_EQ(g_ended, 5) << "the neighbours' threads ended";
  for (int row = 0; row < ARIB_TASK_COUNT; row++) EXPECT_FALSE(Base_TaskThread(row, nullptr)) << row;
  struct msqid_ds ds;
  EXPECT_NE(msgctl(sel, IPC_STAT, &ds), 0) << "queues removed";
}

std::atomic<int> g_creations{0};
// Passes the calls on to the platform except the sixth, which fails with EAGAIN, the error
// pthread_create gives when resources run out. The counter is not reset, so it serves a single
// test.
int CreateFailingAtSixth(pthread_t* thread, const pthread_attr_t* attr, void* (*fn)(void*), void* arg) {
  if (++g_creations == 6) return EAGAIN;
  return plat::CreateThread(thread, attr, fn, arg);
}

TEST(Tasks, AThreadThatCannotBeCreatedEndsTheEarlierOnesAndTheHandlersAreStillRegistered) {
  ManualTime clock;
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 6;
  InstallThreads();
  BaseBoard si;
  Corv_Arib_BaseCbUninialize();  // the initialisation registers the handlers itself
  Base_SetThreadCreate(CreateFailingAtSixth);
  EXPECT_EQ(COM_Arib_Initilze(), ARIB_SYS_ERROR);
  Base_SetThreadCreate(nullptr);
  // Rows are counted from 0, so the sixth creation is thread number 5.
  EXPECT_TRUE(log.Contains("pthread_create failed ! (thread no. = 5)"));
  EXPECT_EQ(g_creations, 6);
  // The two counters are compared with each other and not with a number, so counts from an earlier
  // test do not matter. There is no wait here either, as the initialisation must have ended its
  // threads before it returned the error.
  EXPECT_EQ(g_started, g_ended) << "every started body ended";
  for (int row = 0; row < ARIB_TASK_COUNT; row++) EXPECT_FALSE(Base_TaskThread(row, nullptr)) << row;

  // The PAT handler is registered with the SI library all the same.
  g_sel.physical_chan = 0;
  ASSERT_EQ(_si_Arib_PatStart(), 1);
  // The error return leaves the handlers and the selection queue usable: the injected PAT still
  // has to arrive there as a notice.
  si.Inject(0x0000, Pat(0x7FE0, 1, {{0, 0x10}, {0x0400, 0x1F0}}));
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_PAT}));
}

TEST(DebugCommand, ShowsTheServiceListSortedAsAskedOrPrintsTheUsage) {
  InstallSelection();
  const struct {
    std::vector<const char*> words;
    int result;
    std::vector<int32_t> shows;
  } cases[] = {
      {{"BASE", "SSHOW", "3"}, 0, {3}},      {{"BASE", "sshow", "0x2"}, 0, {2}},
      {{"BASE", "serviceshow"}, 0, {0}},     {{"BASE", "ServiceShow", "010"}, 0, {8}},
      {{"BASE", "list", "3"}, -1, {}},       {{"BASE"}, -1, {}},
  };
  for (const auto& c : cases) {
    g_sel.shows.clear();
    std::vector<char*> argv;
    for (const char* w : c.words) argv.push_back(const_cast<char*>(w));
    testing::internal::CaptureStdout();
    EXPECT_EQ(COM_Arib_DebugCommand(static_cast<int>(argv.size()), argv.data()), c.result);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_sel.shows, c.shows) << c.words.size();
    // The usage text has to appear exactly when the result is -1, so a valid command must not
    // print it.
    EXPECT_EQ(out.find("COMPONENT BASE: BASE online debug component\n") != std::string::npos, c.result == -1);
    if (c.result == -1) {
      EXPECT_NE(out.find("\t\tSORT=5: sort by broadcaster ID\n"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace basetest
