// The sound service: the mute reasons and the four outputs' mutes derived from them, the stepped
// levels, surround, automatic volume, sound mode, S/PDIF mode and beeper, and the sound modes of a
// broadcast (a digital service's audio streams and dual-mono modes, an analog channel's EIAJ
// modes) with their labels.
//
// Locks: the mute reasons, the levels, the digital state (the audio lock) and the analog state
// each sit under a mutex of their own. The outputs' evaluation runs under the output lock, which
// it holds across its waits (the outputs change in one order and the last evaluation reads the
// latest reasons); the reasons' lock is only held to copy them. No lock is held across a call that
// may come back into this file; the notifications are posted after unlocking.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "APP_audio.h"
#include "APP_background.h"
#include "APP_config.h"
#include "APP_input.h"
#include "APP_settings.h"
#include "InOut.h"
#include "Utility.h"
#include "VDL.h"
#include "VDLGpio.h"
#include "app_assert.h"
#include "app_trace.h"
#include "audio_internal.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"

namespace {

// Callers may store reasons and levels for either window, but the outputs follow only window 0's
// mute reasons, as APP_Audio_CheckMuteState reads no other index.
constexpr int kWindows = 2;
constexpr uint32_t kNotifyAudioChanged = 0x200023;
constexpr unsigned int kOutputSettleMs = 200;  // before a speaker or headphone line-mute change
constexpr unsigned int kSPDIFSettleMs = 100;
constexpr unsigned int kBeeperSettleMs = 50;
// EvaluateSPDIF writes this mode when it mutes, and APP_Audio_SetDTVSPDIFMode passes through it on
// the way to a new mode.
constexpr uint32_t kSPDIFOff = 2;  // the toolkit's digital output mode while S/PDIF is muted

bool ValidWindow(int window) { return window >= 0 && window < kWindows; }

// ---------------------------------------------------------------- mute reasons and outputs

struct MuteReasons {
  uint8_t internal[kWindows] = {0, 0};
  // With these starting values the first evaluation mutes all four outputs, whatever the other
  // reasons say, until APP_Audio_SetNoVideoMute(0, 0) clears the flag.
  uint8_t no_video[kWindows] = {1, 1};  // no sound until the background thread has seen a picture
  uint8_t user[kWindows] = {0, 0};
  uint8_t headphone_user = 0;
  uint8_t headphone_detect = 0;
  uint8_t speaker_lock = 0;
  uint8_t spdif = 0;
};

std::mutex g_mute_mutex;
MuteReasons g_mutes;

// Taken before g_mute_mutex whenever both are needed. Code that holds g_mute_mutex must not call
// APP_Audio_CheckMuteState, which would take the two in the reverse order.
std::mutex g_output_mutex;
// Lip sync is restarted the first time each of outputs 1 to 3 is unmuted (under g_output_mutex).
bool g_lipsync_pending[VDL_AUDIO_OUTPUTS] = {false, true, true, true};

// Stores a reason under the lock, then brings the outputs in line.
template <typename Store>
int SetReason(Store store) {
  {
    // The inner scope ends this lock before the evaluation, which locks the same non-recursive
    // mutex to copy the reasons; holding it across the call would deadlock.
    std::lock_guard<std::mutex> lock(g_mute_mutex);
    store(g_mutes);
  }
  return APP_Audio_CheckMuteState();
}

// A reason kept per window.
int SetWindowReason(const char* routine, int window, uint8_t (MuteReasons::*reason)[kWindows], int on) {
  // The check comes first because the lambda below indexes the two-element array with no test of
  // its own. The pointer to member picks which reason is written, so one body serves both the
  // internal and the no-video mute.
  if (!ValidWindow(window)) {
    APP_ASSERT_PRINT_IN(routine, "eWin < _MAX_WIN_");
    return -1;
  }
  return SetReason([&](MuteReasons& m) { (m.*reason)[window] = on ? 1 : 0; });
}

// Whether `output` must change to `wanted`; *muted_now is its mute before the change. An output
// whose mute cannot be read is set.
bool MustChange(uint32_t output, bool wanted, bool* muted_now) {
  uint8_t now = 0;
  // An output that reads as muted with wanted true needs no change, so its evaluator returns
  // without any write or wait. When the read fails, *muted_now is false and the answer is true:
  // the mute is written, but no lip sync restart follows.
  const bool known = VDL_Ext_Audio_GetMute(output, &now) == VDL_OK;
  *muted_now = known && now != 0;
  return !known || (now != 0) != wanted;
}

void RestartLipSyncOnUnmute(uint32_t output, bool muted_now) {
  // The evaluators call this only after MustChange returned true, and a known mute that must
  // change can only be going to unmuted. So muted_now alone identifies an unmute, and the wanted
  // state need not be passed.
  if (!muted_now || !g_lipsync_pending[output]) return;
  // Cleared before the routine is looked up, so the one restart for this output is used up even if
  // the display layer offers no RestartLipsync.
  g_lipsync_pending[output] = false;
  VDLRoutine_t* vdl = pVDL;
  if (vdl && vdl->Audio && vdl->Audio->RestartLipsync) vdl->Audio->RestartLipsync();
}

void EvaluateHeadphone(bool wanted) {
  bool muted_now = false;
  // Returning here when nothing changes also skips the 200 ms wait below, so repeated evaluations
  // with the same reasons stay cheap.
  if (!MustChange(VDL_AUDIO_OUT_HEADPHONE, wanted, &muted_now)) return;
  RestartLipSyncOnUnmute(VDL_AUDIO_OUT_HEADPHONE, muted_now);
  VDL_Ext_Audio_SetMute(VDL_AUDIO_OUT_HEADPHONE, wanted ? 1 : 0);
  APP_TRACE(1, "\n$$$_CORV_AUDIO_OUT_HP_  APP_Audio_CheckMuteState set mute=%d$$$$$$$$$$$$$$$$$$$\n", wanted ? 1 : 0);
  // The audio output is muted or unmuted first and the line mute follows after the wait. The
  // caller holds g_output_mutex throughout, so another thread's evaluation cannot slip in between
  // the two steps.
  Corv_Util_Delay(kOutputSettleMs);
  GPIO_SetAudioLineMute(wanted ? 1 : 0, 0);
}

void EvaluateAV(bool wanted) {
  bool muted_now = false;
  if (!MustChange(VDL_AUDIO_OUT_AV, wanted, &muted_now)) return;
  RestartLipSyncOnUnmute(VDL_AUDIO_OUT_AV, muted_now);
  VDL_Ext_Audio_SetMute(VDL_AUDIO_OUT_AV, wanted ? 1 : 0);
}

void EvaluateSPDIF(bool wanted) {
  bool muted_now = false;
  if (!MustChange(VDL_AUDIO_OUT_SPDIF, wanted, &muted_now)) return;
  int32_t stored = 0;
  // The mode is read from the settings at each change, so an unmute brings back what
  // APP_Audio_SetDTVSPDIFMode stored last, even if that happened while the output was muted.
  APP_CFG_GetDTVSPDIFOutMode(&stored);
  Corv_Ttk_Audio_SetAudioOutMode(wanted ? kSPDIFOff : static_cast<uint32_t>(stored));
  RestartLipSyncOnUnmute(VDL_AUDIO_OUT_SPDIF, muted_now);
  VDL_Ext_Audio_SetMute(VDL_AUDIO_OUT_SPDIF, wanted ? 1 : 0);
}

void EvaluateSpeaker(bool wanted) {
  bool muted_now = false;
  // The speaker never takes part in the lip sync restart, so muted_now is filled but not used
  // further here.
  if (!MustChange(VDL_AUDIO_OUT_MAIN, wanted, &muted_now)) return;
  VDL_Ext_Audio_SetMute(VDL_AUDIO_OUT_MAIN, wanted ? 1 : 0);
  Corv_Util_Delay(kOutputSettleMs);
  GPIO_SetAudioLineMute(wanted ? 1 : 0, 1);
}

// ---------------------------------------------------------------- stepped levels

enum Level { kVolume, kHpVolume, kBalance, kHpBalance, kTreble, kBass, kLevels };

// One row per Level: the layer's read and write calls, the output they act on, whether a caller
// may pass a null result pointer, and the routine name shown in the assertion text.
struct LevelAccess {
  VDL_RESULT (*get)(uint32_t, int32_t*);
  VDL_RESULT (*set)(uint32_t, int32_t);
  uint32_t output;
  bool null_out_allowed;
  const char* routine;
};

// Indexed by Level, so the rows must stay in the order of the enum; a level added there needs its
// row at the same place here.
const LevelAccess kLevelAccess[kLevels] = {
    {VDL_Ext_Audio_GetVolume, VDL_Ext_Audio_SetVolume, VDL_AUDIO_OUT_MAIN, true, "APP_Audio_AdjustVolume"},
    {VDL_Ext_Audio_GetVolume, VDL_Ext_Audio_SetVolume, VDL_AUDIO_OUT_HEADPHONE, true, "APP_Audio_AdjustHpVolume"},
    {VDL_Ext_Audio_GetBalance, VDL_Ext_Audio_SetBalance, VDL_AUDIO_OUT_MAIN, false, "APP_Audio_AdjustBalance"},
    {VDL_Ext_Audio_GetBalance, VDL_Ext_Audio_SetBalance, VDL_AUDIO_OUT_HEADPHONE, false, "APP_Audio_AdjustHPBalance"},
    {VDL_Ext_Audio_GetTreble, VDL_Ext_Audio_SetTreble, VDL_AUDIO_OUT_MAIN, false, "APP_Audio_AdjustTreble"},
    {VDL_Ext_Audio_GetBass, VDL_Ext_Audio_SetBass, VDL_AUDIO_OUT_MAIN, false, "APP_Audio_AdjustTruBass"},
};

// Lies outside the 0 to 100 range that ClampLevel produces, so it cannot be confused with a
// stepped level.
constexpr int32_t kLevelUnknown = -1;
std::mutex g_level_mutex;
int32_t g_levels[kLevels][kWindows] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};

