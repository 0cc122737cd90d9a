// The handlers the toolkit report dispatcher hands the download reports to: each takes the fields
// of its report, the dispatcher having checked the record for null. They run on the thread that
// raised the report.
#pragma once

#include <stdint.h>

#include "corv_ttk.h"
#include "corv_ttk_chan.h"

extern "C" {

// The download-trigger table was analysed (the record's result, maker and model ids).
void APP_Arib_NotifySDTTResult(const TTK_SDTTResult* result);
// The receiver software download moved to a status (TTK_DownloadStatus).
void APP_Arib_NotifyDownloadStatus(uint32_t status);
// A receiver software download was announced.
void APP_Arib_NotifyDownloadSchedule(const TTK_SWDownloadInfo* info);
// A frequency-list update may be applied: the answer goes into *update.
void APP_Arib_NotifyFreqListUpdate(uint8_t* update, uint32_t type);
// The frequency-list download ended (0 success).
void APP_Arib_NotifyFreqDownStatus(uint32_t status);
// The BS or CS logo download ended (ret 0 success; kind 1 BS, 2 CS).
void APP_Arib_NotifyBSCSLogoStatus(uint32_t ret, uint32_t kind);

}  // extern "C"
