// The channel lists, the one-touch key maps, tuning by key and number, and fast switching.
#include <cstring>
#include <string>
#include <vector>

#include "channel_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fields not set stay 0. The name is one letter from the low four bits of the service id: 0x401
// gives 'A' + 1, a 'B'.
ServiceListInfo AirRecord(uint16_t service_id, uint16_t three_digit, uint8_t rate_type = 0, uint16_t type = 1) {
  ServiceListInfo r{};
  r.service_id = service_id;
  r.chan_3digit_num = three_digit;
  r.rate_type = rate_type;
  r.service_type = type;
  r.servicenamelen = 1;
  r.service_name[0] = static_cast<uint8_t>('A' + (service_id & 15));
  return r;
}

// Holds the buffers APP_Chan_GetAll fills. count_ starts at -1, so a count of 0 can only come from
// the call, not from an untouched variable.
class ChanLists : public ChannelTest {
 protected:
  TTK_ChanStruct channels_[APP_CHAN_LIST_SIZE] = {};
  uint32_t numbers_[APP_CHAN_LIST_SIZE] = {};
  int count_ = -1;
};

TEST_F(ChanLists, RemovedTerrestrialRecordsLeaveNoGapAndEveryRowMatchesItsChannel) {
  // The table gets the low byte of the service id as number, 0x408 giving 8, while the list below
  // says 21. A record can therefore not find its channel by number; the service id has to match.
  for (uint16_t sid : {0x400, 0x401, 0x408, 0x410, 0x418}) ttkdouble::AddAir(static_cast<uint16_t>(sid & 0xff), sid);
  ttkdouble::S().service_list = {
      AirRecord(0x400, 11),
      AirRecord(0x401, 12, 1),  // two rate_type 1 records in a row
      AirRecord(0x402, 13, 1),
      AirRecord(0x408, 21),
      AirRecord(0x409, 22, 0, 5),   // a service type not listed
      AirRecord(0x40a, 1000),       // a number out of range
      AirRecord(0x40b, 23),         // not in the channel table
      AirRecord(0x410, 31),
      AirRecord(0x418, 41, 0, 192),
  };
  ASSERT_EQ(APP_Chan_GetAll(TV_AIR_DIGITAL, channels_, numbers_, &count_, 0), 0);
  // Nine records less five: 0x401 and 0x402 for their rate_type, 0x409 for its type, 0x40a for its
  // number and 0x40b for its missing channel. Two dropped records side by side matter, as a loop
  // that moves the rows up and then steps on would skip the second.
  ASSERT_EQ(count_, 4);
  const uint16_t want[] = {0x400, 0x408, 0x410, 0x418};
  for (int i = 0; i < count_; ++i) {
    // The global row, the number and the channel at one index must describe the same service; for
    // this list the number is the service id, not the three-digit number.
    EXPECT_EQ(AirServiceList[i].service_id, want[i]) << i;
    EXPECT_EQ(numbers_[i], want[i]) << i;
    uint16_t sid = 0;
    ASSERT_EQ(Corv_Ttk_Get_ServiceID(&channels_[i], &sid), 0u);
    EXPECT_EQ(sid, AirServiceList[i].service_id) << i;
  }
  EXPECT_EQ(AirServiceList[count_].service_id, 0);
}

TEST_F(ChanLists, AnEmptyTerrestrialListGivesNone) {
  ASSERT_EQ(APP_Chan_GetAll(TV_AIR_DIGITAL, channels_, numbers_, &count_, 0), 0);
  EXPECT_EQ(count_, 0);
  // Type 6 has no list and fails, whereas an empty list is a success with count 0.
  EXPECT_EQ(APP_Chan_GetAll(6, channels_, numbers_, &count_, 0), -1);
}

