// Fakes of what hotel mode calls outside the factory store and the input layer: notifications, the
// sound output (volume cap, volumes, speaker lock), the input-source table's rows and its rebuild,
// the channel service's steps over the toolkit double, the last CS source, and the power module's
// power-on mode (sent to the microcontroller as the power module sends it). Each call is recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hotelfake {

struct State {
  std::vector<std::string> calls;  // "name argument"
  std::vector<uint32_t> notices;
  int32_t volume[2] = {40, 40};
  int32_t volume_scale = -1;  // the audio mode table's volume cap, -1 never set
  int speaker_lock = -1;
  int rows[13] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};  // the input-source table's enabled flags
  int source_list_rebuilds = 0;
  int last_cs_source = -1;
};

State& S();
void Reset();
std::vector<std::string> CallsStartingWith(const std::string& prefix);

}  // namespace hotelfake
