// The cable test of the network parameters, answered by the network status module.
#include "dbhost_internal.h"

extern "C" int32_t dtpPara_IsInterfaceConnected(const char* /*name: the status module knows its interface*/) {
  switch (dtvNet_IsIPConnectedPeer()) {
    case 1:
      DB_TRACE(13, "return OK\n");
      return 0;
    case 0:
      DB_TRACE(13, "return Failed\n");
      return -1;
    default:
      DB_TRACE(3, "return parameter error\n");
      return -2;
  }
}
