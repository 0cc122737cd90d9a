// The analog channel table and the channel attributes: what each write changes and leaves, the
// retune of a fine-tune change, the lookups, and the settings item each change marks.
#include <unistd.h>

#include "ttk_chan_fakes.h"

namespace {

using Lines = std::vector<std::string>;

// Runs the analog-table and attribute calls against the global sysInfo and compares the return
// code, the touched entry, the recorded tuner calls and the mask of settings items waiting to be
// saved. Tests write entries straight into sysInfo, make a call, then read the table itself as
// well as the matching getter. Many checks are rows of a case table run by one loop, which resets
// its outputs, call log or marks before each row. Saved tells whether a settings file exists,
// which separates a table written at once from one just marked pending; the file has to be deleted
// beforehand for the answer to mean anything.
bool Saved(const char* path) { return access(plat::Path(path).c_str(), F_OK) == 0; }

// Adds the tuner to the base fixture, for tests that check whether a table change reaches it;
// ChanAttributeTest does without it.
class ChanAnalogTest : public chanfake::ChanLayerTest {
 protected:
  void SetUp() override {
    ChanLayerTest::SetUp();
    chanfake::InstallTuner();
  }
};

TEST_F(ChanAnalogTest, AddWritesTheFoundChannelAndKeepsTheViewersFlags) {
  TTK_ChanEntry& e = sysInfo.AnalogChan[4];
  // Starts with the cable flag on and the valid flag off, so the add as an air channel has to
  // change both while keeping the other four.
  e.flags = TTK_CHAN_BSKIP | TTK_CHAN_FAVOURITE | TTK_CHAN_LOCKED | TTK_CHAN_AFT | TTK_CHAN_CABLE;
  e.service_id = 44;  // the display number
  e.AnalogChanAudioMode = 3;
  // The record's index 4 picks the entry and its number becomes keynum; the next arguments are the
  // physical channel, 27, and the fine-tune offset, 0.
  ASSERT_EQ(0u, Corv_Ttk_Chan_AddAnalogChan(Chan(3, 4, 0x0104), 27, 0));
  EXPECT_EQ(27, e.ChanNo);
  EXPECT_EQ(0x0104, e.keynum);
  EXPECT_EQ(0, e.FineTune);
  // The whole flag word is compared, so a stray extra bit fails as well as a lost one.
  EXPECT_EQ(TTK_CHAN_BSKIP | TTK_CHAN_FAVOURITE | TTK_CHAN_LOCKED | TTK_CHAN_AFT | TTK_CHAN_VALID, e.flags)
      << "air: cable cleared, automatic fine tuning kept with no offset";
  EXPECT_EQ(44, e.service_id);
  EXPECT_EQ(3u, e.AnalogChanAudioMode);
  // The pending items form a bit mask, one bit per settings item; comparing it whole also shows
  // that no other item was marked.
  EXPECT_EQ(1u << TTK_CFG_ANALOG, TTK_CFG_PendingItems());

  // Added again, as a cable channel with an offset: overwritten, skip still kept.
  ASSERT_EQ(0u, Corv_Ttk_Chan_AddAnalogChan(Chan(0, 4, 0x0063), 63, -3));
  EXPECT_EQ(63, e.ChanNo);
  EXPECT_EQ(0x0063, e.keynum);
  EXPECT_EQ(-3, e.FineTune);
  EXPECT_EQ(TTK_CHAN_BSKIP | TTK_CHAN_FAVOURITE | TTK_CHAN_LOCKED | TTK_CHAN_VALID | TTK_CHAN_CABLE, e.flags)
      << "an offset switches automatic fine tuning off";
}

TEST_F(ChanAnalogTest, AddRefusesAnIndexOutsideTheTable) {
  // Valid indices run from 1 to 113. 0 and 114 sit just outside each end, and 0xFFFFFFFF would
  // pass as -1 if the range check were signed.
  for (uint32_t index : {0u, 114u, 0xFFFFFFFFu}) {
    EXPECT_EQ(10u, Corv_Ttk_Chan_AddAnalogChan(Chan(3, index, 5), 5, 0)) << index;
  }
  // Entry 0 exists in the array though it is no valid channel, so a write that slipped through
  // would show up here.
  EXPECT_EQ(0u, sysInfo.AnalogChan[0].flags);
  EXPECT_EQ(0u, TTK_CFG_PendingItems());
}

TEST_F(ChanAnalogTest, FineTuneOfEveryChannelCleared) {
  for (uint32_t i = 1; i <= 113; i++) {
    sysInfo.AnalogChan[i].flags = TTK_CHAN_AFT | TTK_CHAN_VALID;
    // Each entry gets its own nonzero offset, so one that the loop skipped, at either end of the
    // table, fails with its index printed.
    sysInfo.AnalogChan[i].FineTune = static_cast<int32_t>(i);
  }
  ASSERT_EQ(0u, Corv_Ttk_Chan_ClearATVFineTune());
  for (uint32_t i = 1; i <= 113; i++) {
    // Clearing the offsets also drops the automatic fine tuning flag: only the valid flag is left.
    EXPECT_EQ(TTK_CHAN_VALID, sysInfo.AnalogChan[i].flags) << i;
    EXPECT_EQ(0, sysInfo.AnalogChan[i].FineTune) << i;
  }
  EXPECT_EQ(1u << TTK_CFG_ANALOG, TTK_CFG_PendingItems());
  EXPECT_TRUE(Calls().empty()) << "the tuner is not touched";
}

// A new offset is heard at once: the tuner is retuned by frequency, current channel or not.
TEST_F(ChanAnalogTest, FineTuneChangeRetunesThroughSetTunerByFreq) {
  Analog(12, 12, 12, false, TTK_CHAN_AFT);
  Analog(63, 13, 13, true);
  // Entry 12 is current and 63 is not, yet the first two cases both expect a retune.
  sysInfo.CurrentChan = Chan(3, 12, 12);
  // The expected call lines show the table being resolved: index 63 tunes physical channel 13, and
  // the second number is 2 for the air record and 0 for the cable one. A digital type gives 1 and
  // index 114 gives 10, both with no tuner call.
  struct Case {
    TTK_ChanStruct chan;
    int32_t offset;
    uint32_t result;
    Lines calls;
  } cases[] = {
      {Chan(3, 12), -2, 0, {"SetTunerByFreq 0 2 12 -2"}},
      {Chan(0, 63), 5, 0, {"SetTunerByFreq 0 0 13 5"}},
      {Chan(4, 12), 5, 1, {}},
      {Chan(3, 114), 5, 10, {}},
  };
  for (const Case& c : cases) {
    // Empties the call log so that each case sees its own calls and a refused case can be checked
    // for none.
    Clear();
    EXPECT_EQ(c.result, Corv_Ttk_Chan_SetATVFineTune(c.chan, c.offset)) << c.chan.ProgIndex;
    EXPECT_EQ(c.calls, Calls()) << c.chan.ProgIndex;
  }
  // The -2 offset of the first case switched off the automatic fine tuning that entry 12 started
  // with.
  EXPECT_EQ(0u, sysInfo.AnalogChan[12].flags & TTK_CHAN_AFT);
  int32_t fine = 0;
  ASSERT_EQ(0u, Corv_Ttk_Chan_GetATVFineTune(Chan(3, 12), &fine));
  // Still -2: the third case named index 12 with offset 5 but a digital type, and its refusal left
  // the entry alone.
  EXPECT_EQ(-2, fine);
  EXPECT_EQ(1u, Corv_Ttk_Chan_GetATVFineTune(Chan(8, 12), &fine));
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetATVFineTune(Chan(3, 12), nullptr));
  EXPECT_EQ(1u << TTK_CFG_ANALOG, TTK_CFG_PendingItems());
}

