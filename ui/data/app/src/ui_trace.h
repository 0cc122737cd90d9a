// The UI application data logs under the application's trace entry 3.
#pragma once

#include "Utility.h"

#define UI_TRACE_MODULE 3
#define UI_TRACE(level, ...) MSG_TRACE(UI_TRACE_MODULE, level, __VA_ARGS__)
