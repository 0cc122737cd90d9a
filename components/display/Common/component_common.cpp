// The toolkit's unique-module cache, helpers and code maps.
#include <cmath>

#include "display/component_common.h"
#include "hyxrt/hyx_log.h"

namespace {

// Caches module pointers in one file-wide table and translates between the code ranges that the
// display parts use. A lookup finds its row by iid, answers from the cache or asks the module
// service by name, and keeps what it gets until the service changes or the cache is forgotten. The
// other functions hold no state: they compare values or map codes. SetCVBSOutOutputSignal alone
// goes further and passes its mapped code to the source manager.
HYX_Logger* Log() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("TComponentCommon");
  return s_log;
}

// Requests match on iid, while the service is asked by name. The cached pointer is never released
// here, only overwritten with null.
struct UniqueModule {
  uint32_t iid;
  const char* name;
  void* cache;  // lent by the module service; null until found
};

// Searched in this order; the name ends the table.
UniqueModule uniqueData[] = {
    {IID_TIHXDHandler, "hyx.hxdhandler", nullptr},
    {IID_TIMessageManager, "hyx.messagemanager", nullptr},
    {IID_TIWindow, "hyx.window.wce", nullptr},
    {IID_TITimerService, "hyx.timeservice", nullptr},
    {IID_TISourceManager, "hyx.sourcemanager", nullptr},
    {IID_IAutoPhase, "hyx.window.autophase", nullptr},
    {IID_TIWindowManager, "hyx.window.windowmanager", nullptr},
    {IID_TIDeviceHDMI, "hyx.device.hdmi", nullptr},
    {IID_TIDeviceParvo, "hyx.device.parvo", nullptr},
    {IID_TIDeviceMPEG, "hyx.device.mpeg", nullptr},
    {IID_TIDevicePCScaler, "hyx.device.pcscaler", nullptr},
    {IID_TIDeviceHDScaler, "hyx.device.hdscaler", nullptr},
    {0, nullptr, nullptr},
};

// The module service the cache was filled from (its pointer and serial number).
TIModuleService* g_cacheService = nullptr;
// Compared along with the pointer, because a new service can be allocated at the address of an old
// one; the differing serial still reveals that the cache is stale.
uint32_t g_cacheSerial = 0;

}  // namespace

// Only the two 50 Hz rows change the result of GetMapFramerate, since its fallback is 60 as well.
const TComponentCommon::RefreshRate TComponentCommon::RefreshRateMapOrignal[8] = {
    {0x30000, 60}, {0x30001, 60}, {0x30002, 50}, {0x30003, 60}, {0x30004, 60}, {0x30007, 50}, {0x3000A, 60}, {0x3000B, 60},
};

// Clears the service identity together with the rows, so the next lookup with a non-null service
// counts as a change and asks that service afresh.
void TComponentCommon::ForgetUniqueModules() {
  for (UniqueModule* row = uniqueData; row->name; row++) row->cache = nullptr;
  g_cacheService = nullptr;
  g_cacheSerial = 0;
}

// Returns 1 with a pointer in out, or 0 with out set to null. A null service can still be answered
// from the cache, but it cannot fill an empty row.
uint8_t TComponentCommon::GetUniqueModule2(TIModuleService* service, uint32_t iid, void** out) {
  if (!out) return 0;
  *out = nullptr;
  // A null service skips this test, so it neither empties the cache nor replaces the remembered
  // service.
  if (service && (service != g_cacheService || service->GetSerial() != g_cacheSerial)) {
    ForgetUniqueModules();
    g_cacheService = service;
    g_cacheSerial = service->GetSerial();
  }
  for (UniqueModule* row = uniqueData; row->name; row++) {
    if (row->iid != iid) continue;
    if (row->cache) {
      *out = row->cache;
      // A hit leaves the scan running, so a later row with the same iid would decide the result; a
      // fresh request below ends the scan.
      continue;
    }
    // A success code counts only with a non-null pointer. A failure resets out and is not cached,
    // so the next call asks the service again.
    if (service && ZU_SUCCEEDED(service->GetModule(row->name, iid, out)) && *out) row->cache = *out;
    else *out = nullptr;
    break;
  }
  // Both an iid without a row and a failed request end in the fatal log entry.
  if (*out) return 1;
  HYX_LOG(Log(), HYX_LOG_FATAL, "Can not find unique module for iid:%08lX", static_cast<unsigned long>(iid));
  return 0;
}

// The limit is inclusive: 5 and 8 with tolerance 3 give 1. The operands are promoted to int, so a
// difference of up to 65535 is compared in full before the 8-bit tolerance applies.
uint8_t TComponentCommon::Between(uint16_t a, uint16_t b, uint8_t tolerance) {
  return (a > b ? a - b : b - a) <= tolerance ? 1 : 0;
}

// Inclusive as well. A NaN operand makes the comparison false and gives 0.
uint8_t TComponentCommon::Between(double a, double b, double tolerance) {
  return (a > b ? a - b : b - a) <= tolerance ? 1 : 0;
}

uint32_t TComponentCommon::DeviceOutputToMPPIP(EOutputType output) {
  return output == OUTPUT_PIP ? 0x50001u : output == OUTPUT_CVBSOUT ? 0x50002u : 0x50000u;
}

// Reverses DeviceOutputToMPPIP for its three codes; an unknown item falls back to OUTPUT_MP.
EOutputType TComponentCommon::DeviceMPPIPToOutput(uint32_t item) {
  return item == 0x50001u ? OUTPUT_PIP : item == 0x50002u ? OUTPUT_CVBSOUT : OUTPUT_MP;
}

