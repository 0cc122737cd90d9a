// Browser control queries: the capability table, the version record, the halt notification, the
// engine's results, the ids and the clock, and the present-event queries over the toolkit's fakes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ctrl_fakes.h"
#include "graph_fakes.h"
#include "dbhost_internal.h"
#include "host_fakes.h"
#include "platform/clock.h"

namespace {

// The fixture brings the fakes and the process-wide browser state to a known start before each
// test and puts back what later suites could trip over.
class Control : public testing::Test {
 protected:
  void SetUp() override {
    hostfake::Reset();
    ctrlfake::Reset();
    Peer_SetModuleHooks(nullptr);
    BMLEM_Initialize();
    graphfake::SetNetworkAndService(0, 0);
  }
  // The halt parameter, channel state, notify error and key claims outlive a test, so they are
  // cleared here. The halt test relies on this, as SetUp does not reset the halt parameter.
  void TearDown() override {
    graphfake::SetNetworkAndService(1, 0);  // the graphics fakes' own start
    Peer_SetHaltParameter(PEER_HALT_NONE);
    setPeer_SetChanelSt(0);
    SetBmlNotifyErr(0);
    BMLEM_Initialize();
  }
};

// One query and its answer: 1 for supported, 0 for not supported, and -1 for more strings than the
// query takes. The info strings are passed as an array with their count.
struct SupportCase {
  const char* provider;
  const char* function;
  std::vector<const char*> info;
  int32_t expected;
};

// The meaning of the strings depends on the function. MediaDecoder needs a source and a media type
// together: image/jpeg gives 1 with http but 0 with arib, and http alone gives 0. The provider
// counts as well, as BMLversion gives 1 for ARIB and 0 for BSP.
TEST_F(Control, SupportAnswersByProviderFunctionAndInformation) {
  const std::vector<SupportCase> cases = {
      {"ARIB", "BMLversion", {}, 1},
      {"ARIB", "BMLversion", {"2.0:"}, 1},  // one trailing colon is dropped
      {"ARIB", "BMLversion", {"4.0"}, 0},
      {"ARIB:", "BMLversion:", {"3.0"}, 1},
      {"ARIB", "APIGroup", {"Storage.File"}, 0},
      {"ARIB", "APIGroup", {"Ctrl.NPT"}, 1},
      {"ARIB", "APIGroup", {"RomSound.Basic."}, 1},
      {"ARIB", "APIGroup", {"No.Such.Group"}, 0},
      {"ARIB", "APIGroup", {}, 0},
      {"ARIB", "MediaDecoder", {"http", "image/jpeg"}, 1},
      {"ARIB", "MediaDecoder", {"arib-dc", "text/X-arib-bml;charset=\"euc-jp\""}, 1},
      {"ARIB", "MediaDecoder", {"arib", "audio/X-arib-romsound"}, 1},
      {"ARIB", "MediaDecoder", {"arib", "image/jpeg"}, 0},
      {"ARIB", "MediaDecoder", {"http"}, 0},
      {"ARIB", "CharacterEncoding", {"EUC-JP"}, 1},
      {"ARIB", "CharacterEncoding", {"UTF-8"}, 0},
      {"ARIB", "OSDResolution", {"960x540"}, 1},
      {"ARIB", "OSDResolution", {"640x480"}, 0},
      {"ARIB", "TransmissionProtocol", {"application", "TLS"}, 1},
      {"ARIB", "TransmissionProtocol", {"physical", "BASIC"}, 0},
      {"ARIB", "Storage", {"cachesize", "1"}, 1},
      {"ARIB", "Storage", {"cachesize"}, 0},
      {"ARIB", "ResidentBookmark", {}, 1},
      {"ARIB", "AudioFile", {}, 0},
      {"ARIB", "AudioFile", {"x"}, 1},
      {"ARIB", "ResidentApp", {"MailClient"}, 1},
      {"ARIB", "BXMLversion", {"1.0"}, 0},
      {"ARIB", "Unknown", {}, 0},
      {"BSP", "EPGFunction", {"seriesReservation"}, 1},
      {"BSP", "EPGFunction", {}, 0},
      {"BSP", "BMLversion", {}, 0},
      {"OTHER", "BMLversion", {}, 0},
      {"ARIB", "MediaDecoder", {"a", "b", "c", "d"}, -1},  // four strings
      {nullptr, "BMLversion", {}, 0},
      {"ARIB", "BMLversion", {nullptr}, 0},
  };
  // For a row without strings, data() may be null while the count is 0, so the query has to go by
  // the count and not by the pointer.
  for (const SupportCase& c : cases)
    EXPECT_EQ(c.expected, dtvControl_GetBrowserSupportPeer(c.provider, c.function, c.info.data(),
                                                           static_cast<int32_t>(c.info.size())))
        << (c.provider ? c.provider : "null") << " " << c.function << " " << c.info.size();
  // A string of 256 characters is answered as not supported (0), not as the error -1 that too many
  // strings give.
  const std::string long_text(256, 'A');
  const char* too_long[] = {long_text.c_str()};
  EXPECT_EQ(0, dtvControl_GetBrowserSupportPeer("ARIB", "ResidentApp", too_long, 1));
}

TEST_F(Control, VersionRecordHoldsItsFourFieldsAndBuildsTheUserAgent) {
  SlimDtvBrowserVersion v;
  // The 0x55 fill makes any byte the call leaves unwritten show up in the comparison, padding
  // after the strings included.
  std::memset(&v, 0x55, sizeof v);
  ASSERT_EQ(32u, sizeof v);
  ASSERT_EQ(SLIM_E_DTV_OK, dtvControl_GetBrowserVersionPeer(&v));
  // The maker code starts at byte 0, the browser name at 3, the major version at 24 and the minor
  // version at 28. Each ends in a zero, which the user agent below needs because it joins the
  // fields as C strings.
  uint8_t expected[32] = {'J', 'W', 0, 'N', 'e', 't', 'F', 'r', 'o', 'n', 't', 'F', 'o', 'r', 'D', 'T', 'V', 0, 0, 0,
                          0,   0,   0, 0, '0', '0', '6', 0,   '0', '0', '2', 0};
  EXPECT_EQ(0, std::memcmp(expected, &v, sizeof v));
  // The engine's user agent from the record.
  const std::string agent = std::string("Mozilla/4.0 (DTV; ") + v.fMakerCode + "/" + v.fMajorVersion + "." +
                            v.fMinorVersion + ") NetFront/3.1";
  EXPECT_EQ("Mozilla/4.0 (DTV; JW/006.002) NetFront/3.1", agent);

  SlimDtvBrowserVersion r;
  std::memset(&r, 0x55, sizeof r);
  // The resident Japanese input reports the browser's own name, while a name without a version
  // record is refused.
  EXPECT_EQ(SLIM_E_DTV_OK, dtvControl_GetResidentAppVersionPeer("JapaneseInput", &r));
  EXPECT_STREQ("NetFrontForDTV", r.fBrowserName);
  EXPECT_EQ(SLIM_E_DTV_GENERIC, dtvControl_GetResidentAppVersionPeer("Bookmark", &r));
}

TEST_F(Control, SupportedMediaByNumber) {
  // The number comes as text. 0 is a number that is known but not supported; -1 is one out of
  // range, not a number, or null.
  const std::vector<std::pair<const char*, int32_t>> cases = {{"1", 1}, {"2", 1}, {"4", 1}, {"3", 0},
                                                              {"5", 0}, {"9", -1}, {"x", -1}, {nullptr, -1}};
  for (const auto& c : cases) EXPECT_EQ(c.second, dtvControl_IsSupportedMediaPeer(c.first)) << (c.first ? c.first : "null");
}

TEST_F(Control, HaltKeepsOnlyReasonsZeroTwoAndFourOfStatusOne) {
  struct Case {
    int32_t status, parameter;
    uint8_t kept;
  };
  // The rows build on each other, so their order matters. '3' comes first, while nothing is kept
  // yet, and leaves PEER_HALT_NONE. Status 3 with '2' then leaves the '0' of the row before, and
  // the last two rows leave the '4'.
  const Case cases[] = {{1, '3', PEER_HALT_NONE}, {1, '0', '0'}, {3, '2', '0'}, {1, '2', '2'}, {1, '4', '4'},
                        {2, '0', '4'},            {1, '5', '4'}};
  for (const Case& c : cases) {
    // Set anew for each row, so that the 0 read afterwards can only come from the halt
    // notification.
    setPeer_SetChanelSt(1);
    dtvControl_NotifyHaltPeer(c.status, c.parameter);
    EXPECT_EQ(c.kept, Peer_GetHaltParameter()) << c.status << " " << c.parameter;
    EXPECT_EQ(0, getPeer_SetChanelSt());  // the channel-handed state is cleared in every case
  }
}

// A browser that has taken a halt claims no keys, whichever came first: the halt (which gives the
// keys up as it is sent) or the browser task's start of the engine (which claims groups 1 and 2).
// Before, a halt sent before the task's first start left the OK key with the stopped browser.
TEST_F(Control, TheBrowserClaimsNoKeysOnceItTookAHaltWhicheverCameFirst) {
  constexpr uint32_t kOk = 0x1000A;  // group 1
  struct Case {
    const char* order;
    bool halt_first;
  };
  for (const Case& c : {Case{"task start, halt", false}, Case{"halt, task start", true}}) {
    if (c.halt_first) bml_send_halt_event();
    dtvEvent_SetUsedKeyListPeer(3);
    if (!c.halt_first) bml_send_halt_event();
    // The key must still be free after this call in both orders. Once the halt has been taken, the
    // next claim goes through again, as the restart below shows.
    dtvControl_NotifyHaltPeer(1, PEER_HALT_PLAIN);  // the engine takes the halt event
    EXPECT_EQ(0, bml_need_this_key(kOk)) << c.order;
    // A restart claims them again.
    dtvEvent_SetUsedKeyListPeer(3);
    EXPECT_EQ(1, bml_need_this_key(kOk)) << c.order;
    // Drops the claim the restart made, so the second order does not begin with the key already
    // held.
    BMLEM_Initialize();
  }
}

TEST_F(Control, EngineResultsMapOntoThemselvesAndUnknownOnesReadAsSuccess) {
  for (int32_t v : {0, -1, -3, -13, -17, -32, -36}) EXPECT_EQ(v, getCorrspondingDtvPeerReturnValue(v));
  // A value outside the known set comes back as 0 even when it is negative, so the caller of the
  // mapping cannot tell -2 from success.
  for (int32_t v : {-2, -41, 5}) EXPECT_EQ(0, getCorrspondingDtvPeerReturnValue(v));
}

TEST_F(Control, IdsNetworkAndLinkage) {
  ctrlfake::Answers().broadcaster_id = 7;
  EXPECT_EQ(7, dtvControl_GetBroadcasterIDPeer());
  ctrlfake::Answers().broadcaster_id = -1;
  EXPECT_EQ(-1, dtvControl_GetBroadcasterIDPeer());
  ctrlfake::Answers().affiliates = {3, 9, 12};
  int32_t ids[2] = {};
  // Three affiliates are set but there is room for two: the result is the number written, not the
  // number there are, and 12 is left out.
  EXPECT_EQ(2, dtvControl_GetAffiliateIDPeer(ids, 0, 2));
  EXPECT_EQ(3, ids[0]);
  EXPECT_EQ(9, ids[1]);
  // Networks 1 and 2 answer with their own number; 0 and 5 both answer 3.
  for (auto c : std::vector<std::pair<uint32_t, int32_t>>{{0, 3}, {1, 1}, {2, 2}, {5, 3}}) {
    graphfake::SetNetworkAndService(c.first, 0);
    EXPECT_EQ(c.second, dtvControl_GetOriginalNetworkPeer()) << c.first;
  }
  dtvControl_NotifyServicePeer(4, 0x4010, 0x0101);
  int32_t a = 0, b = 0, s = 0;
  EXPECT_EQ(SLIM_E_DTV_OK, dtvControl_GetTuningLinkageSourcePeer(&a, &b, &s));
  EXPECT_EQ(4, a);
  EXPECT_EQ(0x4010, b);
  EXPECT_EQ(0x0101, s);
  dtvControl_SetLinkStatus(3);
  EXPECT_EQ(3, dtvControl_GetLinkStatus());
  // TearDown does not touch the link status, so the test puts it back itself.
  dtvControl_SetLinkStatus(0);
}

TEST_F(Control, BroadcastTimeGivesMonthFromZeroAndSundayZero) {
  // The fourth value is the weekday, with 7 for Sunday, which must come out as 0. It is taken as
  // given and not worked out from the date: 31 December 2011 was a Saturday. The month goes from
  // 12 to 11.
  ctrlfake::Answers().now = AribDateTime{2011, 12, 31, 7, 23, 59, 58};
  SlimDtvDateTime t;
  std::memset(&t, 0x55, sizeof t);
  ASSERT_EQ(SLIM_E_DTV_OK, dtvControl_GetTotTdtTimePeer(&t));
  EXPECT_EQ(2011, t.fYear);
  EXPECT_EQ(11, t.fMonth);
  EXPECT_EQ(31, t.fDay);
  EXPECT_EQ(0, t.fDayOfWeek);
  EXPECT_EQ(23, t.fHour);
  EXPECT_EQ(59, t.fMinute);
  EXPECT_EQ(58, t.fSecond);
  EXPECT_EQ(0, t.fMilliSecond);
  ctrlfake::Answers().time_ok = false;
  EXPECT_EQ(SLIM_E_DTV_GENERIC, dtvControl_GetTotTdtTimePeer(&t));
}

TEST_F(Control, RelativeTimeCountsFromThePresentEventsStartAcrossMidnight) {
  // Durations and times of day are BCD, two digits to a byte, so this is 1 hour 30 minutes. The
  // start is five bytes: a 16-bit Modified Julian Date, then hour, minute and second.
  const uint8_t duration[3] = {0x01, 0x30, 0x00};
  uint8_t start[5];
  ctrlfake::ToMjd(2011, 12, 31, 23, 59, 0, start);
  for (uint32_t network : {0u, 1u}) {
    graphfake::SetNetworkAndService(network, 0);
    ctrlfake::Answers().present = ctrlfake::PresentItem(0x0400, 0x1234, start, duration);
    // From 23:59:00 to 00:00:30 on the next day is 60 + 30 = 90 seconds. Subtracting the times of
    // day alone would go wrong here, so the date has to count too.
    ctrlfake::Answers().now = AribDateTime{2012, 1, 1, 7, 0, 0, 30};
    EXPECT_EQ(90, dtvControl_GetProgramRelativeTimePeer()) << network;
    EXPECT_EQ(0x1234, dtvControl_GetEventIDPeer());
    ctrlfake::Answers().now = AribDateTime{2011, 12, 31, 6, 23, 58, 59};
    EXPECT_EQ(-1, dtvControl_GetProgramRelativeTimePeer());  // before the start
  }
  ctrlfake::Answers().present.clear();
  EXPECT_EQ(-1, dtvControl_GetProgramRelativeTimePeer());
  EXPECT_EQ(-1, dtvControl_GetEventIDPeer());
}

TEST_F(Control, ContentIdIsNoneForAPresentEventAndUnknownWithoutOne) {
  const uint8_t duration[3] = {0x00, 0x30, 0x00};
  uint8_t start[5];
  ctrlfake::ToMjd(2011, 6, 1, 20, 0, 0, start);
  ctrlfake::Answers().present = ctrlfake::PresentItem(0x0400, 0x1234, start, duration);
  int32_t id = 77;
  EXPECT_EQ(0, dtvControl_GetContentIDPeer(&id));
  // The result 0 comes with the caller's variable untouched, so a caller must not take the
  // variable for an id.
  EXPECT_EQ(77, id);  // nothing written
  EXPECT_EQ(-1, dtvControl_GetContentIDPeer(nullptr));
  ctrlfake::Answers().present.clear();
  EXPECT_EQ(-1, dtvControl_GetContentIDPeer(&id));
}

TEST_F(Control, OnAirTestOnTheManualClock) {
  plat::ScopedManualClock clock;  // 2011-01-01 00:00:00
  AribDateTime now{};
  // The start time is built from the clock's own reading. Adding 10 to the minute needs no carry
  // because the manual clock begins on the hour.
  Corv_Base_GetSystemTime(&now);
  const SlimDtvEventId id{4, 0x4010, 0x0101, 0x2222};
  const uint8_t duration[3] = {0x00, 0x30, 0x00};  // 30 minutes
  uint8_t start[5];
  // The event starts 10 minutes from now.
  ctrlfake::ToMjd(now.year, now.month, now.day, now.hour, now.min + 10, 0, start);
  hostfake::SetEitEvent(id, start, duration);
  EXPECT_EQ(0, dtvControl_IsBeingBroadcastPeer(&id));  // before its start
  clock->AdvanceMs(10 * 60 * 1000);
  EXPECT_EQ(1, dtvControl_IsBeingBroadcastPeer(&id));  // at its start
  clock->AdvanceMs(30 * 60 * 1000);
  // The end counts as on air: the event runs from 00:10 to 00:40, so 00:40 still gives 1 and 00:41
  // gives 0.
  EXPECT_EQ(1, dtvControl_IsBeingBroadcastPeer(&id));  // at its end
  clock->AdvanceMs(60 * 1000);
  EXPECT_EQ(0, dtvControl_IsBeingBroadcastPeer(&id));  // after it
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvControl_IsBeingBroadcastPeer(nullptr));
  // Only the event id differs from the one that was set. An event that cannot be found gives -1,
  // apart from the 0 of a known event that is not on air.
  const SlimDtvEventId other{4, 0x4010, 0x0101, 0x2223};
  EXPECT_EQ(-1, dtvControl_IsBeingBroadcastPeer(&other));
}

}  // namespace
