// The audio list of the current digital service, built on each call from the EPG engine's audio
// components, the PMT's default content and the audio decoder's report; the step to the next audio
// (dual-mono channel or PID); and the toolkit's thin accessors to the current PMT, each under the
// base library's PMT mutex.
#include <cstring>

#include "Utility.h"
#include "corv_epg.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_section_internal.h"

namespace {

// Builds a fresh audio list on each request and uses it to pick the next audio. The playing PID
// and the default content are read first, then FillFromEpg makes the list, with FillFromPmt as the
// fallback when the engine has no audio component. The step to the next audio takes its position
// from that list and changes either the dual-mono channel or the PID. No list is kept between
// calls. The PMT accessors at the end stand apart from this path.
constexpr uint8_t kKindAudio = 2;
constexpr uint8_t kFirstAudioTag = 0x10;
constexpr uint8_t kLastAudioTag = 0x2F;
constexpr uint8_t kEndOfContent = 0xFF;
// Lies outside the modes 0 to 7, so it can't be mistaken for a reported one.
constexpr uint32_t kNoMode = 0xFFFFFFFFu;
constexpr uint32_t kModeDualMono = 0;
constexpr uint32_t kModeCount = 8;
constexpr uint32_t kDualLeft = 1, kDualRight = 2, kDualBoth = 3;
constexpr int kChannelInfoPolls = 10;
constexpr unsigned kChannelInfoPollMs = 50;
constexpr size_t kComponentInfoBytes = 10;  // what follows the tag in the engine's entry
// FillFromEpg copies from byte 2 of the component, so a change of its layout must stop the build
// here.
static_assert(sizeof(AudioInfoComponent) == 2 + kComponentInfoBytes, "type, tag, then ten bytes");

// Audio mode of an ARIB audio component type; kNoMode for 3/2 without LFE and unknown types.
uint32_t ModeOfComponentType(uint8_t type) {
  switch (type) {
    case 1: return 1;
    // Mode 0 is kModeDualMono, the one mode in which the next-audio step changes channel before it
    // changes PID.
    case 2: return 0;
    case 3: return 2;
    case 4: return 4;
    case 5: return 3;
    case 6: return 6;
    case 7: return 5;
    case 9: return 7;
    default:
      TTK_LOG(1, "Not handle 3_2 mode now.\n");
      return kNoMode;
  }
}

// The decoder's audio mode, or kNoMode when it has not reported one.
uint32_t DecoderMode() {
  Corv_Streamhub_AudioInfo info;
  std::memset(&info, 0, sizeof info);
  // The status is asked first: with no channels reported, the decoder's information isn't fetched
  // at all.
  if (TTK_Audio_GetChannelInfoStatus() == 0 || Corv_Streamhub_GetAudioInfo(0, &info) != 0) {
    TTK_LOG(3, "\033[31;1mGet audio information from audio decode failure.\033[0m\n");
    return kNoMode;
  }
  const uint32_t mode = info.words[3];
  TTK_LOG(4, "State.sInfo.eStreamChannel:%d\n", static_cast<int>(mode));
  if (mode < kModeCount) return mode;
  TTK_LOG(1, "Not handle 3_2 mode now.\n");
  return kNoMode;
}

// The default content's entries to walk, up to the first unused one.
uint32_t ContentLength(const TTK_DefaultContentEntry* content, uint8_t count) {
  const uint32_t n = count < TTK_DEFAULT_CONTENT_MAX ? count : TTK_DEFAULT_CONTENT_MAX;
  // Tags 0x10, 0x11, 0xFF with a count of 5 give length 2; what follows the 0xFF is not looked at.
  for (uint32_t k = 0; k < n; k++)
    if (content[k].component_tag == kEndOfContent) return k;
  return n;
}

bool IsAudioTag(uint8_t tag) { return tag >= kFirstAudioTag && tag <= kLastAudioTag; }

// The list from the EPG engine's components: false when the engine has none with an audio tag.
bool FillFromEpg(TTK_AudioListRecord* out, const TTK_DefaultContentEntry* content, uint32_t content_length,
                 uint32_t playing_pid, uint32_t decoder_mode) {
  AudioInfoEntry engine;
  // Components the engine leaves unfilled keep tag 0, which IsAudioTag rejects.
  std::memset(&engine, 0, sizeof engine);
  uint32_t count = 0;
  if (Corv_Base_GetCurrentServiceAllAudioInfo(&count, reinterpret_cast<uint8_t*>(&engine)) != 0) return false;
  const uint32_t components = count < EPG_AUDIO_COMPONENTS ? count : EPG_AUDIO_COMPONENTS;
  bool any = false;
  for (uint32_t k = 0; k < components; k++) any = any || IsAudioTag(engine.components[k].component_tag);
  // False sends the caller to the PMT list. Once one audio tag is present the result is true, even
  // if no component finds a PID and the list ends up empty.
  if (!any) return false;
  TTK_LOG(2, "AudioLangInfo.audio_pid_num:%d, %d \n", static_cast<int>(count), static_cast<int>(components));
  uint32_t taken = 0;
  for (uint32_t k = 0; k < components && taken < TTK_AUDIO_LIST_MAX; k++) {
    const AudioInfoComponent& c = engine.components[k];
    if (!IsAudioTag(c.component_tag)) continue;
    TTK_AudioListEntry& e = out->entries[taken];
    std::memset(&e, 0, sizeof e);
    // The tag goes first and the ten bytes after type and tag follow it; the component type itself
    // reaches the caller only through the mode.
    e.info[0] = c.component_tag;
    std::memcpy(e.info + 1, reinterpret_cast<const uint8_t*>(&c) + 2, kComponentInfoBytes);
    TTK_LOG(2, "componet_tag 0x%x \n", c.component_tag);
    e.mode = ModeOfComponentType(c.component_type);
    bool found = false;
    for (uint32_t i = 0; i < content_length && !found; i++) {
      if (content[i].component_tag != c.component_tag) continue;
      found = true;
      e.pid = content[i].pid;
      if (e.pid == playing_pid) {
        out->current = static_cast<uint16_t>(taken);
        // For the audio being played, the decoder's report outranks the mode derived from the
        // component type.
        if (decoder_mode != kNoMode) e.mode = decoder_mode;
        TTK_LOG(2, "Current Audio pid is 0x%x, audioType is 0x%x,index is %d\n", e.pid, e.mode,
                static_cast<int>(taken));
      }
    }
    if (!found) {
      // The entry stays free for the next component.
      TTK_LOG(4, "Could not find the %d's PID,component_tag:%d. Give an invalid PID.\n", static_cast<int>(k),
              c.component_tag);
      // Since taken is not advanced, the list has no holes: with tags 0x10, 0x11 and 0x12 and no
      // PID for 0x11, tag 0x12 lands in entry 1.
      std::memset(&e, 0, sizeof e);
      continue;
    }
    taken++;
  }
  out->count = taken;
  if (taken != 0) out->from_epg = 1;
  return true;
}

// The list from the PMT's audio streams.
void FillFromPmt(TTK_AudioListRecord* out, const TTK_DefaultContentEntry* content, uint32_t content_length,
                 uint32_t playing_pid, uint32_t decoder_mode) {
  uint32_t taken = 0;
  for (uint32_t k = 0; k < content_length; k++) {
    if (content[k].kind != kKindAudio) continue;
    // Tested after the kind, so only a further audio stream counts as an overflow, not the other
    // streams behind a full list.
    if (taken >= TTK_AUDIO_LIST_MAX) {
      TTK_LOG(1, "audio PID number override.\n");
      break;
    }
    TTK_AudioListEntry& e = out->entries[taken];
    e.info[0] = content[k].component_tag;
    e.pid = content[k].pid;
    if (e.pid == playing_pid) {
      // Only the playing entry gets a mode here; the others keep the zero from the caller's
      // clearing.
      e.mode = decoder_mode;
      out->current = static_cast<uint16_t>(taken);
      TTK_LOG(4, "Current Audio pid is 0x%x, component tag is 0x%x,index is %d\n", e.pid, e.info[0],
              static_cast<int>(taken));
    }
    taken++;
  }
  out->count = taken;
}

// Waits up to 10 x 50 ms on the platform clock for the decoder to report its channels.
void WaitForChannelInfo() {
  for (int poll = 0; poll < kChannelInfoPolls; poll++) {
    // Asked before the first delay, so a decoder that is ready costs no wait. Running out of polls
    // is not reported, and the caller goes on either way.
    if (TTK_Audio_GetChannelInfoStatus() != 0) return;
    Corv_Util_Delay(kChannelInfoPollMs);
  }
}

}  // namespace

