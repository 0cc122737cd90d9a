// The analog video decoder on the libSystem and Window stand-ins: the real message manager, timer
// service and window component; the recording attribute-database handler and message journal of
// the MPEG path's tests; the simulated video processor, whose decoder pages the tests set and
// script like the hardware. Time is a manual clock: sleeps of the code under test pass at once
// (time jumps to their end) unless a test holds them.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "mpeg_fixture.h"
#include "parvo.h"

namespace parvotest {

using mpegtest::Journal;
using VP = sim::VideoProcessorModel;
using Items = std::vector<uint32_t>;

// A manual clock whose sleeps either pass at once (time jumps to their end) or, while held, wait
// until the test moves time.
class SleepClock : public plat::ManualClock {
 public:
  plat::WaitResult Wait(plat::WaitPoint& point, uint64_t seen, uint64_t deadline_ns) override {
    const uint64_t now = MonotonicNs();
    if (!hold.load() && deadline_ns != kForever && deadline_ns > now) AdvanceNs(deadline_ns - now);
    return plat::ManualClock::Wait(point, seen, deadline_ns);
  }
  std::atomic<bool> hold{false};
};

// The attribute-database handler with a capture format for every colour system on every channel:
// 0x000A0000 + the system's low byte.
class ParvoHXD : public mpegtest::RecordingHXD {
 public:
  static ParvoHXD* Make();
  uint8_t GetCaptureFormat(uint32_t channel, uint32_t signal, uint32_t* format) override;
  uint8_t CheckAttrGroupContains(uint16_t, uint32_t group, uint32_t signal) override;
};

// A WSS decoder that answers the style the test gives and counts starts and stops.
class FakeWSS : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<FakeWSS>, public TIWSS {
 public:
  ZUNO_BEGIN_MAP(FakeWSS)
  ZUNO_INTERFACE_ENTRY(TIWSS)
  ZUNO_END_MAP()
  static FakeWSS* Make();
  ZuResult Start(TITimerService*, TIDevice*) override {
    journal.push_back("start");
    running++;
    return ZU_OK;
  }
  ZuResult Stop(TITimerService*) override {
    journal.push_back("stop");
    running = 0;
    return ZU_OK;
  }
  ZuResult GetStyle(uint32_t* out) override {
    asked++;
    *out = style;
    return result;
  }
  uint8_t GetWSSRawData(uint8_t*, uint8_t) override { return 0; }
  uint32_t style = 0x90005;
  ZuResult result = ZU_OK;
  int asked = 0;
  int running = 0;  // starts since the last stop
  std::vector<std::string> journal;
};

// One sample of the decoder's status and measurement registers.
struct Sample {
  uint8_t r3A = 0;   // page 13: bit 0 no sync, bit 3 E, bits 5-7 I
  uint8_t r3C = 0;   // page 13: bit 0 A, bit 1 C, bit 2 625 lines, bit 4 G, bits 5-7 H
  uint8_t r75 = 0;   // page 13
  uint8_t r7B = 0;   // page 13 (bits 0-5)
  uint8_t r7D = 0;   // page 13, a phase
  uint8_t r7F = 0;   // page 13, noise
  uint8_t r71 = 0;   // page 12: bit 3 F
  uint8_t r6E = 0;   // page 12: bit 6 B, bit 7 D
  uint8_t r6D = 0;   // page 12, a phase
  uint8_t r76 = 0;   // page 12
};

class ParvoDevice : public systest::Services {
 protected:
  void SetUp() override;
  void TearDown() override;

  template <class F>
  auto Locked(F f) {
    hyx_vexo_sem_request();
    auto r = f();
    hyx_vexo_sem_release();
    return r;
  }
  // The device, activated (unless `activate` is false), with a fake WSS decoder.
  ::Parvo* MakeDevice(bool activate = true);
  std::vector<std::string> TakeMessages();
  std::vector<Items> TakeWrites();
  std::vector<TWindowRequestRecord> TakeRequests();
  std::vector<VP::Access> TakeRegisters();  // the decoder pages' writes since the last call
  // Delivers the timer ticks due after `ms` more of the manual clock.
  uint32_t Advance(uint64_t ms);

  // Sets every register of a sample.
  void Show(const Sample& s);
  // One detector tick `ms` after the last (a timer message under the display lock).
  void Tick(uint32_t ms = 20);
  // A whole window of five ticks showing the sample: ends with its evaluation.
  void Window(const Sample& s) {
    Show(s);
    for (int i = 0; i < 5; i++) Tick();
  }
  // Shows (on the device, made when there is none) `channel` on the main picture with only `system` enabled and runs the detector until it
  // reports the system stable (a trial window, then three agreeing ones).
  void LockOn(uint32_t channel, uint32_t system);
  // Waits out the settle time of the detector.
  void Settle(uint32_t ms = 301) { clock.AdvanceMs(ms); }

  SleepClock clock;
  std::unique_ptr<VP> vp;
  ParvoHXD* hxd = nullptr;
  displaytest::FakeSourceManager* sources = nullptr;
  TIWindowTest* windows = nullptr;
  TITimerServiceTest* pump = nullptr;
  Journal journal;
  ::Parvo* device = nullptr;
  FakeWSS* wss = nullptr;
};

}  // namespace parvotest
