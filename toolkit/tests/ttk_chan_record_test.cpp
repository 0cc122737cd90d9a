// The channel record and the channel tables: their stored bytes as the configuration store writes
// them, the predicates, the same-channel test, the validity check, the physical channel, the
// A/V-started flag and the service disable, over the real channel layer.
#include <cstring>

#include "Utility.h"
#include "corv_ttk_chan.h"
#include "ttk_chan_fakes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes the store keeps under `path`; empty when there is no file.
Bytes Stored(const char* path) {
  unsigned size = 0;
  if (Corv_Util_ReadConfigLength(path, nullptr, &size) != 0) return {};
  Bytes b(size);
  if (size && Corv_Util_ReadConfigLength(path, b.data(), &size) != 0) return {};
  return b;
}

class ChanRecordTest : public chanfake::ChanLayerTest {};

// Every byte of the record is distinct, so a field in the wrong place or order shows.
TEST_F(ChanRecordTest, RecordIsStoredAsItsTwentyFourBigEndianBytes) {
  TTK_ChanStruct& c = sysInfo.CurrentChan;
  c.ChanType = 0x01020304;
  c.serviceType = 0x05060708;
  c.chan_3digit_num = 0x090A;
  c.branch_num = 0x0B;
  c.byte11 = 0x0C;
  c.tsid = 0x0D0E;
  c.half14 = 0x0F10;
  c.ProgIndex = 0x11121314;
  c.ChanExt = 0x15161718;
  ASSERT_EQ(0u, Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_DYNAMIC));
  const Bytes stored = Stored(ttk::kDynamicFile);
  ASSERT_GE(stored.size(), 44u);
  Bytes want(24);
  for (int i = 0; i < 24; i++) want[i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(want, Bytes(stored.begin() + 20, stored.begin() + 44));  // the current channel's place
}

TEST_F(ChanRecordTest, EntryIsStoredAsItsFortyBigEndianBytes) {
  TTK_ChanEntry& e = sysInfo.AirChan[1];
  uint8_t* raw = reinterpret_cast<uint8_t*>(&e);
  for (int i = 0; i < 40; i++) raw[i] = static_cast<uint8_t>(0x80 + i);  // host order: overwritten below
  e.index = 0x01;
  e.ChanNo = 0x02;
  e.keynum = 0x0304;
  e.flags = 0x05060708;
  e.FineTune = 0x090A0B0C;
  e.AnalogPictureMode = 0x0D0E0F10;
  e.AnalogChanAudioMode = 0x11121314;
  e.branch_num = 0x15;
  e.reserved21 = 0x16;
  e.network_id = 0x1718;
  e.ts_id = 0x191A;
  e.service_id = 0x1B1C;
  e.service_type = 0x1D;
  e.remote_control_key_id = 0x1E;
  e.rate_type = 0x1F;
  e.reserved31[0] = 0x20;
  e.reserved31[1] = 0x21;
  e.reserved31[2] = 0x22;
  e.original_network_id = 0x2324;
  e.area_code = 0x2526;
  e.tail = 0x27;
  e.reserved39 = 0x28;
  sysInfo.AirChanTotal = 1;
  ASSERT_EQ(0u, Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_ISDBT));
  const Bytes stored = Stored(ttk::kIsdbtFile);
  ASSERT_EQ(8u + 40 * 2, stored.size());
  Bytes want(40);
  for (int i = 0; i < 40; i++) want[i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(want, Bytes(stored.begin() + 48, stored.end()));
}

