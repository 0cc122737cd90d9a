// Input sources: the predicates and queries over the factory source list, and the source switches
// against recording fakes of the display layer, the A/V core, the caption decoder, the channel
// module and data broadcasting (with the real background-service table and configuration store).
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "Utility.h"
#include "platform/paths.h"
#include "ttk_fakes.h"
#include "ttk_internal.h"
#include "tvtest/tvtest.h"

namespace {

using Calls = std::vector<std::string>;

// Searched for in captured standard output. Finding it means the called function printed an
// assertion line; the text of the failed condition is then looked up separately.
const char* const kAssertHead = "ASSERT corv_failed";

// Gives a test the factory source list with the terrestrial tuner, id 113, as both current and
// previous source, and fakes that record calls as strings. sysInfo, the trace level, the service
// table and the dynamic file outlive a test, so setup and teardown both clear them to keep results
// independent of test order.
class InputSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept because trace_levels is shared by the whole test program; TearDown puts the old level
    // back.
    saved_level_ = trace_levels[TTK_TRACE_MODULE];
    trace_levels[TTK_TRACE_MODULE] = 6;
    // Must come before the default list is restored, because Clean zeroes sysInfo and would wipe
    // the list again.
    Clean();
    ASSERT_EQ(0u, TTK_CFG_RestoreDefaultTVSourceInfo());
    // Clean left both ids at 0, which is no listed source, so a known tuner is set for the
    // switches to start from.
    sysInfo.CurSrcID = 113;
    sysInfo.PrevSrcID = 113;
    TTK_BG_InitServiceList();
    ttkfake::InstallDisplayLayer();
    // Drops calls recorded during setup, so that Seen() starts empty and a test can compare the
    // complete call list.
    ttkfake::Reset();
  }
  void TearDown() override {
    ttkfake::RemoveDisplayLayer();
    Clean();
    // Rebuilds the service table after the wipe, since a switch can change it: selecting the
    // terrestrial tuner from the analog one turns TTK_BG_EIAJ off.
    TTK_BG_InitServiceList();
    trace_levels[TTK_TRACE_MODULE] = saved_level_;
  }
  // Removing the dynamic file is what lets a test read "nothing written" as -1 from DynamicWord. A
  // fresh Script also takes back results scripted by an earlier test, such as a refused demux
  // path.
  static void Clean() {
    ttk::ForgetPendingItems();
    unlink(plat::Path(ttk::kDynamicFile).c_str());
    std::memset(&sysInfo, 0, sizeof sysInfo);
    ttkfake::Reset();
    ttkfake::Scripted() = ttkfake::Script{};
  }
  // The stored dynamic information's word at `offset`, or -1 without a file.
  static int64_t DynamicWord(size_t offset) {
    // Read in two steps: the call with a null buffer yields the stored length, the second fills a
    // buffer of that size.
    unsigned size = 0;
    if (Corv_Util_ReadConfigLength(ttk::kDynamicFile, nullptr, &size) != 0) return -1;
    std::vector<uint8_t> b(size);
    if (Corv_Util_ReadConfigLength(ttk::kDynamicFile, b.data(), &size) != 0 || size < offset + 4) return -1;
    // The word is big-endian, so bytes 00 00 01 2D give 301. Widening the top byte to 64 bits
    // first keeps large words positive, so a stored word can't be mistaken for the -1 of a missing
    // file.
    return (int64_t{b[offset]} << 24) | (b[offset + 1] << 16) | (b[offset + 2] << 8) | b[offset + 3];
  }
  // The calls, without the channel module's own bookkeeping.
  static Calls Seen() {
    // Calls starting with SetCurrentChan or SetLast are dropped and the rest keep their order, so
    // the tests compare the sequence as well as the content.
    Calls seen;
    for (const std::string& c : ttkfake::Calls())
      if (c.rfind("SetCurrentChan", 0) != 0 && c.rfind("SetLast", 0) != 0) seen.push_back(c);
    return seen;
  }
  int saved_level_ = 0;
};

// ---------------------------------------------------------------- predicates

