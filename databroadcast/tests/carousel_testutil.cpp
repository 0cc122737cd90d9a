/*
 * Sets up and tears down the host side around the simulated board and gives tests their ways in
 * and out. The hooks go in before the board is built, and the destructor works back from the
 * threads to the queues, the board and lastly the hooks. Sections enter by Inject, and Sync waits
 * for the DSM-CC task, so it needs StartTask first. The queue and filter queries only look and
 * consume nothing.
 */
#include "carousel_testutil.h"

#include <pthread.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <gtest/gtest.h>

#include "corv_si.h"
#include "dsmcc_api.h"
#include "tvtest/tvtest.h"

namespace carouseltest {

tftest::Pools CarouselPools() {
  tftest::Pools p;
  p.block4k_num = 8;
  p.block4k_size = 0x200000;
  return p;
}

Bytes DsmccSection(uint8_t table_id, uint16_t extension, size_t size, bool crc_ok) {
  // A long section spends 8 bytes on its header and 4 on the CRC-32, so a size of 100 leaves a
  // body of 88. The size must be at least 12, since the unsigned subtraction would wrap.
  const size_t body = size - 12;
  Bytes b(body);
  for (size_t i = 0; i < body; i++) b[i] = static_cast<uint8_t>(i * 7 + extension);
  return tvtest::LongSection(table_id, extension, 1, 0, 0, b, crc_ok);
}

HostBoard::HostBoard(bool browser_callback, const tftest::Pools& pools) {
  AribDataBroadcastHooks hooks;
  Peer_GetBaseHooks(&hooks);
  if (!browser_callback) hooks.NotifyBrowserUpdate = nullptr;
  Corv_Base_SetDataBroadcastHooks(&hooks);
  basetest::InstallSelection();
  base_.reset(new basetest::BaseBoard(pools));
  EXPECT_EQ(PeerDsmccQueReg(), 0);
  PeerRamInit();
  PeerQueInit();
}

HostBoard::~HostBoard() {
  if (filter_thread_) {
    PeerBrowDTVLibBackGround_Stop();
    pthread_join(filter_data_, nullptr);
  }
  if (task_) {
    // The task must have ended and been joined before its queues are removed, as it may still be
    // waiting on them.
    DsmccAPI_TaskEnd();
    pthread_join(task_thread_, nullptr);
    dbhost::RemoveDsmccQueues();
  }
  Peer_StartChInit();
  Peer_settimerInit();
  PeerQueInit();
  dbhost::RemoveHostQueues();
  base_.reset();
  Corv_Base_SetDataBroadcastHooks(nullptr);
  Corv_Base_SetSelectionHooks(nullptr);
}

void HostBoard::Inject(uint16_t pid, const Bytes& section) {
  base_->board().model().InjectSection(pid, section.data(), section.size());
  // A failed assertion here returns from Inject only; the calling test runs on.
  ASSERT_TRUE(base_->board().Settle());
}

void HostBoard::StartTask(bool filter_thread) {
  // As power-on does: the queues are there before the task starts and before the first call.
  dbhost::OpenDsmccQueues();
  ASSERT_EQ(pthread_create(&task_thread_, nullptr, DsmccAPI_TaskStart, nullptr), 0);
  task_ = true;
  if (filter_thread) {
    ASSERT_EQ(pthread_create(&filter_data_, nullptr, PeerBrowDTVLibBackGround_main, nullptr), 0);
    filter_thread_ = true;
  }
  // Ready once a round trip is answered.
  ASSERT_TRUE(tvtest::WaitFor([] { return DsmccAPI_GetFreeContentsMemory(0) >= 0; }, 20000));
}

void HostBoard::Sync() { DsmccAPI_CheckData(-0x7F000000); }

int HostBoard::WaitingWakeUps() {
  struct msqid_ds info = {};
  // IPC_STAT reads the count without taking a message. -1 stands for no queue or a failed query,
  // so 0 means an empty queue.
  if (MsgID_BrowserDataUpate < 0 || msgctl(MsgID_BrowserDataUpate, IPC_STAT, &info) != 0) return -1;
  return static_cast<int>(info.msg_qnum);
}

int32_t FilterIdOf(uint32_t pid, uint8_t table_id) {
  dbhost::PeerFilterEntry table[PEER_FILTER_ENTRIES];
  dbhost::FilterTableSnapshot(table);
  for (const auto& e : table)
    if (e.in_use && e.pid == pid && e.table_id == table_id) return e.filterid;
  return -1;
}

}  // namespace carouseltest
