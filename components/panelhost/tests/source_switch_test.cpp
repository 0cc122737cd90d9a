// A change of source through the whole display chain, as tvshell's display layer makes it: the
// client library over the real component libraries and the board's own settings database, on the
// simulated board with its video processor (the HDMI receiver's registers on logical page 0x2B).
// Time is the test's: the timer service's ticks come from the test thread, and a sleep there
// passes at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display/device.h"
#include "display/quality.h"
#include "edid_timing.h"
#include "hyx_system.h"
#include "hyx_test.h"
#include "hyx_window.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_os.h"
#include "panelhost/panelhost.h"
#include "platform/clock.h"
#include "sim/regbus.h"
#include "sim/sync_front_end.h"
#include "sim/video_processor.h"
#include "tvtest/board.h"
#include "tvtest/tvtest.h"

namespace {

// Sleeps of the test thread pass at once (time moves to their end); every other thread's wait ends
// only when it is signalled, so the timer service's thread never ticks on its own.
class TestThreadClock : public plat::JumpingClock {
 public:
  plat::WaitResult Wait(plat::WaitPoint& point, uint64_t seen, uint64_t deadline_ns) override {
    if (std::this_thread::get_id() == owner_) return JumpingClock::Wait(point, seen, deadline_ns);
    return ManualClock::Wait(point, seen, kForever);
  }

 private:
  std::thread::id owner_ = std::this_thread::get_id();
};

// A register write as the chip saw it.
struct Write {
  uint32_t address;
  uint32_t value;
};
std::vector<Write> g_writes;

void TraceWrite(uint8_t code, uint32_t address, void* value) {
  uint32_t v = 0;
  switch (code) {
    case 1: v = *static_cast<uint8_t*>(value); break;
    case 2: v = *static_cast<uint16_t*>(value); break;
    default: v = *static_cast<uint32_t*>(value); break;
  }
  g_writes.push_back({address, v});
}

// The board's module registers (board/Misc/database.txt).
const uint32_t kCaptureFormat = 0x1401E030;
const uint32_t kAudioInputCh0 = 0x1401E084;
const uint32_t kAudioClock = 0x1401E08C;

// The audio block's processing page as the simulated video processor logs it, channel 0's mute
// register (bits 0-1: 3 muted) and the sample-rate converters' status (bit 4: converter 0 locked).
const uint8_t kAudioProcessingPage = 46;
const uint8_t kChannel0Mute = 83;
const uint8_t kConverterStatus = 162;
// The lip-sync engine's page as the simulated video processor logs it and channel 0's read mode
// register: bit 3 set once the sound processor runs the channel's lip sync as master.
const uint8_t kLipSyncPage = 47;
const uint8_t kChannel0LipMode = 141;

// The source codes of the display client: the digital tuner and HDMI 1.
const uint32_t kTuner = 9;
const uint32_t kHdmi1 = 32;
// Audio routes of the audio component: HDMI and the digital broadcast.
const uint32_t kAudioHdmi = 1;
const uint32_t kAudioDigital = 8;

// A reference cycle of the dynamic contrast (dci4_oracle.py): the measurement and the 20 register
// bytes it gives.
struct DciCycle {
  int seq, cycle, apl, counter;
  std::vector<unsigned> bins, regs;
};
// The cycles of the first `count` sequences of the reference (each starts from the algorithm's
// initial state: only the first follows on from the start-up here).
std::vector<DciCycle> DciSequences(int count) {
  std::vector<DciCycle> cycles;
  std::ifstream in(DCI4_CASES);
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    DciCycle c;
    f >> c.seq >> c.cycle >> c.apl >> c.counter;
    if (c.seq >= count) break;
    unsigned v = 0;
    for (int i = 0; i < 16 && f >> v; i++) c.bins.push_back(v);
    for (int i = 0; i < 32 && f >> v; i++) {
    }
    for (int i = 0; i < 20 && f >> v; i++) c.regs.push_back(v);
    if (c.bins.size() == 16 && c.regs.size() == 20) cycles.push_back(c);
  }
  return cycles;
}