// Takes 64 bits so that a level plus any 32-bit step is summed without overflow before it is
// limited: 95 with step 10 gives 105 and returns 100, and 3 with step -5 gives -2 and returns 0.
int32_t ClampLevel(int64_t value) { return value <= 0 ? 0 : (value > 100 ? 100 : static_cast<int32_t>(value)); }

int Adjust(Level which, int window, int32_t step, int32_t* out) {
  const LevelAccess& access = kLevelAccess[which];
  if (!out && !access.null_out_allowed) {
    APP_ASSERT_PRINT_IN(access.routine, "pnValue != ((void *)0)");
    return -1;
  }
  if (!ValidWindow(window)) {
    APP_ASSERT_PRINT_IN(access.routine, "eWin < _MAX_WIN_");
    return -1;
  }
  std::lock_guard<std::mutex> lock(g_level_mutex);
  // A reference into the cache, so the assignments below update g_levels directly; it is valid to
  // use only while g_level_mutex is held.
  int32_t& level = g_levels[which][window];
  // A step needs the level it starts from: one not read yet is read first.
  if (step == 0 || level == kLevelUnknown) {
    // Step 0 is a pure query and reads the layer each time, while a step on a known level trusts
    // the cached value. If the read fails the cache is left alone, so a query can hand back -1
    // when no level was ever read.
    int32_t read = 0;
    if (access.get(access.output, &read) == VDL_OK) level = read;
  }
  if (step != 0) {
    // An unknown level counts as 0 here, so after a failed read a step of 5 sets 5 rather than
    // starting from the -1 marker.
    level = ClampLevel(static_cast<int64_t>(level == kLevelUnknown ? 0 : level) + step);
    access.set(access.output, level);
  }
  if (out) *out = level;
  return 0;
}

