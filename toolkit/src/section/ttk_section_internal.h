// Shared inside the channel layer's section access (src/section): captions, EIT, PMT, audio and the
// downloads announced by SDTT.
#pragma once

#include "ttk_chan_internal.h"

// ---------------------------------------------------------------- frequency lists and BS/CS logos
// What the toolkit's other modules call of the frequency lists and logos carried by download, and
// what these call of the download announcements, the emergency-warning area, the scans and the
// service-list store.
#include <cstdint>

#include "corv_base.h"
#include "corv_ttk.h"

extern "C" {
// The download announcements: the analysed SDTT into a buffer (non-zero when it holds one) and the
// module table with the buffers of a record's running download (null while none is allocated).
uint32_t Corv_Ttk_Data_EngineeringGetSDTT(void* buffer, uint32_t size);
DldModule* TTK_Dld_RecordModules(const TTK_DownloadRecord* record);
// The receiver's area code (0, 1501 for null); a manual scan of one physical channel (0 sent);
// the terrestrial service list saved (0 saved).
uint32_t Corv_Ttk_EWS_Get_AreaCode(uint16_t* area_code);
uint32_t Corv_Ttk_Scan_Manual_AirDigital(uint8_t area_code, uint8_t phy_chan);
uint32_t Corv_Ttk_Chan_SaveServiceList(void);

// The frequency-list identity the SDTT monitoring filters on (0xFF/0xF8 at start-up); the
// monitoring switch rewrites it.
void TTK_Freq_SetIdentity(uint8_t maker_id, uint8_t model_id);
TTK_DldMakerIdentity TTK_Freq_GetIdentity(void);
// Applies one due entry of a stored list (`area_byte` = area + 0x40): 0 applied or nothing to
// do, 1 failed, 1501 for null. Scans and tunes it starts are awaited through the update flag.
uint32_t TTK_Freq_Update(const AribFrequencyInfo* entry, uint8_t area_byte);
// The frequency-update flag: 0 a scan or tune started here runs, 1 it succeeded, 2 it failed.
uint32_t TTK_Freq_UpdateFlagGet(void);
// 1 while the frequency-list files (lists, index) or the logo module files are being written,
// told without waiting for the writer; the download stop reports it.
uint32_t TTK_Freq_FilesBusy(void);
uint32_t TTK_BSCSLogo_FilesBusy(void);
}
