// The video display driver over the display block model: interrupt waits, timing commands and the
// HDMI input's automatic mute with its restore timers.
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "kshim/control.h"
#include "kshim/devcall.h"
#include "platform/clock.h"
#include "screenout/screenout.h"
#include "sim/board.h"
#include "sim/display_block.h"
#include "sim/irq.h"
#include "sim/physmem.h"
#include "sim/regbus.h"
#include "tvtest/tvtest.h"

namespace {

using Pair = sim::DisplayBlockModel::Pair;
constexpr uint64_t kTickNs = 1000000000ull / 256;

class Screenout : public testing::Test {
 protected:
  void SetUp() override { Load(0x8900); }
  // A test with a manual clock lets every timer it armed fire before the clock goes.
  void TearDown() override {
    Unload();
    clock_.reset();
  }
  plat::ManualClock& ManualClock() {
    clock_.reset(new plat::ScopedManualClock);
    return **clock_;
  }

  void Load(uint16_t chip) {
    sim::SetChipIdRegister(chip);
    model_.reset(new sim::DisplayBlockModel);
    ClearBlock();
    log_.Clear();
    ASSERT_EQ(kshim::Insmod(kshim_module_screenout()), 0);
    fd_ = DevOpen(DISP_DEVICE, O_RDWR);
    ASSERT_GE(fd_, 0);
  }
  void Unload() {
    if (fd_ >= 0) DevClose(fd_);
    fd_ = -1;
    if (kshim::ModuleLoaded("screenout")) kshim::Rmmod("screenout");
    if (model_) ClearBlock();
    model_.reset();
    kshim::ClearBadUserAddresses();
    sim::SetChipIdRegister(sim::kDefaultChipIdRegister);
  }

  // The block's registers are bytes of the board's memory, which outlives the test.
  void ClearBlock() {
    std::memset(sim::PhysToVirt(model_->base(), 0x800), 0, 0x800);
    std::memset(sim::PhysToVirt(model_->base() + 0x80EC, 4), 0, 4);
  }
  uint32_t EnableReg() { return model_->base() == 0x15021000 ? 0xED : 0x80ED; }
  int Ioctl(unsigned long code, const void* arg) { return DevIoctl(fd_, code, arg); }
  uint8_t Reg(uint32_t off) { return static_cast<uint8_t>(sim::ReadPhys(model_->Phys(off), 1)); }
  void SetReg(uint32_t off, uint8_t v) { sim::WritePhys(model_->Phys(off), 1, v); }

  // Raises one interrupt of the block and returns once the driver's handler has finished with it.
  template <typename Raise>
  void Interrupt(Raise raise) {
    const uint64_t before = sim::Irqs().Deliveries(sim::DisplayBlockModel::kIrq);
    raise();
    ASSERT_TRUE(model_->WaitFor([&] { return sim::Irqs().Deliveries(sim::DisplayBlockModel::kIrq) > before; }));
    sim::Irqs().Synchronize(sim::DisplayBlockModel::kIrq);
  }
  // The HDMI input component enables the HDMI interrupt itself (the driver leaves it as it finds it).
  void Hdmi() {
    SetReg(EnableReg(), Reg(EnableReg()) | 0x10);
    Interrupt([this] { model_->Hdmi(); });
  }
  uint32_t MuteFlag() {
    uint32_t v = 0xDEAD;
    EXPECT_EQ(Ioctl(DISP_GET_HDMI_MUTE, &v), 0);
    return v;
  }
  bool SoundMuted() { return model_->Hidden(Pair::kPairC, 0x08) & 0x80; }
  bool PictureHeld() { return model_->Hidden(Pair::kPairA, 0x44) & 0x80; }