// Each flag is one bit of the word at offset 4: bits 24 (cable) to 30 (radio).
TEST_F(ChanRecordTest, EachFlagIsItsOwnBitOfTheStoredFlagWord) {
  const struct {
    uint32_t flag;
    uint8_t stored_byte4;
  } cases[] = {{TTK_CHAN_CABLE, 0x01},  {TTK_CHAN_VALID, 0x02}, {TTK_CHAN_FAVOURITE, 0x04}, {TTK_CHAN_LOCKED, 0x08},
               {TTK_CHAN_AFT, 0x10},    {TTK_CHAN_BSKIP, 0x20}, {TTK_CHAN_RADIO, 0x40}};
  for (const auto& c : cases) {
    sysInfo.BSChan[1] = TTK_ChanEntry{};
    sysInfo.BSChan[1].flags = c.flag;
    sysInfo.BSChanTotal = 1;
    ASSERT_EQ(0u, TTK_CFG_SaveChanBSInfo());
    const Bytes stored = Stored(ttk::kBsFile);
    ASSERT_EQ(8u + 40 * 2, stored.size());
    EXPECT_EQ(Bytes({c.stored_byte4, 0, 0, 0}), Bytes(stored.begin() + 48 + 4, stored.begin() + 48 + 8)) << c.flag;
  }
}

