// What the stand-ins of tests/ttk_sdtt_layer_fakes.cpp answer and record.
#pragma once

#include <vector>

#include "ttk_neighbours.h"
#include "ttk_section_internal.h"

namespace ttksdtt {

struct Pending {
  struct Tune {
    TTK_DLTsInfo ts;
    TTK_DLCompatibility compat;
    uint32_t handle;                // what a download tune would send
    std::vector<DldModule> modules; // the table that handle names, when the tune was asked
  };
  std::vector<Tune> tunes;
  uint32_t tune_result = 0;
  std::vector<ServiceListInfo> service_list;  // the terrestrial service list
};
Pending& Pend();

}  // namespace ttksdtt
