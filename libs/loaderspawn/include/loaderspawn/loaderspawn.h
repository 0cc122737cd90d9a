// Starting the second CPU's run-time loader (slaveload2) from a library: the A/V core reloads the
// decoder firmware with it, and the loader's own tests start it the same way. Any thread may call;
// the call waits for the loader's end.
#pragma once

#include <cstdint>

// Runs the program `program` (a path, or a name found on PATH) as slaveload2 with `image` and the
// load address, with this process's environment, and waits for it. Started directly, never through
// a shell, so no part of the image name is read as a command. Its exit status, or -1 when it could
// not be started or did not end normally.
int RunSlaveLoad2(const char* program, const char* image, uint32_t address);
