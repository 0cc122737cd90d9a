// The guide's grid services over a page store made by the test: row headings (names through the
// real text conversion, checked with iconv against the generator's encoding of the text), logos,
// grid cells with their flags, tuning from the guide and the network type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "APP_epg_grid.h"
#include "arib_text.h"
#include "corv_aribsat.h"
#include "epg_page_fixture.h"
#include "iconv_text.h"
#include "toolkit_double.h"

// ---- what the grid calls of the channel service, the logo service and the basic information,
// recorded and answered from the script below.
namespace {
// The calls field logs the stubs' calls as texts in the order they came; the other fields are the
// answers the stubs hand back. SetUp replaces the whole script, so neither log nor answers carry
// over between tests.
struct GridScript {
  std::vector<std::string> calls;
  int remote_key = 0;
  int logo_result = 0;
  int logo_height = 0, logo_width = 0;
  uint8_t booked = 0, empty = 0;
};
GridScript g_grid;
}  // namespace

extern "C" {
int APP_Chan_GetChanRCByServiceID(int network, uint32_t serviceId) {
  g_grid.calls.push_back("APP_Chan_GetChanRCByServiceID(" + std::to_string(network) + ", " + std::to_string(serviceId) + ")");
  return g_grid.remote_key;
}
int APP_Chan_ThreeNumberTune(int number) {
  g_grid.calls.push_back("APP_Chan_ThreeNumberTune(" + std::to_string(number) + ")");
  return 0;
}
int APP_Chan_TuneChan(int window, TTK_ChanStruct* channel) {
  // A null channel is logged as 0 instead of being read.
  g_grid.calls.push_back("APP_Chan_TuneChan(" + std::to_string(window) + ", " +
                         std::to_string(channel ? channel->ProgIndex : 0) + ")");
  return 0;
}
int APP_Logo_GetImageInfo(int source, int service_id, uint8_t* image, int* height, int* width, uint8_t* palette,
                          int logo_type) {
  g_grid.calls.push_back("APP_Logo_GetImageInfo(" + std::to_string(source) + ", " + std::to_string(service_id) + ", " +
                         std::to_string(logo_type) + ")");
  // Something in the buffers either way: a failed request may leave them written.
  std::memset(image, 0x5A, 4096);
  std::memset(palette, 0xA5, 1024);
  *height = g_grid.logo_height;
  *width = g_grid.logo_width;
  return g_grid.logo_result;
}
void ap_epg_get_eventinfo_byidx(int row, int index, EPG_EventBInfo* out) {
  g_grid.calls.push_back("ap_epg_get_eventinfo_byidx(" + std::to_string(row) + ", " + std::to_string(index) + ")");
  // Just these two flags are written; the rest of the record stays as the caller passed it.
  out->is_booked = g_grid.booked;
  out->is_empty = g_grid.empty;
}
}  // extern "C"

namespace {

using epgtest::SidOf;

std::vector<uint8_t> Arib(const std::string& utf8) {
  std::vector<uint8_t> bytes;
  std::string error;
  // A failed encoding is reported but does not stop the test, since ASSERT can't be used in a
  // function that returns a value.
  EXPECT_TRUE(tsgen::EncodeAribText(utf8, &bytes, &error)) << error;
  return bytes;
}

std::u32string Utf32(const std::string& utf8) { return apptest::Decode(utf8, "UTF-8"); }

class GridTest : public epgtest::PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    ttkdouble::Reset();
    g_grid = GridScript();
  }
  // Writes a BS page straight into the store, without loading: service ids are 101, 141, 181 and
  // so on, the page starts at the first, and at most 6 of the services become rows.
  void Bs(int services) {
    pageEPG.network_type = 1;
    pageEPG.total_bscs_service_num = services;
    for (int i = 0; i < services; i++) {
      AribSatService& s = pageEPG.bscs_service_list[i];
      s.serviceid = static_cast<uint16_t>(101 + i * 40);
      // The SDT flag is left out on purpose: without it a name counts as made by the set, and a
      // test adds the flag where it wants a broadcast name.
      s.valid = ARIB_SAT_FROM_PAT | ARIB_SAT_FROM_NIT;
    }
    pageEPG.start_serviceIdx = 0;
    pageEPG.start_servcie = 101;
    pageEPG.service_num = services < 6 ? services : 6;
    pageEPG.is_ready = 1;
  }
};

