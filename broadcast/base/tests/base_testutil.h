// The base library over the SI section library and the simulated board's demux path, with the
// neighbours the base library calls played by the test: a selection manager with a service list,
// a toolkit that records base events, the A/V core, and PSI sections built from readable tables.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base_internal.h"
#include "platform/clock.h"
#include "board.h"
#include "corv_base.h"
#include "tvtest/section.h"

namespace basetest {

using Bytes = std::vector<uint8_t>;

// ------------------------------------------------------------------ neighbours

// The selection manager as the base library sees it.
struct Selection {
  int32_t physical_chan = 0;
  uint16_t service_id = 0;
  uint32_t network = 3;
  uint16_t bscs_tsid = 0;
  std::vector<ServiceListInfo> list;       // searched by service id (kind 1)
  std::vector<ServiceListInfo> satellite;  // looked up by (ts_id, service_id)
  int init_list_calls = 0;
  std::vector<int32_t> shows;  // sort keys of "BASE sshow"
  // The channel being tuned, as the SDT analysis asks for it.
  bool chan_info = true;
  uint16_t chan_network_id = 0x7FE0;
  uint16_t chan_onid = 0x7FE0;
  uint16_t chan_tsid = 0x7FE0;
  // The area codes of the listed services; unknown makes the query fail.
  bool areas_known = true;
  std::vector<uint16_t> areas;
};
extern Selection g_sel;
// Installs the selection hooks over g_sel (reset to its defaults), plus `main` as the task entry.
void InstallSelection(AribTaskEntry main = nullptr);

// The toolkit's base callback: every event with the first words of its data.
struct Event {
  uint32_t code;
  std::vector<uint32_t> words;
  Bytes raw;  // the data as the event carries it
};
class Events {
 public:
  void Add(Event e);
  std::vector<Event> Of(uint32_t code);
  size_t Count(uint32_t code);
  void Clear();

 private:
  std::mutex mutex_;
  std::vector<Event> events_;
};
extern Events g_events;
void RegisterToolkit();  // the base callback records into g_events (the first words of data)

// The A/V core: the PID the last clock recovery was started on.
extern int g_pcr_pid;
// Makes the section-filter library refuse to start filters while set.
extern bool g_refuse_filter_start;

// The manual clock for a test that starts threads: the watchdog's monitor, which the base threads
// start, is stopped before the clock goes away.
class ManualTime {
 public:
  ~ManualTime() { Corv_Utility_Mont_Stop(); }
  plat::ManualClock* operator->() { return &*clock_; }

 private:
  plat::ScopedManualClock clock_;
};

// ------------------------------------------------------------------ queues

struct Msg {
  int32_t type;
  Bytes data;
};
// Every message waiting on a queue, oldest first (the queue is left empty).
std::vector<Msg> Drain(int32_t qid);
std::vector<int32_t> Types(const std::vector<Msg>& messages);

// ------------------------------------------------------------------ sections

struct Descriptor {
  uint8_t tag;
  Bytes body;
};
// A descriptor {tag, length, body}; byte strings laid end to end.
using tvtest::Cat;
using tvtest::Desc;
Descriptor StreamId(uint8_t component_tag);
Descriptor DataComponent(uint16_t id, const Bytes& additional);
Descriptor Hierarchical(uint8_t quality, uint16_t reference_pid);
Descriptor Emergency(uint16_t service_id, bool start, bool level, const std::vector<uint16_t>& areas,
                     int area_code_length = -1);

struct Stream {
  uint8_t type;
  uint16_t pid;
  std::vector<Descriptor> descriptors;
};
// A long-form section with its CRC: table id, extension, version, section 0 of 0, body.
Bytes Section(uint8_t table_id, uint16_t extension, uint8_t version, const Bytes& body);
Bytes Pat(uint16_t tsid, uint8_t version, const std::vector<std::pair<uint16_t, uint16_t>>& programs);
Bytes Pmt(uint16_t program, uint8_t version, uint16_t pcr_pid, const std::vector<Stream>& streams,
          const std::vector<Descriptor>& program_info = {});

// ------------------------------------------------------------------ the board

// The board with the SI library started, the base queues created and the base handlers
// registered with the SI library.
class BaseBoard {
 public:
  explicit BaseBoard(const tftest::Pools& pools = tftest::Pools());
  ~BaseBoard();
  tftest::Board& board() { return *board_; }
  // Feeds a section on a PID and waits until the SI table thread handled it.
  void Inject(uint16_t pid, const Bytes& section);
  void Drain();
  // Runs the cyclic steps of the PAT and PMT modules n times.
  static void Cycle(int n);

 private:
  std::unique_ptr<tftest::Board> board_;
};

}  // namespace basetest