  std::unique_ptr<plat::ScopedManualClock> clock_;
  std::unique_ptr<sim::DisplayBlockModel> model_;
  kshim::KernelLogCapture log_;
  int fd_ = -1;
};

TEST_F(Screenout, LoadsAndRefusesUnknownCodes) {
  EXPECT_TRUE(log_.Contains("<6>display dev: init done Ver: 2.0\n"));
  EXPECT_TRUE(log_.Contains("<6>dispaly dev: use Pure Big Endian mode\n"));
  EXPECT_TRUE(log_.Contains("cpu_comm: CorvVeltraChipID = 0x500\n"));
  EXPECT_EQ(kshim::ChrdevName(DISP_MAJOR), DISP_DEVICE);
  EXPECT_EQ(Ioctl(0x40045F0E, nullptr), -1);
  EXPECT_EQ(errno, EPERM);
  // The interrupt enable byte starts cleared; the display wait sets its bit and leaves it set.
  EXPECT_EQ(Reg(0xED), 0);
}

TEST_F(Screenout, ChipSelectsTheBlockAndItsStartupRegister) {
  struct Case {
    uint16_t chip;
    const char* code;
    uint32_t base;
    bool bit21;
  };
  const Case cases[] = {
      {0x8900, "0x500", 0x15021000, false}, {0x8A01, "0x552", 0x15021000, false},
      {0x8802, "0x402", 0x15500000, true},  {0x9000, "0x610", 0x15500000, false},
      {0x9101, "0x711", 0x15500000, true},
  };
  for (const Case& c : cases) {
    Unload();
    sim::WritePhys(0x15026114, 4, 0);
    sim::WritePhys(0x150260C0, 4, 0x55);
    Load(c.chip);
    EXPECT_EQ(model_->base(), c.base);
    EXPECT_TRUE(log_.Contains(std::string("cpu_comm: CorvVeltraChipID = ") + c.code + "\n")) << c.code;
    EXPECT_EQ((sim::ReadPhys(0x15026114, 4) >> 21) & 1, c.bit21 ? 1u : 0u) << c.code;
    EXPECT_EQ(sim::ReadPhys(0x150260C0, 4), c.base == 0x15021000 ? 0u : 0x55u) << c.code;
    // The display interrupt reaches a waiter on every chip's block.
    std::thread waiter([this] { EXPECT_EQ(Ioctl(DISP_WAIT_DISPLAY_INT, nullptr), 0); });
    ASSERT_TRUE(model_->WaitFor([this] { return (Reg(EnableReg()) & 0x02) != 0; }));
    Interrupt([this] { model_->Display(); });
    waiter.join();
  }
  sim::WritePhys(0x15026114, 4, 0);
  sim::WritePhys(0x150260C0, 4, 0);
}

TEST_F(Screenout, DisplayWaitEndsAfterFiveTicksWithoutAnInterrupt) {
  plat::ManualClock* clock = &ManualClock();
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    EXPECT_EQ(Ioctl(DISP_WAIT_DISPLAY_INT, nullptr), 0);
    done = true;
  });
  ASSERT_TRUE(clock->WaitForWaiters(1));
  clock->AdvanceNs(4 * kTickNs);
  ASSERT_TRUE(clock->WaitForWaiters(1));  // still asleep after 4 ticks
  EXPECT_FALSE(done);
  clock->AdvanceNs(kTickNs);
  waiter.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(Reg(0xED) & 0x02, 0x02);
}

TEST_F(Screenout, FlaggedInterruptEndsTheNextWaitAtOnce) {
  plat::ManualClock* clock = &ManualClock();
  // A first wait sets the enable bit; the interrupt wakes it.
  std::thread waiter([&] { EXPECT_EQ(Ioctl(DISP_WAIT_CAPTURE_INT, nullptr), 0); });
  ASSERT_TRUE(clock->WaitForWaiters(1));
  Interrupt([this] { model_->Capture(); });
  waiter.join();
  // A capture interrupt with nobody waiting is kept for the next wait, which returns without time
  // passing; the one after that sleeps again.
  Interrupt([this] { model_->Capture(); });
  EXPECT_EQ(Ioctl(DISP_WAIT_CAPTURE_INT, nullptr), 0);
  std::atomic<bool> done{false};
  std::thread second([&] {
    Ioctl(DISP_WAIT_CAPTURE_INT, nullptr);
    done = true;
  });
  ASSERT_TRUE(clock->WaitForWaiters(1));
  EXPECT_FALSE(done);
  clock->AdvanceNs(5 * kTickNs);
  second.join();
}

