// The public face of the base library: each Corv_Base_ function forwards to one operation of the
// library and returns its result unchanged. The forwarding fixes the width each argument is cut to
// (callers may pass wider values) and the few checks and conversions callers rely on. The selection
// manager, the EPG engine and the caption decoder define their own public functions.
#include "base_internal.h"

extern "C" {

int Corv_Base_COMInitilze(void) { return COM_Arib_Initilze(); }
int Corv_Base_Arib_SecAllStop(void) { return _si_Arib_SecAllStop(); }

// ------------------------------------------------------------------ PMT

uint8_t Corv_Base_Arib_PmtCheckHasBMLData(void) { return _si_Arib_PmtCheckHasBMLData(); }
// The eight-bit unsigned result cannot be negative, so a caller can test it for zero or nonzero
// but not for an error below zero as with an int.
uint8_t Corv_Base_PmtChekRecieve(void) { return _si_Arib_PmtChekRecieve(); }
int Corv_Base_PmtGetDataEncode(AribPmtDataEncode* list) { return _si_Arib_PmtGetDataEncode(list); }
int Corv_Base_PmtGetData(uint8_t* buffer, uint32_t capacity, uint32_t* size) {
  return _si_Arib_PmtGetData(buffer, capacity, size);
}
int Corv_Base_PmtStartPcr(void) { return _si_Arib_PmtStartPcr(); }
int Corv_Base_PmtSetActiveComponent(const AribActiveComponentList* list) { return _si_Arib_PmtSetActiveComponent(list); }
int Corv_Base_PmtGetVideoPidByStreamType(uint32_t* pid) { return _si_Arib_PmtGetVideoPidByStreamType(pid); }
int Corv_Base_PmtGetAudioPidByStreamType(uint32_t* pid) { return _si_Arib_PmtGetAudioPidByStreamType(pid); }
// Nothing is returned, so a caller learns the outcome only through the entries and the count
// variable.
void Corv_Base_PmtGetDefaultContentFromPmt(AribPmtComponent* entries, uint32_t* count) {
  _si_Arib_PmtGetDefaultContentFromPmt(entries, count);
}
// Only the low eight bits of the tag reach the lookup: 0x130 is looked up as 0x30. The cast makes
// that narrowing explicit.
int32_t Corv_Base_PmtTag2EsPid(uint32_t tag) { return _si_Arib_PmtTag2EsPid(static_cast<uint8_t>(tag)); }

// ------------------------------------------------------------------ files and the service list

int Corv_Base_COMFileRead(void* buffer, uint32_t* size, const char* path) { return Arib_ComFileRead(buffer, size, path); }
// The size goes by pointer for a write too, as in the read, so callers need a variable to point at
// rather than a plain number.
int Corv_Base_COMFileWrite(const void* data, uint32_t* size, const char* path) {
  return Arib_ComFileWrite(data, size, path);
}
int Corv_Base_ComRmServicesInFlash(void) { return Chan_Arib_RmServicesInFlash(); }
int Corv_Base_COMSaveServiceList(const ServiceListGroup* group) { return Chan_Arib_SaveServiceList(group); }
int Corv_Base_COMLoadServiceList(ServiceListGroup* group, uint32_t records) {
  return Chan_Arib_LoadServiceList(group, records);
}

// ------------------------------------------------------------------ SDT and logos

int Corv_Base_SdtGetServiceDescListForActualSDT(SdtServiceNameEntry* entries, uint8_t* count) {
  // The count is eight bits wide, so one call can report at most 255 entries.
  return _si_Arib_GetServiceDescList(entries, count);
}
int Corv_Base_SdtGetTSIDForActualSDT(uint16_t* ts_id) {
  // A null pointer ends the call here with 0, before the SDT module is reached. The other wrappers
  // hand their pointers on as they come.
  if (!ts_id) return 0;
  return _si_Arib_GetTS_id(ts_id);
}
int Corv_Base_SdtGetServiceNameFromActualSDT(uint32_t service_id, uint8_t* name, uint8_t* length) {
  // The lookup uses the low 16 bits of the service id: 0x10400 asks for the same service as
  // 0x0400.
  return _si_Arib_GetServiceDesc(static_cast<uint16_t>(service_id), name, length);
}
int Corv_Base_Arib_GetLogoId(uint32_t service_id, uint16_t* logo_id) {
  return _si_Arib_GetLogoId(static_cast<uint16_t>(service_id), logo_id);
}
// The second argument is unnamed and ignored. It stays in the signature so that callers passing
// two arguments still match; whatever they put there has no effect on the result.
int Corv_Base_SdtGetSdtSimpleLogoData(TTK_LogoRequest* request, uint32_t) { return _si_Arib_GetSdtSimpleLogoData(request); }
// Takes the same request type as the SDT logo call, and drops its second argument in the same way.
int Corv_Base_CdtGetCdtLogoData(TTK_LogoRequest* request, uint32_t) { return _prgArib_SiGetCdtLogoData(request); }

// ------------------------------------------------------------------ time

int32_t Corv_Base_TotConvert_Systime_to_unimin(const AribDateTime* t) { return _si_Arib_TotConvert_Systime_to_unimin(t); }
void Corv_Base_SetSystemTime(const AribDateTime* t) { _si_Arib_TotSetSystemTime(t); }
void Corv_Base_GetSystemSeconds(uint32_t* seconds) { _si_Arib_TotGetSystemSeconds(seconds); }
void Corv_Base_GetSystemTime(AribDateTime* t) { getSystemTime(t); }
// No length goes with the input pointer, so the caller must make sure the whole encoded time is
// present before calling.
int Corv_Base_TotMJDJTCtoDateTime(const uint8_t* mjd_time, AribDateTime* t) { return _si_Arib_MJD_JTCtoDateTime(mjd_time, t); }
// The result uses the date and time structure, but what it holds is a length of time and not a
// moment.
int Corv_Base_TotDurationtoDateTime(const uint8_t* bcd, AribDateTime* t) { return _si_Arib_DurationtoDateTime(bcd, t); }

// ------------------------------------------------------------------ LDT and the bulletin board

int Corv_Base_Arib_GetLdtDescription(uint32_t orig_service_id, uint32_t description_id, uint8_t* buffer,
                                     uint32_t capacity, uint32_t* length) {
  // Both ids are cut to 16 bits, while the buffer capacity keeps its full 32 bits.
  return _si_Arib_LdtAnalyze(static_cast<uint16_t>(orig_service_id), static_cast<uint16_t>(description_id), buffer,
                             capacity, length);
}
int Corv_Base_NBitGetCurrentBoardMsg(NetworkBoardInfo* board) { return _si_Arib_NBitGetCurrentBoardMsg(board); }
int Corv_Base_NBitGetCurrentBoardRef(NetworkBoardInfo* board) { return _si_Arib_NBitGetCurrentBoardRef(board); }

// ------------------------------------------------------------------ SDTT

int Corv_Base_SdttStart(uint32_t pid, uint32_t maker_id, uint32_t model_id) {
  // The PID keeps 16 bits, enough for any 13-bit transport stream PID. Maker and model keep eight,
  // so model 0x105 starts the same search as model 0x05.
  return _si_Arib_SdttStart(static_cast<uint16_t>(pid), static_cast<uint8_t>(maker_id), static_cast<uint8_t>(model_id));
}
int Corv_Base_SdttStop(void) { return _si_Arib_SdttStop(); }
// The signed 32-bit result has the type of the size argument of Corv_Base_SdttAnalyze, so a length
// can be passed on without conversion.
int32_t Corv_Base_SdttGetResultLength(void) { return _si_Arib_SdttGetResultLength(); }
void* Corv_Base_SdttAnalyze(void* buffer, int32_t size) { return _si_Arib_SdttAnalyze(buffer, size); }
// Reads the state through an accessor declared in base_internal.h, which the tests share, so
// changing that accessor also changes this public call.
uint32_t Corv_Base_SdttGetAnalyzeState(void) { return Base_SdttState(); }

// ------------------------------------------------------------------ frequency lists

int Corv_Base_RemoveFrequencyLists(void) { return DDL_RemoveFrequencyLists(); }
int Corv_Base_LoadFrequencyListInex(AribFrequencyListIndex* index) { return DDL_LoadFrequencyListIndex(index); }
int Corv_Base_SaveFrequencyListInex(const AribFrequencyListIndex* index) { return DDL_SaveFrequencyListIndex(index); }
int Corv_Base_SaveFrequencyList(const AribFrequencyList* list, uint32_t area) {
  // Area 0x10005 is saved as area 5. The load below cuts its area the same way, so a list saved
  // under a wide value is asked for under the same number.
  return DDL_SaveFrequencyList(list, static_cast<uint16_t>(area));
}
int Corv_Base_LoadFrequencyList(AribFrequencyList* list, uint32_t area) {
  return DDL_LoadFrequencyList(list, static_cast<uint16_t>(area));
}
AribFrequencyList* Corv_Base_FrequencyListAnalyse(const uint8_t* module, uint32_t len, AribFrequencyList* list,
                                                  uint32_t capacity) {
  // The result is a pointer, not a status number as in the save and load calls. Both sizes have
  // the same type, so swapping them would still compile: len belongs to the module, capacity to
  // the list.
  return DDL_FrequencyListAnalyse(module, len, list, capacity);
}


// ------------------------------------------------------------------ software download

int Corv_Base_dsmccArib_Stop_filter(void) { return _dsmccArib_Stop_filter(); }

}  // extern "C"