// A reference step of the dynamic backlight (backlight_oracle.py) over the same measurements, of
// the control that runs over the first sequences back to back: the duty in 1/1024 of the period
// and the three bytes of the PWM duty registers.
constexpr int kBacklightSequences = 4;
struct BacklightStep {
  int step, duty;
  std::vector<unsigned> regs;
};
std::vector<BacklightStep> ChainedBacklightSteps() {
  std::vector<BacklightStep> steps;
  std::ifstream in(BACKLIGHT_CASES);
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    int seq = 0, apl = 0, hist = 0, aplTerm = 0, target = 0, count = 0;
    BacklightStep s;
    f >> seq >> s.step >> apl >> hist >> aplTerm >> target >> s.duty >> count;
    if (seq != -1) continue;
    unsigned v = 0;
    for (int i = 0; i < 3 && f >> v; i++) s.regs.push_back(v);
    if (s.regs.size() == 3) steps.push_back(s);
  }
  return steps;
}

// The movie detection's reference on the board (mv_oracle.py): the registers to hold before the
// source change, then per step the registers the step sets, the chip writes the motion level
// control makes (page, register, mask, value) and the level modules' writes (address, value).
struct MvStep {
  bool checked = false;
  std::vector<std::array<uint32_t, 3>> sets;
  std::vector<std::array<uint32_t, 4>> writes;
  std::vector<std::pair<uint32_t, uint32_t>> modules;
};
struct MvCases {
  std::vector<std::array<uint32_t, 3>> pre;
  std::vector<MvStep> steps;
};
// The run-time library reaches logical page 33 through the port of page 38 and page 37 through
// the port the simulated video processor names 33: the reference's pages as the model logs them.
uint32_t ModelPage(uint32_t page) { return page == 33 ? 38 : page == 37 ? 33 : page; }
MvCases ReadMvCases() {
  MvCases cases;
  std::ifstream in(MV_CASES);
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string word;
    size_t n = 0;
    f >> word;
    if (word == "pre") {
      f >> n;
      cases.pre.resize(n);
      for (auto& r : cases.pre) {
        f >> r[0] >> r[1] >> r[2];
        r[0] = ModelPage(r[0]);
      }
      continue;
    }
    MvStep s;
    int step = 0;
    f >> step >> s.checked >> word >> n;
    s.sets.resize(n);
    for (auto& r : s.sets) {
      f >> r[0] >> r[1] >> r[2];
      r[0] = ModelPage(r[0]);
    }
    f >> word >> n;
    s.writes.resize(n);
    for (auto& w : s.writes) {
      f >> w[0] >> w[1] >> w[2] >> w[3];
      w[0] = ModelPage(w[0]);
    }
    f >> word >> n;
    s.modules.resize(n);
    for (auto& m : s.modules) f >> m.first >> m.second;
    if (f) cases.steps.push_back(s);
  }
  return cases;
}

// The panel's backlight PWM: output 1, its duty registers on page 16.
const uint8_t kPwmPage = 16;
const uint8_t kPwmDuty[3] = {0xC3, 0xC4, 0xC5};

class SourceSwitch : public hyxtest::Board {
 protected:
  void SetUp() override {
    plat::SetClock(&clock);
    clock.AdvanceMs(100000);  // the set has been up a while
    vp.reset(new sim::VideoProcessorModel);
    Board::SetUp();
    if (HasFatalFailure()) return;
    hyxSetChipIDDirect(0xB8);  // the family with its own HDMI receiver
    setenv("TV_COMPONENT_PATH", TEST_COMPONENT_DIR, 1);
    const std::vector<uint8_t> board = tvtest::ReadFile(BOARD_DATABASE);
    ASSERT_FALSE(board.empty());
    tvtest::WriteFile(tvtest::Root() + "/Misc/database.Mvb", board.data(), board.size());
    ASSERT_TRUE(displaytest::EdidDecode("--vic 5", &hd1080i));
    ASSERT_EQ(1, VexoClientInit("/Misc/database.Mvb", 0, 4, 0));
    started = true;
    TITimerService* service = Lookup<TITimerService>("hyx.timeservice", IID_TITimerService);
    ASSERT_NE(nullptr, service);
    ASSERT_EQ(ZU_OK, service->QueryInterface(IID_TITimerServiceTest, reinterpret_cast<void**>(&timers)));
    ASSERT_EQ(ZU_OK, timers->StopThread());
    sources = Lookup<TISourceManager>("hyx.sourcemanager", IID_TISourceManager);
    ASSERT_NE(nullptr, sources);
    hyxInstallRegWriteCallback(TraceWrite);
  }
  void TearDown() override {
    hyxInstallRegWriteCallback(nullptr);
    g_writes.clear();
    if (timers) timers->Release();
    if (started) VexoClientFinal();
    unsetenv("TV_COMPONENT_PATH");
    Board::TearDown();
    vp.reset();
    plat::SetClock(nullptr);
  }

