// The free-run lock handler in the chain: the three requesters' wishes, writes of the CRTC control
// module (read back from the attribute database: state 0 free run at 50 Hz, 1 free run at 60 Hz,
// 2 lock at 50 Hz, 3 lock at 60 Hz), the check timer and the output frame rate.
#include <gtest/gtest.h>

#include "chain_fixture.h"

namespace displaytest {
namespace {

using VP = sim::VideoProcessorModel;
using Writes = std::vector<VP::Access>;

const uint32_t kNoState = 0xFFFFFFFF;
enum CrtcState : uint32_t { kFree50 = 0, kFree60 = 1, kLock50 = 2, kLock60 = 3 };

class FreeRun : public Chain {
 protected:
  void SetUp() override {
    Chain::SetUp();
    Start();
  }
  void Start() {
    Activate("freerunlockhandler", {});
    hxd = Get<TIHXDHandler>("hyx.hxdhandler");
    crtc = hxd->GetModule(0x100);
    ASSERT_NE(nullptr, crtc);
    Device("hdmi")->signal = 0x20009;  // a signal to lock to
  }
  uint32_t State() { return crtc->GetCurrentState(); }
  uint32_t WriteCount() { return crtc->GetWriteCount(); }
  // A wish of a requester for the main picture's device.
  void Wish(EFreeRunLockSrc source, uint8_t lock, EOutputType output = OUTPUT_MP) {
    Sender().SendFreeRun(output, sm->GetOuputDevice(OUTPUT_MP), source, lock);
  }
  uint32_t CheckTimer() { return timers->IdOf(handler, 200); }

  TIHXDHandler* hxd = nullptr;
  TIHXDModule* crtc = nullptr;
};

TEST_F(FreeRun, TheOutputLocksOnlyWhileAllThreeRequestersWishIt) {
  EXPECT_EQ(kNoState, State());
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_MP, 0x10014));  // a source change asks for free run
  EXPECT_EQ(kFree60, State());
  struct Step {
    const char* what;
    EFreeRunLockSrc source;
    uint8_t lock;
    uint32_t state;
    uint32_t writes;  // writes of this step
  } steps[] = {
      {"the signal is there", FREERUN_SIGNALSTATUS, 1, kLock60, 1},
      {"the application asks for free run", FREERUN_APPLICATION, 0, kFree60, 1},
      {"so does the detector: free already", FREERUN_SIGNALWEAK_VCR, 0, kFree60, 0},
      {"the application lets go: the detector holds", FREERUN_APPLICATION, 1, kFree60, 0},
      {"the signal goes, free already", FREERUN_SIGNALSTATUS, 0, kFree60, 0},
      {"the detector lets go: the signal holds", FREERUN_SIGNALWEAK_VCR, 1, kFree60, 0},
      {"the signal comes back: all three agree", FREERUN_SIGNALSTATUS, 1, kLock60, 1},
      {"the same again is not written", FREERUN_SIGNALSTATUS, 1, kLock60, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const uint32_t before = WriteCount();
    Wish(s.source, s.lock);
    EXPECT_EQ(s.state, State());
    EXPECT_EQ(s.writes, WriteCount() - before);
  }
  // An omitted lock says who holds free run.
  Wish(FREERUN_APPLICATION, 0);
  HYX_LogManager::GetLogger("SourceManager");
  HYX_LogManager::ChangeLoggerLevel("SourceManager", HYX_LOG_INFO);
  testing::internal::CaptureStdout();
  Wish(FREERUN_SIGNALWEAK_VCR, 1);
  const std::string log = testing::internal::GetCapturedStdout();
  HYX_LogManager::ChangeLoggerLevel("SourceManager", HYX_LOG_FATAL);
  EXPECT_NE(std::string::npos,
            log.find("Omit CRTC lock from SIGNALWEAK_VCR,Application(FREERUN),Signal(LOCK),WeakVCR(LOCK)"))
      << log;
}

TEST_F(FreeRun, ASameRequestIsNotRewrittenButAFailedWriteIsRetried) {
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_MP, 0x10014));
  uint32_t writes = WriteCount();
  Wish(FREERUN_SIGNALSTATUS, 0);
  EXPECT_EQ(writes, WriteCount());
  Device("hdmi")->frameRate = 0x30007;  // the input changed: written again
  Wish(FREERUN_SIGNALSTATUS, 0);
  EXPECT_EQ(writes + 1, WriteCount());

  // A write the database refuses leaves the remembered state: the same request tries again.
  TIEvent* events = nullptr;
  ASSERT_EQ(ZU_OK, hxd->QueryInterface(IID_TIEvent, reinterpret_cast<void**>(&events)));
  std::vector<std::string> notices;
  systest::WriteJournal* refuse = systest::WriteJournal::Make(&notices, "refuse");
  refuse->before = ZU_E_FAIL;
  uint16_t cookie = 0;
  ASSERT_EQ(ZU_OK, events->Advise(static_cast<TIHXDManagerEvent*>(refuse), &cookie));
  writes = WriteCount();
  Wish(FREERUN_SIGNALSTATUS, 1);
  EXPECT_EQ(std::vector<std::string>{"refuse before 256"}, notices);
  EXPECT_EQ(kFree60, State());
  EXPECT_EQ(writes, WriteCount());
  events->Unadvise(cookie);
  static_cast<TIHXDManagerEvent*>(refuse)->Release();
  events->Release();
  Wish(FREERUN_SIGNALSTATUS, 1);
  EXPECT_EQ(kLock50, State());
  EXPECT_EQ(writes + 1, WriteCount());

  // A request for another output is refused and records nothing: the application's free run for
  // the sub picture does not hold the main picture's lock.
  Wish(FREERUN_APPLICATION, 0, OUTPUT_PIP);
  EXPECT_EQ(kLock50, State());
  Device("hdmi")->frameRate = 0x3000B;
  Wish(FREERUN_SIGNALSTATUS, 1);
  EXPECT_EQ(kLock60, State());
}

