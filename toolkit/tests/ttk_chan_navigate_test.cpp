// Channel navigation: previous and next channel as one table over the four networks, the default
// and latest channels, the last channels and the CS paths.
#include "ttk_chan_fakes.h"

namespace {

// Checks how the channel layer walks the terrestrial, BS, CS and analog tables, picks default and
// latest channels, files last channels and switches the CS path. The fixture fills the global
// sysInfo with small tables that mix skipped, invalid and temporary entries, and each test calls
// the layer and compares the records it returns or files. Loops whose rows change the tables run
// SetUp and TearDown around each row, so no row sees another's changes. The current CS path is
// held outside sysInfo and is switched through its own calls, which may also file a last channel.
class ChanNavigateTest : public chanfake::ChanLayerTest {
 protected:
  void SetUp() override {
    ChanLayerTest::SetUp();
    // Terrestrial, in order of number: TV, skipped TV, radio, data, then the temporary services.
    const struct {
      uint8_t type;
      uint32_t flags;
    } air[] = {{1, 0},   {1, TTK_CHAN_BSKIP}, {2, 0},   {192, 0}, {161, TTK_CHAN_BSKIP},
               {1, 0},   {162, 0},            {163, TTK_CHAN_BSKIP}};
    for (uint32_t i = 1; i <= 8; i++) {
      // Entry i takes row i - 1, as index 0 is left empty. The service id is 0x0400 + i, so a test
      // that puts 0x0405 on air means entry 5.
      TTK_ChanEntry& e = Digital(TV_AIR_DIGITAL, i, air[i - 1].type, static_cast<uint16_t>(0x0400 + i),
                                 air[i - 1].flags);
      e.keynum = static_cast<uint16_t>(0x0010 + i);
      // Gives branches 1, 2, 0, 1 and so on; entry 3 therefore has branch 0.
      e.branch_num = static_cast<uint8_t>(i % 3);
      e.ts_id = 0x7FE0;
    }
    // Leaves entry 1 as the one TV service that can be chosen, since entry 2 is skipped. That is
    // why a TV search ends where it began.
    sysInfo.AirChan[6].flags &= ~TTK_CHAN_VALID;  // a TV service gone from the air
    // BS: TV, radio, a temporary video service kept skipped.
    Digital(TV_BS_DIGITAL, 1, 1, 0x0101, 0).ChanNo = 15;
    Digital(TV_BS_DIGITAL, 2, 2, 0x0102, TTK_CHAN_RADIO).ChanNo = 15;
    Digital(TV_BS_DIGITAL, 3, 161, 0x0103, TTK_CHAN_BSKIP).ChanNo = 17;
    for (uint32_t i = 1; i <= 3; i++) sysInfo.BSChan[i].ts_id = 0x4010;
    // CS: networks 6 (path 0), 7 (path 1), 9 (neither), 6.
    const uint16_t networks[] = {6, 7, 9, 6};
    // Entries 1 and 4 lie on path 0, entry 2 on path 1. Entry 3 is on neither, so a walk on either
    // path has to pass it.
    for (uint32_t i = 1; i <= 4; i++) Digital(TV_CS_DIGITAL, i, 1, static_cast<uint16_t>(0x0050 + i)).network_id = networks[i - 1];
    // Analog: air 1, skipped air 3, cable 5, invalid air 7, cable 62 (key 13), air 100.
    Analog(1, 1, 1, false);
    Analog(3, 3, 3, false, TTK_CHAN_BSKIP);
    Analog(5, 5, 5, true);
    Analog(7, 7, 7, false).flags &= ~TTK_CHAN_VALID;
    // Index and channel number differ here, 62 against 13, so a result that mixes them up is
    // noticed.
    Analog(62, 13, 13, true);
    Analog(100, 100, 100, false);
  }
  // Result 0 makes the PAT readable; the list alone is not enough, as the row with an unreadable
  // PAT shows. Static, so that the captureless lambdas of the tables can call it.
  static void OnAir(std::vector<uint16_t> services) {
    chanfake::Scripted().temporary_result = 0;
    chanfake::Scripted().temporary_services = std::move(services);
  }
  static void UsePath(uint32_t path) { Corv_Ttk_SYS_SetCurrentCSPath(path); }
};

// Previous (-1) and next (+1) over every table: wrap, skip, the compatible kinds, temporary
// services while on air, the CS path, AV input and HDMI records.
TEST_F(ChanNavigateTest, PreviousAndNextChannel) {
  struct Case {
    const char* name;
    void (*setup)();
    // Filter 255 accepts each ordinary kind, while 1 also accepts 161, 2 pairs with 162 and 192
    // with 163. From entry 1 with filter 1 the walk passes 2 (skipped), 3 and 4 (other kinds), 5
    // (off air), 6 (invalid), 7 and 8 (other kinds) and wraps to 1. Entries 5 and 8 carry the skip
    // flag and are still found while on air, but not with filter 255.
    uint32_t type, index, filter;
    int step;
    // Result 7 means no channel was found and 10 an index past the table, such as 9 with a total
    // of 8. Both leave the output as it was. The type can change on success: the AV input record
    // with index 1 steps to cable entry 5, type 0.
    uint32_t result, want_type, want_index;
  } cases[] = {
      {"TV alone finds itself", [] {}, 4, 1, 1, +1, 0, 4, 1},
      {"TV alone finds itself backwards", [] {}, 4, 1, 1, -1, 0, 4, 1},
      {"a 161 service while on air", [] { OnAir({0x0405}); }, 4, 1, 1, +1, 0, 4, 5},
      {"the 161 service from the top when wrapping back", [] { OnAir({0x0405}); }, 4, 1, 1, -1, 0, 4, 5},
      {"161 off air", [] { OnAir({0x0499}); }, 4, 1, 1, +1, 0, 4, 1},
      {"PAT unreadable: no temporary service", [] { chanfake::Scripted().temporary_services = {0x0405}; }, 4, 1, 1,
       +1, 0, 4, 1},
      {"radio steps to 162", [] {}, 4, 3, 2, +1, 0, 4, 7},
      {"162 wraps to radio", [] {}, 4, 7, 162, +1, 0, 4, 3},
      {"data to 163 on air", [] { OnAir({0x0408}); }, 4, 4, 192, +1, 0, 4, 8},
      {"data alone without it", [] {}, 4, 4, 192, +1, 0, 4, 4},
      {"163 filter finds data", [] {}, 4, 4, 163, -1, 0, 4, 4},
      {"any steps over the skipped", [] {}, 4, 1, 255, +1, 0, 4, 3},
      {"any wraps back to the top", [] {}, 4, 1, 255, -1, 0, 4, 7},
      {"any never offers a temporary service", [] { OnAir({0x0405, 0x0408}); }, 4, 4, 255, +1, 0, 4, 7},
      {"past the total", [] {}, 4, 9, 255, +1, 10, 4, 9},
      {"empty table", [] { sysInfo.AirChanTotal = 0; }, 4, 1, 255, +1, 7, 4, 1},
      {"BS TV skips radio", [] {}, 8, 1, 1, +1, 0, 8, 1},
      {"BS 161 while on air", [] { OnAir({0x0103}); }, 8, 1, 1, +1, 0, 8, 3},
      {"CS stays on path 1", [] {}, 9, 2, 255, +1, 0, 9, 2},
      {"CS on path 0", [] { UsePath(0); }, 9, 1, 255, +1, 0, 9, 4},
      {"CS on path 0 wraps", [] { UsePath(0); }, 9, 4, 255, +1, 0, 9, 1},
      {"CS none on the path", [] { sysInfo.CSChan[2].flags = 0; }, 9, 2, 255, +1, 7, 9, 2},
      {"air analog skips cable, skipped and invalid", [] {}, 3, 1, 255, +1, 0, 3, 100},
      {"air analog wraps", [] {}, 3, 100, 255, +1, 0, 3, 1},
      {"cable wraps back", [] {}, 0, 5, 255, -1, 0, 0, 62},
      {"AV input to the first analog channel", [] {}, 6, 0, 255, +1, 0, 3, 1},
      {"AV input back to the last", [] {}, 6, 0, 255, -1, 0, 3, 100},
      {"AV input to a cable channel", [] {}, 6, 1, 255, +1, 0, 0, 5},
      {"past the analog table", [] {}, 3, 114, 255, +1, 10, 3, 114},
      {"HDMI has no table", [] {}, 7, 1, 255, +1, 7, 7, 1},
      {"type 5 names nothing", [] {}, 5, 1, 255, -1, 7, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs again for each row because the row's setup alters tables, script or path. It begins by
    // cleaning, so repeating it after the framework's own call does no harm.
    SetUp();
    c.setup();
    TTK_ChanStruct cur = Chan(c.type, c.index);
    // Starts as a copy of the current record, which lets the failing rows check that the output
    // was not written.
    TTK_ChanStruct out = cur;
    const uint32_t r = c.step > 0 ? Corv_Ttk_Chan_GetNextChannel(&cur, &out, c.filter)
                                  : Corv_Ttk_Chan_GetPrevChannel(&cur, &out, c.filter);
    EXPECT_EQ(c.result, r);
    EXPECT_EQ(c.want_type, out.ChanType);
    EXPECT_EQ(c.want_index, out.ProgIndex);
    TearDown();
  }
}

// What a result takes from its entry, and what keeps the caller's value.
TEST_F(ChanNavigateTest, ResultRecordFieldsPerNetwork) {
  // Entry 2 is itself skipped, yet it is a valid place to start from; the flag matters only for
  // the channels offered.
  TTK_ChanStruct cur = Chan(4, 2);
  TTK_ChanStruct out{};
  // Differs from the 0x7FE0 in the entry, so the check below can tell a kept value from a copied
  // one.
  out.tsid = 0x1234;
  out.ChanExt = 0xABCD;
  ASSERT_EQ(0u, Corv_Ttk_Chan_GetNextChannel(&cur, &out, 255));
  EXPECT_EQ(2u, out.serviceType);
  EXPECT_EQ(0x0013, out.chan_3digit_num);
  EXPECT_EQ(0, out.branch_num);
  EXPECT_EQ(0x1234, out.tsid) << "terrestrial results keep the caller's TS id";
  EXPECT_EQ(0xABCDu, out.ChanExt);

  // Stepping back from entry 3 reaches entry 2. BS results fill the fields differently from
  // terrestrial ones: number from the service id, branch from ChanNo and the TS id from the entry.
  cur = Chan(8, 3);
  ASSERT_EQ(0u, Corv_Ttk_Chan_GetPrevChannel(&cur, &out, 255));
  EXPECT_EQ(2u, out.ProgIndex);
  EXPECT_EQ(0x0102, out.chan_3digit_num) << "the service id";
  EXPECT_EQ(15, out.branch_num) << "the transponder";
  EXPECT_EQ(0x4010, out.tsid);

  cur = Chan(6, 0);
  out = TTK_ChanStruct{};
  out.serviceType = 7;
  ASSERT_EQ(0u, Corv_Ttk_Chan_GetNextChannel(&cur, &out, 255));
  EXPECT_EQ(1, out.chan_3digit_num) << "the key number";
  EXPECT_EQ(7u, out.serviceType) << "kept";

  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetNextChannel(nullptr, &out, 255));
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetPrevChannel(&cur, nullptr, 255));
}

