// Audio modes kept by the toolkit: the analog sound mode with its per-channel preference and its
// adjustment to what the analog broadcast offers, the digital audio output mode, one further
// user-preference audio word and the channel-information status of the audio-component queries.
//
// The setters run on the application's thread, the adjustment on the background thread; each item
// of the module state is one word. The per-channel preference is written under the record lock.
#include <atomic>

#include "VDL.h"
#include "ttk_internal.h"

namespace {

constexpr uint32_t kNoOffer = 0xFFFFFFFFu;
// Also what TTK_CFG_RestoreDefaultChannel writes into each entry. It passes the check in
// TTK_Audio_ConvertBTSCMode without being bilingual, so offer 1 then gives mode 9.
constexpr uint32_t kNoPreference = 13;

std::atomic<uint32_t> gCurrentMode{0};
std::atomic<uint8_t> gChannelInfoStatus{1};
// The offer last acted on. kNoOffer makes the next successful read count as a change.
std::atomic<uint32_t> gSavedOffer{kNoOffer};

bool IsBilingual(uint32_t mode) { return mode == 2 || mode == 9 || mode == 10; }

// The analog table entry of the current channel, or null when its programme index lies outside
// 1..113 (entry 0 is not a channel).
TTK_ChanEntry* CurrentAnalogEntry() {
  // Read once into a local, so the range check and the table lookup use the same value even if the
  // channel changes meanwhile.
  uint32_t index = sysInfo.CurrentChan.ProgIndex;
  if (index < 1 || index >= TTK_ANALOG_ENTRIES) return nullptr;
  return &sysInfo.AnalogChan[index];
}

}  // namespace

namespace ttk {

// Compares what the driver offers with the last offer handled and, on a change, converts it
// together with the channel's preference into the mode to set. It does nothing while the current
// source is not analog.
void CheckAnalogSoundOffer() {
  if (!Corv_Ttk_Input_IsATVID(Corv_Ttk_Input_GetCurSrcID(0))) return;
  uint32_t current = 0;
  if (Corv_Ttk_Audio_GetATVAudioMode(&current) != TTK_OK) {
    gSavedOffer = kNoOffer;
    return;
  }
  uint32_t offer = 0;
  if (TTK_Audio_GetMaxBTSCMode(&offer) != TTK_OK) {
    gSavedOffer = kNoOffer;
    return;
  }
  // An unchanged offer ends the pass here, so a mode the user has set stays until the offer
  // changes or TTK_BG_ResetBTSC forgets it.
  if (offer == gSavedOffer) return;
  uint32_t preferred = kNoPreference;
  {
    SysLock lock;
    TTK_ChanEntry* entry = CurrentAnalogEntry();
    if (entry) {
      // A stored mode other than 2, 9 or 10 is replaced by 13 in memory, without marking the
      // analog item for saving.
      if (!IsBilingual(entry->AnalogChanAudioMode)) entry->AnalogChanAudioMode = kNoPreference;
      preferred = entry->AnalogChanAudioMode;
    }
  }
  gSavedOffer = offer;
  uint32_t next = TTK_Audio_ConvertBTSCMode(offer, preferred);
  TTK_LOG(4, "cur mode=%u next mode=%u max btsc=%u pref=%u\n", current, next, offer, preferred);
  if (next != current) {
    // The inner setter is used because Corv_Ttk_Audio_SetATVAudioMode would store this automatic
    // choice as the channel's preference.
    TTK_Audio_SetATVAudioMode(next);
    TTK_LOG(4, "Audio Mode: %d---->%d(mono(0)/stereo(1)/dual(2)/../dual1(10)/dual2(11))\n", current, next);
  }
}

}  // namespace ttk

extern "C" {

// The mode is remembered even when the driver refuses it, so gCurrentMode holds the last request,
// and the result alone tells of the failure.
uint32_t TTK_Audio_SetATVAudioMode(uint32_t mode) {
  VDL_RESULT r = pVDL->Audio->SetEIAJMode(mode);
  gCurrentMode = mode;
  return r != VDL_OK ? TTK_FAIL : TTK_OK;
}

uint32_t Corv_Ttk_Audio_SetATVAudioMode(uint32_t mode) {
  uint32_t r = TTK_Audio_SetATVAudioMode(mode);
  bool stored = false;
  {
    ttk::SysLock lock;
    TTK_ChanEntry* entry = CurrentAnalogEntry();
    if (entry) {
      entry->AnalogChanAudioMode = mode;
      stored = true;
    }
  }
  if (!stored) TTK_LOG(3, "no analog channel to keep the sound mode for (index %u)\n", sysInfo.CurrentChan.ProgIndex);
  // Only bilingual modes are worth a file write, since CheckAnalogSoundOffer turns the others back
  // into 13. The lock is already released here.
  if (stored && IsBilingual(mode)) Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_ANALOG);
  return r;
}

