// What the selection manager calls of the EPG engine and of data broadcasting. The program that
// links the selection manager links those with it; until they land the tests bring their own.
#pragma once

#include <cstdint>

extern "C" {
// ---- the EPG engine
void _prgAirb_EitTuneInitData(void);  // the engine's per-tune data back to its start
void _prgArib_InitEitStatus(void);
int _prgArib_EpgDataFiltering(uint8_t phyChan);  // 0 when the schedule filtering started
void _prgArib_EitpfafterParse(uint16_t tsId, uint16_t serviceId, uint8_t tableId, uint32_t network);
void _prgArib_EitMV_ResetMVData(void);
void _prgArib_EitMV_GetMVGroupContent(void);  // clears g_Current_isMVEvent when there is no group
// The present event's parental rating into `buffer` of *size bytes: 0 with *size the bytes filled.
int _prgArib_GetCurParentalControl(uint8_t* buffer, uint32_t* size);
extern uint8_t g_Current_isMVEvent;
// The event relay the engine filled before it posted its notice: a valid byte, then the record
// (four bytes in).
extern uint8_t g_CurrentReliMng[];

// ---- data broadcasting
void AribStartTuneInit(void);
void Peer_Arib_JudgeBMLstart(void);
void Peer_Arib_ChanEnd(void);
}
