// The engine under test: over the simulated board's demux path, either as its own task (Service:
// requests go through the queues) or driven on the test's thread (Engine: the handlers are called
// directly and sections handed to the router), with readable carousels from carousel.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "board.h"
#include "carousel.h"
#include "dsm_internal.h"
#include "host_common.h"
#include "standin.h"

namespace dsmtest {

using carousel::Bytes;

constexpr uint16_t kEntryPid = 0x0140;
constexpr uint8_t kEntryTag = 0x40;

tftest::Pools DataPools();
// The board with the SI library started, once per process (the SI library starts only once).
tftest::Board& SharedBoard();

// The DSM-CC task with the stand-in host.
class Service {
 public:
  explicit Service(const Options& options = Options());
  ~Service();
  tftest::Board& board() { return SharedBoard(); }
  // DsmccAPI_SetChannel with a PMT; entry component `entry`.
  int SetChannel(const Bytes& pmt, int32_t entry = kEntryTag, const int32_t* current = nullptr);
  // Feeds a section on a PID through the demultiplexer.
  void Inject(uint16_t pid, const Bytes& section);
};

// The engine's modules set up on the test's thread, as the task's start-up does.
class Engine {
 public:
  explicit Engine(int32_t area_size = 0xA00000);
  ~Engine();
  // The service: DsmccDo_SetChannel with a PMT of the given streams.
  int SetChannel(const std::vector<carousel::Stream>& streams, int32_t entry = kEntryTag, int32_t current = -1,
                 int32_t timeout = 5000);
  // A section received on a PID (through DsmFil_PutSection).
  void Put(uint16_t pid, const Bytes& section);
  void PutAll(uint16_t pid, const std::vector<Bytes>& sections);
};

// An event mask of the browser: a module event (type, component at 8, module id at 12).
Bytes Mask(int32_t type, int32_t component, int32_t moduleId = 0);
// An event-message mask: component at 264, group, message id and version (255: any).
Bytes MessageMask(int32_t component, int16_t group, int16_t id, int16_t version);
// The status word of an event body.
int16_t StatusOf(const Record& event);

// The entry service: component 0x40 on PID 0x140 with its data component descriptor.
std::vector<carousel::Stream> EntryService();
// Bytes of a module (counting from `seed`).
Bytes ModuleBytes(size_t size, uint8_t seed);
// The cached bytes of a module, or empty.
Bytes Cached(uint32_t tag, int32_t moduleId);

}  // namespace dsmtest
