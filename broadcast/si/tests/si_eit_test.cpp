// The EIT store in memory: store results and notices, flag lists and completeness, one-time
// filters, network checks, the EIT filters, the memory budget and the flushes.
#include <map>
#include <thread>

#include "MessageCapture.h"
#include "platform/crc.h"
#include "si_eit.h"
#include "si_testutil.h"
#include "tvtest/tvtest.h"

namespace sitest {
namespace {

// The two present/following ids are mapped here and any other id is left to the store's own
// function, so 0x52, a table that is not kept, can still be passed in.
int TypeOf(uint8_t tid) {
  if (tid == 0x4E) return SI_EIT_PF;
  if (tid == 0x4F) return SI_EIT_PF_OTHER;
  return Si_Arib_TableGetEitType(tid);
}

// Calls the store's handler directly on the test's thread, with no demux and no table thread
// between, so the store can be checked as soon as it returns. Callbacks still come from another
// thread. On network 0 the channel given here has to be given again to StoredEit, since it is part
// of what finds the table node.
void Handle(const Bytes& s, int phy = 7, int filterid = -1) {
  Si_Arib_TableEITHandle(filterid, TypeOf(s[0]), s.data(), phy);
}

// The stored copy of a section's service and number, or empty.
Bytes StoredEit(const Bytes& s, int phy = 7) {
  EitTableNode* node = Si_Eit_FindNode(TypeOf(s[0]), s.data(), phy);
  if (!node) return {};
  Bytes out;
  // The lock covers both the search and the copy: the bytes belong to the list, and a newer
  // version of the section may replace them.
  pthread_mutex_lock(&node->lock);
  // Byte 6 is the section number and bytes 3 and 4 are the service id, high byte first: 0x04, 0x01
  // gives 0x0401.
  const SiEitKey key = {s[6], static_cast<uint16_t>((s[3] << 8) | s[4])};
  if (KSList* hit = k_slist_find_custom(node->sections, &key, Si_Arib_CompareEit)) {
    auto* c = static_cast<const uint8_t*>(hit->data);
    // The length field counts the bytes after itself, so the 3 header bytes are added to get the
    // whole section.
    out.assign(c, c + Si_Arib_TableGetSectLen(c) + 3);
  }
  pthread_mutex_unlock(&node->lock);
  return out;
}

// Counts the notices whose arguments are exactly this service and table, so other services used in
// the same test don't disturb the count. Callbacks must settle first, or a notice still under way
// would be missed.
size_t Completions(int sid, int tid) {
  SettleCallbacks();
  size_t n = 0;
  for (const Call& c : EitCalls("eit-complete")) n += c.args == std::vector<int>{sid, tid};
  return n;
}

// Filters of the section-filter library that serve one-time schedule requests (PID 0x12).
std::vector<int> OnceFilters() {
  std::vector<int> ids;
  // The PID and the type range are the whole test here: an ordinary schedule filter on PID 0x12
  // would be listed too. A test that relies on this list must not run one at the same time.
  for (int id = 0; id < SI_MAX_FILTERS; id++)
    if (SiFilterPID[id] == 0x12 && SiFilterType[id] >= SI_EIT_SCH && SiFilterType[id] <= SI_EIT_SCH_OTHER_EXT)
      ids.push_back(id);
  return ids;
}

// Gives each test a new board, registered callbacks, network 0 and the date 27 February 2011,
// 10:00. The date matters: the hour decides which segments have ended, and the flush tests move on
// to the 28th. Tests that switch network or hour need not switch back, as the next SetUp sets both
// again.
class EitStore : public ::testing::Test {
 protected:
  void SetUp() override {
    tftest::Pools pools;
    pools.large_num = 8;
    board_.reset(new SiBoard(pools));
    RegisterAll();
    Corv_Si_Arib_SetAribDigitalType(0);
    Corv_Si_Arib_SetCurrentDate(0, 2011, 2, 27, 10, 0);
  }
  std::unique_ptr<SiBoard> board_;
};

// The update call returns a verdict and the save call takes it: 0 for a service and number not yet
// held, 1 for an identical copy, 2 for a changed one. The cases build on each other, since each is
// judged against what the previous one left in the store, so their order can't be changed.
TEST_F(EitStore, UpdateResultsFollowTheStoredCopy) {
  EitHead h;
  h.service_id = 0x0401;
  h.secno = 5;
  h.last = 0x0F;
  h.seglast = 7;
  const Bytes v1 = Eit(h, {{0x10, {}}});
  EitHead h2 = h;
  h2.version = 2;
  const Bytes v2 = Eit(h2, {{0x10, {}}});
  const Bytes v2_other_crc = Eit(h2, {{0x11, {}}});
  EitHead h3 = h;
  h3.secno = 6;
  const Bytes other = Eit(h3, {{0x12, {}}});
  struct Case {
    const char* what;
    const Bytes& section;
    int update;
  } cases[] = {
      {"no table node yet", v1, 0},      {"the same section again", v1, 1},
      {"a new version", v2, 2},          {"the same version with another CRC", v2_other_crc, 2},
      {"another section number", other, 0}, {"that one again", other, 1},
  };
  for (const Case& c : cases) {
    const int r = Si_Arib_TableUpdateEIT(SI_EIT_SCH, c.section.data(), 7);
    EXPECT_EQ(r, c.update) << c.what;
    // A verdict of 1 skips the save, yet the check below still holds because the identical copy is
    // already there.
    if (r != 1) Si_Arib_TableSaveEIT(SI_EIT_SCH, c.section.data(), 7, r);
    EXPECT_EQ(StoredEit(c.section), c.section) << c.what;
  }
  // One copy per service and number; the replaced ones went back to their pool and the budget.
  EitTableNode* node = Si_Eit_FindNode(SI_EIT_SCH, v1.data(), 7);
  ASSERT_NE(node, nullptr);
  // Four different sections were saved, three of them under number 5 and one under number 6, which
  // leaves two.
  EXPECT_EQ(k_slist_length(node->sections), 2u);
}

// The first delivery is new and gives no update notice; the second differs in its version and
// gives one. On network 0 the arguments are section number, service id and table id, while the
// BS/CS callback has the transport stream id in front of them.
TEST_F(EitStore, AChangedSectionIsAnnouncedWithItsPackedKeyAndTheSameOneTriggersNothing) {
  struct Case {
    int net;
    uint16_t onid;
    const char* callback;
    std::vector<int> args;
  } cases[] = {
      {0, 0x7FE0, "eit-update", {0x23, 0x0402, 0x58}},
      {1, 4, "bscs-eit-update", {0x4031, 0x23, 0x0402, 0x58}},
  };
  for (const Case& c : cases) {
    g_calls.Clear();
    // The network has to be set before the sections are handled, because those with an original
    // network id of another network are dropped.
    Corv_Si_Arib_SetAribDigitalType(c.net);
    EitHead h;
    h.table_id = 0x58;
    h.service_id = 0x0402;
    h.secno = 0x23;
    h.last = 0x27;
    h.seglast = 0x27;
    h.tsid = 0x4031;
    h.onid = c.onid;
    const Bytes v1 = Eit(h, {{1, {}}});
    h.version = 2;
    const Bytes v2 = Eit(h, {{1, {}}});
    Handle(v1);
    Handle(v2);
    SettleCallbacks();
    std::vector<Call> updates = EitCalls(c.callback);
    ASSERT_EQ(updates.size(), 1u) << c.callback;
    EXPECT_EQ(updates[0].args, c.args);
    EXPECT_EQ(updates[0].thread, "SICallBkTableTh");
    // The same section again: no store, no check, no notice.
    const int32_t charged = Si_Arib_TableGetMemSize();
    Handle(v2);
    SettleCallbacks();
    EXPECT_EQ(EitCalls(c.callback).size(), 1u);
    EXPECT_EQ(Si_Arib_TableGetMemSize(), charged);
  }
}

// The table needs sections 0 and 1. When present arrives as version 2, the flags of both are
// cleared and only present is flagged again, so the old following can't complete the new table.
// The count therefore stays at 1 until following of version 2 raises it to 2.
TEST_F(EitStore, APresentFollowingVersionChangeClearsBothFlagsOfItsService) {
  EitHead h;
  h.table_id = 0x4E;
  h.service_id = 0x0403;
  h.last = 1;
  h.seglast = 1;
  auto section = [&](int secno, int version) {
    EitHead x = h;
    x.secno = static_cast<uint8_t>(secno);
    x.version = static_cast<uint8_t>(version);
    return Eit(x, {{static_cast<uint16_t>(100 + secno), {}}});
  };
  Handle(section(0, 1));
  EXPECT_EQ(Completions(0x0403, 0x4E), 0u);
  Handle(section(1, 1));
  EXPECT_EQ(Completions(0x0403, 0x4E), 1u);
  // Present of version 2: following of version 1 no longer counts.
  Handle(section(0, 2));
  EXPECT_EQ(Completions(0x0403, 0x4E), 1u);
  Handle(section(1, 2));
  EXPECT_EQ(Completions(0x0403, 0x4E), 2u);
  uint8_t out[SI_SECTION_MAX];
  uint32_t size = 0;
  ASSERT_EQ(Corv_Si_Arib_GetEitPfData(7, 0x4E, 1, 0x0403, out, &size), SI_OK);
  EXPECT_EQ(Bytes(out, out + size), section(1, 2));
  EXPECT_EQ(Corv_Si_Arib_GetEitPfData(7, 0x4E, 1, 0x0499, out, &size), SI_ERR_NO_DATA);
  // A failed read sets the size to 0, so a caller can't take the length of the previous read for a
  // new result.
  EXPECT_EQ(size, 0u);
  // The same request for channel 8 finds nothing: on network 0 the sections are kept per channel,
  // and these were stored for 7.
  EXPECT_EQ(Corv_Si_Arib_GetEitPfData(8, 0x4E, 1, 0x0403, out, &size), SI_ERR_NO_DATA);
  // The null checks print their assertion text to standard output and then return an error, so the
  // output is captured to look for both texts.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Corv_Si_Arib_GetEitPfData(7, 0x4E, 1, 0x0403, nullptr, &size), SI_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Corv_Si_Arib_GetEitPfData(7, 0x4E, 1, 0x0403, out, nullptr), SI_ERR_BAD_ARGUMENT);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("assertion `pSectionData != NULL' failed!"), std::string::npos);
  EXPECT_NE(printed.find("assertion `pSize != NULL' failed!"), std::string::npos);
}

// A segment is 8 sections covering 3 hours. With a last section of 25, segments 0 to 3 exist, and
// 24 and 25 make up segment 3, 09:00 to 12:00. At 10:00 the first three segments of table 0x50 are
// over and not waited for; at 01:00 segment 0 is still running, so all are needed. Table 0x51
// holds later days, where the hour excuses nothing.
TEST_F(EitStore, EndedSegmentsOfTheFirstDaysAreNotWaitedForWhileDaysFiveToEightNeedAll) {
  struct Sec {
    uint8_t secno, seglast;
  };
  struct Case {
    const char* what;
    uint8_t tid;
    int hour;
    uint8_t last;
    std::vector<Sec> present;
    bool complete;
  } cases[] = {
      {"0x50 at 10:00: segments 0-2 ended", 0x50, 10, 25, {{24, 25}, {25, 25}}, true},
      {"0x50 at 10:00: segment 3 runs", 0x50, 10, 25, {{24, 25}}, false},
      {"0x50 at 01:00: nothing ended", 0x50, 1, 25, {{24, 25}, {25, 25}}, false},
      {"0x51: every segment counts", 0x51, 10, 25, {{24, 25}, {25, 25}}, false},
      {"0x51: a segment ending at 0x19 needs 0x18 and 0x19 only",
       0x51,
       10,
       0x20,
       {{0, 0}, {8, 8}, {16, 16}, {0x18, 0x19}, {0x19, 0x19}, {0x20, 0x20}},
       true},
  };
  uint16_t sid = 0x0500;
  for (const Case& c : cases) {
    // A service of its own for each case keeps the flags set by one case from completing the next.
    sid++;
    // The hour must be in place before the sections go in, because completeness is judged while a
    // section is handled.
    Corv_Si_Arib_SetCurrentDate(0, 2011, 2, 27, c.hour, 0);
    for (const Sec& p : c.present) {
      EitHead h;
      h.table_id = c.tid;
      h.service_id = sid;
      h.secno = p.secno;
      h.last = c.last;
      h.seglast = p.seglast;
      Handle(Eit(h, {{static_cast<uint16_t>(p.secno + 1), {}}}));
    }
    // Checks whether a notice came at all, not how many came.
    EXPECT_EQ(Completions(sid, c.tid) > 0, c.complete) << c.what;
  }
}

// Section 0 of a three-section table is sent again and again, so sections 1 and 2 stay missing.
// The 49th check of such a table starts a one-time filter for the first missing number. One filter
// at a time serves a service, and six run in all.
TEST_F(EitStore, ALongMissingSectionIsAskedForWithOneTimeFiltersAtMostSix) {
  std::map<uint16_t, int> delivered;
  auto deliver = [&](uint16_t sid, int times) {
    // A changed section each time, so each delivery runs one completeness check.
    for (int n = 0; n < times; n++) {
      // The count is kept per service across calls, so the version goes on alternating: after 48
      // deliveries the last had version 1 and the next has version 0. If it began again at 0 for
      // each call, a repeated section could be ignored and run no check.
      const int i = delivered[sid]++;
      EitHead h;
      h.table_id = 0x51;
      h.service_id = sid;
      h.last = 2;
      h.seglast = 2;
      h.version = static_cast<uint8_t>(i % 2);
      Handle(Eit(h, {{1, {}}}), 0);  // the channel the table thread reports (SiPhyChanNo)
    }
  };
  deliver(0x0601, 48);
  EXPECT_TRUE(OnceFilters().empty());
  deliver(0x0601, 1);
  std::vector<int> once = OnceFilters();
  ASSERT_EQ(once.size(), 1u);
  SecFilterSettings settings;
  SecFilterPattern pattern;
  ASSERT_EQ(Corv_Tablefeed_GetSecFilterInfo(0, once[0], &settings, &pattern), TABLEFEED_OK);
  EXPECT_EQ(settings.pid, 0x12u);
  EXPECT_EQ(settings.onetimeonly, 1u);
  EXPECT_EQ(SiFilterType[once[0]], SI_EIT_SCH);
  // Expected filter bytes: table id 0x51, service id 0x0601 in bytes 3 and 4, and section number 1
  // in byte 6. The zeros are placeholders for bytes that the loop below doesn't compare.
  const uint8_t want[7] = {0x51, 0, 0, 0x06, 0x01, 0, 1};
  for (int i : {0, 3, 4, 6}) {
    EXPECT_EQ(pattern.pattern[i], want[i]) << i;
    EXPECT_EQ(pattern.equalmask[i], 0xFF) << i;
  }
  // Length and version bits must stay out of the match, since neither is known for a section that
  // has not arrived.
  EXPECT_EQ(pattern.equalmask[1] | pattern.equalmask[5], 0);
  // The same request again starts nothing.
  deliver(0x0601, 1);
  EXPECT_EQ(OnceFilters(), once);

  // The missing section arrives through its filter: the filter stops after it, and the next
  // missing section (2) is asked for.
  EitHead h;
  h.table_id = 0x51;
  h.service_id = 0x0601;
  h.secno = 1;
  h.last = 2;
  h.seglast = 2;
  // This one goes through the board, not through Handle, because the running filter itself has to
  // catch the section and stop.
  board_->Inject(0x0012, Eit(h, {{2, {}}}));
  board_->Drain();
  std::vector<int> now = OnceFilters();
  // Still one filter, but a new request: the one for section 1 has ended and the one for section 2
  // has taken its place.
  ASSERT_EQ(now.size(), 1u);
  ASSERT_EQ(Corv_Tablefeed_GetSecFilterInfo(0, now[0], &settings, &pattern), TABLEFEED_OK);
  EXPECT_EQ(pattern.pattern[6], 2);

  // Six run at most.
  for (uint16_t sid = 0x0602; sid <= 0x0607; sid++) deliver(sid, 49);
  // With 0x0601 still waiting for section 2, seven services now want a filter, and the last of
  // them, 0x0607, gets none.
  EXPECT_EQ(OnceFilters().size(), 6u);
  // A general stop of the type frees them and their count.
  ASSERT_EQ(Corv_Si_Arib_StopEitSchFilter(SI_EIT_SCH), SI_OK);
  EXPECT_TRUE(OnceFilters().empty());
  // One more check is enough for 0x0607, as it is already past the 48 that start no filter. That
  // it gets one now shows that the stop lowered the count of running filters as well.
  deliver(0x0607, 1);
  EXPECT_EQ(OnceFilters().size(), 1u);
}

// Only section 0 ever arrives while the table runs to section 9, so the flags alone can never
// complete it. The notice at check 192 comes from the number of checks. Check 193 brings no second
// notice, which shows that the count began again.
TEST_F(EitStore, ATableIsReportedCompleteAfter192ChecksAndCountingStartsAgain) {
  auto deliver = [](int i) {
    EitHead h;
    h.table_id = 0x59;
    h.service_id = 0x0701;
    h.last = 9;
    h.seglast = 7;
    h.version = static_cast<uint8_t>(i % 2);
    Handle(Eit(h, {{1, {}}}));
  };
  for (int i = 1; i <= 191; i++) deliver(i);
  EXPECT_EQ(Completions(0x0701, 0x59), 0u);
  deliver(192);
  EXPECT_EQ(Completions(0x0701, 0x59), 1u);
  deliver(193);
  EXPECT_EQ(Completions(0x0701, 0x59), 1u);
}

// Network 0 keeps original network id 0x7FE0, network 1 keeps 4, and network 2 keeps 6 and 7. The
// network stays set for the lookup too, and a new service id per case keeps an earlier section
// from being found by mistake.
TEST_F(EitStore, SectionsOfAnotherNetworkAreDropped) {
  struct Case {
    int net;
    uint16_t onid;
    bool kept;
  } cases[] = {
      {0, 0x7FE0, true}, {0, 4, false}, {0, 6, false}, {0, 7, false}, {1, 4, true},  {1, 6, false},
      {1, 0x7FE0, false}, {2, 6, true}, {2, 7, true},  {2, 4, false}, {2, 0x7FE0, false},
  };
  uint16_t sid = 0x0800;
  for (const Case& c : cases) {
    Corv_Si_Arib_SetAribDigitalType(c.net);
    EitHead h;
    h.service_id = ++sid;
    h.onid = c.onid;
    const Bytes s = Eit(h, {{1, {}}});
    Handle(s);
    EXPECT_EQ(StoredEit(s) == s, c.kept) << "network " << c.net << " onid " << c.onid;
  }
  // Present/following and kept schedule tables only.
  Corv_Si_Arib_SetAribDigitalType(0);
  EitHead h;
  h.table_id = 0x52;
  const Bytes s = Eit(h, {{1, {}}});
  Handle(s);
  EXPECT_TRUE(StoredEit(s).empty());
}

// On BS the node is keyed by transport stream, not by channel: the sections are handled for
// channel 7 and looked up with 0. Tables 0x50 and 0x60 of one stream meet in one node, so the read
// at the end asks for 0x50 and gets the section that came as 0x60.
TEST_F(EitStore, BsSchedulesOfActualAndOtherStreamsShareATableNode) {
  Corv_Si_Arib_SetAribDigitalType(1);
  EitHead a;
  a.table_id = 0x50;
  a.onid = 4;
  a.tsid = 0x4010;
  a.service_id = 0x0101;
  EitHead b = a;
  b.table_id = 0x60;
  b.service_id = 0x0102;
  Handle(Eit(a, {{1, {}}}));
  Handle(Eit(b, {{1, {}}}));
  EXPECT_EQ(Si_Eit_FindNode(SI_EIT_SCH, Eit(a).data(), 0), Si_Eit_FindNode(SI_EIT_SCH_OTHER, Eit(b).data(), 0));
  // The stream id fills the upper 16 bits. Schedules leave the lower half 0, whatever their table
  // id, while present/following of other streams has 0x0E there, which keeps it in a node apart.
  EXPECT_EQ(Si_Arib_TableGetHashKey_BSCS(0x4010, 0x60), 0x40100000u);
  EXPECT_EQ(Si_Arib_TableGetHashKey_BSCS(0x4010, 0x4F), 0x4010000Eu);
  uint8_t slots[SI_EIT_SLOTS * SI_SECTION_MAX];
  uint32_t count = 0;
  ASSERT_EQ(Corv_Si_Arib_GetBSEitData(0x4010, 0x0102, 1, 1, 0x50, slots, &count), SI_OK);
  EXPECT_EQ(count, 1u);
}

// The section is rewritten in the caller's buffer and then stored. Moving number 0x4A to 0x0A
// shifts it by 0x40, one day of 8 segments with 8 sections each, and the segment end moves by the
// same amount, from 0x4B to 0x0B. The CRC must be made anew because these header bytes are covered
// by it.
TEST_F(EitStore, ASectionFromFlashIsRenumberedForTheWantedDayWithAFreshCrc) {
  EitHead h;
  h.table_id = 0x50;
  h.service_id = 0x0901;
  h.secno = 0x4A;
  h.seglast = 0x4B;
  h.last = 0xF8;
  Bytes s = Eit(h, {{5, {0x31}}});
  ASSERT_EQ(Si_Arib_TableSaveEITSecFromFlash(SI_EIT_SCH, s.data(), static_cast<uint32_t>(s.size()), 7, 0x0A, 0x51), 0);
  EXPECT_EQ(s[0], 0x51);
  EXPECT_EQ(s[6], 0x0A);
  EXPECT_EQ(s[12], 0x0B);
  EXPECT_EQ(Si_Arib_CheckCRC(s.data(), static_cast<uint32_t>(s.size())), 0u);
  EXPECT_EQ(StoredEit(s), s);

  // Each entry breaks one rule. In the last one the wanted number itself fits, but the shift from
  // 0x08 to 0xF8 is 0xF0, which would move the end from 0x10 to 0x100, more than its byte can
  // hold.
  struct Bad {
    const char* what;
    int type;
    int wanted_tid;
    int wanted;
    uint8_t secno, seglast;
  } bad[] = {
      {"a basic type with an extended table", SI_EIT_SCH, 0x58, 2, 2, 3},
      {"an extended type with a basic table", SI_EIT_SCH_EXT, 0x51, 2, 2, 3},
      {"another table type", SI_EIT_PF, 0x50, 2, 2, 3},
      {"a wanted number past 255", SI_EIT_SCH, 0x50, 256, 2, 3},
      {"a number past its segment's end", SI_EIT_SCH, 0x50, 2, 4, 3},
      {"an end moved past 255", SI_EIT_SCH, 0x50, 0xF8, 0x08, 0x10},
  };
  for (const Bad& b : bad) {
    EitHead x = h;
    x.service_id = 0x0902;
    x.secno = b.secno;
    x.seglast = b.seglast;
    Bytes section = Eit(x, {{6, {}}});
    // The copy shows that a refusal comes before any byte of the caller's buffer is changed.
    const Bytes before = section;
    EXPECT_EQ(Si_Arib_TableSaveEITSecFromFlash(b.type, section.data(), static_cast<uint32_t>(section.size()), 7,
                                               b.wanted, b.wanted_tid),
              -1)
        << b.what;
    EXPECT_EQ(section, before) << b.what;
  }
  // A buffer shorter than the section it claims is refused.
  Bytes cut = Eit(h, {{7, {}}});
  EXPECT_EQ(Si_Arib_TableSaveEITSecFromFlash(SI_EIT_SCH, cut.data(), static_cast<uint32_t>(cut.size() - 1), 7, 2, 0x50),
            -1);
}

// The day offset is the section number divided by 64, plus 4 for the odd table ids. Table 0x50
// with 0xC0 is 3 days on: from 27 February that is 2 March in 2011, but 1 March in the leap year
// 2012. Table 0x51 with 0xC0 is 7 days on, from 30 December to 6 January.
TEST(EitDates, SectionDaysRollOverMonthAndYearEnds) {
  struct Case {
    SiDate today;
    uint8_t tid, secno;
    SiYmd want;
  } cases[] = {
      {{1, 2011, 2, 27, 10, 0}, 0x50, 0xC0, {2011, 3, 2}},  {{1, 2012, 2, 27, 10, 0}, 0x50, 0xC0, {2012, 3, 1}},
      {{1, 2011, 2, 27, 10, 0}, 0x58, 0x00, {2011, 2, 27}}, {{1, 2011, 4, 30, 0, 0}, 0x50, 0x40, {2011, 5, 1}},
      {{1, 2011, 1, 31, 0, 0}, 0x50, 0x40, {2011, 2, 1}},   {{1, 2011, 12, 31, 0, 0}, 0x50, 0x40, {2012, 1, 1}},
      {{1, 2011, 12, 30, 0, 0}, 0x51, 0xC0, {2012, 1, 6}},  {{1, 2009, 2, 28, 0, 0}, 0x59, 0x00, {2009, 3, 4}},
      {{1, 2008, 2, 28, 0, 0}, 0x50, 0x40, {2008, 2, 29}},
  };
  for (const Case& c : cases) {
    const SiYmd d = Si_Eit_SectionDate(c.today, c.tid, c.secno);
    EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, c.want.year * 10000 + c.want.month * 100 + c.want.day)
        << c.today.year << "-" << c.today.month << "-" << c.today.day << " 0x" << std::hex << int(c.tid) << " 0x"
        << int(c.secno);
  }
  SiEitFlashPos pos;
  ASSERT_TRUE(Si_Eit_FlashPos(0x59, 0xC5, &pos));
  EXPECT_EQ(pos.kind, 2);
  // Section 0xC5 lies in segment 0x18, counted from the table's first day. Times 3 hours that is
  // 72, which is hour 0 of its own day, and the low three bits give index 5.
  EXPECT_EQ(pos.hour, 0x18 * 3 % 24);
  EXPECT_EQ(pos.index, 5);
  EXPECT_FALSE(Si_Eit_FlashPos(0x4E, 0, &pos));
}

// Days and slots count from 1 to 8, and each table holds four days. Day 6, slot 3 is the second
// day of 0x51: 64 + 2 * 8 = 80. Day 4, slot 8 is 3 * 64 + 7 * 8 = 248. For present/following the
// answer is 0, and a day or slot of 0 or 9 is refused.
TEST(EitDates, TheFirstSectionOfASlot) {
  struct Case {
    int day, time, tid, secno;
  } cases[] = {{4, 8, 0x50, 248}, {5, 1, 0x51, 0}, {6, 3, 0x51, 80}, {1, 1, 0x58, 0}, {8, 8, 0x59, 248}, {3, 5, 0x4E, 0}};
  for (const Case& c : cases) {
    int secno = -1;
    ASSERT_EQ(Si_Arib_TableGetEitInfo(c.day, c.time, c.tid, &secno), 0);
    EXPECT_EQ(secno, c.secno) << c.day << "/" << c.time;
  }
  int secno = 0;
  for (auto dt : {std::pair<int, int>{0, 1}, {9, 1}, {1, 0}, {1, 9}})
    EXPECT_EQ(Si_Arib_TableGetEitInfo(dt.first, dt.second, 0x50, &secno), -1);
}

// A service id of 0xFFFF asks for all services and leaves the service bytes unmasked, while 0x0421
// is matched in bytes 3 and 4. Table 0x4E is no schedule, so its filter does start but is booked
// as SI_BAD_TABLE.
TEST_F(EitStore, ScheduleAndPresentFollowingFiltersStartAndStop) {
  struct Case {
    int sid, tid, type;
    uint8_t mask3;
  } cases[] = {{0xFFFF, 0x50, SI_EIT_SCH, 0}, {0x0421, 0x69, SI_EIT_SCH_OTHER_EXT, 0xFF}, {0xFFFF, 0x4E, SI_BAD_TABLE, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(Corv_Si_Arib_StartEitSchFilter(5, 0x12, c.sid, c.tid), SI_OK);
    int id = -1;
    for (int i = 0; i < SI_MAX_FILTERS; i++)
      if (SiFilterType[i] == c.type) id = i;
    ASSERT_GE(id, 0);
    EXPECT_EQ(SiFilterPID[id], 0x12);
    // The start call also records its channel here, and sections from the table thread are stored
    // under it.
    EXPECT_EQ(SiPhyChanNo, 5);
    SecFilterSettings settings;
    SecFilterPattern pattern;
    ASSERT_EQ(Corv_Tablefeed_GetSecFilterInfo(0, id, &settings, &pattern), TABLEFEED_OK);
    EXPECT_EQ(settings.isCycle, 1u);
    EXPECT_EQ(pattern.pattern[0], c.tid);
    EXPECT_EQ(pattern.equalmask[3], c.mask3);
    if (c.mask3) {
      EXPECT_EQ((pattern.pattern[3] << 8) | pattern.pattern[4], c.sid);
    }
    EXPECT_EQ(pattern.dontcare, 10);
  }
  // Cycle mode books a cycle-data entry.
  ASSERT_EQ(Corv_Si_Arib_StartEitSchFilter_UseBlockFirst(5, 0x12, 0xFFFF, 0x58), SI_OK);
  const int block = FilterOf(SI_EIT_SCH_EXT);
  ASSERT_GE(block, 0);
  // Two present/following filters go with one stop; another table id stops nothing.
  Filter pf = TableFilter(0x12, 0x4E);
  ASSERT_EQ(Corv_Si_Arib_StartSecFilter(5, SI_EIT_PF, &pf.desc, &pf.pattern), SI_OK);
  pf = TableFilter(0x12, 0x4E);
  ASSERT_EQ(Corv_Si_Arib_StartSecFilter(5, SI_EIT_PF, &pf.desc, &pf.pattern), SI_OK);
  // A stop that matches nothing still returns 0, so the slot table has to be checked to see that
  // the filter is still there.
  EXPECT_EQ(Corv_Si_Arib_StopEitPfFilter(5, 0x50), 0);
  EXPECT_GE(FilterOf(SI_EIT_PF), 0);
  EXPECT_EQ(Corv_Si_Arib_StopEitPfFilter(5, 0x4E), 0);
  EXPECT_EQ(FilterOf(SI_EIT_PF), -1);
  EXPECT_EQ(Corv_Si_Arib_StopEitSchFilter(SI_EIT_SCH_EXT), 0);
  EXPECT_EQ(FilterOf(SI_EIT_SCH_EXT), -1);
  EXPECT_EQ(Si_Arib_TableFreeCycleData(block), -1);  // gone with its filter
  // Anything but 0 means no match to the list search, so a null entry is passed over.
  EXPECT_EQ(Si_Arib_CompareEit(nullptr, nullptr), 1);
  // No medium filter left: nothing is booked.
  int started = 0;
  while (Corv_Si_Arib_StartEitSchFilter(5, 0x12, 0xFFFF, 0x59) == SI_OK) started++;
  EXPECT_GT(started, 0);
  EXPECT_EQ(Corv_Si_Arib_StartEitSchFilter(5, 0x12, 0xFFFF, 0x59), SI_ERR_NO_FILTER);
}

// Fills the store until the budget refuses a section, then lets the day change free it. Handle
// returns nothing, so the refusal is read from the log, and the first one ends the loop. At about
// 4 KiB each, some 4096 sections fit into 16 MiB, and the cap of 4400 keeps the loop finite if
// none is refused.
TEST_F(EitStore, TheBudgetRefusesAbove16MiBAndTheDayChangeFlushFreesTheSchedules) {
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 2;
  ASSERT_EQ(SiAribConfig.MaxMemSize, 16u << 20);
  // 4 KiB sections, 48 per service (never enough checks for a one-time filter), until refused.
  const size_t kSize = 4093;
  int stored = 0;
  Bytes refused;
  for (int i = 0; i < 4400 && refused.empty(); i++) {
    EitHead h;
    h.table_id = 0x51;
    h.service_id = static_cast<uint16_t>(0x1000 + i / 48);
    h.secno = static_cast<uint8_t>(i % 48);
    h.last = 0xFF;
    // The segment end is the last number of the section's own group of eight: section 10 gives 15.
    h.seglast = static_cast<uint8_t>(h.secno | 7);
    const Bytes s = Eit(h, {}, kSize);
    ASSERT_EQ(s.size(), kSize);
    Handle(s, 3);
    if (log.Contains("mem out for si table!")) refused = s;
    else stored++;
  }
  ASSERT_FALSE(refused.empty());
  EXPECT_TRUE(log.Contains("SI costs too much memory"));
  EXPECT_GE(stored, 4000);
  const int32_t full = Si_Arib_TableGetMemSize();
  // The limit is checked before a charge is added, so the total may end up to one 4096-byte atom
  // above it.
  EXPECT_LE(full, static_cast<int32_t>(SiAribConfig.MaxMemSize) + 4096);
  EXPECT_GT(full, static_cast<int32_t>(SiAribConfig.MaxMemSize) - 4096);
  EXPECT_TRUE(StoredEit(refused, 3).empty());
  // A refused section is not flagged either: its service never completes without it.

  // The next day: the flush thread empties the schedules (nodes and flags stay).
  DayChange(2011, 2, 28, 0);
  EXPECT_LT(Si_Arib_TableGetMemSize(), 1 << 20);
  // The same section that was refused is now accepted, so the flush gave back the charge and not
  // just the list entries.
  Handle(refused, 3);
  EXPECT_EQ(StoredEit(refused, 3), refused);
}

// The limit is set one 512-byte atom above the current total. The first charge reaches it exactly,
// the second starts from exactly the limit and still passes, and the third finds the total above
// and is refused. After one release the total is back at the limit, so one more charge passes.
TEST_F(EitStore, ChargesPassTheLimitByOneAtomAtMostAndTheLastAtomCanBeGivenBack) {
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 2;
  KMemChunk* atom512 = Si_Arib_TableFindChunk(100);
  const int32_t base = Si_Arib_TableGetMemSize();
  SiAribConfig.MaxMemSize = static_cast<uint32_t>(base + 512);
  EXPECT_EQ(Si_Arib_TableSizeUp(atom512, SI_EIT_SCH), 0);  // below
  EXPECT_EQ(Si_Arib_TableSizeUp(atom512, SI_EIT_SCH), 0);  // at exactly the limit
  EXPECT_EQ(Si_Arib_TableSizeUp(atom512, SI_EIT_SCH), 1);  // above: refused, nothing charged
  EXPECT_EQ(Si_Arib_TableGetMemSize(), base + 1024);
  Si_Arib_TableSizeDown(atom512, SI_EIT_SCH);
  EXPECT_EQ(Si_Arib_TableSizeUp(atom512, SI_EIT_SCH), 0);
  for (int i = 0; i < 2; i++) Si_Arib_TableSizeDown(atom512, SI_EIT_SCH);
  EXPECT_EQ(Si_Arib_TableGetMemSize(), base);
  // The limit is global and has to be put back before the charges that follow.
  SiAribConfig.MaxMemSize = SI_MAX_MEM_SIZE;
  // Nothing else is charged here: the last atom brings the total back to 0, and a release larger
  // than the total changes nothing.
  if (base == 0) {
    ASSERT_EQ(Si_Arib_TableSizeUp(atom512, SI_EIT_SCH), 0);
    Si_Arib_TableSizeDown(atom512, SI_EIT_SCH);
    EXPECT_EQ(Si_Arib_TableGetMemSize(), 0);
    Si_Arib_TableSizeDown(atom512, SI_EIT_SCH);
    EXPECT_EQ(Si_Arib_TableGetMemSize(), 0);
    EXPECT_TRUE(log.Contains("sisize 0 is too small!"));
  }
}

// Two obstacles are set up before the date changes: a running search and a busy BS handler. The
// flush thread must stop at the search first, then flush terrestrial, stop again at the BS
// handler, and go on only when that is released. The log tells the test where the thread stands.
TEST_F(EitStore, TheDayChangeFlushWaitsForASearchAndAHandlerWithoutPollingThenFlushesInOrder) {
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 1;
  const struct {
    int net;
    uint16_t onid;
  } nets[] = {{0, 0x7FE0}, {1, 4}, {2, 6}};
  for (const auto& n : nets) {
    Corv_Si_Arib_SetAribDigitalType(n.net);
    EitHead h;
    h.onid = n.onid;
    Handle(Eit(h, {{1, {}}}));
  }
  Si_Arib_Table_SetFlagForEPGSearch(1);
  Si_Arib_TableSetEitHandling(1, 1);
  // The counter runs on for the whole process, so the end of this flush is seen as one more than
  // the value taken here.
  const uint32_t flushes = Si_Arib_TableEitFlushCount();  // of this process so far
  Corv_Si_Arib_SetCurrentDate(0, 2011, 2, 28, 0, 1);
  ASSERT_TRUE(tvtest::WaitFor([&] { return log.Contains("A EPG Searching is going on just wait!!!!!"); }));
  EXPECT_EQ(Si_Arib_Table_IsEITFlushing(5), 1);
  EXPECT_EQ(Si_Arib_Table_IsEITFlushing(0), 0);
  // The pause gives a polling loop time to repeat its message; a count of 1 afterwards shows that
  // the thread sleeps until it is woken.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(log.Count("A EPG Searching is going on just wait!!!!!"), 1u);  // one wait, no polling

  Si_Arib_Table_SetFlagForEPGSearch(0);
  ASSERT_TRUE(tvtest::WaitFor([&] { return log.Contains("A new BS EIT is handling just wait!!!!!"); }));
  EXPECT_EQ(Si_Arib_Table_IsEITFlushing(1), 1);
  uint8_t slots[SI_EIT_SLOTS * SI_SECTION_MAX];
  // Starts at 9 so that the 0 expected after the refused read must have been written by the call.
  uint32_t count = 9;
  EXPECT_EQ(Corv_Si_Arib_GetBSEitData(0x7FE0, 0x0400, 1, 1, 0x50, slots, &count), SI_ERR_EIT_FLUSHING);
  EXPECT_EQ(count, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(log.Count("A new BS EIT is handling just wait!!!!!"), 1u);
  Si_Arib_TableSetEitHandling(1, 0);
  ASSERT_TRUE(tvtest::WaitFor([&] { return Si_Arib_TableEitFlushCount() == flushes + 1; }));

  std::vector<std::string> order;
  for (const auto& l : log.Lines()) {
    if (l.text.find("flush ISDBT") != std::string::npos) order.push_back("terrestrial");
    if (l.text.find("flush BS/CS(1)") != std::string::npos) order.push_back("BS");
    if (l.text.find("flush BS/CS(2)") != std::string::npos) order.push_back("CS");
  }
  // The log order proves the sequence, as the store looks the same afterwards whichever network
  // went first.
  EXPECT_EQ(order, (std::vector<std::string>{"terrestrial", "BS", "CS"}));
  EXPECT_TRUE(log.Contains("Clear service_event buffer, size:12288400"));
  // The schedules are empty; the table nodes stay.
  Corv_Si_Arib_SetAribDigitalType(0);
  EXPECT_TRUE(StoredEit(Eit(EitHead())).empty());
  EXPECT_NE(Si_Eit_FindNode(SI_EIT_SCH, Eit(EitHead()).data(), 7), nullptr);
  EXPECT_EQ(Si_Arib_Table_IsEITFlushing(3), 0);
  EXPECT_TRUE(log.Contains("Unknown net_type(3)!!!"));
}

// Two sections are stored, 0x10 and 0x21, and the search for 0x10 has to hit the first and list
// the second as outside 0x10-0x18. Section 0x10 is in segment 2, hence the hours 6-9 of day 0.
TEST_F(EitStore, TheDebugCommandsShowTheBsStoreAndTheFlags) {
  Corv_Si_Arib_SetAribDigitalType(1);
  EitHead h;
  h.tsid = 0x4020;
  h.onid = 4;
  h.service_id = 0x0101;
  h.secno = 0x10;
  h.seglast = 0x10;
  h.last = 0x21;
  Handle(Eit(h, {{0x0777, {}}}));
  h.secno = 0x21;
  h.seglast = 0x22;
  Handle(Eit(h, {{0x0778, {}}}));
  testing::internal::CaptureStdout();
  EXPECT_EQ(Debug_Online_Server_RunLine("eit time 0x4020 0x0101 0 0x10"), 0);
  // Too few arguments only bring up the usage text and count as success; the next line has enough
  // of them, but a type of 2, and returns -1.
  EXPECT_EQ(Debug_Online_Server_RunLine("eit time 1 2 3"), 0);
  EXPECT_EQ(Debug_Online_Server_RunLine("eit TIME 1 2 2 3"), -1);
  Corv_Si_Arib_PrintEitFlag(0x0101);
  std::string out = testing::internal::GetCapturedStdout();
  // The two lines starting with 50: show the flags of table 0x50. The first has the segment ends,
  // 10 for segment 2 and 22 for segment 4. The second has one bit per section in 32-bit words:
  // section 0x10 is bit 16 of the first word, 10000, and section 0x21 is bit 1 of the second, 2.
  for (const char* want : {"ts_id=0x4020,service_id=0x101,type=0x0,time=0x10", "hit one", "sec:0x21,need:0x10-0x18",
                           "\tsid=0x101,belong day0[6-9]", "\t\teid=0x777,start 6:0:0", "EIT SECTION end",
                           "\teit: time $TS_ID $SERVICE_ID $TYPE(0,1,8,9) $TIME(0-255)to search EIT based on time",
                           "type not legal, assume 0/1/8/9,but2", "Service:0x101",
                           "50: 0 010 0 22 0 0 0  0 0 0 0", "50:   10000        2        0"})
    EXPECT_NE(out.find(want), std::string::npos) << want;
  // Searches of a table that is not there, or of no service.
  testing::internal::CaptureStdout();
  // A stream with no table node is reported in the output, while the command itself still returns
  // 0.
  EXPECT_EQ(Debug_Online_Server_RunLine("eit time 0x4021 0x0101 0 0x10"), 0);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("error!!Can't get kptr"), std::string::npos);
  EXPECT_NE(out.find("No eit section found"), std::string::npos);
}

}  // namespace
}  // namespace sitest
