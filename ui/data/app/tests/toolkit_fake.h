// The toolkit calls the channel data sets make directly, answered by the tests: the service id of
// a channel record. Tests set the answer and reset it (toolkitfake::Reset) when they end.
#pragma once

#include <functional>

#include "corv_ttk.h"

namespace toolkitfake {
// Answers Corv_Ttk_Get_ServiceID; unset: service id 0, result 0.
extern std::function<uint32_t(TTK_ChanStruct*, uint16_t*)> serviceId;
void Reset();
}  // namespace toolkitfake
