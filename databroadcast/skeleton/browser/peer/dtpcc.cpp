// The caption status porting module: which caption language the browser shows, and which the
// broadcast announces (through the base library's caption wrappers, caption type 1, window 0).
#include <atomic>

#include "dbhost_internal.h"

extern "C" {
uint32_t Corv_base_CCDecSetLanguage(uint32_t window, uint32_t type, uint32_t language);
uint32_t Corv_base_CCDecGetLanguage(uint32_t window, uint32_t type, uint32_t* languages, uint32_t* count);
}

namespace {
constexpr uint32_t kCaption = 1;
constexpr int32_t kLanguages = 10;
// The one language index reported as displayed. It starts at 9, so until a language is set, index
// 9 answers 1 and the other valid indexes answer 0.
std::atomic<int32_t> g_display_index{9};
}  // namespace

extern "C" {

SlimDtvResult dtvCC_InitializePeer(void) {
  g_display_index = 9;
  return SLIM_E_DTV_OK;
}

void dtvCC_FinalizePeer(void) {}

int32_t dtvCC_GetDisplayStatusPeer(int32_t languageIndex) {
  if (languageIndex < 0 || languageIndex >= kLanguages) return -1;
  return languageIndex == g_display_index.load() ? 1 : 0;
}

int32_t dtvCC_GetLanguageStatusPeer(int32_t languageIndex) {
  if (languageIndex < 0 || languageIndex >= kLanguages) return -1;
  uint32_t languages[9] = {};
  uint32_t count = 9;
  if (Corv_base_CCDecGetLanguage(0, kCaption, languages, &count) != 0) return -1;
  // The call above can change count through its pointer, so it is capped at the size of languages
  // before the loop indexes by it.
  if (count > 9) count = 9;
  for (uint32_t i = 0; i < count; i++)
    if (languages[i] == static_cast<uint32_t>(languageIndex)) return 1;
  return 0;
}

SlimDtvResult dtvCC_SetDisplayStatusPeer(int32_t languageIndex, int32_t status) {
  if (languageIndex < 0 || languageIndex >= kLanguages) return SLIM_E_DTV_GENERIC;
  // A status other than 1 is accepted with OK but changes nothing: the language shown before
  // stays.
  if (status != 1) return SLIM_E_DTV_OK;
  if (Corv_base_CCDecSetLanguage(0, kCaption, static_cast<uint32_t>(languageIndex)) != 0) return SLIM_E_DTV_GENERIC;
  // Stored after the decoder has taken the language, so a failed call leaves the earlier index
  // reported.
  g_display_index = languageIndex;
  return SLIM_E_DTV_OK;
}

}  // extern "C"
