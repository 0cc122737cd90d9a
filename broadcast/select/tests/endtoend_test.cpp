// Terrestrial normal tunes over the simulated front end's channel map and the stream generator's
// shared network: a tuner table that plays what the map puts on each physical channel, the base and
// SI libraries on the simulated demux path, and the selection task's work run on the test's thread.
// The list starts as a scan would have left it with one service of each stream; each tune ends in
// state Fin with event 66, and the NIT and SDT of the tuned stream complete the list (the services
// it lacked, with their numbers, branches and names).
#include <cstring>
#include <map>
#include <memory>

#include "network_play.h"
#include "select_testutil.h"
#include "tvtest/tvtest.h"

namespace seltest {
namespace {

class EndToEnd : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    // An earlier scan left one service of each terrestrial stream in the list.
    std::vector<ServiceListInfo> seed;
    for (const tsgen::TransportStream* ts : terrestrial_) seed.push_back(NetworkRecord(*ts, ts->services[0]));
    Fill(seed);
  }

  // Runs the task's work until the tune of `ts` finished and the list holds every service of the
  // stream with its SDT name.
  bool TuneAndComplete(const tsgen::TransportStream& ts) {
    return tvtest::WaitFor(
        [&] {
          while (Sel_RunOne(false)) {
          }
          if (gSelMngInfo.fSelState != SEL_STAT_TUNE_FINISH) return false;
          for (const tsgen::Service& s : ts.services) {
            const ServiceListInfo* r = _selArib_FindServiceList(SEL_FIND_SERVICE_ID, &s.id);
            if (!r || r->servicenamelen == 0) return false;
          }
          return true;
        },
        120000);
  }

  void ExpectStream(const tsgen::TransportStream& ts) {
    const uint8_t phy = static_cast<uint8_t>(PhysicalChannel(ts.frequency_khz));
    for (const tsgen::Service& s : ts.services) {
      SCOPED_TRACE(s.label);
      const ServiceListInfo* r = _selArib_FindServiceList(SEL_FIND_SERVICE_ID, &s.id);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->chan_physical_num, phy);
      EXPECT_EQ(r->ts_id, ts.id);
      EXPECT_EQ(r->original_network_id, ts.network_id);
      EXPECT_EQ(r->remote_control_key_id, ts.remote_key);
      EXPECT_EQ(r->chan_3digit_num, ThreeDigit(ts, s.id));
      EXPECT_EQ(r->branch_num, 0);
      EXPECT_EQ(r->service_type, s.type);
      EXPECT_EQ(std::vector<uint8_t>(r->service_name, r->service_name + r->servicenamelen), Name(s));
    }
  }

};

