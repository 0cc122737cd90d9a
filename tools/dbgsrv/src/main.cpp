// dbgsrv: off unless the board description enables it.
#include <signal.h>

#include <cstdio>

#include "Utility.h"
#include "busctl_board.h"
#include "dbgsrv/dbgsrv.h"

namespace {
// Checks the configuration switch, brings up the board and drivers, then stays in Serve() until
// SIGINT or SIGTERM calls Stop() through this pointer.
dbgsrv::Server* g_server;
void OnSignal(int) {
  if (g_server) g_server->Stop();
}
}  // namespace

int main(int argc, char** argv) {
  dbgsrv::Options options;
  if (!dbgsrv::ParseOptions(argc, argv, &options)) return -1;
  int enabled = 0;
  // A failed load or lookup counts as 0, the same as switched off.
  if (Corv_Util_ParamParser_Init("./Misc/system.cfg") != 0 ||
      !Corv_Util_ParamParser_GetInt("Debug", "DbgServer", &enabled))
    enabled = 0;
  Corv_Util_ParamParser_Free();
  if (enabled != 1) {
    std::fprintf(stderr, "dbgserver: off (Debug/DbgServer is not 1 in ./Misc/system.cfg)\n");
    // Being switched off is no failure, so the status is 0, not -1.
    return 0;
  }
  if (BusctlBoardUp("dbgsrv") != 0 || !dbgsrv::LoadPassageDrivers()) return -1;
  dbgsrv::Server server(options);
  if (!server.Open()) {
    std::fprintf(stderr, "failed to start server\n");
    return -1;
  }
  g_server = &server;
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  std::fprintf(stderr, "dbgserver: listening on port %d\n", server.port());
  const int rc = server.Serve();
  // Cleared before Close(), so a later signal finds null and does nothing.
  g_server = nullptr;
  server.Close();
  return rc;
}
