// The two-CPU communication driver with the firmware model on the other side: loading, calls and
// returns in both directions, sessions, refusals, pools, the information area, resets and waits.
#include <atomic>
#include <future>
#include <thread>

#include "bridge_board.h"
#include "platform/clock.h"
#include "sim/irq.h"

namespace bridgetest {
namespace {

// Echoes its arguments after the status: {count + 1, 1, args...} (at most ten words back).
void Echo(const uint32_t* args, uint32_t* results) {
  // Echo caps the count at ten words, status included. With ten arguments the loop stops at i = 9,
  // so results[10] holds args[9] and the tenth argument is dropped. The highest index written is
  // 10, which is why callers hand over eleven words of room.
  results[0] = std::min<uint32_t>(args[0] + 1, 10);
  results[1] = 1;
  for (uint32_t i = 1; i <= args[0] && i + 1 < 11; i++) results[i + 1] = args[i];
}

std::vector<uint32_t> Words(uint32_t first, uint32_t count) {
  // Each word differs from its neighbours, so a swapped, shifted or repeated word shows up in a
  // comparison. Words(0xA0000005, 3) gives 0xA0000005, 0xA0001116 and 0xA0002227.
  std::vector<uint32_t> w;
  for (uint32_t i = 0; i < count; i++) w.push_back(first + 0x1111 * i);
  return w;
}

// ------------------------------------------------------------------ loading

TEST(BridgeLoad, AllFourRegionsAreNeeded) {
  kshim::KernelLogCapture log;
  // The first two rows leave out one region parameter each. In the third the shared region would
  // end at 0x20100000, and the fourth differs from the loading row only in an address four bytes
  // higher.
  struct Case {
    const char* args;
    bool loads;
  } cases[] = {
      {"ShMemAddr=0x4000000 ShMemSize=0x800000 SlaveMemAddr=0x3800000", false},
      {"ShMemSize=0x800000 SlaveMemAddr=0x3800000 SlaveMemSize=0x800000", false},
      {"ShMemAddr=0x1ff00000 ShMemSize=0x200000 SlaveMemAddr=0x3800000 SlaveMemSize=0x800000", false},
      {"ShMemAddr=0x4000004 ShMemSize=0x800000 SlaveMemAddr=0x3800000 SlaveMemSize=0x800000", false},
      {"ShMemAddr=0x4000000 ShMemSize=0x800000 SlaveMemAddr=0x3800000 SlaveMemSize=0x800000", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kshim::Insmod(kshim_module_slavebridge(), c.args) == 0, c.loads) << c.args;
    // A refused load must also leave no device name behind under the major number. The row that
    // loads is unloaded at once, so the module information further down is read with the driver
    // out of the kernel.
    EXPECT_EQ(kshim::ChrdevName(CPUCOMM_MAJOR), c.loads ? CPUCOMM_DEVICE : "") << c.args;
    if (c.loads) kshim::Rmmod("slavebridge");
  }
  EXPECT_TRUE(log.Contains("Please insmod with share memory buffer for 2CPU communication,ShMemAddr=? "
                           "ShMemSize=?,SlaveMemAddr=?,SlaveMemSize=?\n"));
  EXPECT_EQ(kshim::ModuleInfo("slavebridge", "description"), "VeltraPro 2CPU communicaton driver");
  EXPECT_EQ(kshim::ModuleInfo("slavebridge", "parmdesc:SlaveMemAddr"), "Slave Memory Start Physical address");
}

TEST(BridgeLoad, TheChipChoosesTheRegisterSet) {
  // An unknown revision still gets a code and adds a note: 0x8805 is reported as 0x403. A chip
  // that is not supported at all, such as 0x1234, is reported as 0xffffffff, yet the driver loads
  // and uses the block at 0x15024100.
  struct Case {
    uint16_t chip;
    const char* code;
    const char* note;  // printed before the code, or null
    uint32_t master_block;
  } cases[] = {
      {0x8800, "0x400", nullptr, 0x15024100},
      {0x8805, "0x403", "Unknown Bexa Revision: 5\n", 0x15024100},
      {0x8901, "0x501", nullptr, 0x15024080},
      {0x8903, "0x502", "Unknown Tarq Revision: 3\n", 0x15024080},
      {0x8A03, "0x552", "Unknown Ulbo Revision: 3\n", 0x15024100},
      {0x9000, "0x610", nullptr, 0x15024080},
      {0x9102, "0x712", "Unknown Ulba Revision: 2\n", 0x15024100},
      {0x0000, "0xffffffff", "Not support chip old than Bexa\n", 0x15024100},
      {0x1234, "0xffffffff", "Unkown ChipID ID\n", 0x15024100},
  };
  for (const Case& c : cases) {
    sim::SetChipIdRegister(c.chip);
    // Both candidate blocks lie in these 0x200 bytes. Clearing them before each load keeps the
    // descriptor of the previous row from satisfying the checks for this one.
    std::memset(sim::PhysToVirt(0x15024000, 0x200), 0, 0x200);
    kshim::KernelLogCapture log;
    ASSERT_EQ(kshim::Insmod(kshim_module_slavebridge(), Args()), 0);
    EXPECT_TRUE(log.Contains(std::string("cpu_comm: CorvVeltraChipID = ") + c.code + "\n")) << std::hex << c.chip;
    if (c.note) {
      EXPECT_TRUE(log.Contains(c.note)) << std::hex << c.chip;
    }
    // The start-up descriptor lands in the chosen master-to-slave block.
    EXPECT_EQ(Reg(c.master_block + 32), kShMemSize) << std::hex << c.chip;
    EXPECT_EQ(Reg(c.master_block + 36), kShMem) << std::hex << c.chip;
    EXPECT_EQ(Reg(c.master_block + 40), 0x80u) << std::hex << c.chip;
    // The second CPU's half of the parameter buffer: the driver's block in the kernel's DMA area.
    EXPECT_TRUE(log.Contains("cpu comm: extend param Bulk: 0xf00000\n"));
    EXPECT_EQ(Reg(c.master_block + 44), 0x00F00000u + 128) << std::hex << c.chip;
    kshim::Rmmod("slavebridge");
  }
  // The chip register belongs to the simulated board and not to the driver, so its last value,
  // 0x1234, would otherwise outlive this test.
  sim::SetChipIdRegister(0x8900);
}

// ------------------------------------------------------------------ calls and returns

class Bridge : public Board {};

TEST_F(Bridge, CallsArriveIntactInRegistersOrInMemory) {
  // The routine has to be registered before the first call, because the firmware refuses an id it
  // has no routine for.
  ASSERT_TRUE(cpu_->AddRoutine("Test_Echo", Echo));
  struct Case {
    // Five words are the most that travel in registers; from six on the list goes through memory.
    // Rows 5 and 6 sit on either side of that limit.
    uint32_t count;
    bool in_memory;
  } cases[] = {{0, false}, {1, false}, {5, false}, {6, true}, {10, true}};
  for (const Case& c : cases) {
    CommRequest answer;
    ASSERT_EQ(Call("Test_Echo", Words(0xA0000000 + c.count, c.count), &answer), 0) << c.count;
    const sim::SlaveCall got = cpu_->Calls().back();
    EXPECT_EQ(got.args, Words(0xA0000000 + c.count, c.count)) << c.count;
    // Layout of the control word as checked here: bits 24-27 hold the count, bit 31 says that the
    // parameters are in memory, and bit 30 asks for a return.
    EXPECT_EQ((got.control >> 24) & 0xF, c.count);
    EXPECT_EQ((got.control & 0x80000000u) != 0, c.in_memory) << c.count;
    EXPECT_EQ((got.control & 0x40000000u) != 0, true);  // the caller waits for a return
    std::vector<uint32_t> want = {1};
    for (uint32_t w : Words(0xA0000000 + c.count, c.count)) want.push_back(w);
    // Ten arguments and the status make eleven words, but an answer holds ten, so the last
    // argument is cut here just as Echo drops it.
    want.resize(std::min<size_t>(want.size(), 10));
    EXPECT_EQ(Params(answer), want) << c.count;
  }
  // A call of eleven words (or the count field's 15) is refused before anything is written.
  kshim::KernelLogCapture log;
  CommRequest r = Request(sim::SlaveNameId("Test_Echo"), {});
  for (uint16_t count : {11, 15, 16}) {
    // The count is set directly, leaving the parameter list empty, because the refusal depends on
    // the count alone. Sixteen would not even fit the four-bit field: its low four bits are zero
    // and would read as a call without parameters.
    r.count = count;
    EXPECT_EQ(Ioctl(CPUCOMM_IOC_MASTER_CALL, &r), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_TRUE(log.Contains("Invalid param count: " + std::to_string(count) + " !!\n"));
  }
  // One call for each row of the table; the refused ones never reached the firmware.
  EXPECT_EQ(cpu_->Calls().size(), 5u);
}

TEST_F(Bridge, SessionsOfManyCallersAreKeptApart) {
  ASSERT_TRUE(cpu_->AddRoutine("Test_Echo", Echo));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      for (uint32_t i = 0; i < 25; i++) {
        // Thread number and loop index make each list unique: thread 2 in round 7 sends 2, 7,
        // 2007, 7, 8, 9. A return handed to the wrong caller therefore cannot match. Six words
        // also send every one of these calls through memory.
        std::vector<uint32_t> words = {t, i, t * 1000 + i, 7, 8, 9};
        CommRequest answer;
        if (Call("Test_Echo", words, &answer) != 0) wrong++;
        // The expected answer is the sent list with Echo's status word 1 in front.
        words.insert(words.begin(), 1);
        if (Params(answer) != words) wrong++;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(cpu_->CallCount("Test_Echo"), 100u);
}

TEST_F(Bridge, RefusalsAndANotReadyFirmwareGiveTryAgain) {
  kshim::KernelLogCapture log;
  CommRequest answer;
  cpu_->SetBehaviour(sim::SlaveCpu::Behaviour::kRefuse);
  EXPECT_EQ(Call("Streamhub_StopVideo", {}, &answer), EAGAIN);
  EXPECT_TRUE(log.Contains("Send Master Call failed\n"));
  cpu_->SetBehaviour(sim::SlaveCpu::Behaviour::kServe);
  EXPECT_EQ(Call("Streamhub_StopVideo", {}, &answer), 0);
  CommRequest r = Request(sim::SlaveNameHash("Test_NotInTheFirmware"), {});
  EXPECT_EQ(Ioctl(CPUCOMM_IOC_MASTER_CALL, &r), -1);  // no such routine: the firmware refuses
  EXPECT_EQ(errno, EAGAIN);

  // A firmware that never got ready: calls are refused before they are sent.
  Down();
  // SetUp already started a serving firmware, so the board is taken down and brought up again
  // without running it. That way the behaviour is set before the firmware's first step.
  Bring(false);
  cpu_->SetBehaviour(sim::SlaveCpu::Behaviour::kNotReady);
  cpu_->Run();
  // The value 7 is none of the states checked in these tests, so the 0 that follows must have been
  // written by the driver.
  int32_t state = 7;
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_GET_STATE, &state), 0);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(Call("Streamhub_StopVideo", {}, &answer), EAGAIN);
  EXPECT_EQ(cpu_->Calls().size(), 0u);
  // The driver follows the ready state as it changes: no reload and no new descriptor is needed
  // between the refused call and the accepted one.
  cpu_->SetBehaviour(sim::SlaveCpu::Behaviour::kServe);
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_GET_STATE, &state), 0);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(Call("Streamhub_StopVideo", {}, &answer), 0);
}

