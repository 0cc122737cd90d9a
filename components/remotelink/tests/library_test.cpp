// libremotelink as libzuno loads it: its class table and entry points, the component reached by
// its module name through the libSystem stand-in, and its hide timer on the timer service.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "platform/clock.h"
#include "platform/paths.h"
#include "remotelink/ticec.h"
#include "services_fixture.h"

namespace {

// Fixture for the library as the object model loads it. A test first gets the class object, then
// calls Entries() to look up the exported functions in the same loaded copy. The factory and
// handle members each own one reference, which TearDown gives back if it is set.
class CecLibrary : public systest::Services {
 protected:
  void SetUp() override {
    // Manual time is in place before the services start and goes away only after they are torn
    // down, so no service runs on the real clock in between.
    clock.reset(new plat::ScopedManualClock);
    Services::SetUp();
  }
  void TearDown() override {
    // Releasing the factory runs code in the library, so it must come before dlclose drops the
    // handle that keeps that code mapped.
    if (factory) factory->Release();
    if (handle) dlclose(handle);
    Services::TearDown();
    unlink((plat::RunDir() + "/CECInfo").c_str());
    clock.reset();
  }
  // The loaded library's entry points (after the first class object loaded it).
  void Entries() {
    // RTLD_NOLOAD never loads anything: it yields null unless the library is already resident, so
    // this also proves that the object model loaded this very file. On success it adds a
    // reference, which TearDown closes.
    handle = dlopen(TEST_COMPONENT_DIR "/libremotelink.so", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle);
    canUnloadNow = reinterpret_cast<ZunoCanUnloadNowFunc>(dlsym(handle, "CCanUnloadNow"));
    getClassObject = reinterpret_cast<ZunoGetClassObjectFunc>(dlsym(handle, "CGetClassObject"));
    getClassData = reinterpret_cast<ZunoGetClassData2Func>(dlsym(handle, "CGetClassData2"));
    ASSERT_NE(nullptr, canUnloadNow);
    ASSERT_NE(nullptr, getClassObject);
    ASSERT_NE(nullptr, getClassData);
  }
  // The reference from QueryInterface is given back at once, so callers get a borrowed pointer and
  // must not release it.
  TITimerServiceTest* Timers() {
    TITimerService* timers = Get<TITimerService>("hyx.timeservice");
    TITimerServiceTest* test = nullptr;
    EXPECT_EQ(ZU_OK, timers->QueryInterface(IID_TITimerServiceTest, reinterpret_cast<void**>(&test)));
    test->Release();
    return test;
  }

  std::unique_ptr<plat::ScopedManualClock> clock;
  TIClassFactory* factory = nullptr;
  void* handle = nullptr;
  ZunoCanUnloadNowFunc canUnloadNow = nullptr;
  ZunoGetClassObjectFunc getClassObject = nullptr;
  ZunoGetClassData2Func getClassData = nullptr;
};

TEST_F(CecLibrary, TheObjectModelLoadsItByItsPlainNameAndCachesOneFactory) {
  ASSERT_EQ(ZU_OK, zuGetClassObject(CLSID_TCEC, IID_TIClassFactory, reinterpret_cast<void**>(&factory)));
  Entries();
  _ClassData2* table = nullptr;
  ASSERT_EQ(ZU_OK, getClassData(&table));
  EXPECT_EQ(table, dlsym(handle, "_ComponentData"));
  EXPECT_EQ(CLSID_TCEC, table[0].clsid);
  EXPECT_STREQ("zuno.TCEC", table[0].progId);
  // A zero class id ends the table, so the library offers a single class.
  EXPECT_EQ(0u, table[1].clsid);
  EXPECT_EQ(factory, table[0].cachedFactory);

  TIClassFactory* again = nullptr;
  ASSERT_EQ(ZU_OK, getClassObject(CLSID_TCEC, IID_TIClassFactory, reinterpret_cast<void**>(&again)));
  EXPECT_EQ(factory, again);
  again->Release();

  // The interface id given as a class id.
  void* out = reinterpret_cast<void*>(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZU_E_CLASSNOTAVAILABLE, getClassObject(IID_TICEC, IID_TIClassFactory, &out));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("CB001 -- Class not available."));
  // The out pointer starts as a non-null marker, which shows that a refused call leaves it
  // untouched.
  EXPECT_EQ(reinterpret_cast<void*>(1), out);
}

TEST_F(CecLibrary, ObjectsKeepTheLibraryAndAnOuterObjectIsRefused) {
  ASSERT_EQ(ZU_OK, zuGetClassObject(CLSID_TCEC, IID_TIClassFactory, reinterpret_cast<void**>(&factory)));
  Entries();
  TIUnknown* outer = nullptr;
  ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_TModuleService, IID_TIUnknown, reinterpret_cast<void**>(&outer)));
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(ZU_E_NOAGGREGATION, factory->CreateInstance(outer, IID_TICEC, &out));
  EXPECT_EQ(reinterpret_cast<void*>(1), out);
  outer->Release();

  TICEC* cec = nullptr;
  ASSERT_EQ(ZU_OK, factory->CreateInstance(nullptr, IID_TICEC, reinterpret_cast<void**>(&cec)));
  // With the factory gone, only the object can still hold the library, so the refusal to unload
  // below is its doing. The pointer is cleared so that TearDown does not release it twice.
  factory->Release();
  factory = nullptr;
  EXPECT_EQ(ZU_E_FAIL, canUnloadNow());
  // One identity: the module interface and the unknown lead back to the same object.
  TIModule* module = nullptr;
  ASSERT_EQ(ZU_OK, cec->QueryInterface(IID_TIModule, reinterpret_cast<void**>(&module)));
  TIUnknown* unknown = nullptr;
  ASSERT_EQ(ZU_OK, module->QueryInterface(IID_TIUnknown, reinterpret_cast<void**>(&unknown)));
  EXPECT_EQ(static_cast<TIUnknown*>(cec), unknown);
  EXPECT_EQ(ZU_E_NOINTERFACE, cec->QueryInterface(IID_TIEventHandler, &out));
  EXPECT_EQ(ZU_E_FAIL, module->GetSubModule("anything", IID_TICEC, &out));
  unknown->Release();
  module->Release();
  EXPECT_EQ(ZU_E_FAIL, canUnloadNow());
  // A count of zero shows that every reference taken through QueryInterface above was balanced.
  EXPECT_EQ(0u, cec->Release());
  EXPECT_EQ(ZU_OK, canUnloadNow());
}