using IdPredicate = uint32_t (*)(TVInputSrcID);
// Pairs a predicate with a label, so a failed comparison prints class names instead of function
// addresses.
struct NamedPredicate {
  const char* name;
  IdPredicate predicate;
};
const NamedPredicate kIdPredicates[] = {
    {"CableAnalog", Corv_Ttk_Input_IsCableAnalogID},   {"CableDigital", Corv_Ttk_Input_IsCableDigitalID},
    {"Cable", Corv_Ttk_Input_IsCableID},               {"AirAnalog", Corv_Ttk_Input_IsAirAnalogTVID},
    {"AirDigital", Corv_Ttk_Input_IsAirDigitalTVID},   {"Air", Corv_Ttk_Input_IsAirTVID},
    {"BS", Corv_Ttk_Input_IsBSDigitalID},              {"CS", Corv_Ttk_Input_IsCSDigitalID},
    {"ATV", Corv_Ttk_Input_IsATVID},                   {"DTV", Corv_Ttk_Input_IsDTVID},
    {"TV", Corv_Ttk_Input_IsTVID},                     {"CVBS", Corv_Ttk_Input_IsCVBSID},
    {"SVideo", Corv_Ttk_Input_IsSVIDEOID},             {"Component", Corv_Ttk_Input_IsComponentID},
    {"VGA", Corv_Ttk_Input_IsVGAID},                   {"AV", Corv_Ttk_Input_IsAVID},
};

// Collects the labels of the predicates that accept an id and compares the whole set, so a wrongly
// accepted class fails just as a missing one does. Some results are easy to get wrong: 112 is
// digital cable yet counts as neither DTV nor TV, and 501 to 504 are AV without a narrower class.
TEST_F(InputSourceTest, EachIdBelongsToExactlyItsClasses) {
  struct Case {
    TVInputSrcID id;
    std::set<std::string> classes;
  };
  // The numbers sit at the edges of the ranges: 301 and 304 are CVBS while 300 and 305 belong to
  // no class, and 504 is AV while 505 is not.
  const Case cases[] = {
      {110, {"CableAnalog", "Cable", "ATV", "TV"}},
      {111, {"AirAnalog", "Air", "ATV", "TV"}},
      {112, {"CableDigital", "Cable"}},
      {113, {"AirDigital", "Air", "DTV", "TV"}},
      {154, {"BS", "DTV", "TV"}},
      {155, {"CS", "DTV", "TV"}},
      {300, {}},
      {301, {"CVBS", "AV"}},
      {304, {"CVBS", "AV"}},
      {305, {}},
      {351, {"SVideo", "AV"}},
      {354, {"SVideo", "AV"}},
      {401, {"Component", "AV"}},
      {404, {"Component", "AV"}},
      {451, {"VGA", "AV"}},
      {454, {"VGA", "AV"}},
      {501, {"AV"}},
      {504, {"AV"}},
      {505, {}},
      {601, {}},
      {602, {}},
      {900, {}},
      {0, {}},
      {0xFFFFFFFF, {}},
  };
  for (const Case& c : cases) {
    std::set<std::string> got;
    for (const NamedPredicate& p : kIdPredicates)
      if (p.predicate(c.id)) got.insert(p.name);
    EXPECT_EQ(c.classes, got) << "id " << c.id;
  }
  // 255 is the index that stands for no input, whereas 900 is the matching id; passing the id
  // where an index is expected gives 0.
  EXPECT_EQ(1u, Corv_Ttk_Input_IsNoInputIndex(255));
  EXPECT_EQ(0u, Corv_Ttk_Input_IsNoInputIndex(900));
  EXPECT_EQ(0u, Corv_Ttk_Input_IsNoInputIndex(0));
}

