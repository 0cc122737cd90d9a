// What the toolkit and the application's services call of the A/V core, data broadcasting,
// application control and the display layer, which the end-to-end programs do not link (the A/V core
// runs only inside tvshell): each succeeds with nothing to show.
#include <cstring>

#include "VDL.h"
#include "ttk_neighbours.h"
#include "tvshell_main.h"

extern "C" {

// ---- the A/V core
int Corv_Streamhub_Init(int, int) { return 0; }
int Corv_Streamhub_Exit(void) { return 0; }
int Corv_Streamhub_InstallInfoCallback(int, Corv_Streamhub_InfoCallback) { return 0; }
int Corv_Streamhub_StartVideo(int, int, int) { return 0; }
int Corv_Streamhub_StopVideo(int) { return 0; }
int Corv_Streamhub_PauseVideo(void) { return 0; }
int Corv_Streamhub_ResumeVideo(void) { return 0; }
int Corv_Streamhub_StartAudio(int, int, int, int) { return 0; }
int Corv_Streamhub_StopAudio(int, int) { return 0; }
int Corv_Streamhub_StopPCR(void) { return 0; }
int Corv_Streamhub_AudioMute(int) { return 0; }
int Corv_Streamhub_SetAudioOutMode(int) { return 0; }
int Corv_Streamhub_SetAudioDualMonoMode(int, int) { return 0; }
int Corv_Streamhub_CheckData(int, int* video_moved, int* audio_moved) {
  if (video_moved) *video_moved = 0;
  if (audio_moved) *audio_moved = 0;
  return 0;
}
int Corv_Streamhub_GetDisplayMode(int, MpegFormat* out) {
  if (out) std::memset(out, 0, sizeof *out);
  return 0;
}
int Corv_Streamhub_GetAudioInfo(int, Corv_Streamhub_AudioInfo* out) {
  if (out) std::memset(out, 0, sizeof *out);
  return 0;
}
int Corv_Streamhub_AudioClipPlay(Corv_Streamhub_AudioClipReader, int) { return 0; }
int Corv_Streamhub_AudioClipStop(void) { return 0; }
int Corv_Streamhub_AudioClipPause(int) { return 0; }
int Corv_Streamhub_AudioRegistPlayerCallback(Corv_Streamhub_PlayerCallback) { return 0; }

// ---- data broadcasting
void Corv_BML_HaltEngine(void) {}
void Corv_BML_ClearMemoryInfo(void) {}
int Corv_BML_ClearNVRam(void) { return 0; }
void Corv_BML_ConfigGraphicForHD(uint32_t, uint32_t) {}
uint32_t Corv_BML_IsMPFullScreen(void) { return 0; }
void PeerRamInit(void) {}
uint32_t PeerSetBMLVisible(uint32_t) { return 0; }
void TV_Browser_Act_Before_TuneChannel(void) {}
void TV_Browser_Act_After_TuneChannel(void) {}

// ---- application control (the palette refresh, and the copy of RGB logos onto the OSD): nothing to
// draw
int UpdatePlt(void) { return 0; }
int ACGLogoSysMem2FBCopy(void*, int, int, int) { return 0; }

// ---- the display layer's reset of its remembered tuner state: the channel service asks for it
// before analog tunes only; these programs tune digital services and link no display layer.
VDL_RESULT Tuner_ClearTunerInfo(void) { return VDL_OK; }

}  // extern "C"
