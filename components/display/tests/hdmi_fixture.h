// The HDMI input on the signal chain: the real device (registered in-process under its class id,
// so a test reaches its owned objects), its mode list in the settings database, the receiver on
// the simulated video processor (the chip's own receiver, family 0xB0), a display driver that
// reports mutes and takes the input totals, and a clock whose sleeps pass at once.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "chain_fixture.h"
#include "edid_timing.h"
#include "hdmi_device.h"
#include "hyx_test.h"
#include "hyxrt/hyx_os.h"
#include "platform/clock.h"

namespace displaytest {

// Monotonic time that moves when a test moves it or when something sleeps: a sleep returns at
// once with the time moved to its end. Waits without a deadline block as on a manual clock, and so
// does a sleep of exactly `blockMs` (when set): it ends when the test advances the time.
class InstantClock : public plat::Clock {
 public:
  uint64_t MonotonicNs() override { return inner_.MonotonicNs(); }
  int64_t WallNs() override { return inner_.WallNs(); }
  void SetWallNs(int64_t ns) override { inner_.SetWallNs(ns); }
  plat::WaitResult Wait(plat::WaitPoint& point, uint64_t seen, uint64_t deadline_ns) override;
  void AdvanceMs(uint64_t ms) { inner_.AdvanceMs(ms); }
  // Blocks until a thread sleeps the blocking length.
  bool WaitForSleeper() { return inner_.WaitForWaiters(1); }

  std::atomic<uint64_t> blockMs{0};

 private:
  plat::ManualClock inner_;
};

// The display driver's HDMI side: the mute word its interrupt handler raised, and the totals it
// was told.
struct DisplayDriver {
  uint32_t mute = 0;  // answered (and cleared) by the next mute read
  std::vector<std::pair<uint32_t, uint32_t>> totals;
};
DisplayDriver& Driver();

// A mode-list row as the settings database's text writes it.
struct ModeRow {
  uint32_t signal, frameRate;
  uint16_t hTotal, vTotal, hSync, vSync;
  uint8_t syncNotCared, polarityNotCared, hPositive, vPositive;
  double hKHz, vHz;
};
std::string ModeRowText(const ModeRow& row);

// A timing as edid-decode lists it ("edid-decode --vic 16", "edid-decode --dmt 0x10").
struct Timing : EdidTiming {
  uint16_t HTotal() const { return uint16_t(hActive + hFront + hSync + hBack); }
  // Lines of a field for an interlaced timing (the receiver counts one field), else of a frame.
  uint16_t VTotal() const { return uint16_t((interlaced ? vActive / 2 : vActive) + vFront + vSync + vBack); }
  // The receiver's clock count: the TMDS clock is 1536 MHz / count.
  uint8_t ClockCount() const;
};
// The mode-list row of a timing.
ModeRow RowOf(const Timing& t, uint32_t signal, uint32_t frameRate);

// An AVI infoframe of version 2: header, data bytes 1 and 2 as given (the rest 0), checksum.
std::vector<uint8_t> AviFrame(uint8_t byte1, uint8_t byte2, uint8_t length = 13);

class Hdmi : public Chain {
 protected:
  static const char kHdmiDatabase[];
  static const uint32_t kListModule = 0x301;

  void SetUp() override;
  void TearDown() override;
  // The database's text: the chain's attributes and the HDMI items, with these mode-list rows.
  virtual std::vector<ModeRow> Rows();
  // States added to the mode list after the rows, as text.
  virtual std::string ExtraRows() { return ""; }

  // Calls into the display components as their callers do: under the display lock.
  template <class F>
  auto Locked(F f) {
    hyx_vexo_sem_request();
    auto r = f();
    hyx_vexo_sem_release();
    return r;
  }
  // Runs `call` under the display lock on a thread; once it sleeps the blocking length, `stop`
  // runs under the lock the sleeper released, and the time moves on.
  template <class Call, class Stop>
  void StopWhileAsleep(uint64_t ms, Call call, Stop stop) {
    clock->blockMs = ms;
    std::thread worker([&] {
      hyx_vexo_sem_request();
      call();
      hyx_vexo_sem_release();
    });
    ASSERT_TRUE(clock->WaitForSleeper());
    hyx_vexo_sem_request();
    stop();
    hyx_vexo_sem_release();
    clock->blockMs = 0;
    clock->AdvanceMs(ms);
    worker.join();
  }
  // From now on the device is made from libDisplay's class table, as on the set.
  void UseLibraryClass();
  // The device (made and activated on the first call).
  THDMI* Device();
  TIWindowTest* Windows();
  // A timing the receiver reports on logical page 0x2B: totals, sync width, clock count.
  void Receive(uint16_t hTotal, uint16_t vTotal, uint16_t hSync, uint8_t clockCount);

  std::unique_ptr<InstantClock> clock;
  THDMI* device = nullptr;
  bool libraryClass = false;
};

}  // namespace displaytest
