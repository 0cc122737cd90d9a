// The audio output driver on a board with the second CPU's shared memory: its commands, the rings
// in shared memory, the lip-buffer copies with their warm-up, wraps and start threshold, and the
// refusals of zero lengths and of memory the driver was not handed.
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kshim/control.h"
#include "kshim/devcall.h"
#include "sim/board.h"
#include "sim/irq.h"
#include "sim/physmem.h"
#include "sim/regbus.h"
#include "sim/slave_cpu.h"
#include "slavebridge/slavebridge.h"
#include "soundout/soundout.h"
#include "tvtest/tvtest.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPage38 = 0x1550F500;  // audio page 0x38 of the 0x710 family
constexpr uint32_t kBuf1 = 0x02000000, kBuf1Units = 512;   // four blocks
constexpr uint32_t kBuf2 = 0x02100000, kBuf2Units = 1024;
constexpr uint32_t kBlockBytes = 128 * 16;
constexpr uint32_t kWindow = 0x02400000, kWindowLength = 0x10000;
constexpr int kIrq = 30;

void Set24(uint8_t reg, uint32_t v) {
  sim::WritePhys(kPage38 + reg, 1, (v >> 16) & 0xFF);
  sim::WritePhys(kPage38 + reg + 1, 1, (v >> 8) & 0xFF);
  sim::WritePhys(kPage38 + reg + 2, 1, v & 0xFF);
}
uint8_t Page38(uint8_t reg) { return static_cast<uint8_t>(sim::ReadPhys(kPage38 + reg, 1)); }
uint8_t* Phys(uint32_t p, uint32_t n = 1) { return static_cast<uint8_t*>(sim::PhysToVirt(p, n)); }

class Soundout : public testing::Test {
 protected:
  void SetUp() override {
    sim::SetChipIdRegister(0x9100);
    std::memset(sim::PhysToVirt(sim::SlaveCpu::kBlockPhys, sim::SlaveCpu::kBlockSize), 0, sim::SlaveCpu::kBlockSize);
    cpu_.reset(new sim::SlaveCpu);
    ASSERT_TRUE(cpu_->Attach());
    ASSERT_EQ(kshim::Insmod(kshim_module_slavebridge(),
                            "ShMemAddr=0x4000000 ShMemSize=0x800000 SlaveMemAddr=0x3800000 SlaveMemSize=0x800000"),
              0);
    cpu_->Run();
    comm_ = DevOpen(CPUCOMM_DEVICE, O_RDWR);
    ASSERT_GE(comm_, 0);
    log_.Clear();
    ASSERT_EQ(kshim::Insmod(kshim_module_soundout(), "vexo_audio_bufbase=0x2400000 vexo_audio_buflength=0x10000"), 0);
    fd_ = DevOpen(VEXO_AUDIO_DEVICE, O_RDWR);
    ASSERT_GE(fd_, 0);
    // The video processor's lip buffers of path 0.
    Set24(0x11, kBuf1 / 16);
    Set24(0x14, kBuf1Units);
    Set24(0x81, kBuf2 / 16);
    Set24(0x84, kBuf2Units);
    SetBuf1Block(0);
    Set24(0xC0, kBuf2 / 16);
  }
  void TearDown() override {
    if (fd_ >= 0) DevClose(fd_);
    if (kshim::ModuleLoaded("soundout")) kshim::Rmmod("soundout");
    if (comm_ >= 0) DevClose(comm_);
    if (kshim::ModuleLoaded("slavebridge")) kshim::Rmmod("slavebridge");
    if (cpu_) cpu_->Stop();
    cpu_.reset();
    std::memset(Phys(kPage38, 0x100), 0, 0x100);
    std::memset(Phys(0x1550F200, 0x100), 0, 0x100);
    sim::WritePhys(0x1B000062, 2, 0);
    sim::WritePhys(0x15024258, 4, 0);
    kshim::ClearBadUserAddresses();
    sim::SetChipIdRegister(sim::kDefaultChipIdRegister);
  }

  int Cmd(unsigned cmd, unsigned long arg = 0) { return DevIoctl(fd_, cmd, arg); }