TEST_F(FreeRun, FreeRunKeepsTheFrameRateOfTheLastLockToAnOrdinarySignal) {
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_MP, 0x10014));
  FakeDevice* hdmi = Device("hdmi");
  struct Step {
    uint32_t signal, frameRate;
    uint32_t freeState;  // the free run that follows the lock
  } steps[] = {
      {0x20009, 0x30007, kFree50},  // an ordinary signal at 50 Hz
      {0x20040, 0x3000B, kFree50},  // a signal of group 0x2800C leaves the rate
      {0x20041, 0x3000B, kFree50},  // and one of group 0x2800D
      {0x20009, 0x3000B, kFree60},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << std::hex << s.signal << " " << s.frameRate);
    hdmi->signal = s.signal;
    hdmi->frameRate = s.frameRate;
    Wish(FREERUN_SIGNALSTATUS, 1);
    EXPECT_EQ(s.frameRate == 0x30007 ? kLock50 : kLock60, State());
    Wish(FREERUN_SIGNALSTATUS, 0);
    EXPECT_EQ(s.freeState, State());
  }
  // The first free run uses the named value "dwSystemDefaultFrameRate".
  values["dwSystemDefaultFrameRate"] = 0x30007;
  Rebuild();
  Start();
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_MP, 0x10014));
  EXPECT_EQ(kFree50, State());
}

TEST_F(FreeRun, TheOutputFrameRate) {
  EXPECT_EQ(60, sm->GetCRTCFrameRate());  // nothing written yet
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_MP, 0x10014));
  FakeDevice* hdmi = Device("hdmi");
  struct Case {
    const char* what;
    uint8_t lock;
    uint32_t signal, frameRate;
    uint8_t register10;  // logical page 2
    uint16_t hz;
  } cases[] = {
      {"free run after 25 Hz", 0, 0x20009, 0x30002, 0x00, 50},
      {"free run after 48 Hz", 0, 0x20009, 0x30006, 0x00, 50},
      {"free run after 50 Hz", 0, 0x20009, 0x30007, 0x00, 50},
      {"free run after 24 Hz", 0, 0x20009, 0x30000, 0x00, 60},
      {"free run after 30 Hz", 0, 0x20009, 0x30003, 0x00, 60},
      {"free run after 60 Hz", 0, 0x20009, 0x3000B, 0x00, 60},
      {"lock, converted 2:1 from 30 Hz", 1, 0x20009, 0x30003, 0x81, 60},
      {"lock, converted 4:2 from 25 Hz", 1, 0x20009, 0x30002, 0x93, 50},
      {"lock, not converted", 1, 0x20009, 0x30003, 0x01, 30},
      {"lock to a signal of group 0x2800C", 1, 0x20040, 0x30003, 0x01, 60},
      {"lock to a signal of group 0x2800D", 1, 0x20041, 0x30002, 0x81, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hdmi->signal = c.signal;
    hdmi->frameRate = c.frameRate;
    Wish(FREERUN_SIGNALSTATUS, c.lock);
    vp->Set(2, 0x10, c.register10);
    EXPECT_EQ(c.hz, sm->GetCRTCFrameRate());
  }
}

