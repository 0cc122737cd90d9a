// The display-information entries: what each output shows now (signal, frame rate, scan type,
// size, two picture-quality values), read in place from the source manager's display-information
// record, and the wait for its next change. They keep no state of their own.
#include <string.h>

#include "client.h"
#include "display/custom.h"
#include "display/frame_rate.h"

namespace {

const char kSourceManagerMissing[] = "GetModule hyx.sourcemanager failed";

void ShmemLog(const char* text) {
  HYX_Logger* log = panelhost::DisplayLog();
  if (panelhost::Passes(log, HYX_LOG_FATAL)) log->Log(HYX_LOG_FATAL, "Shmemtransfer", __LINE__, "%s", text);
}

TISourceManager* SourceManager() {
  TISourceManager* sourceManager = nullptr;
  if (!panelhost::g_moduleService ||
      !TComponentCommon::GetUniqueModule(panelhost::g_moduleService, &sourceManager) || !sourceManager) {
    ShmemLog(kSourceManagerMissing);
    return nullptr;
  }
  return sourceManager;
}

// The chosen output's record (0: the main picture, any other: the sub picture), or null when the
// source manager publishes none.
const _tagDisplayInfo* Entry(TISourceManager* sourceManager, uint32_t output) {
  const auto* record = static_cast<const _tagDisplayInfo*>(sourceManager->GetShareMemData());
  if (!record) return nullptr;
  return uint8_t(output) == 0 ? &record[0] : &record[1];
}

}  // namespace

uint8_t VexoGetProgressive(int, uint32_t output) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetProgressive");
  TISourceManager* sourceManager = SourceManager();
  if (!sourceManager) return 0;
  const _tagDisplayInfo* entry = Entry(sourceManager, output);
  return entry ? entry->bProgressive : 0;
  CLIENT_CATCH_RETURN("VexoGetProgressive", 0)
}

uint8_t VexoGetRefreshRate(int, uint32_t output) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetRefreshRate");
  TISourceManager* sourceManager = SourceManager();
  if (!sourceManager) return 0;
  const _tagDisplayInfo* entry = Entry(sourceManager, output);
  return entry ? uint8_t(FrameRateMaptoOrig(entry->dwRefreshRate)) : 0;
  CLIENT_CATCH_RETURN("VexoGetRefreshRate", 0)
}

uint32_t VexoGetDispInfoUpdate(uint32_t ms) {
  CLIENT_TRY
  TISourceManager* sourceManager = SourceManager();
  if (!sourceManager) return 0;
  // No lock: the wait may be long and the other entries go on meanwhile.
  return sourceManager->GetShareMemUpdate(ms);
  CLIENT_CATCH_RETURN("VexoGetDispInfoUpdate", 0)
}

void VexoGetInputerSignal(int, uint32_t output, InputerSignalInfo* info) {
  CLIENT_TRY
  TISourceManager* sourceManager = SourceManager();
  if (!sourceManager) return;
  TVexoSemAutoLock lock;
  TIDevice* device = sourceManager->GetOuputDevice(uint8_t(output) == 0 ? OUTPUT_MP : OUTPUT_PIP);
  if (!device) return;
  const uint32_t channel = device->GetChannel();
  const _tagDisplayInfo* entry = Entry(sourceManager, output);
  if (!entry || !info) return;
  info->bProgressive = entry->bProgressive;
  info->wHSize = entry->wHTotal;
  info->wVSize = entry->wVTotal;
  info->bMpegNR = entry->bMpegNR;
  info->wRefreshRate = uint16_t(FrameRateMaptoOrig(entry->dwRefreshRate));
  info->bSignal = SignalMapToOrig(entry->dwSignal, channel);
  info->wRawData = entry->wRawData;
  CLIENT_CATCH("VexoGetInputerSignal")
}
