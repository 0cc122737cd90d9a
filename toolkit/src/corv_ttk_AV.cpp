// A/V control: the one place where the toolkit starts and stops audio, video and PCR decoding on
// the A/V core, and its memory of the PIDs in play.
//
// The default PIDs are those of the last full start; the playing PIDs are those being decoded,
// which also change with an audio switch or a stream that data broadcasting plays. Each is one
// aligned word; the four change together under the PID mutex in the full start and stop.
//
// The A/V core reports a new video format on its notification thread; the callback reads the
// format, hands it to the display layer and asks the background thread for a signal-format check.
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "VDL.h"
#include "platform/clock.h"
#include "ttk_avinput.h"
#include "ttk_internal.h"

namespace {

constexpr int kStreamType = 2;
constexpr int kFormatInfo = 256;
constexpr uint32_t kMainDisplay = 0x81;
constexpr int kFormatReads = 3;
constexpr uint64_t kFormatRetryMs = 100;

std::mutex gPidMutex;
std::atomic<uint32_t> gPlayingPid[2];  // video, audio
std::atomic<uint32_t> gDefaultPid[2];
std::mutex gDisplayMutex;
std::atomic<uint32_t> gDualMonoMode{1};
std::atomic<uint8_t (*)(void)> gPmtReceived{nullptr};

int Slot(uint32_t kind) { return kind == TTK_AV_KIND_VIDEO ? 0 : 1; }

void SetAll(uint32_t video, uint32_t audio) {
  gDefaultPid[0] = video;
  gDefaultPid[1] = audio;
  gPlayingPid[0] = video;
  gPlayingPid[1] = audio;
}

bool PmtReceived() {
  uint8_t (*query)(void) = gPmtReceived.load();
  return (query ? query() : Corv_Base_PmtChekRecieve()) != 0;
}

// The display layer's video slots take every argument as a word.
void VideoCall(VDLSlot VDLVideo_t::*slot, uintptr_t a, uintptr_t b) {
  VDLVideo_t* video = pVDL ? pVDL->Video : nullptr;
  if (video && video->*slot) (video->*slot)(a, b, 0, 0, 0);
}

}  // namespace

namespace ttk {
void SetPmtReceivedQuery(uint8_t (*query)(void)) { gPmtReceived = query; }
}  // namespace ttk

