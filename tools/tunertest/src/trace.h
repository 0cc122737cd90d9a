// The tool's trace: entry 16 of trace_levels, the header naming the tool's module and function.
#pragma once

#include "Utility.h"
#include "tunertest.h"

// Prints a trace message behind a header with source name, line and function, provided the level
// is enabled for the tool's module.
#define TT_ALWAYS 0
#define TT_DETAIL 5
#define TT_DEBUG 6

// The arguments sit inside the level test, so they are not evaluated when it fails; do/while makes
// the macro one statement, usable under an unbraced if.
#define TT_TRACE(src, level, ...)                                            \
  do {                                                                       \
    if (MessageEnabled(TUNER_TRACE_MODULE, (level))) {                       \
      MessageModule(TUNER_TRACE_MODULE);                                     \
      MessageLevelInfo(level);                                               \
      Message("file:%s [%d] func:%s\t", (src), __LINE__, __func__);          \
      Message(__VA_ARGS__);                                                  \
      MessageFlush();                                                        \
    }                                                                        \
  } while (0)
