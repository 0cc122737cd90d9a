/*
 * Builds the surroundings in which the picture-quality items run in a test, and the two recording
 * fakes they talk to. SetUp puts the clock, the chip model, the connection, the module service and
 * the handler in place in that order, and TearDown lets go of the items before any of these. Item
 * requests then reach the handler, which writes them to its journal and answers from an optional
 * settings database or from the HSCB instance it owns. The item table and the algorithms' state
 * belong to the process, so both are cleared before and after each test.
 */
#include "quality_fixture.h"

#include <gtest/gtest.h>

#include "display/display_ids.h"
#include "hyxrt/hyx_conn.h"
#include "display_fakes.h"
#include "mvb_text.h"
#include "pq_backlight.h"
#include "pq_dci4.h"

namespace qualitytest {

namespace {
_ClassData2 g_classes[] = {
    ZUNO_CLASS_ENTRY(CLSID_THYXQuality, "zuno.THYXQuality", THYXQuality),
    ZUNO_CLASS_END(),
};
}  // namespace

ZuResult RecordingHSCB::SetHueSaturation(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  // std::to_string takes the bytes as integers, so 9 is recorded as "9" and not as a tab
  // character.
  calls.push_back(std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d));
  return 7;  // the instance's own answer, passed on by the item
}

RecordingHandler* RecordingHandler::Make() {
  TIHXDHandler* h = nullptr;
  ZunoCreator<ZunoObjNoLock<RecordingHandler>>::CreateInstance(nullptr, IID_TIHXDHandler, reinterpret_cast<void**>(&h));
  auto* made = static_cast<RecordingHandler*>(h);
  THSCBModule* hscb = nullptr;
  ZunoCreator<ZunoObjNoLock<RecordingHSCB>>::CreateInstance(nullptr, IID_THSCBModule, reinterpret_cast<void**>(&hscb));
  // The reference from CreateInstance passes to the field; the destructor gives it back.
  made->hscb = static_cast<RecordingHSCB*>(hscb);
  return made;
}

RecordingHandler::~RecordingHandler() {
  if (hscb) static_cast<THSCBModule*>(hscb)->Release();
  if (database) database->Release();
}

bool RecordingHandler::LoadDatabase(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!mvb::Compile(text, bytes, &error)) {
    ADD_FAILURE() << error;
    return false;
  }
  // The manager is made at the first load and reused by later ones. Until then GetModuleData,
  // GetModule and CreateFilter answer null.
  if (!database && ZU_FAILED(zuCreateInstance(CLSID_THXDManager, IID_TIHXDManager, reinterpret_cast<void**>(&database))))
    return false;
  return ZU_SUCCEEDED(database->LoadBuffer(bytes.data(), uint32_t(bytes.size())));
}

// Attributes the filter lacks are left out of the line, and a null filter leaves the module number
// alone. Module 0x40 with items 0x10014 and 0x20015 gives "write-filter 64 65556 131093".
uint8_t RecordingHandler::WriteModuleFilter(uint32_t module, TIHXDFilter* filter) {
  std::string line = "write-filter " + std::to_string(module);
  uint32_t item = 0;
  for (uint16_t attribute : {1, 2})
    if (filter && ZU_SUCCEEDED(filter->GetItem(attribute, &item))) line += " " + std::to_string(item);
  char level[24];
  for (uint16_t attribute : {0x3008, 0x300C})
    if (filter && ZU_SUCCEEDED(filter->GetItem(attribute, &item))) {
      snprintf(level, sizeof level, " level 0x%08X", item);
      line += level;
    }
  journal.push_back(line);
  return filterWriteResult;
}

const void* RecordingHandler::GetModuleData(uint32_t module, uint32_t state, uint32_t* length) {
  const void* data = nullptr;
  uint32_t size = 0;
  // The database takes the state before the module, the reverse of this method. On failure pointer
  // and length are both reset, so a caller never sees a length without data.
  if (!database || ZU_FAILED(database->GetModuleData(state, module, &data, &size))) data = nullptr, size = 0;
  if (length) *length = size;
  return data;
}

uint8_t RecordingHandler::WriteModule(uint32_t module, uint32_t state) {
  journal.push_back("write " + std::to_string(module) + " " + std::to_string(state));
  return 1;
}

uint8_t RecordingHandler::GetModuleInstance(uint32_t module, uint32_t iid, void** out) {
  char line[64];
  snprintf(line, sizeof line, "instance %d 0x%08X", int32_t(module), iid);
  // Recorded before the id is checked, so that refused requests show up in the journal too.
  journal.push_back(line);
  if (module != hscbModule || !hscb) return 0;
  return ZU_SUCCEEDED(static_cast<THSCBModule*>(hscb)->QueryInterface(iid, out)) ? 1 : 0;
}

void Quality::SetUp() {
  clock.reset(new plat::JumpingClock);
  plat::SetClock(clock.get());
  ReleaseQualityModules();
  kdPQPWMReset();  // the algorithms' state is the process's: each test starts from the loaded one
  kdPQDCI4Reset();
  vp.reset(new sim::VideoProcessorModel);
  ASSERT_EQ(1, hyxConnInit());
  Services::SetUp();
  ASSERT_EQ(ZU_OK, zuRegisterClasses(1, g_classes));
  handler = RecordingHandler::Make();
  placer->PlaceModule("hyx.hxdhandler", static_cast<TIHXDHandler*>(handler));
  service->SetDwordValue("HSCBModuleID", 0x500);
}

void Quality::TearDown() {
  // The items go first, while the services, handler and chip model they may use still exist.
  ReleaseQualityModules();
  Services::TearDown();
  zuRegisterClasses(0, g_classes);
  if (handler) static_cast<TIHXDHandler*>(handler)->Release();
  handler = nullptr;
  kdPQPWMReset();
  kdPQDCI4Reset();
  hyxConnTerm();
  vp.reset();
  // The platform must drop its pointer before the clock is destroyed.
  plat::SetClock(nullptr);
  clock.reset();
}

TIModule* Quality::NewContainer() {
  TIModule* c = nullptr;
  EXPECT_EQ(ZU_OK, THYXQuality::_CreatorClass::CreateInstance(nullptr, IID_TIModule, reinterpret_cast<void**>(&c)));
  if (c) c->Activate(service);
  return c;
}

void Quality::ProvideItemServices() {
  displaytest::FakeSourceManager* sources = displaytest::FakeSourceManager::Make();
  placer->PlaceModule("hyx.sourcemanager", static_cast<TISourceManager*>(sources));
  // Unlike the handler, the source manager is not kept by the test, so Make's reference is given
  // back once it is placed.
  static_cast<TISourceManager*>(sources)->Release();
  for (auto key : {std::pair<const char*, uint32_t>{"NRModuleID", 0x31}, {"MpegNRModuleID", 0x32}, {"MINModuleID", 0x33},
                   {"DCIModuleID", 0x34}, {"SRESModuleID", 0x35}})
    service->SetDwordValue(key.first, key.second);
  // Module 0x34 has to match the DCIModuleID set above.
  ASSERT_TRUE(handler->LoadDatabase("description \"Items\"\nmodule 0x34 DCI {\n  state {\n    data u32 1\n  }\n}\n"));
}

int Quality::Made() {
  int n = 0;
  for (const QualityModuleRow& row : qualityModuleData) n += row.pModule != nullptr;
  return n;
}

}  // namespace qualitytest
