// The SI library over the simulated board's demux path, callbacks that record what they are told,
// and the A/V core the library calls (played by the test).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board.h"
#include "corv_si.h"
#include "si_internal.h"

namespace sitest {

using Bytes = std::vector<uint8_t>;
using tftest::MakeSection;

// The A/V core as the SI library sees it.
extern uint64_t g_stc;
extern int g_stc_result;
extern int g_pcr_pid;
// Makes the section-filter library refuse to start filters (10032) while set.
extern bool g_refuse_filter_start;
// The service lists of the base library and the selection manager, played by the test: per
// network 0 terrestrial, 1 BS, 2 CS the service ids (with their physical channel for terrestrial)
// and the result the list call gives.
struct FakeService {
  uint16_t service_id;
  int phychan;
};
extern std::vector<FakeService> g_services[3];
extern int g_service_result[3];

// One notification a recording callback received.
struct Call {
  std::string what;
  std::vector<int> args;
  std::string thread;
  Bytes bytes;
  const void* pointer = nullptr;  // the buffer a PES packet came in
};

class Recorder {
 public:
  void Add(Call call);
  size_t Count(const std::string& what);
  bool WaitCount(const std::string& what, size_t n, int timeout_ms = 5000);
  std::vector<Call> Of(const std::string& what);
  void Clear();

 private:
  std::mutex mutex_;
  std::vector<Call> calls_;
};
extern Recorder g_calls;

// Registers a recording callback under every registration index ("bit", "browser", "bscs-eit-update",
// "bscs-eit-complete", "cdt", "pes", "dsmcc", "eit-update", "eit-complete", "opmt", "pat", "pmt",
// "nit", "sdt", "sdtt", "tot", "nbit-ref", "nbit-msg", "ldt", "osdt"), except those in `skip`.
void RegisterAll(const std::vector<int>& skip = {});
// The PES callback keeps the packet's bytes and gives the buffer back unless told to hold it.
extern bool g_hold_pes_buffers;

// The board with the library started on it; the library is stopped before the board goes.
class SiBoard {
 public:
  explicit SiBoard(const tftest::Pools& pools = tftest::Pools());
  ~SiBoard();
  tftest::Board& board() { return *board_; }
  // Feeds a section and waits until the section-filter library has taken it.
  void Inject(uint16_t pid, const Bytes& section);
  // Waits until the sections injected so far went through the filters and the table thread.
  void Drain();

 private:
  std::unique_ptr<tftest::Board> board_;
};

// A description filtering one table id (and, when extension >= 0, its table_id_extension).
struct Filter {
  SiFilterSpec desc = {};
  SiFilterPattern pattern = {};
};
Filter TableFilter(uint32_t pid, uint8_t table_id, int extension = -1, uint32_t isCycle = 0);

// A long-form section with a CRC (wrong when crc_ok is false): `body` payload bytes counting up
// from `fill`.
Bytes Section(uint8_t table_id, uint16_t extension, uint8_t version, uint8_t number, uint8_t last, size_t body,
              uint8_t fill, bool crc_ok = true);
// An EIT section: header fields, events with content (genre) descriptors, and filler descriptors
// that bring the section to `total` bytes when it is non-zero.
struct EitEvent {
  uint16_t event_id;
  std::vector<uint8_t> genres;  // content_nibble bytes (level 1 << 4 | level 2)
  uint8_t start[5] = {0xDC, 0xCD, 0x06, 0x00, 0x00};  // MJD 56525, 06:00:00
};
struct EitHead {
  uint8_t table_id = 0x50;
  uint16_t service_id = 0x0400;
  uint8_t version = 1;
  uint8_t secno = 0;
  uint8_t last = 0;
  uint8_t seglast = 0;
  uint16_t tsid = 0x7FE0;
  uint16_t onid = 0x7FE0;
};
Bytes Eit(const EitHead& head, const std::vector<EitEvent>& events = {}, size_t total = 0);
// Waits until the callback thread delivered every message sent before this call (with a marker
// completion of service 0xFE00 and up), and the EIT notices received, markers left out.
void SettleCallbacks();
std::vector<Call> EitCalls(const std::string& what);
// Sets a later day and waits until the flush of the EIT schedules it asks for is done.
void DayChange(int year, int month, int day, int hour);

// The filter id the filter table gives a table type (the first), or -1.
int FilterOf(int type);

// The stored section, or empty with the result.
Bytes Stored(int type, int secno, int* result = nullptr);

std::string ThreadName();

}  // namespace sitest
