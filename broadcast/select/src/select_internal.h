// Inside the selection manager: logging, the handlers of the state table, the task's statics that
// Inside the selection manager: logging, the handlers of the state table, the task's statics that
// several sources share, the operations of the scans, EPG collections and download tunes, and what
// the handlers call of the BS/CS database (the satellite library).
#pragma once

#include <cstdint>

#include "Utility.h"
#include "corv_aribsat.h"
#include "corv_base.h"
#include "corv_select.h"

// ------------------------------------------------------------------ logging

// "file:%s [%d] func:%s\t" and the text, when the base trace module's level allows; every source
// file defines kSelSource.
#define SEL_LOG(level, ...)                                                 \
  do {                                                                      \
    if (MessageEnabled(BASE_TRACE_MODULE, (level))) {                       \
      MessageModule(BASE_TRACE_MODULE);                                     \
      MessageLevelInfo(level);                                              \
      Message("file:%s [%d] func:%s\t", kSelSource, __LINE__, __func__);    \
      Message(__VA_ARGS__);                                                 \
      MessageFlush();                                                       \
    }                                                                       \
  } while (0)
#define SEL_RED "\x1b[31;1m"
#define SEL_NORMAL "\x1b[0m"

// Holds gMutexMng for a scope.
class SelLock {
 public:
  SelLock();
  ~SelLock();
  SelLock(const SelLock&) = delete;
  SelLock& operator=(const SelLock&) = delete;
};

// Holds a table module's mutex for a scope.
class SelTableLock {
 public:
  explicit SelTableLock(pthread_mutex_t* m) : m_(m) { pthread_mutex_lock(m_); }
  ~SelTableLock() { pthread_mutex_unlock(m_); }
  SelTableLock(const SelTableLock&) = delete;
  SelTableLock& operator=(const SelTableLock&) = delete;

 private:
  pthread_mutex_t* m_;
};

// ------------------------------------------------------------------ the task

using SelHandler = void (*)(uint8_t type, uint8_t* payload);

// The least payload each message type's handlers read (0: they read none).
int32_t Sel_PayloadNeeded(int32_t type);
// The handler of a (type, state) pair; the error handler for a type outside 0..MSGTYPE_SEL_MAX.
SelHandler Sel_HandlerOf(int32_t type, uint32_t state);
// Runs one received message as the task does: checks its type and size, then the handler of
// (type, fSelState). The payload is the task's 512-byte receive buffer.
void Sel_Dispatch(int32_t type, uint8_t* payload, int32_t size);
// Takes one message off the selection queue (waiting when `wait`) and dispatches it: true when one
// was handled.
bool Sel_RunOne(bool wait);

int _selArib_MessageReceive(int32_t* type, void* data, int32_t* size);
int _selArib_MessageReceive_Async(int32_t* type, void* data, int32_t* size);
void _selArib_ClearCmdInQueue(void);

void _selArib_StatError(uint8_t type, uint8_t* payload);
void _selArib_StatEmpty(uint8_t type, uint8_t* payload);

// Raises a base event whose data block is the callback's 1036 bytes with the given first words.
void Sel_Notify(uint32_t event, uint32_t word0, uint32_t word1 = 0);
// Writers of the selection record that other threads read (under gMutexMng).
void Sel_SetState(uint32_t state);
void Sel_SetCurrent(ServiceListInfo* record);

// Statics of the task shared by its sources.
extern uint32_t original_network;
extern ServiceListInfo sSatTuneService;
extern uint32_t sFirstTune;
extern uint16_t sPmtPid;
extern uint32_t sPatErrCount;
extern uint8_t sEwsNotified;
extern uint8_t sTempSvcNotified;
extern uint8_t sTempSvcIsCurrent;
extern uint16_t BsCsTsid;

// ------------------------------------------------------------------ tuning

