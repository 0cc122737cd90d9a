// Recording fakes of what the caption control, the EIT access and the audio list call outside the
// toolkit and the broadcast libraries linked for real: the base library's caption-decoder wrappers,
// the A/V core's audio report, and the channel-layer entries other modules build (the pending file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corv_ttk.h"
#include "ttk_neighbours.h"

namespace ccguide {

struct Script {
  // The caption decoder.
  uint32_t start_result = 0;
  uint32_t set_language_result = 0;
  uint32_t get_language_result = 0;
  std::vector<uint32_t> languages;  // what GetLanguage reports
  uint32_t mute_result = 0;
  uint32_t body_received = 0;
  // The current PMT's default content (Corv_Ttk_Arib_GetDefaultContent): result and entries.
  uint32_t content_result = 0;
  std::vector<TTK_DefaultContentEntry> content;
  // The A/V core's audio report of decoder 0: result and mode word.
  int audio_info_result = 0;
  uint32_t audio_mode = 2;
};

// The selection manager as the EPG engine, the SI library and the toolkit see it: the terrestrial
// services {service id, physical channel, type}, the current service and the messages posted.
struct Service {
  uint16_t id;
  uint8_t phy_chan;
  uint16_t type;
};
struct Selection {
  std::vector<Service> services;
  uint16_t current_service = 0;
  int32_t physical_chan = -1;
  int send_result = 0;
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> sent;  // type, payload
};
Selection& Selected();
Script& Scripted();
// Calls of the fakes in order, one line each.
std::vector<std::string>& Calls();
void Reset();

TTK_DefaultContentEntry Content(uint8_t kind, uint8_t tag, uint16_t pid);

}  // namespace ccguide

// ---------------------------------------------------------------- the SI library's EIT store
#include <memory>

namespace tftest {
class Board;
}

namespace ccguide {

// The simulated board with the SI library started on it, dated 2016-01-18 06:00 for the terrestrial
// network; the selection manager's services listed on physical channel 13. Sections are played on
// PID 0x12 through the SI library's filters; the destructor stops the library and the board.
class EitBoard {
 public:
  static constexpr int kPhy = 13;
  EitBoard();
  ~EitBoard();
  // Schedule sections of one table through a schedule filter.
  void StoreSchedule(uint8_t table_id, const std::vector<std::vector<uint8_t>>& sections);
  // Present/following sections of the current service through the EPG engine's own filter; then
  // the engine's update of that service (as the selection task runs it on the section's notice).
  void StorePresentFollowing(uint16_t service_id, const std::vector<std::vector<uint8_t>>& sections);
  // The EPG engine's audio table of the services' present events outlives the board (the audio
  // tests read it with no SI thread running); the test clears it.
  void KeepAudioTable() { keep_audio_table_ = true; }

 private:
  bool keep_audio_table_ = false;
  void Play(const std::vector<std::vector<uint8_t>>& sections);
  std::unique_ptr<tftest::Board> board_;
};

// An EIT section: table, service, section number, segment's last section, and the events'
// bytes (event id onwards).
std::vector<uint8_t> EitSection(uint8_t table_id, uint16_t service_id, uint16_t original_network_id, uint8_t number,
                                uint8_t segment_last, const std::vector<std::vector<uint8_t>>& events);
// One event: id, 2016-01-18 06:00:00 for 30 minutes, then the descriptors.
std::vector<uint8_t> EitEvent(uint16_t event_id, const std::vector<uint8_t>& descriptors);

}  // namespace ccguide