uint32_t Corv_Ttk_Audio_GetATVAudioMode(uint32_t* mode) {
  if (mode == nullptr) {
    TTK_ASSERT_REPORT(pATVAudioMode != ((void *)0));
    return TTK_ERR_NULL;
  }
  *mode = gCurrentMode;
  return TTK_OK;
}

uint32_t Corv_Ttk_Audio_GetPrefATVBTSCMode(uint32_t* mode) {
  if (mode == nullptr) {
    TTK_ASSERT_REPORT(pATVAudioMode != ((void *)0));
    return TTK_ERR_NULL;
  }
  *mode = sysInfo.UserPref.analog_audio_mode;
  return TTK_OK;
}

uint32_t Corv_Ttk_Audio_SetPrefATVBTSCMode(uint32_t mode) {
  sysInfo.UserPref.analog_audio_mode = mode;
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_USERPREF);
  Corv_Ttk_Audio_SetATVAudioMode(mode);
  // Last, so that the background check meets the new channel preference when it handles the offer
  // afresh.
  TTK_BG_ResetBTSC();
  return TTK_OK;
}

uint32_t Corv_Ttk_Audio_GetMaxBTSCMode(uint32_t* mode) {
  if (mode == nullptr) {
    TTK_ASSERT_REPORT(pBTSCMode != ((void *)0));
    return TTK_ERR_NULL;
  }
  // Gives 0xFFFFFFFF, still with TTK_OK, while no offer is held.
  TTK_Audio_GetSavedMaxBTSCMode(mode);
  return TTK_OK;
}

uint32_t TTK_Audio_GetMaxBTSCMode(uint32_t* mode) {
  *mode = 0;
  if (TTK_SYS_VDLIsNull(pVDL->Audio->GetMaxEIAJMode)) return TTK_FAIL;
  return pVDL->Audio->GetMaxEIAJMode(mode) != VDL_OK ? TTK_FAIL : TTK_OK;
}

void TTK_Audio_GetSavedMaxBTSCMode(uint32_t* mode) { *mode = gSavedOffer; }

// Offer 2 gives 1 whatever the valid preference; offer 1 with preference 10 gives 10, with
// preference 0, 1 or 13 it gives 9. An unknown preference such as 5 gives 0 before the offer is
// looked at.
uint32_t TTK_Audio_ConvertBTSCMode(uint32_t offer, uint32_t preferred) {
  if (preferred != 0 && preferred != 1 && !IsBilingual(preferred) && preferred != kNoPreference) return 0;
  switch (offer) {
    case 0:
      return 0;
    case 2:
      return 1;
    case 1:
      return IsBilingual(preferred) ? preferred : 9;
    default:
      TTK_LOG(1, "In ARIB, should not be here!\n");
      return 0;
  }
}

uint32_t Corv_Ttk_Audio_GetAudioOutMode(uint32_t* mode) {
  if (mode == nullptr) {
    TTK_ASSERT_REPORT(pAudioOutMode != ((void *)0));
    return 2;
  }
  *mode = sysInfo.UserPref.digital_audio_out;
  return TTK_OK;
}

uint32_t Corv_Ttk_Audio_SetAudioOutMode(uint32_t mode) {
  TTK_AV_SetAudioOutMode(mode);
  // The output mode is passed on at each call, but the file item is marked only when the value
  // differs.
  if (sysInfo.UserPref.digital_audio_out != mode) {
    sysInfo.UserPref.digital_audio_out = mode;
    Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_USERPREF);
  }
  return TTK_OK;
}

uint32_t TTK_Audio_GetUserPrefAudio(uint32_t* value) {
  *value = sysInfo.UserPref.audio_pref;
  return TTK_OK;
}

uint32_t TTK_Audio_SetUserPrefAudio(uint32_t value) {
  sysInfo.UserPref.audio_pref = value;
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_USERPREF);
  return TTK_OK;
}

void TTK_Audio_SetChannelInfoStatus(void) { gChannelInfoStatus = 1; }
void TTK_Audio_ClearChannelInfoStatus(void) { gChannelInfoStatus = 0; }
uint8_t TTK_Audio_GetChannelInfoStatus(void) { return gChannelInfoStatus; }

uint32_t TTK_BG_ResetBTSC(void) {
  // Cleared before the service is requested, so the pass it triggers finds no saved offer to
  // match.
  gSavedOffer = kNoOffer;
  return TTK_BG_InsertFastService(TTK_BG_EIAJ);
}

}  // extern "C"