TEST_F(Bridge, TheFirmwaresCallsReachTheMainCpuAndAreAnswered) {
  struct Case {
    uint32_t count;
  } cases[] = {{0}, {5}, {6}, {10}};
  for (const Case& c : cases) {
    // The firmware's argument block starts with the count, and the parameters follow from index 1.
    // The results block has the same shape.
    std::vector<uint32_t> args = {c.count};
    for (uint32_t w : Words(0xB0000000, c.count)) args.push_back(w);
    uint32_t results[11] = {};
    // The firmware's call runs on another thread because it lasts until the answer arrives, and
    // this thread has to fetch the call and answer it.
    auto firmware = std::async(std::launch::async, [&] { return cpu_->CallMaster("SlaveInfoUpdate", args.data(), results); });
    CommRequest call;
    ASSERT_EQ(Ioctl(CPUCOMM_IOC_GET_SLAVE_CALL, &call), 0);
    EXPECT_EQ(call.id, sim::SlaveNameId("SlaveInfoUpdate"));
    EXPECT_EQ(Params(call), Words(0xB0000000, c.count)) << c.count;
    EXPECT_EQ(call.flags, CPUCOMM_FLAG_CALL);
    CommRequest answer = Request(0, Words(0xC0000000, c.count));
    // The session copied from the fetched call ties the answer to it; the id of the answer stays
    // 0.
    answer.session = call.session;
    ASSERT_EQ(Ioctl(CPUCOMM_IOC_MASTER_RETURN, &answer), 0);
    ASSERT_EQ(firmware.get(), sim::SlaveCpu::kDone);
    EXPECT_EQ(std::vector<uint32_t>(results + 1, results + 1 + results[0]), Words(0xC0000000, c.count)) << c.count;
  }
  // A return for a call the firmware never made is refused.
  kshim::KernelLogCapture log;
  CommRequest stray = Request(0, {1});
  stray.session = 0x7777;
  EXPECT_EQ(Ioctl(CPUCOMM_IOC_MASTER_RETURN, &stray), -1);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_TRUE(log.Contains("Send Master Return failed\n"));
}