// Unlike the id predicates, these first look up the row in sysInfo.ViSrc, so the answer depends on
// the list's length. An index outside it gives 0 plus one complaint, whose form depends on the
// predicate.
TEST_F(InputSourceTest, IndexPredicatesLookAtTheListAndComplainOutsideIt) {
  struct IndexPredicate {
    uint32_t (*predicate)(uint32_t);
    bool asserts;  // the complaint is the assertion line, else a log line
  };
  const IndexPredicate predicates[] = {
      {Corv_Ttk_Input_IsTVIndex, true},           {TTK_Input_IsDTVIndex, true},
      {Corv_Ttk_Input_IsATVIndex, false},         {TTK_Input_IsAVIndex, false},
      {Corv_Ttk_Input_IsCableAnalogIndex, false}, {Corv_Ttk_Input_IsAirIndex, false},
      {Corv_Ttk_Input_IsAirDigitalTVIndex, false}, {Corv_Ttk_Input_IsAirAnalogTVIndex, false},
  };
  struct Case {
    uint32_t index;
    uint32_t want[8];  // in the order of `predicates`
    bool complaint;
  };
  // Row 2 holds id 155, which is TV and DTV but not air, hence {1,1,0,0,0,0,0,0}. With 16 entries,
  // 15 is the last valid index and 16 the first to draw a complaint; 255 is accepted silently as
  // no input.
  const Case cases[] = {
      {0, {1, 1, 0, 0, 0, 1, 1, 0}, false},   // 113
      {2, {1, 1, 0, 0, 0, 0, 0, 0}, false},   // 155
      {3, {1, 0, 1, 0, 0, 1, 0, 1}, false},   // 111
      {4, {0, 0, 0, 1, 0, 0, 0, 0}, false},   // 301
      {13, {0, 0, 0, 1, 0, 0, 0, 0}, false},  // 503
      {15, {0, 0, 0, 0, 0, 0, 0, 0}, false},  // 602
      {255, {0, 0, 0, 0, 0, 0, 0, 0}, false},
      {16, {0, 0, 0, 0, 0, 0, 0, 0}, true},   // the end row is not in the list
      {20, {0, 0, 0, 0, 0, 0, 0, 0}, true},
      {0xFFFFFFFF, {0, 0, 0, 0, 0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    for (size_t p = 0; p < 8; p++) {
      // Both captures are opened afresh for a single call, so a message from one predicate can't
      // satisfy the check on the next.
      utiltest::MessageCapture log;
      testing::internal::CaptureStdout();
      EXPECT_EQ(c.want[p], predicates[p].predicate(c.index)) << "index " << c.index << " predicate " << p;
      std::string out = testing::internal::GetCapturedStdout();
      bool asserted = out.find(kAssertHead) != std::string::npos;
      bool logged = log.Contains("Invalid TV input index.");
      // Together with the next check this requires the complaint in its expected form and its
      // absence in the other form.
      EXPECT_EQ(c.complaint && predicates[p].asserts, asserted) << "index " << c.index << " predicate " << p;
      EXPECT_EQ(c.complaint && !predicates[p].asserts, logged) << "index " << c.index << " predicate " << p;
      if (asserted) {
        // The condition is matched as source text, spacing included, so reformatting it or
        // renaming its variables in the implementation breaks this test. It also shows why 255
        // passes: it is exempted beside the two upper bounds.
        EXPECT_NE(std::string::npos, out.find("((TVInputIndex >=0 ) && (TVInputIndex<sysInfo.nViSrc) && "
                                              "(TVInputIndex<(20)))|| (TVInputIndex ==0xff)"));
      }
    }
  }
}

// ---------------------------------------------------------------- queries

TEST_F(InputSourceTest, IdsAndIndexesTranslateBothWays) {
  ASSERT_EQ(16u, sysInfo.nViSrc);
  EXPECT_STREQ("DTV Air Tuner", sysInfo.ViSrc[0].Desc);
  EXPECT_STREQ("EXT 2", sysInfo.ViSrc[15].Desc);
  struct IdCase {
    TVInputSrcID id;
    uint32_t index;
  };
  // 900 translates to 255 without having a row. 110 and 504 are ids the predicates recognise, but
  // the factory list has no row for them, so they give 0xFFFFFFFF.
  for (const IdCase& c : {IdCase{155, 2}, IdCase{113, 0}, IdCase{602, 15}, IdCase{900, 255}, IdCase{110, 0xFFFFFFFF},
                          IdCase{504, 0xFFFFFFFF}})
    EXPECT_EQ(c.index, TTK_Input_GetIndexByID(c.id)) << c.id;
  struct IndexCase {
    uint32_t index;
    TVInputSrcID id;
    bool asserts;
  };
  // 254 asserts although its neighbour 255 maps to 900: the exemption covers that one value, not a
  // range.
  for (const IndexCase& c : {IndexCase{3, 111, false}, IndexCase{0, 113, false}, IndexCase{255, 900, false},
                             IndexCase{16, 0xFFFFFFFF, true}, IndexCase{254, 0xFFFFFFFF, true}}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.id, TTK_Input_GetIDByIndex(c.index)) << c.index;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.asserts, out.find(kAssertHead) != std::string::npos) << c.index;
  }
  // Set directly so that no switch runs; the lookups below then translate 401 to row 8 and 900 to
  // 255.
  sysInfo.CurSrcID = 401;
  sysInfo.PrevSrcID = 900;
  EXPECT_EQ(401u, Corv_Ttk_Input_GetCurSrcID(1));
  EXPECT_EQ(900u, Corv_Ttk_Input_GetPrevSrcID());
  EXPECT_EQ(8u, TTK_Input_GetCurIndex(0));
  EXPECT_EQ(255u, TTK_Input_GetPrevSrcIndex());
  // An empty list holds no id.
  sysInfo.nViSrc = 0;
  EXPECT_EQ(0xFFFFFFFFu, TTK_Input_GetIndexByID(113));
  EXPECT_EQ(255u, TTK_Input_GetIndexByID(900));
}