TEST_F(ChanLists, BsListsTelevisionThenDataThenAudio) {
  // Added as 200, 103, 101 and expected as 101, 200, 103: the service types 1, 192 and 2 decide
  // the order, neither the number nor the order of adding.
  ttkdouble::AddSat(TV_BS_DIGITAL, 200, 192);
  ttkdouble::AddSat(TV_BS_DIGITAL, 103, 2);
  ttkdouble::AddSat(TV_BS_DIGITAL, 101, 1);
  ASSERT_EQ(APP_Chan_GetAll(TV_BS_DIGITAL, channels_, numbers_, &count_, 0), 0);
  ASSERT_EQ(count_, 3);
  EXPECT_THAT(std::vector<uint32_t>(numbers_, numbers_ + 3), ElementsAre(101u, 200u, 103u));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(channels_[i].chan_3digit_num, CSBSserviceList[i].serviceid);
}

// A satellite service the channel table does not know is not listed, and the rows behind it move
// up: no row of an earlier list stays beside a channel it does not describe.
TEST_F(ChanLists, ASatelliteServiceWithoutChannelIsDropped) {
  ttkdouble::AddSat(TV_BS_DIGITAL, 101, 1);
  ttkdouble::AddSat(TV_BS_DIGITAL, 102, 1);
  ttkdouble::AddSat(TV_BS_DIGITAL, 103, 1);
  ASSERT_EQ(APP_Chan_GetAll(TV_BS_DIGITAL, channels_, numbers_, &count_, 0), 0);
  ASSERT_EQ(count_, 3);
  // The database still lists 102, but the table entry's number changed: the lookup fails.
  ttkdouble::S().bs[1].chan.chan_3digit_num = 999;
  ASSERT_EQ(APP_Chan_GetAll(TV_BS_DIGITAL, channels_, numbers_, &count_, 0), 0);
  ASSERT_EQ(count_, 2);
  EXPECT_EQ(CSBSserviceList[0].serviceid, 101);
  EXPECT_EQ(CSBSserviceList[1].serviceid, 103);
  EXPECT_EQ(channels_[1].chan_3digit_num, 103);
  // Row 2 held 103 after the first call and has to be cleared by the second.
  EXPECT_EQ(CSBSserviceList[2].serviceid, 0);
}

TEST_F(ChanLists, CsListsThePathOfTheFlag) {
  ttkdouble::AddSat(TV_CS_DIGITAL, 300, 1, 0);
  ttkdouble::AddSat(TV_CS_DIGITAL, 400, 1, 1);
  ttkdouble::S().cs_path = 1;
  ASSERT_EQ(APP_Chan_GetAll(TV_CS_DIGITAL, channels_, numbers_, &count_, 0), 0);
  // With the last argument 0 only the current path, here 1, is listed; with 1 both paths are, 0
  // before 1.
  EXPECT_THAT(std::vector<uint32_t>(numbers_, numbers_ + count_), ElementsAre(400u));
  ASSERT_EQ(APP_Chan_GetAll(TV_CS_DIGITAL, channels_, numbers_, &count_, 1), 0);
  EXPECT_THAT(std::vector<uint32_t>(numbers_, numbers_ + count_), ElementsAre(300u, 400u));
}

TEST_F(ChanLists, WestportLeavesItsPositionsUnskipped) {
  for (uint8_t p = 1; p <= 16; ++p) ttkdouble::AddAtv(TV_AIR_ANALOG, p, p);
  numbers_[0] = 77;
  ASSERT_EQ(APP_Chan_GetAll(TV_AIR_ANALOG, channels_, numbers_, &count_, 0), 0);
  EXPECT_EQ(count_, 16);
  EXPECT_EQ(numbers_[0], 77u);  // analog lists write no numbers
  ASSERT_EQ(APP_Chan_ATVPresetWestport(), 0);
  std::string skips;
  for (const ttkdouble::Channel& ch : ttkdouble::S().atv) skips += ch.skip ? 's' : '-';
  EXPECT_EQ(skips, "sssssssss-ss-ss-");
}

// ---------------------------------------------------------------- key maps

class ChanKeys : public ChannelTest {
 protected:
  // Points into the fake's own table, so a write here presets what the service reads and a read
  // shows what it stored. Entries are indexed by the key itself, which leaves entry 0 without a
  // key.
  uint32_t* Valid(appsvc::KeyTable t) { return appsvc::Lock().state.key_tables[t]; }
};