  // A module of the client's module service (lent).
  template <class T>
  T* Lookup(const char* name, uint32_t iid) {
    TIModuleService* service = GetModuleService();
    void* found = nullptr;
    if (!service || ZU_FAILED(service->GetModule(name, iid, &found))) return nullptr;
    return static_cast<T*>(found);
  }

  // Time moves on `ms` and the due timers tick, `times` over.
  void Run(uint32_t ms, int times) {
    for (int i = 0; i < times; i++) {
      clock.AdvanceMs(ms);
      timers->RunDueTimers();
    }
  }
  TIDevice* Shown() {
    hyx_vexo_sem_request();
    TIDevice* device = sources->GetOuputDevice(OUTPUT_MP);
    hyx_vexo_sem_release();
    return device;
  }
  // The HDMI source as the receiver measures it: clock and sync, HDMI with an AVI infoframe, the
  // timing's totals (a field's lines), sync width, clock count, active area and polarities.
  void HdmiSource(const displaytest::EdidTiming& t) {
    const unsigned hTotal = t.hActive + t.hFront + t.hSync + t.hBack;
    const unsigned lines = t.interlaced ? t.vActive / 2 : t.vActive;
    const unsigned vTotal = lines + t.vFront + t.vSync + t.vBack;
    const unsigned clockCount = unsigned(1536.0 / t.mHz + 0.5);
    const std::pair<uint8_t, unsigned> regs[] = {
        {0x71, hTotal}, {0x72, hTotal >> 8}, {0x73, vTotal}, {0x74, vTotal >> 8}, {0x7C, t.hSync},
        {0x7D, t.hSync >> 8}, {0x8B, clockCount}, {0x75, t.hActive}, {0x76, t.hActive >> 8}, {0x77, lines},
        {0x78, lines >> 8}, {0x79, t.vSync + t.vBack}, {0x7A, t.vFront}, {0x7B, t.hFront},
        {0x70, (t.hPositive ? 0x01u : 0) | (t.vPositive ? 0x02u : 0) | (t.interlaced ? 0x04u : 0)},
        {0x14, 0x03}, {0x15, 0x01}, {0xB0, 0x01}};
    for (const auto& r : regs) vp->Set(0x2B, r.first, uint8_t(r.second));
    vp->Set(0x2C, 0xA0, 0x82);
  }
  TIWindowTest* Windows() {
    TIWindow* wce = Lookup<TIWindow>("hyx.window.wce", IID_TIWindow);
    TIWindowTest* test = nullptr;
    if (!wce || ZU_FAILED(wce->QueryInterface(IID_TIWindowTest, reinterpret_cast<void**>(&test)))) return nullptr;
    test->Release();  // lent like the window component
    return test;
  }
  // The last window request of the main picture.
  TWindowRequestRecord LastWindow() {
    TWindowRequestRecord last = {};
    TIWindowTest* windows = Windows();
    for (uint32_t i = 0; windows && i < windows->GetRequestCount(); i++) {
      TWindowRequestRecord r;
      if (ZU_SUCCEEDED(windows->GetRequest(i, &r)) && r.which == 1) last = r;
    }
    return last;
  }
  // The distinct values written to channel 0's mute bits in turn, since the log was cleared.
  std::vector<uint32_t> MuteWrites() const {
    std::vector<uint32_t> values;
    for (const sim::VideoProcessorModel::Access& a : vp->Writes(kAudioProcessingPage))
      if (a.reg == kChannel0Mute && (values.empty() || values.back() != (a.value & 3))) values.push_back(a.value & 3);
    return values;
  }
  // The values written to a register since the trace was last cleared.
  std::vector<uint32_t> WritesTo(uint32_t address) const {
    std::vector<uint32_t> values;
    for (const Write& w : g_writes)
      if (w.address == address) values.push_back(w.value);
    return values;
  }

  TestThreadClock clock;
  std::unique_ptr<sim::VideoProcessorModel> vp;
  displaytest::EdidTiming hd1080i;
  TITimerServiceTest* timers = nullptr;
  TISourceManager* sources = nullptr;
  bool started = false;
};

