// The analog video decoder's test fixture (see parvo_fixture.h).
#include "parvo_fixture.h"

#include "hyxrt/hyx_conn.h"

namespace parvotest {

namespace {
// Builds the surroundings of a device under test and takes them down again: a controllable clock,
// a register model, fake modules, a message journal and access to the window and timer test
// interfaces. SetUp must come before MakeDevice, which needs the services, and TearDown releases
// the device first, while everything it uses still exists. Tests then act on the device and drain
// the recorded effects through the Take helpers. Time moves in two ways: Advance runs the timers
// that are due, Tick calls the mode detection directly.
template <class T, class I>
T* MakeObject() {
  I* p = nullptr;
  ZunoCreator<ZunoObjNoLock<T>>::CreateInstance(nullptr, *zuTypeInfo<I>::GetIID(), reinterpret_cast<void**>(&p));
  // CreateInstance fills in a pointer to the interface part of the object, so the way back to T
  // has to start from I. The reference that comes with it belongs to the caller.
  return static_cast<T*>(p);
}
}  // namespace

ParvoHXD* ParvoHXD::Make() { return MakeObject<ParvoHXD, TIHXDHandler>(); }
FakeWSS* FakeWSS::Make() { return MakeObject<FakeWSS, TIWSS>(); }

uint8_t ParvoHXD::GetCaptureFormat(uint32_t, uint32_t signal, uint32_t* format) {
  if (!ParvoIsColourSystem(signal)) return 0;
  *format = 0x000A0000 + (signal & 0xFF);
  return 1;
}

// Every analog system is interlaced: each belongs to the interlaced group.
uint8_t ParvoHXD::CheckAttrGroupContains(uint16_t, uint32_t, uint32_t signal) {
  return ParvoIsColourSystem(signal) ? 1 : 0;
}

void ParvoDevice::SetUp() {
  plat::SetClock(&clock);
  // Modules and statics live as long as the process, so they are reset both here and in TearDown.
  // Otherwise one test could see the state of the test before it.
  TComponentCommon::ForgetUniqueModules();
  TParvoModeDetection::ResetStatics();
  TParvoMotion::ResetStatics();
  vp.reset(new VP);
  ASSERT_EQ(1, hyxConnInit());
  Services::SetUp();
  // A fatal assertion inside Services::SetUp returns only from that function, so the failure has
  // to be checked here before its results are used.
  if (HasFatalFailure()) return;
  hxd = ParvoHXD::Make();
  placer->PlaceModule("hyx.hxdhandler", static_cast<TIHXDHandler*>(hxd));
  // Gives up the creation reference. From here on hxd is a borrowed pointer that relies on the
  // placed module staying alive.
  static_cast<TIHXDHandler*>(hxd)->Release();
  sources = displaytest::FakeSourceManager::Make();
  placer->PlaceModule("hyx.sourcemanager", static_cast<TISourceManager*>(sources));
  static_cast<TISourceManager*>(sources)->Release();
  TIWindow* wce = Get<TIWindow>("hyx.window.wce");
  ASSERT_NE(nullptr, wce);
  ASSERT_EQ(ZU_OK, wce->QueryInterface(IID_TIWindowTest, reinterpret_cast<void**>(&windows)));
  windows->Release();
  TITimerService* timers = Get<TITimerService>("hyx.timeservice");
  ASSERT_NE(nullptr, timers);
  ASSERT_EQ(ZU_OK, timers->QueryInterface(IID_TITimerServiceTest, reinterpret_cast<void**>(&pump)));
  pump->Release();
  TIMessageManager* messages = Get<TIMessageManager>("hyx.messagemanager");
  // Only these types reach the journal, so an empty result from TakeMessages says nothing about
  // other messages.
  for (uint32_t type : {5u, 6u, 7u, 9u, 10u, 16u, 18u}) messages->RegisterHandler(type, &journal);
}

void ParvoDevice::TearDown() {
  if (device) {
    Locked([&] { return static_cast<TIDeviceParvo*>(device)->Release(); });
    device = nullptr;
  }
  if (wss) static_cast<TIWSS*>(wss)->Release();
  wss = nullptr;
  Services::TearDown();
  hyxConnTerm();
  vp.reset();
  TComponentCommon::ForgetUniqueModules();
  TParvoModeDetection::ResetStatics();
  TParvoMotion::ResetStatics();
  plat::SetClock(nullptr);
}

::Parvo* ParvoDevice::MakeDevice(bool activate) {
  TIDeviceParvo* p = nullptr;
  EXPECT_EQ(ZU_OK, (ZunoCreator<ZunoObj<::Parvo>>::CreateInstance(nullptr, IID_TIDeviceParvo,
                                                                   reinterpret_cast<void**>(&p))));
  device = static_cast<::Parvo*>(p);
  // Each device of a test starts from the state a new process has.
  TParvoModeDetection::ResetStatics();
  TParvoMotion::ResetStatics();
  if (wss) static_cast<TIWSS*>(wss)->Release();
  wss = FakeWSS::Make();
  device->UseWSS(wss);
  if (activate) {
    EXPECT_EQ(ZU_OK, Locked([&] { return device->Activate(service); }));
  }
  // Discards the register writes of construction and activation, so that tests start from an empty
  // log.
  TakeRegisters();
  return device;
}

std::vector<std::string> ParvoDevice::TakeMessages() {
  std::vector<std::string> out;
  out.swap(journal.lines);
  return out;
}

std::vector<Items> ParvoDevice::TakeWrites() {
  std::vector<Items> out;
  out.swap(hxd->writes);
  return out;
}

std::vector<TWindowRequestRecord> ParvoDevice::TakeRequests() {
  std::vector<TWindowRequestRecord> out(windows->GetRequestCount());
  for (uint32_t i = 0; i < out.size(); i++) windows->GetRequest(i, &out[i]);
  // The requests are copied out before the clear, since the window component owns the records.
  windows->ClearRequests();
  return out;
}

std::vector<VP::Access> ParvoDevice::TakeRegisters() {
  std::vector<VP::Access> out;
  for (const auto& a : vp->Writes())
    if (a.page == 12 || a.page == 13 || a.page == 23 || a.page == 51) out.push_back(a);
  // The whole log is cleared, including writes to pages that were filtered out. They can't be
  // fetched afterwards.
  vp->ClearLog();
  return out;
}

uint32_t ParvoDevice::Advance(uint64_t ms) {
  clock.AdvanceMs(ms);
  return pump->RunDueTimers();
}

void ParvoDevice::Show(const Sample& s) {
  vp->Set(13, 0x3A, s.r3A);
  vp->Set(13, 0x3C, s.r3C);
  vp->Set(13, 0x75, s.r75);
  vp->Set(13, 0x7B, s.r7B);
  vp->Set(13, 0x7D, s.r7D);
  vp->Set(13, 0x7F, s.r7F);
  vp->Set(12, 0x71, s.r71);
  vp->Set(12, 0x6E, s.r6E);
  vp->Set(12, 0x6D, s.r6D);
  vp->Set(12, 0x76, s.r76);
}

void ParvoDevice::Tick(uint32_t ms) {
  clock.AdvanceMs(ms);
  // The event is handed over directly, so exactly one detection step runs however large ms is, and
  // no other timer fires.
  TTMessage tick(MSG_TIMER);
  Locked([&] { return device->ModeDetection()->ProcessEvent(&tick); });
}

void ParvoDevice::LockOn(uint32_t channel, uint32_t system) {
  // A device made earlier with MakeDevice(false) must be activated before this, because EnableMode
  // fails on an inactive one.
  if (!device) MakeDevice();
  Locked([&] {
    // The modes are chosen before Enable, which starts the detection they steer.
    device->DisableMode(0xFF);
    device->EnableMode(system);
    return device->Enable(OUTPUT_MP, channel);
  });
  Show(Sample());
  for (int i = 0; i < 4; i++) {
    Settle();
    Window(Sample());
  }
  EXPECT_EQ(1, device->ModeDetection()->GetSignalStable());
  EXPECT_EQ(system, device->GetSignal());
}

}  // namespace parvotest