TEST_F(ChanAnalogTest, LookupsByPhysicalChannelIndexAndKey) {
  // Physical channel 13 and key 13 each exist twice, once as air and once as cable, so the lookups
  // have to show how they choose.
  Analog(1, 13, 13, false);   // air 13, key 13
  Analog(63, 13, 13, true);   // cable 13, key 13
  Analog(20, 20, 2, false).flags = 0;  // invalid entries are found too
  // preset_type is the type already in the record. The physical lookup takes it as input: for
  // channel 13, type 3 finds index 1 and type 0 finds index 63. The key and index lookups ignore
  // it and overwrite it, hence the preset 9.
  struct Case {
    const char* name;
    // Lambdas without captures convert to plain function pointers, which lets lookups with
    // different search values share one table.
    uint32_t (*lookup)(TTK_ChanStruct*);
    uint32_t preset_type;
    uint32_t result, type, index;
    uint16_t number;
  } cases[] = {
      {"air physical 13", [](TTK_ChanStruct* c) { return Corv_Ttk_Chan_GetATVByPhyNo(13, c); }, 3, 0, 3, 1, 13},
      {"cable physical 13", [](TTK_ChanStruct* c) { return Corv_Ttk_Chan_GetATVByPhyNo(13, c); }, 0, 0, 0, 63, 13},
      {"terrestrial digital finds none", [](TTK_ChanStruct* c) { return Corv_Ttk_Chan_GetATVByPhyNo(13, c); }, 4, 7,
       4, 99, 99},
      {"invalid entry by physical", [](TTK_ChanStruct* c) { return Corv_Ttk_Chan_GetATVByPhyNo(20, c); }, 3, 0, 3,
       20, 2},
      {"no such physical", [](TTK_ChanStruct* c) { return Corv_Ttk_Chan_GetATVByPhyNo(50, c); }, 3, 7, 3, 99, 99},
      {"key 13 gives the lowest index", [](TTK_ChanStruct* c) { return Corv_Ttk_Chan_GetATVByKeyNo(13, c); }, 9, 0,
       3, 1, 13},
      {"no such key: cleared", [](TTK_ChanStruct* c) { return Corv_Ttk_Chan_GetATVByKeyNo(77, c); }, 9, 7, 0, 0, 0},
      {"index 63", [](TTK_ChanStruct* c) { return Corv_Ttk_Chan_GetATVByIndex(63, c); }, 9, 0, 0, 63, 13},
      {"index 0: cleared", [](TTK_ChanStruct* c) { return Corv_Ttk_Chan_GetATVByIndex(0, c); }, 9, 7, 0, 0, 0},
      {"index 114: cleared", [](TTK_ChanStruct* c) { return Corv_Ttk_Chan_GetATVByIndex(114, c); }, 9, 7, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // 99 marks fields not written. A failed physical lookup leaves both 99s in place, while a
    // failed key or index lookup zeroes the type, index and number.
    TTK_ChanStruct chan = Chan(c.preset_type, 99, 99);
    chan.tsid = 0x77;
    EXPECT_EQ(c.result, c.lookup(&chan)) << c.name;
    EXPECT_EQ(c.type, chan.ChanType) << c.name;
    EXPECT_EQ(c.index, chan.ProgIndex) << c.name;
    EXPECT_EQ(c.number, chan.chan_3digit_num) << c.name;
  }
  // Index 0 and a marked tsid: the lookup has to succeed while writing just the fields it owns.
  TTK_ChanStruct chan = Chan(3, 0);
  chan.tsid = 0x77;
  ASSERT_EQ(0u, Corv_Ttk_Chan_GetATVByPhyNo(13, &chan));
  EXPECT_EQ(0x77, chan.tsid) << "the physical lookup leaves the other fields";
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetATVByPhyNo(13, nullptr));
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetATVByIndex(1, nullptr));
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetATVByKeyNo(13, nullptr));
}

