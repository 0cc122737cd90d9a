// The demux section buffer driver: load-time checks, pools, mmap, the interrupt wait, lifecycle and
// errors.
#include "tsfilter.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "kshim/control.h"
#include "kshim/devcall.h"
#include "kshim/kernel.h"
#include "sim/board.h"
#include "sim/irq.h"
#include "sim/physmem.h"
#include "sim/regbus.h"
#include "tvtest/tvtest.h"

namespace {

const char* kBoardArgs =
    "tablefeed_phyaddr=0x02000000 tablefeed_size=0x100000 SECOutputL_num=4 SECOutputL_size=0x10000 "
    "SECOutputM_num=8 SECOutputM_size=0x4000 SECOutputS_num=16 SECOutputS_size=0x1000 "
    "SECBlock4KFilter_num=2 SECBlock4KFilter_size=0x8000 SECBlock1KFilter_num=0 SECBlock1KFilter_size=0x1000";

int Load(const std::string& args = kBoardArgs) { return kshim::Insmod(kshim_module_tsfilter(), args); }

TEST(TsfilterLoad, RefusesAMissingAreaAndFreesTheMajor) {
  kshim::KernelLogCapture log;
  EXPECT_NE(Load("tablefeed_size=0x100000"), 0);
  EXPECT_TRUE(log.Contains("<3>======>tablefeed buffer addr and size must be assigned.<======= \n"));
  EXPECT_TRUE(log.Contains("<3>#####Fatal Error: demux memory config failed####\n"));
  EXPECT_EQ(kshim::ChrdevName(DEMUX_MAJOR), "");
  EXPECT_NE(Load("tablefeed_phyaddr=0x2000000"), 0);
  EXPECT_FALSE(kshim::ModuleLoaded("tsfilter"));
}

TEST(TsfilterLoad, AreaSizeAgainstThePoolTotals) {
  struct Case {
    const char* args;
    bool loads;
  } cases[] = {
      // totals equal to the area: accepted
      {"tablefeed_phyaddr=0x2000000 tablefeed_size=0x30000 SECOutputL_num=2 SECOutputL_size=0x10000 "
       "SECOutputS_num=4 SECOutputS_size=0x4000",
       true},
      // one byte short
      {"tablefeed_phyaddr=0x2000000 tablefeed_size=0x2FFFF SECOutputL_num=2 SECOutputL_size=0x10000 "
       "SECOutputS_num=4 SECOutputS_size=0x4000",
       false},
      // counts whose 32-bit product wraps round to a small figure
      {"tablefeed_phyaddr=0x2000000 tablefeed_size=0x100000 SECOutputL_num=0x10000 SECOutputL_size=0x10000", false},
      {"tablefeed_phyaddr=0x2000000 tablefeed_size=0x100000 SECBlock4KFilter_num=1 SECBlock4KFilter_size=6144", false},
      {"tablefeed_phyaddr=0x2000000 tablefeed_size=0x100000 SECBlock4KFilter_num=1 SECBlock4KFilter_size=8192", true},
      {"tablefeed_phyaddr=0x2000000 tablefeed_size=0x100000 SECBlock1KFilter_num=1 SECBlock1KFilter_size=1536", false},
  };
  for (const Case& c : cases) {
    kshim::KernelLogCapture log;
    EXPECT_EQ(Load(c.args) == 0, c.loads) << c.args;
    if (c.loads) {
      EXPECT_TRUE(log.Contains("<3>=====>section filter start address: 0x2000000, size: 0x")) << c.args;
      EXPECT_TRUE(log.Contains("<6>demux: init done Ver: v3.0 For PRO_Tarq\n"));
      EXPECT_TRUE(log.Contains("<6>demux: use Pure Big Endian mode\n"));
      kshim::Rmmod("tsfilter");
    } else {
      EXPECT_TRUE(log.Contains("has error. !!!!!<=======")) << c.args;
    }
  }
  kshim::KernelLogCapture log;
  ASSERT_EQ(Load("tablefeed_phyaddr=0x2000000 tablefeed_size=0x30000 SECOutputL_num=2 SECOutputL_size=0x10000 "
                 "SECOutputS_num=4 SECOutputS_size=0x4000"),
            0);
  EXPECT_TRUE(log.Contains("<3>=====>section filter start address: 0x2000000, size: 0x30000 \n\n"));
  EXPECT_EQ(kshim::ModuleInfo("tsfilter", "description"), "Demux filter driver");
  EXPECT_EQ(kshim::ModuleInfo("tsfilter", "parmdesc:SECOutputL_num"), "Large Section output buffer number");
  kshim::Rmmod("tsfilter");
}

TEST(TsfilterLoad, RevisionFixUp) {
  sim::WritePhys(0x15026084, 4, 0x00010101);
  kshim::KernelLogCapture log;
  ASSERT_EQ(Load(), 0);  // revision A: left alone
  EXPECT_EQ(sim::ReadPhys(0x15026084, 4), 0x00010101u);
  EXPECT_FALSE(log.Contains("Tarq RevB"));
  kshim::Rmmod("tsfilter");
  sim::SetChipIdRegister(0x8901);
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(sim::ReadPhys(0x15026084, 4), 0x00000101u);
  EXPECT_TRUE(log.Contains("<3>chip version: Tarq RevB\n"));
  kshim::Rmmod("tsfilter");
  sim::SetChipIdRegister(sim::kDefaultChipIdRegister);
  sim::WritePhys(0x15026084, 4, 0);
}

class Tsfilter : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Load(), 0); }
  void TearDown() override { kshim::Rmmod("tsfilter"); }
};

