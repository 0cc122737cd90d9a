// The DSM-CC engine's debug output: one formatted line of at most 511 characters, logged at trace
// level 6.
#include <cstdarg>
#include <cstdio>

#include "dbhost_internal.h"
#include "dsmcc_peer.h"

extern "C" void DsmccPeer_DebugPrint(const char* format, ...) {
  if (!MessageEnabled(DBHOST_TRACE_MODULE, 6)) return;
  char line[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  DB_TRACE(6, "%s", line);
}