TEST_F(ChanNavigateTest, DefaultChannelOfEachSource) {
  struct Case {
    const char* name;
    void (*setup)();
    // A failed search still writes the record. Cable falls back to type 0, index 62, number 13,
    // and analog otherwise to type 3, index 1, number 1. The digital sources give their own type
    // with index 0, and an external input gives zeros. Callers must go by the result, not by a
    // filled record. Unlike in navigation, kinds are not paired: 162 finds entry 7, not the radio
    // in entry 3.
    uint32_t source, service_type, result, type, index;
    uint16_t number;
  } cases[] = {
      {"analog, either kind", [] {}, 100, 255, 0, 3, 1, 1},
      {"cable", [] {}, 110, 255, 0, 0, 5, 5},
      {"no cable channel", [] { sysInfo.AnalogChan[5].flags = sysInfo.AnalogChan[62].flags = 0; }, 110, 255, 1, 0,
       62, 13},
      {"no air channel", [] { sysInfo.AnalogChan[1].flags = sysInfo.AnalogChan[100].flags = 0; }, 111, 255, 1, 3, 1,
       1},
      {"no analog channel", [] { std::memset(sysInfo.AnalogChan, 0, sizeof sysInfo.AnalogChan); }, 100, 255, 1, 3,
       1, 1},
      {"terrestrial, any: the lowest number", [] {}, 113, 255, 0, 4, 1, 0x0011},
      {"terrestrial radio", [] {}, 113, 2, 0, 4, 3, 0x0013},
      {"types match exactly", [] {}, 113, 162, 0, 4, 7, 0x0017},
      {"a skipped temporary service is no default", [] { OnAir({0x0405}); }, 113, 161, 1, 4, 0, 0},
      {"BS", [] {}, 154, 2, 0, 8, 2, 0x0102},
      {"CS on the current path", [] {}, 155, 255, 0, 9, 2, 0x0052},
      {"empty BS", [] { sysInfo.BSChanTotal = 0; }, 154, 255, 1, 8, 0, 0},
      {"external input", [] {}, 301, 255, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.setup();
    // Nonzero in each field the table checks, so that the zeros expected from failing rows must
    // have been written by the call.
    TTK_ChanStruct out = Chan(9, 99, 99, 9);
    out.ChanExt = 5;
    EXPECT_EQ(c.result, Corv_Ttk_Chan_GetDefaultChannel(c.source, c.service_type, &out));
    EXPECT_EQ(c.type, out.ChanType);
    EXPECT_EQ(c.index, out.ProgIndex);
    EXPECT_EQ(c.number, out.chan_3digit_num);
    EXPECT_EQ(0u, out.ChanExt) << "built from scratch";
    TearDown();
  }
  // The last row's TearDown emptied the tables, so they are filled again for the checks that
  // follow.
  SetUp();
  TTK_ChanStruct out{};
  ASSERT_EQ(0u, Corv_Ttk_Chan_GetDefaultChannel(113, 255, &out));
  EXPECT_EQ(0x7FE0, out.tsid) << "terrestrial defaults carry the TS id";
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetDefaultChannel(113, 255, nullptr));
}

