// The PC and component input devices on the libSystem and Window stand-ins: the real message
// manager, timer service (ticked by the test), window component and window manager; a recording
// attribute-database handler of the test's kind; a source manager; the simulated video processor.
// Register sleeps pass at once (time jumps to their end).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hyxrt/hyx_conn.h"
#include "mpeg_fixture.h"
#include "sim/video_processor.h"

namespace scalertest {

using Items = std::vector<uint32_t>;

// `Handler` is a mpegtest::RecordingHXD with the test's construction record and groups.
template <class Handler>
class ScalerDevice : public systest::Services {
 protected:
  // Calls into the device as its callers do: under the display lock.
  template <class F>
  auto Locked(F f) {
    hyx_vexo_sem_request();
    auto r = f();
    hyx_vexo_sem_release();
    return r;
  }
  void SetUp() override {
    plat::SetClock(&clock);
    TComponentCommon::ForgetUniqueModules();
    vp.reset(new sim::VideoProcessorModel);
    ASSERT_EQ(1, hyxConnInit());
    Services::SetUp();
    if (HasFatalFailure()) return;
    TIHXDHandler* h = nullptr;
    ZunoCreator<ZunoObjNoLock<Handler>>::CreateInstance(nullptr, IID_TIHXDHandler, reinterpret_cast<void**>(&h));
    hxd = static_cast<Handler*>(h);
    placer->PlaceModule("hyx.hxdhandler", h);
    h->Release();
    sources = displaytest::FakeSourceManager::Make();
    placer->PlaceModule("hyx.sourcemanager", static_cast<TISourceManager*>(sources));
    static_cast<TISourceManager*>(sources)->Release();
    TIWindow* wce = Get<TIWindow>("hyx.window.wce");
    ASSERT_NE(nullptr, wce);
    ASSERT_EQ(ZU_OK, wce->QueryInterface(IID_TIWindowTest, reinterpret_cast<void**>(&windows)));
    windows->Release();  // lent like the component
    TITimerService* timers = Get<TITimerService>("hyx.timeservice");
    ASSERT_NE(nullptr, timers);
    ASSERT_EQ(ZU_OK, timers->QueryInterface(IID_TITimerServiceTest, reinterpret_cast<void**>(&pump)));
    pump->Release();
    TIMessageManager* messages = Get<TIMessageManager>("hyx.messagemanager");
    for (uint32_t type : {5u, 6u, 7u, 10u, 16u, 18u}) messages->RegisterHandler(type, &journal);
  }
  // The test's TearDown releases its device first.
  void TearDown() override {
    Services::TearDown();
    hyxConnTerm();
    vp.reset();
    TComponentCommon::ForgetUniqueModules();
    plat::SetClock(nullptr);
  }

  // The messages, module writes and window requests since the last call.
  std::vector<std::string> TakeMessages() {
    std::vector<std::string> out;
    out.swap(journal.lines);
    return out;
  }
  std::vector<Items> TakeWrites() {
    std::vector<Items> out;
    out.swap(hxd->writes);
    return out;
  }
  std::vector<TWindowRequestRecord> TakeRequests() {
    std::vector<TWindowRequestRecord> out(windows->GetRequestCount());
    for (uint32_t i = 0; i < out.size(); i++) windows->GetRequest(i, &out[i]);
    windows->ClearRequests();
    return out;
  }

  plat::JumpingClock clock;
  std::unique_ptr<sim::VideoProcessorModel> vp;
  Handler* hxd = nullptr;
  displaytest::FakeSourceManager* sources = nullptr;
  TIWindowTest* windows = nullptr;
  TITimerServiceTest* pump = nullptr;
  mpegtest::Journal journal;
};

}  // namespace scalertest
