// Recording fakes of the toolkit's neighbours (channel module, stores of the broadcast stack).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "corv_ttk.h"

namespace ttkfake {

// Calls in order, one line each ("SetCurrentChan 9 4", "Sem_CleanFlash", ...).
std::vector<std::string> Calls();
void Reset();
// The CS path the toolkit last set, -2 when none was set.
int LastCsPath();

}  // namespace ttkfake
