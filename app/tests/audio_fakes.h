// Recording fakes of what the sound service calls: the display layer's audio calls (the outputs'
// mutes and levels kept as a small model), the board's headphone and line-mute GPIO, the analog
// sound decoder, the toolkit's audio output mode, audio list and dual-mono calls, and application
// control's source, signal, settings, notification and microcontroller calls. Every call is
// recorded as "name arg ..."; any thread may call them. Tests call audiofake::Reset() first.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "VDL.h"
#include "corv_ttk_chan.h"

namespace audiofake {

struct NextAudio {
  uint32_t result;
  uint32_t index, count, mode;
};

struct State {
  // Display layer.
  uint8_t mute[VDL_AUDIO_OUTPUTS] = {};
  int32_t volume[2] = {30, 30};
  int32_t balance[2] = {50, 50};
  int32_t treble[2] = {50, 50};
  int32_t bass[2] = {50, 50};
  uint32_t sound_mode = 0;
  VDL_RESULT sound_mode_result = VDL_OK;
  uint8_t surround = 0;
  uint8_t avc = 0;
  uint8_t headphone_plugged = 0;
  uint32_t btsc = 0;  // what Audio_GetMaxBTSCMode reports
  // Toolkit.
  uint32_t out_mode = 3;
  uint32_t out_mode_result = 0;
  uint32_t audio_info_result = 0;
  TTK_AudioListRecord audio_info{};
  uint32_t dual_mono = 1;  // Corv_Ttk_AV_GetConfigureDualMonoMode; ConfigureDualMonoMode sets it
  std::deque<NextAudio> next;  // Corv_Ttk_Arib_SelectCurrentServiceNextAudio's answers (empty: 1)
  // Application control.
  int dtv = 1;
  int atv = 0;
  int signal_good = 1;
  int32_t osd_language = 0;
  int32_t atv_dual_audio = 10;
  int32_t spdif_stored = 3;
  std::vector<uint32_t> notes;
};

// The model; change it only while no other thread calls the fakes.
State& S();
void Reset();
std::vector<std::string> Calls();
// The calls whose text starts with one of the prefixes, in order.
std::vector<std::string> CallsTo(std::initializer_list<const char*> prefixes);
void ClearCalls();
// Audio lists (the audio list read and the selection) that ran at the same time as another.
int OverlappingListCalls();
// Sets the current service's streams: their modes and the playing one.
void SetStreams(const std::vector<uint32_t>& modes, uint16_t playing);

}  // namespace audiofake
