// The EPG engine's tests: the selection manager played by the test, the SI library's EIT store on
// the simulated board, EIT sections built from readable tables, and readers of the caller area.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "board.h"
#include "corv_epg.h"
#include "epg_internal.h"
#include "tvtest/section.h"

namespace epgtest {

using Bytes = std::vector<uint8_t>;

// ------------------------------------------------------------------ the selection manager

struct Selection {
  std::map<std::pair<int, uint16_t>, uint16_t> terrestrial;  // (physical channel, service id) -> type
  std::map<std::pair<int, uint16_t>, uint16_t> satellite;    // (network 1/2, service id) -> type
  uint16_t current_service = 0;
  std::vector<int32_t> messages;  // types posted to the selection task
  std::vector<Bytes> payloads;    // and their data
  int message_result = 0;
  int32_t physical_chan = 0;
  uint32_t original_network = 3;  // 1 BS, 2 CS, 3 terrestrial
  uint16_t ts_id = 0;             // of the current service
  std::vector<ServiceListInfo> services;            // the terrestrial list
  std::vector<AribSatServiceEntry> sat_services[3];  // [1] BS, [2] CS
  // The visit steps: each call takes the next result; *more is set from `more_after`.
  std::vector<uint32_t> tune_results;
  std::vector<uint8_t> more_after;
  std::vector<int> tunes;  // the network of each step (0 terrestrial, 1 BS, 2 CS)
  int init_selection = 0;
};
extern Selection g_sel;
// Back to start-up: the fakes, the audio table, the copy's remembered service id, the walks.
void ForgetTheTest();

// ------------------------------------------------------------------ sections

using tvtest::Cat;
using tvtest::Desc;
struct Event {
  uint16_t event_id;
  Bytes descriptors;
  Bytes start = {0xE0, 0x3D, 0x06, 0x00, 0x00};  // MJD 57405 (2016-01-18) 06:00:00
  Bytes duration = {0x00, 0x30, 0x00};
  uint8_t running_status = 0;
};
Bytes EventBytes(const Event& e);
struct EitHead {
  uint8_t table_id = 0x50;
  uint16_t service_id = 0x0400;
  uint8_t version = 1;
  uint8_t section_number = 0;
  uint8_t last_section_number = 0xFF;
  uint8_t segment_last = 0;
  uint16_t ts_id = 0x7FE0;
  uint16_t onid = 0x7FE0;
};
Bytes Eit(const EitHead& head, const std::vector<Event>& events);

// ------------------------------------------------------------------ the caller area

uint16_t U16(const uint8_t* p);  // host order
uint32_t U32(const uint8_t* p);
struct Pair {
  uint32_t num, size;
  bool operator==(const Pair& o) const { return num == o.num && size == o.size; }
};
Pair PairOf(const uint8_t* header, int kind);
// Byte offset of a kind's first item in the block, by the header's sizes.
uint32_t KindOffset(const uint8_t* header, int kind);

// ------------------------------------------------------------------ the work area

// A work area of its own with one event header parsed into it, for the analysers.
class WorkArea {
 public:
  WorkArea();
  ~WorkArea();
  epg::EitEventinfo* event() { return epg::g_eit.Event(); }
  template <class T>
  T* At(epg::Ref r) {
    return epg::g_eit.At<T>(r);
  }
  // Runs one analyser over a descriptor that ends its event's loop: the result, and how far it
  // moved the offset (which also moved the consumed count by as much).
  struct Run {
    int result;
    uint32_t advanced;
  };
  Run Analyse(epg::Analyser analyser, const Bytes& descriptor);

 private:
  std::vector<uint8_t> area_;
};

// ------------------------------------------------------------------ the EIT store on the board

class EitStore {
 public:
  // The SI library on the board, dated `year-month-day hour:00` for network 0 terrestrial.
  EitStore(int year, int month, int day, int hour);
  ~EitStore();
  // Plays sections on PID 0x12 through a schedule filter of physical channel `phychan`.
  void Store(int phychan, const std::vector<Bytes>& sections, uint8_t table_id = 0x50);
  void PlayTs(int phychan, const Bytes& ts, uint8_t table_id = 0x50);
  // Plays packets through the filters already started, and waits until the SI library has them.
  void Play(const Bytes& ts);
  // The terrestrial services the SI library's lists report (service id, physical channel).
  static void ListService(uint16_t service_id, int phychan);

 private:
  std::unique_ptr<tftest::Board> board_;
};

}  // namespace epgtest
