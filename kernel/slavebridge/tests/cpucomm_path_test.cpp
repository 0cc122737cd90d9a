// The Utility library's two-CPU calls over the driver and the firmware model: the road the A/V core
// takes on the board.
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "MessageCapture.h"
#include "Utility.h"
#include "bridge_board.h"

namespace bridgetest {
namespace {

class CpuCommPath : public Board {
 protected:
  void SetUp() override {
    Board::SetUp();
    ASSERT_EQ(Corv_Util_CPUComm_Init(1), 0);
  }
  void TearDown() override {
    Corv_Util_CPUComm_Exit();
    unsetenv("TV_CPUCOMM");
    Board::TearDown();
  }
};

TEST_F(CpuCommPath, CallsReachTheFirmwareByName) {
  const uint32_t args[] = {2, 2, 0x111};
  uint32_t results[CPUCOMM_RESULT_WORDS];
  std::memset(results, 0xAB, sizeof results);
  ASSERT_EQ(Corv_Util_CPUComm_CallSlave("Streamhub_StartVideo", args, results), CPUCOMM_DELIVERED);
  EXPECT_EQ(results[0], 1u);
  EXPECT_EQ(results[1], 1u);  // done
  for (int i = 2; i < CPUCOMM_RESULT_WORDS; i++) EXPECT_EQ(results[i], 0u);
  EXPECT_TRUE(cpu_->State().video.running);
  EXPECT_EQ(cpu_->State().video.pid, 0x111u);

  // The firmware's answer words come back in place: a PES filter's ring.
  const uint32_t none[] = {0};
  ASSERT_EQ(Corv_Util_CPUComm_CallSlave("Demux_GetFreePESFilterId", none, results), CPUCOMM_DELIVERED);
  EXPECT_EQ(results[1], 1u);
  const uint32_t id[] = {1, results[2]};
  ASSERT_EQ(Corv_Util_CPUComm_CallSlave("Demux_GetPESFltAddr", id, results), CPUCOMM_DELIVERED);
  EXPECT_EQ(results[2], sim::SlaveCpu::kPesRingBase + id[1] * sim::SlaveCpu::kPesRingSize);
  EXPECT_NE(Corv_Util_CPUComm_Convert2VirtualAddr(results[2], results[3] - results[2] + 1), nullptr);

  // Names the firmware does not have never become a call.
  const size_t calls = cpu_->Calls().size();
  EXPECT_EQ(Corv_Util_CPUComm_CallSlave("Streamhub_StartVideo2", args, results), CPUCOMM_NO_ROUTINE);
  const uint32_t eleven[12] = {11};
  EXPECT_EQ(Corv_Util_CPUComm_CallSlave("Streamhub_StartVideo", eleven, results), CPUCOMM_BAD_CALL);
  EXPECT_EQ(cpu_->Calls().size(), calls);
  cpu_->SetBehaviour(sim::SlaveCpu::Behaviour::kRefuse);
  EXPECT_EQ(Corv_Util_CPUComm_CallSlave("Streamhub_StopVideo", none, results), CPUCOMM_NOT_READY);
}

std::atomic<int> g_info_calls{0};
uint32_t g_info_args[CPUCOMM_MAX_ARGS + 1];
char g_thread_name[16];

void SlaveInfoUpdate(const uint32_t* args, uint32_t* results) {
  std::memcpy(g_info_args, args, sizeof g_info_args);
  pthread_getname_np(pthread_self(), g_thread_name, sizeof g_thread_name);
  results[0] = 2;
  results[1] = 0;
  results[2] = args[1] + 1;
  g_info_calls++;
}

TEST_F(CpuCommPath, TheFirmwareCallsInstalledRoutinesOnTheirOwnThread) {
  ASSERT_EQ(Corv_Util_CPUComm_InstallRoutine("SlaveInfoUpdate", SlaveInfoUpdate), 0);
  const uint32_t args[] = {3, 256, 7, 8};
  uint32_t results[CPUCOMM_RESULT_WORDS] = {};
  ASSERT_EQ(cpu_->CallMaster("SlaveInfoUpdate", args, results), sim::SlaveCpu::kDone);
  EXPECT_EQ(g_info_calls.load(), 1);
  EXPECT_EQ(std::vector<uint32_t>(g_info_args, g_info_args + 4), std::vector<uint32_t>(args, args + 4));
  EXPECT_STREQ(g_thread_name, "CPUCommSlvCall");
  EXPECT_EQ(std::vector<uint32_t>(results, results + 3), (std::vector<uint32_t>{2, 0, 257}));
  // Nothing installed under a name the firmware calls: answered with no values.
  utiltest::MessageCapture log;
  std::memset(results, 0xAB, sizeof results);
  ASSERT_EQ(cpu_->CallMaster("Corv_JpegDecoder_HWIdctNotify", args, results), sim::SlaveCpu::kDone);
  EXPECT_EQ(results[0], 0u);
  EXPECT_EQ(log.Count("which is not installed"), 1u);
  // Calls that want no answer only run the routine.
  ASSERT_EQ(cpu_->CallMaster("SlaveInfoUpdate", args, nullptr, false), sim::SlaveCpu::kDone);
  ASSERT_TRUE(tvtest::WaitFor([] { return g_info_calls.load() == 2; }));
}

TEST_F(CpuCommPath, SharedMemoryAndTheInformationAreaAreTheDrivers) {
  auto* p = static_cast<uint8_t*>(Corv_Util_CPUComm_Malloc(1000));
  ASSERT_NE(p, nullptr);
  const uint32_t phys = Corv_Util_CPUComm_Convert2PhyAddr(p);
  EXPECT_GE(phys, kShMem);
  EXPECT_LT(phys, kShMem + kShMemSize);
  EXPECT_EQ(Reg(phys - 12), 0x55AAAA55u);  // a block of the driver's list
  EXPECT_EQ(p[999], 0);
  utiltest::MessageCapture log;
  Corv_Util_CPUComm_Free(p);
  Corv_Util_CPUComm_Free(p);
  EXPECT_EQ(log.Count("no shared block"), 1u);
  EXPECT_EQ(Corv_Util_CPUComm_Malloc(0), nullptr);

  unsigned int length = 0;
  auto* area = static_cast<uint8_t*>(Corv_Util_CPUComm_CreatShareInfo(&length));
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(length, CPUCOMM_SHARE_INFO_SIZE);
  EXPECT_EQ(Corv_Util_CPUComm_CreatShareInfo(nullptr), area);
  // The firmware made "VideoCount" first; the main CPU's "OsdRunTime" goes after it.
  const uint32_t video = Corv_Util_Name2ID("VideoCount", 4, 0);
  std::memcpy(area, &video, 4);
  const uint32_t four = 4, frames = 1234;
  std::memcpy(area + 4, &four, 4);
  std::memcpy(area + 8, &frames, 4);
  auto* run = static_cast<uint8_t*>(
      Corv_Util_CPUComm_CreatSingleInfo(Corv_Util_Name2ID("OsdRunTime", 4, 1), 4, area, 0));
  EXPECT_EQ(run, area + 20);
  auto* found = static_cast<uint8_t*>(Corv_Util_CPUComm_CreatSingleInfo(video, 4, area, 0));
  ASSERT_EQ(found, area + 8);
  uint32_t seen = 0;
  std::memcpy(&seen, found, 4);
  EXPECT_EQ(seen, 1234u);
  int other = 0;
  EXPECT_EQ(Corv_Util_CPUComm_CreatSingleInfo(video, 4, &other, 0), nullptr);
}

TEST_F(CpuCommPath, AReloadHoldsTheChannelUntilTheFirmwareIsBack) {
  const uint32_t none[] = {0};
  uint32_t results[CPUCOMM_RESULT_WORDS];
  ASSERT_EQ(Corv_Util_CPUComm_Reset(1), 0);
  EXPECT_FALSE(cpu_->Running());
  EXPECT_EQ(Corv_Util_CPUComm_CallSlave("Streamhub_SlaveAlive", none, results), CPUCOMM_NOT_READY);
  cpu_->Run();  // the loader has put the firmware back and started it
  ASSERT_EQ(Corv_Util_CPUComm_Reset(0), 0);
  ASSERT_EQ(Corv_Util_CPUComm_CallSlave("Streamhub_SlaveAlive", none, results), CPUCOMM_DELIVERED);
  EXPECT_EQ(results[1], 1u);
}

TEST_F(CpuCommPath, ExitStopsTheChannelAndInitStartsItAgain) {
  const uint32_t none[] = {0};
  uint32_t results[CPUCOMM_RESULT_WORDS];
  Corv_Util_CPUComm_Exit();
  const int without = tvtest::Threads();  // the channel's threads are joined
  EXPECT_EQ(Corv_Util_CPUComm_CallSlave("Streamhub_SlaveAlive", none, results), CPUCOMM_NOT_READY);
  EXPECT_EQ(Reg(0x15024080 + 60) & 1, 1u);  // the board's own descriptor is still open
  for (unsigned round = 1; round <= 2; round++) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Corv_Util_CPUComm_Init(1), 0);
    EXPECT_EQ(Corv_Util_CPUComm_CallSlave("Streamhub_SlaveAlive", none, results), CPUCOMM_DELIVERED);
    EXPECT_EQ(cpu_->CallCount("Streamhub_SlaveAlive"), round);
    Corv_Util_CPUComm_Exit();
    EXPECT_EQ(tvtest::Threads(), without);
  }
  ASSERT_EQ(Corv_Util_CPUComm_Init(1), 0);  // for the fixture's exit
}

