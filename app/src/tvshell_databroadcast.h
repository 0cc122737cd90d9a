// tvshell's data broadcasting: the host layer's hooks installed before the start-up (the toolkit's
// ARIB start-up starts the base library, whose timer thread and SI callbacks reach the host through
// them; its power-on restore starts the host's threads), and the host's orderly stop.
#pragma once

namespace tvshell {

// Hooks the host layer to the base library (timers, browser sections) and to the selection
// manager; before TTK_SYS_Initialize_Arib.
void InstallDataBroadcast();
// Ends the browser task, the DSM-CC task and the filter-data thread and joins them, before the
// toolkit takes the broadcast stack down. Idempotent.
void StopDataBroadcast();

}  // namespace tvshell