  uint32_t Malloc(uint32_t size) {
    CpuCommMemInfo info = {0, size};
    EXPECT_EQ(DevIoctl(comm_, CPUCOMM_IOC_SMM_MALLOC, &info), 0);
    return info.address;
  }
  // A descriptor {start, end, read, write} with its ring in one shared block.
  uint32_t Ring(uint32_t bytes, uint32_t read_off = 0, uint32_t write_off = 0) {
    const uint32_t block = Malloc(16 + bytes);
    const uint32_t start = block + 16;
    SetDesc(block, start, start + bytes, start + read_off, start + write_off);
    return block;
  }
  static void SetDesc(uint32_t d, uint32_t start, uint32_t end, uint32_t read, uint32_t write) {
    sim::WritePhys(d, 4, start);
    sim::WritePhys(d + 4, 4, end);
    sim::WritePhys(d + 8, 4, read);
    sim::WritePhys(d + 12, 4, write);
  }
  static uint32_t Word(uint32_t d, int w) { return sim::ReadPhys(d + 4 * w, 4); }

  // Hands the four descriptors over and maps them.
  void Rings(uint32_t in, uint32_t in_info, uint32_t out, uint32_t out_info) {
    ASSERT_EQ(Cmd(5, in), 0);
    ASSERT_EQ(Cmd(6, in_info), 0);
    ASSERT_EQ(Cmd(7, out), 0);
    ASSERT_EQ(Cmd(8, out_info), 0);
    ASSERT_EQ(Cmd(VEXO_AUDIO_MAP_RINGS), 0);
  }
  bool Started() { return (Page38(0x10) & 0x80) != 0; }
  void Start(unsigned format = 0) {
    ASSERT_EQ(Cmd(VEXO_AUDIO_READ_LIP_LAYOUT), 0);
    ASSERT_EQ(Cmd(VEXO_AUDIO_START_LIPSYNC, format), 0);
  }
  void SetBuf1Block(uint32_t b) { Set24(0x40, kBuf1 / 16 + b * 128); }
  // One lip-sync interrupt of path 0, handled.
  void Interrupt() {
    const uint64_t before = sim::Irqs().Deliveries(kIrq);
    sim::Irqs().Pulse(kIrq);
    while (sim::Irqs().Deliveries(kIrq) == before) sched_yield();
    sim::Irqs().Synchronize(kIrq);
  }
  // Fills Buf1 block b with a pattern of its own.
  static void FillBlock(uint32_t b) {
    uint8_t* p = Phys(kBuf1 + b * kBlockBytes, kBlockBytes);
    for (uint32_t i = 0; i < kBlockBytes; i++) p[i] = static_cast<uint8_t>(b * 31 + i);
  }
  static Bytes BlockPattern(uint32_t b) {
    Bytes out(kBlockBytes);
    for (uint32_t i = 0; i < kBlockBytes; i++) out[i] = static_cast<uint8_t>(b * 31 + i);
    return out;
  }

  std::unique_ptr<sim::SlaveCpu> cpu_;
  kshim::KernelLogCapture log_;
  int comm_ = -1;
  int fd_ = -1;
};

TEST_F(Soundout, CommandsAndTheirRefusals) {
  EXPECT_TRUE(log_.Contains("<3>vexo_audio: chip version ProTarp\n"));
  EXPECT_TRUE(log_.Contains("<6>vexo_audio: init done Ver: 2.0.1\n"));
  EXPECT_TRUE(log_.Contains("<7>vexo_audio: audio ISR installed success\n"));
  EXPECT_EQ(kshim::ChrdevName(VEXO_AUDIO_MAJOR), VEXO_AUDIO_DEVICE);
  VexoAudioBuffer b = {};
  ASSERT_EQ(DevIoctl(fd_, VEXO_AUDIO_GET_BUFFER, &b), 0);
  EXPECT_EQ(b.base, kWindow);
  EXPECT_EQ(b.length, kWindowLength);
  EXPECT_EQ(DevIoctl(fd_, VEXO_AUDIO_GET_BUFFER, nullptr), -1);
  EXPECT_EQ(errno, EFAULT);
  EXPECT_EQ(Cmd(15), -1);
  EXPECT_EQ(errno, ENOTTY);
  EXPECT_TRUE(log_.Contains("<7>vexo_audio: ioctl unknown command\n"));
  EXPECT_EQ(Cmd(VEXO_AUDIO_NOP, 7), 0);
  EXPECT_EQ(Cmd(VEXO_AUDIO_READ_LIP_LAYOUT, 1), 0);  // a non-zero argument does nothing

  Rings(Ring(3 * kBlockBytes), Ring(64), Ring(4096), Ring(64));
  Start(0x01000001);  // bits 24-31 set: nothing
  EXPECT_FALSE(Started());
  Start(1);
  EXPECT_TRUE(Started());
  EXPECT_EQ(Page38(0x1C), 112);
  EXPECT_EQ(Cmd(VEXO_AUDIO_STOP_LIPSYNC, 1), 0);  // non-zero: nothing
  EXPECT_EQ(sim::ReadPhys(0x1B000062, 2) & 0xFF00, 0x0100u);
  EXPECT_EQ(Cmd(VEXO_AUDIO_STOP_LIPSYNC), 0);
  EXPECT_EQ(sim::ReadPhys(0x1B000062, 2) & 0xFF00, 0x1000u);
}