// ---------------------------------------------------------------- digital sound modes

// GB2312 texts of the labels.
const char kJaMain[] = "\xd6\xf7\xd2\xf4\xc9\xf9";                  // main sound
const char kJaSub[] = "\xb8\xb1\xd2\xf4\xc9\xf9";                   // sub sound
const char kJaMainSub[] = "\xd6\xf7+\xb8\xb1\xd2\xf4\xc9\xf9";      // main + sub sound
const char kJaStereo[] = "\xa5\xb9\xa5\xc6\xa5\xec\xa5\xaa";        // stereo
const char kJaMono[] = "\xa5\xe2\xa5\xce\xa5\xe9\xa5\xeb";          // mono
const char kJaAudio[] = "\xd2\xf4\xc9\xf9";                         // sound (of the stream number)

constexpr uint32_t kDualMono = 0;
constexpr uint32_t kStereo = 2;
constexpr uint32_t kNoMode = 0xFFFFFFFFu;

// What the last detection or selection found, together with the values last notified (last_mode,
// last_count, last_index), which let detection stay silent while nothing has changed. All of it is
// guarded by g_audio_mutex.
struct DigitalSound {
  uint32_t count = 0;
  uint16_t index = 0;
  uint32_t modes[TTK_AUDIO_LIST_MAX] = {};
  uint32_t dual_mono = 0;
  // The user's dual-mono choice, kept across streams. It starts at 1, the main sound, and
  // DetectDTVAudioMode applies it again when the playing stream changes.
  uint32_t last_user_dual_mono = 1;
  uint32_t last_mode = kNoMode;
  uint32_t last_count = 0;
  uint32_t last_index = 0;
  // APP_Audio_GetDTVAudioMode and APP_Audio_SelectNextDTVAudioMode return a pointer to this one
  // buffer, so the next label built replaces the text that an earlier caller was given.
  char label[50] = {};
};

std::mutex g_audio_mutex;  // the digital state; the background thread detects, the UI selects
DigitalSound g_digital;

// The caller holds g_audio_mutex. With no streams, count 0, or an index past the list, it gives
// kNoMode, which matches no real entry and so counts as a change from any playing mode.
uint32_t PlayingModeLocked() {
  const DigitalSound& d = g_digital;
  return d.index < d.count ? d.modes[d.index] : kNoMode;
}

bool OSDInEnglish() {
  int32_t language = 0;
  APP_CFG_GetOSDLanguage(&language);
  // Language 0 is English; any other value selects the second set of label texts. The variable
  // starts at 0, so English also stands if the settings call leaves it unwritten.
  return language == 0;
}

