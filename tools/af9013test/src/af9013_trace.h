// Trace of the attribute interface and the program: a header naming the source and a fixed line.
#pragma once

#include "Utility.h"
#include "af9013.h"

#define Af9013Trace(source, line, function, ...)                                  \
  do {                                                                            \
    MessageModule(AF9013_TRACE_MODULE);                                           \
    MessageLevelInfo(0);                                                          \
    Message("file:%s [%d] func:%s  ", (source), (line), (function));              \
    Message(__VA_ARGS__);                                                         \
    MessageFlush();                                                               \
  } while (0)