extern "C" {

uint32_t Corv_Ttk_Arib_GetCurrentAllAudioInfo(TTK_AudioListRecord* out_audio_info) {
  if (!out_audio_info) {
    TTK_ASSERT_REPORT(out_audio_info);
    return TTK_ERR_NULL;
  }
  // Cleared before anything can fail: a failed call leaves an empty list, and both fill functions
  // rely on current, count and from_epg starting at zero.
  std::memset(out_audio_info, 0, sizeof *out_audio_info);
  const uint32_t decoder_mode = DecoderMode();
  uint32_t playing_pid = 0;
  Corv_Ttk_AV_Arib_GetCurrentPlayingPid(1, &playing_pid);
  TTK_LOG(4, "Current Audio pid is 0x%x\n", playing_pid);
  TTK_DefaultContentEntry content[TTK_DEFAULT_CONTENT_MAX];
  std::memset(content, 0, sizeof content);
  uint8_t count = 0;
  // Without a playing PID there is no current entry to mark, so the default content is not even
  // asked for.
  if (playing_pid == 0 || Corv_Ttk_Arib_GetDefaultContent(content, &count) != 0) return TTK_FAIL;
  const uint32_t content_length = ContentLength(content, count);
  if (FillFromEpg(out_audio_info, content, content_length, playing_pid, decoder_mode)) return TTK_OK;
  TTK_LOG(3, "get Current servive language info failed.\n");
  // The PMT list has no component type to derive a mode from, so it needs the decoder's.
  if (decoder_mode == kNoMode) return TTK_FAIL;
  FillFromPmt(out_audio_info, content, content_length, playing_pid, decoder_mode);
  return TTK_OK;
}

// Steps a dual-mono audio through left (1), right (2) and both (3), then moves to the next PID and
// starts at left again. Other audio moves to the next PID at once. With a single dual-mono entry,
// repeated calls give 1, 2, 3, 1 on the same PID. The outputs are zeroed first and stay zero on
// failure. The audio type returned comes from the list built before the switch, not from a new
// decoder report.
uint32_t Corv_Ttk_Arib_SelectCurrentServiceNextAudio(uint32_t* index, uint32_t* count, uint32_t* audio_type,
                                                     uint32_t* dual_mono_mode) {
  if (!index || !count || !audio_type || !dual_mono_mode) {
    TTK_ASSERT_REPORT(index && count && audio_type && dual_mono_mode);
    return TTK_ERR_NULL;
  }
  *index = *count = *audio_type = *dual_mono_mode = 0;
  TTK_AudioListRecord list;
  if (Corv_Ttk_Arib_GetCurrentAllAudioInfo(&list) != TTK_OK) {
    TTK_LOG(1, "Get current all audio information error.\n");
    return TTK_FAIL;
  }
  if (list.count == 0) return TTK_FAIL;
  const uint32_t total = list.count < TTK_AUDIO_LIST_MAX ? list.count : TTK_AUDIO_LIST_MAX;
  uint32_t at = list.current < TTK_AUDIO_LIST_MAX ? list.current : 0;
  uint32_t mode = 0;
  bool switch_pid = true;
  if (list.entries[at].mode == kModeDualMono) {
    TTK_LOG(4, "dual mono audio type\n");
    // mode is 0 beforehand; a value other than 1, 2 or 3 leads to the default step, left.
    Corv_Ttk_AV_GetConfigureDualMonoMode(0, &mode);
    switch_pid = false;
    if (mode == kDualLeft) {
      TTK_LOG(4, "Current is dual_mono_L, then next is dual_mono_R.\n");
      mode = kDualRight;
    } else if (mode == kDualRight) {
      TTK_LOG(4, "Current is dual_mono_R, then next is dual_mono_stereo.\n");
      mode = kDualBoth;
    } else if (mode == kDualBoth) {
      TTK_LOG(4, "Current is dual_mono_stereo, Switch PID.\n");
      switch_pid = true;
    } else {
      TTK_LOG(4, "Default next is dual_mono_L.\n");
      mode = kDualLeft;
    }
    // When the PID changes instead, the channel is set further down, after the new audio was
    // started.
    if (!switch_pid) Corv_Ttk_AV_ConfigureDualMonoMode(0, mode);
  } else {
    TTK_LOG(4, "Not dual-mono.Switch PID.\n");
  }
  if (switch_pid) {
    uint32_t next = at + 1;
    // Wraps after the last entry: with three entries, index 2 is followed by 0.
    if (next >= total) next = 0;
    uint32_t playing = 0;
    Corv_Ttk_AV_Arib_GetCurrentPlayingPid(1, &playing);
    const uint32_t pid = list.entries[next].pid;
    // A PID that is zero or already playing is not restarted, which spares a single-entry list a
    // break in the sound. The channel is still reset below.
    if (pid != 0 && pid != playing) {
      Corv_Ttk_AV_StopAudio(0);
      Corv_Ttk_AV_StartAudio(0, pid, 0);
      WaitForChannelInfo();
    }
    mode = kDualLeft;
    Corv_Ttk_AV_ConfigureDualMonoMode(0, mode);
    at = next;
  }
  *index = at;
  *count = list.count;
  *audio_type = list.entries[at].mode;
  *dual_mono_mode = mode;
  return TTK_OK;
}

// ------------------------------------------------------------------ the current PMT

uint32_t Corv_Ttk_Arib_GetPidByComponentTag(uint8_t component_tag, uint16_t* pid) {
  if (!pid) {
    TTK_LOG(5, "NULL pointer\n");
    return TTK_FAIL;
  }
  pthread_mutex_lock(&gSiAribPmtMut);
  // The result is held in a local so that the mutex is released before the branches return.
  const int32_t found = Corv_Base_PmtTag2EsPid(component_tag);
  pthread_mutex_unlock(&gSiAribPmtMut);
  // A negative result means no stream has the tag; the caller then gets PID 8191 together with the
  // failure.
  if (found < 0) {
    TTK_LOG(5, "get no pid\n");
    *pid = 8191;
    return TTK_FAIL;
  }
  *pid = static_cast<uint16_t>(found);
  return TTK_OK;
}

uint32_t Corv_Ttk_Arib_SetPCRPid(void) {
  pthread_mutex_lock(&gSiAribPmtMut);
  const int started = Corv_Base_PmtStartPcr();
  pthread_mutex_unlock(&gSiAribPmtMut);
  // The base library answers nonzero for success, the reverse of the usual zero check.
  return started != 0 ? TTK_OK : TTK_FAIL;
}

// Copies the current PMT's components into the caller's record, all under one hold of the mutex,
// so that program number and entries come from the same PMT. A null argument gives TTK_FAIL with
// nothing written.
uint32_t Corv_Ttk_AV_GetComponentInfo_Arib(TTK_ComponentInfo* info, uint16_t* count) {
  if (!info || !count) return TTK_FAIL;
  std::memset(info, 0, sizeof *info);
  pthread_mutex_lock(&gSiAribPmtMut);
  // A reference into the shared PMT, not a copy: it must not be read after the unlock.
  const AribPmtContent& pmt = gSiAribPmtContent;
  const uint32_t n = pmt.fContentNum < ARIB_PMT_MAX_COMPONENTS ? pmt.fContentNum : ARIB_PMT_MAX_COMPONENTS;
  info->program_number = pmt.program_number;
  info->count = static_cast<uint8_t>(n);
  for (uint32_t k = 0; k < n; k++) {
    const AribPmtComponent& c = pmt.components[k];
    info->entries[k].component_tag = c.fComponentTag;
    info->entries[k].unchanged = c.fChangeState;
    info->entries[k].pid = c.fPid;
    info->entries[k].stream_type = c.fStreamType;
  }
  pthread_mutex_unlock(&gSiAribPmtMut);
  *count = static_cast<uint16_t>(n);
  return TTK_OK;
}

uint32_t Corv_Ttk_Arib_SetActiveComponent(const AribActiveComponentList* component) {
  // Until the base library reports a received PMT, the call fails and no component is made active.
  if (!component || Corv_Base_PmtChekRecieve() == 0) return TTK_FAIL;
  pthread_mutex_lock(&gSiAribPmtMut);
  Corv_Base_PmtSetActiveComponent(component);
  pthread_mutex_unlock(&gSiAribPmtMut);
  return TTK_OK;
}

// Does nothing on a null pointer and returns no status, so a caller learns the outcome only from
// the PID.
void Corv_Ttk_Arib_GetVideoPidByStreamType(uint32_t* pid) {
  if (pid) Corv_Base_PmtGetVideoPidByStreamType(pid);
}

void Corv_Ttk_Arib_GetAudioPidByStreamType(uint32_t* pid) {
  if (pid) Corv_Base_PmtGetAudioPidByStreamType(pid);
}

}  // extern "C"