// The label of the playing stream in the OSD language, in the label buffer; null when there is none.
const char* DigitalLabelLocked() {
  DigitalSound& d = g_digital;
  d.label[0] = '\0';
  if (d.index >= d.count) return nullptr;
  // Mono is the default text: a mode other than dual mono or stereo keeps it. Dual mono instead
  // depends on the selected channel, and a dual_mono outside 1 to 3 gives no label at all.
  const char* en = "Mono";
  const char* ja = kJaMono;
  const uint32_t mode = d.modes[d.index];
  if (mode == kDualMono) {
    switch (d.dual_mono) {
      case 1: en = "Main Audio"; ja = kJaMain; break;
      case 2: en = "Sub Audio"; ja = kJaSub; break;
      case 3: en = "Main + Sub"; ja = kJaMainSub; break;
      default: return nullptr;
    }
  } else if (mode == kStereo) {
    en = "Stereo";
    ja = kJaStereo;
  }
  const bool english = OSDInEnglish();
  const char* text = english ? en : ja;
  if (d.count == 1) {
    std::snprintf(d.label, sizeof d.label, "%s", text);
  } else {
    // The stream number counts from 1 and appears only when there is a choice. With two streams,
    // index 1 and stereo, the English label is "Audio2 Stereo " with its trailing space; a single
    // stream gives just "Stereo".
    std::snprintf(d.label, sizeof d.label, "%s%d %s ", english ? "Audio" : kJaAudio, d.index + 1, text);
  }
  return d.label[0] ? d.label : nullptr;
}

// ---------------------------------------------------------------- analog sound modes

constexpr size_t kAnalogListMax = 10;
constexpr uint32_t kBroadcastNotSeen = 0xFFFFFFFFu;  // before the first detection acted
constexpr uint32_t kBroadcastStereoSub = 3;

struct AnalogSound {
  uint32_t broadcast = 0;           // what the decoder detected last (0 mono, 1 bilingual, 2 stereo, 3 stereo+sub)
  // The broadcast value that detection last applied. It differs from broadcast after a channel
  // reset, and that difference is what makes the next detection set the decoder again.
  uint32_t acted_on = kBroadcastNotSeen;
  uint32_t current = 0;             // the applied EIAJ mode
  uint32_t user = 9;                // the user's last dual-audio choice
  uint32_t list[kAnalogListMax] = {0};
  // Starts as a list of one entry, mode 0, so a selection made before the first
  // APP_Audio_UpdateATVEIAJMode stays on mono.
  size_t list_count = 1;
  size_t list_index = 0;
};

std::mutex g_analog_mutex;
AnalogSound g_analog;

// The choices worth remembering for bilingual broadcasts. Plain mono (0) and stereo (1) are left
// out, so picking them on a stereo channel does not overwrite the stored main or sub preference.
bool IsUserMode(uint32_t mode) {
  return mode == 2 || mode == 5 || mode == 9 || mode == 10 || mode == 11 || mode == 12;
}

struct AnalogLabel {
  uint32_t mode;
  const char* en;
  const char* ja;
};
const AnalogLabel kAnalogLabels[] = {
    {0, "MONO", kJaMono}, {1, "STEREO", kJaStereo}, {9, "MAIN", kJaMain}, {10, "SUB", kJaSub}, {2, "MAIN+SUB", kJaMainSub},
};

// The caller holds g_analog_mutex and passes at most kAnalogListMax modes, as the copy does not
// check the size. The index is placed on the applied mode so that the next selection moves on from
// it: with {9, 10, 2} and current 10 the index is 1, and the next choice is 2. A mode not in the
// list starts at 0.
void SetAnalogList(std::initializer_list<uint32_t> modes) {
  AnalogSound& a = g_analog;
  a.list_count = 0;
  for (uint32_t m : modes) a.list[a.list_count++] = m;
  a.list_index = 0;
  for (size_t i = 0; i < a.list_count; i++) {
    if (a.list[i] == a.current) {
      a.list_index = i;
      break;
    }
  }
}

void PostAudioChanged() {
  APP_TRACE(1, "Audio changed! \n");
  APP_SYS_SendNotify(kNotifyAudioChanged);
}

}  // namespace

// Returns the state to its starting values, taking the locks one after another and never two
// together. The outputs are not evaluated, so the layer's mutes and levels stay as they were until
// the next call.
void appaudio::ResetForTest() {
  {
    std::lock_guard<std::mutex> outputs(g_output_mutex);
    for (uint32_t i = 0; i < VDL_AUDIO_OUTPUTS; i++) g_lipsync_pending[i] = i != VDL_AUDIO_OUT_MAIN;
  }
  {
    std::lock_guard<std::mutex> lock(g_mute_mutex);
    g_mutes = MuteReasons();
  }
  {
    std::lock_guard<std::mutex> lock(g_level_mutex);
    for (auto& level : g_levels) level[0] = level[1] = kLevelUnknown;
  }
  {
    std::lock_guard<std::mutex> lock(g_audio_mutex);
    g_digital = DigitalSound();
  }
  std::lock_guard<std::mutex> lock(g_analog_mutex);
  g_analog = AnalogSound();
}

