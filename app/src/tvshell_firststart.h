// The set's first start and the tuned-channel line.
#pragma once

#include <cstdint>

#include "corv_ttk.h"

namespace tvshell {

// After the start-up, on the main thread: when the set has no terrestrial digital channel to tune
// (a new set, or one whose service list was cleared), a thread of its own has the scan service scan
// the terrestrial channels of the set's area over the front end (it stores the service list and
// rebuilds the channel table and the one-touch keys) and tunes the first service. A set with a
// stored list keeps the channel the start-up restored.
void FirstStart();
// Cancels a scan still running and joins the thread. Safe without FirstStart.
void StopFirstStart();

// The toolkit's reports, told by the application's callback after its own work: each tune that
// ended well (report 7, result 0) is told in one line
// "tvshell: tuned NNN <service name> (service 0xSSSS)"; download announcements and logo download
// ends as OnLogoReport tells them.
void OnToolkitReport(uint32_t reason, const TTK_UIParam* param);

}  // namespace tvshell