// The text comes from the row of the current id, with 900 handled apart from the list. An unlisted
// current id asserts and still returns a printable string, the word NULL, not a null pointer.
TEST_F(InputSourceTest, DescriptionOfTheCurrentSource) {
  struct Case {
    TVInputSrcID current;
    const char* text;
    bool asserts;
  };
  for (const Case& c : {Case{900, "Closed Window", false}, Case{113, "DTV Air Tuner", false},
                        Case{502, "HDMI 2", false}, Case{110, "NULL", true}}) {
    sysInfo.CurSrcID = c.current;
    testing::internal::CaptureStdout();
    EXPECT_STREQ(c.text, TTK_Input_GetDescription()) << c.current;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.asserts, out.find(kAssertHead) != std::string::npos) << c.current;
  }
}

// The count goes in as the room in the caller's array and comes back as the number of entries
// written. When room runs out the result is 1503, but the entries that fitted are still delivered.
TEST_F(InputSourceTest, EnabledSourcesListedWithinTheCallersRoom) {
  uint32_t indexes[20];
  // The filler 77 shows where writing stopped: with room for 3, the fourth element must still hold
  // it.
  std::fill(std::begin(indexes), std::end(indexes), 77u);
  uint32_t count = 3;
  EXPECT_EQ(1503u, Corv_Ttk_Input_GetMPAllSrcIndex(indexes, &count));
  EXPECT_EQ(3u, count);
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 77}), std::vector<uint32_t>(indexes, indexes + 4));

  // Two of 16 rows are disabled, leaving 14. The reported indexes keep their list positions, so 1
  // and 5 are skipped and the later rows are not renumbered.
  sysInfo.ViSrc[1].Enable = 0;
  sysInfo.ViSrc[5].Enable = 0;
  count = 20;
  ASSERT_EQ(0u, Corv_Ttk_Input_GetMPAllSrcIndex(indexes, &count));
  ASSERT_EQ(14u, count);
  EXPECT_EQ((std::vector<uint32_t>{0, 2, 3, 4, 6, 7}), std::vector<uint32_t>(indexes, indexes + 6));
  count = 14;  // exactly enough
  uint32_t ids[20];
  ASSERT_EQ(0u, Corv_Ttk_Input_GetMPAllSrcID(ids, &count));
  ASSERT_EQ(14u, count);
  EXPECT_EQ((std::vector<uint32_t>{113, 155, 111, 301, 302, 352}), std::vector<uint32_t>(ids, ids + 6));
  EXPECT_EQ(602u, ids[13]);
  count = 2;
  EXPECT_EQ(1503u, Corv_Ttk_Input_GetMPAllSrcID(ids, &count));
  EXPECT_EQ(2u, count);
  EXPECT_EQ((std::vector<uint32_t>{113, 155}), std::vector<uint32_t>(ids, ids + 2));

  testing::internal::CaptureStdout();
  EXPECT_EQ(1501u, Corv_Ttk_Input_GetMPAllSrcIndex(nullptr, &count));
  EXPECT_EQ(1501u, Corv_Ttk_Input_GetMPAllSrcID(ids, nullptr));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("(MPSrcIndexArray != ((void *)0)) && (pCount != ((void *)0))"));
}

// In contrast to the two queries above, room is measured against the listed rows, not the enabled
// ones. Room for 10 is refused although just 5 would be returned, and nothing is written; with 16
// the call succeeds and sets the count to 5.
TEST_F(InputSourceTest, AllSourcesNeedRoomForTheWholeList) {
  for (uint32_t k = 5; k < 16; k++) sysInfo.ViSrc[k].Enable = 0;
  TTK_InputSrcEntry entries[20] = {};
  uint32_t count = 10;  // 5 enabled, 16 listed
  EXPECT_EQ(1503u, Corv_Ttk_Input_GetAllSrc(entries, &count));
  EXPECT_EQ(10u, count);
  EXPECT_EQ(0u, entries[0].ID);
  count = 16;
  ASSERT_EQ(0u, Corv_Ttk_Input_GetAllSrc(entries, &count));
  ASSERT_EQ(5u, count);
  // The row is copied whole, including its index field, so a caller can map the entry back to its
  // list position.
  EXPECT_EQ(0, std::memcmp(&entries[4], &sysInfo.ViSrc[4], sizeof entries[4]));
  EXPECT_STREQ("CVBS 1", entries[4].Desc);
  EXPECT_EQ(4u, entries[4].index);
  testing::internal::CaptureStdout();
  EXPECT_EQ(1501u, Corv_Ttk_Input_GetAllSrc(nullptr, &count));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("(pArray != ((void *)0)) && (pArrayCount != ((void *)0))"));
}

