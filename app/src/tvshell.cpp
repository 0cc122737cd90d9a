// tvshell <board description>: the main program of the set.
#include "APP_background.h"
#include "APP_callback.h"
#include "APP_epg.h"
#include "APP_scan.h"
#include "corv_ttk.h"
#include "tvshell_board.h"
#include "tvshell_captions.h"
#include "tvshell_commands.h"
#include "tvshell_databroadcast.h"
#include "tvshell_device.h"
#include "tvshell_firststart.h"
#include "tvshell_main.h"

namespace {

// What the start-up finds in place on the set: the board's buses under the display layer, the
// caption display hooked to the caption decoder the toolkit starts, and the data-broadcast host
// hooked to the base library, and tvshell's own console commands.
void Prepare() {
  tvshell::BoardStart();
  tvshell::InstallCaptionDisplay();
  tvshell::InstallDataBroadcast();
  tvshell::InstallCommands();
  // tvshell's own lines on the toolkit's reports (tunes, downloads), after the application's work.
  APP_SYS_SetReportObserver(tvshell::OnToolkitReport);
  // The guide's present/following refreshes, queued by the toolkit's notification thread, run on
  // the main thread between the UI's events.
  tvshell::HandBeforeUI(APP_EVENT_EPG_PF_REFRESH, APP_EPG_RunPendingRefresh);
  // Stops run in the reverse order of their registration: data broadcasting first (its threads
  // use the broadcast stack), then the toolkit (and the broadcast stack under it), the caption
  // display, the display layer and the board.
  tvshell::AtStop(tvshell::BoardStop);
  tvshell::AtStop(tvshell::DeviceStop);
  tvshell::AtStop(tvshell::StopCaptions);
  tvshell::AtStop([] { Corv_Ttk_SYS_Exit(); });
  tvshell::AtStop(tvshell::StopDataBroadcast);
}

// After the start-up: a set with nothing to tune finds its channels. Its stop runs first.
void Started(const AppInitParam&) {
  // The background supervision thread the start-up started: joined after the scans and before the
  // toolkit and the display layer it calls are taken down.
  tvshell::AtStop(APP_BG_Stop);
  tvshell::AtStop(APP_Scan_Exit);  // a scan the UI started, after the first start's own
  tvshell::AtStop(tvshell::StopFirstStart);
  tvshell::FirstStart();
}

}  // namespace

int main(int argc, char** argv) { return tvshell::Main(argc, argv, Started, Prepare); }
