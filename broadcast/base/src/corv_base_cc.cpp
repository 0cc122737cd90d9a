// The caption decoder's wrappers: the toolkit starts, stops, mutes and asks the caption decoder
// through these. The decoder links the base library, not the other way round, so the wrappers reach
// it through the caption table it installs (CCDec_Arib_InstallCaptionHooks). Each forwards its
// arguments cut to the widths the decoder takes and returns the decoder's result.
#include <atomic>

#include "base_internal.h"

namespace {

const char kBaseSource[] = "Corv_base_CC";

// A call with no decoder installed: told once (a set without captions calls these on every tune).
int NoDecoder(const char* func) {
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) BASE_LOG_FN(1, func, "No caption decoder installed: captions are off\n");
  return -1;
}

}  // namespace

extern "C" {

int Corv_base_CCComInitializeCaption(uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5) {
  const AribCaptionHooks& cc = Base_Caption();
  if (!cc.InitializeCaption) return NoDecoder(__func__);
  return static_cast<int>(cc.InitializeCaption(static_cast<int>(p1), static_cast<int>(p2), static_cast<int>(p3),
                                               static_cast<int>(p4), static_cast<int>(p5)));
}

uint32_t Corv_base_CCDecStartCaption(int32_t window, uint32_t type, uint16_t pid, uint8_t) {
  const AribCaptionHooks& cc = Base_Caption();
  if (!cc.StartCaption) return static_cast<uint32_t>(NoDecoder(__func__));
  return static_cast<uint32_t>(cc.StartCaption(static_cast<uint32_t>(window), type, pid));
}

uint32_t Corv_base_CCDecStopCaption(uint32_t window, uint32_t type, uint8_t) {
  const AribCaptionHooks& cc = Base_Caption();
  if (!cc.StopCaption) return static_cast<uint32_t>(NoDecoder(__func__));
  return static_cast<uint32_t>(cc.StopCaption(window, type));
}

uint32_t Corv_base_CCDecSetMute(uint32_t type, uint8_t mute, uint32_t, uint32_t) {
  const AribCaptionHooks& cc = Base_Caption();
  if (!cc.SetMute) return static_cast<uint32_t>(NoDecoder(__func__));
  return static_cast<uint32_t>(cc.SetMute(type, mute));
}

uint32_t Corv_base_CCDecSetLanguage(uint32_t window, uint32_t type, uint32_t language) {
  const AribCaptionHooks& cc = Base_Caption();
  if (!cc.SetLanguage) return static_cast<uint32_t>(NoDecoder(__func__));
  return static_cast<uint32_t>(cc.SetLanguage(window, type, language));
}

uint32_t Corv_base_CCDecGetLanguage(uint32_t window, uint32_t type, uint32_t* languages, uint32_t* count) {
  const AribCaptionHooks& cc = Base_Caption();
  if (!cc.GetLanguage) {
    if (count) *count = 0;
    return static_cast<uint32_t>(NoDecoder(__func__));
  }
  return static_cast<uint32_t>(cc.GetLanguage(window, type, languages, count));
}

// 1 when the decoder's received flag for the type is set, else 0.
uint32_t Corv_base_CCDecCCBodyDataReceived(uint32_t type) {
  const AribCaptionHooks& cc = Base_Caption();
  if (!cc.CCBodyDataReceived) return 0;
  return cc.CCBodyDataReceived(type) ? 1 : 0;
}

}  // extern "C"
