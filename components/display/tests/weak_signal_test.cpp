// The weak-signal and VCR handler in the chain: detection steps are ticks of its 100 ms timer
// over the analog decoder's status registers (logical page 13 of the simulated video processor);
// its decisions reach the free-run lock handler as type-9 messages of requester 2.
#include <gtest/gtest.h>

#include "chain_fixture.h"

namespace displaytest {
namespace {

using VP = sim::VideoProcessorModel;
using Writes = std::vector<VP::Access>;
using Lines = std::vector<std::string>;

// The decoder's status: registers 0x3C, 0x3B, 0x3A and the noise level (0x7F x 4 + 0x7E).
struct Status {
  uint8_t r3C, r3B, r3A;
  uint16_t noise;
};
const Status kGood = {0x00, 0x00, 0x04, 0x10};
const Status kNoisy = {0x00, 0x00, 0x04, 0x180};

class WeakSignal : public Chain {
 protected:
  void SetUp() override {
    Chain::SetUp();
    Start();
  }
  void Start() { Activate("weaksignalhandler", {MSG_FREE_RUN}); }
  // The analog decoder on the main picture and detection started (the restart delay's tick).
  void StartDetection() {
    ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_MP, 0x10004));
    const uint32_t restart = timers->IdOf(handler, 1500);
    ASSERT_NE(0u, restart);
    timers->Tick(restart);
    detect = timers->IdOf(handler, 100);
    ASSERT_NE(0u, detect);
    Take();
    vp->ClearLog();
  }
  // One detection step over the status; the free-run wishes it posted ("1" lock, "0" free run).
  Lines Step(const Status& s) {
    vp->Set(13, 0x3C, s.r3C);
    vp->Set(13, 0x3B, s.r3B);
    vp->Set(13, 0x3A, s.r3A);
    vp->Set(13, 0x7F, uint8_t(s.noise / 4));
    vp->Set(13, 0x7E, uint8_t(s.noise % 4));
    timers->Tick(detect);
    Lines wishes;
    lines = Take();
    for (const std::string& line : lines) {
      if (line.rfind("9 ", 0) != 0) continue;
      EXPECT_EQ(0u, line.find("9 0 parvo 2 ")) << line;
      wishes.push_back(line.substr(line.size() - 1));
    }
    return wishes;
  }
  // The first wish within `steps` steps of one status ("" when none).
  std::string FirstWish(const Status& s, int steps) {
    for (int i = 0; i < steps; i++) {
      Lines w = Step(s);
      if (!w.empty()) return w[0];
    }
    return "";
  }
  uint32_t detect = 0;
  Lines lines;  // the journal of the last step
};

TEST_F(WeakSignal, TheFirstDecisionIsAlwaysPostedAndThenOnlyAChange) {
  StartDetection();
  struct Row {
    const char* what;
    Status status;
    Lines wishes;
  } rows[] = {
      {"settling", kGood, {}},
      {"settling", kGood, {}},
      {"settling", kGood, {}},
      {"good: the first decision", kGood, {"1"}},
      {"good again", kGood, {}},
      {"noise moves up: undecided", kNoisy, {}},
      {"noisy", kNoisy, {}},
      {"noisy", kNoisy, {}},
      {"weak: a change", kNoisy, {"0"}},
      {"weak again", kNoisy, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.wishes, Step(r.status));
  }
  // A tuner change stops detection and starts it 1500 ms later: its first decision is posted
  // even though it is the last one again (the criteria kept their counts).
  Sender().SendTVChannelChanged(OUTPUT_MP, 0, 0, 1, 0);
  EXPECT_EQ(0u, timers->IdOf(handler, 100));
  timers->Tick(timers->IdOf(handler, 1500));
  detect = timers->IdOf(handler, 100);
  EXPECT_EQ(Lines{"0"}, Step(kNoisy));
  EXPECT_EQ(Lines{}, Step(kNoisy));
}

