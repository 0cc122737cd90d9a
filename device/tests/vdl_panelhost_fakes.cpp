// Recording stand-ins of the display client library entries the layer calls, for the unit tests;
// the end-to-end test links the real library instead.
#include <cstring>

#include "panelhost/panelhost.h"
#include "streamhub_audio.h"
#include "vdl_fakes.h"

void BexaAudioSetAttr(uint32_t attribute, uintptr_t value) {
  if (attribute == 129 && value) {
    // The address of the lip-sync block: what the component would read there.
    uint32_t first;
    std::memcpy(&first, reinterpret_cast<const void*>(value), sizeof first);
    value = first;
  }
  vdltest::Record("attr " + std::to_string(attribute) + " " + std::to_string(value));
}
void kdAudioInstallNotifier(TAudioNotifierFunc notifier) { vdltest::Record(notifier ? "notifier" : "notifier null"); }
void kdAudioInstallStreamhubCallBackExt(TSOCDataFunc callback) { vdltest::Record(callback ? "socdata" : "socdata null"); }
void VexoSetParvoDetectSignal(int, uint32_t mask) { vdltest::Record("parvo " + std::to_string(mask)); }