extern "C" {

// ---------------------------------------------------------------- mutes

int APP_Audio_CheckMuteState(void) {
  std::lock_guard<std::mutex> outputs(g_output_mutex);
  MuteReasons r;
  {
    // Copied under a short lock so that setters on other threads need not wait for the evaluation.
    // A reason stored after this copy is picked up by its own setter's evaluation, which is queued
    // on g_output_mutex.
    std::lock_guard<std::mutex> lock(g_mute_mutex);
    r = g_mutes;
  }
  // These two reasons silence every output. The AV output has no others, which is why a user mute,
  // for example, leaves it playing. If both headphone and speaker change, the call takes at least
  // 400 ms.
  const bool picture_mute = r.internal[0] || r.no_video[0];
  EvaluateHeadphone(picture_mute || r.headphone_user);
  EvaluateAV(picture_mute);
  EvaluateSPDIF(picture_mute || r.spdif);
  EvaluateSpeaker(picture_mute || r.user[0] || r.headphone_detect || r.speaker_lock);
  return 0;
}

int APP_Audio_SetInternalMute(int window, int on) {
  return SetWindowReason("APP_Audio_SetInternalMute", window, &MuteReasons::internal, on);
}

int APP_Audio_SetNoVideoMute(int window, int on) {
  return SetWindowReason("APP_Audio_SetNoVideoMute", window, &MuteReasons::no_video, on);
}

int APP_Audio_SetUserMute(int window, int32_t on) {
  if (!ValidWindow(window)) {
    APP_ASSERT_PRINT("eWin < _MAX_WIN_");
    return -1;
  }
  // Both flags are stored in one step, so no evaluation sees the speaker muted and the headphone
  // not. APP_Audio_SetHeadPhoneUserMute can change the headphone flag alone afterwards.
  return SetReason([&](MuteReasons& m) {
    m.user[window] = on ? 1 : 0;
    m.headphone_user = on ? 1 : 0;
  });
}

int APP_Audio_GetUserMute(int window, int32_t* out) {
  if (!out) {
    APP_ASSERT_PRINT("pbMute != ((void *)0)");
    return -1;
  }
  if (!ValidWindow(window)) {
    APP_ASSERT_PRINT("eWin < _MAX_WIN_");
    return -1;
  }
  // Reports the stored user reason, not whether sound is coming out: the speaker may be silent for
  // another reason while this gives 0.
  std::lock_guard<std::mutex> lock(g_mute_mutex);
  *out = g_mutes.user[window];
  return 0;
}

int APP_Audio_SetHeadPhoneUserMute(uint8_t on) {
  return SetReason([&](MuteReasons& m) { m.headphone_user = on ? 1 : 0; });
}

int APP_Audio_GetHeadPhoneUserMute(uint8_t* on) {
  if (!on) {
    APP_ASSERT_PRINT("pbMute != ((void *)0)");
    return -1;
  }
  std::lock_guard<std::mutex> lock(g_mute_mutex);
  *on = g_mutes.headphone_user;
  return 0;
}

int APP_Audio_SetHeadPhoneDetectMute(uint8_t on) {
  return SetReason([&](MuteReasons& m) { m.headphone_detect = on ? 1 : 0; });
}

int APP_Audio_SetSpeakerOutLock(uint8_t on) {
  return SetReason([&](MuteReasons& m) { m.speaker_lock = on ? 1 : 0; });
}

int APP_Audio_SetSPDIFMute(uint8_t on) {
  return SetReason([&](MuteReasons& m) { m.spdif = on ? 1 : 0; });
}

int APP_GetHeadPhoneStauts(int32_t* in) {
  if (!in) {
    APP_ASSERT_PRINT("pbHeadPhone != ((void *)0)");
    return -1;
  }
  uint8_t plugged = 0;
  GPIO_HeadPhone_Detect(&plugged);
  *in = plugged ? 1 : 0;
  APP_TRACE(2, "bHeadPhone=%d\n", static_cast<int>(*in));
  return 0;
}

// ---------------------------------------------------------------- levels

int APP_Audio_AdjustVolume(int window, int32_t step, int32_t* out) { return Adjust(kVolume, window, step, out); }
int APP_Audio_AdjustHpVolume(int window, int32_t step, int32_t* out) { return Adjust(kHpVolume, window, step, out); }
int APP_Audio_AdjustBalance(int window, int32_t step, int32_t* out) { return Adjust(kBalance, window, step, out); }
int APP_Audio_AdjustHPBalance(int window, int32_t step, int32_t* out) { return Adjust(kHpBalance, window, step, out); }
int APP_Audio_AdjustTreble(int window, int32_t step, int32_t* out) { return Adjust(kTreble, window, step, out); }
int APP_Audio_AdjustTruBass(int window, int32_t step, int32_t* out) { return Adjust(kBass, window, step, out); }

// The meaning of step is split: 0 reads the band into *value, 2 writes *value to the band of the
// sound mode in use and ignores the mode argument, and 3 writes it to the given mode. Any other
// step is added to the stored value, limited to 0 to 100 and returned, so 60 with step -1 gives
// 59. Steps of 2 and 3 therefore cannot be used as increments.
int APP_Audio_AdjustEqualizerData(int32_t mode, int32_t band, int32_t step, int32_t* value) {
  if (!value) {
    APP_ASSERT_PRINT("pnValue != ((void *)0)");
    return -1;
  }
  // The band's parameter (type 5): sound mode, band, value.
  VDLParam param{};
  param.ParamType = 5;
  param.Body.Words[0] = mode;
  param.Body.Words[1] = band;
  if (step == 2) {
    uint32_t current = 0;
    if (VDL_Ext_Audio_GetAudioMode(VDL_MAIN_WIN, &current) != VDL_OK) return -1;
    param.Body.Words[0] = static_cast<int32_t>(current);
  }
  if (step == 0) {
    if (VDL_EXT_GetParameter(&param) != VDL_OK) return -1;
    *value = param.Body.Words[2];
    return 0;
  }
  if (step == 2 || step == 3) {
    // Written as the caller gave it: only the stepped path below passes through ClampLevel.
    param.Body.Words[2] = *value;
  } else {
    if (VDL_EXT_GetParameter(&param) != VDL_OK) return -1;
    param.Body.Words[2] = ClampLevel(static_cast<int64_t>(param.Body.Words[2]) + step);
    *value = param.Body.Words[2];
  }
  return VDL_EXT_SetParameter(&param) == VDL_OK ? 0 : -1;
}

// ---------------------------------------------------------------- other settings

int APP_Audio_SetSurround(int, int32_t mode) {
  VDLRoutine_t* vdl = pVDL;
  if (!vdl || !vdl->Audio || !vdl->Audio->SetSurround) return -1;
  const VDL_RESULT result = vdl->Audio->SetSurround(static_cast<uint8_t>(mode));
  // The surround path changes the output gain: both volumes are written again.
  for (uint32_t output : {VDL_AUDIO_OUT_MAIN, VDL_AUDIO_OUT_HEADPHONE}) {
    int32_t volume = 0;
    // Reading and writing back the same volume leaves the level unchanged and only makes the layer
    // apply it again. This is done whatever SetSurround returned, and that result is still the one
    // reported.
    if (VDL_Ext_Audio_GetVolume(output, &volume) == VDL_OK) VDL_Ext_Audio_SetVolume(output, volume);
  }
  return result == VDL_OK ? 0 : -1;
}

int APP_Audio_GetSurround(int, int32_t* out) {
  if (!out) {
    APP_ASSERT_PRINT("pnMode != ((void *)0)");
    return -1;
  }
  VDLRoutine_t* vdl = pVDL;
  uint8_t on = 0;
  if (!vdl || !vdl->Audio || !vdl->Audio->GetSurround || vdl->Audio->GetSurround(&on) != VDL_OK) return -1;
  *out = on;
  return 0;
}

int APP_Audio_SetAVC(int, int32_t on) {
  VDLRoutine_t* vdl = pVDL;
  if (!vdl || !vdl->Audio || !vdl->Audio->SetAVC) return -1;
  return vdl->Audio->SetAVC(static_cast<uint8_t>(on)) == VDL_OK ? 0 : -1;
}

int APP_Audio_GetAVC(int, int32_t* out) {
  if (!out) {
    APP_ASSERT_PRINT("pbOn != ((void *)0)");
    return -1;
  }
  VDLRoutine_t* vdl = pVDL;
  uint8_t on = 0;
  if (!vdl || !vdl->Audio || !vdl->Audio->GetAVC || vdl->Audio->GetAVC(&on) != VDL_OK) return -1;
  *out = on;
  return 0;
}

int APP_Audio_SetAudioMode(int32_t mode) {
  return VDL_Ext_Audio_SetAudioMode(VDL_MAIN_WIN, static_cast<uint32_t>(mode)) == VDL_OK ? 0 : -1;
}

int APP_Audio_GetAudioMode(int32_t* mode) {
  if (!mode) {
    APP_ASSERT_PRINT("pnMode != ((void *)0)");
    return -1;
  }
  uint32_t value = 0;
  if (VDL_Ext_Audio_GetAudioMode(VDL_MAIN_WIN, &value) != VDL_OK) return -1;
  *mode = static_cast<int32_t>(value);
  return 0;
}

int APP_Audio_SetDTVSPDIFMode(int32_t mode) {
  // The output is switched off before the new mode is set, so a change between two active modes
  // always goes through the off mode.
  Corv_Ttk_Audio_SetAudioOutMode(kSPDIFOff);
  const uint32_t result = Corv_Ttk_Audio_SetAudioOutMode(static_cast<uint32_t>(mode));
  // Stored whether or not the toolkit accepted the mode, and read back by EvaluateSPDIF at the
  // next unmute.
  APP_CFG_SetDTVSPDIFOutMode(static_cast<uint32_t>(mode));
  Corv_Util_Delay(kSPDIFSettleMs);
  return result == 0 ? 0 : -1;
}

int APP_Audio_GetDTVSPDIFMode(int32_t* out) {
  if (!out) {
    APP_ASSERT_PRINT("pnMode != ((void *)0)");
    return -1;
  }
  uint32_t mode = 0;
  if (Corv_Ttk_Audio_GetAudioOutMode(&mode) != 0) return -1;
  *out = static_cast<int32_t>(mode);
  return 0;
}

int APP_Audio_SetBeeper(int32_t on) {
  // A board without a beeper routine counts as success, so callers need not test for one.
  if (!VDLAudioMode.Beeper) return 0;
  if (on) {
    VDLAudioMode.Beeper(32, 64);
    Corv_Util_Delay(kBeeperSettleMs);
  } else {
    VDLAudioMode.Beeper(0, 0);
  }
  return 0;
}

int APP_Audio_AfterTuneChan(int) {
  // Only the analog state is reset here; a digital channel change is noticed by comparing the
  // stream list in APP_Audio_DetectDTVAudioMode.
  if (APP_Win_IsATV()) APP_Audio_ResetATVEIAJMode();
  return 0;
}

// ---------------------------------------------------------------- digital sound modes

int APP_Audio_DetectDTVAudioMode(void) {
  if (!APP_Win_IsDTV(0)) return 0;
  {
    std::lock_guard<std::mutex> lock(g_audio_mutex);
    DigitalSound& d = g_digital;
    if (APP_BG_SignalIsGOOD(0)) {
      TTK_AudioListRecord info{};
      if (Corv_Ttk_Arib_GetCurrentAllAudioInfo(&info) != 0) {
        d.count = 0;
        d.index = 0;
        return 0;
      }
      // Limited to the size of modes, which bounds the copy below. An index beyond the limited
      // count is caught by PlayingModeLocked.
      d.count = std::min<uint32_t>(info.count, TTK_AUDIO_LIST_MAX);
      d.index = info.current;
      for (uint32_t i = 0; i < d.count; i++) d.modes[i] = info.entries[i].mode;
      // The toolkit's dual-mono setting is only fetched for a dual-mono stream; for other streams
      // the previous value stays.
      if (PlayingModeLocked() == kDualMono) Corv_Ttk_AV_GetConfigureDualMonoMode(0, &d.dual_mono);
    } else {
      d.count = 0;
      d.index = 0;
    }
    const uint32_t mode = PlayingModeLocked();
    // Nothing is applied or posted while mode, count and index all match the last round, so this
    // can be called repeatedly. A change of the dual-mono channel alone does not count.
    if (mode == d.last_mode && d.count == d.last_count && d.index == d.last_index) return 0;
    d.last_mode = mode;
    d.last_count = d.count;
    d.last_index = d.index;
    // After a change the user's choice is put back if the toolkit holds another: with the choice
    // at 2 and the toolkit reporting 1, mode 2 is configured, and dual_mono follows only when that
    // succeeds, so the label shows what is in force.
    if (d.last_user_dual_mono != d.dual_mono && Corv_Ttk_AV_ConfigureDualMonoMode(0, d.last_user_dual_mono) == 0) {
      d.dual_mono = d.last_user_dual_mono;
    }
  }
  PostAudioChanged();
  return 0;
}

const char* APP_Audio_GetDTVAudioMode(void) {
  // Runs before the lock is taken because detection locks g_audio_mutex itself. It may also post
  // the change notification.
  APP_Audio_DetectDTVAudioMode();
  std::lock_guard<std::mutex> lock(g_audio_mutex);
  return DigitalLabelLocked();
}

const char* APP_Audio_SelectNextDTVAudioMode(void) {
  const char* label = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_audio_mutex);
    DigitalSound& d = g_digital;
    uint32_t index = 0, count = 0, mode = 0, dual_mono = 0;
    if (Corv_Ttk_Arib_SelectCurrentServiceNextAudio(&index, &count, &mode, &dual_mono) != 0) {
      d.count = 0;
      d.index = 0;
      return nullptr;
    }
    d.count = std::min<uint32_t>(count, TTK_AUDIO_LIST_MAX);
    d.index = static_cast<uint16_t>(index & 0xFFFFu);
    // Only the selected entry is refreshed; the others keep what the last detection read. The
    // last_ fields are not touched, so a move to another stream is still seen as a change, and
    // notified, by the next detection.
    if (d.index < d.count) d.modes[d.index] = mode;
    if (mode == kDualMono) {
      Corv_Ttk_AV_GetConfigureDualMonoMode(0, &d.dual_mono);
      // The channel now in force becomes the user's choice, so later detections restore it instead
      // of undoing this selection.
      d.last_user_dual_mono = d.dual_mono;
    }
    label = DigitalLabelLocked();
  }
  InOut_Ioctl(IOCTL_MCU_DISCARD_INPUT, nullptr);
  return label;
}