TEST_F(ChanNavigateTest, LatestChannelOfEachSource) {
  // A cable record is kept in the same slot as an air one, and source 110 reads it from there.
  sysInfo.LastAirATV = Chan(0, 62, 13);
  sysInfo.LastAirDTV[TTK_LAST_CHAN] = Chan(4, 3);
  sysInfo.LastAirDTV[TTK_LAST_DATA_CHAN] = Chan(4, 4);
  sysInfo.LastBSDTV[TTK_LAST_TV_CHAN] = Chan(8, 1);
  sysInfo.LastCSDTV[TTK_LAST_CS2_CHAN] = Chan(9, 2);
  struct Case {
    // Type 255 reads the general slot and a kind reads its own, with no fallback between them on
    // BS: the TV slot alone is filled, so 154 with 1 gives index 1 but 154 with 255 fails. For CS
    // with 255 the slot of the current path answers, here CS2 with index 2. On failure the marker
    // 77 stays.
    uint32_t source, service_type, result, index;
  } cases[] = {
      {110, 1, 0, 62}, {113, 255, 0, 3}, {113, 192, 0, 4}, {113, 1, 1, 77},  {113, 161, 1, 77},
      {154, 1, 0, 1},  {154, 255, 1, 77}, {155, 255, 0, 2}, {155, 1, 1, 77}, {301, 255, 1, 77},
  };
  for (const Case& c : cases) {
    TTK_ChanStruct out = Chan(7, 77);
    EXPECT_EQ(c.result, Corv_Ttk_Chan_GetLatestChannel(0, c.source, c.service_type, &out))
        << c.source << "/" << c.service_type;
    EXPECT_EQ(c.index, out.ProgIndex) << c.source << "/" << c.service_type;
  }
  // The terrestrial last record is still filled; an empty table alone must make the call fail.
  sysInfo.AirChanTotal = 0;
  TTK_ChanStruct out{};
  EXPECT_EQ(1u, Corv_Ttk_Chan_GetLatestChannel(0, 113, 255, &out)) << "no terrestrial channel";
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetLatestChannel(0, 113, 255, nullptr));
}