// ------------------------------------------------------------------ pools

TEST_F(Bridge, AFullPoolOfFirmwareCallsRefusesTheNextInsteadOfOverwritingOne) {
  // Nobody fetches these calls yet, so each keeps its place in the pool, and twenty fill it. The
  // last argument of CallMaster is false: the firmware does not wait, so one thread can send them
  // all.
  for (uint32_t i = 0; i < 20; i++) {
    const uint32_t args[] = {2, i, ~i};
    ASSERT_EQ(cpu_->CallMaster("PES_Int_Dispatch", args, nullptr, false), sim::SlaveCpu::kDone) << i;
  }
  kshim::KernelLogCapture log;
  const uint32_t extra[] = {2, 99, 99};
  EXPECT_EQ(cpu_->CallMaster("PES_Int_Dispatch", extra, nullptr, false), sim::SlaveCpu::kRefused);
  EXPECT_TRUE(log.Contains("#### CPUComm reset OR no Buffer. Reset:0, pRequest:0, status:"));
  for (uint32_t i = 0; i < 20; i++) {
    CommRequest call;
    ASSERT_EQ(Ioctl(CPUCOMM_IOC_GET_SLAVE_CALL, &call), 0);
    // The calls come out in the order they were sent, each with its own pair i and ~i. An
    // overwritten or lost entry would break the sequence.
    EXPECT_EQ(Params(call), (std::vector<uint32_t>{i, ~i}));
    EXPECT_EQ(call.flags, 0u);  // no return wanted
  }
  // Fetching the calls freed their places, so the same call that was refused above is now
  // accepted.
  EXPECT_EQ(cpu_->CallMaster("PES_Int_Dispatch", extra, nullptr, false), sim::SlaveCpu::kDone);
}

