// What the SI library calls of the A/V core (libstreamhub). The program that links the library
// links the A/V core with it; the tests bring their own.
#pragma once

#include <cstdint>

extern "C" {
// The demultiplexer's system time clock, a 27 MHz count: 0, or the A/V core's error.
int Corv_PCR_GetSWSTC(uint64_t* clock);
// Clock recovery on a PID by the second CPU: 0 when accepted.
int Corv_Streamhub_StartPCR(int ignored, int pid);
}