TEST_F(GridTest, ATerrestrialHeadingHasTheConvertedNameTheNumberAndTheKey) {
  MakePage(3, 0, 3);
  const std::string text = "テスト総合１";
  const std::vector<uint8_t> name = Arib(text);
  ServiceListInfo& s = pageEPG.air_service_list[1];
  // Guards the copy below, which would otherwise write past the name field if the encoded text
  // were too long.
  ASSERT_LE(name.size(), sizeof s.service_name);
  std::memcpy(s.service_name, name.data(), name.size());
  s.servicenamelen = static_cast<uint8_t>(name.size());
  // Only list entry 1 gets a three-digit number, so entry 2 can show what a heading holds without
  // one.
  ttkdouble::AddAir(11, SidOf(1));
  g_grid.remote_key = 3;
  EPG_SerInfo info;
  ASSERT_EQ(0, EPG_GetSerInfoByIndex(1, &info));
  EXPECT_EQ(uint32_t(SidOf(1)), info.service_id);
  EXPECT_EQ(11u, info.three_digit_num);
  EXPECT_EQ(3u, info.remote_key);
  EXPECT_EQ(1, info.name_kind);
  const std::string euc(reinterpret_cast<const char*>(info.service_name), info.service_name_len);
  EXPECT_EQ(Utf32(text), apptest::Decode(euc, "EUC-JP"));
  // The name must end in a zero byte as well as carry its length, because callers may read it
  // either way.
  EXPECT_EQ(0, info.service_name[info.service_name_len]);
  // No number in the toolkit's tables: 0.
  ASSERT_EQ(0, EPG_GetSerInfoByIndex(2, &info));
  EXPECT_EQ(0u, info.three_digit_num);
  EXPECT_EQ(g_grid.calls[0], "APP_Chan_GetChanRCByServiceID(0, " + std::to_string(SidOf(1)) + ")");
}

TEST_F(GridTest, ANameMadeByTheSetIsCopiedAsItIsAndABroadcastOneConverted) {
  Bs(2);
  AribSatService& made = pageEPG.bscs_service_list[0];
  const char kMade[] = "BS 101ch";
  std::memcpy(made.servicename, kMade, sizeof kMade - 1);
  made.servicenamelen = sizeof kMade - 1;
  AribSatService& broadcast = pageEPG.bscs_service_list[1];
  const std::vector<uint8_t> name = Arib("ＢＳテスト");
  std::memcpy(broadcast.servicename, name.data(), name.size());
  broadcast.servicenamelen = static_cast<uint8_t>(name.size());
  // This flag alone turns the second service's name into a broadcast one that goes through the
  // text conversion, giving name_kind 1 instead of 2.
  broadcast.valid |= ARIB_SAT_FROM_SDT;
  EPG_SerInfo info;
  ASSERT_EQ(0, EPG_GetSerInfoByIndex(0, &info));
  EXPECT_EQ(2, info.name_kind);
  // Reads up to the first zero byte, so this also fails if the copied name is not terminated.
  EXPECT_EQ(std::string(kMade), std::string(reinterpret_cast<const char*>(info.service_name)));
  EXPECT_EQ(sizeof kMade - 1, info.service_name_len);
  EXPECT_EQ(101u, info.service_id);
  EXPECT_EQ(101u, info.three_digit_num);
  ASSERT_EQ(0, EPG_GetSerInfoByIndex(1, &info));
  EXPECT_EQ(1, info.name_kind);
  EXPECT_EQ(Utf32("ＢＳテスト"), apptest::Decode(std::string(reinterpret_cast<const char*>(info.service_name),
                                                             info.service_name_len), "EUC-JP"));
  // A converted name longer than the heading holds ends on a whole character within 29 bytes.
  const std::vector<uint8_t> longer = Arib("ABCDEFGHIJKLMNOPQR");  // 18 characters, 36 bytes in EUC-JP
  ASSERT_LE(longer.size(), sizeof broadcast.servicename);
  std::memcpy(broadcast.servicename, longer.data(), longer.size());
  broadcast.servicenamelen = static_cast<uint8_t>(longer.size());
  ASSERT_EQ(0, EPG_GetSerInfoByIndex(1, &info));
  // Each letter takes 2 bytes, so 29 bytes hold 14 whole letters, A to N, in 28 bytes; a 29th byte
  // would be half a character.
  EXPECT_EQ(28, info.service_name_len);
  EXPECT_EQ(Utf32("ＡＢＣＤＥＦＧＨＩＪＫＬＭＮ"),
            apptest::Decode(std::string(reinterpret_cast<const char*>(info.service_name), info.service_name_len), "EUC-JP"));
}

TEST_F(GridTest, TheLogoFieldsHoldTheLogoOrAreZero) {
  MakePage(2, 0, 2);
  ttkdouble::S().source = 113;
  g_grid.logo_result = 1;
  g_grid.logo_height = 36;
  g_grid.logo_width = 64;
  EPG_SerInfo info;
  ASSERT_EQ(0, EPG_GetSerInfoByIndex(0, &info));
  EXPECT_EQ(36u, info.logo_height);
  EXPECT_EQ(64u, info.logo_width);
  // 0x5A is the pattern the logo stub writes, so finding it here shows that the image reached the
  // heading.
  EXPECT_EQ(0x5A, info.logo_data[100]);
  EXPECT_EQ(g_grid.calls.back(), "APP_Logo_GetImageInfo(113, " + std::to_string(SidOf(0)) + ", 2)");
  // The stub still fills both buffers and reports 36 by 64 when its result is 0. The zeros
  // expected below therefore prove that the heading is cleared after a failed request, not merely
  // left alone.
  g_grid.logo_result = 0;
  ASSERT_EQ(0, EPG_GetSerInfoByIndex(0, &info));
  EXPECT_EQ(0u, info.logo_height);
  EXPECT_EQ(0u, info.logo_width);
  for (uint8_t b : info.logo_data) ASSERT_EQ(0, b);
  for (uint8_t b : info.logo_palette) ASSERT_EQ(0, b);
}