TEST_F(Tsfilter, PoolsFromTheParameters) {
  // The size parameters now hold the pool totals; the memory configuration keeps what was given.
  EXPECT_EQ(kshim::ModuleParam("tsfilter", "SECOutputL_size"), std::to_string(0x40000));
  EXPECT_EQ(kshim::ModuleParam("tsfilter", "SECBlock1KFilter_size"), "0");
  kshim::KernelLogCapture log;
  int fd = DevOpen("/dev/demux", O_RDWR);
  ASSERT_GE(fd, 1);
  EXPECT_TRUE(log.Contains("=====Allocate Memory For Demux Section from 0x<2000000> To 0x<2080000>=====\n"));
  DemuxMemoryInfo info;
  std::memset(&info, 0xEE, sizeof info);
  ASSERT_EQ(DevIoctl(fd, DEMUX_GET_MEMORYINFO, &info), 0);
  struct {
    uint32_t phys, total, offset, count;
  } want[] = {{0x2000000, 0x40000, 0, 4},
              {0x2040000, 0x20000, 0x40000, 8},
              {0x2060000, 0x10000, 0x60000, 16},
              {0x2070000, 0x10000, 0x70000, 2},
              {0x2080000, 0, 0x80000, 0}};
  for (int i = 0; i < DEMUX_POOL_COUNT; i++) {
    EXPECT_EQ(info.pool[i].phyaddr, want[i].phys) << i;
    EXPECT_EQ(info.pool[i].total, want[i].total) << i;
    EXPECT_EQ(info.pool[i].offset, want[i].offset) << i;
    EXPECT_EQ(info.pool[i].count, want[i].count) << i;
    EXPECT_EQ(info.pool[i].mapaddr, 0u) << i;
  }
  uint32_t config[DEMUX_CFG_WORDS];
  ASSERT_EQ(DevIoctl(fd, DEMUX_GET_MEMCONFIG, config), 0);
  EXPECT_EQ(config[DEMUX_CFG_BASE], 0x2000000u);
  EXPECT_EQ(config[DEMUX_CFG_L_SIZE], 0x10000u);
  EXPECT_EQ(config[DEMUX_CFG_B4K_SIZE], 0x8000u);
  EXPECT_EQ(config[DEMUX_CFG_B1K_SIZE], 0x1000u);
  DevClose(fd);
}