TEST_F(SourceSwitch, TunerToHdmi1080iAndBack) {
  // The tuner: the digital broadcast's path, its sound, and its window (the standard 576-line
  // timing while no picture is decoded).
  VexoSetMPSource(0, kTuner, 0, 0);
  BexaAudioSetAttr(74, kAudioDigital);
  Run(10, 3);
  ASSERT_NE(nullptr, Shown());
  EXPECT_EQ(0x10011u, Shown()->GetChannel());
  EXPECT_EQ(std::vector<uint32_t>{kAudioDigital}, WritesTo(kAudioInputCh0));
  const TWindowRequestRecord tuner = LastWindow();
  EXPECT_EQ(0x10011u, tuner.request.dwChannel);
  const uint32_t tunerTimers = timers->GetTimerCount();
  g_writes.clear();
  vp->ClearLog();
  Windows()->ClearRequests();

  // HDMI 1 with a 1080i source (CEA-861 VIC 5 as edid-decode gives it): mode detection reports
  // 1080i at 60 Hz, the window is set from the measured timing, the capture format is the
  // high-definition one, and the sound takes the HDMI route.
  HdmiSource(hd1080i);
  vp->Set(kAudioProcessingPage, kConverterStatus, 0x00);  // no HDMI audio yet
  VexoSetMPSource(0, kHdmi1, 0, 0);
  BexaAudioSetAttr(74, kAudioHdmi);
  TIDevice* hdmi = Shown();
  ASSERT_NE(nullptr, hdmi);
  EXPECT_EQ(0x10014u, hdmi->GetChannel());
  for (int pass = 0; pass < 200 && hdmi->GetSignal() != 0x20014; pass++) Run(10, 1);
  ASSERT_EQ(0x20014u, hdmi->GetSignal());
  EXPECT_EQ(0x3000Bu, hdmi->GetFramerate());
  const TWindowRequestRecord window = LastWindow();
  EXPECT_EQ(1u, window.which);
  EXPECT_EQ(0x10014u, window.request.dwChannel);
  EXPECT_EQ(0x20014u, window.request.dwSignal);
  EXPECT_EQ(0x3000Bu, window.request.dwFrameRate);
  ASSERT_EQ(1, window.hasTiming);
  EXPECT_EQ(hd1080i.hActive, window.timing.wHActive);
  EXPECT_EQ(hd1080i.vActive / 2, window.timing.wVActive);  // a field
  EXPECT_EQ(hd1080i.hActive + hd1080i.hFront + hd1080i.hSync + hd1080i.hBack, window.timing.wHTotal);
  EXPECT_EQ(std::vector<uint32_t>{1}, WritesTo(kCaptureFormat));  // YUV444
  EXPECT_EQ(std::vector<uint32_t>{kAudioHdmi}, WritesTo(kAudioInputCh0));
  EXPECT_EQ(std::vector<uint32_t>{0}, WritesTo(kAudioClock));  // PCM
  // The sound's start on the new route muted channel 0 (register 83 of the processing page, logged
  // as page 46), and no write unmuted it while the sample-rate converter has not locked.
  EXPECT_EQ(std::vector<uint32_t>{3}, MuteWrites());
  EXPECT_LE(tunerTimers + 2, timers->GetTimerCount());  // the receiver machine and the detection
  // The dynamic contrast runs on the new picture, one cycle a check: each measurement of the first
  // reference sequence gives the tone curve of registers 16 to 35 of page 19 that dci4_oracle.py
  // gives. Every measurement is one step of the dynamic backlight, whose PWM duty is the one
  // backlight_oracle.py gives (over the first sequences, one after another).
  const std::vector<DciCycle> cycles = DciSequences(kBacklightSequences);
  const std::vector<BacklightStep> backlight = ChainedBacklightSteps();
  ASSERT_FALSE(cycles.empty());
  ASSERT_EQ(cycles.size(), backlight.size());
  for (size_t k = 0; k < cycles.size(); k++) {
    const DciCycle& c = cycles[k];
    SCOPED_TRACE("sequence " + std::to_string(c.seq) + " cycle " + std::to_string(c.cycle));
    for (size_t i = 0; i < 16; i++) {
      vp->Set(19, uint8_t(40 + 2 * i), uint8_t(c.bins[i]));
      vp->Set(19, uint8_t(41 + 2 * i), uint8_t(c.bins[i] >> 8));
    }
    vp->Set(14, 43, (720 >> 8) << 4);  // the measuring windows: 720 x 480
    vp->Set(14, 44, 720 & 0xFF);
    vp->Set(14, 26, (480 >> 8) << 4);
    vp->Set(14, 41, 480 & 0xFF);
    vp->Set(14, 49, uint8_t(c.apl));
    vp->Set(23, 144, uint8_t(c.counter));
    vp->ClearLog();
    Run(20, 1);
    if (c.seq == 0) {
      for (int r = 0; r < 20; r++) ASSERT_EQ(c.regs[r], vp->Get(19, uint8_t(16 + r))) << "register " << 16 + r;
    }
    int dutyWrites = 0;
    for (const sim::VideoProcessorModel::Access& a : vp->Writes(kPwmPage)) dutyWrites += a.reg == kPwmDuty[0];
    EXPECT_EQ(1, dutyWrites);
    for (int b = 0; b < 3; b++)
      EXPECT_EQ(backlight[k].regs[b], vp->Get(kPwmPage, kPwmDuty[b]))
          << "duty " << backlight[k].duty << " register " << std::hex << int(kPwmDuty[b]);
  }
  g_writes.clear();
  vp->ClearLog();
  Windows()->ClearRequests();

  // Back to the tuner: its window and its sound's route as before (the start mutes again), and the
  // HDMI input's timers stop.
  VexoSetMPSource(0, kTuner, 0, 0);
  BexaAudioSetAttr(74, kAudioDigital);
  Run(10, 3);
  ASSERT_NE(nullptr, Shown());
  EXPECT_EQ(0x10011u, Shown()->GetChannel());
  EXPECT_EQ(std::vector<uint32_t>{kAudioDigital}, WritesTo(kAudioInputCh0));
  const TWindowRequestRecord back = LastWindow();
  EXPECT_EQ(tuner.request.dwChannel, back.request.dwChannel);
  EXPECT_EQ(tuner.request.dwSignal, back.request.dwSignal);
  EXPECT_EQ(tuner.timing.wHActive, back.timing.wHActive);
  EXPECT_EQ(tuner.timing.wVActive, back.timing.wVActive);
  EXPECT_EQ(tunerTimers, timers->GetTimerCount());
  EXPECT_EQ(std::vector<uint32_t>{3}, MuteWrites());
}