// Steps by list position and wraps at both ends: from row 15 next gives 0, from row 0 previous
// gives 15. Disabled rows are not skipped, so a caller that wants an enabled source must check
// that itself.
TEST_F(InputSourceTest, NextAndPreviousWrapAroundTheList) {
  struct Case {
    const char* what;
    TVInputSrcID current;
    uint8_t entries;
    uint32_t window;
    bool previous;
    uint32_t result;
    uint32_t index;  // 99: untouched
    const char* printed;
  };
  // An unlisted current id such as 110 is no failure: next starts at row 0 and previous at row 15.
  // No input and an empty list give 1, another window gives 1500, and in those cases the caller's
  // index keeps its value.
  const Case cases[] = {
      {"last to first", 602, 16, 0, false, 0, 0, nullptr},
      {"first to last", 113, 16, 0, true, 0, 15, nullptr},
      {"disabled entries count", 113, 16, 0, false, 0, 1, nullptr},
      {"middle back", 301, 16, 0, true, 0, 3, nullptr},
      {"no input", 900, 16, 0, false, 1, 99, nullptr},
      {"no input, previous", 900, 16, 0, true, 1, 99, ", 0 failed"},
      {"other window", 113, 16, 1, false, 1500, 99, "WinType == _MAIN_WIN_"},
      {"empty list", 113, 0, 0, false, 1, 99, nullptr},
      {"empty list, previous", 113, 0, 0, true, 1, 99, nullptr},
      {"current not listed", 110, 16, 0, false, 0, 0, nullptr},
      {"current not listed, previous", 110, 16, 0, true, 0, 15, nullptr},
  };
  // Disables the row after 113, so the case that expects index 1 proves that disabled rows are
  // counted.
  sysInfo.ViSrc[1].Enable = 0;
  for (const Case& c : cases) {
    sysInfo.CurSrcID = c.current;
    sysInfo.nViSrc = c.entries;
    uint32_t index = 99;
    testing::internal::CaptureStdout();
    uint32_t result = c.previous ? Corv_Ttk_Input_GetPrevIndex(c.window, &index)
                                 : Corv_Ttk_Input_GetNextIndex(c.window, &index);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.result, result) << c.what;
    EXPECT_EQ(c.index, index) << c.what;
    if (c.printed) {
      EXPECT_NE(std::string::npos, out.find(c.printed)) << c.what << ": " << out;
    } else {
      EXPECT_EQ(std::string::npos, out.find(kAssertHead)) << c.what;
    }
  }
  // The last cases emptied or refilled the list; a full one makes sure that 1501 comes from the
  // null pointer alone.
  sysInfo.nViSrc = 16;
  testing::internal::CaptureStdout();
  EXPECT_EQ(1501u, Corv_Ttk_Input_GetNextIndex(0, nullptr));
  EXPECT_EQ(1501u, Corv_Ttk_Input_GetPrevIndex(0, nullptr));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("pNextInputIndex != ((void *)0)"));
  EXPECT_NE(std::string::npos, out.find("pPrevInputIndex != ((void *)0)"));
}

// Reads and writes the Enable byte of a listed row. An unlisted id leaves the output byte alone,
// and the failure codes differ: 1 when reading, 2 when writing.
TEST_F(InputSourceTest, EnableByteOfAListedSourceOnly) {
  uint8_t enable = 7;
  EXPECT_EQ(0u, Corv_Ttk_Input_GetSrcIDEnable(301, &enable));
  EXPECT_EQ(1u, enable);
  EXPECT_EQ(0u, Corv_Ttk_Input_SetSrcIDEnable(301, 0));
  EXPECT_EQ(0u, sysInfo.ViSrc[4].Enable);
  EXPECT_EQ(0u, Corv_Ttk_Input_GetSrcIDEnable(301, &enable));
  EXPECT_EQ(0u, enable);
  EXPECT_EQ(0u, TTK_CFG_PendingItems()) << "kept in memory until the source item is saved";

  utiltest::MessageCapture log;
  enable = 7;
  EXPECT_EQ(1u, Corv_Ttk_Input_GetSrcIDEnable(900, &enable));
  EXPECT_EQ(1u, Corv_Ttk_Input_GetSrcIDEnable(110, &enable));
  EXPECT_EQ(7u, enable);
  EXPECT_EQ(2u, log.Count("No Such SrcID in TV_input_src[]!"));
  EXPECT_EQ(2u, Corv_Ttk_Input_SetSrcIDEnable(504, 0));
  EXPECT_TRUE(log.Contains("No Such TVInputSrcID available in TV_input_src!"));
}