TEST_F(WeakSignal, TheNoiseCountsOnlyWithinOneBand) {
  struct Case {
    uint16_t noise;
    const char* wish;
  } cases[] = {{0x10, "1"}, {0xC0, "1"}, {0xC1, ""}, {0x12C, ""}, {0x13F, ""}, {0x140, "0"}, {0x3FF, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noise);
    Rebuild();
    Start();
    StartDetection();
    Status s = kGood;
    s.noise = c.noise;
    EXPECT_EQ(c.wish, FirstWish(s, 8));
  }
  // A level that moves between the bands never settles.
  Rebuild();
  Start();
  StartDetection();
  for (int i = 0; i < 8; i++) {
    Status s = kGood;
    s.noise = i % 2 ? 0x150 : 0x20;
    EXPECT_EQ(Lines{}, Step(s)) << i;
  }
}

// What VCRPatch writes, in order.
Writes Page0(uint8_t r2D, uint8_t r45) { return {VP::Write(0, 0x2D, r2D), VP::Write(0, 0x45, r45)}; }
Writes FilterFull(uint8_t r39) {
  return {VP::WriteIndexed(26, 0x25, 0x3F), VP::WriteIndexed(26, 0x24, 0x3F), VP::WriteIndexed(26, 0x39, r39)};
}
Writes Page23(uint8_t r2C, uint8_t r35) { return {VP::WriteIndexed(23, 0x2C, r2C), VP::WriteIndexed(23, 0x35, r35)}; }
Writes Decoder(std::vector<uint8_t> values) {
  static const uint8_t kRegs[9] = {0x02, 0x11, 0x17, 0x2B, 0x33, 0x35, 0x38, 0x39, 0x82};
  Writes w;
  for (size_t i = 0; i < values.size(); i++) w.push_back(VP::Write(13, kRegs[i], values[i]));
  return w;
}
Writes Join(std::initializer_list<Writes> parts) {
  Writes w;
  for (const Writes& p : parts) w.insert(w.end(), p.begin(), p.end());
  return w;
}

