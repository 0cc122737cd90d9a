/*
 * The service selection manager of tvshell, terrestrial side: the selection task that runs every
 * request and table notice through its state table, tuning and tuner control, the normal-tune
 * handlers, the terrestrial service list with its branch numbers and its updates from the NIT and
 * SDT, and the event and table-update handlers.
 *
 * Start-up: _selArib_InstallHooks() fills the base library's selection hook table (task row 1, the
 * accessors the table handlers ask); call it before COM_Arib_Initilze. The service list is
 * allocated once with _selArib_SvListMemoryAllocate.
 *
 * Results: SEL_RESULT codes 600 to 611 unless a function says otherwise. The tuner is reached only
 * through the display layer's tuner table pVDL->Tuner (slots SetTunerByChanNo, GetStateInfo,
 * SetTSID).
 *
 * Threads: the handlers run on the selection task alone. The list and the selection record are
 * written under gMutexMng (the selection task; channel relocation on the toolkit's thread), and
 * the accessors other threads call read them under it.
 */
#ifndef CORV_SELECT_H
#define CORV_SELECT_H

#include <pthread.h>
#include <stdint.h>

#include "corv_base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ results, states, kinds */

typedef enum SEL_RESULT {
  ARIB_SEL_SUCCESS = 600,
  ARIB_SEL_FAIL = 601,
  ARIB_SEL_NULL_POINTER = 602,
  ARIB_SEL_RESERVED = 603, /* the toolkit's; nothing here returns it */
  ARIB_SEL_TUNER_REFUSED = 604,
  ARIB_SEL_NOT_IN_LIST = 606,
  ARIB_SEL_NOT_TUNED = 607,
  ARIB_SEL_LIST_FULL = 609,
  ARIB_SEL_SMALL_BUFFER = 610,
  ARIB_SEL_LIST_EMPTY = 611
} SEL_RESULT;

/* A failed request's result in the toolkit's numbering (0 for success). */
uint32_t _selArib_ConvertResult(uint32_t result);

typedef enum SelState { SEL_STAT_INIT = 0, SEL_STAT_TUNE = 1, SEL_STAT_TUNE_FINISH = 2 } SelState;

#define SEL_KIND_NONE 0
#define SEL_KIND_NORMAL 1
#define SEL_KIND_DOWNLOAD 2
#define SEL_KIND_EPG 5
#define SEL_KIND_AUTO_SCAN 7
#define SEL_KIND_MANUAL_SCAN 8

/* Bits of fSelFlag: the filters the current selection started. */
#define SEL_FLAG_PAT 0x0001
#define SEL_FLAG_PMT 0x0002
#define SEL_FLAG_CDT 0x0008
#define SEL_FLAG_SDT 0x0010
#define SEL_FLAG_NIT 0x0020
#define SEL_FLAG_NORMAL_SET 0x30B0 /* SDT, NIT, TOT, BIT and NBIT of a normal tune */
#define SEL_FLAG_EIT_PF 0x0100
#define SEL_FLAG_EIT_SCH 0x0200
#define SEL_FLAG_EIT_PF_OTHER 0x0400
#define SEL_FLAG_OSDT 0x8000

/* Window and TS id of a normal tune with no TS named. */
#define SEL_NO_TSID 0xFF00
/* Low-layer (partial reception) PMT PIDs: 0x1FC8 + (service_id & 7). */
#define SEL_LOW_LAYER_PMT_PID 0x1FC8

typedef struct TsSigInfo_t TsSigInfo_t; /* the scan table's entry, 8 bytes (the scans) */

/* Kind area of a normal tune. */
typedef struct SelNormalArea {
  uint32_t fWinType;  /* window word of the request, handed to the tuner */
  uint32_t fRateType; /* 0 full rate (through the PAT); else low rate (fixed PMT PID) */
  uint8_t fUnused;    /* overlays the download's component tag */
  uint8_t fPrevPhyChan;
  uint16_t fTuneTsId; /* SEL_NO_TSID when the tune named none */
} SelNormalArea;