// After the switch to HDMI the movie detection runs one cycle of the motion level control a check
// over the board's parameter block, with both noise reductions adaptive (the control's switches 4
// and 5 on): each step's measurements on the simulated video processor give the chip writes of
// every decision stage, the restore of the snapshot when the motion level falls below 4, and the
// writes of the board's level modules, equal to what mv_oracle.py gives. The warm-up steps settle
// what the control keeps from earlier runs of the set and are not compared.
TEST_F(SourceSwitch, MovieDetectionOnHdmiWritesItsRegistersAndLevelModulesPerStep) {
  const MvCases cases = ReadMvCases();
  ASSERT_FALSE(cases.steps.empty());
  std::set<std::pair<uint32_t, uint32_t>> controlRegs;
  std::set<uint32_t> moduleRegs;
  for (const MvStep& s : cases.steps) {
    for (const auto& w : s.writes) controlRegs.insert({w[0], w[1]});
    for (const auto& m : s.modules) moduleRegs.insert(m.first);
  }
  VexoSetMPSource(0, kTuner, 0, 0);
  Run(10, 3);
  // The registers the control's snapshot takes at the source change.
  for (const auto& r : cases.pre) vp->Set(uint8_t(r[0]), uint8_t(r[1]), uint8_t(r[2]));
  HdmiSource(hd1080i);
  VexoSetMPSource(0, kHdmi1, 0, 0);
  TIDevice* hdmi = Shown();
  ASSERT_NE(nullptr, hdmi);
  for (int pass = 0; pass < 200 && hdmi->GetSignal() != 0x20014; pass++) Run(10, 1);
  ASSERT_EQ(0x20014u, hdmi->GetSignal());
  VexoSetPictureCmd(0, 1, 4);   // noise reduction adaptive: switch 4
  VexoSetPictureCmd(0, 20, 4);  // MPEG noise reduction adaptive: switch 5
  int checked = 0;
  for (size_t n = 0; n < cases.steps.size(); n++) {
    const MvStep& s = cases.steps[n];
    SCOPED_TRACE("step " + std::to_string(n));
    for (const auto& r : s.sets) vp->Set(uint8_t(r[0]), uint8_t(r[1]), uint8_t(r[2]));
    vp->ClearLog();
    g_writes.clear();
    Run(20, 1);
    if (!s.checked) continue;
    checked++;
    std::vector<std::array<uint32_t, 4>> seen;
    for (const sim::VideoProcessorModel::Access& a : vp->Writes())
      if (a.kind == sim::VideoProcessorModel::Kind::kWrite && controlRegs.count({a.page, a.reg}))
        seen.push_back({a.page, a.reg, 0, a.value});
    ASSERT_EQ(s.writes.size(), seen.size());
    for (size_t i = 0; i < seen.size(); i++) {
      const auto& e = s.writes[i];
      EXPECT_EQ(e[0], seen[i][0]) << "write " << i;
      EXPECT_EQ(e[1], seen[i][1]) << "write " << i;
      EXPECT_EQ(e[3], seen[i][3] & e[2]) << "write " << i << ": page " << e[0] << " register " << e[1];
    }
    std::vector<std::pair<uint32_t, uint32_t>> modules;
    for (const Write& w : g_writes)
      if (moduleRegs.count(w.address)) modules.push_back({w.address, w.value});
    EXPECT_EQ(s.modules, modules);
  }
  EXPECT_LT(0, checked);
}