// Reads three bytes and counts those equal to exactly 1, so {1, 2, 1} gives 2.
uint8_t TComponentCommon::GetEnableCount(const uint8_t* flags) {
  if (!flags) return 0;
  return uint8_t((flags[0] == 1) + (flags[1] == 1) + (flags[2] == 1));
}

uint8_t TComponentCommon::SetCVBSOutOutputSignal(TISourceManager* sourceManager) {
  TIDevice* device = sourceManager ? sourceManager->GetOuputDevice(OUTPUT_CVBSOUT) : nullptr;
  if (!device) return 0;
  // This device is mapped by its signal code, and an unlisted signal passes 0xFFFFFFFF on to the
  // source manager. Other devices are mapped by frame rate alone.
  if (device->GetDeviceID() == DEVICE_PARVO) {
    sourceManager->SetCVBSOutOutputSignal(CVBSOutDeviceSignalMapToOutputSignal(device->GetSignal()));
  } else {
    const uint32_t rate = device->GetFramerate();
    // The two codes are the 50 Hz rows of the refresh table and select the value that PAL and
    // SECAM get; other rates select the NTSC value.
    sourceManager->SetCVBSOutOutputSignal(rate == 0x30007 || rate == 0x30002 ? 0xD0000u : 0xD0006u);
  }
  return 1;
}

uint8_t TComponentCommon::GetMapFramerate(uint32_t frameRateCode) {
  for (const RefreshRate& row : RefreshRateMapOrignal)
    if (row.code == frameRateCode) return row.hz;
  return 60;
}

uint32_t CVBSOutDeviceSignalMapToOutputSignal(uint32_t signal) {
  switch (signal) {
    case 0x20002: return 0xD0006;  // NTSC
    case 0x20003:                  // PAL
    case 0x20004: return 0xD0000;  // SECAM
    case 0x20005: return 0xD0001;  // PAL-M
    case 0x20006: return 0xD0002;  // PAL-Nc
    case 0x20007: return 0xD0004;  // NTSC 4.43
    case 0x20008: return 0xD0003;  // PAL60
    default: return 0xFFFFFFFFu;
  }
}

uint8_t SignalMapToOrig(uint32_t signal, uint32_t channel) {
  // Codes of n = signal - 0x20000 for n 0 to 92: {PC input, other inputs}; 0 where n has none.
  struct Code {
    uint8_t pc, other;
  };
  static const Code kCodes[93] = {
      {0, 0},       {0x7F, 0x7F}, {0xD0, 0xD0}, {0xBC, 0xBC}, {0xEC, 0xEC}, {0xD8, 0xD8}, {0xFC, 0xFC},  // 0-6
      {0x90, 0x90}, {0x98, 0x98}, {0xF9, 0x81}, {0xF9, 0x81}, {0xF3, 0x83}, {0xF3, 0x83}, {0xFB, 0xA1},  // 7-13
      {0xFB, 0xA1}, {0xFF, 0x8F}, {0xFF, 0x8F}, {0, 0},       {0, 0},       {0xF7, 0x87}, {0xF5, 0x85},  // 14-20
      {0xFD, 0x9F}, {0, 0},       {0, 0},       {0, 0},       {0, 0},       {0, 0},       {0, 0},        // 21-27
      {0, 0},       {0, 0},       {0, 0},       {0, 0},       {0, 0},       {0, 0},       {0, 0},        // 28-34
      {0, 0},       {0, 0},       {0, 0},       {0, 0},       {0, 0},       {0, 0},       {0, 0},        // 35-41
      {0, 0},       {0, 0},       {0, 0},       {0, 0},       {0, 0},       {0, 0},       {0, 0},        // 42-48
      {0, 0},       {0, 0},       {0, 0},       {0, 0},       {0, 0},       {0, 0},       {0, 0},        // 49-55
      {0, 0},       {0, 0},       {0, 0},       {0, 0},       {0, 0},       {0, 0},       {0, 0},        // 56-62
      {0, 0},       {0xC1, 0xC1}, {0xC3, 0xC3}, {0xC5, 0xC5}, {0xC7, 0xC7}, {0, 0},       {0xC9, 0xC9},  // 63-69
      {0xCB, 0xCB}, {0xCD, 0xCD}, {0, 0},       {0xCF, 0xCF}, {0xD1, 0xD1}, {0, 0},       {0xD3, 0xD3},  // 70-76
      {0xD5, 0xD5}, {0, 0},       {0xD7, 0xD7}, {0xD9, 0xD9}, {0xEF, 0xEF}, {0xDD, 0xDD}, {0xE3, 0xE3},  // 77-83
      {0, 0},       {0xF1, 0xF1}, {0xDB, 0xDB}, {0xDF, 0xDF}, {0, 0},       {0xE1, 0xE1}, {0xF9, 0xF9},  // 84-90
      {0xFB, 0xFB}, {0xF7, 0xF7},                                                                        // 91-92
  };
  // The unsigned subtraction wraps for signals below 0x20000, so the single upper bound rejects
  // both sides. Signal 0x20009 gives n = 9, which yields 0xF9 for channel 0x10003 and 0x81
  // otherwise.
  const uint32_t n = signal - 0x20000u;
  if (n >= 93) return 0;
  return channel == 0x10003u ? kCodes[n].pc : kCodes[n].other;
}
