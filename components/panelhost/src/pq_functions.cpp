// The two plain functions of the picture-quality algorithms, kdPQSetPQCallback and kdPQMVSetAttr.
// They live in the component library that serves the quality items, which the client does not
// link: they are resolved at run time in the library whose code the quality container
// "hyx.quality" runs, once per module service. A library without them is logged and skipped.
#include <dlfcn.h>

#include <atomic>

#include "client.h"
#include "display/quality.h"

namespace {

std::atomic<bool> g_resolved{false};
std::atomic<TPQSetPQCallbackFunc> g_setPQCallback{nullptr};
std::atomic<TPQMVSetAttrFunc> g_mvSetAttr{nullptr};

// Looks both functions up in the library of the quality container (which stays loaded while the
// runtime knows it).
void Resolve() {
  if (g_resolved) return;
  g_resolved = true;
  TIModule* quality = LookUp<TIModule>("hyx.quality", "Can not get module hyx.quality for the picture-quality algorithms");
  if (!quality) return;
  Dl_info info = {};
  void* vtable = *reinterpret_cast<void**>(quality);
  if (!dladdr(vtable, &info) || !info.dli_fname) {
    CLIENT_LOG(HYX_LOG_SEVERE, "The library of hyx.quality is not known");
    return;
  }
  void* library = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (!library) {
    CLIENT_LOG(HYX_LOG_SEVERE, "The library of hyx.quality %s is not loaded", info.dli_fname);
    return;
  }
  g_setPQCallback = reinterpret_cast<TPQSetPQCallbackFunc>(dlsym(library, PQ_SET_CALLBACK_NAME));
  g_mvSetAttr = reinterpret_cast<TPQMVSetAttrFunc>(dlsym(library, PQ_MV_SET_ATTR_NAME));
  dlclose(library);  // the reference of this lookup; the runtime keeps its own
}

}  // namespace

namespace panelhost {

void SetPQCallback(TPQCallback* callbacks) {
  Resolve();
  if (TPQSetPQCallbackFunc function = g_setPQCallback) function(callbacks);
  else CLIENT_LOG(HYX_LOG_SEVERE, "%s is not available: the picture-quality algorithms keep no module functions",
                  PQ_SET_CALLBACK_NAME);
}

void SetPQMVAttr(uint32_t attribute, uint32_t* value) {
  Resolve();
  if (TPQMVSetAttrFunc function = g_mvSetAttr) function(attribute, value);
  else CLIENT_LOG(HYX_LOG_SEVERE, "%s is not available: attribute %u not set", PQ_MV_SET_ATTR_NAME, unsigned(attribute));
}

void ForgetPQFunctions() {
  g_resolved = false;
  g_setPQCallback = nullptr;
  g_mvSetAttr = nullptr;
}

}  // namespace panelhost
