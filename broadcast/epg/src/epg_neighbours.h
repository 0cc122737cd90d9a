// What the EPG engine calls of the selection manager and its satellite database. The program that
// links the engine links the selection manager with it; until that lands the tests bring their own.
#pragma once

#include <cstdint>

#include "corv_base.h"

// The satellite database (`Corv_Arib_Sat_GetServiceIDInfo`, `Corv_Arib_Sat_GetServices`): network 1 BS,
// 2 CS; the service list in AribSatServiceEntry records.
#include "corv_aribsat.h"

extern "C" {
// The service type of a terrestrial service on a physical channel: 0 with *type, 1 when the service
// is not listed on that channel (or type is null).
int _selArib_GetServiceType(uint8_t phyChan, uint16_t serviceId, uint16_t* type);
// The service being received, or 0.
uint16_t _selArib_GetServiceId(void);
// The physical channel being received, or -1.
int32_t _selArib_GetPhysicalChan(void);
// The current network: 1 BS, 2 CS, 3 terrestrial.
void _selArib_GetOrginalNetwork(uint32_t* type);
// The ids of the current service: 0, or 1 when there is none (the outputs cleared).
int _selArib_GetChannel(uint16_t* orgNetworkId, uint16_t* tsId, uint16_t* serviceId);
// Every terrestrial service record on a physical channel (at most 255 written) and their count.
void _selArib_GetAllServiceToPhyChan(uint8_t phyChan, ServiceListInfo* out, uint8_t* count);
// Posts one message to the selection task: 0 sent, 401 refused.
int _selArib_MessageSend(int32_t type, const void* data, int32_t size);
// Back to Init with every section filter stopped.
void _selArib_InitSelection(void);
// The tune of the next transport stream of a collection (terrestrial list, Epg_BSservice,
// Epg_CSservice): 0 when the tune was requested; *more 1 while another one remains.
uint32_t _selArib_SiTuneChan(uint8_t* more);
uint32_t _selArib_SiBSTuneChan(uint8_t* more);
uint32_t _selArib_SiCSTuneChan(uint8_t* more);

}
