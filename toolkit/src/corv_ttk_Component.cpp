// Component changes of the watched service: the default content is read again from the PMT and the
// decoders follow it (video, audio, PCR, captions and superimposed text with their language).
#include <cstring>

#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_worker.h"

namespace {

constexpr int kReadAttempts = 3;
constexpr uint64_t kRetryMs = 1000;
constexpr uint32_t kCaption = 1;
constexpr uint32_t kSuperimpose = 0;
constexpr uint32_t kLanguagesMax = 8;

// What one pass over the default content chose.
struct Choice {
  uint32_t video_pid = 0;
  uint32_t audio_pid = 0;
  uint32_t caption_pid = 0;
  uint32_t superimpose_pid = 0;
};

// Reads the default content, trying again after a second twice: false when it stayed unreadable
// (or a stop of the worker cut the wait short).
bool ReadContent(TTK_DefaultContentEntry* entries, uint8_t* count) {
  for (int attempt = 1;; attempt++) {
    *count = 0;
    if (Corv_Ttk_Arib_GetDefaultContent(entries, count) == 0) return true;
    if (!ttk::WorkerSleepMs(kRetryMs)) return false;
    if (attempt == kReadAttempts) return false;
  }
}

Choice Scan(const TTK_DefaultContentEntry* entries, uint8_t count, bool log_untagged) {
  Choice c;
  uint32_t best_video = 255;
  uint32_t best_audio = 255;
  for (int i = 0; i < count && i < TTK_DEFAULT_CONTENT_MAX; i++) {
    const TTK_DefaultContentEntry& e = entries[i];
    if (e.component_tag == 0xFF) {
      if (log_untagged) TTK_LOG(3, "GetDefaultContent break=%d!\n", i);
      continue;
    }
    switch (e.kind) {
      case 1:
        if (e.stream_type == 1 || e.stream_type == 2) {
          if (e.component_tag < best_video) {
            c.video_pid = e.pid;
            best_video = e.component_tag;
            TTK_LOG(5, "set (VideoPid=%d)\n", e.pid);
          } else {
            TTK_LOG(5, "fail(VideoPid=%d)\n", e.pid);
          }
        } else {
          TTK_LOG(5, "not video,(VideoPid=%d)\n", e.pid);
        }
        break;
      case 2:
        if (e.component_tag < best_audio) {
          c.audio_pid = e.pid;
          best_audio = e.component_tag;
        }
        TTK_LOG(5, "GetDefaultContent(AudioPid  = %d)\n", e.pid);
        break;
      case 3:
        c.caption_pid = e.pid;
        TTK_LOG(5, "GetDefaultContent(CCPid  = 0x%x)\n", e.pid);
        break;
      case 4:
        c.superimpose_pid = e.pid;
        break;
      case 5:
        TTK_LOG(5, "GetDefaultContent(tempContent[%d].fComponentTag = _TVSI_CURSEL)\n", i);
        break;
      default:
        TTK_LOG(5, "Get Nothing!\n");
        break;
    }
  }
  return c;
}

// Stops window 0 and starts it again on the chosen PIDs; `current` logs the playing ones too.
void RestartAV(const Choice& c, bool current, uint32_t playing_audio, uint32_t playing_video) {
  Corv_Ttk_AV_Stop(0, 0);
  if (current) TTK_LOG(1, "current AV, audio_pid=0x%x, video_pid=0x%x\n", playing_audio, playing_video);
  TTK_LOG(1, "Restart AV, audio_pid=0x%x, video_pid=0x%x\n", c.audio_pid, c.video_pid);
  if (Corv_Ttk_AV_Start(0, c.video_pid, c.audio_pid, 0) != TTK_OK) TTK_LOG(1, "TV_AV_Start FAIL!!\n");
}

// Selects the first announced language of a caption type and starts its decoding when it is on.
void FollowCaption(uint32_t type, uint32_t pid, bool on) {
  if (pid == 0) return;
  uint32_t languages[kLanguagesMax] = {};
  uint32_t count = kLanguagesMax;
  if (Corv_Ttk_CCDec_GetLanguage_Arib(0, type, languages, &count) == 0 && count >= 1)
    Corv_Ttk_CCDec_SetLanguage_Arib(0, type, languages[0]);
  if (on) Corv_base_CCDecStartCaption(0, type, static_cast<uint16_t>(pid), 1);
}

// The common handling; `change` tells the component change (audio alone restarted when only it
// moved) from the following (both restarted on any move).
void Follow(bool change) {
  TTK_DefaultContentEntry entries[TTK_DEFAULT_CONTENT_MAX];
  std::memset(entries, 0, sizeof entries);
  uint8_t count = 0;
  if (!ReadContent(entries, &count)) {
    TTK_LOG(1, "GetDefaultContent fail!\n");
    return;
  }
  TTK_LOG(5, "kk GetDefaultContent count=%d OK!\n", count);
  const Choice c = Scan(entries, count, change);

  bool caption_on;
  bool superimpose_on;
  {
    ttk::SysLock lock;
    caption_on = sysInfo.UserPref.caption_on != 0;
    superimpose_on = sysInfo.UserPref.superimpose_on != 0;
  }
  if (caption_on) Corv_base_CCDecStopCaption(0, kCaption, 1);
  if (superimpose_on) Corv_base_CCDecStopCaption(0, kSuperimpose, 1);

  uint32_t playing_video = 0;
  uint32_t playing_audio = 0;
  Corv_Ttk_AV_Arib_GetCurrentPlayingPid(TTK_AV_KIND_VIDEO, &playing_video);
  Corv_Ttk_AV_Arib_GetCurrentPlayingPid(1, &playing_audio);

  if (change) {
    if (playing_video != c.video_pid) {
      RestartAV(c, true, playing_audio, playing_video);
    } else if (playing_audio != c.audio_pid) {
      Corv_Ttk_AV_StopAudio(0);
      Corv_Ttk_AV_StartAudio(0, c.audio_pid, 0);
      TTK_LOG(1, "Audio changed:org audio_pid=0x%x,cur audio_pid=0x%x\n", playing_audio, c.audio_pid);
    }
  } else if (playing_video != c.video_pid || playing_audio != c.audio_pid) {
    RestartAV(c, false, playing_audio, playing_video);
  }

  Corv_Ttk_Arib_SetPCRPid();
  FollowCaption(kCaption, c.caption_pid, caption_on);
  FollowCaption(kSuperimpose, c.superimpose_pid, superimpose_on);
}

}  // namespace

extern "C" {

void TTK_Data_NotifyComponentChanged(uint32_t, void*) {
  TTK_LOG(1, "TV_Arib_NotifyComponentChanged IN\n");
  Follow(true);
}

void TTK_Data_ComponentFollowingNotify(uint32_t, void*) {
  TTK_LOG(1, "TTK_Data_ComponentFollowingNotify In!\n");
  Follow(false);
}

}  // extern "C"
