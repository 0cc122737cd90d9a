// The lip-sync engine: delay addresses, the register sequences of the work modes, the largest delay
// a buffer holds, and the buffer mappings.
#include <fcntl.h>
#include <string.h>

#include "audio_fixture.h"
#include "platform/clock.h"
#include "hyxrt/hyx_board.h"
#include "kshim/devcall.h"
#include "sim/physmem.h"

namespace audiotest {
namespace {

using VP = sim::VideoProcessorModel;
using Writes_ = std::vector<VP::Access>;

// Sleeps pass at once; each one records its length and the reset register as it stood then.
class SleepRecorder : public plat::JumpingClock {
 public:
  plat::WaitResult Wait(plat::WaitPoint& point, uint64_t seen, uint64_t deadline_ns) override {
    if (vp && deadline_ns != kForever) sleeps.push_back({(deadline_ns - MonotonicNs()) / 1000000u, vp->Get(56, 0x0A)});
    return JumpingClock::Wait(point, seen, deadline_ns);
  }
  struct Sleep {
    uint64_t ms;
    uint8_t resetRegister;
    bool operator==(const Sleep& o) const { return ms == o.ms && resetRegister == o.resetRegister; }
  };
  const sim::VideoProcessorModel* vp = nullptr;
  std::vector<Sleep> sleeps;
};

// Channel 1's write buffer at unit 0x1000 (0x3000 units), its read buffer at 0x5000 (0x800 units).
constexpr uint32_t kWStart = 0x1000, kWSize = 0x3000, kRStart = 0x5000, kRSize = 0x800;

class LipSync : public AudioLayer {
 protected:
  void SetUp() override {
    AudioLayer::SetUp();
    clock_.vp = vp.get();
    plat::SetClock(&clock_);  // the reset pulse's sleeps pass at once, in order
    PlaceBuffers(1, kWStart, kWSize, kRStart, kRSize);
    kdReadLipMemAllocation(1);
    kdEnableLipSync(1, 1);
    vp->ClearLog();
  }
  void TearDown() override {
    AudioLayer::TearDown();
    plat::SetClock(nullptr);
  }
  // A Delay or Melody start programs the read side onto the write buffer at this delay address.
  static Writes_ DelaySetting(uint32_t address) {
    return {Lip(0x91, kWStart >> 16), Lip(0x92, (kWStart >> 8) & 0xFF), Lip(0x93, kWStart & 0xFF),
            Lip(0x97, address >> 16), Lip(0x98, (address >> 8) & 0xFF), Lip(0x99, address & 0xFF),
            Lip(0x0D, 0x04),          Lip(0x9D, 0x00),                   Proc(0x80, 0x03)};
  }
  static Writes_ Stop() { return {Lip(0x00, 0x00), Lip(0x90, 0x00)}; }
  static Writes_ Reset() {
    return {Lip(0x90, 0x00), Lip(0x00, 0x00), Lip(0x0A, 0x22), Lip(0x0A, 0x00), Lip(0x90, 0x80), Lip(0x00, 0x80)};
  }
  static Writes_ Join(std::initializer_list<Writes_> parts) {
    Writes_ all;
    for (const Writes_& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }

  SleepRecorder clock_;
  ScriptedAudioDriver driver_;
};

TEST_F(LipSync, EachModeProgramsItsSequence) {
  struct Case {
    const char* name;
    uint8_t mode;
    uint8_t secondCpuReady;
    Writes_ writes;
    std::vector<Command> commands;  // after the stop's command 11
    bool lockMuted;                 // the lip-sync lock reason holds the channel
  };
  const Case cases[] = {
      // 100 ms at 48 kHz: 100 * 48000 * 4 / 16000 + 48 = 1248 units after the start.
      {"Delay", LIP_MODE_DELAY, 0, Join({Stop(), DelaySetting(kWStart + 1248), Reset()}), {}, false},
      {"Melody", LIP_MODE_MELODY, 0, Join({Stop(), DelaySetting(kWStart + 48), Reset()}), {}, false},
      {"Master", LIP_MODE_MASTER, 1, Stop(), {{10, 0x01000001}}, false},
      {"Master before the second CPU", LIP_MODE_MASTER, 0, Stop(), {}, false},
      {"Slave", LIP_MODE_SLAVE, 0, Stop(), {}, false},
      {"Bypass", LIP_MODE_BYPASS, 0, Join({Stop(), {Lip(0x90, 0x40)}}), {}, false},
      // The lock reason mutes channel 1 (page 55 register 91) before the sides stop.
      {"Unready", LIP_MODE_UNREADY, 0, Join({Stop(), {Proc(91, 0x03), Lip(0x00, 0x00), Lip(0x90, 0x00)}}), {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint8_t reg : {0x00, 0x0A, 0x0D, 0x90, 0x9D}) vp->Set(56, reg, 0);
    vp->Set(55, 0x80, 0);
    vp->ClearLog();
    driver_.ClearCommands();
    s_AudioStructArray[1].ucInnerMute = 0;
    vp->Set(55, 91, 0);
    s_AudioCommon.b2ndMipsInitDone = c.secondCpuReady;
    s_AudioStructArray[1].ucDataFormat = 1;
    s_AudioLipsInfoArray[1].wDelayTime = 100;

    StartLipSync(1, 48000, c.mode);

    EXPECT_EQ(c.writes, Writes()) << VP::Describe(Writes());
    std::vector<Command> commands = {{11, 1}};
    commands.insert(commands.end(), c.commands.begin(), c.commands.end());
    EXPECT_EQ(commands, driver_.Commands());
    EXPECT_EQ(c.lockMuted, (s_AudioStructArray[1].ucInnerMute & 0x10) != 0);
    EXPECT_EQ(c.mode, kdGetLipWorkMode(1));
  }
}

TEST_F(LipSync, ResetPulseHoldsTheResetBitsTwoMillisecondsThenWaitsFive) {
  vp->Set(56, 0x0A, 0x81);  // the other channels' reset bits are left alone
  clock_.sleeps.clear();
  kdResetLipSync(1);
  const std::vector<SleepRecorder::Sleep> expected = {{2, 0xA3}, {5, 0x81}};
  EXPECT_TRUE(expected == clock_.sleeps);
  EXPECT_EQ(0x81, vp->Get(56, 0x0A));
}

TEST_F(LipSync, UnsupportedRateLogsTheAddressErrorAndStillResets) {
  testing::internal::CaptureStdout();
  StartLipSync(1, 22050, LIP_MODE_DELAY);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, log.find("Lip-sync start error, delay address calculate error, CH: 1")) << log;
  EXPECT_NE(std::string::npos, log.find("sampleRate:22050")) << log;
  EXPECT_EQ(Join({Stop(), Reset()}), Writes()) << VP::Describe(Writes());
  EXPECT_EQ(2u, clock_.sleeps.size());
}

TEST_F(LipSync, DisabledOrUnconfiguredChannelGetsOnlyTheBypassBits) {
  s_AudioLipsInfoArray[1].wDelayTime = 0;
  vp->Set(56, 0x90, 0x9F);
  kdEnableLipSync(1, 0);
  StartLipSync(1, 44100, LIP_MODE_DELAY);
  EXPECT_EQ(Writes_{Lip(0x90, 0x5F)}, Writes()) << VP::Describe(Writes());
  EXPECT_EQ(LIP_MODE_NONE, kdGetLipWorkMode(1));
  EXPECT_EQ(48000u, s_AudioLipsInfoArray[1].dwSampleRate);
  EXPECT_TRUE(driver_.Commands().empty());

  vp->ClearLog();
  kdEnableLipSync(1, 1);
  StartLipSync(1, 44100, LIP_MODE_NONE);
  EXPECT_EQ(Writes_{Lip(0x90, 0x5F)}, Writes()) << VP::Describe(Writes());
}

TEST_F(LipSync, LargestDelayFitsTheBufferWithItsMargin) {
  StartLipSync(1, 48000, LIP_MODE_MELODY);  // takes the write buffer as the delay buffer
  kdSetLipWorkMode(1, LIP_MODE_DELAY);
  const int32_t max = kdGetMaxDelayTime(1);
  ASSERT_GT(max, 0);

  // One more is refused and changes nothing.
  std::string refused;
  EXPECT_EQ(0, ChannelStarts(1, [&] { kdSetDelayTime(1, uint16_t(max + 1)); }, &refused));
  EXPECT_NE(std::string::npos, refused.find("Delay Time Exceed range, MaxDelayTime:" + std::to_string(max))) << refused;

  // The largest is taken and restarts the channel; that start places the delay inside the buffer.
  EXPECT_EQ(1, ChannelStarts(1, [&] { kdSetDelayTime(1, uint16_t(max)); }));
  EXPECT_EQ(max, s_AudioLipsInfoArray[1].wDelayTime);
  testing::internal::CaptureStdout();
  vp->ClearLog();
  StartLipSync(1, 48000, LIP_MODE_DELAY);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::string::npos, log.find("delay address calculate error")) << log;
  const uint32_t address = s_AudioLipsInfoArray[1].dwDelayAddr;
  EXPECT_LE(address, kWStart + kWSize - 1);
  EXPECT_GT(address + 48000u * 4 / 16000, kWStart + kWSize - 1);  // one ms more would not fit
  EXPECT_EQ(address >> 16, vp->Get(56, 0x97));
  EXPECT_EQ((address >> 8) & 0xFF, vp->Get(56, 0x98));
  EXPECT_EQ(address & 0xFF, vp->Get(56, 0x99));
}

TEST_F(LipSync, LargestDelayCases) {
  struct Case {
    uint32_t bufferUnits;  // write buffer size
    uint32_t rate;
    uint8_t width;
    int32_t max;           // -1: none
  };
  const Case cases[] = {
      // (0x2FFF - 48) units of 16 bytes at 48 kHz, 4-byte frames: 195824 * 1000 / 48000 / 4.
      {0x3000, 48000, 16, 1019},
      {0x3000, 48000, 24, 679},  // 6-byte frames
      {0x3000, 44100, 16, 1110},
      {0x3000, 48000, 20, -1},   // no such width
      {0x3000, 0, 16, -1},       // no rate: no maximum instead of a division by zero
      {48, 48000, 16, 0},        // nothing beyond the margin
      {0xFFFFFF, 32000, 16, 0xFFFF},  // more than a u16 holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bufferUnits << " units, " << c.rate << " Hz, " << int(c.width) << " bits");
    LipsInfo& l = s_AudioLipsInfoArray[1];
    l.dwBuf1Start = kWStart;
    l.dwBuf1End = kWStart + c.bufferUnits - 1;
    l.dwSampleRate = c.rate;
    s_AudioCommon.ucDataWidth = c.width;
    EXPECT_EQ(c.max, kdGetMaxDelayTime(1));
  }
}

TEST_F(LipSync, ChannelNeverStartedWithADelayBufferRefusesEveryDelay) {
  kdSetLipWorkMode(1, LIP_MODE_BYPASS);
  s_AudioLipsInfoArray[1].ucWorkMode = LIP_MODE_DELAY;  // stored without a start
  EXPECT_EQ(0, ChannelStarts(1, [] { kdSetDelayTime(1, 1); }));
  EXPECT_EQ(0, s_AudioLipsInfoArray[1].wDelayTime);
  EXPECT_EQ(1, ChannelStarts(1, [] { kdSetDelayTime(1, 0); }));
}

TEST_F(LipSync, EmptyBufferTakesNoDelay) {
  PlaceBuffers(1, 0, 0, 0, 0);  // size 0: the end lies before the start
  kdReadLipMemAllocation(1);
  kdSetLipWorkMode(1, LIP_MODE_DELAY);
  EXPECT_EQ(0, kdGetMaxDelayTime(1));
  EXPECT_EQ(0, ChannelStarts(1, [] { kdSetDelayTime(1, 1); }));
  vp->ClearLog();
  testing::internal::CaptureStdout();
  StartLipSync(1, 48000, LIP_MODE_MELODY);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, log.find("delay address calculate error")) << log;
  EXPECT_EQ(Join({Stop(), Reset()}), Writes()) << VP::Describe(Writes());
}

TEST_F(LipSync, DelayRequestsOutsideTheDelayModeProgramNothing) {
  struct Case {
    uint8_t mode;
    uint16_t stored;  // what wDelayTime holds afterwards
  };
  const Case cases[] = {{LIP_MODE_MASTER, 300}, {LIP_MODE_SLAVE, 300}, {LIP_MODE_BYPASS, 7}, {LIP_MODE_MELODY, 7}};
  for (const Case& c : cases) {
    s_AudioLipsInfoArray[1].wDelayTime = 7;
    s_AudioLipsInfoArray[1].ucWorkMode = c.mode;
    vp->ClearLog();
    kdSetDelayTime(1, 300);
    EXPECT_EQ(c.stored, s_AudioLipsInfoArray[1].wDelayTime) << int(c.mode);
    EXPECT_TRUE(Writes().empty()) << int(c.mode);  // nor a restart, which would write
  }
}

TEST_F(LipSync, ChannelsBeyondThreeAreRefused) {
  kdEnableLipSync(4, 1);
  StartLipSync(4, 48000, LIP_MODE_DELAY);
  kdSetDelayTime(4, 10);
  kdReadLipMemAllocation(4);
  kdStopLipSync(4);
  kdResetLipSync(4);
  EXPECT_EQ(LIP_MODE_NONE, kdGetLipWorkMode(4));
  EXPECT_EQ(-1, kdGetMaxDelayTime(4));
  EXPECT_TRUE(vp->Log().empty());
  EXPECT_TRUE(driver_.Commands().empty());
}

TEST_F(LipSync, PlacementIsReadAsStartAndInclusiveEnd) {
  const LipsInfo& l = s_AudioLipsInfoArray[1];
  EXPECT_EQ(kWStart, l.dwWLBStart);
  EXPECT_EQ(kWStart + kWSize - 1, l.dwWLBEnd);
  EXPECT_EQ(kRStart, l.dwRLBStart);
  EXPECT_EQ(kRStart + kRSize - 1, l.dwRLBEnd);
  EXPECT_EQ(1, l.bMemAllocRead);
}

// Lip buffers in the board's memory. On the set the process's memory handle maps them; here the
// register device maps only register blocks, so the test hands the run time /dev/mem instead.
class LipBuffers : public AudioLayer {
 protected:
  static constexpr uint32_t kPhys = 0x0A000000, kUnits = 0x100;  // 4 KiB each
  void SetUp() override {
    AudioLayer::SetUp();
    previous_ = hyxGetMemHandle();
    mem_ = DevOpen("/dev/mem", O_RDWR);
    ASSERT_GE(mem_, 0);
    hyxTVInit(mem_);
    memset(sim::PhysToVirt(kPhys, 0x10000), 0xA5, 0x10000);
  }
  void TearDown() override {
    kdAudioResetRecords();  // unmaps through the handle that mapped
    hyxTVInit(previous_);
    if (mem_ >= 0) DevClose(mem_);
    memset(sim::PhysToVirt(kPhys, 0x10000), 0, 0x10000);
    AudioLayer::TearDown();
  }
  int previous_ = -1;
  int mem_ = -1;
  ScriptedAudioDriver driver_;
};

TEST_F(LipBuffers, StartClearsBothBuffersToTheirInclusiveEnd) {
  PlaceBuffers(0, kPhys / 16, kUnits, kPhys / 16 + 0x200, kUnits);
  kdReadLipMemAllocation(0);
  ASSERT_NE(nullptr, s_AudioLipsInfoArray[0].pWLBMap);
  ASSERT_NE(nullptr, s_AudioLipsInfoArray[0].pRLBMap);
  kdEnableLipSync(0, 1);
  StartLipSync(0, 48000, LIP_MODE_BYPASS);
  const uint8_t* mem = static_cast<const uint8_t*>(sim::PhysToVirt(kPhys, 0x10000));
  for (uint32_t base : {0u, 0x2000u}) {
    EXPECT_EQ(0, mem[base]);
    EXPECT_EQ(0, mem[base + kUnits * 16 - 1]);  // the last unit is the buffer's too
    EXPECT_EQ(0xA5, mem[base + kUnits * 16]);   // the next byte is not
  }
}

TEST_F(LipBuffers, UnchangedPlacementKeepsTheMappingsAndAChangedOneRemaps) {
  PlaceBuffers(0, kPhys / 16, kUnits, kPhys / 16 + 0x200, kUnits);
  kdReadLipMemAllocation(0);
  void* write = s_AudioLipsInfoArray[0].pWLBMap;
  void* read = s_AudioLipsInfoArray[0].pRLBMap;
  ASSERT_NE(nullptr, write);
  kdReadLipMemAllocation(0);
  EXPECT_EQ(write, s_AudioLipsInfoArray[0].pWLBMap);
  EXPECT_EQ(read, s_AudioLipsInfoArray[0].pRLBMap);

  PlaceBuffers(0, kPhys / 16 + 0x400, kUnits, kPhys / 16 + 0x200, kUnits);
  kdReadLipMemAllocation(0);
  ASSERT_NE(nullptr, s_AudioLipsInfoArray[0].pWLBMap);
  uint32_t phys = 0;
  ASSERT_TRUE(sim::VirtToPhys(s_AudioLipsInfoArray[0].pWLBMap, &phys));
  EXPECT_EQ(kPhys + 0x4000, phys);
}

}  // namespace
}  // namespace audiotest