// ---------------------------------------------------------------- attributes

class ChanAttributeTest : public chanfake::ChanLayerTest {
 protected:
  // One usable channel per kind: analog 12 as air, analog 63 as cable, and index 1 in each digital
  // table. With a single BS channel, index 2 is past the total, which RefusedRecords relies on.
  void SetUp() override {
    ChanLayerTest::SetUp();
    Analog(12, 12, 12, false);
    Analog(63, 13, 13, true);
    Digital(TV_AIR_DIGITAL, 1, 1, 0x0400);
    Digital(TV_BS_DIGITAL, 1, 1, 0x0101);
    Digital(TV_CS_DIGITAL, 1, 1, 0x0055);
  }
  // Returns a live reference, so flags can be read before and after a call. Types other than 4, 8
  // and 9 fall to the analog table and the index is not checked, so pass records that exist.
  static TTK_ChanEntry& EntryOf(const TTK_ChanStruct& c) {
    switch (c.ChanType) {
      case 4: return sysInfo.AirChan[c.ProgIndex];
      case 8: return sysInfo.BSChan[c.ProgIndex];
      case 9: return sysInfo.CSChan[c.ProgIndex];
      default: return sysInfo.AnalogChan[c.ProgIndex];
    }
  }
};

// Lock and skip on every network: the bit, and the network's own settings item marked (the
// terrestrial table is written at once).
TEST_F(ChanAttributeTest, LockAndSkipMarkTheirNetworksItem) {
  // pending is the exact mask expected after a set. The terrestrial row expects 0 there and names
  // a file instead, because its table is saved during the call.
  struct Case {
    TTK_ChanStruct chan;
    uint32_t pending;
    const char* written;
  } cases[] = {
      {Chan(3, 12), 1u << TTK_CFG_ANALOG, nullptr},
      {Chan(0, 63), 1u << TTK_CFG_ANALOG, nullptr},
      {Chan(4, 1), 0, ttk::kIsdbtFile},
      {Chan(8, 1), 1u << TTK_CFG_BS, nullptr},
      {Chan(9, 1), 1u << TTK_CFG_CS, nullptr},
  };
  // Lock and skip have the same shape of setter and getter, so both run through the same steps and
  // differ just in the flag bit.
  struct Op {
    uint32_t (*set)(TTK_ChanStruct*, uint32_t);
    uint32_t (*get)(TTK_ChanStruct*, uint8_t*);
    uint32_t bit;
  } ops[] = {{Corv_Ttk_Chan_SetLock, Corv_Ttk_Chan_GetLock, TTK_CHAN_LOCKED},
             {Corv_Ttk_Chan_SetSkip, Corv_Ttk_Chan_GetSkip, TTK_CHAN_BSKIP}};
  for (Case& c : cases) {
    for (const Op& op : ops) {
      SCOPED_TRACE(testing::Message() << "type " << c.chan.ChanType << " bit " << op.bit);
      // Both traces of the previous round are removed, the pending marks here and the saved file
      // below; otherwise an earlier set could satisfy this round's checks.
      ttk::ForgetPendingItems();
      unlink(plat::Path(ttk::kIsdbtFile).c_str());
      const uint32_t before = EntryOf(c.chan).flags;
      ASSERT_EQ(0u, op.set(&c.chan, 3));  // bit 0 counts
      // Compared with the flags read beforehand, so the set may add its own bit and nothing else.
      EXPECT_EQ(before | op.bit, EntryOf(c.chan).flags);
      uint8_t got = 0;
      ASSERT_EQ(0u, op.get(&c.chan, &got));
      EXPECT_EQ(1, got);
      EXPECT_EQ(c.pending, TTK_CFG_PendingItems());
      if (c.written) {
        EXPECT_TRUE(Saved(c.written));
      }
      // 2 is nonzero but has bit 0 clear, so it turns the attribute off and the flags return to
      // their starting value.
      ASSERT_EQ(0u, op.set(&c.chan, 2));
      EXPECT_EQ(before, EntryOf(c.chan).flags);
      ASSERT_EQ(0u, op.get(&c.chan, &got));
      EXPECT_EQ(0, got);
    }
  }
}