// ---------------------------------------------------------------- analog sound modes

int APP_Audio_DetectATVStereo(void) {
  if (!APP_BG_SignalIsGOOD(0)) return 0;
  uint32_t detected = 0;
  Audio_GetMaxBTSCMode(&detected);
  {
    std::lock_guard<std::mutex> lock(g_analog_mutex);
    AnalogSound& a = g_analog;
    // Stored before the early return, since APP_Audio_UpdateATVEIAJMode builds its list from it
    // even when the decoder needs no new mode.
    a.broadcast = detected;
    if (detected == a.acted_on) return 0;
    uint32_t mode = 0;
    // Stereo is applied as mode 1 and a bilingual broadcast takes the user's stored choice;
    // otherwise mode stays 0.
    if (detected == 2) {
      mode = 1;
    } else if (detected == 1) {
      // Starts from the choice kept in memory, which stands if the settings call writes nothing.
      int32_t choice = static_cast<int32_t>(a.user);
      APP_CFG_GetATVDualAudio(&choice);
      mode = static_cast<uint32_t>(choice);
      a.user = mode;
    }
    APP_TRACE(1, "analog sound %u: EIAJ mode %u\n", detected, mode);
    Audio_SetATVAudioMode(mode);
    a.current = mode;
    a.acted_on = detected;
  }
  PostAudioChanged();
  return 0;
}

