// The caption service: the user's caption and superimposed-text choices applied to the toolkit's
// caption decoder, and the caption planes shown only when the programme carries text the user wants.
#include "APP_cc.h"

#include <cstdint>

#include "APP_audio.h"
#include "APP_config.h"
#include "APP_input.h"
#include "APP_settings.h"
#include "aribcc.h"
#include "app_trace.h"
#include "corv_ttk_chan.h"
#include "pelo_app.h"
#include "tvshell_main.h"

namespace {

constexpr uint32_t kCaption = 1;       // caption type of captions (CC)
constexpr uint32_t kSuperimpose = 0;   // caption type of superimposed text (SD)
constexpr uint16_t kNoPid = 8191;      // the stream is not in the service
constexpr uint32_t kLanguageRoom = 8;  // codes the decoder may announce
constexpr uint32_t kNotifyMuteShown = 0x200009;
constexpr unsigned int kUiFlag8 = 8;

// The show flag; main thread only.
uint8_t g_show = 0;

// What differs between the two kinds: the type, the stored settings and the log texts.
struct Kind {
  uint32_t type;
  uint8_t (*get_setting)(void);
  int (*set_setting)(uint8_t);
  uint32_t (*get_language)(void);
  int (*set_language)(uint32_t);
  const char* set_fail;
  const char* set_ok;
  const char* language;
  const char* language_ok;
  const char* language_fail;
  const char* list_fail;
};

const Kind kCC = {kCaption,
                  APP_CFG_GetCCSetting,
                  APP_CFG_SetCCSetting,
                  APP_CFG_GetCCLanguage,
                  APP_CFG_SetCCLanguage,
                  "Set CC decoder %d  fail!\n",
                  "Set CC decoder: %d \n",
                  "Set CC Language: %d\n",
                  "Set CC Language OK!\n",
                  "Set CC Language failed!\n",
                  "Corv_Ttk_CCDec_GetLanguage_Arib failed TvErr = %d !\n"};
const Kind kSD = {kSuperimpose,
                  APP_CFG_GetSDSetting,
                  APP_CFG_SetSDSetting,
                  APP_CFG_GetSDLanguage,
                  APP_CFG_SetSDLanguage,
                  "Set SD decoder %d  fail!\n",
                  "Set SD decoder: %d\n",
                  "Set SD Language: %d\n",
                  "Set SD Language OK! \n",
                  "Set SD Language  failed!\n",
                  "Corv_Ttk_SDDec_GetLanguage_Arib failed TvErr = %d !\n"};

bool OnDigitalSource() { return APP_Win_IsDTV(0) != 0; }

int SetDecoder(const Kind& kind, int on) {
  if (!OnDigitalSource()) return 0;
  const uint8_t setting = static_cast<uint8_t>(on);
  kind.set_setting(setting);
  const uint32_t result = setting ? Corv_Ttk_CCDec_StartCaption_Arib(0, kind.type, 0)
                                  : Corv_Ttk_CCDec_StopCaption_Arib(0, kind.type, 0);
  if (result != 0) {
    APP_TRACE(1, kind.set_fail, setting);
    return -1;
  }
  APP_TRACE(2, kind.set_ok, setting);
  return 0;
}

int SetLanguage(const Kind& kind, int language) {
  if (!OnDigitalSource()) return 0;
  const uint32_t index = static_cast<uint32_t>(language);
  kind.set_language(index);
  uint32_t codes[kLanguageRoom] = {};
  uint32_t count = kLanguageRoom;
  const uint32_t err = Corv_Ttk_CCDec_GetLanguage_Arib(0, kind.type, codes, &count);
  if (err != 0) {
    // Usual before a programme's captions came (at start-up among others): not an error to show.
    APP_TRACE(3, "Corv_Ttk_CCDec_GetLanguage_Arib failed TvErr = %d !\n", static_cast<int>(err));
    return -1;
  }
  // A programme announces one or two languages; a longer list is not one the set can choose from.
  if (count >= 3) count = 0;
  const uint32_t code = index < count ? codes[index] : 0;
  APP_TRACE(2, kind.language, static_cast<int>(code));
  if (Corv_Ttk_CCDec_SetLanguage_Arib(0, kind.type, code) == 0)
    APP_TRACE(2, "%s", kind.language_ok);
  else
    APP_TRACE(3, "%s", kind.language_fail);
  return 0;
}

int HasLanguage(const Kind& kind) {
  if (!OnDigitalSource()) return 0;
  uint32_t codes[kLanguageRoom] = {};
  uint32_t count = kLanguageRoom;
  const uint32_t err = Corv_Ttk_CCDec_GetLanguage_Arib(0, kind.type, codes, &count);
  if (err != 0) {
    APP_TRACE(3, kind.list_fail, static_cast<int>(err));
    return 0;
  }
  return 1;
}

bool Wanted(const Kind& kind) { return kind.get_setting() == 1 && HasLanguage(kind) == 1; }

}  // namespace