// What each attribute operation answers for records it does not take; nothing changes.
TEST_F(ChanAttributeTest, RefusedRecords) {
  // 9 is a marker: a refused getter that wrote to its output would replace it.
  uint8_t b = 9;
  uint32_t w = 9;
  // A type without these attributes, such as 6, is refused with 1. A known type with an index out
  // of range is refused with 10: BS index 2 is past the total of 1, analog 114 past the table.
  const TTK_ChanStruct av = Chan(6, 1), bs = Chan(8, 1), past = Chan(8, 2), analog_past = Chan(3, 114);
  struct Case {
    const char* name;
    // One signature carries both output sizes, and each lambda passes on the one its operation
    // takes, so setters and getters fit in one table.
    uint32_t (*op)(TTK_ChanStruct*, uint8_t*, uint32_t*);
    TTK_ChanStruct chan;
    uint32_t result;
  } cases[] = {
      {"set lock", [](TTK_ChanStruct* c, uint8_t*, uint32_t*) { return Corv_Ttk_Chan_SetLock(c, 1); }, av, 1},
      {"get skip", [](TTK_ChanStruct* c, uint8_t* b, uint32_t*) { return Corv_Ttk_Chan_GetSkip(c, b); }, av, 1},
      {"skip past the total", [](TTK_ChanStruct* c, uint8_t*, uint32_t*) { return Corv_Ttk_Chan_SetSkip(c, 1); },
       past, 10},
      {"lock past the table", [](TTK_ChanStruct* c, uint8_t*, uint32_t*) { return Corv_Ttk_Chan_SetLock(c, 1); },
       analog_past, 10},
      {"AFC of BS", [](TTK_ChanStruct* c, uint8_t*, uint32_t*) { return Corv_Ttk_Chan_SetATVAFC(c, 1); }, bs, 1},
      {"AFC of an AV input", [](TTK_ChanStruct* c, uint8_t* b, uint32_t*) { return Corv_Ttk_Chan_GetATVAFC(c, b); },
       av, 1},
      {"picture of BS", [](TTK_ChanStruct* c, uint8_t*, uint32_t*) { return Corv_Ttk_Chan_SetATVPictureMode(c, 1); },
       bs, 1},
      {"audio mode of BS",
       [](TTK_ChanStruct* c, uint8_t*, uint32_t* w) { return Corv_Ttk_Chan_GetATVTunerAudioMode(c, w); }, bs, 1},
      {"frequency of an AV input", [](TTK_ChanStruct* c, uint8_t*, uint32_t* w) { return Corv_Ttk_Chan_GetFreqKHZ(c, w); },
       av, 1},
      {"key of BS", [](TTK_ChanStruct* c, uint8_t*, uint32_t*) { return Corv_Ttk_Chan_SetATVKeyNumPhyNo(*c, 1, 1); },
       bs, 1},
      {"key of an AV input",
       [](TTK_ChanStruct* c, uint8_t* b, uint32_t*) { return Corv_Ttk_Chan_GetATVKeyNumPhyNo(*c, b, b); }, av, 1},
  };
  TTK_SysInfo before;
  // A byte copy instead of an assignment, because the memcmp below also compares padding, which
  // assignment need not carry over.
  std::memcpy(&before, &sysInfo, sizeof before);
  for (Case& c : cases) {
    b = 9;
    w = 9;
    EXPECT_EQ(c.result, c.op(&c.chan, &b, &w)) << c.name;
    EXPECT_EQ(9, b) << c.name;
    EXPECT_EQ(9u, w) << c.name;
  }
  EXPECT_EQ(0, std::memcmp(&before, &sysInfo, sizeof before));
  EXPECT_EQ(0u, TTK_CFG_PendingItems());
  // The entry exists, so the 1501 results of the getters below come from the null output and not
  // from the channel.
  TTK_ChanStruct chan = Chan(3, 12);
  EXPECT_EQ(1501u, Corv_Ttk_Chan_SetLock(nullptr, 1));
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetLock(&chan, nullptr));
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetSkip(&chan, nullptr));
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetATVAFC(&chan, nullptr));
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetFreqKHZ(&chan, nullptr));
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetATVPictureMode(&chan, nullptr));
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetATVKeyNumPhyNo(chan, nullptr, &b));
}