TEST_F(Tsfilter, EachPoolMapsItsOwnPhysicalMemory) {
  int fd = DevOpen("/dev/demux", O_RDWR);
  ASSERT_GE(fd, 1);
  DemuxMemoryInfo info;
  ASSERT_EQ(DevIoctl(fd, DEMUX_GET_MEMORYINFO, &info), 0);
  for (int i = 0; i < DEMUX_POOL_BLOCK1K; i++) {
    const DemuxPoolEntry& p = info.pool[i];
    auto* m = static_cast<uint8_t*>(DevMmap(nullptr, p.total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, p.offset));
    ASSERT_NE(m, MAP_FAILED) << i;
    auto* phys = static_cast<uint8_t*>(sim::PhysToVirt(p.phyaddr, p.total));
    phys[p.total - 1] = static_cast<uint8_t>(0x40 + i);  // the demultiplexer writes...
    EXPECT_EQ(m[p.total - 1], 0x40 + i);                 // ...the library reads in place
    EXPECT_EQ(DevMunmap(m, p.total), 0);
  }
  // Ranges in no pool, in the empty pool, or past a pool's end are refused.
  struct Case {
    size_t length;
    off_t offset;
  } bad[] = {{0x1000, 0x80000}, {0x1000, 0x90000}, {0x20000, 0x30000}, {0x1000, off_t(0x100000) << 12}};
  for (const Case& c : bad) {
    EXPECT_EQ(DevMmap(nullptr, c.length, PROT_READ, MAP_SHARED, fd, c.offset), MAP_FAILED) << c.offset;
    EXPECT_EQ(errno, EINVAL);
  }
  kshim::KernelLogCapture log;
  kshim::InjectRemapFailure(1);
  EXPECT_EQ(DevMmap(nullptr, 0x1000, PROT_READ, MAP_SHARED, fd, 0), MAP_FAILED);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_TRUE(log.Contains("disp_mmap:remap erroe\n"));
  DevClose(fd);
}

// Waits on another thread, like the library's interrupt thread.
struct Waiter {
  std::atomic<pid_t> tid{0};
  std::atomic<int> result{99};
  std::atomic<uint32_t> value{99};
  std::atomic<bool> done{false};
  std::thread thread;
  explicit Waiter(int fd) {
    thread = std::thread([this, fd] {
      tid = kshim::CurrentTid();
      uint32_t v = 77;
      result = DevIoctl(fd, DEMUX_WAIT_SI_EVENT, &v);
      value = v;
      done = true;
    });
  }
  ~Waiter() {
    if (thread.joinable()) thread.join();
  }
};

TEST_F(Tsfilter, TheWaitReturnsOnTheSectionInterrupt) {
  int fd = DevOpen("/dev/demux", O_RDWR);
  ASSERT_GE(fd, 1);
  EXPECT_TRUE(sim::Irqs().Masked(DEMUX_SECTION_IRQ));  // requested, then disabled at once
  uint32_t irq = DEMUX_SECTION_IRQ;
  ASSERT_EQ(DevIoctl(fd, DEMUX_ENABLE_IRQ, &irq), 0);
  EXPECT_FALSE(sim::Irqs().Masked(DEMUX_SECTION_IRQ));
  {
    Waiter w(fd);
    EXPECT_FALSE(tvtest::WaitFor([&] { return w.done.load(); }, 30));
    sim::Irqs().Pulse(DEMUX_SECTION_IRQ);
    ASSERT_TRUE(tvtest::WaitFor([&] { return w.done.load(); }));
    EXPECT_EQ(w.result.load(), 0);
    EXPECT_EQ(w.value.load(), 1u);
  }
  // The handler left the line masked: a second interrupt waits for the library to re-enable it.
  EXPECT_TRUE(sim::Irqs().Masked(DEMUX_SECTION_IRQ));
  sim::Irqs().Pulse(DEMUX_SECTION_IRQ);
  {
    Waiter w(fd);
    EXPECT_FALSE(tvtest::WaitFor([&] { return w.done.load(); }, 30));
    ASSERT_EQ(DevIoctl(fd, DEMUX_ENABLE_IRQ, &irq), 0);
    ASSERT_TRUE(tvtest::WaitFor([&] { return w.done.load(); }));
    EXPECT_EQ(w.value.load(), 1u);
  }
  // An interrupt that fired before the wait: the wait returns at once and clears the event.
  ASSERT_EQ(DevIoctl(fd, DEMUX_ENABLE_IRQ, &irq), 0);
  sim::Irqs().Pulse(DEMUX_SECTION_IRQ);
  ASSERT_TRUE(tvtest::WaitFor([] { return sim::Irqs().Masked(DEMUX_SECTION_IRQ); }));
  uint32_t v = 0;
  ASSERT_EQ(DevIoctl(fd, DEMUX_WAIT_SI_EVENT, &v), 0);
  EXPECT_EQ(v, 1u);
  {
    Waiter w(fd);
    EXPECT_FALSE(tvtest::WaitFor([&] { return w.done.load(); }, 30));
    ASSERT_EQ(DevIoctl(fd, DEMUX_ENABLE_IRQ, &irq), 0);
    sim::Irqs().Pulse(DEMUX_SECTION_IRQ);
    ASSERT_TRUE(tvtest::WaitFor([&] { return w.done.load(); }));
  }
  ASSERT_EQ(DevIoctl(fd, DEMUX_DISABLE_IRQ, &irq), 0);
  DevClose(fd);
}

