// The MPEG video path's test fixture (see mpeg_fixture.h).
#include "mpeg_fixture.h"

#include <stdio.h>
#include <string.h>

#include "display/image.h"
#include "hyxrt/hyx_conn.h"

namespace mpegtest {

namespace {
template <class T, class I>
T* MakeObject() {
  I* p = nullptr;
  ZunoCreator<ZunoObjNoLock<T>>::CreateInstance(nullptr, *zuTypeInfo<I>::GetIID(), reinterpret_cast<void**>(&p));
  return static_cast<T*>(p);
}

std::string Hex(uintptr_t v) {
  // Sixteen hex digits and the terminator fit in 20 bytes.
  char text[20];
  snprintf(text, sizeof text, "%lX", (unsigned long)v);
  return text;
}
}  // namespace

RecordingHXD* RecordingHXD::Make() { return MakeObject<RecordingHXD, TIHXDHandler>(); }
CountingImage* CountingImage::Make() { return MakeObject<CountingImage, TIImageController>(); }

TIHXDFilter* RecordingHXD::CreateFilter() { return MakeObject<ListFilter, TIHXDFilter>(); }

uint8_t RecordingHXD::WriteModules(TIHXDFilter* filter) {
  // The items are copied, so clearing or refilling the filter later doesn't change the record. The
  // cast needs a filter that came from CreateFilter.
  writes.push_back(static_cast<ListFilter*>(filter)->items);
  return 1;
}

uint8_t RecordingHXD::GetCaptureFormat(uint32_t, uint32_t signal, uint32_t* format) {
  // Another signal gets 0 and leaves the caller's format as it was.
  if (signal != 0x2000D) return 0;
  *format = 0x000A0001;
  return 1;
}

ZuResult Journal::ProcessEvent(TTMessage* m) {
  // The type is decimal and the words after it are uppercase hex without a prefix, so type 5 with
  // a zero first word reads "5 0", the text the poller tests look for.
  std::string line = std::to_string(m->GetMessageType()) + " " + Hex(m->Word(1));
  switch (m->GetMessageType()) {
    case MSG_IN_SIGNAL_CHANGING:
      line += " " + Hex(m->Word(3)) + " " + Hex(m->Word(4));
      break;
    case MSG_FREE_RUN:
      line += " " + Hex(m->Word(3)) + " " + Hex(m->Byte(4, 0));
      break;
    default:
      break;
  }
  lines.push_back(line);
  return ZU_OK;
}

tagMpegFormat Format(uint32_t width, uint32_t height, bool progressive, uint32_t rateCode, int32_t aspect) {
  tagMpegFormat f;
  memset(&f, 0, sizeof f);
  // Coded and display sizes start equal; a test that needs them to differ edits the result. The
  // clear above leaves Par, clock code and picture offsets at zero.
  f.HSize = f.DispHsize = width;
  f.VSize = f.DispVsize = height;
  f.AspectCode = aspect;
  f.Framerate = rateCode;
  f.SetProgressiveSeq(progressive);
  f.AFD = 8;
  return f;
}

void Mpeg::SetUp() {
  plat::SetClock(&clock);
  TComponentCommon::ForgetUniqueModules();
  vp.reset(new sim::VideoProcessorModel);
  vp->WatchAbsolute(0x15028000, 0x1000);  // the output encoder
  ASSERT_EQ(1, hyxConnInit());
  Services::SetUp();
  // A failed ASSERT in the base SetUp returns only from that function, so the failure has to be
  // checked before its members are used.
  if (HasFatalFailure()) return;
  hxd = RecordingHXD::Make();
  placer->PlaceModule("hyx.hxdhandler", static_cast<TIHXDHandler*>(hxd));
  // Gives up the creation reference; from here hxd is a borrowed pointer that relies on the placed
  // module staying alive. The source manager and image controller below follow the same pattern.
  static_cast<TIHXDHandler*>(hxd)->Release();
  sources = displaytest::FakeSourceManager::Make();
  placer->PlaceModule("hyx.sourcemanager", static_cast<TISourceManager*>(sources));
  static_cast<TISourceManager*>(sources)->Release();
  image = CountingImage::Make();
  placer->PlaceModule("hyx.image", static_cast<TIImageController*>(image));
  static_cast<TIImageController*>(image)->Release();
  TIWindow* wce = Get<TIWindow>("hyx.window.wce");
  ASSERT_NE(nullptr, wce);
  ASSERT_EQ(ZU_OK, wce->QueryInterface(IID_TIWindowTest, reinterpret_cast<void**>(&windows)));
  windows->Release();  // lent like the component
  TITimerService* timers = Get<TITimerService>("hyx.timeservice");
  ASSERT_NE(nullptr, timers);
  ASSERT_EQ(ZU_OK, timers->QueryInterface(IID_TITimerServiceTest, reinterpret_cast<void**>(&pump)));
  pump->Release();
  TIMessageManager* messages = Get<TIMessageManager>("hyx.messagemanager");
  for (uint32_t type : {5u, 6u, 7u, 9u, 10u, 16u}) messages->RegisterHandler(type, &journal);
}

void Mpeg::TearDown() {
  if (device) {
    // Runs before Services::TearDown, while the service still exists. It also runs for devices
    // made with activate false or already deactivated, so DeActivate has to accept both.
    if (service) Locked([&] { return device->DeActivate(); });
    static_cast<TIDeviceMPEG*>(device)->Release();
    device = nullptr;
  }
  Services::TearDown();
  hyxConnTerm();
  vp.reset();
  TComponentCommon::ForgetUniqueModules();
  plat::SetClock(nullptr);
}

TVeltraPro* Mpeg::MakeDevice(bool activate) {
  TIDeviceMPEG* p = nullptr;
  EXPECT_EQ(ZU_OK, (ZunoCreator<ZunoObj<TVeltraPro>>::CreateInstance(nullptr, IID_TIDeviceMPEG,
                                                                      reinterpret_cast<void**>(&p))));
  // Overwrites the pointer without releasing an earlier device, so a test that makes a second one
  // must release the first.
  device = static_cast<TVeltraPro*>(p);
  if (activate) {
    EXPECT_EQ(ZU_OK, Locked([&] { return device->Activate(service); }));
  }
  // Drops the register writes made so far, so a test sees only its own.
  TakeRegisters();
  return device;
}

void Mpeg::Program(const tagMpegFormat& format) {
  Locked([&] {
    device->SetVeltraProMode(&format);
    // Locked keeps the result in a variable, so the lambda can't return void.
    return 0;
  });
}

std::vector<std::string> Mpeg::TakeMessages() {
  std::vector<std::string> out;
  out.swap(journal.lines);
  return out;
}

std::vector<std::vector<uint32_t>> Mpeg::TakeWrites() {
  std::vector<std::vector<uint32_t>> out;
  out.swap(hxd->writes);
  return out;
}

std::vector<TWindowRequestRecord> Mpeg::TakeRequests() {
  std::vector<TWindowRequestRecord> out(windows->GetRequestCount());
  for (uint32_t i = 0; i < out.size(); i++) windows->GetRequest(i, &out[i]);
  windows->ClearRequests();
  return out;
}

std::vector<sim::VideoProcessorModel::Access> Mpeg::TakeRegisters() {
  auto out = vp->Writes(sim::VideoProcessorModel::kAbsolute);
  vp->ClearLog();
  return out;
}

uint32_t Mpeg::Advance(uint64_t ms) {
  // The clock moves first, because the pump delivers what is due at the new time.
  clock.AdvanceMs(ms);
  return pump->RunDueTimers();
}

}  // namespace mpegtest