TEST_F(ChanNavigateTest, SetLastFilesByKindOfServiceAndCSPath) {
  TTK_ChanStruct data = Chan(4, 4);
  data.serviceType = 192;
  TTK_Chan_SetLastAirDTV(0, &data);
  EXPECT_EQ(4u, sysInfo.LastAirDTV[TTK_LAST_CHAN].ProgIndex);
  EXPECT_EQ(4u, sysInfo.LastAirDTV[TTK_LAST_DATA_CHAN].ProgIndex);
  EXPECT_EQ(0u, sysInfo.LastAirDTV[TTK_LAST_TV_CHAN].ProgIndex);
  TTK_ChanStruct temp = Chan(4, 5);
  temp.serviceType = 161;
  TTK_Chan_SetLastAirDTV(0, &temp);
  EXPECT_EQ(5u, sysInfo.LastAirDTV[TTK_LAST_CHAN].ProgIndex);
  EXPECT_EQ(0u, sysInfo.LastAirDTV[TTK_LAST_TV_CHAN].ProgIndex) << "only the last channel for other types";

  // A BS record is passed to the three other setters. Each must check the type and leave its slots
  // alone, so the 5 filed above stays.
  TTK_ChanStruct wrong = Chan(8, 1);
  TTK_Chan_SetLastAirDTV(0, &wrong);
  TTK_Chan_SetLastAirATV(0, &wrong);
  TTK_Chan_SetLastCSDTV(0, &wrong);
  EXPECT_EQ(5u, sysInfo.LastAirDTV[TTK_LAST_CHAN].ProgIndex);
  EXPECT_EQ(0u, sysInfo.LastAirATV.ProgIndex);
  EXPECT_EQ(0u, sysInfo.LastCSDTV[TTK_LAST_CHAN].ProgIndex);

  const struct {
    uint32_t index;
    // Network 9 belongs to neither path but is filed in the CS2 slot, the same as network 7.
    int slot;
  } cs[] = {{1, TTK_LAST_CS1_CHAN}, {2, TTK_LAST_CS2_CHAN}, {3, TTK_LAST_CS2_CHAN}};  // networks 6, 7, 9
  for (const auto& c : cs) {
    std::memset(sysInfo.LastCSDTV, 0, sizeof sysInfo.LastCSDTV);
    TTK_ChanStruct chan = Chan(9, c.index);
    TTK_Chan_SetLastCSDTV(0, &chan);
    EXPECT_EQ(c.index, sysInfo.LastCSDTV[TTK_LAST_CHAN].ProgIndex);
    EXPECT_EQ(c.index, sysInfo.LastCSDTV[c.slot].ProgIndex) << c.index;
    // Names the other CS slot, which works only as long as the CS1 and CS2 constants add up to 3.
    EXPECT_EQ(0u, sysInfo.LastCSDTV[3 - c.slot].ProgIndex) << c.index;
  }
}

