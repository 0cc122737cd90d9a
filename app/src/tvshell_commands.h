// tvshell's own debug-console commands (the console is off unless enabled; scripts/run enables it).
#pragma once

namespace tvshell {

// Registers "tune NNN": tunes the terrestrial digital service of three-digit number NNN, as the
// channel keys do (the source first, then the channel). Its end shows in the log as every tune's.
void InstallCommands();

}  // namespace tvshell
