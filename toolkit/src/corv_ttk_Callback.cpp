// The application's callback: its installation and the forwarding of reasons; the present/following
// EIT size cache; data broadcasting's request to tune another service.
#include <atomic>
#include <cstring>
#include <mutex>

#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_sys.h"

namespace {

// Installed once during start-up, before the base library can raise anything; read by every
// raising thread without a lock.
std::atomic<TTK_UICallbackRoutine> gRoutine{nullptr};

// Guards each access to gSizeCache, so a reader gets one whole set of sizes and not a mix of two.
std::mutex gSizeCacheMutex;
uint8_t gSizeCache[TTK_EITPF_SIZE_CACHE];

}  // namespace

extern "C" {

TTK_Result Corv_Ttk_SYS_InstallUICallback(TTK_UICallbackRoutine routine) {
  if (!routine) {
    TTK_ASSERT_REPORT(Routine != ((void *)0));
    return TTK_ERR_NULL;
  }
  TTK_UICallbackRoutine none = nullptr;
  // Compare and exchange lets exactly one of several racing installers succeed; the later ones get
  // TTK_FAIL and the first routine stays.
  if (!gRoutine.compare_exchange_strong(none, routine)) {
    TTK_LOG(3, "U cant install UI callback routine second time!\n");
    return TTK_FAIL;
  }
  TTK_LOG(4, "install UI callback routine!\n");
  return TTK_OK;
}

TTK_Result TTK_UICallback(uint32_t reason, TTK_UIParam* param) {
  // Loaded once, so the pointer tested is the pointer called even if ForgetUICallback runs in
  // between. The routine runs on the raising thread.
  TTK_UICallbackRoutine routine = gRoutine.load();
  if (!routine) {
    TTK_LOG(3, "Please install TTK UICallback [reason:%d]\n", static_cast<int>(reason));
    return TTK_FAIL;
  }
  routine(reason, param);
  return TTK_OK;
}

TTK_Result TTK_Arib_EITPfInfoSizeInit(void) {
  std::lock_guard<std::mutex> lock(gSizeCacheMutex);
  std::memset(gSizeCache, 0, sizeof gSizeCache);
  return TTK_OK;
}

TTK_Result Corv_Ttk_Arib_GetEITPfInfoSize(void* destination) {
  if (!destination) {
    TTK_ASSERT_REPORT(destination != ((void *)0));
    return TTK_ERR_NULL;
  }
  std::lock_guard<std::mutex> lock(gSizeCacheMutex);
  // The caller's buffer must hold TTK_EITPF_SIZE_CACHE bytes; no length is passed to check it.
  std::memcpy(destination, gSizeCache, sizeof gSizeCache);
  return TTK_OK;
}

TTK_Result TTK_Arib_SetEITPfInfoSize(const void* source) {
  if (!source) {
    TTK_ASSERT_REPORT(source != ((void *)0));
    return TTK_ERR_NULL;
  }
  std::lock_guard<std::mutex> lock(gSizeCacheMutex);
  std::memcpy(gSizeCache, source, sizeof gSizeCache);
  return TTK_OK;
}

// Turns the tuner source into the network number (113 to 0, 154 to 1, 155 to 2), looks up the
// service there and passes the channel to the application.
void Corv_Ttk_Browser_NotifyBrowserChan(uint32_t source_id, uint32_t service_id) {
  uint32_t network;
  switch (source_id) {
    case 113: network = 0; break;
    case 154: network = 1; break;
    case 155: network = 2; break;
    default:
      TTK_LOG(1, "Not support sourceID:%d.\n", static_cast<int>(source_id));
      return;
  }
  TTK_UIParam param;
  std::memset(&param, 0, sizeof param);
  // Only the low 16 bits form the service id: 0x10400 is looked up as 0x0400. When the lookup
  // fails, the application is not called.
  if (Corv_Ttk_Chan_Get_ChanByServiceID(network, service_id & 0xFFFFu, &param.BMLTuneChannel) != 0) return;
  TTK_UICallback(_BML_TUNE_CHANNEL_, &param);
}

}  // extern "C"

namespace ttk {

// After this an installation succeeds again, because the exchange there expects null.
void ForgetUICallback() { gRoutine.store(nullptr); }

}  // namespace ttk
