// Calls of the second CPU's routines by name with their argument words: shared by libstreamhub and
// libpvr (each links this file in).
#include <cstring>

#include "streamhub_internal.h"

namespace streamhub {

int Call(const char* name, std::initializer_list<uint32_t> args, uint32_t* results) {
  uint32_t in[CPUCOMM_MAX_ARGS + 1] = {0};
  for (uint32_t v : args) {
    if (in[0] == CPUCOMM_MAX_ARGS) break;
    in[++in[0]] = v;
  }
  uint32_t local[CPUCOMM_RESULT_WORDS];
  uint32_t* out = results ? results : local;
  std::memset(out, 0, sizeof local);
  return Corv_Util_CPUComm_CallSlave(name, in, out);
}

bool CallDone(const char* name, std::initializer_list<uint32_t> args, uint32_t* results) {
  uint32_t local[CPUCOMM_RESULT_WORDS];
  uint32_t* out = results ? results : local;
  return Call(name, args, out) == 0 && out[1] == 1;
}

}  // namespace streamhub
