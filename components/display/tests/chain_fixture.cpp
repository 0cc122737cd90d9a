/*
 * Sets up the signal chain for a test and turns what the chain does into lines of text that the
 * test can compare. SetUp makes the register model, opens the connection, compiles the settings
 * database into a file and lets Build place the fakes in the module service. Activate then creates
 * the source manager, looks up one handler and registers a recorder. Devices, quality items and
 * recorders share one journal, so its lines keep the order of events across them until Take
 * empties it. Rebuild replaces the module service but keeps the register model, the database file
 * and the journal.
 */
#include "chain_fixture.h"

#include <stdio.h>

#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_os.h"
#include "mvb_text.h"
#include "tvtest/tvtest.h"

namespace displaytest {

// ------------------------------------------------------------------ fakes

FakeTimers* FakeTimers::Make() {
  TITimerService* t = nullptr;
  ZunoCreator<ZunoObjNoLock<FakeTimers>>::CreateInstance(nullptr, IID_TITimerService, reinterpret_cast<void**>(&t));
  return static_cast<FakeTimers*>(t);
}

uint32_t FakeTimers::SetTimer(TIEventHandler* handler, uint32_t period, uint32_t flag1, uint32_t flag2) {
  // Ids count up from 0x101 and are not reused after a kill, so a stale id cannot match a newer
  // timer, and 0 stays free to mean "none" in IdOf.
  running.push_back({m_next, handler, period, flag1, flag2});
  return m_next++;
}

ZuResult FakeTimers::KillTimer(uint32_t id) {
  for (auto it = running.begin(); it != running.end(); ++it) {
    if (it->id != id) continue;
    // erase invalidates the iterator, so the loop has to be left right here.
    running.erase(it);
    kills++;
    return ZU_OK;
  }
  ADD_FAILURE() << "KillTimer of a timer that does not run: " << id;
  return ZU_E_FAIL;
}

std::vector<FakeTimers::Timer> FakeTimers::Of(TIEventHandler* handler) const {
  std::vector<Timer> out;
  for (const Timer& t : running)
    if (t.handler == handler) out.push_back(t);
  return out;
}

uint32_t FakeTimers::IdOf(TIEventHandler* handler, uint32_t period) const {
  uint32_t id = 0;
  for (const Timer& t : running) {
    if (t.handler != handler || t.period != period) continue;
    // A second match fails the test but does not stop it; the id of the timer started last is then
    // returned.
    EXPECT_EQ(0u, id) << "two timers of period " << period;
    id = t.id;
  }
  return id;
}

void FakeTimers::Tick(uint32_t id) {
  // The handler is copied out before the call because ProcessEvent may set or kill timers, which
  // changes `running`. An unknown id returns before the lock is taken.
  TIEventHandler* handler = nullptr;
  for (const Timer& t : running)
    if (t.id == id) handler = t.handler;
  ASSERT_NE(nullptr, handler) << "tick of a timer that does not run: " << id;
  TTMessage tick(MSG_TIMER);
  tick.SetWord(1, id);
  hyx_vexo_sem_request();
  handler->ProcessEvent(&tick);
  hyx_vexo_sem_release();
}

FakeQuality* FakeQuality::Make(const std::string& name, std::vector<std::string>* journal) {
  TIQuality* q = nullptr;
  // The object is created through its TIQuality interface and cast down afterwards, since a
  // TIQuality pointer need not have the same address as the whole object. The caller owns the
  // reference and gives it up after placing the item.
  ZunoCreator<ZunoObjNoLock<FakeQuality>>::CreateInstance(nullptr, IID_TIQuality, reinterpret_cast<void**>(&q));
  auto* fake = static_cast<FakeQuality*>(q);
  fake->name = name;
  fake->journal = journal;
  return fake;
}

ZuResult FakeQuality::Write(uint8_t attr, uint32_t value) {
  // Both numbers are decimal here, unlike the recorder's lines: attribute 16 with value 255 on
  // "sres" gives "sres write 16 255".
  journal->push_back(name + " write " + std::to_string(attr) + " " + std::to_string(value));
  return ZU_OK;
}

ZuResult FakeQuality::Get(uint32_t attribute, uint32_t* value) {
  auto it = values.find(attribute);
  // An attribute the test did not put into `values` fails and leaves *value untouched.
  if (it == values.end()) return ZU_E_FAIL;
  *value = it->second;
  return ZU_OK;
}

ZuResult FakeQuality::Enable() {
  journal->push_back(name + " enable");
  return ZU_OK;
}

ZuResult FakeQuality::Disable() {
  journal->push_back(name + " disable");
  return ZU_OK;
}

std::string Recorder::Describe(const TTMessage& m) {
  auto hex = [](uintptr_t v) { return FakeDevice::Hex(uint32_t(v)); };
  auto device = [&m]() -> std::string {
    TIDevice* d = m.Pointer<TIDevice>(2);
    if (!d) return "-";
    std::string name = d->GetDeviceName();
    // The prefix "hyx.device." is 11 characters long, so "hyx.device.hdmi" becomes "hdmi"; a name
    // without the prefix is kept whole.
    return name.rfind("hyx.device.", 0) == 0 ? name.substr(11) : name;
  };
  // The message type is written in decimal, the fields after it through FakeDevice::Hex.
  const std::string type = std::to_string(m.GetMessageType());
  const std::string out = hex(m.Word(1));
  switch (m.GetMessageType()) {
    case MSG_BEFORE_SOURCE_CHANGE: return type + " " + out + " " + device() + " " + hex(m.Word(3));
    case MSG_BLUE_SCREEN: {
      // Word 3 packs the colour in bytes 0 to 2 and the on/off flag in byte 3: bytes 00 00 FF 01
      // give " on 0000FF". Six digits and the terminator fit in the eight characters.
      char color[8];
      snprintf(color, sizeof color, "%02X%02X%02X", m.Byte(3, 0), m.Byte(3, 1), m.Byte(3, 2));
      return type + " " + out + " " + hex(m.Word(2)) + (m.Byte(3, 3) ? " on " : " off ") + color;
    }
    case MSG_FREE_RUN: return type + " " + out + " " + device() + " " + hex(m.Word(3)) + " " + hex(m.Byte(4, 0));
    case MSG_CVBSOUT_AGENT: return type + " " + hex(m.Byte(1, 0));
    case MSG_VIDEO_FREEZE: return type + " " + out + " " + hex(m.Word(2)) + " " + hex(m.Byte(3, 0));
    case MSG_SRES_CHANGE: return type + " " + out;
    case MSG_TV_CHANNEL_CHANGED:
      return type + " " + out + " " + hex(m.Byte(2, 0)) + " " + hex(m.Byte(2, 1)) + " " + hex(m.Byte(2, 2)) + " " +
             hex(m.Byte(2, 3));
    default: return type + " " + out + " " + device();
  }
}

ZuResult Recorder::ProcessEvent(TTMessage* message) {
  m_journal->push_back(Describe(*message));
  return ZU_OK;
}

// ------------------------------------------------------------------ the chain

const char Chain::kDatabase[] = R"(
description "Signal chain test database"
attribute 0x0001 Channel
attribute 0x0002 Signal
attribute 0x0003 FrameRate
attribute 0x0005 Output
attribute 0x1000 CRTCLockMode
item 0x00010001 YPbPr1
item 0x00010004 RF
item 0x00010014 HDMI
item 0x00020001 NoSignal
item 0x00020002 NTSC
item 0x00020009 480i
item 0x00020040 VGA
item 0x00020041 XGA
item 0x0002800C PCTiming
item 0x0002800D PCTimingWide
item 0x00030002 Rate25
item 0x00030003 Rate30
item 0x00030007 Rate50
item 0x0003000B Rate60
item 0x00050000 MP
item 0x10000010 Standard
item 0x10000011 FineLock
group Signal.PCTiming Signal.VGA
group Signal.PCTimingWide Signal.XGA
default CRTCLockMode CRTCLockMode.FineLock
module 0x100 CRTC hold {
  state {
    select Output.MP Signal.NoSignal FrameRate.Rate50
  }
  state {
    select Output.MP Signal.NoSignal
  }
  state {
    select Output.MP FrameRate.Rate50
  }
  state {
    select Output.MP
  }
}
)";