TEST_F(Bridge, AFullPoolOfReturnsRefusesTheNextInsteadOfOverwritingOne) {
  ASSERT_TRUE(cpu_->AddRoutine("Test_Echo", Echo));
  std::vector<CommRequest> sent;
  // All 21 calls are sent before any return is fetched. Sending succeeds each time, since only the
  // returns pile up; the pool takes twenty and the last return is dropped.
  for (uint32_t i = 0; i < 21; i++) {
    CommRequest r = Request(sim::SlaveNameId("Test_Echo"), {i, i * 3});
    ASSERT_EQ(Ioctl(CPUCOMM_IOC_MASTER_CALL, &r), 0);
    sent.push_back(r);
  }
  // The returns arrive on their own time, so the test waits for the dropped one before it starts
  // to empty the pool. Fetching earlier could free a place and let the last return in.
  ASSERT_TRUE(tvtest::WaitFor([&] { return cpu_->DroppedReturns() == 1; }));
  for (uint32_t i = 0; i < 20; i++) {
    // The copy carries the session the driver gave the call, and the return is looked up by it.
    // The 21st call is left out because its return was dropped.
    CommRequest answer = sent[i];
    ASSERT_EQ(Ioctl(CPUCOMM_IOC_GET_RETURN, &answer), 0) << i;
    EXPECT_EQ(answer.session, sent[i].session);
    EXPECT_EQ(Params(answer), (std::vector<uint32_t>{1, i, i * 3})) << i;
  }
}

// ------------------------------------------------------------------ the second CPU by hand

// No firmware model: the test writes the second CPU's registers itself, including what the model
// never sends (counts past ten, parameter lists outside the shared areas).
class ByHand : public testing::Test {
 protected:
  static constexpr uint32_t kSlave = 0x150240C0;
  void SetUp() override {
    sim::SetChipIdRegister(0x8900);
    // The registers are cleared before the driver loads, because loading writes the start-up
    // descriptor into this range.
    std::memset(sim::PhysToVirt(0x15024000, 0x200), 0, 0x200);
    ASSERT_EQ(kshim::Insmod(kshim_module_slavebridge(), Args()), 0);
    fd_ = DevOpen(CPUCOMM_DEVICE, O_RDWR);
    ASSERT_GE(fd_, 0);
    SetReg(kSlave + 60, 1);  // ready
  }
  void TearDown() override {
    DevClose(fd_);
    kshim::Rmmod("slavebridge");
  }
  // Sends a return of session `call_session` with control word bits `control` and words at 10..
  // Returns the driver's acknowledgement field (bits 16-19 of the master response register).
  uint32_t SendReturn(uint16_t call_session, uint32_t control, const std::vector<uint32_t>& words) {
    // The low two bits of this counter tag the request, running 1, 2, 3, 0 and so on. Consecutive
    // returns thus carry different tags, and an old acknowledgement cannot be taken for the new
    // one.
    ret_session_++;
    // The words, the session and the control word are all in place before the request bit is set
    // and the interrupt raised, since the driver may read them from that moment on.
    for (size_t i = 0; i < words.size(); i++) SetReg(kSlave + 40 + 4 * static_cast<uint32_t>(i), words[i]);
    SetReg(kSlave + 36, call_session);
    SetReg(kSlave + 32, ret_session_ | control);
    SetReg(0x15024040, 0x80000000u | ((ret_session_ & 3) << 16));
    sim::Irqs().Pulse(47 - 1);
    // The driver repeats the two tag bits in bits 16-17 of its response register once it has dealt
    // with the return. Bit 19, which is bit 3 of the value handed back, marks a refusal.
    EXPECT_TRUE(tvtest::WaitFor([&] { return ((Reg(0x1502404C) >> 16) & 3) == (ret_session_ & 3); }));
    return (Reg(0x1502404C) >> 16) & 0xF;
  }
  int fd_ = -1;
  uint32_t ret_session_ = 0;
};

