// The base callback through which the broadcast stack reports to the toolkit, and the registration
// of the table handlers with the SI section library.
#include <atomic>

#include "base_internal.h"

namespace {

const char kBaseSource[] = "src/corv_base_callback";

// Null means that nobody is registered. It is atomic because one thread may register while another
// notifies, and no lock covers the two.
std::atomic<AribBaseCallback> gSt_BaseCb{nullptr};

// The cast drops the handler's real signature, so the compiler can't catch an id paired with the
// wrong handler in the table below.
template <typename F>
SiCallbackFunc Fn(F f) {
  return reinterpret_cast<SiCallbackFunc>(f);
}

// Registration indices this library removes again on shutdown: all but the browser sections' (1).
const int kRemovedIds[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23};

}  // namespace

extern "C" {

void Corv_Arib_BaseRegistercallback(AribBaseCallback function) { gSt_BaseCb = function; }

int Corv_Arib_BaseNotify(uint32_t event, void* data) {
  // The pointer is read once into a local. Testing and calling the global itself could call null
  // if another thread unregistered between the two steps.
  AribBaseCallback callback = gSt_BaseCb;
  if (!callback) {
    BASE_LOG(3, "Callback is NULL\n");
    return -1;
  }
  callback(event, data);
  return 0;
}

// Clears the toolkit's callback, so the toolkit has to register after this call. The handlers are
// read from the hook tables here and now: a hook installed later is not registered until this runs
// again.
void Corv_Arib_BaseCbInialize(void) {
  BASE_LOG(2, "is called\n");
  gSt_BaseCb = nullptr;
  const AribEpgHooks& epg = Base_Epg();
  const AribCaptionHooks& cc = Base_Caption();
  const AribDataBroadcastHooks& db = Base_DataBroadcast();
  // In ascending id order.
  const struct {
    int id;
    SiCallbackFunc handler;
  } table[] = {
      {SI_CB_BIT, Fn(Si_Arib_NotifyBitUpdate)},
      {SI_CB_BROWSER, Fn(db.NotifyBrowserUpdate)},
      {SI_CB_BSCS_EIT_UPDATE, Fn(epg.NotifyBSCSEitUpdate)},
      {SI_CB_BSCS_EIT_COMPLETE, Fn(epg.NotifyBSCSEitComplete)},
      {SI_CB_CDT, Fn(Si_Arib_NotifyCdtUpdate)},
      {SI_CB_CC_PES, Fn(cc.NotifyCcPes)},
      {SI_CB_DSMCC, Fn(Si_Arib_NotifyDsmccUpdate)},
      {SI_CB_EIT_UPDATE, Fn(epg.NotifyEitUpdate)},
      {SI_CB_EIT_COMPLETE, Fn(epg.NotifyEitComplete)},
      {SI_CB_OTHER_PMT, Fn(Si_Arib_NotifyOpmtUpdate)},
      {SI_CB_PAT, Fn(Si_Arib_NotifyPatUpdate)},
      {SI_CB_PMT, Fn(Si_Arib_NotifyPmtUpdate)},
      {SI_CB_NIT, Fn(Si_Arib_NotifyNitUpdate)},
      {SI_CB_SDT, Fn(Si_Arib_NotifySdtUpdate)},
      {SI_CB_SDTT, Fn(Si_Arib_NotifySdttUpdate)},
      {SI_CB_TOT, Fn(Si_Arib_NotifyTotUpdate)},
      {SI_CB_NBIT_REF, Fn(Si_Arib_NotifyNBitUpdate)},
      {SI_CB_NBIT_MSG, Fn(Si_Arib_NotifyNBitUpdate)},
      {SI_CB_LDT, Fn(Si_Arib_NotifyLdtUpdate)},
      {SI_CB_OTHER_SDT, Fn(Si_Arib_NotifyOSdtUpdate)},
  };
  for (const auto& entry : table) {
    // A neighbour that left the slot empty gets no registration for that id.
    if (!entry.handler) continue;
    // A refused registration is only logged, and the remaining ids are still tried.
    if (Corv_Arib_SiRegistercallback(entry.id, entry.handler) != SI_OK)
      BASE_LOG(2, "register callback %d failed\n", entry.id);
  }
}

void Corv_Arib_BaseCbUninialize(void) {
  BASE_LOG(2, "Corv_Arib_BaseCbUninialize() is called\n");
  gSt_BaseCb = nullptr;
  // The list is fixed, so it also covers ids whose registration was skipped or refused.
  for (int id : kRemovedIds) Corv_Arib_SiDestroyCallback(id);
}

}  // extern "C"
