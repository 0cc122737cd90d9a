// The host layer's carousel side under test: the base library over the SI library and the simulated
// board (the section filters are the SI library's browser filters), the host's queues 259 and 260,
// and on demand the DSM-CC task with the host as its porting layer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base_testutil.h"
#include "dbhost_internal.h"

namespace carouseltest {

using Bytes = std::vector<uint8_t>;

// 4 KB-block filters with room for more than the ring's 64 sections.
tftest::Pools CarouselPools();

// A DII-like section of `size` bytes in all (table id, extension, the CRC-32 right or spoilt).
Bytes DsmccSection(uint8_t table_id, uint16_t extension, size_t size, bool crc_ok = true);

class HostBoard {
 public:
  // `browser_callback`: the SI library's browser thread calls Si_Arib_NotifyBrowserUpdate; without
  // it the test calls it.
  explicit HostBoard(bool browser_callback = false, const tftest::Pools& pools = CarouselPools());
  ~HostBoard();
  basetest::BaseBoard& base() { return *base_; }
  // Feeds a section on a PID and waits until the demultiplexer served it.
  void Inject(uint16_t pid, const Bytes& section);
  // Starts the DSM-CC task (DsmccAPI_TaskStart) and, with `thread`, the filter-data thread.
  void StartTask(bool filter_thread = true);
  // A synchronous round trip: everything queued to the task before has been handled.
  static void Sync();
  // Wake-ups waiting on queue 259.
  static int WaitingWakeUps();

 private:
  std::unique_ptr<basetest::BaseBoard> base_;
  bool task_ = false, filter_thread_ = false;
  pthread_t task_thread_ = {}, filter_data_ = {};
};

// The SI filter id of the host filter on (pid, table id), or -1.
int32_t FilterIdOf(uint32_t pid, uint8_t table_id);

}  // namespace carouseltest