TEST_F(ChanAttributeTest, AutomaticFineTuningOnClearsTheOffsetOffKeepsIt) {
  TTK_ChanStruct chan = Chan(3, 12);
  // With an offset of -4 in place, switching off must leave it alone and switching on must zero
  // it.
  sysInfo.AnalogChan[12].FineTune = -4;
  ASSERT_EQ(0u, Corv_Ttk_Chan_SetATVAFC(&chan, 0));
  EXPECT_EQ(-4, sysInfo.AnalogChan[12].FineTune);
  uint32_t freq = 0;
  ASSERT_EQ(0u, Corv_Ttk_Chan_GetFreqKHZ(&chan, &freq));
  // For an analog channel the call hands back the stored offset, and -4 as an unsigned 32-bit
  // value is 0xFFFFFFFC.
  EXPECT_EQ(0xFFFFFFFCu, freq);
  ASSERT_EQ(0u, Corv_Ttk_Chan_SetATVAFC(&chan, 1));
  EXPECT_EQ(0, sysInfo.AnalogChan[12].FineTune);
  uint8_t afc = 0;
  ASSERT_EQ(0u, Corv_Ttk_Chan_GetATVAFC(&chan, &afc));
  EXPECT_EQ(1, afc);
  // Bit 0 sets the flag; any low bit clears the offset.
  sysInfo.AnalogChan[12].FineTune = -4;
  // 2 has bit 0 clear, so the flag goes off as with 0, yet the offset is lost, which 0 would have
  // kept.
  ASSERT_EQ(0u, Corv_Ttk_Chan_SetATVAFC(&chan, 2));
  EXPECT_EQ(0u, sysInfo.AnalogChan[12].flags & TTK_CHAN_AFT);
  EXPECT_EQ(0, sysInfo.AnalogChan[12].FineTune);
  EXPECT_EQ(1u << TTK_CFG_ANALOG, TTK_CFG_PendingItems());
  TTK_ChanStruct bs = Chan(8, 1);
  // The output is overwritten although the call returns 1, unlike the AV input in RefusedRecords,
  // whose output keeps its marker. Callers have to look at the result before using the value.
  ASSERT_EQ(1u, Corv_Ttk_Chan_GetFreqKHZ(&bs, &freq));
  EXPECT_EQ(0xFFFFFFFFu, freq) << "set, then left for a digital channel";
}

