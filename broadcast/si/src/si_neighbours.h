// What the SI library calls of its neighbours: the A/V core (libstreamhub), and the service lists
// of the base library and the selection manager (used only by the EIT searches). The program that
// links the library links them with it; the tests bring their own.
#pragma once

#include <cstdint>

extern "C" {
// The demultiplexer's system time clock, a 27 MHz count: 0, or the A/V core's error.
int Corv_PCR_GetSWSTC(uint64_t* clock);
// Clock recovery on a PID by the second CPU: 0 when accepted.
int Corv_Streamhub_StartPCR(int ignored, int pid);

// The terrestrial service list: 92-byte records (the service id in bytes 52-53), as many as fit in
// `size` bytes, and their count. 600 when all fit, 610 when the buffer was too small, 611 when there
// is no list.
int Corv_Base_SELGetServiceList(void* buffer, uint16_t size, uint16_t* count);
// The physical channel of a terrestrial service, 0 when it is not listed.
int Corv_Base_GetPhyFromServiceID(uint16_t service_id);
// The services of network 1 (BS) or 2 (CS): 20-byte records (the service id in bytes 4-5); *count
// is the capacity on entry and the number written on return. 0, 1006 for another network, 1015
// for a null pointer.
int Corv_Arib_Sat_GetServices(uint32_t type, void* services, uint32_t* count);
}
