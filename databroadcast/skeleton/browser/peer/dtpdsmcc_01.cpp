// The browser engine's module access (dtvDSMCC_*Peer) over the DSM-CC engine's requests: each a
// round trip to the DSM-CC task, its answer mapped onto SlimDtvResult.
#include <unistd.h>

#include "dsmcc_api.h"
#include "dbhost_internal.h"

extern "C" {

// Each call here is handed to its DsmccAPI counterpart, and this layer keeps no state of its own
// between calls. Initialize and Finalize bracket the session; checking, describing, reading and
// closing a module all go by an id. Status codes from the engine are translated on the way back
// for checking, describing and closing, while the results of a request and of a read are passed on
// as they come.
int32_t dtvDSMCC_InitializePeer(void) {
  DB_TRACE(2, "dtvDSMCC _InitializePeer, application_main,pid=%d\n", static_cast<int>(getpid()));
  if (DsmccAPI_Initialize() != 0) {
    DB_TRACE(1, "DsmccAPI_Initialize NG\n");
    Peer_Arib_SysError();
    return SLIM_E_DTV_GENERIC;
  }
  return SLIM_E_DTV_OK;
}

void dtvDSMCC_FinalizePeer(void) { DsmccAPI_Finalize(); }

int32_t dtvDSMCC_RequestPeer(int32_t component_tag, int32_t module_id) {
  DB_TRACE(4, "dtvDSMCC_RequestPeer in_component_tag = 0x%x ,in_module_id = 0x%x \n",
           static_cast<unsigned>(component_tag), static_cast<unsigned>(module_id));
  return DsmccAPI_Request(component_tag, module_id);
}

// The answer 1 is not an error: it says that data is still arriving, so a poller has to tell it
// apart from SLIM_E_DTV_OK, which reports the end of reception.
int32_t dtvDSMCC_CheckDataPeer(int32_t id) {
  const int r = DsmccAPI_CheckData(id);
  switch (r) {
    case 1:
      DB_TRACE(6, "Data is receiving........\n");
      return 1;
    case DSMCC_E_GENERIC:
      return SLIM_E_DTV_GENERIC;
    case DSMCC_E_ILLEGALPARAMETER:
      return SLIM_E_DTV_ILLEGALPARAMETER;
    default:
      DB_TRACE(4, "[DSMCC_DATA_TRACE]dtvDSMCC_CheckData :in_id = %d ,Data receive DONE!\n", static_cast<int>(id));
      return SLIM_E_DTV_OK;
  }
}

int32_t dtvDSMCC_GetInfoPeer(int32_t id, DSMCCModuleInfo* out_info) {
  DB_TRACE(4, "try to get DSMCCModuleInfo about id  %d \n", static_cast<int>(id));
  // This check has to come before the engine call, and the trace further down also reads through
  // the pointer. That trace runs only once both error codes are ruled out.
  if (!out_info) return SLIM_E_DTV_ILLEGALPARAMETER;
  const int r = DsmccAPI_GetInfo(id, out_info);
  if (r == DSMCC_E_GENERIC) return SLIM_E_DTV_GENERIC;
  if (r == DSMCC_E_ILLEGALPARAMETER) return SLIM_E_DTV_ILLEGALPARAMETER;
  DB_TRACE(4, "out_info :fModuleType = 0x%x,fModuleSize = 0x%x, fOriginalModuleSize = 0x%x,fCompressionType = 0x%x\n",
           static_cast<unsigned>(out_info->fModuleType), static_cast<unsigned>(out_info->fModuleSize),
           static_cast<unsigned>(out_info->fOriginalModuleSize), static_cast<unsigned>(out_info->fCompressionType));
  return SLIM_E_DTV_OK;
}

int32_t dtvDSMCC_ReadPeer(int32_t id, void* out_data_buf, int32_t in_data_len) {
  DB_TRACE(4, " in_id = %d ,out_data_buf = %p,in_data_len = 0x%x \n", static_cast<int>(id), out_data_buf,
           static_cast<unsigned>(in_data_len));
  // A length of 0 is let through to the engine; only a negative length or a null buffer is refused
  // here.
  if (!out_data_buf || in_data_len < 0) return SLIM_E_DTV_ILLEGALPARAMETER;
  const int r = DsmccAPI_Read(id, out_data_buf, in_data_len);
  if (r == DSMCC_E_GENERIC) DB_TRACE(4, "dtvDSMCC_ReadPeer ret = SLIM_E_DTV_GENERIC \n");
  return r;
}

int32_t dtvDSMCC_ClosePeer(int32_t id) {
  const int r = DsmccAPI_Close(id);
  if (r == DSMCC_E_GENERIC) {
    DB_TRACE(2, "DsmccAPI_Close Error!\n");
    return SLIM_E_DTV_GENERIC;
  }
  if (r == DSMCC_E_ILLEGALPARAMETER) {
    DB_TRACE(2, "DsmccAPI_Close Illegal_parameters!\n");
    return SLIM_E_DTV_ILLEGALPARAMETER;
  }
  return SLIM_E_DTV_OK;
}

}  // extern "C"
