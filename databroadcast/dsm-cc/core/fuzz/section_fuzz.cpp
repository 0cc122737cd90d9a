// Fuzz target of the engine's readers of outside data. Input: a PMT (2-byte length, bytes), then
// sections, each a PID selector byte (the n-th component of the PMT), a 2-byte length and the
// bytes, handed to the section router as the task would. Selector 0xFD sets and 0xFC unsets the
// event mask its bytes make (zero-padded, request id the length), which starts extern carousels and
// the stream-event and NPT filters that stream descriptor sections then reach. At the end every
// listed module is locked with the Ex form, requested, read and closed, the NPT and certificates
// are asked for and every lock is dropped. The heap's invariants must hold.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dsm_internal.h"
#include "dsmevent.h"
#include "dsmlock.h"
#include "host_common.h"
#include "standin.h"

namespace {

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    dsmtest::KeepTraces(false);
    dsmtest::KeepArea(true);  // one area per process: a fresh megabyte per run costs more than the run
    return true;
  }();
  (void)quiet;
  if (size < 2) return 0;
  size_t at = 0;
  const size_t pmtLength = Be16(data);
  at = 2;
  if (pmtLength > size - at) return 0;
  std::vector<uint8_t> pmt(data + at, data + at + pmtLength);
  at += pmtLength;

  dsmtest::SetAreaSize(1 << 20);
  DsmMain_StartEngine();
  const DsmccChannelInfo channel = {0x7FE0, 0x7FE0, 0x400, 0, 0, 1};
  const int32_t entry = pmt.size() > 0 ? 0x40 : 1;
  const int32_t current[2] = {0x50, 3000};
  DsmccDo_SetChannel(&channel, entry, current, static_cast<int32_t>(pmt.size()), pmt.data());
  std::vector<uint8_t> section;
  while (size - at >= 3) {
    const uint8_t selector = data[at];
    const size_t length = Be16(data + at + 1);
    at += 3;
    if (length > size - at || length > DSM_SECTION_MAX) break;
    if (selector == 0xFD || selector == 0xFC) {
      uint8_t mask[DSMCC_EVENT_BODY] = {};
      std::memcpy(mask, data + at, length < sizeof mask ? length : sizeof mask);
      at += length;
      if (selector == 0xFD) DsmccDo_EventMask_Set(static_cast<int32_t>(length), mask);
      else DsmccDo_EventMask_Unset(static_cast<int32_t>(length), mask);
      continue;
    }
    section.assign(data + at, data + at + length);  // the task's own copy, exactly as long as announced
    at += length;
    const uint32_t pid = gDsmccPMTDataL2Cnt ? gDsmccPMTDataL2[selector % gDsmccPMTDataL2Cnt].pid : 0x140;
    DsmFil_PutSection(pid, section.data(), static_cast<int32_t>(section.size()));
    if (selector == 0xFF) DsmccMain_DoTimerEvent(nullptr);
    if (selector == 0xFE) {
      const std::vector<uint8_t> copy = pmt;
      DsmccDo_PMTChange(copy.data(), static_cast<int32_t>(copy.size()));
    }
  }
  const DsmccFilterEntry* viewing = DsmFil_GetViewingFilter();
  if (viewing && viewing->dii && viewing->dii->currentLength) {
    int32_t count = 0;
    DsmDII_GetModuleCnt(viewing->dii->current, viewing->dii->currentLength, &count);
    for (int32_t i = 0; i < count && i < 8; i++) {
      int32_t id = 0;
      if (DsmDII_GetModuleID(viewing->dii->current, viewing->dii->currentLength, i, &id) != 0) break;
      DsmccDo_LockModuleOnMemoryEx(static_cast<int32_t>(viewing->componentTag), id, 0);
      const int request = DsmccDo_Request(static_cast<int32_t>(viewing->componentTag), id);
      if (request < 0) continue;
      DSMCCModuleInfo info;
      if (DsmccDo_GetInfo(request, &info) == 0) {
        std::vector<uint8_t> buffer(static_cast<size_t>(info.fModuleSize) + 1);
        if (DsmccDo_Read(request, buffer.data(), static_cast<int32_t>(buffer.size())) != info.fModuleSize)
          __builtin_trap();
      }
      DsmccDo_Close(request);
    }
  }
  int32_t npt = 0;
  DsmccDo_GetNPT(&npt);
  uint32_t ids[DSMCC_CERTIFICATES_MAX], versions[DSMCC_CERTIFICATES_MAX];
  int32_t count = DSMCC_CERTIFICATES_MAX;
  DsmccDo_CheckCertificateCount(ids, versions, &count);
  if (count < 0 || count > DSMCC_CERTIFICATES_MAX) __builtin_trap();
  if (DsmccDo_OpenLockedModuleInfo() == 0) {
    LockModuleInfo info;
    while (DsmccDo_GetLockedModuleInfo(&info) == 1) {
    }
    DsmccDo_CloseLockedModuleInfo();
  }
  DsmccDo_UnlockAllModulesOnMemory(1);
  DsmccDo_EventMask_Clear();
  if (DsmMem_Ready() && DsmMem_Check()[0] != 0) __builtin_trap();
  DsmChan_ResetEngine();
  DsmMain_StopEngine();
  dsmtest::ClearRecords();
  return 0;
}