// Every key operation refuses keys outside 1 to 12 and leaves the tables as they were.
TEST_F(ChanKeys, KeysOutsideOneToTwelveAreRefused) {
  const TTK_ChanStruct a = ttkdouble::AddAir(11, 0x400, 1, 1);
  ttkdouble::S().current = a;
  // Filled throughout, entry 0 included: a lookup that ignored the range would return 0x400
  // instead of 0, and a stray write would show in the last loop.
  for (int t = 0; t < appsvc::kKeyTables; ++t)
    for (int k = 0; k < APP_CFG_KEYMAP_ENTRIES; ++k) Valid(static_cast<appsvc::KeyTable>(t))[k] = 0x400;
  for (int key : {0, 13, -1, 100, 0x7fffffff}) {
    for (int network : {0, 1, 2, 111}) {
      EXPECT_EQ(APP_Chan_GetChanNumberByRC(network, key), 0u) << key << " " << network;
      EXPECT_EQ(APP_Chan_SetChanRCByChanNumber(network, key, 0x999), 0) << key << " " << network;
    }
    EXPECT_EQ(APP_Chan_OneNumberTune(key), -1) << key;
  }
  EXPECT_THAT(ttkdouble::CallsTo("Corv_Ttk_Chan_TuneChannel"), IsEmpty());
  EXPECT_EQ(appsvc::CountNotify(0x20002e), 0u);
  for (int t = 0; t < appsvc::kKeyTables; ++t)
    for (int k = 0; k < APP_CFG_KEYMAP_ENTRIES; ++k) EXPECT_EQ(Valid(static_cast<appsvc::KeyTable>(t))[k], 0x400u);
}

TEST_F(ChanKeys, WritesGoToTheMapsOfTheirNetworkAndAreSaved) {
  // The path picks the CS table: 1 writes kCs2Valid and leaves kCs1Valid at 0.
  ttkdouble::S().cs_path = 1;
  EXPECT_EQ(APP_Chan_SetChanRCByChanNumber(0, 3, 0x408), 3);
  EXPECT_EQ(APP_Chan_SetChanRCByChanNumber(2, 4, 400), 4);
  EXPECT_EQ(APP_Chan_SetChanRCByChanNumber(111, 5, 33), 5);
  EXPECT_EQ(Valid(appsvc::kIsdbtKeyMap)[3], 0x408u);
  EXPECT_EQ(Valid(appsvc::kIsdbtValid)[3], 0x408u);
  EXPECT_EQ(Valid(appsvc::kCs2Valid)[4], 400u);
  EXPECT_EQ(Valid(appsvc::kCs1Valid)[4], 0u);
  // Analog differs: the key map only gets a 1, while the channel number 33 goes to the other
  // table. Terrestrial digital writes the service id to both.
  EXPECT_EQ(Valid(appsvc::kAtvKeyMap)[5], 1u);
  EXPECT_EQ(Valid(appsvc::kAtvValid)[5], 33u);
  EXPECT_EQ(APP_Chan_GetChanNumberByRC(2, 4), 400u);
  EXPECT_EQ(APP_Chan_GetChanRCByChanNumber(111, 33), 5);
  // A CS path other than 0 and 1 stores nothing but still saves.
  ttkdouble::S().cs_path = 2;
  const int saves = appsvc::Lock().state.saves;
  EXPECT_EQ(APP_Chan_SetChanRCByChanNumber(2, 6, 500), 0);
  EXPECT_EQ(appsvc::Lock().state.saves, saves + 1);
}

// An entry of 0 marks a key without channel: looking a value of 0 up (a channel without service
// id) finds no key rather than the first unassigned one.
TEST_F(ChanKeys, NoValueZeroFindsAnUnassignedKey) {
  Valid(appsvc::kBsValid)[1] = 101;
  EXPECT_EQ(APP_Chan_GetChanRCByChanNumber(1, 101), 1);
  EXPECT_EQ(APP_Chan_GetChanRCByChanNumber(1, 0), 0);
  EXPECT_EQ(APP_Chan_GetChanRCByServiceID(0, 0), 0);
}

