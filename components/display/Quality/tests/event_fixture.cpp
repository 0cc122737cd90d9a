/*
 * Builds the surroundings the event-driven items run in and drives them by hand. SetUp places the
 * fake source manager, the HD device, the module ids and a database before a test asks for its
 * first item, because items look these up when they are activated. Tests then send signal and
 * style messages through the message manager and let time pass with Pump. The algorithms' state is
 * global, so it is reset on both sides of each test, in TearDown only after the items are gone.
 */
#include "event_fixture.h"

#include "pq_bbd.h"
#include "pq_mv.h"
#include "pq_sres.h"

namespace qualitytest {

void EventItems::SetUp() {
  Quality::SetUp();
  kdPQMVReset();
  kdPQSRESReset();
  kdPQBBDReset();
  TMovieDetect::ResetCheckState();
  sources = displaytest::FakeSourceManager::Make();
  placer->PlaceModule("hyx.sourcemanager", static_cast<TISourceManager*>(sources));
  hd = displaytest::FakeDevice::Make("HD", 1);
  hd->channel = 0x10014;
  hd->signal = 0x20014;
  hd->frameRate = 0x30002;  // 50 Hz
  // In the order left, right, top, bottom: a picture of 1280 by 720.
  uint32_t window[4] = {100, 1380, 40, 760};
  for (int i = 0; i < 4; i++) hd->window[i] = window[i];
  sources->devices[OUTPUT_MP] = hd;
  for (auto key : {std::pair<const char*, uint32_t>{"NRModuleID", 0x31}, {"MpegNRModuleID", 0x32}, {"MINModuleID", 0x33},
                   {"DCIModuleID", 0x34}, {"SRESModuleID", 0x35}})
    service->SetDwordValue(key.first, key.second);
  messages = Get<TIMessageManager>("hyx.messagemanager");
  TITimerService* timers = Get<TITimerService>("hyx.timeservice");
  ASSERT_TRUE(messages && timers);
  ASSERT_EQ(ZU_OK, timers->QueryInterface(IID_TITimerServiceTest, reinterpret_cast<void**>(&pump)));
  // The test interface is borrowed: its reference is dropped at once, and the pointer relies on
  // the timer service staying alive.
  pump->Release();
  messages->RegisterHandler(MSG_SRES_CHANGE, &listener);
  LoadDatabase({});
}

void EventItems::TearDown() {
  ReleaseQualityModules();  // the items stop their timers and handlers while the services live
  if (messages) messages->UnregisterHandler(MSG_SRES_CHANGE, &listener);
  if (sources) static_cast<TISourceManager*>(sources)->Release();
  if (hd) hd->Drop();
  Quality::TearDown();
  kdPQMVReset();
  kdPQSRESReset();
  kdPQBBDReset();
  TMovieDetect::ResetCheckState();
}

// Time passes in whole steps, so a length that is no multiple of 10 is rounded up: Pump(25) runs
// three steps, 30 ms. Small steps let a periodic timer fire at each of its due times instead of
// once after a long jump.
void EventItems::Pump(uint32_t ms) {
  for (uint32_t t = 0; t < ms; t += 10) {
    clock->AdvanceMs(10);
    pump->RunDueTimers();
  }
}

void EventItems::BeforeSignalChange(EOutputType output, TIDevice* device) {
  TMessageSender(messages).SendBeforeSignalChange(output, device);
}
void EventItems::AfterSignalChange(EOutputType output, TIDevice* device) {
  TMessageSender(messages).SendAfterSignalChange(output, device);
}
void EventItems::VideoStyleChanged(EOutputType output, TIDevice* device) {
  TMessageSender(messages).SendVideoStyleChanged(output, device, 0);
}

void EventItems::LoadDatabase(const std::vector<std::pair<uint32_t, uint32_t>>& words, const std::string& extra) {
  std::vector<uint32_t> block(81, 0);
  // Word numbers must stay below 81; a number given twice keeps its last value.
  for (const auto& w : words) block[w.first] = w.second;
  std::string data;
  for (uint32_t w : block) data += " u32 " + std::to_string(w);
  std::string text = R"(
description "Event items"
attribute 0x0001 Channel
attribute 0x0002 Signal
item 0x00010014 HDMI
item 0x00020014 1080i
item 0x00020015 1080p
module 0x33 MotionParameters {
  state {
    select Channel.HDMI Signal.1080i
    data)" + data + R"(
  }
  state {
    select Channel.HDMI Signal.1080p
    data)" + data + R"(
  }
}
module 0x34 DCI {
  state {
    data u32 1
  }
}
module 0x35 SRES {
  state {
    select Channel.HDMI Signal.1080i
    data u8 1 u8 4 u8 0 u8 0 u32 2 u32 0 u32 0 u32 0 u32 0 u32 0 u8 1 u8 0 u8 0 u8 0 u32 0 u32 0 u32 0
  }
}
)" + extra;
  if (handler->database) handler->database->Release();  // a new database in place of the last
  handler->database = nullptr;
  ASSERT_TRUE(handler->LoadDatabase(text));
}

// The swap hands over the entries and leaves the handler's journal empty, so the next call returns
// only what came in between.
std::vector<std::string> EventItems::TakeJournal() {
  std::vector<std::string> out;
  out.swap(handler->journal);
  return out;
}

}  // namespace qualitytest