/* Kind area of an EPG collection tune. */
typedef struct SelEpgArea {
  ServiceListInfo* fNextService;
  uint8_t fEpgTblFlag; /* 4 SDT, 8 TOT received */
} SelEpgArea;

/* Kind area of a scan. */
typedef struct SelScanArea {
  uint8_t fScanPhyChan;
  uint16_t fScanNetworkId;
  uint16_t fScanOrgNetworkId;
  uint16_t fScanTsId;
  uint16_t fAreaCode;
  uint16_t fWideAreaCode;
  uint8_t fScanTblFlag;
  uint8_t fSdtTimeOut;
  uint16_t fSigLevel;
  TsSigInfo_t* fTsSigInfo;
  uint32_t fBer;
} SelScanArea;

typedef struct SelMngInfo {
  uint32_t fSelState; /* SelState */
  uint32_t fTuneType; /* SEL_KIND_* */
  ServiceListInfo* fCurService;
  uint16_t fSelFlag;
  union {
    SelNormalArea normal;
    DldParam download; /* the download request's four words */
    SelEpgArea epg;
    SelScanArea scan;
  } u;
} SelMngInfo;

extern SelMngInfo gSelMngInfo;

/* ------------------------------------------------------------------ the terrestrial service list */

/* Key of a channel: three-digit number and branch. */
typedef struct SelChannelKey {
  uint16_t chan_3digit_num;
  uint8_t branch_num;
  uint8_t reserved;
} SelChannelKey;
/* Key of a TS: original network id and TS id; a service key adds the service id. */
typedef struct SelNetworkKey {
  uint16_t original_network_id;
  uint16_t ts_id;
} SelNetworkKey;
typedef struct SelServiceKey {
  uint16_t original_network_id;
  uint16_t ts_id;
  uint16_t service_id;
} SelServiceKey;

/* Search kinds of _selArib_FindServiceList. */
#define SEL_FIND_CHANNEL 0 /* SelChannelKey */
#define SEL_FIND_SERVICE_ID 1 /* uint16_t */
#define SEL_FIND_NETWORK 2 /* SelNetworkKey */
#define SEL_FIND_SERVICE 3 /* SelServiceKey */

extern ServiceListInfo* gServiceList; /* gMxPhyChanNo x gMxVirChanNo records, null until allocated */
extern uint8_t gMxPhyChanNo;
extern uint8_t gMxVirChanNo;
extern pthread_mutex_t gMutexMng; /* the list and gSelMngInfo (recursive) */
extern uint8_t bScanCl;           /* scan-cancel request */

/* Allocates (once) and clears the list: 0 on success, 601 for a zero dimension or a second call
 * with other dimensions, 401 when the memory cannot be had. */
int _selArib_SvListMemoryAllocate(uint8_t phyChans, uint8_t services);
/* Frees the list (orderly exit, tests). */
void _selArib_SvListMemoryFree(void);

void _selArib_InitServiceList(ServiceListInfo* record);
void _selArib_SetAllServiceNum(void);
uint16_t _selArib_GetAllServiceNum(void);
uint16_t _selArib_GetAllPhyChanNum(void);
void _selArib_SortServiceList(uint32_t kind, ServiceListInfo* records, uint8_t count);
ServiceListInfo* _selArib_FindServiceList(uint32_t kind, const void* key);

int32_t _selArib_3digitComp(const void* a, const void* b);
int32_t _selArib_ServiceIdComp(const void* a, const void* b);
int32_t _selArib_ChannelInfoComp(const void* a, const void* b);
int32_t _selArib_NwInfoComp(const void* a, const void* b);
int32_t _selArib_TsInfoComp(const void* a, const void* b);
int32_t _selArib_BroadCasterIDComp(const void* a, const void* b);
int32_t _selArib_AreaTypeComp(const void* a, const void* b);

