// What the EPG engine calls of the selection manager and its satellite database. The program that
// links the engine links the selection manager with it; until that lands the tests bring their own.
#pragma once

#include <cstdint>

extern "C" {
// The service type of a terrestrial service on a physical channel: 0 with *type, 1 when the service
// is not listed on that channel (or type is null).
int _selArib_GetServiceType(uint8_t phyChan, uint16_t serviceId, uint16_t* type);
// The service being received, or 0.
uint16_t _selArib_GetServiceId(void);
// Posts one message to the selection task: 0 sent, 401 refused.
int _selArib_MessageSend(int32_t type, const void* data, int32_t size);

// The satellite database's summary of a service (the fields the EPG engine reads).
typedef struct AribSatServiceSummary {
  uint16_t serviceid; /* 0 when no service of that id is known */
  uint16_t transport_stream_id;
  uint8_t service_type;
  uint8_t reserved[3];
} AribSatServiceSummary;
// Network 1 BS, 2 CS: 0 (whether or not a service matched), 1006 for another network, 1015 for a
// null record.
int Corv_Arib_Sat_GetServiceIDInfo(uint32_t type, AribSatServiceSummary* out, uint32_t serviceid);
}