TEST_F(WeakSignal, ThePatchOfEachKindOfSignalAndFamily) {
  StartDetection();
  // Register contents before each row: masked writes show what they keep.
  auto preset = [this](uint8_t page23) {
    vp->Set(0, 0x45, 0x00);
    vp->Set(26, 0x39, 0xFF);
    vp->Set(23, 0x2C, page23);
    vp->Set(23, 0x35, page23);
    for (uint8_t r : {0x02, 0x38, 0x39}) vp->Set(13, r, 0x00);
    vp->ClearLog();
  };
  // Bit 1 of register 0x3A set in every row: no sync pulse.
  const Writes b3Sixty = Decoder({0x80, 0xB9, 0xCB, 0x1E, 0x28, 0x90, 0x40, 0x00, 0x84});
  const Writes b3Fifty = Decoder({0x80, 0xB9, 0xCB, 0x1E, 0x18, 0x1F, 0x40, 0x00, 0x84});
  const Writes bPatch = Join({Page0(0x01, 0x00), FilterFull(0xFB)});
  struct Row {
    const char* what;
    uint32_t signal;
    Status status;
    uint8_t page23;  // preset of index registers 0x2C and 0x35 of page 23
    Writes writes;
    Lines movie;
  } rows[] = {
      {"C with register 0x3A bit 4", 0x20002, {0x00, 0x00, 0x16, 0x10}, 0xFF,
       Join({Page0(0x85, 0x40), {VP::WriteIndexed(26, 0x39, 0xFF)},
             Decoder({0x00, 0xB9, 0xCB, 0x4E, 0x2D, 0xD0, 0x80, 0x00, 0x86})}),
       {"moviedetect enable"}},
      {"C without it", 0x20002, {0x00, 0x00, 0x06, 0x10}, 0xFF,
       Join({Page0(0x85, 0x40), {VP::WriteIndexed(26, 0x39, 0xFF)},
             Decoder({0x00, 0x89, 0xCB, 0x4E, 0x0E, 0xD0, 0x80, 0x00, 0x86})}),
       {"moviedetect enable"}},
      {"B1 by register 0x3C bit 6: page 23 saved and overridden", 0x20002, {0x50, 0x00, 0x06, 0x10}, 0xFF,
       Join({bPatch, Page23(0xFE, 0xF7), Decoder({0x00, 0xB9, 0xC8, 0x1E, 0x10, 0x3F, 0x40, 0x00, 0x84})}),
       {"moviedetect disable"}},
      {"B1 by bit 7: saved once", 0x20002, {0x90, 0x00, 0x06, 0x10}, 0x00,
       Join({bPatch, Page23(0x00, 0x00), Decoder({0x00, 0xB9, 0xC8, 0x1E, 0x10, 0x3F, 0x40, 0x00, 0x84})}),
       {"moviedetect disable"}},
      {"A: page 23 restored from the first save", 0x20002, {0x00, 0x04, 0x06, 0x10}, 0x00,
       Join({Page23(0x00, 0x08), Page0(0x85, 0x40), FilterFull(0xFB), {VP::Write(13, 0x11, 0xB9), VP::Write(13, 0x38, 0x40)}}),
       {"moviedetect disable"}},
      {"register 0x3C bit 4 over 0x3B bit 2: B3, 60 Hz", 0x20002, {0x10, 0x04, 0x06, 0x10}, 0xFF,
       Join({bPatch, Page23(0xFE, 0xF7), b3Sixty}), {"moviedetect disable"}},
      {"B2, 60 Hz", 0x20002, {0x30, 0x00, 0x06, 0x10}, 0xFF,
       Join({bPatch, Page23(0xFE, 0xF7), Decoder({0x00, 0x19, 0x4B, 0x1E, 0x10, 0x10, 0x40, 0x10, 0x84})}),
       {"moviedetect disable"}},
      {"B2, 50 Hz (PAL)", 0x20003, {0x30, 0x00, 0x06, 0x10}, 0xFF,
       Join({bPatch, Page23(0xFE, 0xF7), Decoder({0x00, 0x19, 0xC8, 0x1E, 0x10, 0x10, 0x40, 0x00, 0x84})}),
       {"moviedetect disable"}},
      {"B3, 50 Hz", 0x20003, {0x10, 0x00, 0x06, 0x10}, 0xFF, Join({bPatch, Page23(0xFE, 0xF7), b3Fifty}),
       {"moviedetect disable"}},
      {"an unknown standard after PAL", 0x20013, {0x10, 0x00, 0x06, 0x10}, 0xFF, Join({bPatch, Page23(0xFE, 0xF7), b3Fifty}),
       {"moviedetect disable"}},
      {"PAL-M", 0x20005, {0x10, 0x00, 0x06, 0x10}, 0xFF, Join({bPatch, Page23(0xFE, 0xF7), b3Sixty}),
       {"moviedetect disable"}},
      {"an unknown standard after PAL-M", 0x20013, {0x10, 0x00, 0x06, 0x10}, 0xFF,
       Join({bPatch, Page23(0xFE, 0xF7), b3Sixty}), {"moviedetect disable"}},
      {"SECAM", 0x20004, {0x10, 0x00, 0x06, 0x10}, 0xFF, Join({bPatch, Page23(0xFE, 0xF7), b3Fifty}),
       {"moviedetect disable"}},
      {"NTSC 4.43", 0x20007, {0x10, 0x00, 0x06, 0x10}, 0xFF, Join({bPatch, Page23(0xFE, 0xF7), b3Sixty}),
       {"moviedetect disable"}},
      {"PAL-N", 0x20006, {0x10, 0x00, 0x06, 0x10}, 0xFF, Join({bPatch, Page23(0xFE, 0xF7), b3Fifty}),
       {"moviedetect disable"}},
      {"PAL 60", 0x20008, {0x10, 0x00, 0x06, 0x10}, 0xFF, Join({bPatch, Page23(0xFE, 0xF7), b3Sixty}),
       {"moviedetect disable"}},
      {"no signal: nothing", 0x20001, {0x10, 0x00, 0x06, 0x10}, 0xFF, {}, {}},
      {"C: restored (bit 0 of 0x2C stays cleared)", 0x20002, {0x00, 0x00, 0x16, 0x10}, 0xFF,
       Join({Page23(0xFE, 0xFF), Page0(0x85, 0x40), {VP::WriteIndexed(26, 0x39, 0xFF)},
             Decoder({0x00, 0xB9, 0xCB, 0x4E, 0x2D, 0xD0, 0x80, 0x00, 0x86})}),
       {"moviedetect enable"}},
  };
  // A first step leaves page 23 restored, whatever an earlier test of this process left.
  Device("parvo")->signal = 0x20002;
  Step({0x00, 0x00, 0x06, 0x10});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Device("parvo")->signal = r.signal;
    preset(r.page23);
    Step(r.status);
    Writes writes;
    for (const VP::Access& a : vp->Writes())
      if (!(a.page == 13 && (a.reg == 0x3F || a.reg == 0xDF))) writes.push_back(a);
    EXPECT_EQ(r.writes, writes) << VP::Describe(writes);
    Lines movie;
    for (const std::string& line : lines)
      if (line.rfind("moviedetect", 0) == 0) movie.push_back(line);
    EXPECT_EQ(r.movie, movie);
  }
}

