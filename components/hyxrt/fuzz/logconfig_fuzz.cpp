// Fuzz target of the loggers' configuration file (hyx-logging.config): the input is the file,
// read as a start of the process reads it, by the first GetLogger after a reset. Whatever it
// holds, every logger ends with a level of the scale and switches that are on or off.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hyxrt/hyx_log.h"
#include "tvtest/fuzz_scratch.h"

namespace {

bool Switch(uint8_t v) { return v == 0 || v == 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = [] {
    const std::string path = tvtest::FuzzScratch("logconfigfuzz") + "/hyx-logging.config";
    setenv("HYX_LOG_CONFIG", path.c_str(), 1);
    return path;
  }();
  if (!tvtest::PutFile(file, data, size)) return 0;

  HYX_LogManager::ResetConfiguration();
  // The loggers the display side fetches, the default one and two the seeds configure.
  for (const char* name : {"", "DisplayAPI", "Handler", "a", "b"}) {
    const HYX_Logger* l = HYX_LogManager::GetLogger(name);
    if (!l || l->GetLevel() > HYX_LOG_FATAL) __builtin_trap();
    if (!Switch(l->sourceOff) || !Switch(l->fullPathOff) || !Switch(l->loggerOff) || !Switch(l->colorOff) ||
        !Switch(l->timeStampOff))
      __builtin_trap();
    if (const HYX_LogConfigData* c = HYX_LogManager::FindConfigData(name))
      if (c->level > HYX_LOG_NOT_GIVEN) __builtin_trap();
  }
  return 0;
}
