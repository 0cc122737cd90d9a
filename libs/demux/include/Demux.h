/*
 * libDemux: the transport library. The demultiplexer parts that the second CPU runs: the main
 * transport-stream input, eight PES data filters whose output rings the second CPU fills, and the
 * hardware PCR and STC. Every request is a routine of the second CPU called by name through the
 * Utility library's two-CPU calls; PES data comes back through the routine "PES_Int_Dispatch" that
 * this library installs, which queues a notice (at most 50 wait) for the thread "DemuxGetDataThrd".
 *
 * Every function returns 0 on success and 1 on failure.
 */
#ifndef LIBDEMUX_DEMUX_H
#define LIBDEMUX_DEMUX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DEMUX_PES_FILTERS 8
#define DEMUX_NO_PID 8192
#define DEMUX_NOTICE_QUEUE 50
#define DEMUX_MAX_PES_PACKET 65541 /* 6 header bytes and 65535 payload bytes */

/* Called as (0, data, length, filter id) on the data thread. The data stays valid only during the
 * call (it points into the second CPU's ring unless the packet wrapped round the ring's end). The
 * result is ignored. */
typedef int (*Corv_Demux_DataCallback)(int dev, const uint8_t* data, uint32_t length, int id);

int Corv_Demux_Init(int dev);
/* The orderly stop: stops the running filters, joins the data thread and forgets the filters; a
 * later Corv_Demux_Init starts afresh. 0, also when the library was not started. */
int Corv_Demux_Exit(int dev);
int Corv_Demux_MainInputEnable(int dev, int input, int format);
int Corv_Demux_GetFreePESFilterId(uint32_t* id);
int Corv_Demux_GetPESFilterAddr(uint32_t id, uint32_t* start, uint32_t* end);
int Corv_Demux_StartPESFilter(uint32_t id, uint32_t pid);
int Corv_Demux_StopPESFilter(uint32_t id);
int Corv_Demux_GetHWPCR(uint64_t* value);
int Corv_Demux_GetHWSTC(uint64_t* value);
/* Filters the PID in word 0 of `filter` (the other words are not read) into `callback`. */
int Corv_Demux_StartDataFilter_ext(int dev, uint32_t* id, const uint32_t* filter, Corv_Demux_DataCallback callback);
int Corv_Demux_StopDataFilter(int dev, uint32_t id);
int Corv_Demux_InstallMasterCallBacks(void);
/* The routine the second CPU calls: arguments 1-4 = filter id, offset, length, PID. */
void MasterRoutine_Demux_PES_Int_Dispatch(const uint32_t* args, uint32_t* results);

#ifdef __cplusplus
}
#endif

#endif /* LIBDEMUX_DEMUX_H */
