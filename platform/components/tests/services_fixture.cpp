/*
 * Surrounds each test with a fresh object runtime and module service, and makes the subscriber
 * that journals module-write notices. Setup empties the shared journal, initializes the runtime
 * and then creates the service. Teardown goes the other way, service before runtime, and ends by
 * checking that the display lock is not held.
 */
#include "services_fixture.h"

#include <stdlib.h>

#include "hyxrt/hyx_os.h"

ZUNO_NO_MODULE()

namespace systest {

std::vector<std::string> g_journal;

WriteJournal* WriteJournal::Make(std::vector<std::string>* journal, const std::string& name) {
  TIHXDManagerEvent* sink = nullptr;
  ZunoCreator<ZunoObjNoLock<WriteJournal>>::CreateInstance(nullptr, IID_TIHXDManagerEvent, reinterpret_cast<void**>(&sink));
  auto* made = static_cast<WriteJournal*>(sink);
  made->journal = journal;
  made->name = name;
  return made;
}

ZuResult WriteJournal::OnBeforeWriteModule(uint32_t module, uint8_t* proceed) {
  journal->push_back(name + " before " + std::to_string(module));
  if (clear) *proceed = 0;
  return before;
}

ZuResult WriteJournal::OnAfterWriteModule(uint32_t module, uint8_t written) {
  journal->push_back(name + " after " + std::to_string(module) + " " + std::to_string(written));
  return ZU_OK;
}

void Services::SetUp() {
  unsetenv("TV_COMPONENT_PATH");  // the build's component folder
  g_journal.clear();
  ASSERT_EQ(1, zuInitialize(nullptr));
  ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_TModuleService, IID_TIModuleService, reinterpret_cast<void**>(&service)));
  ASSERT_EQ(ZU_OK, service->QueryInterface(IID_TIModuleServiceTest, reinterpret_cast<void**>(&placer)));
  // Gives back the reference QueryInterface added; `placer` stays valid only as long as `service`
  // does.
  placer->Release();
}

void Services::ReleaseService() {
  if (service) service->Release();
  // Clearing the pointers lets a test release early and TearDown call this again.
  service = nullptr;
  placer = nullptr;
}

void Services::TearDown() {
  ReleaseService();
  // Repeats until the runtime reports no initialization left, so none carries over to the next
  // test.
  while (zuUninitialize() > 0) {
  }
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

}  // namespace systest
