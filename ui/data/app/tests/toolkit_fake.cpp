// The toolkit's calls that the data sets under test reach (and that the application's own objects
// linked for the tests reach): answered by the test, else by an idle toolkit.
#include "toolkit_fake.h"

namespace toolkitfake {
std::function<uint32_t(TTK_ChanStruct*, uint16_t*)> serviceId;
void Reset() { serviceId = nullptr; }
}  // namespace toolkitfake

extern "C" {

uint32_t Corv_Ttk_Get_ServiceID(TTK_ChanStruct* chan, uint16_t* service_id) {
  if (toolkitfake::serviceId) return toolkitfake::serviceId(chan, service_id);
  if (service_id) *service_id = 0;
  return 0;
}

// The software version module hands the panel's graphics mode on; nothing to do in these tests.
TTK_Result Corv_Ttk_CFG_SetBMLGraphicMode(uint32_t, uint32_t) { return 0; }

}  // extern "C"
