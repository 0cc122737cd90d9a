// The device-node table and the user-space call layer.
#define KBUILD_MODNAME "devtest"
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "kshim/control.h"
#include "kshim/devcall.h"
#include "kshim/kernel.h"
#include "sim/physmem.h"
#include "tvtest/tvtest.h"

namespace {

// A small character device: a byte buffer to read, a readiness flag for poll, a blocking ioctl, and
// an mmap of one physical page.
struct TestDevice {
  // Atomic because calls on other threads change the counters while the test reads them.
  std::atomic<int> opens{0};
  std::atomic<int> releases{0};
  int ready = 0;
  wait_queue_head_t wq;
  char data[16] = "hello";
  // Raised just before the wait, so a test can tell that the other thread has reached the ioctl.
  std::atomic<int> in_wait{0};
} g_dev;

const unsigned kWait = 0x40045401;   // blocks until ready, interruptibly
const unsigned kValue = 0xC0045402;  // returns the value given + 1

int DevOpenOp(struct inode*, struct file* f) {
  // O_EXCL is the tests' switch for a driver that refuses to open; such an open is not counted.
  if (f->f_flags & O_EXCL) return -EBUSY;
  g_dev.opens++;
  return 0;
}
int DevReleaseOp(struct inode*, struct file*) {
  g_dev.releases++;
  return 0;
}
// The position is ignored, so each read starts again at the first byte. Reading also clears the
// readiness, which the poll tests rely on.
ssize_t DevReadOp(struct file*, char __user* buf, size_t n, loff_t*) {
  size_t len = std::min(n, std::strlen(g_dev.data));
  if (copy_to_user(buf, g_dev.data, len)) return -EFAULT;
  g_dev.ready = 0;
  return static_cast<ssize_t>(len);
}
unsigned int DevPollOp(struct file* f, poll_table* pt) {
  // Registering comes before the flag is read, so a wake between the two is not missed.
  poll_wait(f, &g_dev.wq, pt);
  return g_dev.ready ? POLLIN | POLLRDNORM : 0;
}
int DevIoctlOp(struct inode*, struct file*, unsigned int cmd, unsigned long arg) {
  if (cmd == kWait) {
    g_dev.in_wait++;
    int r = wait_event_interruptible(g_dev.wq, g_dev.ready != 0);
    g_dev.in_wait--;
    return r;
  }
  if (cmd == kValue) return static_cast<int>(arg) + 1;
  // -1 equals -EPERM, which is why an unknown command shows up as EPERM in the caller's errno.
  return -1;
}
// The offset asked for is ignored: the page at 0x00400000 is mapped whatever it is, and a range
// over one page is refused.
int DevMmapOp(struct file*, struct vm_area_struct* vma) {
  if (vma->vm_end - vma->vm_start > PAGE_SIZE) return -EINVAL;
  return remap_pfn_range(vma, vma->vm_start, 0x00400000 >> PAGE_SHIFT, PAGE_SIZE, vma->vm_page_prot);
}

const struct file_operations kOps = [] {
  struct file_operations ops = {};
  ops.open = DevOpenOp;
  ops.release = DevReleaseOp;
  ops.read = DevReadOp;
  ops.poll = DevPollOp;
  ops.ioctl = DevIoctlOp;
  ops.mmap = DevMmapOp;
  return ops;
}();

class DevCall : public testing::Test {
 protected:
  // The device is one global shared by all the tests, so its state is reset before each. The queue
  // must be ready before the driver is registered and can be opened.
  void SetUp() override {
    g_dev.opens = 0;
    g_dev.releases = 0;
    g_dev.ready = 0;
    init_waitqueue_head(&g_dev.wq);
    ASSERT_EQ(register_chrdev(240, "/dev/testdev", &kOps), 0);
  }
  void TearDown() override { unregister_chrdev(240, "/dev/testdev"); }
};

TEST_F(DevCall, NodesRouteToDriversAndOtherPathsToTheSystem) {
  unsigned major = 0, minor = 9;
  ASSERT_TRUE(kshim::NodeOf("/dev/testdev", &major, &minor));  // made from the registered name
  EXPECT_EQ(major, 240u);
  EXPECT_EQ(minor, 0u);
  // A path that already includes the test root is recognised too, and the minor may be left out
  // with a null pointer. No driver is registered for this node, which the ENXIO check further down
  // uses.
  ASSERT_TRUE(kshim::NodeOf(tvtest::Root() + "/dev/demux", &major, nullptr));
  EXPECT_EQ(major, 250u);
  EXPECT_EQ(kshim::ChrdevName(240), "/dev/testdev");

  int fd = DevOpen("/dev/testdev", O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(DevIsDevice(fd));
  EXPECT_EQ(g_dev.opens.load(), 1);
  char buf[16] = {};
  // 16 bytes are asked for, but the driver has only the 5 of "hello".
  EXPECT_EQ(DevRead(fd, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "hello");
  EXPECT_EQ(DevIoctl(fd, kValue, 41), 42);
  EXPECT_EQ(DevIoctl(fd, 0x1234, 0), -1);
  EXPECT_EQ(errno, EPERM);
  // kOps has no write operation, so the call layer itself answers with EINVAL.
  EXPECT_EQ(DevWrite(fd, buf, 1), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(DevClose(fd), 0);
  EXPECT_EQ(g_dev.releases.load(), 1);

  // A driver that refuses the open; a node without a driver.
  EXPECT_EQ(DevOpen("/dev/testdev", O_RDWR | O_EXCL), -1);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(DevOpen("/dev/demux", O_RDWR), -1);
  EXPECT_EQ(errno, ENXIO);

  // Any other path is a file under TV_ROOT.
  tvtest::WriteFile(tvtest::Root() + "/etc/arib/probe", "abc");
  int file = DevOpen("/etc/arib/probe", O_RDONLY);
  ASSERT_GE(file, 0);
  EXPECT_FALSE(DevIsDevice(file));
  EXPECT_EQ(DevRead(file, buf, 3), 3);
  EXPECT_EQ(DevClose(file), 0);
}

TEST_F(DevCall, RegistrationErrors) {
  EXPECT_EQ(register_chrdev(240, "/dev/other", &kOps), -EBUSY);
  // The major is in use, but under another name, and both must match.
  EXPECT_EQ(unregister_chrdev(240, "/dev/other"), -EINVAL);
  // Major 0 asks for any free number, which comes back as the positive result.
  int major = register_chrdev(0, "dynamic", &kOps);
  EXPECT_GT(major, 0);
  EXPECT_EQ(unregister_chrdev(static_cast<unsigned>(major), "dynamic"), 0);
}

TEST_F(DevCall, DescriptorsWorkWithPollAndSelect) {
  int fd = DevOpen("/dev/testdev", O_RDONLY);
  ASSERT_GE(fd, 0);
  struct pollfd p = {fd, POLLIN, 0};
  // A zero timeout only looks: nothing is ready yet, so the count is 0.
  EXPECT_EQ(poll(&p, 1, 0), 0);
  // The flag is set before the wake, because the driver's poll operation reads it when it is asked
  // again.
  g_dev.ready = 1;
  wake_up(&g_dev.wq);
  // This is the system's own poll on the descriptor. The 5 seconds are only an upper limit; the
  // wake should end it at once.
  EXPECT_EQ(poll(&p, 1, 5000), 1);
  EXPECT_TRUE(p.revents & POLLIN);
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  struct timeval tv = {5, 0};
  EXPECT_EQ(select(fd + 1, &set, nullptr, nullptr, &tv), 1);
  char buf[16];
  EXPECT_EQ(DevRead(fd, buf, sizeof buf), 5);  // consumes: no longer readable
  EXPECT_EQ(poll(&p, 1, 0), 0);
  DevClose(fd);
  EXPECT_FALSE(waitqueue_active(&g_dev.wq));  // the poll registration left with the file
}

// The wakes of polled files go through one thread: the deferred-work stop joins it, and the next
// wake starts it again.
TEST_F(DevCall, PollWakeThreadStopsAndStartsAgain) {
  // Stops a wake thread left by an earlier test, so that the baseline count does not include it.
  ASSERT_TRUE(kshim::StopDeferredWork());
  const int before = tvtest::Threads();
  // The second round is the one that shows the thread starting again after a stop.
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    int fd = DevOpen("/dev/testdev", O_RDONLY);
    ASSERT_GE(fd, 0);
    g_dev.ready = 1;
    wake_up(&g_dev.wq);
    struct pollfd p = {fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 5000), 1);
    EXPECT_EQ(tvtest::ThreadsNamed("kpoll"), 1);
    // Nothing is read here, so the readiness is cleared by hand for the next round.
    g_dev.ready = 0;
    DevClose(fd);
    EXPECT_TRUE(kshim::StopDeferredWork());
    EXPECT_EQ(tvtest::Threads(), before);
  }
}

TEST_F(DevCall, SignalsInterruptCallsAndAreDeliveredOnReturn) {
  int fd = DevOpen("/dev/testdev", O_RDONLY);
  ASSERT_GE(fd, 0);
  std::atomic<pid_t> tid{0};
  // pending_after starts at 1, so the final 0 must have come from the thread.
  std::atomic<int> r{0}, err{0}, pending_after{1};
  std::thread t([&] {
    tid = kshim::CurrentTid();
    r = DevIoctl(fd, kWait, 0);
    // errno belongs to the thread, so it has to be copied before the thread ends.
    err = errno;
    pending_after = signal_pending(current);
  });
  // Without this the signal could be raised before the thread has stored its id. If it lands
  // between the counter and the sleep, the wait still finds it pending.
  ASSERT_TRUE(tvtest::WaitFor([&] { return g_dev.in_wait.load() == 1; }));
  kshim::RaiseSignal(tid);
  t.join();
  EXPECT_EQ(r.load(), -1);
  // The driver returns -ERESTARTSYS from its wait, and the caller sees that as EINTR.
  EXPECT_EQ(err.load(), EINTR);
  EXPECT_EQ(pending_after.load(), 0);
  DevClose(fd);
}

TEST_F(DevCall, CloseDuringACallReleasesWhenTheCallReturns) {
  int fd = DevOpen("/dev/testdev", O_RDONLY);
  ASSERT_GE(fd, 0);
  std::thread t([&] { DevIoctl(fd, kWait, 0); });
  ASSERT_TRUE(tvtest::WaitFor([&] { return g_dev.in_wait.load() == 1; }));
  DevClose(fd);
  // The ioctl is still using the file, so closing the descriptor must not release it yet.
  EXPECT_EQ(g_dev.releases.load(), 0);
  g_dev.ready = 1;
  wake_up(&g_dev.wq);
  // The release happens as the ioctl returns, so the count is final only after the join.
  t.join();
  EXPECT_EQ(g_dev.releases.load(), 1);
}

TEST_F(DevCall, MmapMapsPhysicalPages) {
  int fd = DevOpen("/dev/testdev", O_RDWR);
  ASSERT_GE(fd, 0);
  // 100 bytes are asked for, yet the driver maps a whole page, as mappings come in pages.
  auto* p = static_cast<uint8_t*>(DevMmap(nullptr, 100, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  ASSERT_NE(p, MAP_FAILED);
  p[5] = 0x77;
  // Byte 5 of a mapping of 0x00400000 is physical 0x00400005: both views must show the same
  // memory, and the reverse lookup below must give that address.
  EXPECT_EQ(static_cast<uint8_t*>(sim::PhysToVirt(0x00400005))[0], 0x77);
  uint32_t phys = 0;
  EXPECT_TRUE(sim::VirtToPhys(p + 5, &phys));
  EXPECT_EQ(phys, 0x00400005u);
  EXPECT_EQ(DevMunmap(p, 100), 0);
  // Unmapping also removes the reverse translation.
  EXPECT_FALSE(sim::VirtToPhys(p + 5, &phys));
  // Two pages exceed the limit in DevMmapOp, whose -EINVAL reaches the caller.
  EXPECT_EQ(DevMmap(nullptr, 2 * PAGE_SIZE, PROT_READ, MAP_SHARED, fd, 0), MAP_FAILED);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(DevMmap(nullptr, PAGE_SIZE, PROT_READ, MAP_SHARED, fd, 100), MAP_FAILED);  // unaligned offset
  // Makes the next remap_pfn_range fail, for a request that would otherwise succeed.
  kshim::InjectRemapFailure(1);
  EXPECT_EQ(DevMmap(nullptr, PAGE_SIZE, PROT_READ, MAP_SHARED, fd, 0), MAP_FAILED);
  EXPECT_EQ(errno, EAGAIN);
  DevClose(fd);
}

TEST(MemoryNodes, OnlyDeclaredRegionsAreMapped) {
  // Set up before the refused mappings, so that their log lines are captured.
  kshim::KernelLogCapture log;
  int reg = DevOpen("/dev/veltrareg", O_RDWR);
  ASSERT_GE(reg, 0);
  void* regs = DevMmap(nullptr, 0x10000, PROT_READ | PROT_WRITE, MAP_SHARED, reg, 0x15020000);
  ASSERT_NE(regs, MAP_FAILED);
  // Accesses through the program's mapping reach hooked registers.
  class Go : public sim::RegisterBlock {
   public:
    // The block lies 0x9000 bytes into the mapping, which starts at 0x15020000; the write below
    // uses that offset and must reach this handler.
    Go() : RegisterBlock("go", 0x15029000, 0x10) {
      SetWriteHandler(0, 4, [this](uint32_t, unsigned, uint32_t v) { last = v; });
    }
    uint32_t last = 0;
  } go;
  ASSERT_TRUE(go.Attach());
  sim::Write32(static_cast<uint8_t*>(regs) + 0x9000, 0xCAFE);
  EXPECT_EQ(go.last, 0xCAFEu);
  DevMunmap(regs, 0x10000);
  void* dram = DevMmap(nullptr, 0x1000, PROT_READ, MAP_SHARED, reg, 0x00100000);  // RAM is reachable too
  ASSERT_NE(dram, MAP_FAILED);
  DevMunmap(dram, 0x1000);
  EXPECT_EQ(DevMmap(nullptr, 0x1000, PROT_READ, MAP_SHARED, reg, 0x12000000), MAP_FAILED);  // nothing there
  EXPECT_EQ(errno, EINVAL);
  EXPECT_TRUE(log.Contains("veltrareg: mapping 0x12000000"));
  // The start is declared, but the range runs to 0x15040000, and a region has to cover all of it.
  EXPECT_EQ(DevMmap(nullptr, 0x20000, PROT_READ, MAP_SHARED, reg, 0x15020000), MAP_FAILED);  // past the block
  DevClose(reg);

  int mem = DevOpen("/dev/mem", O_RDWR);
  ASSERT_GE(mem, 0);
  void* ram = DevMmap(nullptr, 0x2000, PROT_READ | PROT_WRITE, MAP_SHARED, mem, 0x03800000);
  ASSERT_NE(ram, MAP_FAILED);
  std::memcpy(ram, "FW", 2);
  // The bytes written through the program's mapping are read back through the simulator's own view
  // of the same address.
  EXPECT_EQ(std::memcmp(sim::PhysToVirt(0x03800000), "FW", 2), 0);
  DevMunmap(ram, 0x2000);
  EXPECT_EQ(DevMmap(nullptr, 0x1000, PROT_READ, MAP_SHARED, mem, 0x12000000), MAP_FAILED);  // undeclared
  DevClose(mem);
}

}  // namespace
