// tvshell's own debug-console commands (the console is off unless enabled; scripts/run enables it).
#pragma once

#include <cstdint>

#include "corv_ttk.h"

namespace tvshell {

// Registers the console's commands:
// - "tune [bs] NNN": tunes the terrestrial (or BS) digital service of three-digit number NNN, as the
//   channel keys do (the source first, then the channel). Its end shows in the log as every tune's.
// - "scan bs": switches to BS digital and runs the scan service's automatic scan, as the scan menu
//   does; the command ends with the scan.
// - "logo monitor bs|cs on|off" and "logo download bs|cs [stop]": the toolkit's logo announcement
//   watch and logo download, which the set's rotating download monitor and its wake-up at the
//   announced logo time start (neither is built yet).
// - "source ID": switches the main window's input source as the source keys do (a tuner source
//   tunes its last channel and turns on its demodulator).
// - "i2c ADDR REG...": reads registers of a chip on the tuner module's bus through the display layer.
void InstallCommands();

// The toolkit's download reports (27 an announcement, 44 a logo download's end) as log lines.
void OnLogoReport(uint32_t reason, const TTK_UIParam* param);

}  // namespace tvshell
