/*
 * The scan service: automatic scans of the current source's network (terrestrial digital, BS, CS or
 * analog) on the thread "APP_Scan_AutoScanThread", manual scans of one physical channel, progress
 * and end notifications for the UI, the one-touch key maps rebuilt after a scan, and the toolkit's
 * questions and reports during a scan.
 *
 * Calling order: APP_Scan_StartAutoScan starts the thread (a second start while one runs is refused);
 * the UI polls APP_Scan_IsScanning and APP_Scan_GetScanRate on 0x200016 and sees 0x200017 at the end
 * (100 ms after the last 0x200016, platform clock), 0x200018 on a cancel. APP_Scan_CancelAutoScan
 * cancels and joins the thread when there is one. The application's callback hands the toolkit's
 * reason 19 to APP_Scan_TTKNotifyAutoScanEnd, reason 9 to APP_Scan_CheckAirDTVSerivce and reason 46
 * to APP_Scan_ISDBTManualScanEnd.
 *
 * A terrestrial scan's thread waits for the end report (reason 19, status 0 or 4). The wait is
 * bounded: when no reason-19 report has come for APP_SCAN_REPORT_SILENCE_MS (the selection task
 * reports every physical channel, each within its tables' time-outs), the scan is cancelled and ends
 * as a cancel (the stored service list is reloaded).
 *
 * Threads: the UI thread (start, cancel, polls), the scan thread, the toolkit's callback thread
 * (reports). The scan's state words are atomic; the end result is kept under a lock.
 */
#ifndef TVSHELL_APP_SCAN_H
#define TVSHELL_APP_SCAN_H

#include <stdint.h>

#include "corv_base.h"

#ifdef __cplusplus
extern "C" {
#endif

#define APP_SCAN_REPORT_SILENCE_MS 60000u

/* ScanState values. */
#define APP_SCAN_IDLE 0u
#define APP_SCAN_RUNNING 1u
#define APP_SCAN_ATV_CANCELLED 2u
#define APP_SCAN_ATV_FINISHED 3u

/* Starts an automatic scan of the current source's network; keep_key_map 0 rebuilds the network's
 * one-touch key maps afterwards. 0 started; -1 when a scan thread runs already or cannot start. */
int APP_Scan_StartAutoScan(uint8_t keep_key_map);
/* Cancels the running automatic scan and joins its thread (if any; the thread clears system status 8
 * as it ends, else the cancel clears it); 0, or -1 when an analog scan could not be cancelled in time
 * or had finished. */
int APP_Scan_CancelAutoScan(void);
/* Waits until no automatic scan thread runs (the first start waits for its scan this way). */
void APP_Scan_WaitAutoScanEnd(void);
/* The program's stop: cancels a scan still running and joins the scan thread. */
void APP_Scan_Exit(void);
/* A manual scan of one physical channel on the current digital source: the terrestrial request's
 * result (the rest follows in APP_Scan_ISDBTManualScanEnd); 0 for BS and CS; -1 off digital sources. */
int APP_Scan_StartManulScan(uint32_t phy);
int APP_Scan_IsScanning(void);
/* The progress in percent, capped to 100. */
int APP_Scan_GetScanRate(void);
void APP_Scan_UpdateScanRate(void);
/* Reason 19: status 0 all done, 1 one transport stream done, 4 cancelled, else a PAT/PMT time-out. */
void APP_Scan_TTKNotifyAutoScanEnd(uint32_t status, uint32_t result);
/* Reason 9: *skip 1 for a service of rate type 1 (left out of the table), else 0; -1 for null. */
int APP_Scan_CheckAirDTVSerivce(ServiceListInfo* service, uint32_t* skip);
/* Reason 46: the end of a terrestrial manual scan. 0. */
int APP_Scan_ISDBTManualScanEnd(void);
/* The AFC flag and the fine-tune offset (kHz) of the window's current analog channel. */
int APP_Scan_GetATVAFC(uint32_t window, uint8_t* pATVAFC);
int APP_Scan_ATVGetFineTune(uint32_t window, uint32_t* pAdjustFreqKHZ);
int APP_Scan_SetATVAFC(uint32_t window, uint32_t flag);
int APP_Scan_ATVSetFineTune(uint32_t window, int32_t offset_khz);
/* The analog scan's cancel: 0 cancelled, -1 finished already or not stopped within 10 x 100 ms. */
int APP_Scan_ATV_Cancel(void);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_SCAN_H */
