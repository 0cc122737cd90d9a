// The kernel API first: its SA_INTERRUPT is the one the drivers use.
#include "kshim/kernel.h"

#include "hdmi_fixture.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <cmath>
#include <mutex>
#include <sstream>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "mvb_text.h"
#include "sim/i2c.h"
#include "tvtest/tvtest.h"

namespace displaytest {

namespace {

const char kPath[] = "/Misc/database.Mvb";

// Hdmi::SetUp registers this table with 1, and passing 0 withdraws it again.
_ClassData2 g_classes[] = {
    ZUNO_CLASS_ENTRY(CLSID_THDMI, "zuno.THDMI", THDMI),
    ZUNO_CLASS_END(),
};

DisplayDriver g_driver;
std::mutex g_driverLock;

long DispIoctl(struct file*, unsigned int cmd, unsigned long arg) {
  std::lock_guard<std::mutex> lock(g_driverLock);
  switch (cmd) {
    case 0x40045F09: {  // vertical sync: a frame of real time
      // Sleeps 1000000000 / 60 = 16666666 ns of real time, not time of the simulated clock. The
      // lock is held meanwhile, so other calls to this driver wait.
      struct timespec frame = {0, 1000000000L / 60};
      nanosleep(&frame, nullptr);
      return 0;
    }
    case 0x40045F10:
      memcpy(reinterpret_cast<void*>(arg), &g_driver.mute, 4);
      // Reading the mute value clears it, so each value set by a test is delivered once.
      g_driver.mute = 0;
      return 0;
    case 0x40045F11: {
      uint32_t totals[2];
      memcpy(totals, reinterpret_cast<const void*>(arg), sizeof totals);
      g_driver.totals.emplace_back(totals[0], totals[1]);
      return 0;
    }
    default:
      return -ENOTTY;
  }
}

// The I2C bus driver: transfers go to simulated bus 0.
long I2cIoctl(struct file*, unsigned int cmd, unsigned long arg) {
  // The copy is never written back to the caller, so the bytes of a read travel through t.data.
  // Success returns a byte count, and for a write it includes the sub-address: one sub-address
  // byte and two data bytes give 3.
  I2cTransfer t;
  memcpy(&t, reinterpret_cast<const void*>(arg), sizeof t);
  sim::I2cBus* bus = sim::I2cBusAt(0);
  if (cmd == HYX_I2C_READ_COMMAND)
    return bus->Read(t.address, t.sub, t.subLength, t.data, t.dataLength) ? long(t.dataLength) : -EFAULT;
  if (cmd == HYX_I2C_WRITE_COMMAND)
    return bus->Write(t.address, t.sub, t.subLength, t.data, t.dataLength) ? long(t.subLength + t.dataLength) : -EFAULT;
  return -ENOTTY;
}

// The display and I2C drivers' nodes for this program (once: the kernel layer keeps them for the
// process).
void InstallDrivers() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Both tables are static because the registration is given their address and outlives this
    // lambda.
    static file_operations disp = {};
    disp.unlocked_ioctl = DispIoctl;
    ASSERT_EQ(0, register_chrdev(251, "screenout", &disp));
    static file_operations i2c = {};
    i2c.unlocked_ioctl = I2cIoctl;
    ASSERT_EQ(0, register_chrdev(89, "busctl", &i2c));
  });
}

}  // namespace

DisplayDriver& Driver() { return g_driver; }

// Turns timed waits into jumps of the simulated clock, so tests need not sit through them. A
// change already signalled wins over the timeout, and a wait without a deadline goes to the inner
// clock, since there is no time to jump to.
plat::WaitResult InstantClock::Wait(plat::WaitPoint& point, uint64_t seen, uint64_t deadline_ns) {
  if (point.Sequence() != seen) return plat::WaitResult::kSignalled;
  if (deadline_ns == kForever) return inner_.Wait(point, seen, deadline_ns);
  const uint64_t now = inner_.MonotonicNs();
  // A wait of exactly blockMs is not skipped: with blockMs at 30, a deadline 30000000 ns ahead
  // really waits, while one of 29 ms jumps.
  if (blockMs && deadline_ns - now == blockMs * 1000000u) return inner_.Wait(point, seen, deadline_ns);
  if (now < deadline_ns) inner_.AdvanceNs(deadline_ns - now);
  return plat::WaitResult::kTimedOut;
}

