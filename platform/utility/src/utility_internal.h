// Links between the Utility modules that are not part of the public interface.
#pragma once

#include <string>
#include <vector>

namespace utility {

// A second receiver of every log line, after the sink (the debug console's copy of the log). It
// must not log itself. Null removes it.
using LogTap = void (*)(const char* line, void* context);
void SetLogTap(LogTap tap, void* context);

// The debug command table: the registered names in order, and one console line run through it.
// `found` tells a command (or the built-in "help") from an unknown first word.
std::vector<std::string> DebugCommandNames();
int RunDebugLine(const std::string& line, bool* found);
// Empties the command table (tests: each starts from an empty table).
void ClearDebugCommands();

}  // namespace utility