TEST_F(EndToEnd, NormalTunesEndInFinAndTheNitAndSdtCompleteTheList) {
  ASSERT_GE(terrestrial_.size(), 2u);
  const tsgen::TransportStream& first = *terrestrial_[0];
  const tsgen::TransportStream& second = *terrestrial_[1];
  ASSERT_GE(first.services.size(), 2u);
  ASSERT_GE(second.services.size(), 2u);

  Send(MSGTYPE_SEL_NORMAL_TUNE, NormalTune(ThreeDigit(first, first.services[0].id), 0));
  ASSERT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_TUNE));
  ASSERT_TRUE(TuneAndComplete(first));
  ExpectStream(first);
  EXPECT_EQ(gSelMngInfo.fCurService->service_id, first.services[0].id);
  EXPECT_EQ(gSelMngInfo.fSelFlag & (SEL_FLAG_NORMAL_SET | SEL_FLAG_CDT), SEL_FLAG_NORMAL_SET | SEL_FLAG_CDT)
      << "the follow-up tables run, and the SDT started the logo table";
  std::vector<uint32_t> ends;
  for (const Event& e : g_events.Of(TV_ARIB_NOTIFY_TUNINGCHANEND_INDEX)) ends.push_back(e.word0);
  EXPECT_EQ(ends, (std::vector<uint32_t>{0}));
  const auto added = g_events.Of(TV_ARIB_NOTIFY_SERVICE_CHANGE_INDEX);
  ASSERT_GE(added.size(), 1u);
  EXPECT_EQ(added[0].word0, 1u);

  // A second tune to the other broadcaster follows its stream the same way.
  g_events.Clear();
  Send(MSGTYPE_SEL_NORMAL_TUNE, NormalTune(ThreeDigit(second, second.services[0].id), 0));
  ASSERT_TRUE(TuneAndComplete(second));
  ExpectStream(second);
  ExpectStream(first);
  EXPECT_EQ(gSelMngInfo.u.normal.fPrevPhyChan, PhysicalChannel(first.frequency_khz));
  EXPECT_EQ(g_events.Of(TV_ARIB_NOTIFY_TUNINGCHANEND_INDEX).size(), 1u);
  // The records of one stream lie together, and the list saved at the last addition holds the
  // same services in the same places (names the SDT brought later are saved by the toolkit).
  size_t total = 0;
  for (const tsgen::TransportStream* ts : terrestrial_) total += ts == &first || ts == &second ? ts->services.size() : 1;
  EXPECT_EQ(_selArib_GetAllServiceNum(), total);
  std::vector<ServiceListInfo> stored(768);
  ServiceListGroup group = {768, stored.data()};
  ASSERT_EQ(Chan_Arib_LoadServiceList(&group, 0), ARIB_SUCCESS);
  for (size_t i = 0; i < total; i++) {
    EXPECT_EQ(stored[i].service_id, gServiceList[i].service_id) << i;
    EXPECT_EQ(stored[i].chan_physical_num, gServiceList[i].chan_physical_num) << i;
    EXPECT_EQ(stored[i].chan_3digit_num, gServiceList[i].chan_3digit_num) << i;
  }
  for (size_t i = 1; i < total; i++) {
    if (gServiceList[i].ts_id == gServiceList[i - 1].ts_id) continue;
    for (size_t j = i + 1; j < total; j++) EXPECT_NE(gServiceList[j].ts_id, gServiceList[i - 1].ts_id) << j;
  }
  EXPECT_EQ(g_tuner.sets.size(), 2u);
}

// An auto scan over the whole band: each channel of the map carries its stream, every other channel
// stays dark. The list is rebuilt from the streams' own tables, one TS per channel.
TEST_F(EndToEnd, AnAutoScanOfTheNetworkBuildsTheList) {
  ASSERT_GE(terrestrial_.size(), 2u);
  const uint8_t area = static_cast<uint8_t>(terrestrial_[0]->services[0].id >> 10);
  std::map<int, const tsgen::TransportStream*> on;
  for (const tsgen::TransportStream* ts : terrestrial_) on[PhysicalChannel(ts->frequency_khz)] = ts;
  Send(MSGTYPE_SEL_AUTO_SCAN, {area});
  ASSERT_TRUE(tvtest::WaitFor(
      [&] {
        while (Sel_RunOne(false)) {
        }
        const auto progress = g_events.Of(TV_ARIB_NOTIFY_SCAN_PROGRESS_INDEX);
        return !progress.empty() && progress.back().word0 == 0;
      },
      120000));
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_INIT));
  // Every channel reports: 0 where a stream was taken, 7 (no lock) elsewhere; then the end.
  const auto progress = g_events.Of(TV_ARIB_NOTIFY_SCAN_PROGRESS_INDEX);
  ASSERT_EQ(progress.size(), 114u);
  for (int ch = 1; ch <= 113; ch++) {
    EXPECT_EQ(progress[ch - 1].word0, 1u) << ch;
    EXPECT_EQ(progress[ch - 1].word1, on.count(ch) ? 0u : 7u) << ch;
  }
  EXPECT_EQ(progress[113].word1, 0u);
  // The list: each stream's services on its channel, with their numbers and SDT names, in channel
  // order and nothing else.
  size_t total = 0;
  for (const tsgen::TransportStream* ts : terrestrial_) {
    SCOPED_TRACE(ts->id);
    ExpectStream(*ts);
    total += ts->services.size();
  }
  EXPECT_EQ(_selArib_GetAllServiceNum(), total);
  EXPECT_EQ(_selArib_GetAllPhyChanNum(), terrestrial_.size());
  for (size_t i = 1; i < total; i++)
    EXPECT_LE(gServiceList[i - 1].chan_physical_num, gServiceList[i].chan_physical_num) << i;
  EXPECT_TRUE(g_events.Of(TV_ARIB_NOTIFY_SERVICE_CHANGE_INDEX).empty());
}

}  // namespace
}  // namespace seltest