int APP_Audio_UpdateATVEIAJMode(void) {
  if (!APP_Win_IsATV()) return 0;
  const bool good = APP_BG_SignalIsGOOD(0) != 0;
  std::lock_guard<std::mutex> lock(g_analog_mutex);
  // A poor signal is treated as mono, so modes of a broadcast that can no longer be received are
  // not offered.
  switch (good ? g_analog.broadcast : 0) {
    case 1: SetAnalogList({9, 10, 2}); break;
    case 2: SetAnalogList({1, 0}); break;
    case kBroadcastStereoSub: SetAnalogList({1, 0, 10}); break;
    default: SetAnalogList({0}); break;
  }
  return 0;
}

const char* APP_Audio_SelectNextATVEIAJMode(void) {
  uint32_t mode = 0;
  {
    std::lock_guard<std::mutex> lock(g_analog_mutex);
    AnalogSound& a = g_analog;
    if (a.list_count == 0) SetAnalogList({0});
    // Wraps from the last entry to the first: with three modes, index 2 goes to 0. The empty-list
    // case above must come first, as the remainder by 0 is undefined.
    a.list_index = (a.list_index + 1) % a.list_count;
    mode = a.list[a.list_index];
  }
  // Called after the block has released g_analog_mutex, which this routine and the label lookup
  // below both lock again.
  APP_Audio_SetATVEIAJMode(mode);
  InOut_Ioctl(IOCTL_MCU_DISCARD_INPUT, nullptr);
  return APP_Audio_GetATVEIAJMode();
}