TEST_F(ByHand, ReturnCountsAndAddressesFromTheSecondCpuAreChecked) {
  kshim::KernelLogCapture log;
  const uint32_t shared = kShMem + 0x100;
  for (uint32_t i = 0; i < 10; i++) sim::WritePhys(shared + 4 * i, 4, 0x5000 + i);
  // Each refused row breaks one limit: more than ten words, more than five in registers, or a list
  // not wholly inside a shared region. In the last row eight words need 32 bytes, but only 8
  // remain before the end of the region.
  struct Case {
    const char* what;
    uint32_t control;
    std::vector<uint32_t> words;
    bool accepted;
    uint16_t count;
    std::vector<uint32_t> params;
  } cases[] = {
      {"three in registers", 3u << 24, {7, 8, 9}, true, 3, {7, 8, 9}},
      {"the no-parameter mark", 15u << 24, {7, 8, 9}, true, 15, {}},
      {"twelve", 12u << 24 | 0x80000000u, {shared}, false, 0, {}},
      {"six in registers", 6u << 24, {1, 2, 3, 4, 5, 6}, false, 0, {}},
      {"ten in the shared region", 10u << 24 | 0x80000000u, {shared}, true, 10,
       {0x5000, 0x5001, 0x5002, 0x5003, 0x5004, 0x5005, 0x5006, 0x5007, 0x5008, 0x5009}},
      {"a list among the registers", 6u << 24 | 0x80000000u, {0x15024000}, false, 0, {}},
      {"a list running out of the region", 8u << 24 | 0x80000000u, {kShMem + kShMemSize - 8}, false, 0, {}},
  };
  uint16_t session = 0x100;
  for (const Case& c : cases) {
    session++;
    const uint32_t ack = SendReturn(session, c.control, c.words);
    EXPECT_EQ((ack & 8) == 0, c.accepted) << c.what;
    // A refused return is never stored, so a fetch for its session would only wait.
    if (!c.accepted) continue;
    CommRequest r = Request(0, {});
    r.session = session;
    ASSERT_EQ(DevIoctl(fd_, CPUCOMM_IOC_GET_RETURN, &r), 0) << c.what;
    EXPECT_EQ(r.count, c.count) << c.what;
    // Count 15 means no parameters and is passed on as it is, so no words are compared for it. The
    // check on the next line then shows that the 7, 8, 9 left in the registers did not leak into
    // the answer.
    EXPECT_EQ(std::vector<uint32_t>(r.param, r.param + (c.count == 15 ? 0 : c.count)), c.params) << c.what;
    for (uint32_t i = c.count == 15 ? 0 : c.count; i < 10; i++) EXPECT_EQ(r.param[i], 0u) << c.what;
  }
  EXPECT_TRUE(log.Contains("return with 12 parameters refused"));
}

// ------------------------------------------------------------------ the information area

