/*
 * Builds the surroundings of the audio component for each test and takes them down again. SetUp
 * installs the clock, register model and scripted driver, starts the services, and places the two
 * journaling modules before a component exists, because activation looks them up by name. Table
 * writes and handler registrations append to one shared list, so a test can check their order
 * against each other. Tick moves the clock and runs due timers on the calling thread; TakeJournal
 * and TakeWrites hand over what was recorded and empty it.
 */
#include "audio_component_fixture.h"

#include <stdio.h>

#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_log.h"

namespace audiotest {

namespace {
// SoC registers outside the model's pages (plain memory that outlives a test): the country and
// SPDIF-side registers (16 bits) and the audio clock register (32 bits).
const struct {
  // In bytes, passed as is to the register calls: 2 for 16 bits, 4 for 32.
  int width;
  uint32_t address;
} kChipRegs[5] = {{2, 0x1B00003E}, {2, 0x1B00005E}, {2, 0x1B0000F0}, {2, 0x1B00006A}, {4, 0x1502205C}};
}  // namespace

std::vector<std::string>& Journal() {
  static std::vector<std::string> lines;
  return lines;
}

// The object comes with one reference. SetUp drops it after placing the module, so `tables` is
// then a plain pointer that must not outlive the services.
TableJournal* TableJournal::Make() {
  TIHXDHandler* p = nullptr;
  ZunoCreator<ZunoObjNoLock<TableJournal>>::CreateInstance(nullptr, IID_TIHXDHandler, reinterpret_cast<void**>(&p));
  return static_cast<TableJournal*>(p);
}

// State is decimal and module hexadecimal: module 0x102 with state 0 gives "table 0x102 0". The
// longest line, 27 characters, fits the buffer.
uint8_t TableJournal::WriteModule(uint32_t module, uint32_t state) {
  char line[48];
  snprintf(line, sizeof line, "table 0x%X %u", module, state);
  Journal().push_back(line);
  return result;
}

// Nothing is journaled, and `proceed` is not looked at afterwards: the second notice goes out
// whatever a subscriber stored there.
void TableJournal::WriteWithNotices(uint32_t module) {
  FireEach([&](TIHXDManagerEvent* sink) {
    uint8_t proceed = 1;
    return sink->OnBeforeWriteModule(module, &proceed);
  });
  FireEach([&](TIHXDManagerEvent* sink) { return sink->OnAfterWriteModule(module, 1); });
}

// Counts by visiting the slots; the sink is not called, so no notice is delivered.
int TableJournal::Subscribers() {
  int n = 0;
  FireEach([&](TIHXDManagerEvent*) {
    n++;
    return ZU_OK;
  });
  return n;
}

HandlerJournal* HandlerJournal::Make() {
  TIMessageManager* p = nullptr;
  ZunoCreator<ZunoObjNoLock<HandlerJournal>>::CreateInstance(nullptr, IID_TIMessageManager, reinterpret_cast<void**>(&p));
  return static_cast<HandlerJournal*>(p);
}

// The pointer is kept without a reference, and unregistering leaves it in `handlers`, which is
// therefore a history and not the current set.
ZuResult HandlerJournal::RegisterHandler(uint32_t type, TIEventHandler* handler) {
  Journal().push_back("register " + std::to_string(type));
  handlers.push_back(handler);
  return ZU_OK;
}

ZuResult HandlerJournal::UnregisterHandler(uint32_t type, TIEventHandler*) {
  Journal().push_back("unregister " + std::to_string(type));
  return ZU_OK;
}

void AudioComponent::SetUp() {
  plat::SetClock(&clock);
  vp.reset(new sim::VideoProcessorModel);
  ASSERT_EQ(1, hyxConnInit());
  for (int i = 0; i < 5; i++) savedChipRegs[i] = hyxReadVelxReg(kChipRegs[i].width, kChipRegs[i].address);
  kdAudioResetRecords();
  Journal().clear();
  driver.reset(new ScriptedAudioDriver);
  for (const char* name : {"DeviceAudio", "DeviceAudio Aud_lip", "DeviceAudioUlbi", "DeviceAudio TVexoaudio"}) {
    HYX_LogManager::GetLogger(name);
    HYX_LogManager::ChangeLoggerLevel(name, HYX_LOG_INFO);
  }
  Services::SetUp();
  // A failed assertion in the base SetUp only leaves that function, so it must be tested for here
  // before `placer` is used.
  if (HasFatalFailure()) return;
  tables = TableJournal::Make();
  placer->PlaceModule("hyx.hxdhandler", static_cast<TIHXDHandler*>(tables));
  static_cast<TIHXDHandler*>(tables)->Release();
  messages = HandlerJournal::Make();
  placer->PlaceModule("hyx.messagemanager", static_cast<TIMessageManager*>(messages));
  static_cast<TIMessageManager*>(messages)->Release();
  TITimerService* timers = Get<TITimerService>("hyx.timeservice");
  ASSERT_NE(nullptr, timers);
  ASSERT_EQ(ZU_OK, timers->QueryInterface(IID_TITimerServiceTest, reinterpret_cast<void**>(&pump)));
  pump->Release();

  const struct {
    const char* name;
    uint32_t id;
  } values[] = {
      {"AUDULBI_BASE_ID", kBaseTable},           {"AUDULBI_I2SIN_ID", kI2SInTable},
      {"AUDULBI_I2SOUT_ID", kI2SOutTable},       {"AUDULBI_SPDIFOUT_ID", kSPDIFOutTable},
      {"AUDULBI_INPUT_CH0_ID", kInputTable0},    {"AUDULBI_INPUT_CH1_ID", kInputTable0 + 1},
      {"AUDULBI_INPUT_CH2_ID", kInputTable0 + 2}, {"AUDULBI_INPUT_CH0_PLUS_ID", kPlusTable0},
      {"AUDULBI_INPUT_CH1_PLUS_ID", kPlusTable0 + 1}, {"AUDULBI_INPUT_CH2_PLUS_ID", kPlusTable0 + 2},
      {"AUDULBI_DAC0_MUX_ID", kDAC0Table},       {"AUDULBI_DAC1_MUX_ID", kDAC1Table},
      {"AUDULBI_CLK_ID", kClockTable},           {"dwLypsMemAlloc", kLipAllocTable},
  };
  for (const auto& v : values) service->SetDwordValue(v.name, v.id);
  vp->Set(55, 162, 0x11);  // both converters locked
}

void AudioComponent::TearDown() {
  // Null when the test has already released the component itself.
  if (component) {
    if (service) Locked([&] { return component->DeActivate(); });
    static_cast<TIAudioUlbi*>(component)->Release();
    component = nullptr;
  }
  Services::TearDown();
  driver.reset();
  kdAudioResetRecords();
  Journal().clear();
  for (int i = 0; i < 5; i++) hyxWriteVelxReg(kChipRegs[i].width, kChipRegs[i].address, savedChipRegs[i]);
  hyxConnTerm();
  vp.reset();
  HYX_LogManager::ResetConfiguration();
  // Last, because `clock` is a fixture member and must not stay installed once the fixture is
  // gone.
  plat::SetClock(nullptr);
}

// Activation output is captured and dropped. Only one stdout capture can be open at a time, so an
// activating call must not be made inside Output.
TVEXOAudio* AudioComponent::MakeComponent(bool activate) {
  TIAudioUlbi* p = nullptr;
  EXPECT_EQ(ZU_OK, (ZunoCreator<ZunoObj<TVEXOAudio>>::CreateInstance(nullptr, IID_TIAudioUlbi,
                                                                      reinterpret_cast<void**>(&p))));
  component = static_cast<TVEXOAudio*>(p);
  if (activate) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZU_OK, Locked([&] { return component->Activate(service); }));
    testing::internal::GetCapturedStdout();
  }
  return component;
}

void AudioComponent::Tick(int count) {
  // Timers run after each 10 ms step: Tick(3) makes three passes, not one pass after 30 ms.
  for (int i = 0; i < count; i++) {
    clock.AdvanceMs(10);
    pump->RunDueTimers();
  }
}

std::vector<std::string> AudioComponent::TakeJournal() {
  std::vector<std::string> out;
  out.swap(Journal());
  return out;
}

std::vector<sim::VideoProcessorModel::Access> AudioComponent::TakeWrites() {
  auto out = vp->Writes();
  vp->ClearLog();
  return out;
}

std::string AudioComponent::Output(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

}  // namespace audiotest