extern "C" {

void APP_CC_Init(void) {
  APP_CC_SetCCLanguage(static_cast<int>(APP_CFG_GetCCLanguage()));
  APP_CC_SetSDLanguage(static_cast<int>(APP_CFG_GetSDLanguage()));
  const uint8_t cc = APP_CFG_GetCCSetting();
  APP_TRACE(2, "cc decoder is : %d \n", cc);
  APP_CC_SetCCDecoder(cc);
  APP_CC_SetSDDecoder(APP_CFG_GetSDSetting());
  CC_Arib_Show_Enable(0);
  g_show = 0;
}

int APP_CC_GetCCDecoder(void) { return APP_CFG_GetCCSetting(); }
int APP_CC_GetSDDecoder(void) { return APP_CFG_GetSDSetting(); }
int APP_CC_SetCCDecoder(int on) { return SetDecoder(kCC, on); }
int APP_CC_SetSDDecoder(int on) { return SetDecoder(kSD, on); }

int APP_CC_GetCCLanguage(void) { return static_cast<int>(APP_CFG_GetCCLanguage()); }
int APP_CC_GetSDLanguage(void) { return static_cast<int>(APP_CFG_GetSDLanguage()); }
int APP_CC_SetCCLanguage(int language) { return SetLanguage(kCC, language); }
int APP_CC_SetSDLanguage(int language) { return SetLanguage(kSD, language); }

int APP_CC_IfHasCCLanguage(void) { return HasLanguage(kCC); }
int APP_CC_IfHasSDLanguage(void) { return HasLanguage(kSD); }

int APP_CC_DoesCurEventHaveCC(void) {
  if (!OnDigitalSource()) return 0;
  uint16_t cc_pid = 0xFFFF;
  uint16_t sd_pid = 0xFFFF;
  if (Corv_Ttk_CC_GetPid(&cc_pid, &sd_pid) != 0) {
    APP_TRACE(4, "fail!\n");
    return 0;
  }
  const int has_cc = cc_pid != kNoPid && Corv_Ttk_CCDec_CCBodyDataReceived(0, kCaption) == 1 &&
                     APP_CC_IfHasCCLanguage() == 1;
  const int has_sd = sd_pid != kNoPid && Corv_Ttk_CCDec_CCBodyDataReceived(0, kSuperimpose) == 1 &&
                     APP_CC_IfHasSDLanguage() == 1;
  APP_TRACE(3, "HasCC = %d, HasSD = %d, CCPid = %d, SPPid = %d \n", has_cc, has_sd, cc_pid, sd_pid);
  return has_cc || has_sd ? 1 : 0;
}

int APP_CC_ShowEnable(void) {
  if (g_show == 1) return 0;
  const bool cc = Wanted(kCC);
  const bool sd = Wanted(kSD);
  if (!cc && !sd) return 0;
  Pelo_DisableOSD();
  g_show = 1;
  CC_Arib_Show_Enable(1);
  if (cc) APP_CC_SetCCLanguage(static_cast<int>(APP_CFG_GetCCLanguage()));
  if (sd) APP_CC_SetSDLanguage(static_cast<int>(APP_CFG_GetSDLanguage()));
  APP_TRACE(2, "CC plane is enabled.\n");
  return 0;
}

int APP_CC_ShowDisable(void) {
  if (g_show == 0) return 0;
  g_show = 0;
  CC_Arib_Show_Enable(0);
  APP_TRACE(2, "CC plane is disabled.\n");
  UpdatePlt();
  int32_t mute = 0;
  // The UI shows its mute indication again unless flag 8 says it keeps it itself.
  if (APP_Audio_GetUserMute(0, &mute) == 0 && mute != 0 && !APP_SYS_UI_Flag_Exist(kUiFlag8))
    APP_SYS_SendNotify(kNotifyMuteShown);
  return 0;
}

int APP_CC_GetShowStatus(void) { return g_show; }

}  // extern "C"