// The id must be found among the first nViSrc rows. With 4 entries, 111 in row 3 is accepted and
// 301 in row 4 is refused with 11. 900 is refused too, so no input can't be recorded this way.
TEST_F(InputSourceTest, CurrentIdSetOnlyForAFactoryRowWithinTheList) {
  struct Case {
    uint8_t entries;
    TVInputSrcID id;
    uint32_t result;
  };
  for (const Case& c : {Case{16, 602, 0}, Case{16, 113, 0}, Case{16, 900, 11}, Case{16, 110, 11},
                        Case{4, 111, 0}, Case{4, 301, 11}, Case{0, 113, 11}}) {
    sysInfo.nViSrc = c.entries;
    // 5 is no listed id, so finding it afterwards proves that a refusal left the current id alone.
    sysInfo.CurSrcID = 5;
    EXPECT_EQ(c.result, TTK_Input_SetCurSrcID(c.id)) << c.id << " of " << int{c.entries};
    EXPECT_EQ(c.result == 0 ? c.id : 5u, sysInfo.CurSrcID);
  }
  // Recording the id is pure bookkeeping: none of the faked layers is called, so the picture
  // source itself doesn't change.
  EXPECT_TRUE(Seen().empty());
}

// ---------------------------------------------------------------- switches

TEST_F(InputSourceTest, ARefusedDemuxPathChangesNothing) {
  // The demux path is the first step of a switch to a digital tuner. Its refusal must end both
  // switch functions before the browser, audio or display is touched, and whatever code the layer
  // gives, here 5, the caller gets 1.
  ttkfake::Scripted().dmx_path_result = 5;
  sysInfo.CurSrcID = 113;
  sysInfo.PrevSrcID = 301;
  for (auto* sw : {Corv_Ttk_Input_SetSrcByID, TTK_Input_SetSrcByID}) {
    for (TVInputSrcID id : {113u, 154u, 155u}) {
      ttkfake::Reset();
      utiltest::MessageCapture log;
      EXPECT_EQ(1u, sw(0, id)) << id;
      EXPECT_EQ((Calls{"SetDmxPath 0 " + std::to_string(id)}), Seen());
      EXPECT_TRUE(log.Contains("Set tv input path error."));
      EXPECT_EQ(113u, sysInfo.CurSrcID);
      EXPECT_EQ(301u, sysInfo.PrevSrcID);
      EXPECT_EQ(0u, TTK_BG_IsPaused());
      EXPECT_EQ(0u, TTK_CFG_PendingItems());
      EXPECT_EQ(-1, DynamicWord(4)) << "nothing written";
    }
  }
}

TEST_F(InputSourceTest, AnIdMissingFromTheListIsRefusedAfterItsPaths) {
  // Shortening the list makes 154 and 111 unknown while leaving their classes intact, so the path
  // step still runs for 154 before the lookup fails with 1510.
  sysInfo.nViSrc = 1;  // the terrestrial tuner alone
  utiltest::MessageCapture log;
  EXPECT_EQ(1510u, Corv_Ttk_Input_SetSrcByID(0, 154));
  EXPECT_EQ((Calls{"SetDmxPath 0 154", "SetTSPath 1 0", "SetAribNetwork 1"}), Seen());
  EXPECT_TRUE(log.Contains("meet invalid tv input source ID:154"));
  ttkfake::Reset();
  // 111 is analog and has no digital path to set, so its refusal leaves no calls at all.
  EXPECT_EQ(1510u, TTK_Input_SetSrcByID(0, 111));
  EXPECT_TRUE(Seen().empty());
  EXPECT_TRUE(log.Contains("Not support digital network"));
  EXPECT_EQ(113u, sysInfo.CurSrcID);
  EXPECT_EQ(0u, TTK_BG_IsPaused());
}