TEST_F(FreeRun, TheCheckTimerLocksOnceTheInputIsUsableAndThenStops) {
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_MP, 0x10014));
  FakeDevice* hdmi = Device("hdmi");
  Sender().SendAfterSignalChange(OUTPUT_MP, hdmi);
  const uint32_t check = CheckTimer();
  ASSERT_NE(0u, check);
  struct NotYet {
    uint32_t signal;
    uint8_t sync;
  } notYet[] = {{0x20001, 1}, {0x20000, 1}, {0, 1}, {0x20009, 0}};
  const uint32_t writes = WriteCount();
  for (const NotYet& n : notYet) {
    hdmi->signal = n.signal;
    hdmi->sync = n.sync;
    timers->Tick(check);
    EXPECT_EQ(writes, WriteCount());
    EXPECT_EQ(check, CheckTimer());
  }
  hdmi->sync = 1;
  vp->Set(2, 0x09, 0xC5);
  vp->ClearLog();
  timers->Tick(check);  // usable: the signal status wishes lock
  EXPECT_EQ(kLock60, State());
  EXPECT_EQ(check, CheckTimer());
  EXPECT_EQ(Writes{}, vp->Writes(2));
  timers->Tick(check);  // locked unchanged: the timer stops and the fine lock is set
  EXPECT_EQ(0u, CheckTimer());
  EXPECT_EQ((Writes{VP::Write(2, 0x08, 0x00), VP::Write(2, 0x09, 0xCA)}), vp->Writes(2));

  // With the standard lock mode nothing more is set; while the application holds free run every
  // tick asks again.
  hxd->SetDefaultAttr(0x1000, 0x10000010);
  Wish(FREERUN_APPLICATION, 0);
  Sender().SendAfterSignalChange(OUTPUT_MP, hdmi);
  const uint32_t again = CheckTimer();
  for (int i = 0; i < 3; i++) timers->Tick(again);
  EXPECT_EQ(again, CheckTimer());
  EXPECT_EQ(kFree60, State());
  Wish(FREERUN_APPLICATION, 1);  // locks at once: the other two agree
  EXPECT_EQ(kLock60, State());
  vp->ClearLog();
  timers->Tick(again);
  EXPECT_EQ(0u, CheckTimer());
  EXPECT_EQ(Writes{}, vp->Writes(2));
  // A free-run wish stops the check.
  Sender().SendAfterSignalChange(OUTPUT_MP, hdmi);
  ASSERT_NE(0u, CheckTimer());
  Wish(FREERUN_SIGNALSTATUS, 0);
  EXPECT_EQ(0u, CheckTimer());
}

TEST_F(FreeRun, OnTheAnalogDecoderTheCheckWaitsForAGoodStatus) {
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_MP, 0x10004));
  FakeDevice* parvo = Device("parvo");
  parvo->signal = 0x20002;
  Sender().SendAfterSignalChange(OUTPUT_MP, parvo);
  const uint32_t check = CheckTimer();
  struct Status {
    const char* what;
    uint8_t r3C, r3B, r3A, r7F, r7E;
    bool good;
  } statuses[] = {
      {"noise 321", 0x00, 0x00, 0x04, 0x50, 0x01, false},
      {"no vertical sync lock", 0x00, 0x00, 0x00, 0x00, 0x10, false},
      {"register 0x3C bit 4", 0x10, 0x00, 0x04, 0x00, 0x10, false},
      {"register 0x3B bit 2", 0x00, 0x04, 0x04, 0x00, 0x10, false},
      {"noise 320", 0xEF, 0xFB, 0xFF, 0x50, 0x00, true},
  };
  for (const Status& s : statuses) {
    SCOPED_TRACE(s.what);
    vp->Set(13, 0x3C, s.r3C);
    vp->Set(13, 0x3B, s.r3B);
    vp->Set(13, 0x3A, s.r3A);
    vp->Set(13, 0x7F, s.r7F);
    vp->Set(13, 0x7E, s.r7E);
    timers->Tick(check);
    EXPECT_EQ(s.good ? kLock60 : kFree60, State());
    EXPECT_EQ(check, CheckTimer());
  }
}

TEST_F(FreeRun, AnAnalogTunerChannelChangeRunsFreeAndChecksAgain) {
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_MP, 0x10014));
  Wish(FREERUN_SIGNALSTATUS, 1);
  ASSERT_EQ(kLock60, State());
  Sender().SendTVChannelChanged(OUTPUT_MP, 1, 1, 0, 1);  // not the analog tuner
  EXPECT_EQ(kLock60, State());
  EXPECT_EQ(0u, CheckTimer());
  Sender().SendTVChannelChanged(OUTPUT_MP, 0, 0, 1, 0);
  EXPECT_EQ(kFree60, State());
  EXPECT_NE(0u, CheckTimer());
  Sender().SendTVChannelChanged(OUTPUT_PIP, 0, 0, 1, 0);  // the sub picture: refused
  EXPECT_EQ(kFree60, State());
}

}  // namespace
}  // namespace displaytest