extern "C" {
int _selArib_TuningChannel(uint32_t kind, uint8_t phyChan, uint16_t tsId, uint8_t bStop);
int _selArib_TunerControl(uint32_t winType, uint32_t tunerType, uint8_t phyChan, uint8_t sameTs, uint8_t* bIsLock);
int _selArib_NormalTuneFilter(void);
int _selArib_StopAllCcAndSecFilters(void);
int _selArib_GetLowBitLayerPmtPid(uint16_t serviceId, uint16_t* pid);
}
void _selArib_JudgeEwsNotify(uint8_t flag);
int _selArib_GetNormalBSCSTuneInfo(uint8_t type, const uint8_t* payload, uint8_t* channel, uint32_t* word1,
                                   uint32_t* word2);
// The satellite database's answer to the PAT handling: 0 and the service type when the service of
// (TS id, service id) is in the BS (1) or CS (2) table.
int Sel_SatLookupService(uint32_t network, uint16_t tsid, uint16_t serviceId, uint16_t* serviceType);
// The tuner type of the selection's network: 3 terrestrial, 5 BS, 7 CS.
uint32_t Sel_TunerType(void);
// The list's capacity (0 before it is allocated).
uint32_t Sel_Capacity(void);

// ------------------------------------------------------------------ handlers

// Normal tune.
void _selArib_InitStatNormalTune(uint8_t type, uint8_t* payload);
void _selArib_TuneStatNormalTune(uint8_t type, uint8_t* payload);
void _selArib_FinStatNormalTune(uint8_t type, uint8_t* payload);
void _selArib_TuneStatPatUpdate(uint8_t type, uint8_t* payload);
void _selArib_TuneStatPmtUpdate(uint8_t type, uint8_t* payload);
void _selArib_TuneStatNitUpdate(uint8_t type, uint8_t* payload);
void _selArib_TuneStatSdtUpdate(uint8_t type, uint8_t* payload);
void _selArib_TuneStatPatPmtTimeOut(uint8_t type, uint8_t* payload);
void _selArib_TuneStatNitTimeOut(uint8_t type, uint8_t* payload);
void _selArib_TuneStatSdtTimeOut(uint8_t type, uint8_t* payload);
void _selArib_FinStatPatUpdate(uint8_t type, uint8_t* payload);
void _selArib_FinStatPmtUpdate(uint8_t type, uint8_t* payload);
void _selArib_FinStatNitUpdate(uint8_t type, uint8_t* payload);
void _selArib_FinStatSdtUpdate(uint8_t type, uint8_t* payload);
void _selArib_FinStatPatPmtTimeOut(uint8_t type, uint8_t* payload);
void _selArib_FinStatNitSdtTimeOut(uint8_t type, uint8_t* payload);
void _selArib_ComStatOSDTUpdate(uint8_t type, uint8_t* payload);
void _selArib_NotifyEitEventRelyStart(uint8_t type, uint8_t* payload);

// Events and table updates.
void _selArib_ComStatBitUpdate(uint8_t type, uint8_t* payload);
void _selArib_ComStatEitUpdate(uint8_t type, uint8_t* payload);
void _selArib_ComStatCdtUpdate(uint8_t type, uint8_t* payload);
void _selArib_ComStatSdttUpdate(uint8_t type, uint8_t* payload);
void _selArib_ComStatTotUpdate(uint8_t type, uint8_t* payload);
void _selArib_ComStatSdttTimeOut(uint8_t type, uint8_t* payload);
void _selArib_NotifyEitMVEventStart(uint8_t type, uint8_t* payload);
void _selArib_NotifyEitMVEventEnd(uint8_t type, uint8_t* payload);
void _selArib_ParentalControlStart(uint8_t type, uint8_t* payload);
void _selArib_JudgeTempServiceNotify(uint8_t present);

// ------------------------------------------------------------------ the scans, EPG collections,
// download tunes and BS/CS selections (their own sources)