TEST_F(Bridge, TheInformationAreaIsMadeOnceAndEntriesAreFoundOrAdded) {
  CpuCommSingleInfo single = {sim::SlaveNameId("VideoCount"), 0, 4};
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_SINGLE_INFO, &single), 0);
  EXPECT_EQ(single.address, 0u);  // no area yet
  CpuCommMemInfo area = {0, 9216};
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_CREATE_SHARE_INFO, &area), 0);
  ASSERT_GE(area.address, kShMem);
  EXPECT_LT(area.address, kShMem + kShMemSize);
  EXPECT_EQ(area.size, 9216u);
  CpuCommMemInfo again = {0, 100};
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_CREATE_SHARE_INFO, &again), 0);
  EXPECT_EQ(again.address, area.address);
  EXPECT_EQ(again.size, 9216u);
  // An entry is a header of two words, id and size, then its data rounded up to whole words.
  // OsdRunTime has its data at 8 and ends at 12, so SlaveTaskState has its data at 20 and ends at
  // 132, and Odd starts its data at 140. Fills asks for 9047 bytes, rounds to 9048 and would end
  // exactly at 9216, which is refused; Fits ends four bytes earlier.
  struct Case {
    const char* name;
    uint32_t size;
    uint32_t offset;  // of the data; 0: none
  } cases[] = {
      {"OsdRunTime", 4, 8},          {"SlaveTaskState", 112, 20}, {"OsdRunTime", 999, 8},  // found, any size
      {"Odd", 5, 140},               {"After", 4, 156},            {"TooBig", 9216, 0},
      {"Fills", 9216 - 168 - 1, 0},  {"Fits", 9216 - 168 - 4, 168},
  };
  for (const Case& c : cases) {
    CpuCommSingleInfo s = {sim::SlaveNameHash(c.name), 0, c.size};
    kshim::KernelLogCapture log;
    // The command succeeds even when there is no room; an address of 0 is the only sign of it, so
    // callers must check the address.
    ASSERT_EQ(Ioctl(CPUCOMM_IOC_SINGLE_INFO, &s), 0) << c.name;
    EXPECT_EQ(s.address, c.offset ? area.address + c.offset : 0u) << c.name;
    EXPECT_EQ(log.Contains("Share Buffer is too small\n"), c.offset == 0) << c.name;
  }
  EXPECT_EQ(Reg(area.address + 136), 8u);  // "Odd" stored as two words
}

TEST_F(Bridge, EntriesWrittenByTheSecondCpuAreWalkedWithinTheArea) {
  CpuCommMemInfo area = {0, 256};
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_CREATE_SHARE_INFO, &area), 0);
  SetReg(area.address, 0x1234);  // an entry whose size runs far past the area
  // Stepping over this entry leads to offset 0xFFFFFFF8, far past the 256 bytes, so the search for
  // 0x5678 has to end there and must not add an entry.
  SetReg(area.address + 4, 0xFFFFFFF0u);
  CpuCommSingleInfo s = {0x5678, 0, 4};
  kshim::KernelLogCapture log;
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_SINGLE_INFO, &s), 0);
  EXPECT_EQ(s.address, 0u);
  EXPECT_TRUE(log.Contains("Share Buffer is too small\n"));
  // The forged entry itself can still be found: its id matches at the first header, before its
  // size is needed to go further.
  s = {0x1234, 0, 4};
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_SINGLE_INFO, &s), 0);
  EXPECT_EQ(s.address, area.address + 8);
}

TEST_F(Bridge, TheEntryWalkWaitsForTheSecondCpusLock) {
  CpuCommMemInfo area = {0, 1024};
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_CREATE_SHARE_INFO, &area), 0);
  cpu_->TakeLock();
  auto walk = std::async(std::launch::async, [&] {
    CpuCommSingleInfo s = {0x42, 0, 4};
    return Ioctl(CPUCOMM_IOC_SINGLE_INFO, &s) == 0 ? s.address : 1u;
  });
  // Contention shows that the walk has reached the lock and is waiting for it. Without this the
  // next check could pass merely because the other thread had not started.
  ASSERT_TRUE(tvtest::WaitFor([&] { return cpu_->LockContention() > 0; }));
  EXPECT_EQ(Reg(area.address), 0u);  // nothing written while the second CPU holds the lock
  cpu_->ReleaseLock();
  EXPECT_EQ(walk.get(), area.address + 8);
}

TEST_F(Bridge, TheLastCloseGivesTheAreaBackAndClearsTheOpenBit) {
  int second = DevOpen(CPUCOMM_DEVICE, O_RDWR);
  ASSERT_GE(second, 0);
  CpuCommMemInfo area = {0, 9216};
  ASSERT_EQ(DevIoctl(second, CPUCOMM_IOC_CREATE_SHARE_INFO, &area), 0);
  DevClose(second);  // the first descriptor still holds the device: the area lives on
  CpuCommMemInfo again = {0, 64};
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_CREATE_SHARE_INFO, &again), 0);
  EXPECT_EQ(again.address, area.address);
  // Offset 60 of the master block holds the open bit. It stays set while one descriptor remains,
  // and calls still go through.
  EXPECT_EQ(Reg(0x15024080 + 60) & 1, 1u);
  CommRequest answer;
  EXPECT_EQ(Call("Streamhub_StopVideo", {}, &answer), 0);
  DevClose(fd_);
  // The closed descriptor is forgotten so that TearDown would not close it a second time if a
  // later step ended the test.
  fd_ = -1;
  EXPECT_EQ(Reg(0x15024080 + 60) & 1, 0u);
  // The whole region is one free block again.
  fd_ = DevOpen(CPUCOMM_DEVICE, O_RDWR);
  // All but 24 bytes of the region can be handed out only if the 9216 bytes of the information
  // area were given back.
  EXPECT_EQ(Malloc(kShMemSize - 24), kShMem + 12);
}