TEST_F(CecLibrary, TheModuleServiceHandsItOutActivatedUnderItsName) {
  TICEC* cec = Get<TICEC>("hyx.cec");
  ASSERT_NE(nullptr, cec);
  // Its FIFO carries what it sends; an independent reader sees the same bytes.
  const int raw = open((plat::RunDir() + "/CECInfo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(raw, 0);
  ASSERT_EQ(0, cec->GetCECVersion());
  uint8_t bytes[64];
  // The buffer has room for 64 bytes, so reading 29 shows that exactly one frame was waiting.
  ASSERT_EQ(29, read(raw, bytes, sizeof bytes));
  EXPECT_EQ((std::vector<uint8_t>{1, 0xF0, 0x01, 0x7B, 0xAF}), std::vector<uint8_t>(bytes, bytes + 5));
  close(raw);
  tagPAYLOAD frame;
  // Bytes leave a FIFO when read, so the raw reader's frame is gone and the component finds
  // nothing.
  EXPECT_EQ(0, cec->GetInfoUpdate(&frame, 0));
  ASSERT_EQ(0, cec->GetDeviceMenuLang(4));
  EXPECT_EQ(1, cec->GetInfoUpdate(&frame, 0));
  EXPECT_EQ(0x91, frame.data[4]);
}

TEST_F(CecLibrary, WithoutATimerServiceItIsNotActivated) {
  placer->BlockModule("hyx.timeservice", 1);
  void* out = nullptr;
  EXPECT_NE(ZU_OK, service->GetModule("hyx.cec", IID_TICEC, &out));
  placer->BlockModule("hyx.timeservice", 0);
  // Once unblocked, the same module activates, so the block caused the failure and it left no
  // lasting damage.
  EXPECT_NE(nullptr, Get<TICEC>("hyx.cec"));
}

TEST_F(CecLibrary, TheHideTimerClearsTheOsdStringOnceAndANewDelayReplacesIt) {
  TICEC* cec = Get<TICEC>("hyx.cec");
  ASSERT_NE(nullptr, cec);
  TITimerServiceTest* timers = Timers();
  // Counts are compared with this starting value, so timers of other modules do not matter.
  const uint32_t before = timers->GetTimerCount();
  tagPAYLOAD frame;

  EXPECT_EQ(1, cec->DelayCECHideOsd(500));
  EXPECT_EQ(before + 1, timers->GetTimerCount());
  (*clock)->AdvanceMs(300);
  EXPECT_EQ(1, cec->DelayCECHideOsd(500));  // the first one is stopped
  EXPECT_EQ(before + 1, timers->GetTimerCount());
  (*clock)->AdvanceMs(300);
  timers->RunDueTimers();
  // Now at 600 ms: the first delay would have ended at 500, but the second started at 300 and ends
  // at 800, so nothing is sent yet.
  EXPECT_EQ(0, cec->GetInfoUpdate(&frame, 0));
  (*clock)->AdvanceMs(200);
  timers->RunDueTimers();
  EXPECT_EQ(4, cec->GetInfoUpdate(&frame, 0));
  EXPECT_EQ(0, cec->GetInfoUpdate(&frame, 0));
  EXPECT_EQ(before, timers->GetTimerCount());  // once
  (*clock)->AdvanceMs(1000);
  timers->RunDueTimers();
  EXPECT_EQ(0, cec->GetInfoUpdate(&frame, 0));

  // Deactivation stops a timer that runs.
  EXPECT_EQ(1, cec->DelayCECHideOsd(100));
  EXPECT_EQ(before + 1, timers->GetTimerCount());
  TIModule* module = nullptr;
  ASSERT_EQ(ZU_OK, cec->QueryInterface(IID_TIModule, reinterpret_cast<void**>(&module)));
  EXPECT_EQ(ZU_OK, module->DeActivate());
  EXPECT_EQ(before, timers->GetTimerCount());
  // Not active: no timer.
  EXPECT_EQ(1, cec->DelayCECHideOsd(100));
  // The call still returned 1, so its result does not tell whether a timer was started.
  EXPECT_EQ(before, timers->GetTimerCount());
  TIModuleService* lent = service;
  // Activated again, so the module service gets it back in the state in which it handed it out.
  EXPECT_EQ(ZU_OK, module->Activate(lent));
  module->Release();
}

TEST_F(CecLibrary, AComponentNeverActivatedStartsNoTimer) {
  TICEC* cec = nullptr;
  // Created directly instead of through the module service, so nothing calls Activate on it.
  ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_TCEC, IID_TICEC, reinterpret_cast<void**>(&cec)));
  TITimerServiceTest* timers = Timers();
  const uint32_t before = timers->GetTimerCount();
  EXPECT_EQ(1, cec->DelayCECHideOsd(10));
  EXPECT_EQ(before, timers->GetTimerCount());
  EXPECT_EQ(0u, cec->Release());
}

}  // namespace