TEST_F(Soundout, RingsOutsideHandedOutSharedMemoryAreRefused) {
  const uint32_t in_info = Ring(64), out = Ring(4096), out_info = Ring(64);
  const uint32_t freed = Ring(3 * kBlockBytes);
  ASSERT_EQ(DevIoctl(comm_, CPUCOMM_IOC_SMM_FREE, static_cast<unsigned long>(freed)), 0);
  // A descriptor in plain memory, one whose ring leaves its block, one freed, one with an empty
  // ring, and one address still zero: none is taken.
  const uint32_t plain = 0x02300000;
  SetDesc(plain, plain + 16, plain + 16 + 3 * kBlockBytes, plain + 16, plain + 16);
  const uint32_t leaks = Ring(64);
  SetDesc(leaks, leaks + 16, leaks + 16 + 3 * kBlockBytes, leaks + 16, leaks + 16);
  const uint32_t empty = Ring(64);
  SetDesc(empty, empty + 16, empty + 16, empty + 16, empty + 16);
  for (uint32_t bad : {plain, leaks, freed, empty, 0u}) {
    Rings(bad, in_info, out, out_info);
    Start();
    EXPECT_FALSE(Started()) << std::hex << bad;
  }
  EXPECT_TRUE(log_.Contains("is not shared memory"));
  // Good ones are.
  Rings(Ring(3 * kBlockBytes), in_info, out, out_info);
  Start();
  EXPECT_TRUE(Started());
}

TEST_F(Soundout, LipBuffersWithoutRoomLeaveLipSyncStopped) {
  Rings(Ring(3 * kBlockBytes), Ring(64), Ring(4096), Ring(64));
  for (uint32_t units : {0u, 127u}) {
    Set24(0x14, units);
    Start();
    EXPECT_FALSE(Started()) << units;
  }
  Set24(0x14, kBuf1Units);
  Set24(0x84, 0);
  Start();
  EXPECT_FALSE(Started());
}

TEST_F(Soundout, Buf1BlocksReachTheInputRingAfterWarmUpWrappingAtItsEnd) {
  // The input ring holds three blocks; its write position starts before the ring (read as start).
  const uint32_t in = Ring(3 * kBlockBytes);
  const uint32_t start = Word(in, 0);
  SetDesc(in, start, start + 3 * kBlockBytes, start, start - 16);
  Rings(in, Ring(64), Ring(4096), Ring(64));
  Start();
  ASSERT_TRUE(Started());
  for (uint32_t b = 0; b < 4; b++) FillBlock(b);
  // Warm-up: sixteen interrupts only follow the hardware.
  for (int i = 0; i < 16; i++) {
    SetBuf1Block(static_cast<uint32_t>(i) % 4);
    FillBlock(static_cast<uint32_t>(i) % 4);
    Interrupt();
  }
  EXPECT_EQ(Word(in, 3), start - 16);  // untouched
  // The hardware stood at block 3 at the last warm-up interrupt; now at block 2: blocks 3, 0 and 1
  // were completed (wrapping in Buf1) and go to the ring.
  for (uint32_t b = 0; b < 4; b++) FillBlock(b);
  SetBuf1Block(2);
  Interrupt();
  EXPECT_EQ(Word(in, 3), start);  // three blocks: once round the ring
  const uint8_t* ring = Phys(start, 3 * kBlockBytes);
  EXPECT_EQ(Bytes(ring, ring + kBlockBytes), BlockPattern(3));
  EXPECT_EQ(Bytes(ring + kBlockBytes, ring + 2 * kBlockBytes), BlockPattern(0));
  EXPECT_EQ(Bytes(ring + 2 * kBlockBytes, ring + 3 * kBlockBytes), BlockPattern(1));
  // One more block lands at the ring's start, and the copied blocks of Buf1 were erased.
  FillBlock(2);
  SetBuf1Block(3);
  Interrupt();
  EXPECT_EQ(Word(in, 3), start + kBlockBytes);
  EXPECT_EQ(Bytes(ring, ring + kBlockBytes), BlockPattern(2));
  EXPECT_EQ(Phys(kBuf1)[5], 0);
}