TEST_F(Tsfilter, ASignalEndsTheWaitWhenTheWaiterLooksAgain) {
  plat::ScopedManualClock clock;  // shows when the waiter sleeps
  int fd = DevOpen("/dev/demux", O_RDWR);
  ASSERT_GE(fd, 1);
  uint32_t irq = DEMUX_SECTION_IRQ;
  ASSERT_EQ(DevIoctl(fd, DEMUX_ENABLE_IRQ, &irq), 0);
  // A signal does not wake the sleeper...
  Waiter w(fd);
  ASSERT_TRUE(clock->WaitForWaiters(1));
  kshim::RaiseSignal(w.tid);
  EXPECT_FALSE(tvtest::WaitFor([&] { return w.done.load(); }, 30));
  // ...but when it wakes it finds both the event and the signal; the event is returned.
  sim::Irqs().Pulse(DEMUX_SECTION_IRQ);
  ASSERT_TRUE(tvtest::WaitFor([&] { return w.done.load(); }));
  EXPECT_EQ(w.value.load(), 1u);
  w.thread.join();

  // A signal already pending when the wait starts ends it with the value 0.
  std::atomic<uint32_t> value{99};
  std::thread t([&] {
    kshim::RaiseSignal(kshim::CurrentTid());
    uint32_t v = 5;
    EXPECT_EQ(DevIoctl(fd, DEMUX_WAIT_SI_EVENT, &v), 0);
    value = v;
    EXPECT_FALSE(signal_pending(current));  // delivered on the way out
  });
  t.join();
  EXPECT_EQ(value.load(), 0u);
  DevClose(fd);
}

