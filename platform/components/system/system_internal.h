// Private to the libSystem stand-in: the creators of its classes (for the class table) and the
// display-lock guard its services hold around what they hand to components.
#pragma once

#include "hyx_system.h"
#include "hyxrt/hyx_os.h"

namespace hyxsys {

ZuResult CreateModuleService(void* outer, uint32_t iid, void** out);
ZuResult CreateMessageManager(void* outer, uint32_t iid, void** out);
ZuResult CreateTimerService(void* outer, uint32_t iid, void** out);
ZuResult CreateHXDManager(void* outer, uint32_t iid, void** out);

// Holds the process-wide display lock for a scope.
class DisplayLock {
 public:
  DisplayLock() { hyx_vexo_sem_request(); }
  ~DisplayLock() { hyx_vexo_sem_release(); }
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;
};

}  // namespace hyxsys