TEST_F(ChanKeys, AnUnassignedKeyPostsAndAKeyWithoutChannelShowsE204) {
  const TTK_ChanStruct a = ttkdouble::AddAir(11, 0x400);
  ttkdouble::S().current = a;
  Valid(appsvc::kIsdbtValid)[2] = 0x999;  // no such service any more
  // Key 1 has entry 0: it posts 0x20002e and shows no message. Key 2 has an entry whose service is
  // gone: it sets the error code and shows the message, and the notification count stays at 1.
  // Neither one tunes.
  EXPECT_EQ(APP_Chan_OneNumberTune(1), -1);
  EXPECT_EQ(appsvc::CountNotify(0x20002e), 1u);
  EXPECT_THAT(appsvc::CallsTo("APP_Msg_PutMsg"), IsEmpty());
  EXPECT_EQ(APP_Chan_OneNumberTune(2), -1);
  EXPECT_EQ(appsvc::CountNotify(0x20002e), 1u);
  EXPECT_THAT(appsvc::CallsTo("APP_Msg_SetSigErrorCode"), ElementsAre("APP_Msg_SetSigErrorCode(5)"));
  EXPECT_THAT(appsvc::CallsTo("APP_Msg_PutMsg"), ElementsAre("APP_Msg_PutMsg(2)"));
  EXPECT_THAT(ttkdouble::CallsTo("Corv_Ttk_Chan_TuneChannel"), IsEmpty());
}

TEST_F(ChanKeys, AnAssignedKeyTunesItsService) {
  const TTK_ChanStruct a = ttkdouble::AddAir(11, 0x400);
  ttkdouble::AddAir(21, 0x408);
  ttkdouble::S().current = a;
  // Key 2 holds a service id, not a number: 0x408 leads to the channel with number 21, the second
  // one added and so index 2.
  Valid(appsvc::kIsdbtValid)[2] = 0x408;
  EXPECT_EQ(APP_Chan_OneNumberTune(2), 0);
  EXPECT_THAT(ttkdouble::CallsTo("Corv_Ttk_Chan_TuneChannel"), ElementsAre("Corv_Ttk_Chan_TuneChannel(0, type 4 no 21 index 2)"));
  EXPECT_EQ(APP_Chan_GetCurChanRC(), 2);
}

TEST_F(ChanKeys, AnalogKeysLookUpThePhysicalChannel) {
  ttkdouble::S().source = 111;
  const TTK_ChanStruct first = ttkdouble::AddAtv(TV_AIR_ANALOG, 4, 1);
  ttkdouble::AddAtv(TV_AIR_ANALOG, 30, 2);
  ttkdouble::S().current = first;
  // For analog the entry is the physical channel, here 30. The lookup turns it into the position,
  // 2, which ProgIndex shows.
  Valid(appsvc::kAtvValid)[2] = 30;
  EXPECT_EQ(APP_Chan_OneNumberTune(2), 0);
  EXPECT_THAT(ttkdouble::CallsTo("Corv_Ttk_Chan_GetATVByPhyNo"), ElementsAre("Corv_Ttk_Chan_GetATVByPhyNo(30, type 3)"));
  EXPECT_EQ(ttkdouble::S().current.ProgIndex, 2u);
}

TEST_F(ChanKeys, ThreeDigitNumbers) {
  const TTK_ChanStruct a = ttkdouble::AddAir(11, 0x400);
  ttkdouble::AddAir(12, 0x401);
  ttkdouble::AddAir(12, 0x402);  // two services share 12
  ttkdouble::S().current = a;
  // 13 has no service and 12 has two, so neither names one channel; each attempt fails and shows a
  // message. 31 belongs to one service and tunes.
  EXPECT_EQ(APP_Chan_ThreeNumberTune(13), -1);
  EXPECT_EQ(APP_Chan_ThreeNumberTune(12), -1);
  EXPECT_EQ(appsvc::CallsTo("APP_Msg_PutMsg").size(), 2u);
  ttkdouble::AddAir(31, 0x410);
  EXPECT_EQ(APP_Chan_ThreeNumberTune(31), 0);
  EXPECT_EQ(ttkdouble::CallsTo("Corv_Ttk_Chan_TuneChannel").size(), 1u);
  // On analog only cable channels 13 to 63, quietly.
  ttkdouble::Take();
  ttkdouble::S().source = 111;
  EXPECT_EQ(APP_Chan_ThreeNumberTune(12), -1);
  EXPECT_EQ(APP_Chan_ThreeNumberTune(64), -1);
  EXPECT_THAT(ttkdouble::CallsTo("Corv_Ttk_Chan_GetATVByPhyNo"), IsEmpty());
}