const char* APP_Audio_GetATVEIAJMode(void) {
  uint32_t current = 0;
  {
    std::lock_guard<std::mutex> lock(g_analog_mutex);
    current = g_analog.current;
  }
  // The first row, mono, is the fallback for an applied mode that has no row, such as 5, 11 or 12.
  const AnalogLabel* row = &kAnalogLabels[0];
  for (const AnalogLabel& l : kAnalogLabels) {
    if (l.mode == current) row = &l;
  }
  return OSDInEnglish() ? row->en : row->ja;
}

// The display layer's EIAJ slots (GetMaxEIAJMode, SetEIAJMode) keep their default routine on this
// board, which refuses every mode: the user's choice goes to the sound decoder through the layer's
// own analog sound call, as the detection's does.
int APP_Audio_SetATVEIAJMode(uint32_t mode) {
  // A mode the decoder refuses leaves current, the remembered choice and the settings as they
  // were, so the label goes on showing the mode in force.
  if (Audio_SetATVAudioMode(mode) != VDL_OK) return -1;
  bool store = false;
  {
    std::lock_guard<std::mutex> lock(g_analog_mutex);
    g_analog.current = mode;
    if (IsUserMode(mode)) {
      g_analog.user = mode;
      store = true;
    }
  }
  if (store) APP_CFG_SetATVDualAudio(mode);
  return 0;
}

int APP_Audio_ResetATVEIAJMode(void) {
  std::lock_guard<std::mutex> lock(g_analog_mutex);
  // Replaces the last applied value so that after a channel change a detection of 0, 1 or 2 is
  // applied and notified again, even if the previous channel had the same one.
  g_analog.acted_on = kBroadcastStereoSub;
  return 0;
}

}  // extern "C"