// How the library stops its thread: a signal, then the line switched off, which makes the waiter
// look again.
TEST_F(Tsfilter, DisablingTheLineMakesTheWaiterLookAgain) {
  plat::ScopedManualClock clock;  // shows when the waiter sleeps
  int fd = DevOpen("/dev/demux", O_RDWR);
  ASSERT_GE(fd, 1);
  uint32_t irq = DEMUX_SECTION_IRQ;
  ASSERT_EQ(DevIoctl(fd, DEMUX_ENABLE_IRQ, &irq), 0);
  {
    Waiter w(fd);
    ASSERT_TRUE(clock->WaitForWaiters(1));
    kshim::RaiseSignal(w.tid);
    EXPECT_FALSE(tvtest::WaitFor([&] { return w.done.load(); }, 30));
    ASSERT_EQ(DevIoctl(fd, DEMUX_DISABLE_IRQ, &irq), 0);
    const bool ended = tvtest::WaitFor([&] { return w.done.load(); });
    if (!ended) {  // free the waiter before failing
      ASSERT_EQ(DevIoctl(fd, DEMUX_ENABLE_IRQ, &irq), 0);
      sim::Irqs().Pulse(DEMUX_SECTION_IRQ);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(w.result.load(), 0);
    EXPECT_EQ(w.value.load(), 0u) << "a signal, not an interrupt";
  }
  // Without a signal the waiter looks again and sleeps on.
  ASSERT_EQ(DevIoctl(fd, DEMUX_ENABLE_IRQ, &irq), 0);
  {
    Waiter w(fd);
    ASSERT_TRUE(clock->WaitForWaiters(1));
    ASSERT_EQ(DevIoctl(fd, DEMUX_DISABLE_IRQ, &irq), 0);
    EXPECT_FALSE(tvtest::WaitFor([&] { return w.done.load(); }, 30));
    ASSERT_EQ(DevIoctl(fd, DEMUX_ENABLE_IRQ, &irq), 0);
    sim::Irqs().Pulse(DEMUX_SECTION_IRQ);
    ASSERT_TRUE(tvtest::WaitFor([&] { return w.done.load(); }));
    EXPECT_EQ(w.value.load(), 1u);
  }
  ASSERT_EQ(DevIoctl(fd, DEMUX_DISABLE_IRQ, &irq), 0);
  DevClose(fd);
}

TEST_F(Tsfilter, SecondOpenSharesTheRecordAndTheLastCloseFreesTheLine) {
  int a = DevOpen("/dev/demux", O_RDWR);
  int b = DevOpen("/dev/demux", O_RDONLY);
  ASSERT_GE(a, 1);
  ASSERT_GE(b, 1);
  uint32_t irq = DEMUX_SECTION_IRQ;
  ASSERT_EQ(DevIoctl(a, DEMUX_ENABLE_IRQ, &irq), 0);
  // An event raised for one descriptor is seen through the other: one record.
  sim::Irqs().Pulse(DEMUX_SECTION_IRQ);
  ASSERT_TRUE(tvtest::WaitFor([] { return sim::Irqs().Masked(DEMUX_SECTION_IRQ); }));
  uint32_t v = 0;
  ASSERT_EQ(DevIoctl(b, DEMUX_WAIT_SI_EVENT, &v), 0);
  EXPECT_EQ(v, 1u);
  auto probe = [](int, void*, struct pt_regs*) -> irqreturn_t { return IRQ_NONE; };
  static int cookie;
  DevClose(a);
  EXPECT_EQ(request_irq(DEMUX_SECTION_IRQ, probe, 0, "probe", &cookie), -EBUSY);  // still held
  DevClose(b);
  ASSERT_EQ(request_irq(DEMUX_SECTION_IRQ, probe, 0, "probe", &cookie), 0);  // freed by the last close
  free_irq(DEMUX_SECTION_IRQ, &cookie);
  // A new first open builds a new record.
  kshim::KernelLogCapture log;
  int c = DevOpen("/dev/demux", O_RDWR);
  ASSERT_GE(c, 1);
  EXPECT_TRUE(log.Contains("=====Allocate Memory For Demux Section"));
  DevClose(c);
}

TEST_F(Tsfilter, Errors) {
  kshim::InjectKmallocFailure(0, 1);
  EXPECT_EQ(DevOpen("/dev/demux", O_RDWR), -1);
  EXPECT_EQ(errno, ENOMEM);
  int fd = DevOpen("/dev/demux", O_RDWR);
  ASSERT_GE(fd, 1);
  EXPECT_EQ(DevIoctl(fd, 0x40045D09, 0), -1);  // unknown code: -1
  EXPECT_EQ(errno, EPERM);

  struct Case {
    unsigned long code;
  } codes[] = {{DEMUX_GET_MEMORYINFO}, {DEMUX_GET_MEMCONFIG}, {DEMUX_ENABLE_IRQ}, {DEMUX_DISABLE_IRQ}};
  for (const Case& c : codes) {
    EXPECT_EQ(DevIoctl(fd, c.code, reinterpret_cast<void*>(16)), -1) << std::hex << c.code;
    EXPECT_EQ(errno, EFAULT);
  }
  // A bad address for the enable touches no line.
  EXPECT_TRUE(sim::Irqs().Masked(DEMUX_SECTION_IRQ));
  uint8_t buffer[256];
  kshim::InjectBadUserAddress(buffer + sizeof(DemuxMemoryInfo) - 4, 4);  // the tail of the record
  EXPECT_EQ(DevIoctl(fd, DEMUX_GET_MEMORYINFO, buffer), -1);
  EXPECT_EQ(errno, EFAULT);
  kshim::ClearBadUserAddresses();
  // Only the section line may be switched.
  uint32_t other = 9;
  EXPECT_EQ(DevIoctl(fd, DEMUX_ENABLE_IRQ, &other), -1);
  EXPECT_EQ(errno, EINVAL);

  // The wait's result cannot be written: the event is consumed and -14 returned.
  uint32_t irq = DEMUX_SECTION_IRQ;
  ASSERT_EQ(DevIoctl(fd, DEMUX_ENABLE_IRQ, &irq), 0);
  sim::Irqs().Pulse(DEMUX_SECTION_IRQ);
  ASSERT_TRUE(tvtest::WaitFor([] { return sim::Irqs().Masked(DEMUX_SECTION_IRQ); }));
  EXPECT_EQ(DevIoctl(fd, DEMUX_WAIT_SI_EVENT, reinterpret_cast<void*>(8)), -1);
  EXPECT_EQ(errno, EFAULT);
  DevClose(fd);
}

}  // namespace
