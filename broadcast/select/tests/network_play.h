// The stream generator's shared network on the simulated front end: the tuner table plays the
// stream the channel map carries on the tuned terrestrial channel, and the records a scan of the
// network would have put in the list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base_testutil.h"
#include "select_internal.h"
#include "select_testutil.h"
#include "sim/channel_map.h"
#include "tsgen.h"

namespace seltest {

// UHF channel numbers and centre frequencies (6 MHz apart from channel 13 up).
int PhysicalChannel(uint32_t khz);
uint32_t CentreKhz(uint32_t channel);
// The three-digit number a terrestrial service gets from its stream's remote key and its id.
uint16_t ThreeDigit(const tsgen::TransportStream& ts, uint16_t id);
// A service's name as the generator broadcasts it in its SDT (at most 20 bytes kept).
std::vector<uint8_t> Name(const tsgen::Service& s);
// The list record of a service of a terrestrial stream, named as its SDT names it.
ServiceListInfo NetworkRecord(const tsgen::TransportStream& ts, const tsgen::Service& s);

// While it lives, every successful tune of the scripted tuner plays what `map` carries on the
// channel through the board's stream source (looping, each section handled by the SI library before
// the next comes, as at a broadcast's rate), and the tuner locks on every terrestrial channel of the
// map. A BS tune plays the map's BS channel too; the scripted tuner knows its channels by number
// alone (BS-1 would lock a terrestrial scan's channel 1), so a test that tunes BS adds the lock of
// its BS channel itself.
class NetworkPlay {
 public:
  NetworkPlay(const sim::ChannelMap& map, basetest::BaseBoard* board);
  ~NetworkPlay();
};

// A test on the generated network: its description and channel map loaded, the board started and
// the network playing on the tuner; the list, the stored tables and the logo file removed after.
class NetworkTest : public SelTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // What must be in place before the board starts (the base library registers its SI callbacks then).
  virtual void BeforeBoard() {}
  // Runs the selection task's work on this thread until the tune of the service has finished
  // (false after two minutes).
  bool Tuned(uint16_t service_id);

  tsgen::Network network_;
  sim::ChannelMap map_;
  std::unique_ptr<NetworkPlay> play_;
  std::vector<const tsgen::TransportStream*> terrestrial_;
};

}  // namespace seltest
