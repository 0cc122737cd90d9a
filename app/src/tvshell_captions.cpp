#include "tvshell_captions.h"

#include <atomic>

#include "aribcc.h"
#include "corv_base_cc.h"

namespace tvshell {
namespace {
std::atomic<bool> g_started{false};
}  // namespace

void StartCaptions(const AppInitParam& param) {
  CCDec_Arib_InstallCaptionHooks(CCDisp_Arib_Start);
  CCCom_Arib_InitializeCaption(kCaptionPlane, param.StartX, param.StartY, param.Width, param.Height);
  g_started = true;
}

void StopCaptions() {
  if (!g_started.exchange(false)) return;
  CCCom_Arib_FinalizeCaption();
  CC_Arib_text_stop();
}

}  // namespace tvshell
