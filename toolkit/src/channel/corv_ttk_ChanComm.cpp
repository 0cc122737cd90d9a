// The channel tables' common helpers, the A/V-started flag, the SI library's digital network and
// the disabling of a shared service.
#include <mutex>

#include "corv_si.h"
#include "ttk_chan_internal.h"

namespace {

// 1 while the audio and video of the tuned service are started; written under its mutex, read
// without it.
std::mutex gAVStatusMutex;
uint8_t gAVStarted = 0;

}  // namespace

namespace ttk {
namespace chan {

TTK_ChanEntry* DigitalTable(uint32_t chan_type, uint32_t* total) {
  switch (chan_type) {
    case TV_AIR_DIGITAL:
      *total = sysInfo.AirChanTotal;
      return sysInfo.AirChan;
    case TV_BS_DIGITAL:
      *total = sysInfo.BSChanTotal;
      return sysInfo.BSChan;
    case TV_CS_DIGITAL:
      *total = sysInfo.CSChanTotal;
      return sysInfo.CSChan;
    default:
      *total = 0;
      return nullptr;
  }
}

TTK_ChanEntry* EntryOf(const TTK_ChanStruct& chan) {
  const uint32_t index = chan.ProgIndex;
  if (chan.ChanType == TV_CABLE_ANALOG || chan.ChanType == TV_AIR_ANALOG)
    return index >= 1 && index < TTK_ANALOG_ENTRIES ? &sysInfo.AnalogChan[index] : nullptr;
  uint32_t total = 0;
  TTK_ChanEntry* table = DigitalTable(chan.ChanType, &total);
  if (table == nullptr || index < 1 || index > total || index > TTK_MAX_DIGITAL_CHANNELS) return nullptr;
  return &table[index];
}

}  // namespace chan
}  // namespace ttk

extern "C" {

uint32_t TTK_SetAVStatus(void) {
  std::lock_guard<std::mutex> lock(gAVStatusMutex);
  __atomic_store_n(&gAVStarted, 0, __ATOMIC_RELEASE);
  return 0;
}

uint32_t TTK_ClearAVStatus(void) {
  std::lock_guard<std::mutex> lock(gAVStatusMutex);
  __atomic_store_n(&gAVStarted, 1, __ATOMIC_RELEASE);
  return 0;
}

uint32_t TTK_CheckAVStatus(void) { return __atomic_load_n(&gAVStarted, __ATOMIC_ACQUIRE); }

uint32_t Corv_Ttk_SYS_Get_Arib_Network(uint32_t* network) {
  int type = 0;
  const int r = Corv_Si_Arib_GetAribDigitalType(&type);
  if (network != nullptr) *network = static_cast<uint32_t>(type);
  return static_cast<uint32_t>(r);
}

uint32_t Corv_Ttk_SYS_Set_Arib_Network(uint32_t network) {
  Corv_Si_Arib_SetAribDigitalType(static_cast<int>(network));
  return 0;
}

uint32_t TTK_Arib_ServiceDisable(uint16_t service_id, uint8_t same) {
  TTK_LOG(6, "programno=%d,same=%d!\n", service_id, same);
  uint32_t network = 0;
  Corv_Ttk_SYS_Get_Arib_Network(&network);
  static const uint32_t kTypes[3] = {TV_AIR_DIGITAL, TV_BS_DIGITAL, TV_CS_DIGITAL};
  static const char* const kNames[3] = {"air", "BS", "CS"};
  if (network > 2) return 0;
  uint32_t total = 0;
  TTK_ChanEntry* table = ttk::chan::DigitalTable(kTypes[network], &total);
  for (uint32_t i = 1; i <= total && i < TTK_DIGITAL_ENTRIES; i++) {
    TTK_ChanEntry& e = table[i];
    if (e.service_id != service_id) continue;
    // Another thread reads the flags word while the tables are in use: the bit flips atomically.
    const bool valid = (__atomic_load_n(&e.flags, __ATOMIC_ACQUIRE) & TTK_CHAN_VALID) != 0;
    if (valid && same != 0) {
      __atomic_fetch_and(&e.flags, ~TTK_CHAN_VALID, __ATOMIC_ACQ_REL);
      TTK_LOG(3, "%s program=%d same, skip!\n", kNames[network], service_id);
    } else if (!valid && same == 0) {
      __atomic_fetch_or(&e.flags, TTK_CHAN_VALID, __ATOMIC_ACQ_REL);
      TTK_LOG(3, "%s program=%d not same, keep!\n", kNames[network], service_id);
    }
    break;
  }
  return 0;
}

}  // extern "C"