TEST_F(ChanNavigateTest, CSPathSwitching) {
  uint32_t path = 9;
  ASSERT_EQ(0u, Corv_Ttk_SYS_GetCurrentCSPath(&path));
  EXPECT_EQ(1u, path) << "CS2 at start";
  EXPECT_EQ(1501u, Corv_Ttk_SYS_GetCurrentCSPath(nullptr));

  // The path already current: nothing happens.
  EXPECT_EQ(0u, Corv_Ttk_SYS_SetCurrentCSPath(1));
  EXPECT_EQ(0u, sysInfo.LastCSDTV[TTK_LAST_CHAN].ProgIndex);

  // Inverting records the first channel of the new path as the CS last channel.
  uint32_t now = 9;
  // Goes from path 1 to path 0, whose first entry is 1 on network 6; that entry lands in the CS1
  // slot and in the general one.
  EXPECT_EQ(0u, TTK_Chan_InvertCurrentCSPath(&now));
  EXPECT_EQ(0u, now);
  EXPECT_EQ(1u, sysInfo.LastCSDTV[TTK_LAST_CS1_CHAN].ProgIndex);
  EXPECT_EQ(1u, sysInfo.LastCSDTV[TTK_LAST_CHAN].ProgIndex);

  // Any other value than the current path inverts it.
  EXPECT_EQ(0u, Corv_Ttk_SYS_SetCurrentCSPath(5));
  Corv_Ttk_SYS_GetCurrentCSPath(&path);
  EXPECT_EQ(1u, path);
  // Back on path 1 the first entry is 2, on network 7, and it replaces the 1 filed by the
  // inversion before.
  EXPECT_EQ(2u, sysInfo.LastCSDTV[TTK_LAST_CHAN].ProgIndex);

  // A path without a service or a last record: switched, the CS last channel unchanged.
  for (uint32_t i = 1; i <= 4; i++) sysInfo.CSChan[i].network_id = 7;
  // The last records go too, because one kept for the new path would be used even with no entry on
  // it.
  std::memset(sysInfo.LastCSDTV, 0, sizeof sysInfo.LastCSDTV);
  // The 7 reports only that no channel was found. The path has been switched all the same, as now
  // reads 0.
  EXPECT_EQ(7u, TTK_Chan_InvertCurrentCSPath(&now));
  EXPECT_EQ(0u, now);
  EXPECT_EQ(0u, sysInfo.LastCSDTV[TTK_LAST_CHAN].ProgIndex);
  // The path is 0 at this point, so asking for 1 inverts it back to the value the fixture starts
  // from.
  EXPECT_EQ(0u, Corv_Ttk_SYS_SetCurrentCSPath(1));
}

