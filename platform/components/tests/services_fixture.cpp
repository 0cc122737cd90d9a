#include "services_fixture.h"

#include <stdlib.h>

#include "hyxrt/hyx_os.h"

ZUNO_NO_MODULE()

namespace systest {

std::vector<std::string> g_journal;

void Services::SetUp() {
  unsetenv("TV_COMPONENT_PATH");  // the build's component folder
  g_journal.clear();
  ASSERT_EQ(1, zuInitialize(nullptr));
  ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_TModuleService, IID_TIModuleService, reinterpret_cast<void**>(&service)));
  ASSERT_EQ(ZU_OK, service->QueryInterface(IID_TIModuleServiceTest, reinterpret_cast<void**>(&placer)));
  placer->Release();
}

void Services::ReleaseService() {
  if (service) service->Release();
  service = nullptr;
  placer = nullptr;
}

void Services::TearDown() {
  ReleaseService();
  while (zuUninitialize() > 0) {
  }
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

}  // namespace systest
