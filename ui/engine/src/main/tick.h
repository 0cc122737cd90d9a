#pragma once

namespace peloxx {
// Makes now the start of the tick count (peloInitialize).
void ResetTickCount();
}  // namespace peloxx