TEST_F(ChanNavigateTest, CSChannelOfAPath) {
  TTK_ChanStruct out{};
  out.ChanExt = 0x55;
  // No last record: the first entry of the path, whatever its flags.
  sysInfo.CSChan[2].flags = TTK_CHAN_BSKIP;
  ASSERT_EQ(0u, Corv_Ttk_Chan_GetCSDTVByType(1, &out));
  EXPECT_EQ(9u, out.ChanType);
  EXPECT_EQ(2u, out.ProgIndex);
  EXPECT_EQ(0x0052, out.chan_3digit_num);
  EXPECT_EQ(0x55u, out.ChanExt) << "kept";
  // A last record of the path wins.
  sysInfo.LastCSDTV[TTK_LAST_CS1_CHAN] = Chan(9, 4);
  // Entries 1 and 4 are both on path 0. Getting 4 shows that the last record is preferred to the
  // first entry in the table.
  ASSERT_EQ(0u, Corv_Ttk_Chan_GetCSDTVByType(0, &out));
  EXPECT_EQ(4u, out.ProgIndex);
  // None on the path.
  sysInfo.CSChan[2].network_id = 6;
  // Filled with 3s because a failed lookup must clear these fields, unlike a failed step to the
  // next channel, which leaves the record alone.
  out = Chan(9, 3, 3, 3);
  out.tsid = 3;
  EXPECT_EQ(7u, Corv_Ttk_Chan_GetCSDTVByType(1, &out));
  EXPECT_EQ(0u, out.ProgIndex + out.chan_3digit_num + out.branch_num + out.tsid + out.serviceType);
  EXPECT_EQ(1500u, Corv_Ttk_Chan_GetCSDTVByType(2, &out));
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetCSDTVByType(0, nullptr));

  uint32_t path = 5;
  // The call succeeds for network 9 although there is no path to give, so a caller has to test the
  // value for 0xFFFFFFFF besides the result.
  EXPECT_EQ(0u, Corv_Ttk_Chan_GetCSPathByChan(Chan(9, 3), &path));
  EXPECT_EQ(0xFFFFFFFFu, path) << "network 9 lies on neither path";
  // A record that is not CS gives 7 and an index above the total of 4 gives 10.
  EXPECT_EQ(7u, Corv_Ttk_Chan_GetCSPathByChan(Chan(8, 1), &path));
  EXPECT_EQ(10u, Corv_Ttk_Chan_GetCSPathByChan(Chan(9, 5), &path)) << "past the total";
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetCSPathByChan(Chan(9, 1), nullptr));
}

}  // namespace
