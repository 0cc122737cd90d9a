// Trace entries of tvshell: the input layer logs under entry 0, the application under entry 3.
#pragma once

#include "Utility.h"

#define INOUT_TRACE_MODULE 0
#define APP_TRACE_MODULE 3

#define INOUT_TRACE(level, ...) MSG_TRACE(INOUT_TRACE_MODULE, level, __VA_ARGS__)
#define APP_TRACE(level, ...) MSG_TRACE(APP_TRACE_MODULE, level, __VA_ARGS__)