int _selArib_ChgChannel(uint16_t orgNetworkId, uint16_t tsId, uint16_t serviceId, SelChannelKey* channel);
int _selArib_GetServiceType(uint8_t phyChan, uint16_t serviceId, uint16_t* type);
int32_t _selArib_GetPhysicalChan(void);
uint16_t _selArib_GetServiceId(void);
int _selArib_GetChannel(uint16_t* orgNetworkId, uint16_t* tsId, uint16_t* serviceId);
int _selArib_GetCurrentChanInfo(SelChannelKey* channel);
int _selArib_GetSubChannel(uint16_t chan3digit, uint32_t unused, uint8_t* branches, int16_t* count);
int _selArib_GetSignalStrength(uint32_t winType, uint32_t tunerType, uint32_t* level);
void _selArib_GetOrginalNetwork(uint32_t* type);
void _selArib_SetOrginalNetwork(uint32_t type);
int _selArib_GetAreaCodeInAllService(uint16_t* codes, uint16_t* count);
int _selArib_CheckNwStruct(const SelNetworkKey* key);
int _selArib_CheckChanStruct(const SelChannelKey* key);
int _selArib_ScanSuspend(void);
int _selArib_DownloadEnd(void);
void _SelArib_HandleServiceShow(int32_t sortKey);
void trace_svlist(const ServiceListInfo* record);
void service_show(const ServiceListInfo* record, int32_t level);

/* Branch numbers and channel relocation. */
void _selArib_SetBranchNumber(ServiceListInfo* records, uint8_t count, uint8_t mode);
int _selArib_UpdatePhysicalNum(uint16_t networkId, uint8_t oldChan, uint8_t newChan, uint16_t newNetworkId,
                               uint16_t newTsId);

/* Updates from the NIT and SDT. Event 81 carries the address of this record (valid during the
 * call): change 1 a service was added, 2 the NIT no longer announces it. */
typedef struct SelServiceChange {
  uint32_t change;
  ServiceListInfo* record; /* in gServiceList */
} SelServiceChange;

int _selArib_GetServiceInfo(ServiceListInfo* records, uint8_t* count);
int _selArib_NitServiceUpdate(void);
void _selArib_SdtServiceUpdate(void);
int _selArib_GetServiceList(void* buffer, uint16_t size, uint16_t* count);
int _selArib_SdtStartOSdtFilter(uint16_t tsId);
int _selArib_SdtStopOSdtFilter(void);

/* ------------------------------------------------------------------ tuning and accessors */

typedef struct ServiceListGroupOut {
  uint32_t count; /* capacity of the list */
  ServiceListInfo* records;
} ServiceListGroupOut;

int _selArib_StopAVDecAndCCDec(uint32_t unused);
uint8_t _selArib_GetWideAreaCode(uint16_t areaCode);
int _selArib_GetChanInfo(uint16_t* networkId, uint16_t* orgNetworkId, uint16_t* tsId); /* 0, or 1 none */
ServiceListInfo* _selArib_GetServiceGrp(ServiceListGroupOut* out);
uint8_t _selArib_GetPhysicalChanFromTsId(uint16_t tsId);
uint8_t _selArib_GetPhyNumFromServiceID(uint16_t serviceId);
void _selArib_GetServiceAddrToPhych(uint8_t phyChan, ServiceListInfo** out, uint8_t* count);
void _selArib_GetAllServiceToPhyChan(uint8_t phyChan, ServiceListInfo* out, uint8_t* count);
uint8_t _selArib_FindSvListSameTsIdInfo(uint16_t tsId, ServiceListInfo** first);
uint8_t _selArib_FindSvListSameTsIdInfo1(uint16_t tsId, ServiceListInfo** out);

/* ------------------------------------------------------------------ the task */