// After the switch to HDMI the sound stays muted until both of what hold it have locked: the
// sample-rate converter of the HDMI sound (its lock is seen by the audio tick, whose timer
// releases the start's mute on the second tick) and the lip-sync engine, which runs an HDMI
// channel of PCM sound as master on the sound processor and reports it in its read mode register.
// Then the channel's mute register is written 0: the HDMI sound path plays.
TEST_F(SourceSwitch, TheHdmiSoundPlaysOnceItsConverterAndLipSyncHaveLocked) {
  VexoSetMPSource(0, kTuner, 0, 0);
  BexaAudioSetAttr(74, kAudioDigital);
  Run(10, 3);
  HdmiSource(hd1080i);
  vp->Set(kAudioProcessingPage, kConverterStatus, 0x00);
  vp->Set(kLipSyncPage, kChannel0LipMode, 0x00);
  vp->ClearLog();
  g_writes.clear();
  VexoSetMPSource(0, kHdmi1, 0, 0);
  BexaAudioSetAttr(74, kAudioHdmi);
  Run(10, 10);
  EXPECT_EQ(std::vector<uint32_t>{3}, MuteWrites());
  // The converter locks: the start's mute goes, the lip-sync engine's stays.
  vp->Set(kAudioProcessingPage, kConverterStatus, 0x10);
  Run(10, 10);
  EXPECT_EQ(std::vector<uint32_t>{3}, MuteWrites());
  // The lip-sync engine runs: the next tick unmutes the channel, and it stays so.
  vp->Set(kLipSyncPage, kChannel0LipMode, uint8_t(vp->Get(kLipSyncPage, kChannel0LipMode) | 0x08));
  Run(10, 1);
  EXPECT_EQ((std::vector<uint32_t>{3, 0}), MuteWrites());
  Run(10, 10);
  EXPECT_EQ((std::vector<uint32_t>{3, 0}), MuteWrites());
  EXPECT_EQ(0u, vp->Get(kAudioProcessingPage, kChannel0Mute) & 3);
  EXPECT_EQ(std::vector<uint32_t>{kAudioHdmi}, WritesTo(kAudioInputCh0));
}