TEST_F(Screenout, SyncLockWritesOnlyFourteenBitsOfTheTotal) {
  SetReg(0x10F, 0x0A);
  DispSyncLock s = {10, 900, 0x4465};
  ASSERT_EQ(Ioctl(DISP_SET_SYNC_LOCK, &s), 0);
  EXPECT_EQ(Reg(0x108), 0x65);
  EXPECT_EQ(Reg(0x109), 0x04);
  // The second safe-line wait leaves mode 7 in the high bits; the low bits are kept.
  EXPECT_EQ(Reg(0x10F), 0x7A);
  EXPECT_GE(model_->Latches(), 2u);
  EXPECT_GT(model_->Line(), 10);
  EXPECT_LT(model_->Line(), 0x465);
}

TEST_F(Screenout, SyncLockWithAnUnreadableRecordChangesNothing) {
  DispSyncLock s = {10, 900, 0x465};
  kshim::InjectBadUserAddress(&s, sizeof s);
  EXPECT_EQ(Ioctl(DISP_SET_SYNC_LOCK, &s), -1);
  EXPECT_EQ(errno, EFAULT);
  EXPECT_EQ(Reg(0x108), 0);
  EXPECT_EQ(Reg(0x10F), 0);
  EXPECT_EQ(model_->Latches(), 0u);
}

TEST_F(Screenout, PllResetPulsesTheResetAndRestoresTheControls) {
  SetReg(0x104, 0x20);  // safe window from line 0x20
  SetReg(0x108, 0x65);
  SetReg(0x109, 0x04);
  SetReg(0x404, 0x81);
  SetReg(0x40A, 0x02);
  SetReg(0x5B5, 0x41);
  ASSERT_EQ(Ioctl(DISP_RESET_PLL, nullptr), 0);
  EXPECT_EQ(Reg(0x404), 0x81);
  EXPECT_EQ(Reg(0x40A), 0x02);
  EXPECT_EQ(Reg(0x5B5), 0x41);
  EXPECT_EQ(model_->Latches(), 2u);
}

TEST_F(Screenout, HdmiDisturbanceMutesTheHdmiPathsOnly) {
  struct Case {
    uint8_t sources;  // B 0x1D: a zero field is a path showing HDMI
    bool path1, path2;
  };
  const Case cases[] = {{0x00, true, true}, {0x10, true, false}, {0x01, false, true}, {0x21, false, false}};
  for (const Case& c : cases) {
    Unload();
    Load(0x8900);
    model_->SetHidden(Pair::kPairB, 0x1D, c.sources);
    model_->SetHidden(Pair::kPairA, 0x31, 0x04);
    SetReg(0x418, 0xE3);
    SetReg(0x42D, 0x00);
    SetReg(0x400, 0xFF);
    SetReg(0x429, 0x00);
    SetReg(0x682, 0x01);
    SetReg(0x683, 0x77);  // the index a user of pair A left behind
    Hdmi();
    const bool any = c.path1 || c.path2;
    EXPECT_EQ(SoundMuted(), any) << int(c.sources);
    EXPECT_EQ(PictureHeld(), any) << int(c.sources);
    EXPECT_EQ(model_->Hidden(Pair::kPairB, 0x2A) & 0x01, c.path1 ? 1 : 0) << int(c.sources);
    EXPECT_EQ(model_->Hidden(Pair::kPairB, 0x2B) & 0x80, c.path2 ? 0x80 : 0) << int(c.sources);
    EXPECT_EQ(Reg(0x418), c.path1 ? 0xE7 : 0xE3) << int(c.sources);
    EXPECT_EQ(Reg(0x42D), c.path1 ? 0x04 : 0x00) << int(c.sources);
    EXPECT_EQ(Reg(0x400), c.path2 ? 0xE7 : 0xFF) << int(c.sources);
    EXPECT_EQ(Reg(0x429), c.path2 ? 0x04 : 0x00) << int(c.sources);
    // The handler put back what it borrowed.
    EXPECT_EQ(Reg(0x683), 0x77);
    EXPECT_EQ(Reg(0x682), 0x01);
    EXPECT_EQ(MuteFlag(), 1u);
    EXPECT_EQ(MuteFlag(), 0u);
  }
}