TEST_F(InputSourceTest, FromATunerToAVideoInput) {
  // With captions on and superimposed text off, one StopCaption is expected; the internal switch
  // test further down turns both on and sees two.
  sysInfo.UserPref.caption_on = 1;
  sysInfo.UserPref.superimpose_on = 0;
  utiltest::MessageCapture log;
  ASSERT_EQ(0u, Corv_Ttk_Input_SetSrcByID(0, 301));
  EXPECT_TRUE(log.Contains("Not support digital network"));
  // The order matters: the old source's browser, audio, video and captions stop before the new
  // source is selected, and paused=1 shows that background services are held at that moment. The
  // event information stops come last.
  EXPECT_EQ((Calls{"BrowserHalt", "StopAudio 0 0", "StopVideo 0", "StopCaption 0 1 0", "Update 255 0",
                   "SelectTVSource 0 301 paused=1 eiaj=1", "Update 6 0", "StopEit 1", "StopEit 2", "StopEit 3",
                   "StopEit 4"}),
            Seen());
  EXPECT_EQ(6u, sysInfo.CurrentChan.ChanType);
  EXPECT_EQ(301u, sysInfo.CurSrcID);
  EXPECT_EQ(113u, sysInfo.PrevSrcID);
  // The dynamic file holds the current id at offset 4 and the previous id at offset 12.
  EXPECT_EQ(301, DynamicWord(4)) << "the dynamic file is written at once";
  EXPECT_EQ(113, DynamicWord(12));
  EXPECT_EQ(0u, TTK_BG_IsPaused());
  EXPECT_TRUE(ttk::BgFastPending(TTK_BG_SIGNAL_FORMAT));
}

TEST_F(InputSourceTest, FromTheAnalogTunerToTheTerrestrialTuner) {
  sysInfo.CurSrcID = 111;
  sysInfo.PrevSrcID = 113;
  sysInfo.UserPref.caption_on = 1;
  ASSERT_TRUE(ttk::BgEnabled(TTK_BG_EIAJ));
  ASSERT_EQ(0u, Corv_Ttk_Input_SetSrcByID(0, 113));
  // Coming from an analog tuner there are no audio, video or caption stops. eiaj=0 shows that the
  // sound check is already off when the source is selected. The terrestrial tuner starts two event
  // information tables where the satellite tuners start four.
  EXPECT_EQ((Calls{"SetDmxPath 0 113", "SetTSPath 0 0", "SetAribNetwork 0", "BrowserHalt", "Update 255 0",
                   "SelectTVSource 0 113 paused=1 eiaj=0", "StartEit 1", "StartEit 2"}),
            Seen());
  EXPECT_FALSE(ttk::BgEnabled(TTK_BG_EIAJ)) << "the analog sound check stays off";
  EXPECT_EQ(255u, sysInfo.CurrentChan.ChanType) << "left to the tuning that follows";
  EXPECT_EQ(113u, sysInfo.CurSrcID);
  EXPECT_EQ(111u, sysInfo.PrevSrcID);
  EXPECT_EQ(0u, TTK_BG_IsPaused());

  // And back: the check comes on with the analog tuner, which becomes the current channel's kind.
  ttkfake::Reset();
  // eiaj=0 at selection and enabled afterwards: the check is turned on after the analog source has
  // been selected, not before.
  ASSERT_EQ(0u, Corv_Ttk_Input_SetSrcByID(0, 111));
  EXPECT_EQ((Calls{"BrowserHalt", "StopAudio 0 0", "StopVideo 0", "StopCaption 0 1 0", "Update 255 0",
                   "SelectTVSource 0 111 paused=1 eiaj=0", "Update 3 0", "StopEit 1", "StopEit 2", "StopEit 3",
                   "StopEit 4"}),
            Seen());
  EXPECT_TRUE(ttk::BgEnabled(TTK_BG_EIAJ));
}

TEST_F(InputSourceTest, ChoosingTheCurrentCsTunerAlternatesTheCsNetworks) {
  sysInfo.CurSrcID = 155;
  sysInfo.PrevSrcID = 154;
  sysInfo.UserPref.caption_on = 1;
  sysInfo.UserPref.superimpose_on = 1;
  utiltest::MessageCapture log;
  struct Step {
    const char* network;
    const char* path;
  };
  // The network choice carries over from one switch to the next, so the order of the steps counts:
  // the first selection moves to CS2 with path 1, the second back to CS1 with path 0.
  for (const Step& step : {Step{"_ARIB_SAT_CS2_", "1"}, Step{"_ARIB_SAT_CS1_", "0"}}) {
    const std::string network = step.network, path = step.path;
    ttkfake::Reset();
    log.Clear();
    ASSERT_EQ(0u, Corv_Ttk_Input_SetSrcByID(0, 155));
    EXPECT_TRUE(log.Contains(std::string("Switch to ") + network + " now!")) << network;
    EXPECT_EQ((Calls{"SetDmxPath 0 155", "SetTSPath 2 0", "SetAribNetwork 2", "BrowserHalt", "StopAudio 0 0",
                     "StopVideo 0", "Update 255 0", "SelectTVSource 0 155 paused=1 eiaj=1", "InvertCSPath " + path,
                     "StartEit 1", "StartEit 2", "StartEit 3", "StartEit 4"}),
              Seen())
        << "no caption stop between digital tuners, no save of the source";
    // Choosing the current source again must not copy 155 into the previous id, or returning to
    // the earlier source, 154, would no longer work.
    EXPECT_EQ(154u, sysInfo.PrevSrcID);
    EXPECT_EQ(155u, sysInfo.CurSrcID);
  }
}

