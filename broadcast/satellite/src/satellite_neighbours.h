// What the satellite database calls of the selection manager. The program that links the database
// links the selection manager with it; the tests bring their own.
#pragma once

#include <cstdint>

extern "C" {
// Posts a message on the selection queue: 0 sent, anything else refused.
int Corv_Base_SELMessageSend(int32_t type, const void* data, int32_t size);
// Asks a running terrestrial scan to stop.
int Corv_Base_SELScanSuspend(void);
// Starts the selection's other-SDT filter (SI table type 21) for one TS; stops it.
int Corv_Base_SdtStartOSdt(uint32_t tsId);
int Corv_Base_SdtStopOSdt(void);
}