// Taking the board down (the channel, the descriptor, the driver's unload, the firmware model)
// joins every thread it started: the driver's work queues, the kernel's deferred work and poll
// wakes, the interrupt delivery, the model's threads. Brought up again, it serves calls.
TEST_F(CpuCommPath, UnloadLeavesNoThreadAndALoadAgainServes) {
  Corv_Util_CPUComm_Exit();
  Down();
  const int before = tvtest::Threads();
  const uint32_t none[] = {0};
  uint32_t results[CPUCOMM_RESULT_WORDS];
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    Bring(true);
    ASSERT_EQ(Corv_Util_CPUComm_Init(1), 0);
    EXPECT_EQ(Corv_Util_CPUComm_CallSlave("Streamhub_SlaveAlive", none, results), CPUCOMM_DELIVERED);
    EXPECT_EQ(results[1], 1u);
    EXPECT_TRUE(tvtest::WaitFor([] { return tvtest::ThreadsNamed("CPUCommNewCall") == 1; }));  // named by itself
    Corv_Util_CPUComm_Exit();
    Down();
    EXPECT_EQ(tvtest::Threads(), before);
  }
  Bring(true);
  ASSERT_EQ(Corv_Util_CPUComm_Init(1), 0);  // for the fixture's exit
}

TEST_F(CpuCommPath, TheFlagChoosesTheDirectTable) {
  Corv_Util_CPUComm_Exit();
  setenv("TV_CPUCOMM", "direct", 1);
  ASSERT_EQ(Corv_Util_CPUComm_Init(1), 0);
  const uint32_t none[] = {0};
  uint32_t results[CPUCOMM_RESULT_WORDS];
  EXPECT_EQ(Corv_Util_CPUComm_CallSlave("Streamhub_SlaveAlive", none, results), CPUCOMM_NO_ROUTINE);
  EXPECT_EQ(cpu_->Calls().size(), 0u);
  Corv_Util_CPUComm_Exit();
  // Asked for the driver on a board without it.
  DevClose(fd_);
  fd_ = -1;
  kshim::Rmmod("slavebridge");
  setenv("TV_CPUCOMM", "driver", 1);
  EXPECT_EQ(Corv_Util_CPUComm_Init(1), -1);
  unsetenv("TV_CPUCOMM");
  EXPECT_EQ(Corv_Util_CPUComm_Init(1), 0);  // the direct table, then
  EXPECT_EQ(Corv_Util_CPUComm_CallSlave("Streamhub_SlaveAlive", none, results), CPUCOMM_NO_ROUTINE);
}

}  // namespace
}  // namespace bridgetest
