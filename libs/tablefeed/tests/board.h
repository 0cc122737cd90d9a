// The simulated board for the section-filter tests: the demultiplexer model, the tsfilter driver
// loaded with pool parameters, the register map, a transport-stream source, and helpers that build
// sections and packets and read them back independently of the model.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/demux.h"
#include "sim/ts_source.h"
#include "tablefeed.h"
#include "tvtest/section.h"

namespace tftest {

using Bytes = std::vector<uint8_t>;

struct Pools {
  uint32_t large_num = 4, large_size = 0x4000;
  uint32_t medium_num = 8, medium_size = 0x1000;
  uint32_t small_num = 16, small_size = 0x400;
  uint32_t block4k_num = 2, block4k_size = 0x4000;
  uint32_t block1k_num = 2, block1k_size = 0x1000;
  uint32_t base = 0x02000000;
};
std::string InsmodArgs(const Pools& pools);

// Brings the board up (chip, model, driver, register map); the library is not initialised. The
// board goes down in reverse: the source stops, the library is stopped when it runs (its thread
// joined), the driver unloaded, then the model goes.
class Board {
 public:
  explicit Board(const Pools& pools = Pools(), uint16_t chip_register = 0x8900);
  ~Board();
  sim::DemuxModel& model() { return *model_; }
  sim::TsSource& source() { return *source_; }
  // Corv_Tablefeed_StartTS(0, 0) and Corv_Tablefeed_Init(0), as the A/V core does.
  int Init();
  // Plays bytes as fast as they are consumed and waits until the last section was served.
  void Play(const Bytes& ts);
  // Waits until the demultiplexer is idle (the software served every interrupt).
  bool Settle();

 private:
  std::unique_ptr<sim::DemuxModel> model_;
  std::unique_ptr<sim::TsSource> source_;
};

// What the collecting callback took out of each filter.
struct Taken {
  std::vector<Bytes> sections;  // event 1: every section the filter gave
  std::vector<Bytes> halves;    // event 2: every half buffer
  int events1 = 0, events2 = 0;
};
// Callback: takes every waiting section (event 1, inside the callback) or half buffer (event 2).
int CollectCallback(int dev, int id, int event);
// Callback that only counts and leaves the data queued.
int CountCallback(int dev, int id, int event);
Taken TakenBy(int id);
size_t SectionsTaken(int id);
void ClearTaken();

// Books, combines and starts a filter; returns its id (fails the test and returns -1 otherwise).
struct FilterSpec {
  int kind = SEC_FILTER_KIND_LARGE;
  uint32_t pid = 0;
  uint32_t isCycle = 0;
  uint32_t onetimeonly = 0;
  SecFilterPattern pattern = {};
  Corv_Tablefeed_SecCallback callback = CollectCallback;
};
FilterSpec MatchAll(uint32_t pid, int kind = SEC_FILTER_KIND_LARGE, uint32_t isCycle = 0);
void SetByte(SecFilterPattern& p, int index, uint8_t value, uint8_t equal, uint8_t not_equal = 0);
int StartFilter(const FilterSpec& desc);

// A section with the syntax indicator: table id, extension, version, section number, `body`
// payload bytes of `fill` (counting up from it), and a CRC-32 (wrong when crc_ok is false).
Bytes MakeSection(uint8_t table_id, uint16_t extension, uint8_t version, uint8_t number, size_t body, uint8_t fill,
                  bool crc_ok = true);
// Packets carrying `section` on `pid` from continuity counter `cc` (updated), padded with 0xFF.
using tvtest::Packetize;
// The exact section bytes of a delivered buffer (its own length field), or empty.
Bytes SectionOf(const Bytes& delivered);

// An independent reading of a transport stream: the complete sections of every PID, in order.
std::map<uint16_t, std::vector<Bytes>> ReferenceSections(const Bytes& ts);
// Sections laid end to end (a table dump).
std::vector<Bytes> SplitSections(const Bytes& dump);

}  // namespace tftest