extern "C" {

// ---------------------------------------------------------------- wrappers of the A/V core

TTK_Result TTK_AV_Init(uint32_t ts_input, uint32_t ts_format) {
  {
    std::lock_guard<std::mutex> lock(gPidMutex);
    SetAll(0, 0);
  }
  gDualMonoMode = 1;
  Corv_Streamhub_Init(static_cast<int>(ts_input), static_cast<int>(ts_format));
  Corv_Streamhub_InstallInfoCallback(kFormatInfo, MpegDisplayCallback);
  return TTK_OK;
}

uint32_t TTK_AV_StartVideo(uint32_t window, uint32_t pid) {
  return static_cast<uint32_t>(Corv_Streamhub_StartVideo(static_cast<int>(window), kStreamType, static_cast<int>(pid)));
}

uint32_t TTK_AV_StopVideo(uint32_t window) {
  return static_cast<uint32_t>(Corv_Streamhub_StopVideo(static_cast<int>(window)));
}

uint32_t TTK_AV_StartAudio(uint32_t window, uint32_t pid, uint32_t path) {
  return static_cast<uint32_t>(
      Corv_Streamhub_StartAudio(static_cast<int>(window), kStreamType, static_cast<int>(pid), static_cast<int>(path)));
}

uint32_t TTK_AV_StopAudio(uint32_t window, uint32_t path) {
  return static_cast<uint32_t>(Corv_Streamhub_StopAudio(static_cast<int>(window), static_cast<int>(path)));
}

// The A/V core takes the window and the PCR PID; the two further words are not its own.
uint32_t TTK_AV_StartPCR(uint32_t window, uint32_t pcr_pid, uint32_t, uint32_t) {
  return static_cast<uint32_t>(Corv_Streamhub_StartPCR(static_cast<int>(window), static_cast<int>(pcr_pid)));
}

uint32_t TTK_AV_StopPCR(void) { return static_cast<uint32_t>(Corv_Streamhub_StopPCR()); }

uint32_t TTK_AV_StartPCRVideoAudio(uint32_t window, uint32_t pcr_pid, uint32_t video_pid, uint32_t audio_pid) {
  TTK_AV_StartPCR(window, pcr_pid, video_pid, audio_pid);
  TTK_AV_StartVideo(window, video_pid);
  return TTK_AV_StartAudio(window, audio_pid, 0);
}

// The A/V core pauses and resumes the main video by two calls of its own.
uint32_t TTK_AV_PauseVideo(uint32_t, uint8_t flag) {
  int result = flag ? Corv_Streamhub_PauseVideo() : Corv_Streamhub_ResumeVideo();
  return result != 0 ? TTK_FAIL : TTK_OK;
}

uint32_t TTK_AV_GetDisplayMode(uint32_t window, MpegFormat* format) {
  return static_cast<uint32_t>(Corv_Streamhub_GetDisplayMode(static_cast<int>(window), format));
}

uint32_t TTK_AV_SetAudioOutMode(uint32_t mode) {
  return static_cast<uint32_t>(Corv_Streamhub_SetAudioOutMode(static_cast<int>(mode)));
}

uint32_t TTK_AV_CheckData(uint32_t window, int* video_moved, int* audio_moved) {
  return static_cast<uint32_t>(Corv_Streamhub_CheckData(static_cast<int>(window), video_moved, audio_moved));
}

uint32_t TTK_AV_SetupMPEGStatusCallback(void) {
  std::printf("Oh......FIX ME.Corv_Streamhub_SetupMPEGStatusCallback is not supported.");
  return TTK_OK;
}

uint32_t TTK_AV_SetAVSyncOn(void) {
  std::printf("Oh......FIX ME.Corv_Streamhub_SetAVSyncOn not supported.");
  return TTK_OK;
}

uint32_t TTK_AV_Stop(uint32_t window) {
  if (Corv_Ttk_Input_IsDTVID(sysInfo.CurSrcID)) TTK_AV_StopAudio(window, 0);
  return TTK_AV_StopVideo(window);
}

void TTK_AV_Arib_SetCurrentPlayingPid(uint32_t kind, uint32_t pid) {
  gPlayingPid[Slot(kind)] = pid;
  if (kind == TTK_AV_KIND_VIDEO) TTK_LOG(5, "Set video PID=%ld", static_cast<long>(pid));
  else TTK_LOG(5, "Set audio PID=%ld", static_cast<long>(pid));
}

void TTK_AV_SetDefaultPid(uint32_t kind, uint32_t pid) { gDefaultPid[Slot(kind)] = pid; }

// ---------------------------------------------------------------- public operations

TTK_Result Corv_Ttk_AV_Start(uint32_t window, uint32_t video_pid, uint32_t audio_pid, uint32_t) {
  TTK_LOG(2, "IN");
  TTK_AV_StartVideo(window, video_pid);
  uint32_t audio = TTK_AV_StartAudio(window, audio_pid, 0);
  {
    // Recorded whatever the starts returned: the next tune stops them before it starts again.
    std::lock_guard<std::mutex> lock(gPidMutex);
    SetAll(video_pid, audio_pid);
  }
  TTK_LOG(2, "OUT");
  return audio != 0 ? TTK_FAIL : TTK_OK;
}

TTK_Result Corv_Ttk_AV_Stop(uint32_t window, uint32_t) {
  TTK_LOG(2, "IN");
  TTK_AV_Stop(window);
  {
    std::lock_guard<std::mutex> lock(gPidMutex);
    SetAll(0, 0);
  }
  TTK_LOG(2, "OUT");
  return TTK_OK;
}

TTK_Result Corv_Ttk_AV_StartAudio(uint32_t window, uint32_t audio_pid, uint32_t) {
  if (Corv_Streamhub_StartAudio(static_cast<int>(window), kStreamType, static_cast<int>(audio_pid), 0) != 0)
    return TTK_FAIL;
  std::lock_guard<std::mutex> lock(gPidMutex);
  gPlayingPid[1] = audio_pid;
  return TTK_OK;
}

TTK_Result Corv_Ttk_AV_StopAudio(uint32_t window) {
  int result = Corv_Streamhub_StopAudio(static_cast<int>(window), 0);
  {
    std::lock_guard<std::mutex> lock(gPidMutex);
    gDefaultPid[1] = 0;
  }
  return result != 0 ? TTK_FAIL : TTK_OK;
}

TTK_Result Corv_Ttk_AV_Arib_GetCurrentPlayingPid(uint32_t kind, uint32_t* pid) {
  if (!pid) {
    TTK_ASSERT_REPORT(pid != ((void *)0));
    return TTK_ERR_NULL;
  }
  uint32_t playing;
  {
    std::lock_guard<std::mutex> lock(gPidMutex);
    playing = gPlayingPid[Slot(kind)];
  }
  *pid = playing;
  if (playing != 0) return TTK_OK;
  return PmtReceived() ? TTK_AV_NO_PID_IN_PMT : TTK_AV_NO_PID_NO_PMT;
}

TTK_Result Corv_Ttk_AV_Arib_GetDefaultPid(uint32_t kind, uint32_t* pid) {
  if (!pid) {
    TTK_ASSERT_REPORT(pid != ((void *)0));
    return TTK_ERR_NULL;
  }
  *pid = gDefaultPid[Slot(kind)];
  return TTK_OK;
}

TTK_Result Corv_Ttk_AV_Arib_GetPidByComponetTag(uint32_t kind, uint32_t tag, uint32_t* pid) {
  if (!pid) {
    TTK_ASSERT_REPORT(pid != ((void *)0));
    return TTK_ERR_NULL;
  }
  if (tag == TTK_AV_TAG_DEFAULT) return Corv_Ttk_AV_Arib_GetDefaultPid(kind, pid);
  TTK_ComponentInfo info{};
  uint16_t count = 0;
  if (Corv_Ttk_AV_GetComponentInfo_Arib(&info, &count) != 0 || count == 0) return TTK_FAIL;
  const uint16_t n = count < 32 ? count : 32;
  for (uint16_t k = 0; k < n; k++) {
    const TTK_ComponentEntry& e = info.entries[k];
    TTK_LOG(6, "Tag:0x%x,ST:%d,Pid:0x%x,Type:0x%x", e.component_tag, e.stream_type, e.pid, e.unchanged);
    if (e.component_tag == (tag & 0xFF)) {
      *pid = e.pid;
      return TTK_OK;
    }
  }
  return TTK_FAIL;
}

TTK_Result Corv_Ttk_AV_BMLPlayMediaWithPid(uint32_t media_type, uint32_t pid) {
  TTK_LOG(1, "media_type=%d,pid=0x%x", static_cast<int>(media_type), pid);
  if (pid == 0) {
    TTK_LOG(1, "INVALID pid=0x%x", pid);
    return TTK_FAIL;
  }
  if (media_type == 0) {
    Corv_Ttk_Disp_SetBlackScreen(0, 1);
    Corv_Streamhub_StopVideo(0);
    Corv_Streamhub_StartVideo(0, kStreamType, static_cast<int>(pid));
    Corv_Ttk_Disp_SetBlackScreen(0, 0);
  } else if (media_type == 1) {
    Corv_Streamhub_StopAudio(0, 0);
    Corv_Streamhub_StartAudio(0, kStreamType, static_cast<int>(pid), 0);
  }
  TTK_AV_Arib_SetCurrentPlayingPid(media_type, pid);
  return TTK_OK;
}

TTK_Result Corv_Ttk_AV_GetConfigureDualMonoMode(uint32_t, uint32_t* mode) {
  if (!mode) {
    TTK_ASSERT_REPORT(mode != ((void *)0));
    return TTK_ERR_NULL;
  }
  *mode = gDualMonoMode;
  return TTK_OK;
}

TTK_Result Corv_Ttk_AV_ConfigureDualMonoMode(uint32_t, uint32_t mode) {
  if (Corv_Streamhub_SetAudioDualMonoMode(0, static_cast<int>(mode)) != 0) return TTK_FAIL;
  gDualMonoMode = mode;
  return TTK_OK;
}

uint32_t Corv_TTK_AV_AudioClipPlay(TTK_AudioClipReader reader, int type) {
  return static_cast<uint32_t>(Corv_Streamhub_AudioClipPlay(reader, type));
}
uint32_t Corv_TTK_AV_AudioClipPause(void) { return static_cast<uint32_t>(Corv_Streamhub_AudioClipPause(1)); }
uint32_t Corv_TTK_AV_AudioClipResume(void) { return static_cast<uint32_t>(Corv_Streamhub_AudioClipPause(0)); }
uint32_t Corv_TTK_AV_AudioClipStop(void) { return static_cast<uint32_t>(Corv_Streamhub_AudioClipStop()); }
uint32_t Corv_TTK_AV_AudioClipRegisterCallback(TTK_AudioPlayerCallback callback) {
  Corv_Streamhub_AudioRegistPlayerCallback(callback);
  return TTK_OK;
}

// ---------------------------------------------------------------- the video-format report

void MpegDisplayCallback(int id, const uint32_t*, uint32_t) {
  TTK_LOG(1, "MepgDisplayCallback :%x, pid: %d", static_cast<unsigned>(id), static_cast<int>(getpid()));
  std::lock_guard<std::mutex> lock(gDisplayMutex);
  if (id != kFormatInfo) return;
  MpegFormat format{};
  for (int attempt = 1;; attempt++) {
    if (TTK_AV_GetDisplayMode(0, &format) == 0) break;
    if (attempt == kFormatReads) return;
    plat::GetClock().SleepMs(kFormatRetryMs);
  }
  // The A/V core's record carries width, height, aspect, frame rate and scan; the display-size,
  // AFD and pixel-aspect words of other decoders are not in it.
  TTK_LOG(1, "AspectCode: %d", static_cast<int>(format.wAspectRatio));
  TTK_LOG(1, "MpegFormat.wHsize: %d", static_cast<int>(format.wWidth));
  TTK_LOG(1, "MpegFormat.wVsize: %d", static_cast<int>(format.wHeight));
  TTK_LOG(1, "MpegFormat.FrameRate: %d", static_cast<int>(format.wFrameRate));
  TTK_LOG(1, "MpegFormat.ProgressiveSeq: %d", static_cast<int>(format.wProgressive));
  VideoCall(&VDLVideo_t::SetDTVMode, kMainDisplay, reinterpret_cast<uintptr_t>(&format));
  VideoCall(&VDLVideo_t::SetDisplayEnable, kMainDisplay, format.wWidth != 0 && format.wHeight != 0 ? 1 : 0);
  TTK_BG_InsertFastService(TTK_BG_SIGNAL_FORMAT);
  TTK_LOG(6, "END");
}

}  // extern "C"