TEST_F(Soundout, OutputRingFeedsBuf2AndStartsOutputAtTheThreshold) {
  // The output ring: 4096 units worth of bytes; the second CPU writes into it.
  const uint32_t ring_bytes = 2048 * 16;
  const uint32_t out = Ring(ring_bytes);
  const uint32_t start = Word(out, 0);
  Rings(Ring(3 * kBlockBytes), Ring(64), out, Ring(64));
  Start(0);  // threshold 320 units, window below 448
  ASSERT_TRUE(Started());
  uint32_t produced = 0;  // units the second CPU wrote so far
  auto produce = [&](uint32_t units) {
    uint8_t* r = Phys(start, ring_bytes);
    uint32_t w = Word(out, 3) - start;
    for (uint32_t u = 0; u < units; u++) {
      for (uint32_t i = 0; i < 16; i++) r[(w + i) % ring_bytes] = static_cast<uint8_t>(produced + u);
      w = (w + 16) % ring_bytes;
    }
    produced += units;
    sim::WritePhys(out + 12, 4, start + w);
    Interrupt();
  };
  auto buf2_unit = [](uint32_t u) { return Phys(kBuf2 + u * 16)[0]; };
  // Up to Buf2's end and round once: no start before the wrap, even inside the window.
  produce(100);
  EXPECT_EQ(Word(out, 2), Word(out, 3));  // consumed
  EXPECT_EQ(buf2_unit(99), 99);
  produce(350);
  EXPECT_EQ(Page38(0x8D) & 0x08, 0);
  produce(574);  // 1024 units: Buf2 wrapped, write at its start
  EXPECT_EQ(Page38(0x8D) & 0x08, 0);
  produce(400);  // write at 400 units, inside (320, 448): output starts
  EXPECT_EQ(Page38(0x8D) & 0x08, 0x08);
  // The newest 320 units were moved to Buf2's start: units 80..399 of this round are the
  // produced units 1104..1423.
  EXPECT_EQ(buf2_unit(0), static_cast<uint8_t>(1024 + 80));
  EXPECT_EQ(buf2_unit(319), static_cast<uint8_t>(1024 + 399));
  // Too much at once for Buf2 is dropped with its message, and consumed.
  log_.Clear();
  sim::WritePhys(0x15024258, 4, kBuf2 / 16);
  produce(1100);
  EXPECT_TRUE(log_.Contains("[K] audio Large size data counterd("));
  EXPECT_EQ(Word(out, 2), Word(out, 3));
}

TEST_F(Soundout, MmapMapsExactlyTheWindow) {
  struct Case {
    uint32_t offset, length;
    bool ok;
  };
  const Case cases[] = {
      {kWindow, kWindowLength, true},        {kWindow + 0x1000, 0x1000, true},
      {kWindow, kWindowLength + 0x1000, false}, {kWindow + kWindowLength, 0x1000, false},
      {kWindow - 0x1000, 0x2000, false},
  };
  for (const Case& c : cases) {
    void* m = DevMmap(nullptr, c.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, c.offset);
    EXPECT_EQ(m != MAP_FAILED, c.ok) << std::hex << c.offset << " " << c.length;
    if (m != MAP_FAILED) {
      static_cast<volatile uint8_t*>(m)[0] = 0x5A;
      EXPECT_EQ(*Phys(c.offset), 0x5A);
      *Phys(c.offset) = 0;
      DevMunmap(m, c.length);
    }
  }
  EXPECT_TRUE(log_.Contains("<7>vexo_audio: mmap area out of range\n"));
}

}  // namespace