// ------------------------------------------------------------------ resets and waits

TEST_F(Bridge, AResetWakesEveryWaiterAndTheFirmwareComesBack) {
  ASSERT_TRUE(cpu_->AddRoutine("Test_Echo", Echo));
  cpu_->SetBehaviour(sim::SlaveCpu::Behaviour::kNoReturn);
  std::atomic<int> sent{0};
  std::vector<std::future<int>> waiters;
  for (int i = 0; i < 3; i++) {
    waiters.push_back(std::async(std::launch::async, [&] {
      CommRequest r = Request(sim::SlaveNameId("Test_Echo"), {1});
      // The value -100 cannot be mistaken for an errno, so a call that fails to go out is told
      // apart from a wait that was broken off.
      if (Ioctl(CPUCOMM_IOC_MASTER_CALL, &r) != 0) return -100;
      sent++;
      return Ioctl(CPUCOMM_IOC_GET_RETURN, &r) == 0 ? 0 : errno;
    }));
  }
  // A thread counted here may not have begun its wait yet. It still ends with EINTR, because a
  // wait that starts during a reset is refused in the same way, as checked further down.
  ASSERT_TRUE(tvtest::WaitFor([&] { return sent.load() == 3; }));
  kshim::KernelLogCapture log;
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_RESET, 1ul), 0);
  // The driver logs the kernel's own -ERESTARTSYS, while the caller sees EINTR.
  for (auto& w : waiters) EXPECT_EQ(w.get(), EINTR);
  EXPECT_TRUE(log.Contains("CPU Comm is going to be reset... value=0x1\n"));
  EXPECT_TRUE(log.Contains("-ERESTARTSYS=-512\n"));
  EXPECT_FALSE(cpu_->Running());  // the driver stopped the second CPU
  int32_t state = 0;
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_GET_STATE, &state), 0);
  EXPECT_EQ(state, -1);
  CommRequest r = Request(sim::SlaveNameId("Test_Echo"), {1});
  EXPECT_EQ(Ioctl(CPUCOMM_IOC_GET_RETURN, &r), -1);
  EXPECT_EQ(errno, EINTR);

  // The firmware is loaded again and started; the end of the reset waits for its reset command.
  cpu_->SetBehaviour(sim::SlaveCpu::Behaviour::kServe);
  // The firmware must be running before the reset is ended: that command waits for the firmware's
  // reset command, which a stopped CPU would not send.
  cpu_->Run();
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_RESET, 0ul), 0);
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_GET_STATE, &state), 0);
  EXPECT_EQ(state, 1);
  CommRequest answer;
  ASSERT_EQ(Call("Test_Echo", {5, 6}, &answer), 0);
  EXPECT_EQ(answer.session, 1u);  // sessions start again
  EXPECT_EQ(Params(answer), (std::vector<uint32_t>{1, 5, 6}));
  // Ending a reset that is not in progress changes nothing.
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_RESET, 0ul), 0);
  ASSERT_EQ(Call("Test_Echo", {7}, &answer), 0);
  EXPECT_EQ(answer.session, 2u);
}

TEST_F(Bridge, AResetEndsACallThatIsNeverAcknowledged) {
  cpu_->SetBehaviour(sim::SlaveCpu::Behaviour::kNoAck);
  auto call = std::async(std::launch::async, [&] {
    CommRequest r = Request(sim::SlaveNameId("Streamhub_StopVideo"), {});
    return Ioctl(CPUCOMM_IOC_MASTER_CALL, &r) == 0 ? 0 : errno;
  });
  // Bit 31 with session 1 in the low bits shows that the call is posted and still pending. Only
  // then does the reset test a call already waiting for its acknowledgement.
  ASSERT_TRUE(tvtest::WaitFor([&] { return (Reg(0x15024044) & 0x80000003u) == 0x80000001u; }));
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_RESET, 1ul), 0);
  // A call cut short by a reset gives EAGAIN, whereas a broken wait for a return gives EINTR.
  EXPECT_EQ(call.get(), EAGAIN);
  cpu_->SetBehaviour(sim::SlaveCpu::Behaviour::kServe);
  cpu_->Run();
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_RESET, 0ul), 0);
}