TEST_F(ChanRecordTest, TypePredicatesOverTypesZeroToTen) {
  // Columns: IsChan CATV AATV Analog ADTV BS CS Digital AirTV Cable CableTV CDTV
  struct Case {
    uint32_t type;
    uint32_t want[12];
  } cases[] = {
      {0, {1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}}, {1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1}},
      {2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, {3, {1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0}},
      {4, {1, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0}}, {5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, {7, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {8, {1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0}}, {9, {1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}},
      {10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  uint32_t (*const preds[12])(TTK_ChanStruct*) = {
      TTK_Chan_IsChan,       TTK_Chan_IsCATV,       TTK_Chan_IsAATV,         TTK_Chan_IsAnalog,
      TTK_Chan_IsADTV,       TTK_Chan_IsBS,         TTK_Chan_IsCS,           TTK_Chan_IsDigital,
      Corv_Ttk_Chan_IsAirTV, Corv_Ttk_Chan_IsCable, Corv_Ttk_Chan_IsCableTV, Corv_Ttk_Chan_IsCDTV};
  sysInfo.AirChanTotal = sysInfo.BSChanTotal = sysInfo.CSChanTotal = 1;  // entry 1 of each table exists
  for (const Case& c : cases) {
    TTK_ChanStruct chan = Chan(c.type, 1);
    for (int p = 0; p < 12; p++) EXPECT_EQ(c.want[p], preds[p](&chan)) << "type " << c.type << " predicate " << p;
    EXPECT_EQ(c.want[0] ? 0u : 1u, TTK_Chan_CheckValid(&chan)) << c.type;
    uint32_t phy = 77;
    EXPECT_EQ(c.want[0] ? 0u : 1u, Corv_Ttk_Chan_GetPhyNo(&chan, &phy)) << c.type;
  }
  for (auto pred : preds) EXPECT_EQ(0u, pred(nullptr));
  EXPECT_EQ(1501u, TTK_Chan_CheckValid(nullptr));
}

// Audio, video, air and favourite read the entry the record points at.
TEST_F(ChanRecordTest, EntryPredicatesReadTheEntryOfTheRecordsNetwork) {
  Digital(TV_AIR_DIGITAL, 1, 2, 0x0410, TTK_CHAN_RADIO | TTK_CHAN_FAVOURITE);
  Digital(TV_AIR_DIGITAL, 2, 1, 0x0400);
  Digital(TV_BS_DIGITAL, 1, 2, 0x0200, TTK_CHAN_RADIO);
  Digital(TV_CS_DIGITAL, 1, 1, 0x0300, TTK_CHAN_FAVOURITE);
  Analog(5, 13, 13, false, TTK_CHAN_FAVOURITE);
  struct Case {
    TTK_ChanStruct chan;
    uint32_t audio, video, ad_audio, ad_video, air, favourite;
  } cases[] = {
      {Chan(4, 1), 1, 0, 1, 0, 1, 1}, {Chan(4, 2), 0, 1, 0, 1, 1, 0}, {Chan(8, 1), 1, 0, 0, 0, 0, 0},
      {Chan(9, 1), 0, 1, 0, 0, 0, 1}, {Chan(3, 5), 0, 0, 0, 0, 1, 1}, {Chan(0, 5), 0, 0, 0, 0, 0, 1},
      {Chan(6, 5), 0, 0, 0, 0, 0, 0}, {Chan(7, 1), 0, 0, 0, 0, 0, 0},
      {Chan(4, 3), 0, 0, 0, 0, 1, 0},  // beyond the total: no entry to read
  };
  for (Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.chan.ChanType << " index " << c.chan.ProgIndex);
    EXPECT_EQ(c.audio, Corv_Ttk_Chan_IsDigitalAudio(&c.chan));
    EXPECT_EQ(c.video, Corv_Ttk_Chan_IsDigitalVideo(&c.chan));
    EXPECT_EQ(c.ad_audio, Corv_Ttk_Chan_IsADAudio(&c.chan));
    EXPECT_EQ(c.ad_video, Corv_Ttk_Chan_IsADVideo(&c.chan));
    EXPECT_EQ(c.air, Corv_Ttk_Chan_IsAir(&c.chan));
    EXPECT_EQ(c.favourite, Corv_Ttk_Chan_IsFavorite(&c.chan));
  }
}

TEST_F(ChanRecordTest, SameChannelComparesTheBranchOfTerrestrialRecordsOnly) {
  struct Case {
    uint32_t type;
    void (*change)(TTK_ChanStruct&);
    uint32_t same;
  } cases[] = {
      {4, [](TTK_ChanStruct& c) { c.branch_num++; }, 0},
      {8, [](TTK_ChanStruct& c) { c.branch_num++; }, 1},
      {9, [](TTK_ChanStruct& c) { c.branch_num++; }, 1},
      {3, [](TTK_ChanStruct& c) { c.branch_num++; }, 1},
      {8, [](TTK_ChanStruct& c) { c.tsid++; }, 1},
      {4, [](TTK_ChanStruct& c) { c.serviceType = 192; }, 1},
      {4, [](TTK_ChanStruct& c) { c.ChanExt = 5; }, 1},
      {4, [](TTK_ChanStruct& c) { c.ProgIndex++; }, 0},
      {8, [](TTK_ChanStruct& c) { c.chan_3digit_num++; }, 0},
      {8, [](TTK_ChanStruct& c) { c.ChanType = 9; }, 0},
  };
  for (const Case& c : cases) {
    TTK_ChanStruct a = Chan(c.type, 3, 0x0121, 1);
    a.tsid = 0x7FE0;
    TTK_ChanStruct b = a;
    c.change(b);
    EXPECT_EQ(c.same, Corv_Ttk_Chan_IsSameChan(&a, &b)) << "type " << c.type;
  }
}

TEST_F(ChanRecordTest, PhysicalChannelOfTheRecordsEntry) {
  Analog(7, 27, 7, true);
  Digital(TV_BS_DIGITAL, 2, 1, 0x0101).ChanNo = 15;
  struct Case {
    TTK_ChanStruct chan;
    uint32_t result, phy;
  } cases[] = {
      {Chan(0, 7), 0, 27},             // a cable channel's physical channel
      {Chan(8, 2), 0, 15},             // a BS transponder
      {Chan(8, 3), 10, 0xFFFFFFFF},    // past the total: refused, nothing read
      {Chan(3, 114), 10, 0xFFFFFFFF},  // past the analog table
      {Chan(6, 7), 1, 99},             // an AV input has none
  };
  for (Case& c : cases) {
    uint32_t phy = 99;
    EXPECT_EQ(c.result, Corv_Ttk_Chan_GetPhyNo(&c.chan, &phy)) << c.chan.ChanType << "/" << c.chan.ProgIndex;
    EXPECT_EQ(c.phy, phy) << c.chan.ChanType << "/" << c.chan.ProgIndex;
  }
  TTK_ChanStruct chan = Chan(0, 7);
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetPhyNo(&chan, nullptr));
  uint32_t phy = 0;
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetPhyNo(nullptr, &phy));
}

TEST_F(ChanRecordTest, AVStartedFlagIsSetByClearAndClearedBySet) {
  EXPECT_EQ(0u, TTK_CheckAVStatus());
  TTK_ClearAVStatus();
  EXPECT_EQ(1u, TTK_CheckAVStatus());
  TTK_SetAVStatus();
  EXPECT_EQ(0u, TTK_CheckAVStatus());
}

TEST_F(ChanRecordTest, NetworkSelectorIsTheSILibrarys) {
  for (uint32_t n : {2u, 1u, 0u}) {
    ASSERT_EQ(0u, Corv_Ttk_SYS_Set_Arib_Network(n));
    uint32_t got = 9;
    ASSERT_EQ(0u, Corv_Ttk_SYS_Get_Arib_Network(&got));
    EXPECT_EQ(n, got);
  }
}

// Service disable acts on the first entry with the id in the current network's table only.
TEST_F(ChanRecordTest, ServiceDisableTogglesValidOfTheFirstEntryOfTheCurrentNetwork) {
  struct Case {
    uint32_t network;
    uint8_t same;
    bool first_valid_before;
    bool first_valid_after;
  } cases[] = {
      {0, 1, true, false},   // shared: made unreachable
      {0, 0, false, true},   // no longer shared: reachable again
      {0, 1, false, false},  // already unreachable: unchanged
      {0, 0, true, true},    // already reachable: unchanged
      {1, 1, true, false},   // BS
      {2, 1, true, false},   // CS
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "network " << c.network << " same " << int(c.same));
    std::memset(&sysInfo, 0, sizeof sysInfo);
    const uint32_t type = c.network == 0 ? TV_AIR_DIGITAL : c.network == 1 ? TV_BS_DIGITAL : TV_CS_DIGITAL;
    for (uint32_t t : {TV_AIR_DIGITAL, TV_BS_DIGITAL, TV_CS_DIGITAL}) {
      Digital(t, 1, 1, 0x0111);
      Digital(t, 2, 1, 0x0400);
      Digital(t, 3, 1, 0x0400);  // the same id again
    }
    TTK_ChanEntry* table = type == TV_AIR_DIGITAL ? sysInfo.AirChan : type == TV_BS_DIGITAL ? sysInfo.BSChan
                                                                                           : sysInfo.CSChan;
    if (!c.first_valid_before) table[2].flags &= ~TTK_CHAN_VALID;
    Corv_Ttk_SYS_Set_Arib_Network(c.network);
    TTK_Arib_ServiceDisable(0x0400, c.same);
    EXPECT_EQ(c.first_valid_after, (table[2].flags & TTK_CHAN_VALID) != 0);
    EXPECT_NE(0u, table[3].flags & TTK_CHAN_VALID) << "the second entry with the id";
    EXPECT_NE(0u, table[1].flags & TTK_CHAN_VALID);
    for (TTK_ChanEntry* other : {sysInfo.AirChan, sysInfo.BSChan, sysInfo.CSChan}) {
      if (other != table) {
        EXPECT_NE(0u, other[2].flags & TTK_CHAN_VALID) << "another network's table";
      }
    }
  }
}

// Entries past the total are never looked at, even when they hold the id.
TEST_F(ChanRecordTest, ServiceDisableLooksNoFurtherThanTheTotal) {
  Digital(TV_AIR_DIGITAL, 1, 1, 0x0111);
  sysInfo.AirChan[2].service_id = 0x0400;
  sysInfo.AirChan[2].flags = TTK_CHAN_VALID;
  TTK_Arib_ServiceDisable(0x0400, 1);
  EXPECT_NE(0u, sysInfo.AirChan[2].flags & TTK_CHAN_VALID);
  sysInfo.AirChanTotal = 0;
  TTK_Arib_ServiceDisable(0x0111, 1);
  EXPECT_NE(0u, sysInfo.AirChan[1].flags & TTK_CHAN_VALID);
}

}  // namespace