namespace {

struct DeviceRow {
  const char* name;
  uint32_t id;
  uint32_t family;
};
const DeviceRow kDeviceRows[] = {
    {"parvo", DEVICE_PARVO, IID_TIDeviceParvo},     {"hdmi", DEVICE_HDMI, 0},
    {"hdscaler", DEVICE_HDSCALER, IID_TIDeviceHDScaler}, {"pcscaler", DEVICE_PCSCALER, IID_TIDevicePCScaler},
    {"mpeg", DEVICE_MPEG, IID_TIDeviceMPEG},        {"muxmp", DEVICE_MUXMP, 0},
    {"muxpp", DEVICE_MUXPP, 0},
};

// Used twice, and both uses must agree: SetUp writes the file below tvtest::Root(), while Build
// passes the bare path as "MvbFile".
const char kPath[] = "/Misc/database.Mvb";

}  // namespace

void Chain::SetUp() {
  TComponentCommon::ForgetUniqueModules();
  vp.reset(new sim::VideoProcessorModel);
  ASSERT_EQ(1, hyxConnInit());
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(mvb::Compile(kDatabase, bytes, &error)) << error;
  // The file is written before Build names it to the service, and Rebuild relies on it still being
  // there.
  tvtest::WriteFile(tvtest::Root() + kPath, bytes.data(), bytes.size());
  Services::SetUp();
  Build();
}