/* Fills the base library's selection hooks (task entry and accessors). */
void _selArib_InstallHooks(void);
void* _selArib_SelManageMain(void* arg);
int _selArib_MessageSend(int32_t type, const void* data, int32_t size); /* 0 or 401 */
void _selArib_InitSelection(void);
void _selArib_SelMngInfoInit(uint8_t bFilterStop);

/* ------------------------------------------------------------------ public functions */

int Corv_Base_SELMessageSend(int32_t type, const void* data, int32_t size);
int Corv_Base_SELStopAVDecAndCCDec(uint32_t unused);
uint8_t Corv_Base_Arib_GetWideAreaCode(uint32_t areaCode);
uint8_t Corv_Base_GetPhyFromServiceID(uint32_t serviceId);
ServiceListInfo* Corv_Base_SELGetServiceGrp(ServiceListGroupOut* out);
int Corv_Base_Arib_GetAreaCodeInAllService(uint16_t* codes, uint16_t* count);
int Corv_Base_SELScanSuspend(void);
void Corv_Base_SELSetAllServiceNum(void);
int Corv_Base_SELGetSignalStrength(uint32_t winType, uint32_t tunerType, uint32_t* level);
int Corv_Base_SELGetSubChannel(SelChannelKey channel, uint8_t* branches, int16_t* count);
int Corv_Base_SELGetCurrentChanInfo(SelChannelKey* channel);
int Corv_Base_SELGetChannel(uint16_t* orgNetworkId, uint16_t* tsId, uint16_t* serviceId);
ServiceListInfo* Corv_Base_SELFindServiceList(uint32_t kind, const void* key);
int Corv_Base_SELCheckNwStruct(const SelNetworkKey* key);
int Corv_Base_SELCheckChanStruct(const SelChannelKey* key);
void Corv_Base_SELInitServiceList(ServiceListInfo* record);
int Corv_Base_UpdatePhysicalNum(uint32_t networkId, uint32_t oldChan, uint32_t newChan, uint32_t newNetworkId,
                                uint32_t newTsId);
int Corv_Base_SELGetServiceList(void* buffer, uint16_t size, uint16_t* count);
int Corv_Base_SdtStopOSdt(void);
int Corv_Base_SdtStartOSdt(uint32_t tsId);
int Corv_Base_SELSvListMemoryAllocate(uint32_t phyChans, uint32_t services);
/* Before a terrestrial download tune: ids are the original network, TS and service id; 600 when the
 * parameters are acceptable and the listed service is an engineering service (type 0xA4), 606 when
 * it is not listed or of another type, 601 for refused parameters or a zero id, 602 for a null
 * pointer. */
int Corv_Base_SELCheckDownloadInfo(uint16_t* ids, DldParam* params);

/* ------------------------------------------------------------------ request payloads */

/* The readers of the two requests whose payloads carry multi-byte fields, big-endian. The task
 * reads every request through them; a sender checks its bytes against them. */
/* Type 2, 24 bytes: the ids, two unused bytes, then four words: the module count (first byte of
 * its word), the DII time-out in seconds, the component tag (first byte of its word) and the
 * handle of the toolkit's module table. */
typedef struct SelDownloadRequest {
  uint16_t original_network_id;
  uint16_t ts_id;
  uint16_t service_id;
  uint32_t module_num;
  uint32_t timeout;
  uint32_t tag_word;
  uint32_t modules_handle;
} SelDownloadRequest;
void _selArib_GetDownloadTuneInfo(const uint8_t* payload, SelDownloadRequest* request);

#ifdef __cplusplus
}
/* Type 1, 20 bytes: 3-digit number (u16), branch (u8), five unused bytes, window (u32), mode
 * (u32), a last unused word. 600, or 601 for another type or a null pointer. */
int _selArib_GetNormalTuneInfo(uint8_t type, const uint8_t* payload, SelChannelKey* key, uint32_t* win,
                               uint32_t* rate);
#endif

#endif /* CORV_SELECT_H */