TEST(BridgeClock, AReturnThatNeverComesGivesUpAfterElevenSleeps) {
  // The manual clock is in place before the driver loads and the firmware runs. The Board fixture
  // could not offer that, since its SetUp does both before the test body begins.
  plat::ScopedManualClock clock;
  sim::SetChipIdRegister(0x8900);
  std::memset(sim::PhysToVirt(0x15024000, 0x200), 0, 0x200);
  sim::SlaveCpu cpu;
  ASSERT_TRUE(cpu.Attach());
  ASSERT_EQ(kshim::Insmod(kshim_module_slavebridge(), Args()), 0);
  int fd = DevOpen(CPUCOMM_DEVICE, O_RDWR);
  ASSERT_GE(fd, 0);
  cpu.Run();
  cpu.SetBehaviour(sim::SlaveCpu::Behaviour::kNoReturn);
  CommRequest r = Request(sim::SlaveNameId("Streamhub_StopVideo"), {});
  ASSERT_EQ(DevIoctl(fd, CPUCOMM_IOC_MASTER_CALL, &r), 0);
  kshim::KernelLogCapture log;
  std::atomic<bool> done{false};
  auto wait = std::async(std::launch::async, [&] {
    // The errno is read on the waiting thread because each thread has its own.
    int result = DevIoctl(fd, CPUCOMM_IOC_GET_RETURN, &r) == 0 ? 0 : errno;
    done = true;
    return result;
  });
  // Time moves only while the waiter sleeps; it may run ahead of the waiter, never behind it.
  uint64_t advanced = 0;
  while (!done) {
    // The wait for a sleeper has a limit, so the loop comes back to look at the done flag even
    // when the waiter has finished and nobody sleeps any more.
    if (!clock->WaitForWaiters(1, 20)) continue;
    clock->AdvanceMs(100);
    advanced += 100;
  }
  EXPECT_EQ(wait.get(), EAGAIN);
  // Half a second takes five steps of 100 ms, so eleven sleeps need at least 55 steps. Only a
  // lower bound is checked, because an extra step may slip in before the flag is seen.
  EXPECT_GE(advanced, 5500u);  // eleven sleeps of half a second each
  for (int attempt : {9, 10, 11})
    EXPECT_TRUE(log.Contains("[H]AVMips no response, wait for sessionID:0x1, " + std::to_string(attempt) + " times\n"));
  EXPECT_FALSE(log.Contains("12 times"));
  DevClose(fd);
  kshim::Rmmod("slavebridge");
  cpu.Stop();
}

// ------------------------------------------------------------------ the rest of the interface

TEST_F(Bridge, RegionsStateUnknownCodesAndBadAddresses) {
  CpuCommMemInfo info = {};
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_GET_SHMEM, &info), 0);
  EXPECT_EQ(info.address, kShMem);
  EXPECT_EQ(info.size, kShMemSize);
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_GET_SLAVEMEM, &info), 0);
  EXPECT_EQ(info.address, kSlaveMem);
  EXPECT_EQ(info.size, kSlaveMemSize);
  EXPECT_EQ(Ioctl(0xC0047F0Bu, &info), -1);
  EXPECT_EQ(errno, ENOTTY);
  CommRequest r = Request(sim::SlaveNameId("Streamhub_StopVideo"), {});
  // The record is marked unreadable and unwritable for the driver, so each command below that
  // copies it in or out has to report EFAULT.
  kshim::InjectBadUserAddress(&r, sizeof r);
  for (unsigned long code : {CPUCOMM_IOC_MASTER_CALL, CPUCOMM_IOC_MASTER_RETURN, CPUCOMM_IOC_GET_RETURN,
                             CPUCOMM_IOC_SMM_MALLOC, CPUCOMM_IOC_GET_SHMEM, CPUCOMM_IOC_GET_STATE,
                             CPUCOMM_IOC_CREATE_SHARE_INFO, CPUCOMM_IOC_SINGLE_INFO}) {
    EXPECT_EQ(Ioctl(code, &r), -1) << std::hex << code;
    EXPECT_EQ(errno, EFAULT) << std::hex << code;
  }
  kshim::ClearBadUserAddresses();
  kshim::KernelLogCapture log;
  CommRequest answer;
  ASSERT_EQ(Call("Streamhub_StopVideo", {}, &answer), 0);
  ASSERT_EQ(Ioctl(CPUCOMM_IOC_SHOW_STATUS, 0ul), 0);
  // The driver was loaded afresh for this test, and the call that failed with EFAULT was not
  // counted, so each counter stands at one.
  EXPECT_TRUE(log.Contains("MasterCalls:1, SlaveReturns:1, ReadSlaveReturns:1, RetFlag:1 \n"));
}

}  // namespace
}  // namespace bridgetest