// The analog inputs find a standard timing in the board's mode lists: the PC input a VESA DMT
// timing, the component input a CEA-861 one with its sync on Y, each as edid-decode gives it, on
// the simulated sync front end.
TEST_F(SourceSwitch, TheAnalogInputsFindStandardTimingsInTheBoardsModeLists) {
  struct Case {
    uint32_t source, channel;
    const char* timing;
    bool onLuma;
    uint32_t signal, frameRate;
  } cases[] = {
      {7, 0x10003, "--dmt 0x10", false, 0x20049, 0x3000B},  // PC, 1024 x 768 at 60 Hz
      {7, 0x10003, "--dmt 0x27", false, 0x20052, 0x3000B},  // PC, 1360 x 768 at 60 Hz
      {5, 0x10001, "--vic 4", true, 0x20013, 0x3000B},      // component 1, 720p at 60 Hz
      {5, 0x10001, "--vic 31", true, 0x20015, 0x30007},     // component 1, 1080p at 50 Hz
  };
  sim::SyncFrontEndModel front(*vp);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timing);
    displaytest::EdidTiming t;
    ASSERT_TRUE(displaytest::EdidDecode(c.timing, &t));
    sim::SyncFrontEndModel::Signal signal;
    signal.present = true;
    signal.hHz = t.kHz * 1000.0;
    signal.vHz = t.hz;
    signal.hSyncUs = t.hSync / t.mHz;
    signal.vSyncLines = uint16_t(t.vSync);
    signal.hPositive = t.hPositive;
    signal.vPositive = t.vPositive;
    signal.onLuma = c.onLuma;
    signal.progressive = !t.interlaced;
    front.Drive(signal);
    VexoSetMPSource(0, 9, 0, 0);  // from the tuner each time: the input starts afresh
    Run(10, 3);
    VexoSetMPSource(0, c.source, 0, 0);
    TIDevice* device = Shown();
    ASSERT_NE(nullptr, device);
    ASSERT_EQ(c.channel, device->GetChannel());
    for (int pass = 0; pass < 400 && device->GetSignal() != c.signal; pass++) Run(10, 1);
    EXPECT_EQ(c.signal, device->GetSignal());
    EXPECT_EQ(c.frameRate, device->GetFramerate());
  }
}

// A combined hue and saturation request as a caller makes it that holds the hue item under
// TIQuality (the container answers no other way to it), under the display lock.
void HueSaturation(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  void* item = nullptr;
  TIQualityHue* hue = nullptr;
  hyx_vexo_sem_request();
  if (ZU_SUCCEEDED(GetModuleService()->GetModule("hyx.quality.hue", IID_TIQuality, &item)) && item &&
      ZU_SUCCEEDED(static_cast<TIUnknown*>(item)->QueryInterface(IID_TIQualityHue, reinterpret_cast<void**>(&hue)))) {
    EXPECT_EQ(ZU_OK, hue->SetHueSaturation(a, b, c, d));
    hue->Release();
  }
  hyx_vexo_sem_release();
  EXPECT_NE(nullptr, hue);
}

// The picture settings and the panel's LVDS format reach the board's modules through the items and
// the client: the state a setting names, the hue and saturation block's four bytes, the noise
// reduction's level for the shown source.
TEST_F(SourceSwitch, PictureSettingsWriteTheBoardsModules) {
  VexoSetMPSource(0, kTuner, 0, 0);  // the noise-reduction items write for the shown source
  Run(10, 3);
  struct Case {
    const char* what;
    std::function<void()> call;
    uint32_t address;
    std::vector<uint32_t> values;
  } cases[] = {
      {"black extension", [] { VexoSetPictureCmd(0, 3, 2); }, 0x1401E040, {0x20}},
      {"white extension", [] { VexoSetPictureCmd(0, 4, 3); }, 0x1401E041, {0x30}},
      {"blue stretch", [] { VexoSetPictureCmd(0, 5, 1); }, 0x1401E042, {0x10}},
      {"skin colour", [] { VexoSetPictureCmd(0, 12, 0); }, 0x1401E043, {0x00}},
      {"a setting with no state", [] { VexoSetPictureCmd(0, 3, 4); }, 0x1401E040, {}},
      {"noise reduction", [] { VexoSetPictureCmd(0, 1, 2); }, 0x1401E044, {0x08}},
      {"noise reduction, adaptive", [] { VexoSetPictureCmd(0, 1, 4); }, 0x1401E044, {0x88}},
      {"MPEG noise reduction", [] { VexoSetPictureCmd(0, 20, 3); }, 0x1401E045, {0x0C}},
      {"hue and saturation", [] { HueSaturation(0x12, 0x34, 0x56, 0x78); }, 0x1401E048, {0x12}},
      {"hue and saturation", [] { HueSaturation(0x12, 0x34, 0x56, 0x78); }, 0x1401E04B, {0x78}},
      {"LVDS of panel 4", [] { VexoSetLVDS(0, 4, 1); }, 0x1401E051, {1}},
      {"LVDS of panel 0", [] { VexoSetLVDS(0, 0, 1); }, 0x1401E051, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_writes.clear();
    c.call();
    EXPECT_EQ(c.values, WritesTo(c.address));
  }
}

}  // namespace