TEST_F(Screenout, MuteFlagIsKeptWhenItCannotBeDelivered) {
  Hdmi();
  uint32_t v = 0;
  kshim::InjectBadUserAddress(&v, sizeof v);
  EXPECT_EQ(Ioctl(DISP_GET_HDMI_MUTE, &v), -1);
  EXPECT_EQ(errno, EFAULT);
  kshim::ClearBadUserAddresses();
  EXPECT_EQ(MuteFlag(), 1u);
  uint8_t format[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(Ioctl(DISP_SET_HDMI_FORMAT, format), 0);
  EXPECT_EQ(Ioctl(DISP_SET_HDMI_FORMAT, nullptr), -1);
  EXPECT_EQ(errno, EFAULT);
}

TEST_F(Screenout, PictureComesBackAfter500TicksAndSoundAfter200More) {
  plat::ManualClock* clock = &ManualClock();
  model_->SetHidden(Pair::kPairB, 0x1D, 0x10);  // path 1 shows HDMI
  model_->SetHidden(Pair::kPairA, 0x31, 0x01);
  Hdmi();
  ASSERT_TRUE(PictureHeld());
  // Still disturbed: a second interrupt changes nothing and arms no timer.
  model_->SetHidden(Pair::kPairB, 0x2A, 0x00);
  Hdmi();
  EXPECT_EQ(model_->Hidden(Pair::kPairB, 0x2A), 0x00);
  clock->AdvanceNs(1000 * kTickNs);
  EXPECT_TRUE(PictureHeld());
  model_->SetHidden(Pair::kPairB, 0x2A, 0x01);

  // Quiet again: the restore timer is armed once.
  model_->SetHidden(Pair::kPairA, 0x31, 0x00);
  Hdmi();
  Hdmi();
  clock->AdvanceNs(499 * kTickNs);
  EXPECT_TRUE(PictureHeld());
  clock->AdvanceNs(kTickNs);
  ASSERT_TRUE(model_->WaitFor([this] { return !PictureHeld(); }));
  EXPECT_EQ(model_->Hidden(Pair::kPairB, 0x2A) & 0x01, 0);
  EXPECT_EQ((Reg(0x418) >> 2) & 7, 3);
  EXPECT_EQ((Reg(0x42D) >> 2) & 7, 4);
  EXPECT_TRUE(SoundMuted());
  clock->AdvanceNs(199 * kTickNs);
  EXPECT_TRUE(SoundMuted());
  clock->AdvanceNs(kTickNs);
  ASSERT_TRUE(model_->WaitFor([this] { return !SoundMuted(); }));

  // A new disturbance mutes again.
  model_->SetHidden(Pair::kPairA, 0x31, 0x02);
  Hdmi();
  EXPECT_TRUE(PictureHeld());
  EXPECT_TRUE(SoundMuted());
}

TEST_F(Screenout, FormatCode54SetsTheOutputRegisters) {
  model_->SetHidden(Pair::kPairB, 0x1D, 0x11);
  sim::WritePhys(model_->Phys(0x241), 1, 54);
  SetReg(0x240, 0x02);
  Hdmi();
  EXPECT_EQ(Reg(0x01), 9);
  EXPECT_EQ(Reg(0x02) & 0x40, 0x40);
  EXPECT_EQ(Reg(0x00) & 0x01, 0);
  EXPECT_EQ(Reg(0x240), 0x02);
}

}  // namespace