TEST_F(InputSourceTest, TheInternalSwitchRecordsOnlyTheCurrentId) {
  sysInfo.PrevSrcID = 301;
  sysInfo.UserPref.caption_on = 1;
  sysInfo.UserPref.superimpose_on = 1;
  // Makes the display layer refuse. The internal switch passes the 3 on, yet still records 154 as
  // current and starts the event tables.
  ttkfake::Scripted().select_source_result = 3;
  EXPECT_EQ(3u, TTK_Input_SetSrcByID(0, 154)) << "the display layer's answer";
  // Differs from the public switch in having no Update calls, in line with the checks below that
  // nothing is pending or stored.
  EXPECT_EQ((Calls{"SetDmxPath 0 154", "SetTSPath 1 0", "SetAribNetwork 1", "BrowserHalt", "StopAudio 0 0",
                   "StopVideo 0", "StopCaption 0 1 0", "StopCaption 0 0 0", "SelectTVSource 0 154 paused=1 eiaj=1",
                   "StartEit 1", "StartEit 2", "StartEit 3", "StartEit 4"}),
            Seen());
  EXPECT_EQ(154u, sysInfo.CurSrcID);
  EXPECT_EQ(301u, sysInfo.PrevSrcID);
  EXPECT_EQ(0u, TTK_CFG_PendingItems());
  EXPECT_EQ(-1, DynamicWord(4));
  EXPECT_EQ(0u, TTK_BG_IsPaused());
}

TEST_F(InputSourceTest, SwitchByIndexToNoInputAndBeyondTheList) {
  // 16 is one past the last row, so the call fails before anything is paused or stopped.
  EXPECT_EQ(1u, TTK_Input_SysSetSrcByIndex(0, 16));
  EXPECT_TRUE(Seen().empty());
  EXPECT_EQ(0u, TTK_BG_IsPaused());

  ttkfake::Scripted().select_source_result = 9;  // a refusal changes nothing here
  // 255 becomes id 900, and the result is 0 although the display layer answers 9. The ids move as
  // in a normal switch.
  ASSERT_EQ(0u, TTK_Input_SysSetSrcByIndex(0, 255));
  EXPECT_EQ((Calls{"BrowserHalt", "StopAudio 0 0", "StopVideo 0", "Update 255 0",
                   "SelectTVSource 0 900 paused=1 eiaj=1", "StopEit 1", "StopEit 2", "StopEit 3", "StopEit 4"}),
            Seen());
  EXPECT_EQ(900u, sysInfo.CurSrcID);
  EXPECT_EQ(113u, sysInfo.PrevSrcID);
  EXPECT_STREQ("Closed Window", TTK_Input_GetDescription());
}

TEST_F(InputSourceTest, PausesOfTheBackgroundNest) {
  // Adds one pause outside the switch. The switch adds and removes its own, so the count goes 1,
  // 2, 1, and the final resume brings it to 0.
  Corv_Ttk_BG_PauseAllService();
  ASSERT_EQ(0u, Corv_Ttk_Input_SetSrcByID(0, 301));
  EXPECT_EQ(1u, TTK_BG_IsPaused()) << "the caller's own pause outlives the switch";
  Corv_Ttk_BG_ResumeAllService();
  EXPECT_EQ(0u, TTK_BG_IsPaused());
}

TEST_F(InputSourceTest, AnUnmatchedAfterStepLeavesNoPauseBehind) {
  // Two surplus steps with nothing to undo. If the count fell to -2, the single BeforeChange below
  // would raise it to -1 and the services would go on running during a switch.
  TTK_Input_AfterChange(0);
  TTK_Input_AfterChange(0);
  EXPECT_EQ(0u, TTK_BG_IsPaused()) << "the count stops at 0";
  TTK_Input_BeforeChange(0);
  EXPECT_EQ(1u, TTK_BG_IsPaused());
  TTK_Input_AfterChange(0);
  EXPECT_EQ(0u, TTK_BG_IsPaused());
}

}  // namespace
