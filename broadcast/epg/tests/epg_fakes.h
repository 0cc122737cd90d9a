// The EPG engine's tests of its filters, collection and present/following store: the SI library's
// and base library's table calls played by the test, the base events the engine raises recorded,
// and the engine put back to its start-up state around each test.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "epg_collect.h"
#include "epg_pf.h"
#include "epg_si.h"
#include "epg_testutil.h"

namespace epgtest {

struct FakeSi {
  std::vector<std::string> calls;     // one line a call, e.g. "StartEitSchFilter 3 0x50"
  int start_sec_calls = 0;
  int fail_start_sec_call = -1;       // the StartSecFilter call (0-based) that is refused
  std::set<int> refused_sch_tables;   // StartEitSchFilter table ids refused
  std::set<int> refused_stop_types;   // StopEitSchFilter table types refused
  std::set<int> refused_pf_stops;     // StopEitPfFilter table ids refused
  int digital_type = 0;
  std::set<uint16_t> schedule_services;  // EIT_schedule_flag set in the SDT
  SiDate date = {};
  // Present/following sections by (network 0/1/2, channel or TS id, section number, service id).
  std::map<std::tuple<int, int, int, uint16_t>, Bytes> pf;
  int fast_parse = 0;
};
extern FakeSi g_si;

struct Raised {
  uint32_t event;
  Bytes data;
};
extern std::vector<Raised> g_raised;
// The raised events of one code.
std::vector<Bytes> RaisedOf(uint32_t event);

// Fixture base: the fakes installed, the base callback recording, the engine at start-up.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A section stored for the update: terrestrial by the fake's physical channel.
  void StorePf(int network, int chan_or_ts, const Bytes& section);
  size_t Count(const std::string& prefix) const;  // calls of the fake starting with it
};

}  // namespace epgtest