std::string ModeRowText(const ModeRow& r) {
  char text[256];
  snprintf(text, sizeof text,
           "  state {\n    data u32 0x%08X 0x%08X u16 %u %u %u %u u8 %u %u %u %u 0 f64 %.6f %.6f\n  }\n",
           r.signal, r.frameRate, r.hTotal, r.vTotal, r.hSync, r.vSync, r.syncNotCared, r.polarityNotCared,
           r.hPositive, r.vPositive, r.hKHz, r.vHz);
  return text;
}

// The count falls as the clock rises: 148.5 MHz gives 10.34, rounded to 10, and 74.25 MHz gives
// 20.69, rounded to 21.
uint8_t Timing::ClockCount() const { return uint8_t(std::lround(1536.0 / mHz)); }

ModeRow RowOf(const Timing& t, uint32_t signal, uint32_t frameRate) {
  return {signal, frameRate, t.HTotal(), t.VTotal(), uint16_t(t.hSync), uint16_t(t.vSync), 0, 0,
          uint8_t(t.hPositive), uint8_t(t.vPositive), t.kHz, t.hz};
}

std::vector<uint8_t> AviFrame(uint8_t byte1, uint8_t byte2, uint8_t length) {
  std::vector<uint8_t> frame = {0x82, 0x02, length, 0};
  frame.resize(4 + length, 0);
  if (length >= 1) frame[4] = byte1;
  if (length >= 2) frame[5] = byte2;
  // The checksum byte is still 0 while the sum is taken. It is then chosen so that all bytes add
  // up to 0 modulo 256: with both data bytes 0 and length 13, 0x82 + 0x02 + 0x0D = 0x91, and the
  // checksum is 0x6F.
  uint8_t sum = 0;
  for (uint8_t b : frame) sum = uint8_t(sum + b);
  frame[3] = uint8_t(0x100 - sum);
  return frame;
}

// Module 0x300 refers to 0x301, which is not defined here. SetUp appends it with the mode rows, so
// this text alone is not the complete database.
const char Hdmi::kHdmiDatabase[] = R"(
description "HDMI test database"
attribute 0x0001 Channel
attribute 0x0002 Signal
attribute 0x0003 FrameRate
attribute 0x0005 Output
attribute 0x000B CVBSOutInput
attribute 0x1000 CRTCLockMode
item 0x00010000 NoChannel
item 0x00010014 HDMI
item 0x000B0010 HDMI
item 0x00020000 Unknown
item 0x00020001 NoSignal
item 0x00020009 480i
item 0x0002000B 480p
item 0x0002000D 576i
item 0x0002000F 576p
item 0x00020013 720p
item 0x00020014 1080i
item 0x00020015 1080p
item 0x0002002F 480pDouble
item 0x00020040 640x480
item 0x00020045 800x600
item 0x00020049 1024x768
item 0x0002800A Interlaced
item 0x00030002 Rate25
item 0x00030004 Rate30
item 0x00030007 Rate50
item 0x0003000B Rate60
item 0x00050000 MP
item 0x00050001 PIP
item 0x00050002 CVBSOUT
item 0x10000010 Standard
item 0x10000011 FineLock
group Signal.Interlaced Signal.480i Signal.576i Signal.1080i
default CRTCLockMode CRTCLockMode.FineLock
module 0x100 CRTC hold {
  state {
    select Output.MP
  }
}
module 0x300 HDMIModeDetection {
  state {
    data u32 0x301
  }
}
module 0x400 HDMIPicture {
  state {
    select Output.MP
  }
}
)";

