// The second CPU's PES filters as tests of libDemux's users play them: the four routines libDemux
// calls to take, place, start and stop a PES filter, one ring per filter in the shared memory, and
// the announcement of a packet through the routine libDemux installs ("PES_Int_Dispatch"). The
// routines are process-wide, so this is one set of free functions; the Utility library's channel
// is opened by the caller (Corv_Util_CPUComm_Init) before Install.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvtest {
namespace pes {

constexpr uint32_t kRingSize = 0x30000;  // room for the largest PES packet

// Takes one ring per filter from the shared memory and installs the routines; filters are handed
// out in turn from 0. False when a ring or a routine cannot be had.
bool Install();
// Gives the rings back (after the users of the filters have stopped).
void Release();
// Back to the first filter, nothing started or stopped, starts accepted.
void Reset();

// While set, the second CPU answers "not done" to filter starts.
void RefuseStarts(bool refuse);
// The filter started on `pid` and not stopped since, or -1.
int FilterOf(uint32_t pid);
// The filters stopped, in order.
std::vector<uint32_t> Stopped();

// Writes a packet into the filter's ring at `offset` (round the ring's end when it does not fit)
// and announces it. False when the announcement was not delivered.
bool Announce(uint32_t id, uint32_t pid, const uint8_t* packet, size_t size, uint32_t offset = 0);

}  // namespace pes
}  // namespace tvtest
