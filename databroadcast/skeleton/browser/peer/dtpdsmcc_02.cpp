// The root-certificate query of the browser engine, and the host's start-up steps around the
// carousel: the creation of queues 259 and 260, and the clearing of the timers and filter table.
#include <sys/ipc.h>
#include <sys/msg.h>

#include <initializer_list>

#include "dsmcc_api.h"
#include "dbhost_internal.h"
#include "platform/env.h"

extern "C" {

int32_t dtvDSMCC_CheckCertificatePeer(uint32_t* out_root_certificate_id, uint32_t* out_root_certificate_version,
                                      int32_t in_count) {
  if (in_count < 0 || (in_count > 0 && (!out_root_certificate_id || !out_root_certificate_version))) {
    DB_TRACE(2, "dtvDSMCC_CheckCertificatePeer ERR ILLEGALPARAMETER\n");
    return SLIM_E_DTV_ILLEGALPARAMETER;
  }
  // The engine's answer holds at most 12 pairs: a longer ask is cut to what can come back.
  const int32_t count = in_count > DSMCC_CERTIFICATES_MAX ? DSMCC_CERTIFICATES_MAX : in_count;
  const int r = DsmccAPI_CheckCertificate(out_root_certificate_id, out_root_certificate_version, count);
  switch (r) {
    case 0:
      return 0;
    case 1:
      for (int32_t i = 0; i < count; i++) {
        DB_TRACE(6, "dtvDSMCC_CheckCertificatePeer out_root_certificate_id[%x] %x \n", static_cast<unsigned>(i),
                 out_root_certificate_id[i]);
        DB_TRACE(6, "dtvDSMCC_CheckCertificatePeer out_root_certificate_version[%x] %x \n", static_cast<unsigned>(i),
                 out_root_certificate_version[i]);
      }
      return 1;
    case 2:
      return 2;
    case DSMCC_E_WOULDBLOCK:
      DB_TRACE(2, "dtvDSMCC_CheckCertificatePeer ERR WOULDBLOCK\n");
      return SLIM_E_DTV_WOULDBLOCK;
    case DSMCC_E_ILLEGALPARAMETER:
      DB_TRACE(2, "dtvDSMCC_CheckCertificatePeer ERR ILLEGALPARAMETER\n");
      return SLIM_E_DTV_ILLEGALPARAMETER;
    default:
      DB_TRACE(2, "dtvDSMCC_CheckCertificatePeer ERR GENERIC\n");
      return SLIM_E_DTV_GENERIC;
  }
}

int PeerDsmccQueReg(void) {
  // Only this process's data-broadcast side uses the queues: owner read and write.
  MsgID_BrowserDataUpate = msgget(plat::IpcKey(259), IPC_CREAT | 0600);
  if (MsgID_BrowserDataUpate < 0) {
    DB_TRACE(1, "create msgque fail! \n");
    return -1;
  }
  MsgID_SyncPowerOff = msgget(plat::IpcKey(260), IPC_CREAT | 0600);
  if (MsgID_SyncPowerOff < 0) {
    DB_TRACE(1, "create msgque fail! \n");
    return -1;
  }
  return 0;
}

void PeerRamInit(void) {
  Peer_settimerInit();
  BML_FM_FilterTableInit();
}

}  // extern "C"

void dbhost::RemoveHostQueues() {
  for (int* q : {&MsgID_BrowserDataUpate, &MsgID_SyncPowerOff}) {
    if (*q >= 0) msgctl(*q, IPC_RMID, nullptr);
    *q = -1;
  }
}