TEST_F(ChanKeys, PreviousAndNextStayAmongTheirKindOnBs) {
  const TTK_ChanStruct tv1 = ttkdouble::AddSat(TV_BS_DIGITAL, 101, 1);
  ttkdouble::AddSat(TV_BS_DIGITAL, 200, 192);
  ttkdouble::AddSat(TV_BS_DIGITAL, 103, 1);
  ttkdouble::S().source = 154;
  ttkdouble::S().current = tv1;
  TTK_ChanStruct next{};
  // Service 200 is of another kind and is skipped, so 103 is the only other candidate. The step
  // back from 101 therefore wraps round to 103 as well.
  ASSERT_EQ(APP_Chan_GetNextChan(0, &next), 0);
  EXPECT_EQ(next.chan_3digit_num, 103);
  ASSERT_EQ(APP_Chan_GetPrevChan(0, &next), 0);
  EXPECT_EQ(next.chan_3digit_num, 103);
  TTK_ChanStruct unknown{};
  // A record of type 5 with its other fields 0 matches no channel, so there is nothing to step
  // from.
  unknown.ChanType = 5;
  EXPECT_EQ(APP_Chan_GetNextChanByChan(&unknown, &next), -1);
}

// ---------------------------------------------------------------- fast switching

class ChanFastSwitch : public ChannelTest {
 protected:
  // The base has to run first, since its reset of the double would drop the channels. They carry
  // numbers 1 to 6 and service ids 0x401 to 0x406, with the first one current.
  void SetUp() override {
    ChannelTest::SetUp();
    for (uint16_t n = 1; n <= 6; ++n) ttkdouble::AddAir(n, static_cast<uint16_t>(0x400 + n));
    ttkdouble::S().current = ttkdouble::S().air[0].chan;
  }
  // What the UI does: keys go to fast switching while it answers 1, then expiries to the tune.
  void Key(uint32_t code) {
    ASSERT_EQ(APP_Chan_IsFastSwitching(), 1);
    APP_Chan_FastChanSwtich(code);
  }
  // Counts the expiries passed on, not the tunes made: an expiry that finds the window open is
  // counted too, although it only re-arms the timer. Old notifications are cleared first so that
  // none is delivered twice.
  int Deliver() {
    int tunes = 0;
    appsvc::Lock().state.notifications.clear();
    appsvc::FireDueTimers();
    for (uint32_t code : appsvc::Notifications())
      if (code == 0x200025) {
        APP_Chan_TuneFastSwitchChan();
        ++tunes;
      }
    return tunes;
  }
  std::vector<std::string> Tunes() { return ttkdouble::CallsTo("Corv_Ttk_Chan_TuneChannel"); }
};

