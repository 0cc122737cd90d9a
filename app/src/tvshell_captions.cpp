// tvshell's caption display: the caption decoder's display hooks, and the display's stop. The
// toolkit's start-up initialises the caption display with the OSD geometry.
#include "tvshell_captions.h"

#include "aribcc.h"
#include "corv_base_cc.h"

namespace tvshell {

void InstallCaptionDisplay() { CCDec_Arib_InstallCaptionHooks(CCDisp_Arib_Start); }

void StopCaptions() {
  CCCom_Arib_FinalizeCaption();
  CC_Arib_text_stop();
}

}  // namespace tvshell
