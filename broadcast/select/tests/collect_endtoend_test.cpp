// The all-service EPG collection of a terrestrial network, end to end: the selection manager and the
// EPG engine together over the base and SI libraries on the simulated demux path, the tuner table
// playing the stream generator's network from the front end's channel map. The list holds every
// service of the network's three terrestrial streams as a scan left it; the collection request
// tunes each stream in list order, each visit ends on its schedule tables' completion, and the end
// is event 14 with code 3. The schedule walks then return every event the generator put in the
// streams, in the generated order.
//
// The streams play as a broadcast reaches the set (each section handled before the next comes) and
// the collection starts once the SI library's EIT store on flash is ready, as on a set that has been
// on a while: no section is lost, so every visit completes its tables. Should one not, the stream
// stops and the visit timer runs out (the cyclic thread's 2401 passes, run by the test), and the
// test fails.
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "corv_epg.h"
#include "network_play.h"
#include "select_testutil.h"
#include "arib_text.h"
#include "tvtest/tvtest.h"

// The SI library's EIT store on flash: 1 once ready, some seconds after the library started.
int Corv_Sem_IsReady(void);

namespace seltest {
namespace {

constexpr uint32_t kCollectionEnd = 3;  // code of event 14

// The toolkit as the collection sees it: the streams repeat their tables while they play, so the
// notices are counted, not kept.
std::atomic<int> g_collection_ends{0};
std::atomic<int> g_tot_times{0};
int32_t CountingToolkit(uint32_t code, void* data) {
  if (code == TV_ARIB_NOTIFY_TOT_TIME_INDEX) g_tot_times++;
  if (code == TV_ARIB_NOTIFY_EIT_UPDATE_INDEX && data) {
    EitNotifyRecord r;
    std::memcpy(&r, data, sizeof r);
    if (r.code == kCollectionEnd) g_collection_ends++;
  }
  return 0;
}

// One event as a schedule walk copies it.
struct Walked {
  uint16_t id;
  std::string start;  // YYYY-MM-DD HH:MM:SS
  uint32_t duration;  // seconds
  std::vector<uint8_t> name;
};

std::string Format(int y, int mo, int d, int h, int mi, int s) {
  char b[32];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return b;
}

int Bcd(uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }

Walked FromArea(const uint8_t* header, const uint8_t* area) {
  Walked w;
  std::memcpy(&w.id, area + EPG_EI_EVENT_ID, 2);
  AribDateTime t = {};
  _si_Arib_MJD_JTCtoDateTime(area + EPG_EI_START_TIME, &t);
  w.start = Format(t.year, t.month, t.day, t.hour, t.min, t.sec);
  const uint8_t* d = area + EPG_EI_DURATION;
  w.duration = static_cast<uint32_t>(Bcd(d[0]) * 3600 + Bcd(d[1]) * 60 + Bcd(d[2]));
  if (header[EPG_HDR_PAIR_NUM(EPG_KIND_SHORT_EVENT)]) {
    uint32_t at;
    std::memcpy(&at, header + EPG_HDR_PAIR_SIZE(EPG_KIND_EVENT_INFO), 4);
    const uint8_t* se = area + at;
    w.name.assign(se + EPG_SE_NAME, se + EPG_SE_NAME + se[EPG_SE_NAME_LEN]);
  }
  return w;
}

// What the generator broadcasts of an event.
Walked FromDescription(const tsgen::Event& e) {
  Walked w;
  w.id = e.id;
  const time_t t = static_cast<time_t>(e.start);  // Japan time read as UTC
  struct tm tm = {};
  gmtime_r(&t, &tm);
  w.start = Format(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  w.duration = e.duration;
  std::string error;
  EXPECT_TRUE(tsgen::EncodeAribText(e.name, &w.name, &error)) << error;
  return w;
}

bool operator==(const Walked& a, const Walked& b) {
  return a.id == b.id && a.start == b.start && a.duration == b.duration && a.name == b.name;
}
std::ostream& operator<<(std::ostream& o, const Walked& w) {
  return o << std::hex << w.id << std::dec << " " << w.start << " " << w.duration << "s (" << w.name.size()
           << " name bytes)";
}

class CollectEndToEnd : public NetworkTest {
 protected:
  // The EPG engine's base hooks: the SI library's EIT notices reach it once the board is up.
  void BeforeBoard() override {
    AribEpgHooks hooks = {};
    Corv_Epg_FillBaseHooks(&hooks);
    Corv_Base_SetEpgHooks(&hooks);
    _prgArib_InitEitStatus();
  }
  void SetUp() override {
    NetworkTest::SetUp();
    g_collection_ends = 0;
    g_tot_times = 0;
    Corv_Arib_BaseRegistercallback(CountingToolkit);
    Corv_Si_Arib_SetAribDigitalType(0);
    // A scan left every service of the terrestrial streams in the list, stream by stream.
    std::vector<ServiceListInfo> seed;
    for (const tsgen::TransportStream* ts : terrestrial_)
      for (const tsgen::Service& s : ts->services) seed.push_back(NetworkRecord(*ts, s));
    Fill(seed);
  }
  void TearDown() override {
    play_.reset();
    _prgArib_InitEitStatus();
    NetworkTest::TearDown();
    Corv_Base_SetEpgHooks(nullptr);
  }

  // Stops the stream and handles every section and notice it left: the SI library's table queue is
  // served in order, so once a flush posted now is done every section before it was handled.
  void StopAndDrain() {
    board_->board().source().Stop();
    ASSERT_TRUE(board_->board().Settle());
    ASSERT_EQ(Corv_Si_Arib_FlushSectionData(0, SI_BAD_TABLE), SI_OK);
    RunQueue();
  }

  // Every event the basic schedule walks give for a service over the eight days.
  std::vector<Walked> Walk(int phy, uint16_t service) {
    std::vector<Walked> out;
    std::vector<uint8_t> area(EPG_STORAGE_SIZE);
    uint8_t header[EPG_EVENT_HEADER_SIZE];
    for (int16_t day = 1; day <= 8; day++) {
      for (int16_t hour = 0; hour < 24; hour += 3) {
        uint8_t more = 0;
        while (Corv_Base_EitTVServiceParse(area.data(), static_cast<uint32_t>(phy), service, day, hour, 1, &more,
                                           header) == 0) {
          out.push_back(FromArea(header, area.data()));
          if (!more) break;
        }
      }
    }
    return out;
  }

};

TEST_F(CollectEndToEnd, EveryStreamIsVisitedAndTheWalksReturnTheGeneratedEvents) {
  ASSERT_EQ(terrestrial_.size(), 3u);
  ASSERT_TRUE(tvtest::WaitFor([] { return Corv_Sem_IsReady() == 1; }, 60000));
  Send(MSGTYPE_SEL_EPG_TUNE);
  EXPECT_EQ(EpgAllCollectstatus_flag.load(), 1);
  int timed_out = 0;
  for (int visit = 0; visit < 8 && g_collection_ends == 0; visit++) {
    const size_t tunes = g_tuner.sets.size();
    const bool moved = tvtest::WaitFor(
        [&] {
          while (Sel_RunOne(false)) {
          }
          return g_collection_ends > 0 || g_tuner.sets.size() != tunes;
        },
        60000);
    if (moved) continue;
    // The visit waits for a table that does not complete: the stream stops, every notice it raised
    // is handled, and the visit timer runs out as on the cyclic thread.
    StopAndDrain();
    if (g_collection_ends > 0 || g_tuner.sets.size() != tunes) continue;
    ASSERT_GE(EITALLFILTER_TIMER.load(), 0);
    for (int pass = 0; pass < 2401; pass++) _prgArib_EitFilterTimer();
    EXPECT_EQ(EITALLFILTER_TIMER.load(), -1);
    timed_out++;
    RunQueue();
  }
  ASSERT_GT(g_collection_ends.load(), 0) << "tuned " << g_tuner.sets.size() << " streams";
  EXPECT_EQ(timed_out, 0) << "every visit completed its tables";
  // Let whatever the last visit left on the queue run: the collection ends once.
  StopAndDrain();
  EXPECT_EQ(g_collection_ends.load(), 1);
  EXPECT_GE(g_tot_times.load(), 3) << "every visit waited for its stream's TOT";

  // One tune of each stream, in list order, as an EPG collection.
  std::vector<uint32_t> tuned, expected;
  for (const std::vector<uint32_t>& set : g_tuner.sets) tuned.push_back(set[2]);
  for (const tsgen::TransportStream* ts : terrestrial_)
    expected.push_back(static_cast<uint32_t>(PhysicalChannel(ts->frequency_khz)));
  EXPECT_EQ(tuned, expected);

  // The engine and the selection manager are back at rest.
  EXPECT_EQ(EpgAllCollectstatus_flag.load(), 0);
  EXPECT_EQ(EITALLFILTER_TIMER.load(), -1);
  EXPECT_EQ(pContinue_tune.load(), 0);
  EXPECT_EQ(gSelMngInfo.fSelState, static_cast<uint32_t>(SEL_STAT_INIT));

  // Every television service's schedule is in the store, as generated; the data service was not
  // collected and carries no schedule.
  for (const tsgen::TransportStream* ts : terrestrial_) {
    const int phy = PhysicalChannel(ts->frequency_khz);
    for (const tsgen::Service& s : ts->services) {
      SCOPED_TRACE(s.label);
      const std::vector<Walked> walked = Walk(phy, s.id);
      if (s.type != 0x01) {
        EXPECT_TRUE(walked.empty());
        continue;
      }
      std::vector<Walked> generated;
      for (const tsgen::Event& e : s.events) generated.push_back(FromDescription(e));
      ASSERT_FALSE(generated.empty());
      // Each walked event is the generated one, in the generated order, none twice, none missing.
      size_t at = 0;
      for (const Walked& w : walked) {
        while (at < generated.size() && generated[at].id != w.id) at++;
        ASSERT_LT(at, generated.size()) << "walked " << w << " out of order or not generated";
        EXPECT_EQ(w, generated[at]);
        at++;
      }
      EXPECT_EQ(walked.size(), generated.size()) << "every generated event";
    }
  }
}

}  // namespace
}  // namespace seltest