void Chain::TearDown() {
  Services::TearDown();
  // The message manager was given plain pointers to the recorders, so they are freed only after
  // the services are torn down; likewise the register model outlives the connection.
  recorders.clear();
  hyxConnTerm();
  vp.reset();
  TComponentCommon::ForgetUniqueModules();
}

// Needs a valid `service` and `placer`. It refills `devices` and `quality`, so pointers a test
// took from them before a Rebuild must be fetched again.
void Chain::Build() {
  service->SetStringValue("MvbFile", kPath);
  for (const auto& v : values) service->SetDwordValue(v.first.c_str(), v.second);
  devices.clear();
  for (const DeviceRow& row : kDeviceRows) {
    FakeDevice* d = FakeDevice::Make(std::string("hyx.device.") + row.name, row.id, row.family);
    d->journal = &journal;
    placer->PlaceModule(d->name.c_str(), static_cast<TIDevice*>(d));
    // The service holds the device from here on, and the map keeps only a borrowed pointer.
    d->Drop();
    devices[row.name] = d;
  }
  quality.clear();
  for (const char* item : {"videofreeze", "sres", "mpegnr", "moviedetect"}) {
    FakeQuality* q = FakeQuality::Make(item, &journal);
    placer->PlaceModule((std::string("hyx.quality.") + item).c_str(), static_cast<TIQuality*>(q));
    static_cast<TIQuality*>(q)->Release();
    quality[item] = q;
  }
  timers = nullptr;
  if (!realTimers) {
    timers = FakeTimers::Make();
    placer->PlaceModule("hyx.timeservice", static_cast<TITimerService*>(timers));
    static_cast<TITimerService*>(timers)->Release();
  }
}

void Chain::Rebuild() {
  ReleaseService();
  recorders.clear();
  ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_TModuleService, IID_TIModuleService, reinterpret_cast<void**>(&service)));
  ASSERT_EQ(ZU_OK, service->QueryInterface(IID_TIModuleServiceTest, reinterpret_cast<void**>(&placer)));
  // `placer` is a second interface of the object that `service` already keeps alive, so its own
  // reference is dropped at once and the pointer stays usable as long as `service` does.
  placer->Release();
  Build();
}

void Chain::Activate(const char* handlerName, std::initializer_list<uint32_t> types) {
  sm = SourceManager();
  // A failed ASSERT leaves only Activate, not the calling test, which then goes on with a null
  // `sm` or `handler`.
  ASSERT_NE(nullptr, sm);
  handler = Handler(handlerName);
  ASSERT_NE(nullptr, handler);
  Record(types);
}

void Chain::Record(std::initializer_list<uint32_t> types) {
  // The recorders are held by unique_ptr, so growth of the vector does not move a recorder that is
  // already registered.
  recorders.emplace_back(new Recorder(&journal));
  TIMessageManager* m = Messages();
  for (uint32_t t : types) m->RegisterHandler(t, recorders.back().get());
}

std::vector<std::string> Chain::Take() {
  std::vector<std::string> out;
  // Swapping takes the lines but leaves the journal object in place, because the fakes and
  // recorders keep its address.
  out.swap(journal);
  return out;
}

}  // namespace displaytest