TEST_F(WeakSignal, AWeakDecisionPatchesAsAVcrAndAnUndecidedStepDoesNot) {
  StartDetection();
  Device("parvo")->signal = 0x20002;
  for (int i = 0; i < 4; i++) Step(kGood);  // settled and decided good
  Status noisy = kNoisy;
  noisy.r3A = 0x06;
  for (int i = 0; i < 4; i++) {
    vp->ClearLog();
    const Lines wishes = Step(noisy);
    const bool decided = i == 3;
    EXPECT_EQ(decided ? Lines{"0"} : Lines{}, wishes) << i;
    // Case B writes 0x01 to register 0x2D of page 0, case C 0x85.
    EXPECT_EQ(VP::Write(0, 0x2D, decided ? 0x01 : 0x85), vp->Writes(0).at(0)) << i;
  }
}

TEST_F(WeakSignal, EveryTenthLockedStepPulsesRegister3F) {
  StartDetection();
  Device("parvo")->signal = 0x20002;
  vp->Set(13, 0x3F, 0x00);
  Step({0x00, 0x00, 0x00, 0x10});  // no vertical sync lock: the count starts again
  std::vector<int> pulses;
  for (int i = 1; i <= 36; i++) {
    Status s = kGood;
    if (i == 26) s.r3A = 0x06;  // bit 1 of 0x3A: the count starts again
    vp->ClearLog();
    Step(s);
    const Writes w = [this] {
      Writes out;
      for (const VP::Access& a : vp->Writes(13))
        if (a.reg == 0x3F) out.push_back(a);
      return out;
    }();
    if (w.empty()) continue;
    EXPECT_EQ((Writes{VP::Write(13, 0x3F, 0x00), VP::Write(13, 0x3F, 0x01), VP::Write(13, 0x3F, 0x00)}), w) << i;
    pulses.push_back(i);
  }
  EXPECT_EQ((std::vector<int>{10, 20, 36}), pulses);
}

TEST_F(WeakSignal, DetectionRunsOnlyOnTheAnalogDecoder) {
  StartDetection();
  // Another device on the main picture: detection stops, the movie detection is on and the
  // detector wishes lock.
  ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_MP, 0x10014));
  EXPECT_EQ(0u, timers->Of(handler).size());
  Lines seen;
  for (const std::string& line : Take())
    if (line.rfind("moviedetect", 0) == 0 || line.rfind("9 ", 0) == 0) seen.push_back(line);
  EXPECT_EQ((Lines{"moviedetect enable", "9 0 hdmi 2 1"}), seen);
  // A restart while another device shows does not start detection, and forgets its timer.
  Sender().SendTVChannelChanged(OUTPUT_MP, 0, 0, 1, 0);
  ASSERT_EQ(1u, timers->Of(handler).size());
  timers->Tick(timers->IdOf(handler, 1500));
  EXPECT_EQ(0u, timers->Of(handler).size());
  // Disabling twice keeps one restart timer.
  Sender().SendTVChannelChanged(OUTPUT_MP, 0, 0, 1, 0);
  Sender().SendTVChannelChanged(OUTPUT_MP, 0, 0, 1, 0);
  EXPECT_EQ(1u, timers->Of(handler).size());
  // The sub picture's changes do not touch detection.
  Sender().SendBeforeSourceChange(OUTPUT_PIP, Device("parvo"), 0x10004);
  EXPECT_EQ(1u, timers->Of(handler).size());
}

}  // namespace
}  // namespace displaytest
