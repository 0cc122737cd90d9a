// VBI insertion on the composite output: the composite-output agent message to the components, the
// start and stop of insertion in the demux driver, and the driver's teletext insertion buffer
// mapped into this process. The VBI entries take no display lock: they only talk to the driver.
#include <sys/mman.h>

#include <mutex>

#include "client.h"
#include "kshim/devcall.h"

namespace {

// The demux driver's requests.
const unsigned long kStartVBIInsert = 0xC0015D06;
const unsigned long kStopVBIInsert = 0xC0015D07;
const unsigned long kGetTTBuffer = 0x40085D0C;
const unsigned long kVBIInsertArgument = 6;  // a plain value, not an address

// One entry of the teletext buffer; its layout is the driver's.
const uint32_t kTTEntryBytes = 772;
// More entries than the driver's buffer can hold (about 3 MB) is a bad answer, not a buffer.
const uint32_t kMaxTTEntries = 4096;

// The driver's answer to kGetTTBuffer.
struct TTBufferAnswer {
  uint32_t count;
  uint32_t kernelAddress;
};

// The buffer as mapped: once for a given answer of the driver, kept for the process.
struct TTMapping {
  uint32_t count = 0;
  uint32_t kernelAddress = 0;
  void* address = nullptr;
};
std::mutex g_ttMutex;
TTMapping g_tt;

void DriverRequest(unsigned long request) {
  const int demux = hyxGetDemuxHandle();
  if (demux < 0) {
    CLIENT_LOG(HYX_LOG_FATAL, "can't get demux handler!!!!\n");
    return;
  }
  DevIoctl(demux, request, kVBIInsertArgument);
}

}  // namespace

void VexoInitCVBSOutInternel(int) {
  CLIENT_TRY
  CVEXOInOut trace("VexoInitCVBSOutInternel");
  if (!LookUp<TISourceManager>("hyx.sourcemanager")) return;
  TIMessageManager* messageManager = LookUp<TIMessageManager>("hyx.messagemanager");
  if (!messageManager) return;
  TVexoSemAutoLock lock;
  TMessageSender(messageManager).SetCVBSOUTAGENT(1);
  CLIENT_CATCH("VexoInitCVBSOutInternel")
}

void VexoStartVBIInsert(void) {
  CLIENT_TRY
  DriverRequest(kStartVBIInsert);
  CLIENT_CATCH("VexoStartVBIInsert")
}

void VexoStopVBIInsert(void) {
  CLIENT_TRY
  DriverRequest(kStopVBIInsert);
  CLIENT_CATCH("VexoStopVBIInsert")
}

uint32_t VexoVBI625OutInit(void) {
  CLIENT_TRY
  CVEXOInOut trace("VexoVBI625OutInit");
  if (hyxGetDemuxHandle() < 0) {
    CLIENT_LOG(HYX_LOG_INFO, "Error when open DEMUX driver!\n");
    return 0;
  }
  VexoInitTTOut();
  VexoInitWSS625Out();
  VexoSetTTOut(1);
  VexoSetWSS625Out(1);
  return 1;
  CLIENT_CATCH_RETURN("VexoVBI625OutInit", 0)
}

void VexoGetTTOutInfo(TVexoTTBufferInfo* info) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetTTOutInfo");
  const int demux = hyxGetDemuxHandle();
  if (demux < 0) {
    CLIENT_LOG(HYX_LOG_FATAL, "can't get demux handler!!!!\n");
    return;
  }
  if (!VexoVBI625OutInit()) return;
  TTBufferAnswer answer = {};
  DevIoctl(demux, kGetTTBuffer, &answer);
  CLIENT_LOG(HYX_LOG_INFO, "Kernel Space 0x%x\n", unsigned(answer.kernelAddress));
  if (answer.kernelAddress == 0) {
    CLIENT_LOG(HYX_LOG_FATAL, "can't get vbi buffer!!!!\n");
    return;
  }
  if (answer.count == 0 || answer.count > kMaxTTEntries) {
    CLIENT_LOG(HYX_LOG_FATAL, "bad vbi buffer entry count %u\n", unsigned(answer.count));
    return;
  }
  const uint32_t size = answer.count * kTTEntryBytes;
  CLIENT_LOG(HYX_LOG_INFO, "Total Size is %d\n", int(size));
  std::lock_guard<std::mutex> hold(g_ttMutex);
  if (!g_tt.address || g_tt.count != answer.count || g_tt.kernelAddress != answer.kernelAddress) {
    void* mapped = DevMmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, demux, off_t(answer.kernelAddress));
    if (mapped == MAP_FAILED) {
      CLIENT_LOG(HYX_LOG_FATAL, "can't map vbi buffer!!!!\n");
      return;
    }
    // The buffer moved or changed size: the old mapping is of no use any more.
    if (g_tt.address) DevMunmap(g_tt.address, size_t(g_tt.count) * kTTEntryBytes);
    g_tt = {answer.count, answer.kernelAddress, mapped};
  }
  if (info) {
    info->dwCount = g_tt.count;
    info->pBuffer = g_tt.address;
  }
  CLIENT_CATCH("VexoGetTTOutInfo")
}
