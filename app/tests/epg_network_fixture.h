// The programme guide's end-to-end fixture on the stream generator's shared network: the selection
// manager collects the 8-day schedules of every terrestrial stream into the EPG engine (over the real
// base and SI libraries on the simulated board); the guide then runs over the real toolkit, tuned
// to a service of the generated terrestrial table, on application control's fake clock.
#pragma once

#include <time.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "APP_epg.h"
#include "app_services_fake.h"
#include "corv_epg.h"
#include "corv_ttk_chan.h"
#include "network_play.h"
#include "select_testutil.h"
#include "tvtest/tvtest.h"

// The SI library's EIT store on flash: 1 once ready, some seconds after the library started.
int Corv_Sem_IsReady(void);

namespace epgnet {

constexpr uint32_t kCollectionEnd = 3;  // code of event 14
constexpr int64_t kUniminEpoch = 946684800;  // 2000-01-01 00:00, Japan time read as UTC

inline std::atomic<int> g_collection_ends{0};
inline int32_t CountingToolkit(uint32_t code, void* data) {
  if (code == TV_ARIB_NOTIFY_EIT_UPDATE_INDEX && data) {
    EitNotifyRecord r;
    std::memcpy(&r, data, sizeof r);
    if (r.code == kCollectionEnd) g_collection_ends++;
  }
  return 0;
}

inline int32_t Unimin(tsgen::JstTime t) { return static_cast<int32_t>((t - kUniminEpoch) / 60); }

struct Programme {
  uint16_t id;
  int32_t start, end;
  bool operator==(const Programme& o) const { return id == o.id && start == o.start && end == o.end; }
};
inline std::ostream& operator<<(std::ostream& o, const Programme& p) {
  return o << std::hex << p.id << std::dec << "@" << p.start << "-" << p.end;
}

class EpgNetwork : public seltest::NetworkTest {
 protected:
  void BeforeBoard() override {
    AribEpgHooks hooks = {};
    Corv_Epg_FillBaseHooks(&hooks);
    Corv_Base_SetEpgHooks(&hooks);
    _prgArib_InitEitStatus();
  }
  void SetUp() override {
    NetworkTest::SetUp();
    appsvc::Reset();
    g_collection_ends = 0;
    Corv_Arib_BaseRegistercallback(CountingToolkit);
    Corv_Si_Arib_SetAribDigitalType(0);
    std::vector<ServiceListInfo> seed;
    for (const tsgen::TransportStream* ts : terrestrial_)
      for (const tsgen::Service& s : ts->services) seed.push_back(seltest::NetworkRecord(*ts, s));
    seltest::Fill(seed);
    saved_ = std::make_unique<TTK_SysInfo>(sysInfo);
  }
  void TearDown() override {
    APP_EPG_DeInit();
    play_.reset();
    _prgArib_InitEitStatus();
    NetworkTest::TearDown();
    Corv_Base_SetEpgHooks(nullptr);
    if (saved_) sysInfo = *saved_;
  }

  // The all-service collection as the set runs it: one visit a stream, each ending on its schedule
  // tables' completion; the stream then stops and every notice it left is handled.
  void Collect() {
    ASSERT_TRUE(tvtest::WaitFor([] { return Corv_Sem_IsReady() == 1; }, 60000));
    Send(MSGTYPE_SEL_EPG_TUNE);
    for (int visit = 0; visit < 8 && g_collection_ends == 0; visit++) {
      const size_t tunes = seltest::g_tuner.sets.size();
      ASSERT_TRUE(tvtest::WaitFor(
          [&] {
            while (Sel_RunOne(false)) {
            }
            return g_collection_ends > 0 || seltest::g_tuner.sets.size() != tunes;
          },
          60000))
          << "visit " << visit << " did not complete";
    }
    ASSERT_GT(g_collection_ends.load(), 0);
    board_->board().source().Stop();
    ASSERT_TRUE(board_->board().Settle());
    ASSERT_EQ(Corv_Si_Arib_FlushSectionData(0, SI_BAD_TABLE), SI_OK);
    RunQueue();
  }

  void SetClock(tsgen::JstTime t) {
    const time_t s = static_cast<time_t>(t);
    struct tm tm {};
    ASSERT_NE(gmtime_r(&s, &tm), nullptr);
    auto l = appsvc::Lock();
    l.state.time_updated = 1;
    l.state.now = AribDateTime{static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint8_t>(tm.tm_mon + 1),
                               static_cast<uint8_t>(tm.tm_mday), static_cast<uint8_t>(tm.tm_wday == 0 ? 7 : tm.tm_wday),
                               static_cast<uint8_t>(tm.tm_hour), static_cast<uint8_t>(tm.tm_min), 0};
  }

  const tsgen::Service* Generated(uint16_t id) const {
    for (const tsgen::TransportStream* ts : terrestrial_)
      for (const tsgen::Service& s : ts->services)
        if (s.id == id) return &s;
    return nullptr;
  }

  // The generated events of a service that overlap [from, to).
  std::vector<Programme> GeneratedIn(const tsgen::Service& s, int32_t from, int32_t to) const {
    std::vector<Programme> out;
    for (const tsgen::Event& e : s.events) {
      const Programme p{e.id, Unimin(e.start), Unimin(e.start + static_cast<tsgen::JstTime>(e.duration))};
      if (p.start < to && p.end > from) out.push_back(p);
    }
    return out;
  }

  // Row r of the page against the generated events of its service: the programmes overlapping the
  // page's hours are the generated ones, and the row runs on without gap or overlap.
  void ExpectRow(int r, int32_t from, int32_t to) {
    const int count = EPG_GetChannelCount();
    const int sid = EPG_GetServiceID((pageEPG.start_serviceIdx + r) % count, 0);
    const tsgen::Service* s = Generated(static_cast<uint16_t>(sid));
    ASSERT_NE(s, nullptr) << sid;
    SCOPED_TRACE(s->label);
    std::vector<Programme> shown;
    const int n = pageEPG.event_num[r];
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) {
      const APEvt& e = pageEPG.events[r][i];
      if (i + 1 < n) {
        EXPECT_EQ(e.end_time.uniMin, pageEPG.events[r][i + 1].start_time.uniMin) << "event " << i;
      }
      if (e.event_id == 0) {
        EXPECT_EQ(e.event_name_length, 0);  // a gap
        continue;
      }
      if (e.start_time.uniMin < to && e.end_time.uniMin > from)
        shown.push_back({e.event_id, e.start_time.uniMin, e.end_time.uniMin});
    }
    EXPECT_EQ(shown, GeneratedIn(*s, from, to));
    // The row covers the page's hours.
    EXPECT_LE(pageEPG.events[r][0].start_time.uniMin, from);
    EXPECT_GE(pageEPG.events[r][n - 1].end_time.uniMin, to);
  }

  std::unique_ptr<TTK_SysInfo> saved_;
};

// The toolkit's terrestrial table made from the generated list, tuned to a service.
inline void TuneTerrestrial(const tsgen::Service& service) {
  ASSERT_EQ(Corv_Ttk_Chan_AddAllAirDigital(), 0u);
  sysInfo.CurSrcID = 113;
  Corv_Ttk_SYS_Set_Arib_Network(0);
  TTK_ChanStruct chan{};
  ASSERT_EQ(Corv_Ttk_Chan_Get_ChanByServiceID(0, service.id, &chan), 0u);
  ASSERT_EQ(TTK_Chan_SetCurrentChan(0, chan), 0u);
}

}  // namespace epgnet
