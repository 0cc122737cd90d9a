// Remote keys into the browser: press, repeat and release, the key map and its loading, the data
// button, the used-key list and the key path; and the OSD event queue.
#include <gtest/gtest.h>

#include <vector>

#include "ctrl_fakes.h"
#include "dbhost_internal.h"
#include "host_fakes.h"

namespace {

struct Key {
  int32_t type;
  int32_t code;
  bool operator==(const Key& o) const { return type == o.type && code == o.code; }
};
std::ostream& operator<<(std::ostream& os, const Key& k) { return os << "{" << k.type << ", 0x" << std::hex << k.code << std::dec << "}"; }

std::vector<Key> Sent() {
  std::vector<Key> out;
  SlimDtvEvent e;
  while (EQ_PopEventFromBMLEventQueue(&e, 0)) out.push_back({e.fBody[0], e.fBody[1]});
  return out;
}

// The default map with some entries replaced.
std::vector<uint32_t> Map(std::initializer_list<std::pair<int, uint32_t>> changes) {
  std::vector<uint32_t> codes = {18, 19, 20, 21, 31, 33, 34, 35, 36, 37, 38, 39, 40, 41,
                                 65, 32, 43, 23, 27, 52, 29, 24, 25, 26, 50, 58, 59, 1};
  for (const auto& c : changes) codes[c.first] = c.second;
  return codes;
}

class Keys : public testing::Test {
 protected:
  void SetUp() override {
    hostfake::Reset();
    ctrlfake::Reset();
    Peer_SetModuleHooks(nullptr);
    BMLEM_Initialize();
    Corv_BML_ResetRemoteKeys();
    RCS_SetRmtCtlEventSwitchPath(1);
    dtvEvent_SetUsedKeyListPeer(0xF);
    EQ_InitOSDEventQueue();
  }
  void TearDown() override {
    Corv_BML_ResetRemoteKeys();
    RCS_SetRmtCtlEventSwitchPath(0);
    dtvEvent_SetUsedKeyListPeer(0);
    BMLEM_Initialize();
    EQ_InitOSDEventQueue();
  }
};

TEST_F(Keys, PressRepeatAndReleaseSendOneDownAndOneUp) {
  EXPECT_EQ(0, Corv_BML_RemoteKey_Input(31));
  EXPECT_EQ(0, Corv_BML_RemoteKey_Input(31));  // auto-repeat
  EXPECT_EQ(0, Corv_BML_RemoteKey_Input(31));
  EXPECT_EQ(0, Corv_BML_RemoteKey_Input(1));   // release
  EXPECT_EQ((std::vector<Key>{{401, 0x10030}, {402, 0x10030}}), Sent());
  // After the release the same key is a new press.
  EXPECT_EQ(0, Corv_BML_RemoteKey_Input(31));
  EXPECT_EQ((std::vector<Key>{{401, 0x10030}}), Sent());
}

TEST_F(Keys, AThenBWithoutReleaseSendsBothPressesAndOnlyBsRelease) {
  EXPECT_EQ(0, Corv_BML_RemoteKey_Input(18));
  EXPECT_EQ(0, Corv_BML_RemoteKey_Input(21));
  EXPECT_EQ(0, Corv_BML_RemoteKey_Input(1));
  EXPECT_EQ((std::vector<Key>{{401, 0x1001C}, {401, 0x1001F}, {402, 0x1001F}}), Sent());
}

TEST_F(Keys, ReleaseWithNothingPressedIsTakenAndSendsNothing) {
  EXPECT_EQ(0, Corv_BML_RemoteKey_Input(1));
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Keys, OnlyTheLowSixteenBitsCount) {
  EXPECT_EQ(0, Corv_BML_RemoteKey_Input(0x50000 | 33));
  EXPECT_EQ((std::vector<Key>{{401, 0x10031}}), Sent());
}

TEST_F(Keys, KeysOutsideTheMapTheUsedListOrTheBrowserPathStayWithTheApplication) {
  EXPECT_EQ(1, Corv_BML_RemoteKey_Input(99));  // not in the map
  dtvEvent_SetUsedKeyListPeer(0x1);            // numbers (group 4) not used
  EXPECT_EQ(1, Corv_BML_RemoteKey_Input(31));
  EXPECT_EQ(0, Corv_BML_RemoteKey_Input(18));  // a cursor key is
  dtvEvent_SetUsedKeyListPeer(0xF);
  RCS_SetRmtCtlEventSwitchPath(0);             // keys go to the OSD
  EXPECT_EQ(1, Corv_BML_RemoteKey_Input(19));
  EXPECT_EQ(1, Corv_BML_RemoteKey_Input(1));
  EXPECT_EQ((std::vector<Key>{{401, 0x1001C}}), Sent());
}

TEST_F(Keys, ACodeGivenForTwoEntriesMapsToTheFirst) {
  const std::vector<uint32_t> codes = Map({{4, 45}, {14, 45}});
  ASSERT_EQ(0, Corv_BML_SetRemoteKeyMap(codes.data()));
  EXPECT_EQ(0x10030u, pvRCM_getKeyValueOfBmlDefine(45));
  EXPECT_EQ(0, Corv_BML_RemoteKey_Input(45));
  EXPECT_EQ(0, Corv_BML_RemoteKey_Input(45));  // the second is a repeat of the same key
  EXPECT_EQ((std::vector<Key>{{401, 0x10030}}), Sent());
  EXPECT_EQ(-1, Corv_BML_SetRemoteKeyMap(nullptr));
}

TEST_F(Keys, DataButtonIsGatedByAvailabilityAndFollowsTheLoadedMap) {
  ctrlfake::Answers().bml_available = 0;
  EXPECT_EQ(1, Corv_BML_RemoteKey_Input(52));
  uint32_t code = 0;
  EXPECT_EQ(0, ozmo_event_pop_head(&code));  // nothing queued
  ctrlfake::Answers().bml_available = 1;
  EXPECT_EQ(0, Corv_BML_RemoteKey_Input(52));
  ASSERT_EQ(1, ozmo_event_pop_head(&code));
  EXPECT_EQ(52u, code);

  // Entry 19 (browser key 0x10064) given 64: 64 is the data button, 52 an ordinary unknown code.
  const std::vector<uint32_t> codes = Map({{19, 64}});
  ASSERT_EQ(0, Corv_BML_SetRemoteKeyMap(codes.data()));
  EXPECT_EQ(1, Corv_BML_RemoteKey_Input(52));
  EXPECT_EQ(0, ozmo_event_pop_head(&code));
  EXPECT_EQ(0, Corv_BML_RemoteKey_Input(64));
  ASSERT_EQ(1, ozmo_event_pop_head(&code));
  EXPECT_EQ(64u, code);
  EXPECT_TRUE(Sent().empty());  // the data button is no key event
}

TEST_F(Keys, ALoadedReleaseCodeReleasesAndAMapLoadKeepsThePressedKey) {
  EXPECT_EQ(0, Corv_BML_RemoteKey_Input(20));
  const std::vector<uint32_t> codes = Map({{27, 200}});
  ASSERT_EQ(0, Corv_BML_SetRemoteKeyMap(codes.data()));
  EXPECT_EQ(1, Corv_BML_RemoteKey_Input(1));  // 1 is no longer the release code, nor a key
  EXPECT_EQ(0, Corv_BML_RemoteKey_Input(200));
  EXPECT_EQ((std::vector<Key>{{401, 0x1001E}, {402, 0x1001E}}), Sent());
}

TEST_F(Keys, OsdQueueHolds256EventsInOrderAndThe257thIsDropped) {
  for (uint32_t i = 0; i < OZMO_EVENT_SLOTS; i++) ASSERT_EQ(i, ozmo_event_push_tail(1000 + i));
  EXPECT_EQ(static_cast<uint32_t>(OZMO_EVENT_SLOTS), ozmo_event_push_tail(7));
  uint32_t code = 0;
  ASSERT_EQ(1, ozmo_event_pop_head(&code));
  EXPECT_EQ(1000u, code);
  EXPECT_EQ(0u, ozmo_event_push_tail(2000));  // the freed slot is taken again
  for (uint32_t i = 1; i < OZMO_EVENT_SLOTS; i++) {
    ASSERT_EQ(1, ozmo_event_pop_head(&code));
    EXPECT_EQ(1000 + i, code);
  }
  ASSERT_EQ(1, ozmo_event_pop_head(&code));
  EXPECT_EQ(2000u, code);
  EXPECT_EQ(0, ozmo_event_pop_head(&code));
  EXPECT_LT(pvRCM_pushKeyEventToOSDEventQueue(0xABCD1234), static_cast<uint32_t>(OZMO_EVENT_SLOTS));
  ASSERT_EQ(1, ozmo_event_pop_head(&code));
  EXPECT_EQ(0x1234u, code);  // the low 16 bits are queued
}

}  // namespace
