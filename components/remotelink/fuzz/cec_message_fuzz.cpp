// The CEC component over hostile microcontroller reports: the input is cut into 28-byte reports
// (the last one padded with zeros) handed to HandleMessage one by one, around a discovery and a
// vendor search; then every stored answer is read back and the FIFO drained.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "remotelink/cec_transport.h"
#include "tcec.h"

ZUNO_NO_MODULE()

namespace {

// Runs without a TV_ROOT: the FIFO then goes into a folder of its own, not the set's run folder.
std::string g_root;

void RemoveRoot() {
  MCUCloseCECTransPipe();
  unlink(MCUCECTransPipePath());
  rmdir((g_root + "/tmp").c_str());
  rmdir(g_root.c_str());
}

void EnsureRoot() {
  if (!g_root.empty() || getenv("TV_ROOT")) return;
  char folder[] = "/tmp/cec-fuzz-XXXXXX";
  if (!mkdtemp(folder)) abort();
  g_root = folder;
  setenv("TV_ROOT", folder, 1);
  atexit(RemoveRoot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureRoot();
  ZunoObj<TCEC>* made = new ZunoObj<TCEC>();
  TICEC* cec = made;
  cec->AddRef();
  cec->InitPortPhysicalAddr(0x1000, 0);
  cec->InitPortPhysicalAddr(size ? uint16_t(data[0] << 8) : 0x2000, 1);
  cec->ChkDevOnline(1);
  for (size_t at = 0; at < size; at += sizeof(TCECPacket)) {
    TCECPacket packet;
    memset(&packet, 0, sizeof packet);
    memcpy(&packet, data + at, size - at < sizeof packet ? size - at : sizeof packet);
    cec->HandleMessage(&packet);
    if (at == 4 * sizeof packet) {
      TVendorID id = {{packet.type, packet.mark, packet.length}};
      cec->FindVendorDev(id);
    }
  }
  cec->GetStat_ChkDevOnline();
  uint8_t name[15], text[14], port, la;
  for (uint8_t l = 0; l < 16; l++) {
    for (uint8_t kind = 0; kind < 10; kind++) {
      TResponse r = {};
      r.la = l;
      r.kind = kind;
      cec->GetResponse(&r);
    }
    cec->GetOSDName(name, l);
    cec->GetPortByLA(l);
    cec->NotifyHDMI(l);
  }
  cec->GetOSDStrNotify(text, name);
  cec->CheckNewSourceNotify(&port, &la);
  cec->GetRecordNotify(&la);
  cec->GetPortByName("Unknown Device");
  TVendorCmd cmd;
  while (cec->GetVendorCmd(&cmd)) {
    if (cmd.length > sizeof cmd.data) abort();
  }
  TVendorRC rc;
  while (cec->GetVendorRemoteKey(&rc)) {
    if (rc.length > sizeof rc.data) abort();
  }
  tagPAYLOAD frame;
  while (cec->GetInfoUpdate(&frame, 0) != 0) {
  }
  cec->Release();
  return 0;
}
