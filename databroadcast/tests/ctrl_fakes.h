// Fakes of what the keys, control queries and audio-video modules call of the TV toolkit and of the
// A/V core's clip player: answers set per test, calls recorded in order. Reset() in every SetUp.
// The network kind is the graphics fakes' (graphfake::SetNetworkAndService).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corv_base.h"

namespace ctrlfake {

void Reset();
std::vector<std::string> Calls();
void ClearCalls();

struct Toolkit {
  uint32_t bml_available = 1;
  int broadcaster_id = -1;  // -1: not found
  std::vector<uint8_t> affiliates;
  uint32_t network_id = 0;
  bool network_id_ok = true;
  bool time_ok = true;
  AribDateTime now{};  // the toolkit's clock
  uint16_t onid = 0, tsid = 0, sid = 0;
  // The present event of the current service (event-info item); none when empty.
  std::vector<uint8_t> present;
  // Components: tag -> PID (video kind 0, audio kind 1), and the PIDs playing.
  std::vector<std::pair<uint32_t, uint32_t>> video, audio;
  uint32_t playing_video = 0, playing_audio = 0;
};
Toolkit& Answers();

// The present event's item: service id, event id, MJD + BCD start, BCD duration.
std::vector<uint8_t> PresentItem(uint16_t service, uint16_t event, const uint8_t start[5], const uint8_t duration[3]);
// The MJD + BCD form of a date and time.
void ToMjd(int year, int month, int day, int hour, int minute, int second, uint8_t out[5]);

// The clip player of clip 1: the decoder type of each play, the bytes pulled through its reader.
struct ClipPlay {
  int type;
  std::vector<uint8_t> bytes;
};
// Pulls the playing clip through the reader to its end (as the player's thread does) and calls the
// installed end callback: false when nothing plays.
bool PlayToEnd();
std::vector<ClipPlay> Plays();
int Stops();
bool Playing();

}  // namespace ctrlfake