TEST_F(ChanFastSwitch, AQuickBurstDuringASettlingTuneEndsInOneTuneToItsLastChannel) {
  TTK_ChanStruct second = ttkdouble::S().air[1].chan;
  ASSERT_EQ(APP_Chan_TuneChan(0, &second), 0);  // settling: the window is open
  clock_->AdvanceMs(200);
  APP_Chan_SetChanSwitchDelay(1);  // the tuning end arrived
  ttkdouble::Take();
  // Up from channel 2, three keys move the target to 3, 4 and 5. They come 300 ms apart, less than
  // the 1500 ms delay, so each one starts the wait again and no expiry is delivered.
  for (int i = 0; i < 3; ++i) {
    Key(0x100012);
    clock_->AdvanceMs(300);
    EXPECT_EQ(Deliver(), 0);
  }
  EXPECT_THAT(appsvc::CallsTo("InOut_Ioctl"), ElementsAre("InOut_Ioctl(368304132, null)", "InOut_Ioctl(368304132, null)",
                                                          "InOut_Ioctl(368304132, null)"));
  EXPECT_EQ(APP_Chan_HasFastSwitchTarget(), 1);
  // The last key came 300 ms ago: the tune follows 1500 ms after it, not before.
  clock_->AdvanceMs(1199);
  EXPECT_EQ(Deliver(), 0);
  EXPECT_THAT(Tunes(), IsEmpty());
  clock_->AdvanceMs(1);
  EXPECT_EQ(Deliver(), 1);
  EXPECT_THAT(Tunes(), ElementsAre("Corv_Ttk_Chan_TuneChannel(0, type 4 no 5 index 5)"));
  EXPECT_EQ(APP_Chan_HasFastSwitchTarget(), 0);
  // Nothing else follows.
  clock_->AdvanceMs(5000);
  APP_Chan_SetChanSwitchDelay(0);
  EXPECT_EQ(Deliver(), 0);
  EXPECT_EQ(Tunes().size(), 1u);
}

TEST_F(ChanFastSwitch, AnOpenWindowReArmsFiveHundredMilliseconds) {
  TTK_ChanStruct second = ttkdouble::S().air[1].chan;
  ASSERT_EQ(APP_Chan_TuneChan(0, &second), 0);  // the window stays open 10 s: no tuning end yet
  ttkdouble::Take();
  Key(0x100013);
  clock_->AdvanceMs(1500);
  // The expiry arrives, yet the window is still open, so no tune follows. The target is kept and
  // the timer is armed again, counted from now.
  EXPECT_EQ(Deliver(), 1);
  EXPECT_THAT(Tunes(), IsEmpty());
  appsvc::Timer t{};
  ASSERT_TRUE(appsvc::FindTimer("Fast Chan Switch", &t));
  EXPECT_EQ(t.period_ms, 500u);
  EXPECT_EQ(t.due_ms, clock_->MonotonicMs() + 500);
  // Closes the window, so the next expiry tunes the kept target: one step down from channel 2,
  // which is 1.
  APP_Chan_SetChanSwitchDelay(0);
  clock_->AdvanceMs(500);
  EXPECT_EQ(Deliver(), 1);
  EXPECT_THAT(Tunes(), ElementsAre("Corv_Ttk_Chan_TuneChannel(0, type 4 no 1 index 1)"));
}

// An expiry with no target left (the tune already happened) tunes nothing: a cleared record would
// be a cable channel and switch the set to analog.
TEST_F(ChanFastSwitch, AnExpiryWithoutTargetTunesNothing) {
  EXPECT_EQ(APP_Chan_TuneFastSwitchChan(), 0);
  EXPECT_THAT(Tunes(), IsEmpty());
  EXPECT_THAT(ttkdouble::CallsTo("Corv_Ttk_Input_SetSrcByID"), IsEmpty());
}

TEST_F(ChanFastSwitch, AStepThatFindsNoChannelChangesNothing) {
  TTK_ChanStruct second = ttkdouble::S().air[1].chan;
  ASSERT_EQ(APP_Chan_TuneChan(0, &second), 0);
  appsvc::Take();
  APP_Chan_FastChanSwtich(0x100019);  // key 1 has no service
  APP_Chan_FastChanSwtich(0x100099);  // not a channel key
  EXPECT_FALSE(appsvc::FindTimer("Fast Chan Switch", nullptr));
  EXPECT_THAT(appsvc::CallsTo("APP_Banner_ShowCurEventInfo"), IsEmpty());
  // Now key 1 leads to the sixth channel, and the same code that was ignored before shows the
  // banner and starts the timer.
  appsvc::Lock().state.key_tables[appsvc::kIsdbtValid][1] = 0x406;
  APP_Chan_FastChanSwtich(0x100019);
  EXPECT_THAT(appsvc::CallsTo("APP_Banner_ShowCurEventInfo"), ElementsAre("APP_Banner_ShowCurEventInfo(6, 1)"));
  EXPECT_TRUE(appsvc::FindTimer("Fast Chan Switch", nullptr));
}

}  // namespace