extern "C" {
void _selArib_InitStatDownldTune(uint8_t type, uint8_t* payload);
void _selArib_TuneStatDownldTune(uint8_t type, uint8_t* payload);
void _selArib_FinStatDownldTune(uint8_t type, uint8_t* payload);
void _selArib_FinStatDownldEnd(uint8_t type, uint8_t* payload);
void _selArib_InitStatEpgTune(uint8_t type, uint8_t* payload);
void _selArib_TuneStatEpgTune(uint8_t type, uint8_t* payload);
void _selArib_FinStatEpgTune(uint8_t type, uint8_t* payload);
void _selArib_ComStatEpgCancel(uint8_t type, uint8_t* payload);
void _selArib_InitStatAutoScan(uint8_t type, uint8_t* payload);
void _selArib_TuneStatAutoScan(uint8_t type, uint8_t* payload);
void _selArib_FinStatAutoScan(uint8_t type, uint8_t* payload);
void _selArib_InitStatManualScan(uint8_t type, uint8_t* payload);
void _selArib_TuneStatManualScan(uint8_t type, uint8_t* payload);
void _selArib_FinStatManualScan(uint8_t type, uint8_t* payload);
void _selArib_ComStatScanCancel(uint8_t type, uint8_t* payload);
void _selArib_TuneStatScanCancel(uint8_t type, uint8_t* payload);
void _selArib_ComStatEitFiltering(uint8_t type, uint8_t* payload);
void _selArib_FinStatEitFiltering(uint8_t type, uint8_t* payload);
void _selArib_ComStatEitFilterStop(uint8_t type, uint8_t* payload);
void _selArib_ComStatEitDBComplete(uint8_t type, uint8_t* payload);
void _selArib_InitBSCSNormalTune(uint8_t type, uint8_t* payload);
void _selArib_TuneStatBSCSNormalTune(uint8_t type, uint8_t* payload);
void _selArib_FinStatBSCSNormalTune(uint8_t type, uint8_t* payload);
void _selArib_InitBSCSEpgTune(uint8_t type, uint8_t* payload);
void _selArib_TuneStatBSCSEpgTune(uint8_t type, uint8_t* payload);
void _selArib_FinStatBSCSEpgTune(uint8_t type, uint8_t* payload);

// Steps the handlers here hand over to.
int _selArib_SiTuneCancel(void);
int _selArib_DownloadCancel(void);
void _selArib_JudgeCreateServiceList(uint8_t table, uint16_t tsId);
void _selArib_ScanProcEnd(uint32_t code, uint8_t timeout);
int _selArib_DownloadTuneFilter(uint16_t pid);
int _selArib_EpgTuneFilter(uint8_t phyChan, uint16_t serviceId);
int _selArib_ScanTuneFilter(void);
void _selArib_ScanResetLastTsIds(void);

// The satellite library's parse drivers and updates (broadcast/satellite).
void Arib_Sat_SetNitValid(uint8_t valid);
void Arib_Sat_SetSdtValid(uint8_t valid);
int Arib_Sat_ScanNitParse(uint32_t network, uint8_t phyChan, uint8_t update);
int Arib_Sat_ScanSdtParse(uint32_t network, uint8_t phyChan, uint8_t update);
int Arib_Sat_OSdtAnalize(uint32_t network, uint8_t phyChan, uint8_t update);
int Arib_Sat_BSCSNitServiceUpdate(uint32_t network);
int Arib_Sat_BSCSSdtServiceUpdate(uint32_t network);
}

// ------------------------------------------------------------------ scans, EPG collection tunes and
// the download tune (corv_base_select_scan, _epgtune, _download)

// One entry of the auto scan's reception table: the quality with which a TS was taken.
struct TsSigInfo_t {
  uint16_t ts_id;  // 0: a free entry
  uint16_t sig_level;
  uint32_t ber;
};
// gMxPhyChanNo entries, allocated with the list.
extern TsSigInfo_t* gTsSigInfo;
// The last physical channel an auto scan tries.
constexpr uint8_t kSelScanLastChan = 113;

extern "C" {
void _selArib_ScanTuneChan(uint8_t kind, uint8_t phyChan);
void _selArib_CreateServiceList(void);
// Clears the reception table and points the scan's fTsSigInfo at it.
void _selArib_SetScanBuffMemory(void);

int _selArib_CheckDownloadInfo(const uint16_t* ids, const DldParam* params);

uint32_t _selArib_SiTuneChan(uint8_t* more);
uint32_t _selArib_SiBSTuneChan(uint8_t* more);
uint32_t _selArib_SiCSTuneChan(uint8_t* more);
}

