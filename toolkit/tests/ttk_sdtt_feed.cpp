/*
 * Plays hand-built SDTT sections through a simulated board into the SI and base libraries and
 * hands the test the length of the resulting analysis. Section packs a Table into the bytes of one
 * section, with Schedule supplying its timing entries. Deliver restarts the filter, injects the
 * sections and triggers the arrival itself; the base library answers through the Toolkit callback,
 * which leaves the event in file-level variables for Deliver to read. Those variables, the
 * callback and the hooks are shared by the whole program, so use one Feed at a time.
 */
#include "ttk_sdtt_feed.h"

#include <gtest/gtest.h>

#include "board.h"  // the tablefeed test board
#include "corv_base.h"
#include "corv_si.h"

namespace ttksdtt {
namespace {

constexpr int32_t kPhysical = 21;
constexpr uint16_t kPid = 0x0023;

int32_t PhysicalChan() { return kPhysical; }
uint16_t NoService() { return 0; }
uint32_t Terrestrial() { return 3; }
uint16_t NoTsid() { return 0; }

// The base library's SDTT event, as the toolkit's callback would see it.
SdttNotifyInfo g_notified;
int g_events = 0;
int32_t Toolkit(uint32_t event, void* data) {
  if (event == TV_ARIB_NOTIFY_SDTT_INDEX && data) {
    // The event's data is a pointer to a pointer; the struct is copied so Deliver can read it
    // after the callback has returned.
    g_notified = **static_cast<SdttNotifyInfo**>(data);
    g_events++;
  }
  return 0;
}

// Appends the low bytes of v, highest first: Put(b, 0x123, 2) appends 0x01, 0x23.
void Put(Bytes& b, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; i--) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Takes two decimal digits at most, so v must lie in 0 to 99: 45 becomes 0x45.
uint8_t ToBcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

}  // namespace

struct Feed::Impl {
  tftest::Board board;
};

Feed::Feed() : impl_(new Impl) {
  EXPECT_EQ(impl_->board.Init(), TABLEFEED_OK);
  AribSelectionHooks hooks = {};
  hooks.GetPhysicalChan = PhysicalChan;
  hooks.GetServiceId = NoService;
  hooks.GetOrginalNetwork = Terrestrial;
  hooks.GetBsCsTsid = NoTsid;
  Corv_Base_SetSelectionHooks(&hooks);
  Corv_Arib_BaseRegistercallback(Toolkit);
  Corv_Si_Arib_Init();
}

Feed::~Feed() {
  // The libraries stop in this body, while the board in impl_ still exists; it is destroyed
  // afterwards.
  Corv_Base_SdttStop();
  Corv_Si_Arib_Exit();
  Corv_Arib_BaseRegistercallback(nullptr);
  Corv_Base_SetSelectionHooks(nullptr);
}

uint32_t Feed::Deliver(const std::vector<Bytes>& sections) {
  Corv_Base_SdttStop();
  EXPECT_EQ(Corv_Base_SdttStart(kPid, 0xFF, 0xFF), 1);
  for (const Bytes& s : sections) {
    impl_->board.model().InjectSection(kPid, s.data(), s.size());
    EXPECT_TRUE(impl_->board.Settle());
  }
  // The table queue is served in order: once this flush is done, every section went through.
  EXPECT_EQ(Corv_Si_Arib_FlushSectionData(0, SI_BAD_TABLE), SI_OK);
  // The arrival, as the SI library's callback thread reports it (here on the test's thread): the
  // base library raises its SDTT event with the length the analysis needs.
  g_events = 0;
  Si_Arib_NotifySdttUpdate(SI_SDTT, kPid);
  EXPECT_EQ(1, g_events);
  if (g_events != 1 || g_notified.result != 0 || g_notified.length <= 0) return 0;
  return static_cast<uint32_t>(g_notified.length);
}

Bytes Section(const Table& t) {
  Bytes body;
  Put(body, t.ts_id, 2);
  Put(body, t.original_network_id, 2);
  Put(body, t.service_id, 2);
  body.push_back(static_cast<uint8_t>(t.contents.size()));
  for (const Content& c : t.contents) {
    Bytes descriptors;
    for (const Dld& d : c.dlds) {
      Bytes b;
      b.push_back(0x10);  // module info
      Put(b, 0, 4);       // component size
      Put(b, d.download_id, 4);
      Put(b, d.time_out, 4);
      Put(b, 3, 3);  // leak rate, reserved
      b.push_back(d.component_tag);
      Put(b, d.modules.size(), 2);
      for (const Module& m : d.modules) {
        Put(b, m.id, 2);
        Put(b, m.size, 4);
        b.push_back(static_cast<uint8_t>(m.info.size()));
        b.insert(b.end(), m.info.begin(), m.info.end());
      }
      b.push_back(0);  // private data
      descriptors.push_back(0xC9);
      // The length is one byte, so b must stay within 255: 20 fixed bytes and 7 per module without
      // info leave room for 33 modules.
      descriptors.push_back(static_cast<uint8_t>(b.size()));
      descriptors.insert(descriptors.end(), b.begin(), b.end());
    }
    const size_t content_length = c.schedules.size() + descriptors.size();
    // Group takes 4 bits and each version 12: group 1, target 0x123 and new version 2 give 0x11,
    // 0x23, 0x00, 0x24.
    body.push_back(static_cast<uint8_t>((c.group << 4) | (c.target_version >> 8)));
    body.push_back(static_cast<uint8_t>(c.target_version));
    body.push_back(static_cast<uint8_t>(c.new_version >> 4));
    body.push_back(static_cast<uint8_t>(((c.new_version & 0x0F) << 4) | (1 << 2)));
    Put(body, (content_length << 4) | 0x0F, 2);
    Put(body, (c.schedules.size() << 4) | (c.timeshift & 0x0F), 2);
    body.insert(body.end(), c.schedules.begin(), c.schedules.end());
    body.insert(body.end(), descriptors.begin(), descriptors.end());
  }
  return tvtest::LongSection(0xC3, static_cast<uint16_t>(t.maker << 8 | t.model), 0, 0, 0, body);
}

Bytes Schedule(int year, int month, int day, int hour, int minute, int second, uint32_t duration) {
  // Modified Julian Date of a Gregorian date.
  const int l = month <= 2 ? 1 : 0;
  // January and February count as months 13 and 14 of the year before. 2026-12-16 gives 14956 + 16
  // + 46021 + 397 = 61390.
  const int mjd = 14956 + day + static_cast<int>((year - 1900 - l) * 365.25) + static_cast<int>((month + 1 + l * 12) * 30.6001);
  Bytes b;
  Put(b, static_cast<uint32_t>(mjd), 2);
  b.push_back(ToBcd(hour));
  b.push_back(ToBcd(minute));
  b.push_back(ToBcd(second));
  b.push_back(ToBcd(static_cast<int>(duration / 3600)));
  b.push_back(ToBcd(static_cast<int>(duration / 60 % 60)));
  b.push_back(ToBcd(static_cast<int>(duration % 60)));
  return b;
}

}  // namespace ttksdtt