TEST_F(ChanAttributeTest, PictureAudioModeKeyAndPhysicalChannel) {
  TTK_ChanStruct chan = Chan(0, 63);
  ASSERT_EQ(0u, Corv_Ttk_Chan_SetATVPictureMode(&chan, 4));
  ASSERT_EQ(0u, Corv_Ttk_Chan_SetATVTunerAudioMode(&chan, 2));
  uint32_t picture = 0, audio = 0;
  ASSERT_EQ(0u, Corv_Ttk_Chan_GetATVPictureMode(&chan, &picture));
  ASSERT_EQ(0u, Corv_Ttk_Chan_GetATVTunerAudioMode(&chan, &audio));
  EXPECT_EQ(4u, picture);
  EXPECT_EQ(2u, audio);
  // Read from the table as well, since a setter and getter that shared the same wrong field would
  // still agree with each other.
  EXPECT_EQ(4u, sysInfo.AnalogChan[63].AnalogPictureMode);
  EXPECT_EQ(2u, sysInfo.AnalogChan[63].AnalogChanAudioMode);

  // An air record clears the cable flag even where the entry had it.
  ASSERT_EQ(0u, Corv_Ttk_Chan_SetATVKeyNumPhyNo(Chan(3, 63), 21, 22));
  EXPECT_EQ(0u, sysInfo.AnalogChan[63].flags & TTK_CHAN_CABLE);
  EXPECT_EQ(21, sysInfo.AnalogChan[63].keynum);
  EXPECT_EQ(22, sysInfo.AnalogChan[63].ChanNo);
  // The same numbers with a cable record set the flag again, so the record's type decides it and
  // not the entry's earlier state.
  ASSERT_EQ(0u, Corv_Ttk_Chan_SetATVKeyNumPhyNo(Chan(0, 63), 21, 22));
  EXPECT_NE(0u, sysInfo.AnalogChan[63].flags & TTK_CHAN_CABLE);
  // The key is stored in 16 bits but returned through a byte, so 0x0115 comes back as 0x15 and the
  // upper 0x01 is lost.
  sysInfo.AnalogChan[63].keynum = 0x0115;
  uint8_t key = 0, phy = 0;
  ASSERT_EQ(0u, Corv_Ttk_Chan_GetATVKeyNumPhyNo(Chan(0, 63), &key, &phy));
  EXPECT_EQ(0x15, key) << "cut to 8 bits";
  EXPECT_EQ(22, phy);
  EXPECT_EQ(1u << TTK_CFG_ANALOG, TTK_CFG_PendingItems());
}

}  // namespace
