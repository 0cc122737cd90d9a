// What the selection manager calls of the EPG engine and of data broadcasting. The program that
// links the selection manager links those with it; until they land the tests bring their own.
#pragma once

#include <cstdint>

#include "corv_base.h"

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

// ---- the EPG engine's collection over the networks' transport streams
// Each starts a collection and tunes its first TS through the selection's step operations: 0, or 1
// when that first step failed.
int _prgArib_AllEpgTune(void);
int _prgArib_BSAllEpgTune(void);
int _prgArib_CSAllEpgTune(void);
void _prgArib_BSClearEpgTuneStatus(void);
void _prgArib_CSClearEpgTuneStatus(void);
// Judges a completion (table id 0x4E or 0x50): the next TS through a step, or the end.
int _prgArib_EpgCollectJudge(uint16_t tableId);
void _prgArib_StopAllEitCollect(void);
void _prgArib_EitpfFiltering(void);
void _prgArib_EitSchFiltering(void);
void _prgArib_EitOtherpfFiltering(void);
void _prgArib_EitOtherSchFiltering(void);
void _prgArib_StopEitFilter(uint8_t kind);
// The continue flag the engine hands to the step operations.
extern uint8_t pContinue_tune;
// The collection tables: 200 summaries per network sorted by TS id (service id 0 ends them), their
// number, the index being visited, and per summary the completion of its schedule tables.
#define EPG_SAT_SERVICE_MAX 200
typedef struct EpgSchServiceFlag {
  uint16_t service_id;
  uint8_t complete[4]; /* tables 0x50, 0x51, 0x58, 0x59: 1 complete */
  uint8_t reserved[6];
} EpgSchServiceFlag;
extern struct AribSatServiceSummary Epg_BSservice[EPG_SAT_SERVICE_MAX];
extern struct AribSatServiceSummary Epg_CSservice[EPG_SAT_SERVICE_MAX];
extern uint32_t epg_bs_num;
extern uint32_t epg_cs_num;
extern uint32_t epg_bs_count;
extern uint32_t epg_cs_count;
extern EpgSchServiceFlag bs_sch_service_flg[EPG_SAT_SERVICE_MAX];
extern EpgSchServiceFlag cs_sch_service_flg[EPG_SAT_SERVICE_MAX];

// ---- data broadcasting
void AribStartTuneInit(void);
void Peer_Arib_JudgeBMLstart(void);
void Peer_Arib_ChanEnd(void);
void Peer_Arib_NvInit(void);  // at the start of a terrestrial auto scan

// ---- the toolkit's table of download modules: a download request names its module table by a
// handle; null for a handle the toolkit does not hold.
DldModule* Ttk_Arib_DownloadModules(uint32_t handle);
}
