// Shared inside the channel layer's section access (src/section): captions, EIT, PMT, audio and the
// downloads announced by SDTT.
#pragma once

#include "ttk_chan_internal.h"

// ---------------------------------------------------------------- selection requests, stores, PMT and PAT
#include "corv_select.h"
#include "platform/bytes.h"

namespace ttk {
// The payloads of the terrestrial tune (20 bytes) and of the download-service tune (24 bytes), laid
// out big-endian as the selection task reads them; `handle` names the record's module table in the
// download records' runtime table.
void BuildTunePayload(const TTK_TuneRecord& target, uint32_t window, uint32_t mode, uint8_t out[20]);
void BuildDownloadPayload(const TTK_DLTsInfo& ts, const TTK_DLCompatibility& compat, uint32_t handle,
                          uint8_t out[24]);
// The next-audio index the before-tune step resets (nothing else reads it).
uint32_t NextAudioPidIndex();
}  // namespace ttk

extern "C" {
// The download records' runtime table: the handle under which a compatibility record's module
// table is kept (0 when it has none), and the table a handle names (null for an unknown handle;
// the selection task resolves the handle of a download-service tune through it).
uint32_t TTK_Dld_ModuleTableHandle(const TTK_DLCompatibility* compat);
DldModule* Ttk_Arib_DownloadModules(uint32_t handle);

/* The selection manager's current terrestrial channel {3-digit number, branch}: 0, 7 when nothing
 * was tuned, 1501 for null. */
uint32_t Corv_Ttk_Chan_GetCurTuneChanInfo_Arib(SelChannelKey* info);
/* The shut-down of the ARIB side (the list saved, the base library's queues and threads removed):
 * 0, or 1 when the power-off control failed. */
uint32_t TTK_SYS_Finalize_Arib(TTK_AribInitResult* result);
}
