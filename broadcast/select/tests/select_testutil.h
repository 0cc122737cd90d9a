// The selection manager over the base library, the SI section library and the simulated board's
// demux path, with its other neighbours played by the test: a scripted tuner table, the steps of
// the scans, EPG collections, download tunes and BS/CS database (recorded), the EPG engine (recorded,
// select_epg_fakes.cpp; the collection's end-to-end program links the real one) and data
// broadcasting (recorded), and a toolkit that records base events.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VDL.h"
#include "base_testutil.h"
#include "corv_select.h"
#include "select_internal.h"

namespace seltest {

using Bytes = std::vector<uint8_t>;

// ------------------------------------------------------------------ the tuner table

struct TunerChannel {
  VDL_RESULT set_result = VDL_OK;  // of SetTunerByChanNo
  uint8_t lock = 1;
  int32_t strength = 60;
  uint8_t good = 1;
  int32_t ber = 0;
  VDL_RESULT state_result = VDL_OK;  // of GetStateInfo
};
struct Tuner {
  std::map<uint32_t, TunerChannel> channels;  // by physical channel; others do not lock
  uint32_t tuned = 0;                          // the channel last set
  std::vector<std::vector<uint32_t>> sets;     // {window, type, channel} of each SetTunerByChanNo
  std::vector<uint32_t> tsids;                 // SetTSID
  std::vector<uint32_t> state_flags;           // request flags of each GetStateInfo
  // Called after each successful set (the end-to-end test plays the channel's stream).
  void (*on_tune)(uint32_t type, uint32_t channel) = nullptr;
};
extern Tuner g_tuner;
// Installs pVDL with the scripted tuner table (reset).
void InstallTuner();

// ------------------------------------------------------------------ recorded neighbours

struct Calls {
  std::vector<std::string> names;  // every recorded call in order
  int Count(const std::string& name) const;
  // Results the fakes give.
  int epg_filtering_result = 0;
  uint8_t mv_group_keeps_flag = 1;
  int parental_result = 0;
  uint32_t parental_size = 0;
  // The toolkit's download module tables by handle.
  std::map<uint32_t, DldModule*> download_tables;
};
extern Calls g_calls;

// ------------------------------------------------------------------ the toolkit

struct Event {
  uint32_t code;
  uint32_t word0 = 0;
  uint32_t word1 = 0;
  ServiceListInfo* record = nullptr;  // event 81
};
class Events {
 public:
  void Add(const Event& e);
  std::vector<Event> All();
  std::vector<Event> Of(uint32_t code);
  std::vector<uint32_t> Codes();
  void Clear();

 private:
  std::mutex mutex_;
  std::vector<Event> events_;
};
extern Events g_events;
void RegisterToolkit();

// ------------------------------------------------------------------ records and messages

// A used record of the terrestrial list.
ServiceListInfo Record(uint8_t phy, uint16_t tsid, uint16_t sid, uint16_t number, uint8_t branch = 0,
                       uint8_t key = 1, uint16_t onid = 0x7FE0);
// Puts records into the list from the first slot and recounts.
void Fill(const std::vector<ServiceListInfo>& records);
// The EPG engine's collection tables back to empty.
void ResetEpgTables();
// The payload of a normal tune request.
Bytes NormalTune(uint16_t number, uint8_t branch, uint32_t window = 0, uint32_t rate = 0);

// ------------------------------------------------------------------ the fixture

// Every test starts from a fresh selection manager: hooks installed, a 16 x 48 list, the record and
// the task's statics as at load, the scripted tuner, the toolkit registered; all of it undone after.
class SelTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The board, the SI library and the base queues (for tests that tune).
  void StartBoard();
  // The section-filter pools the board's driver is loaded with: room for every table filter of a
  // normal tune.
  virtual tftest::Pools BoardPools() const;
  // Dispatches every message waiting on the selection queue (the task's work, on this thread).
  int RunQueue();
  // Feeds a section on a PID, then runs the queue.
  void Feed(uint16_t pid, const Bytes& section);
  // Dispatches one message as if it had been received.
  void Send(int32_t type, const Bytes& payload = {});

  std::unique_ptr<basetest::BaseBoard> board_;
};

}  // namespace seltest