TEST_F(GridTest, HeadingsOutsideTheListFail) {
  MakePage(2, 0, 2);
  EPG_SerInfo info;
  // Valid indexes are 0 and 1 in a list of two, so 2 is the first one past the end.
  EXPECT_EQ(-1, EPG_GetSerInfoByIndex(2, &info));
  EXPECT_EQ(-1, EPG_GetSerInfoByIndex(-1, &info));
  EXPECT_EQ(-1, EPG_GetSerInfoByIndex(0, nullptr));
  pageEPG.is_ready = 0;
  EXPECT_EQ(-1, EPG_GetSerInfoByIndex(0, &info));
}

TEST_F(GridTest, ACellIsTheShownEventWithItsFlagsAndThePastEndGivesMinusTwo) {
  MakePage(3, 1, 2);  // rows: list 1 and 2
  // The page starts at list entry 1, so list entry 2 is on row 1. The grid call takes the list
  // index, while the stored arrays are addressed by row.
  const int row = ap_epg_get_idxofpage_by_idxofList(2);
  ASSERT_EQ(1, row);
  pageEPG.event_num[row] = 5;
  for (int i = 0; i < 5; i++) pageEPG.events[row][i].event_id = static_cast<uint16_t>(0x100 + i);
  // The window covers stored events 1 to 3 of the five, so shown index 0 is event 0x101 and shown
  // index 2 is 1 + 2 = 3, event 0x103.
  pageEPG.shown_start_idx[row] = 1;
  pageEPG.shown_event_num[row] = 3;
  g_grid.booked = 1;
  g_grid.empty = 0;
  APEvt event;
  int booked = -1, empty = -1;
  ASSERT_EQ(0, EPG_Get_APEvt_BysIdxAndeIdx(2, 2, &event, &booked, &empty));
  EXPECT_EQ(0x103, event.event_id);
  EXPECT_EQ(1, booked);
  EXPECT_EQ(0, empty);
  EXPECT_EQ(g_grid.calls.back(), "ap_epg_get_eventinfo_byidx(1, 3)");
  // Both flag pointers may be null when the caller wants just the event.
  EXPECT_EQ(0, EPG_Get_APEvt_BysIdxAndeIdx(2, 0, &event, nullptr, nullptr));
  EXPECT_EQ(0x101, event.event_id);
  // An index past the shown window gives -2, whereas a negative index or a service without a row
  // gives -1. Service 0 is in the list but lies before the page's first row, so it fails like 3,
  // which is past the list.
  struct Case {
    int service, shown;
    int result;
  } cases[] = {{2, 3, -2}, {2, 4, -2}, {2, -1, -1}, {0, 0, -1}, {3, 0, -1}, {-1, 0, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(c.result, EPG_Get_APEvt_BysIdxAndeIdx(c.service, c.shown, &event, &booked, &empty))
        << c.service << " " << c.shown;
  EXPECT_EQ(-1, EPG_Get_APEvt_BysIdxAndeIdx(2, 0, nullptr, &booked, &empty));
  // A shown window that lies past the stored events is not read.
  pageEPG.shown_event_num[row] = 10;
  // Index 6 is inside the claimed window of 10 but maps to stored event 1 + 6 = 7, and the row has
  // 5. The result is -1, not the -2 of an index past the window.
  EXPECT_EQ(-1, EPG_Get_APEvt_BysIdxAndeIdx(2, 6, &event, &booked, &empty));
}

TEST_F(GridTest, TuningFromTheGuide) {
  Bs(1);
  // On BS the service id is itself the three-digit number, and it is passed on without a look in
  // the list: the page holds 101 only, yet 141 is tuned.
  EXPECT_EQ(0, APP_EPG_TuneServiceByID(141));
  EXPECT_EQ(g_grid.calls, std::vector<std::string>{"APP_Chan_ThreeNumberTune(141)"});
  g_grid.calls.clear();
  MakePage(2, 0, 2);
  // A terrestrial id is not a channel number, so the channel is looked up by service id and tuned
  // as a record, in window 0.
  const TTK_ChanStruct chan = ttkdouble::AddAir(12, SidOf(1));
  EXPECT_EQ(0, APP_EPG_TuneServiceByID(SidOf(1)));
  EXPECT_EQ(g_grid.calls, std::vector<std::string>{"APP_Chan_TuneChan(0, " + std::to_string(chan.ProgIndex) + ")"});
  g_grid.calls.clear();
  // An id that no channel has still returns 0; the empty log is what shows that nothing was tuned.
  EXPECT_EQ(0, APP_EPG_TuneServiceByID(0x7777));
  EXPECT_TRUE(g_grid.calls.empty());
}

TEST_F(GridTest, TheNetworkTypeIsTheToolkits) {
  for (uint32_t n : {0u, 1u, 2u}) {
    ttkdouble::S().network = n;
    EXPECT_EQ(int(n), APP_EPG_GetNetworkType());
  }
}

}  // namespace
