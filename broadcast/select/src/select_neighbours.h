// What the selection manager calls of the EPG engine (declared in the engine's own header) and of
// data broadcasting and the toolkit. The program that links the selection manager links those with
// it; the tests bring their own.
#pragma once

#include <cstdint>

#include "corv_base.h"
#include "corv_epg.h"  // the EPG engine: its calls, collection tables and relay record

extern "C" {
// ---- data broadcasting
void AribStartTuneInit(void);
void Peer_Arib_JudgeBMLstart(void);
void Peer_Arib_ChanEnd(void);
void Peer_Arib_NvInit(void);  // at the start of a terrestrial auto scan

// ---- the toolkit's table of download modules: a download request names its module table by a
// handle; null for a handle the toolkit does not hold.
DldModule* Ttk_Arib_DownloadModules(uint32_t handle);
}