// The numbers of a row must agree with each other: the line rate in kHz is the vertical total
// times the frame rate, so 750 x 60 gives 45.0 and 1125 x 60 gives 67.5.
std::vector<ModeRow> Hdmi::Rows() {
  return {
      // 720p60 (CEA-861 VIC 4) and 1080p60 (VIC 16), both sync positive.
      {0x20013, 0x3000B, 1650, 750, 40, 5, 0, 0, 1, 1, 45.0, 60.0},
      {0x20015, 0x3000B, 2200, 1125, 44, 5, 0, 0, 1, 1, 67.5, 60.0},
  };
}

void Hdmi::SetUp() {
  clock.reset(new InstantClock);
  // The clock is installed before the chain is built, so the components run on simulated time from
  // the start.
  plat::SetClock(clock.get());
  InstallDrivers();
  {
    std::lock_guard<std::mutex> lock(g_driverLock);
    // The driver state belongs to the process, so values left by an earlier test are wiped here.
    g_driver = DisplayDriver();
  }
  Chain::SetUp();
  if (HasFatalFailure()) return;
  std::string text = kHdmiDatabase;
  text += "module 0x301 HDMIModeList {\n";
  for (const ModeRow& row : Rows()) text += ModeRowText(row);
  text += ExtraRows();
  text += "}\n";
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(mvb::Compile(text, bytes, &error)) << error;
  tvtest::WriteFile(tvtest::Root() + kPath, bytes.data(), bytes.size());
  // This must match the number of the HDMIModeDetection module in the database text.
  service->SetDwordValue("HDMIModeDetectionModuleID", 0x300);
  clock->AdvanceMs(100000);  // the set has been up a while (the tick counts from the connection)
  hyxSetChipIDDirect(0xB8);
  ASSERT_EQ(ZU_OK, zuRegisterClasses(1, g_classes));
  placer->PlaceModule("hyx.device.hdmi", nullptr);
}

void Hdmi::UseLibraryClass() {
  ASSERT_EQ(ZU_OK, zuRegisterClasses(0, g_classes));
  libraryClass = true;
}

void Hdmi::TearDown() {
  // The chain goes down first, while its class is still registered and its clock still exists. The
  // clock is then uninstalled before it is destroyed, so no pointer to a dead object stays behind.
  Chain::TearDown();
  if (!libraryClass) zuRegisterClasses(0, g_classes);
  device = nullptr;
  plat::SetClock(nullptr);
  clock.reset();
}

THDMI* Hdmi::Device() {
  if (!device) {
    TIDeviceHDMI* d = Get<TIDeviceHDMI>("hyx.device.hdmi");
    // The cast is valid only while the registered class is the THDMI of this program, so do not
    // call this after UseLibraryClass(). The pointer is cached until TearDown.
    device = static_cast<THDMI*>(d);
  }
  return device;
}

TIWindowTest* Hdmi::Windows() {
  TIWindow* wce = Get<TIWindow>("hyx.window.wce");
  TIWindowTest* test = nullptr;
  EXPECT_EQ(ZU_OK, wce->QueryInterface(IID_TIWindowTest, reinterpret_cast<void**>(&test)));
  if (test) test->Release();  // lent like the window component
  return test;
}

// Each 16-bit value is split with its low byte in the lower register: 2200 is 0x0898, so 0x71 gets
// 0x98 and 0x72 gets 0x08. Register 0x14 is left alone, and tests set it themselves.
void Hdmi::Receive(uint16_t hTotal, uint16_t vTotal, uint16_t hSync, uint8_t clockCount) {
  vp->Set(0x2B, 0x71, uint8_t(hTotal));
  vp->Set(0x2B, 0x72, uint8_t(hTotal >> 8));
  vp->Set(0x2B, 0x73, uint8_t(vTotal));
  vp->Set(0x2B, 0x74, uint8_t(vTotal >> 8));
  vp->Set(0x2B, 0x7C, uint8_t(hSync));
  vp->Set(0x2B, 0x7D, uint8_t(hSync >> 8));
  vp->Set(0x2B, 0x8B, clockCount);
}

}  // namespace displaytest
