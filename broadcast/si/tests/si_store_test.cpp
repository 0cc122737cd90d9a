// Section filters, the section store and the table thread over the simulated demux path.
#include <sys/ipc.h>
#include <sys/msg.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <thread>

#include "MessageCapture.h"
#include "Utility.h"
#include "platform/clock.h"
#include "platform/crc.h"
#include "platform/env.h"
#include "si_testutil.h"
#include "tvtest/tvtest.h"

namespace sitest {
namespace {

// Counts are per pool, not per section: the size only picks the chunk that would hold it. Two
// sections whose sizes fall in the same pool, such as 32 and 36 bytes, are therefore counted
// together whichever size is passed.
size_t AtomsInUse(uint32_t section_size) {
  return k_mem_chunk_get_atoms_in_use(Si_Arib_TableFindChunk(section_size));
}

// The start call takes pointers it may write through, as the CDT test shows when its descriptor is
// rewritten. Working on a copy lets callers pass a temporary filter, but also hides such changes
// from them.
int StartTable(int type, const Filter& f) {
  Filter copy = f;
  return Corv_Si_Arib_StartSecFilter(0, type, &copy.desc, &copy.pattern);
}

TEST(SectionStore, ATwoSectionTableCompletesOnTheTableThreadOnceBothAreStored) {
  SiBoard si;
  RegisterAll();
  ASSERT_EQ(StartTable(SI_PAT, TableFilter(0x0000, 0x00)), SI_OK);
  Bytes s0 = Section(0x00, 0x7ED0, 3, 0, 1, 20, 1), s1 = Section(0x00, 0x7ED0, 3, 1, 1, 24, 2);

  // Sections are numbered from 0 and the header carries the last number, here 1, so this one alone
  // leaves the table incomplete. Drain comes before the checks because storing happens on the
  // table thread.
  si.Inject(0x0000, s0);
  si.Drain();
  EXPECT_EQ(g_calls.Count("pat"), 0u);
  EXPECT_EQ(Stored(SI_PAT, 0), s0);
  int r = 0;
  // Two errors tell two states apart: SI_ERR_NO_DATA means the type has stored sections but not
  // this number, while SI_ERR_BAD_ARGUMENT, checked in later tests, means nothing is stored for
  // the type.
  EXPECT_TRUE(Stored(SI_PAT, 1, &r).empty());
  EXPECT_EQ(r, SI_ERR_NO_DATA);

  si.Inject(0x0000, s1);
  si.Drain();
  ASSERT_EQ(g_calls.Count("pat"), 1u);
  Call pat = g_calls.Of("pat")[0];
  EXPECT_EQ(pat.args, std::vector<int>{0});
  // The PAT handler runs directly on the table thread, so a Drain is enough before counting its
  // calls. Handlers such as the NIT one run on a callback thread and need WaitCount instead.
  EXPECT_EQ(pat.thread, "SITableThrd");
  EXPECT_EQ(Stored(SI_PAT, 1), s1);

  // The same section again stores nothing but reports the complete table again.
  const int32_t charged = Si_Arib_TableGetMemSize();
  si.Inject(0x0000, s0);
  si.Drain();
  EXPECT_EQ(g_calls.Count("pat"), 2u);
  EXPECT_EQ(Si_Arib_TableGetMemSize(), charged);
  // The sections are 32 and 36 bytes long, the payload plus 12 bytes of header and CRC, and share
  // one pool. A third atom would mean the repeated section had been copied again.
  EXPECT_EQ(AtomsInUse(s0.size()), 2u);
}

TEST(SectionStore, ANewVersionReplacesTheStoredTableAndFreesTheOld) {
  SiBoard si;
  RegisterAll();
  ASSERT_EQ(StartTable(SI_PAT, TableFilter(0x0000, 0x00)), SI_OK);
  Bytes v3s0 = Section(0x00, 1, 3, 0, 1, 20, 1), v3s1 = Section(0x00, 1, 3, 1, 1, 24, 2);
  si.Inject(0x0000, v3s0);
  si.Inject(0x0000, v3s1);
  si.Drain();
  ASSERT_EQ(g_calls.Count("pat"), 1u);
  // Both version 3 sections sit in the same pool, which gives the baseline for the atom counts
  // below.
  ASSERT_EQ(AtomsInUse(v3s0.size()), 2u);

  // Section 0 of version 4: the whole old version goes, and the table waits for section 1 of 4.
  Bytes v4s0 = Section(0x00, 1, 4, 0, 1, 30, 5), v4s1 = Section(0x00, 1, 4, 1, 1, 28, 6);
  si.Inject(0x0000, v4s0);
  si.Drain();
  EXPECT_EQ(g_calls.Count("pat"), 1u);
  EXPECT_EQ(Stored(SI_PAT, 0), v4s0);
  int r = 0;
  // Section 1 of version 3 was stored a moment ago. Were it still readable here, a reader could
  // combine sections of two versions into one table.
  EXPECT_TRUE(Stored(SI_PAT, 1, &r).empty());
  EXPECT_EQ(r, SI_ERR_NO_DATA);
  EXPECT_EQ(AtomsInUse(v4s0.size()), 1u);
  // The budget is charged by the atom and not by the section's length: this 42-byte section costs
  // a full 512.
  EXPECT_EQ(Si_Arib_TableGetMemSize(), 512);

  si.Inject(0x0000, v4s1);
  si.Drain();
  EXPECT_EQ(g_calls.Count("pat"), 2u);
  EXPECT_EQ(Stored(SI_PAT, 1), v4s1);

  // Changed content under the same version replaces that one section.
  Bytes v4s1b = Section(0x00, 1, 4, 1, 1, 28, 9);
  // Only the last payload argument differs from v4s1, so the version number cannot reveal the
  // change. The table stays complete throughout, since section 0 is kept, and is reported for the
  // third time.
  si.Inject(0x0000, v4s1b);
  si.Drain();
  EXPECT_EQ(g_calls.Count("pat"), 3u);
  EXPECT_EQ(Stored(SI_PAT, 1), v4s1b);
  EXPECT_EQ(Stored(SI_PAT, 0), v4s0);
  // Two atoms, not three: the replaced copy of section 1 went back to its pool.
  EXPECT_EQ(AtomsInUse(v4s0.size()), 2u);
}

TEST(SectionStore, BadSectionsAreDroppedWithALogLineAndTheStoredTableKept) {
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 1;
  SiBoard si;
  RegisterAll();
  ASSERT_EQ(StartTable(SI_PAT, TableFilter(0x0000, 0x00)), SI_OK);
  Bytes s0 = Section(0x00, 1, 3, 0, 1, 20, 1), s1 = Section(0x00, 1, 3, 1, 1, 24, 2);
  si.Inject(0x0000, s0);
  si.Inject(0x0000, s1);
  si.Drain();
  ASSERT_EQ(g_calls.Count("pat"), 1u);
  // The direct calls below need the id of the filter that serves the PAT, because a section's
  // table id is checked against what that filter was started for.
  const int id = FilterOf(SI_PAT);
  ASSERT_GE(id, 0);

  // The bad sections carry version 4 while version 3 is stored. If one were accepted even in part,
  // the version change would discard the whole stored table, which the checks in the loop would
  // show.
  Bytes bad_crc = Section(0x00, 1, 4, 0, 1, 20, 7, false);
  Bytes wrong_table = Section(0x02, 1, 4, 0, 1, 20, 7);
  // This section is 52 bytes long in full, but its case passes a length of 47, so the header
  // promises more than the caller says is there.
  Bytes truncated = Section(0x00, 1, 4, 0, 1, 40, 7);
  // Without payload the section is 12 bytes long, and the cut to 8 keeps the header but loses the
  // last four. The last case passes only 2 of them, too few to hold the section length, which ends
  // in the third byte.
  Bytes tiny = Section(0x00, 1, 4, 0, 0, 0, 0);
  tiny.resize(8);  // the header claims 9 more bytes than arrived
  struct Case {
    const char* name;
    Bytes buffer;
    uint32_t length;
    const char* line;
  } cases[] = {
      {"crc", bad_crc, static_cast<uint32_t>(bad_crc.size()), "CRC error:table 0x0"},
      {"table id", wrong_table, static_cast<uint32_t>(wrong_table.size()), "table 0x2 is not the table of filterid"},
      {"longer than its buffer", truncated, static_cast<uint32_t>(truncated.size() - 5), "longer than its buffer"},
      {"header only", tiny, static_cast<uint32_t>(tiny.size()), "longer than its buffer"},
      {"two bytes", tiny, 2, "longer than its buffer"},
  };
  for (const Case& c : cases) {
    log.Clear();
    // The handler is called on the test's own thread, past the demux, so that each case can state
    // a length that disagrees with the section's header. The log line can be checked at once,
    // without a Drain.
    Si_Arib_TableHandleData(id, c.buffer.data(), c.length, SI_MSG_SECTION, 0, 0);
    EXPECT_TRUE(log.Contains(c.line)) << c.name;
    EXPECT_EQ(Stored(SI_PAT, 0), s0) << c.name;
    EXPECT_EQ(Stored(SI_PAT, 1), s1) << c.name;
  }
  // None of the five cases may report the table, so the count is still the one from the first
  // complete table.
  EXPECT_EQ(g_calls.Count("pat"), 1u);

  // A damaged section the hardware lets through is caught on the table thread as well.
  ASSERT_EQ(Corv_Tablefeed_DisableCRC(0), 1);
  log.Clear();
  // With the CRC check of the filter hardware turned off, the same damaged section now travels the
  // normal path, and the check in software has to stop it.
  si.Inject(0x0000, bad_crc);
  si.Drain();
  EXPECT_TRUE(log.Contains("CRC error:table 0x0"));
  EXPECT_EQ(Stored(SI_PAT, 0), s0);
  EXPECT_EQ(g_calls.Count("pat"), 1u);
}

TEST(SectionStore, SectionsBeyondThePoolsOrTheBudgetAreNotStored) {
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 2;
  SiBoard si;
  RegisterAll();
  ASSERT_EQ(StartTable(SI_NIT, TableFilter(0x0010, 0x40)), SI_OK);
  const int id = FilterOf(SI_NIT);
  // 4097 bytes: no pool holds it.
  Bytes huge = Section(0x40, 1, 0, 0, 0, 4097 - 12, 1);
  // A payload of 4097 - 12 bytes plus header and CRC makes exactly 4097. The call goes straight to
  // the handling step, without the demux.
  Si_Arib_TableRealHandle(id, SI_MSG_SECTION, 0, 0, huge.data(), static_cast<uint32_t>(huge.size()));
  EXPECT_TRUE(log.Contains("seclen=4097,too large!"));
  int none = 0;
  EXPECT_TRUE(Stored(SI_NIT, 0, &none).empty());
  EXPECT_EQ(none, SI_ERR_BAD_ARGUMENT);  // nothing stored for the type at all

  // Once the budget is spent, sections are refused and the table does not complete.
  Bytes n0 = Section(0x40, 1, 0, 0, 1, 100, 1), n1 = Section(0x40, 1, 0, 1, 1, 100, 2);
  // Section 0 of two is stored while the budget still allows it. The memory in use is then above
  // zero, so a budget of 0 is already overspent when section 1 arrives.
  si.Inject(0x0010, n0);
  si.Drain();
  SiAribConfig.MaxMemSize = 0;
  si.Inject(0x0010, n1);
  si.Drain();
  EXPECT_TRUE(log.Contains("mem out for si table!"));
  EXPECT_TRUE(Stored(SI_NIT, 1).empty());
  EXPECT_EQ(g_calls.Count("nit"), 0u);
  // With the budget back, sending section 1 again is enough to complete the table: section 0 was
  // kept through the refusal.
  SiAribConfig.MaxMemSize = SI_MAX_MEM_SIZE;
  si.Inject(0x0010, n1);
  si.Drain();
  EXPECT_TRUE(g_calls.WaitCount("nit", 1));
  // The NIT handler runs on the callback thread, unlike the PAT's. Drain therefore does not prove
  // that it was called, and the line above has to wait for the call.
  EXPECT_EQ(g_calls.Of("nit")[0].thread, "SICallBkTableTh");
  // A changed section whose copy the budget refuses leaves a gap: the table is incomplete again.
  SiAribConfig.MaxMemSize = 0;
  // Same version and number as the stored section but different content: the old copy is dropped
  // first and the new one is then refused.
  si.Inject(0x0010, Section(0x40, 1, 0, 1, 1, 100, 9));
  si.Drain();
  // The callback thread takes its messages in order. Once this BIT report has arrived, a NIT
  // report sent earlier would have arrived too, so the unchanged NIT count below is conclusive and
  // not just early.
  Si_Arib_TableSendMsg(SI_BIT, 0x24);  // after everything the table thread sent
  ASSERT_TRUE(g_calls.WaitCount("bit", 1));
  EXPECT_EQ(g_calls.Count("nit"), 1u);
  int r = 0;
  EXPECT_TRUE(Stored(SI_NIT, 1, &r).empty());
  EXPECT_EQ(r, SI_ERR_NO_DATA);
  // The budget is a global setting, so it must go back to its normal value before another test
  // stores sections.
  SiAribConfig.MaxMemSize = SI_MAX_MEM_SIZE;
}

TEST(SectionStore, TheTotIsAlwaysReportedAndReadWhateverTheNumberAsked) {
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 2;
  SiBoard si;
  RegisterAll();
  Filter tot = TableFilter(0x0014, 0x73);
  ASSERT_EQ(StartTable(SI_TOT, tot), SI_OK);
  const int id = FilterOf(SI_TOT);
  ASSERT_GE(id, 0);
  // The start call records the PID of each filter by its id; the handling of sections can then
  // look the PID up from the id alone.
  EXPECT_EQ(SiFilterPID[id], 0x14);
  SecFilterObject info;
  Corv_Tablefeed_ObjGetInfo(&info, id);
  // The TOT is given a filter of the large kind, where the CDT in a later test gets a medium one.
  // Each kind has a pool of its own, so the choice decides which pool can run out.
  EXPECT_EQ(info.kind, static_cast<uint32_t>(SEC_FILTER_KIND_LARGE));

  // Short form: JST time and an empty descriptor loop, with its CRC.
  Bytes t = {0x73, 0x70, 0x0B, 0xDA, 0x5B, 0x19, 0x25, 0x00, 0xF0, 0x00};
  // The section length 0x00B is 11: five bytes of time, two of descriptor loop length and four of
  // CRC. With the three bytes before it the section is 14 bytes long, of which the 10 built so far
  // go into the CRC.
  uint32_t crc = plat::Crc32Mpeg2(t.data(), t.size());
  // The shifts of 24, 16, 8 and 0 append the CRC with its most significant byte first, the order
  // in which a section carries it.
  for (int shift = 24; shift >= 0; shift -= 8) t.push_back(static_cast<uint8_t>(crc >> shift));
  si.Inject(0x0014, t);
  si.Drain();
  ASSERT_TRUE(g_calls.WaitCount("tot", 1));
  EXPECT_EQ(g_calls.Of("tot")[0].args, std::vector<int>{SI_TOT});
  // A TOT has no section number in its header, so the number asked for is ignored and even 77
  // returns the one stored.
  EXPECT_EQ(Stored(SI_TOT, 77), t);

  // With the budget spent a new TOT has no copy yet... but it is reported all the same.
  ASSERT_EQ(Corv_Si_Arib_FlushSectionData(0, SI_TOT), SI_OK);
  ASSERT_EQ(Si_Arib_TableGetMemSize(), 0);
  ASSERT_EQ(StartTable(SI_PAT, TableFilter(0x0000, 0x00)), SI_OK);
  si.Inject(0x0000, Section(0x00, 1, 0, 0, 1, 10, 1));  // charges one atom
  si.Drain();
  // The memory in use was 0 after the flush, and the PAT section has just raised it to one atom.
  // That puts it above a budget of 0 before the next TOT arrives.
  SiAribConfig.MaxMemSize = 0;
  // One byte of the time field changes, so the section counts as new content. The old CRC is cut
  // off and computed again over the same 10 bytes; with the old one the section would be dropped
  // as damaged.
  t[5] = 0x26;
  t.resize(t.size() - 4);
  crc = plat::Crc32Mpeg2(t.data(), t.size());
  for (int shift = 24; shift >= 0; shift -= 8) t.push_back(static_cast<uint8_t>(crc >> shift));
  si.Inject(0x0014, t);
  si.Drain();
  EXPECT_TRUE(log.Contains("mem out for tot table!"));
  // The report is sent although no copy could be stored, so a TOT handler cannot take its call as
  // proof that the section can be read.
  EXPECT_TRUE(g_calls.WaitCount("tot", 2));
  SiAribConfig.MaxMemSize = SI_MAX_MEM_SIZE;
}

TEST(SectionStore, AFlushForgetsTheTableAndGivesItsMemoryBack) {
  SiBoard si;
  RegisterAll();
  ASSERT_EQ(StartTable(SI_PAT, TableFilter(0x0000, 0x00)), SI_OK);
  // The two sections are 32 and 612 bytes long and so come from different pools, one charging 512
  // and the other 1024.
  Bytes s0 = Section(0x00, 1, 3, 0, 1, 20, 1), s1 = Section(0x00, 1, 3, 1, 1, 600, 2);
  si.Inject(0x0000, s0);
  si.Inject(0x0000, s1);
  si.Drain();
  ASSERT_EQ(g_calls.Count("pat"), 1u);
  EXPECT_EQ(Si_Arib_TableGetMemSize(), 512 + 1024);
  ASSERT_EQ(Corv_Si_Arib_FlushSectionData(0, SI_PAT), SI_OK);
  int r = 0;
  EXPECT_TRUE(Stored(SI_PAT, 0, &r).empty());
  // The type is back to having nothing stored at all, which gives this error and not
  // SI_ERR_NO_DATA.
  EXPECT_EQ(r, SI_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Si_Arib_TableGetMemSize(), 0);
  // The sum covers both pools: each section has to return its atom to the pool it came from.
  EXPECT_EQ(AtomsInUse(s0.size()) + AtomsInUse(s1.size()), 0u);
  // The bitmap went with the sections: one section no longer completes the table.
  si.Inject(0x0000, s0);
  si.Drain();
  // Had the mark of section 1 survived the flush, section 0 alone would have completed the table
  // and raised the count to 2.
  EXPECT_EQ(g_calls.Count("pat"), 1u);
  // Stopping keeps the stored sections; an EIT type only acknowledges.
  ASSERT_EQ(Corv_Si_Arib_StopSecFilter(SI_PAT), SI_OK);
  EXPECT_EQ(Stored(SI_PAT, 0), s0);
  EXPECT_EQ(Corv_Si_Arib_FlushSectionData(0, SI_EIT_SCH), SI_OK);
}

// A flush asked on the table thread (from a PAT handler) is refused instead of waiting for itself.
int g_flush_result = -1;
// The result goes into a global because the flush is called inside the handler, where the test
// cannot see the return value directly.
int FlushingPat(int) {
  g_flush_result = Corv_Si_Arib_FlushSectionData(0, SI_PAT);
  return 0;
}

TEST(SectionStore, AFlushFromTheTableThreadIsRefusedAtOnce) {
  SiBoard si;
  ASSERT_EQ(Corv_Arib_SiRegistercallback(SI_CB_PAT, reinterpret_cast<SiCallbackFunc>(FlushingPat)), SI_OK);
  ASSERT_EQ(StartTable(SI_PAT, TableFilter(0x0000, 0x00)), SI_OK);
  // Section 0 with last number 0 is a whole table by itself, so a single injection is enough to
  // make the table thread call the handler.
  si.Inject(0x0000, Section(0x00, 1, 0, 0, 0, 8, 1));
  si.Drain();
  // A flush is a request served by the table thread, so one made on that thread could never be
  // answered. The error is the same one a flush gives when its wait runs out.
  EXPECT_EQ(g_flush_result, SI_ERR_QUEUE);
}

// A PAT handler that holds the table thread until the test lets it go.
std::mutex g_gate_mutex;
std::condition_variable g_gate;
// Both flags are read and written under g_gate_mutex. The first lets the handler go on; the second
// tells the test that the table thread is now held inside the handler.
bool g_gate_open = false, g_gate_entered = false;
// The wait has no time limit, so the table thread stays here until some test sets g_gate_open and
// notifies. If the gate is already open, the handler returns at once.
int GatedPat(int) {
  std::unique_lock<std::mutex> lock(g_gate_mutex);
  g_gate_entered = true;
  g_gate.notify_all();
  g_gate.wait(lock, [] { return g_gate_open; });
  return 0;
}

TEST(SectionStore, AFlushWaitsABoundedTimeAndALateAnswerIsNotTakenForTheNext) {
  // The library's threads and the watchdog's monitor wait on the clock: the clock goes only once
  // the library (below) and then the monitor have stopped.
  struct ManualClockAndWatchdog {
    // A destructor's body runs before its members are destroyed, so the monitor stops while the
    // clock still exists.
    ~ManualClockAndWatchdog() { Corv_Utility_Mont_Stop(); }
    plat::ScopedManualClock clock;
  } manual;
  plat::ScopedManualClock& clock = manual.clock;
  // Declared after the manual clock and so destroyed before it, which stops the library's threads
  // while the clock they wait on is still there.
  SiBoard si;
  ASSERT_EQ(Corv_Arib_SiRegistercallback(SI_CB_PAT, reinterpret_cast<SiCallbackFunc>(GatedPat)), SI_OK);
  ASSERT_EQ(StartTable(SI_PAT, TableFilter(0x0000, 0x00)), SI_OK);
  ASSERT_EQ(StartTable(SI_NIT, TableFilter(0x0010, 0x40)), SI_OK);
  si.Inject(0x0000, Section(0x00, 1, 0, 0, 0, 8, 1));
  ASSERT_TRUE(si.board().Settle());
  {
    std::unique_lock<std::mutex> lock(g_gate_mutex);
    // This wait runs on real time, not on the manual clock. The flush must start only when the
    // handler is known to hold the table thread, or it could be served at once.
    ASSERT_TRUE(g_gate.wait_for(lock, std::chrono::seconds(5), [] { return g_gate_entered; }));
  }
  int result = -1;
  std::atomic<bool> returned{false};
  // The plain result is read only after the join. The loop below polls the atomic flag instead, as
  // the flush may still be running then.
  std::thread flusher([&] {
    result = Corv_Si_Arib_FlushSectionData(0, SI_PAT);
    returned = true;
  });
  // The table thread never answers: the wait ends once its time is up.
  uint64_t advanced = 0;
  // Simulated time moves in steps of 500 ms, and the short real sleep gives the flushing thread a
  // chance to run in between. The limit of 60000 ends the loop if the flush does not return.
  while (!returned && advanced < 60000) {
    clock->AdvanceMs(500);
    advanced += 500;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  flusher.join();
  EXPECT_EQ(result, SI_ERR_QUEUE);
  // At least ten steps were needed. Steps taken before the flush began to wait count as well, so
  // only a lower bound can be checked and not an exact time.
  EXPECT_GE(advanced, 5000u);
  // The table thread goes on: the stale request is served, and the next one gets its own answer.
  si.Inject(0x0010, Section(0x40, 1, 0, 0, 0, 8, 1));
  // The table thread is still held, so its queue now has the abandoned PAT flush with this NIT
  // section behind it.
  ASSERT_TRUE(si.board().Settle());
  // This flush joins the queue after the NIT section. If it took the late answer to the PAT flush
  // for its own, it could return while the NIT was still to be stored or still readable.
  std::thread next([&] { result = Corv_Si_Arib_FlushSectionData(0, SI_NIT); });
  {
    std::lock_guard<std::mutex> lock(g_gate_mutex);
    // The flag changes under the mutex so that the handler cannot test it, find it false and then
    // miss the notification.
    g_gate_open = true;
  }
  g_gate.notify_all();
  next.join();
  EXPECT_EQ(result, SI_OK);
  int r = 0;
  Stored(SI_NIT, 0, &r);
  EXPECT_EQ(r, SI_ERR_BAD_ARGUMENT);  // the NIT was stored before the second flush, then forgotten
}

// Marks pace a stream player by the table thread: posting one never waits, not even while the
// table thread is held and a flush is waiting for it, and it passes once every message before it was
// handled, in the order posted.
TEST(SectionStore, AMarkPassesBehindWhatCameBeforeItAndPostingItNeverWaits) {
  SiBoard si;
  {
    // The flags are globals and the test before leaves the gate open. Without this reset the
    // handler would return at once and nothing would hold the table thread.
    std::lock_guard<std::mutex> lock(g_gate_mutex);
    g_gate_open = g_gate_entered = false;
  }
  ASSERT_EQ(Corv_Arib_SiRegistercallback(SI_CB_PAT, reinterpret_cast<SiCallbackFunc>(GatedPat)), SI_OK);
  ASSERT_EQ(StartTable(SI_PAT, TableFilter(0x0000, 0x00)), SI_OK);
  si.Inject(0x0000, Section(0x00, 1, 0, 0, 0, 8, 1));
  ASSERT_TRUE(si.board().Settle());
  {
    std::unique_lock<std::mutex> lock(g_gate_mutex);
    ASSERT_TRUE(g_gate.wait_for(lock, std::chrono::seconds(5), [] { return g_gate_entered; }));
  }
  uint32_t first = 0, second = 0;
  ASSERT_EQ(Corv_Si_Arib_PostTableMark(&first), SI_OK);
  // The handler holds the table thread, so the mark cannot have been reached yet, however slowly
  // the test runs.
  EXPECT_EQ(Corv_Si_Arib_TableMarkPassed(first), 0);
  int result = -1;
  std::thread flusher([&] { result = Corv_Si_Arib_FlushSectionData(0, SI_PAT); });
  // The handler's own PAT section has already been taken off the queue, so a count of 2 means that
  // the mark and the flush request are both waiting behind it.
  auto waiting = [] { return Si_Arib_MsgCount(Si_Arib_TableQid); };
  ASSERT_TRUE(tvtest::WaitFor([&] { return waiting() >= 2; }));  // the mark, then the flush
  // The flushing thread is blocked at this point. If posting shared its wait, this call would
  // hang, as only this thread opens the gate further down.
  ASSERT_EQ(Corv_Si_Arib_PostTableMark(&second), SI_OK);        // while the flush waits
  EXPECT_NE(second, first);
  EXPECT_EQ(Corv_Si_Arib_TableMarkPassed(second), 0);
  EXPECT_EQ(Corv_Si_Arib_PostTableMark(nullptr), SI_ERR_BAD_ARGUMENT);
  {
    std::lock_guard<std::mutex> lock(g_gate_mutex);
    g_gate_open = true;
  }
  g_gate.notify_all();
  // The flush returns only when the table thread has served it, and the first mark was ahead of it
  // in the queue. The first mark can therefore be checked without waiting, while the second is
  // behind the flush and has to be waited for.
  flusher.join();
  EXPECT_EQ(result, SI_OK);
  EXPECT_EQ(Corv_Si_Arib_TableMarkPassed(first), 1) << "the mark before the flush passed before it was served";
  plat::WaitPoint& point = Corv_Si_Arib_TableMarkPoint();
  plat::Clock& clock = plat::GetClock();
  // The deadline is a fixed point in time, so the 10 seconds cover all rounds of the loop
  // together.
  const uint64_t deadline = clock.DeadlineAfterMs(10000);
  for (;;) {
    // The sequence is read before the mark is checked. If the mark passes between the check and
    // the wait, the sequence has moved on from the value seen and the wait returns at once; in the
    // other order that signal would be lost.
    const uint64_t seen = point.Sequence();
    if (Corv_Si_Arib_TableMarkPassed(second)) break;
    ASSERT_EQ(clock.Wait(point, seen, deadline), plat::WaitResult::kSignalled) << "the second mark did not pass";
  }
  EXPECT_EQ(Corv_Si_Arib_TableMarkPassed(first), 1);
  std::lock_guard<std::mutex> lock(g_gate_mutex);
  // Both flags go back to their starting values for whatever test uses the gate next. The lock is
  // declared last and so is released before the library is stopped.
  g_gate_open = g_gate_entered = false;
}

TEST(SectionStore, EitSectionsGoToTheEitStoreAndItsScheduleFiltersStopOnTheTableThread) {
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 2;
  SiBoard si;
  Filter ring = TableFilter(0x0012, 0x50), block = TableFilter(0x0012, 0x58, -1, 2);
  int r = 0;
  // This lower-level start returns the filter id, which the test needs because it runs two filters
  // of the same type and checks each by its id.
  const int a = Si_Arib_TableStartFilter(0, SI_EIT_SCH, SEC_FILTER_KIND_MEDIUM, &ring.desc, &ring.pattern, &r);
  const int b = Si_Arib_TableStartFilter(0, SI_EIT_SCH, SEC_FILTER_KIND_MEDIUM, &block.desc, &block.pattern, &r);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // A schedule section reaches the EIT store, not the section store.
  Corv_Si_Arib_SetAribDigitalType(0);
  const Bytes eit = Section(0x50, 0x0400, 1, 0, 0, 60, 1);
  si.Inject(0x0012, eit);
  si.Drain();
  // The getter is given no buffer size, so the buffer must hold the full number of slots, each as
  // long as the largest section.
  std::vector<uint8_t> slots(SI_EIT_SLOTS * SI_SECTION_MAX);
  uint32_t count = 0;
  ASSERT_EQ(Corv_Si_Arib_GetEitData(0, 0x0400, 1, 1, 0x50, slots.data(), &count), SI_OK);
  ASSERT_EQ(count, 1u);
  // A section fills only the start of its slot, so just its own 72 bytes are compared.
  EXPECT_EQ(Bytes(slots.begin(), slots.begin() + eit.size()), eit);
  int none = 0;
  Stored(SI_EIT_SCH, 0, &none);
  EXPECT_EQ(none, SI_ERR_BAD_ARGUMENT);
  // While a schedule filter runs its queued messages are kept.
  Si_Arib_TableFlushEitMsg();
  EXPECT_TRUE(log.Contains("eit-sch filterid=" + std::to_string(a) + " working!"));
  // The checks follow with no Drain between, so the call must have carried out the stop by the
  // time it returns.
  ASSERT_EQ(Si_Arib_TableSendEitStopMsg(SI_EIT_SCH), SI_OK);
  EXPECT_TRUE(log.Contains("command stop eit-sch filterid=" + std::to_string(b)));
  for (int id : {a, b}) {
    // An entry of -1 marks a free slot. The next check makes sure that the demux side of the
    // filter is back in its ready state too.
    EXPECT_EQ(SiFilterType[id], -1);
    EXPECT_EQ(Corv_Tablefeed_CheckSecFilter(0, id, SEC_FILTER_STATE_READY), TABLEFEED_OK);
  }
  EXPECT_EQ(Si_Arib_TableFreeCycleData(b), -1);  // its cycle-data entry went with it
  // The first argument becomes the upper part and only the low 16 bits of the second are kept:
  // 0x12345 gives 0x2345, and the key is 0x122345. With the extra bit kept, it would run into the
  // upper part.
  EXPECT_EQ(Si_Arib_TableGetHashKey(0x12, 0x12345), 0x122345u);
}

// ------------------------------------------------------------------ starting and stopping filters

TEST(SectionFilters, TheCdtFilterIsForcedToRingModeAndAStopFreesEveryFilterOfTheType) {
  SiBoard si;
  Filter cdt = TableFilter(0x0029, 0xC8);
  // These are the opposite of what the CDT needs, so the checks below can see both being changed.
  cdt.desc.isCycle = 0;
  cdt.desc.onetimeonly = 1;
  // Called directly and not through StartTable, whose copy would hide that the caller's own
  // descriptor is rewritten.
  ASSERT_EQ(Corv_Si_Arib_StartSecFilter(0, SI_CDT, &cdt.desc, &cdt.pattern), SI_OK);
  EXPECT_EQ(cdt.desc.isCycle, 1u);
  EXPECT_EQ(cdt.desc.onetimeonly, 0u);
  const int id = FilterOf(SI_CDT);
  SecFilterObject info;
  Corv_Tablefeed_ObjGetInfo(&info, id);
  EXPECT_EQ(info.kind, static_cast<uint32_t>(SEC_FILTER_KIND_MEDIUM));

  ASSERT_EQ(StartTable(SI_SDT, TableFilter(0x0011, 0x42)), SI_OK);
  // Two starts of one type book two filters, so a stop by type has to go through all slots and not
  // end at the first match.
  ASSERT_EQ(StartTable(SI_SDT, TableFilter(0x0011, 0x42)), SI_OK);
  int sdt = 0;
  for (int i = 0; i < SI_MAX_FILTERS; i++) sdt += SiFilterType[i] == SI_SDT;
  EXPECT_EQ(sdt, 2);
  ASSERT_EQ(Corv_Si_Arib_StopSecFilter(SI_SDT), SI_OK);
  EXPECT_EQ(FilterOf(SI_SDT), -1);
  EXPECT_EQ(FilterOf(SI_CDT), id);
  // A type outside the table changes nothing (free slots hold -1 too).
  testing::internal::CaptureStdout();
  // A free slot also holds -1 as its type. Without the range check, this stop would match every
  // free slot instead of being refused.
  EXPECT_EQ(Corv_Si_Arib_StopSecFilter(-1), SI_ERR_BAD_ARGUMENT);
  // A failed assertion in the library prints its line to standard output and returns an error; the
  // process goes on. That is why the output is captured around such calls.
  EXPECT_NE(testing::internal::GetCapturedStdout().find("assertion `TableType<SI_ALL_TABLE' failed!"), std::string::npos);
  EXPECT_EQ(FilterOf(SI_CDT), id);
}

TEST(SectionFilters, ARefusedStartUndoesTheBookingAndAFullPoolGivesNoFilter) {
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 2;
  SiBoard si;  // four filters of kind 0
  // The refusal comes after a filter was booked, which is the point where a missing undo would
  // leave the filter taken.
  g_refuse_filter_start = true;
  EXPECT_EQ(StartTable(SI_NIT, TableFilter(0x0010, 0x40)), TABLEFEED_ERR_CANNOT_START);
  g_refuse_filter_start = false;
  EXPECT_EQ(FilterOf(SI_NIT), -1);
  // All four filters of the pool can still be started, so the refused start used up none of them.
  // The fifth start then finds the pool empty.
  for (int i = 0; i < 4; i++) EXPECT_EQ(StartTable(SI_NIT, TableFilter(0x0010, 0x40)), SI_OK) << i;
  EXPECT_EQ(StartTable(SI_NIT, TableFilter(0x0010, 0x40)), SI_ERR_NO_FILTER);
  EXPECT_TRUE(log.Contains("Cannot get Filter,tabletype=3!"));
}

TEST(SectionFilters, GettersCheckTheirArgumentsAndTheCallersBuffer) {
  SiBoard si;
  RegisterAll();
  ASSERT_EQ(StartTable(SI_PAT, TableFilter(0x0000, 0x00)), SI_OK);
  Bytes s0 = Section(0x00, 1, 0, 0, 0, 30, 1);
  si.Inject(0x0000, s0);
  si.Drain();
  uint8_t buffer[64];
  // The fill pattern shows whether a refused read wrote into the buffer.
  std::memset(buffer, 0xEE, sizeof buffer);
  uint32_t size = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Corv_Si_Arib_GetSectionData(0, SI_ALL_TABLE, 0, buffer, sizeof buffer, &size), SI_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Corv_Si_Arib_GetSectionData(0, SI_PAT, 0, nullptr, sizeof buffer, &size), SI_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Corv_Si_Arib_GetSectionData(0, SI_PAT, 0, buffer, sizeof buffer, nullptr), SI_ERR_BAD_ARGUMENT);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("assertion `TableType<SI_ALL_TABLE' failed!"), std::string::npos);
  EXPECT_NE(out.find("assertion `pSectionData != NULL' failed!"), std::string::npos);
  EXPECT_NE(out.find("assertion `pSize != NULL' failed!"), std::string::npos);
  // Too small a buffer: nothing copied, the size needed reported.
  EXPECT_EQ(Corv_Si_Arib_GetSectionData(0, SI_PAT, 0, buffer, 10, &size), SI_ERR_BAD_ARGUMENT);
  // The size is reported even though the read is refused, so a caller can find out how large its
  // buffer has to be: 42 bytes here against the 10 offered.
  EXPECT_EQ(size, s0.size());
  EXPECT_EQ(buffer[0], 0xEE);
  // A buffer of exactly the section's size is accepted, which fixes the limit between too small
  // and large enough.
  ASSERT_EQ(Corv_Si_Arib_GetSectionData(0, SI_PAT, 0, buffer, static_cast<uint32_t>(s0.size()), &size), SI_OK);
  EXPECT_EQ(Bytes(buffer, buffer + size), s0);
  EXPECT_EQ(Corv_Si_Arib_GetSectionData(0, SI_PAT, 3, buffer, sizeof buffer, &size), SI_ERR_NO_DATA);
  // With no such section the size is set to 0, so a value left from the read before cannot be
  // taken for this one.
  EXPECT_EQ(size, 0u);

  // The CRC field, read only inside the section.
  const uint32_t crc = (uint32_t(s0[s0.size() - 4]) << 24) | (uint32_t(s0[s0.size() - 3]) << 16) |
                       (uint32_t(s0[s0.size() - 2]) << 8) | s0[s0.size() - 1];
  EXPECT_EQ(Corv_Si_Arib_GetSectionCRC(s0.data(), static_cast<uint32_t>(s0.size())), crc);
  // With a length one byte short, the CRC would end outside the data given, so the result is 0 and
  // the last byte is not read. A caller cannot tell this 0 from a CRC that is really 0.
  EXPECT_EQ(Corv_Si_Arib_GetSectionCRC(s0.data(), static_cast<uint32_t>(s0.size() - 1)), 0u);
}

TEST(SectionFilters, LdtSectionsAreKeptByNumberAndExtension) {
  SiBoard si;
  RegisterAll();
  ASSERT_EQ(StartTable(SI_LDT, TableFilter(0x0025, 0xC7)), SI_OK);
  // Both sections have number 0 of 0 and differ only in the extension. Stored by number alone, the
  // second would overwrite the first.
  Bytes a = Section(0xC7, 0x0101, 0, 0, 0, 40, 1), b = Section(0xC7, 0x0202, 0, 0, 0, 50, 2);
  si.Inject(0x0025, a);
  si.Inject(0x0025, b);
  si.Drain();
  // Each LDT is reported as it is stored, without waiting for others, and the report carries the
  // extension so that a handler knows which one to read.
  ASSERT_TRUE(g_calls.WaitCount("ldt", 2));
  EXPECT_EQ(g_calls.Of("ldt")[1].args, (std::vector<int>{SI_LDT, 0x0202}));
  uint8_t buffer[SI_SECTION_MAX];
  uint32_t size = 0;
  ASSERT_EQ(Corv_Si_Arib_GetLdtData(0, SI_LDT, 0, 0x0101, buffer, sizeof buffer, &size), SI_OK);
  EXPECT_EQ(Bytes(buffer, buffer + size), a);
  ASSERT_EQ(Corv_Si_Arib_GetLdtData(0, SI_LDT, 0, 0x0202, buffer, sizeof buffer, &size), SI_OK);
  EXPECT_EQ(Bytes(buffer, buffer + size), b);
  EXPECT_EQ(Corv_Si_Arib_GetLdtData(0, SI_LDT, 0, 0x0303, buffer, sizeof buffer, &size), SI_ERR_NO_DATA);
  // The type is valid but nothing of it is stored under this extension; the getter answers with no
  // data and not with a bad argument.
  EXPECT_EQ(Corv_Si_Arib_GetLdtData(0, SI_NIT, 0, 0x0101, buffer, sizeof buffer, &size), SI_ERR_NO_DATA);
  // A new version of one LDT leaves the other alone.
  Bytes a1 = Section(0xC7, 0x0101, 1, 0, 0, 44, 3);
  si.Inject(0x0025, a1);
  si.Drain();
  ASSERT_TRUE(g_calls.WaitCount("ldt", 3));  // the table thread has stored it
  ASSERT_EQ(Corv_Si_Arib_GetLdtData(0, SI_LDT, 0, 0x0101, buffer, sizeof buffer, &size), SI_OK);
  // For an ordinary table a new version discards all sections of the old one. Here it replaces
  // only the section with the same extension, and the other must still read back unchanged below.
  EXPECT_EQ(Bytes(buffer, buffer + size), a1);
  ASSERT_EQ(Corv_Si_Arib_GetLdtData(0, SI_LDT, 0, 0x0202, buffer, sizeof buffer, &size), SI_OK);
  EXPECT_EQ(Bytes(buffer, buffer + size), b);
}

// ------------------------------------------------------------------ callbacks and queues

TEST(Callbacks, WithoutAPatHandlerTheCompletionGoesToTheQueueAndIsLoggedUnknown) {
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 2;
  SiBoard si;
  // The type listed is the one left without a handler, which takes away the direct call on the
  // table thread.
  RegisterAll({SI_CB_PAT});
  ASSERT_EQ(StartTable(SI_PAT, TableFilter(0x0000, 0x00)), SI_OK);
  si.Inject(0x0000, Section(0x00, 1, 0, 0, 0, 8, 1));
  si.Drain();
  // The line is logged when the queued report is taken on another thread, so the test has to poll
  // for it after the Drain.
  EXPECT_TRUE(tvtest::WaitFor([&] { return log.Contains("UNKOWN tabletype=0"); }));
  // 24 lies outside the range of callback slots, and both the registration and the removal check
  // for it.
  EXPECT_EQ(Corv_Arib_SiRegistercallback(24, reinterpret_cast<SiCallbackFunc>(FlushingPat)), SI_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Corv_Arib_SiDestroyCallback(24), SI_ERR_BAD_ARGUMENT);
}

// No lock guards this list. The test reads and clears it only after a later BIT report has
// arrived, when the report under test has been dealt with.
std::vector<std::vector<int>> g_notified;
int SatNotifier(int type, int reserved, int pid) {
  g_notified.push_back({type, reserved, pid});
  return 0;
}

TEST(Callbacks, CompletionsGoToTheSatelliteScanWhileItWaitsForThatTable) {
  SiBoard si;
  RegisterAll();
  Corv_Si_Arib_InstallSatCB(SatNotifier);
  struct Case {
    uint32_t state;
    int osdt_end;
    int type;
    const char* callback;  // null: the notifier
  } cases[] = {
      {0x20 | 0x100, 21, SI_NIT, nullptr},      {0x20 | 0x80, 21, SI_PAT, nullptr},
      {0x20 | 0x200, 21, SI_SDT, nullptr},      {0x20 | 0x200, 23, 22, nullptr},
      {0x20 | 0x200, 21, SI_OTHER_SDT, "osdt"}, {0x20 | 0x100, 21, SI_SDT, "sdt"},
      {0x20, 21, SI_NIT, "nit"},                {0x100, 21, SI_NIT, "nit"},
      {0, 21, SI_BIT, "bit"},
  };
  // The cases show that the scan's notifier needs both the 0x20 bit and the bit of that very
  // table: 0x80 for SI_PAT, 0x100 for SI_NIT, 0x200 for SI_SDT. With 0x20 and 0x100 set, a SI_SDT
  // report still goes to its normal callback, and so does a SI_NIT report with only one of the two
  // bits.
  for (const Case& c : cases) {
    g_notified.clear();
    g_calls.Clear();
    SiCallbackState = c.state;
    gOSdtTableType = c.osdt_end;
    Si_Arib_TableSendMsg(c.type, 0x10);
    // The state is cleared straight after the send, so the test relies on the route being chosen
    // inside that call and not when a message is taken later. The barrier report is sent with the
    // state clear and goes to the normal callback.
    SiCallbackState = 0;
    // Barrier: a BIT completion queued after it.
    Si_Arib_TableSendMsg(SI_BIT, 0x24);
    // When the case itself reports a BIT, the barrier is the second one, so two calls have to be
    // seen.
    ASSERT_TRUE(g_calls.WaitCount("bit", c.type == SI_BIT ? 2 : 1));
    if (c.callback) {
      EXPECT_TRUE(g_notified.empty()) << c.state << " " << c.type;
      EXPECT_EQ(g_calls.Count(c.callback), c.type == SI_BIT ? 2u : 1u) << c.state << " " << c.type;
    } else {
      ASSERT_EQ(g_notified.size(), 1u) << c.state << " " << c.type;
      EXPECT_EQ(g_notified[0], (std::vector<int>{c.type, 0, 0x10}));
      // The notifier takes the place of the normal callback: a report must not reach both.
      EXPECT_EQ(g_calls.Count("nit") + g_calls.Count("pat") + g_calls.Count("sdt"), 0u);
    }
  }
  // An invalid PID reports nothing.
  g_calls.Clear();
  Si_Arib_TableSendMsg(SI_NIT, -1);
  Si_Arib_TableSendMsg(SI_BIT, 0x24);
  ASSERT_TRUE(g_calls.WaitCount("bit", 1));
  EXPECT_EQ(g_calls.Count("nit"), 0u);
}

TEST(Callbacks, TheCdtIsReportedOnceUntilItsFilterIsStoppedAndSdttAndLdtCarryTheirWord) {
  SiBoard si;
  RegisterAll();
  Si_Arib_TableSendMsg(SI_CDT, 0x29);  // never reported before a stop
  // The stop succeeds although no CDT filter was started here. Its effect that matters is that the
  // next CDT completion may be reported again.
  ASSERT_EQ(Corv_Si_Arib_StopSecFilter(SI_CDT), SI_OK);
  Si_Arib_TableSendMsg(SI_CDT, 0x29);
  Si_Arib_TableSendMsg(SI_CDT, 0x29);
  // Sent last as a barrier: once it is reported, both CDT messages have been handled, so the count
  // of one below is final.
  Si_Arib_TableSendMsg(SI_SDTT, 0x23);
  ASSERT_TRUE(g_calls.WaitCount("sdtt", 1));
  EXPECT_EQ(g_calls.Count("cdt"), 1u);
  EXPECT_EQ(g_calls.Of("sdtt")[0].args, (std::vector<int>{SI_SDTT, 0x23}));
  // A second stop allows exactly one more report, which brings the total to 2.
  ASSERT_EQ(Corv_Si_Arib_StopSecFilter(SI_CDT), SI_OK);
  Si_Arib_TableSendMsg(SI_CDT, 0x29);
  EXPECT_TRUE(g_calls.WaitCount("cdt", 2));
}

TEST(Callbacks, EitNoticesReachTheCallbackOfTheNetwork) {
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 2;
  SiBoard si;
  RegisterAll();
  struct Case {
    int network;
    long msgtype;
    int table;
    uint32_t data;
    const char* callback;
    std::vector<int> args;
  } cases[] = {
      {1, SI_MSG_EIT_COMPLETE, SI_EIT_SCH_EXT, (0x4001u << 16) | 0x58, "bscs-eit-complete", {0x4001, 0x1234, 0x58}},
      {2, SI_MSG_EIT_UPDATE, SI_EIT_SCH, (0x6002u << 16) | (0x21 << 8) | 0x50, "bscs-eit-update", {0x6002, 0x21, 0x1234, 0x50}},
      {0, SI_MSG_EIT_UPDATE, SI_EIT_SCH, (0x05 << 8) | 0x50, "eit-update", {0x05, 0x1234, 0x50}},
      {0, SI_MSG_EIT_COMPLETE, SI_EIT_PF, 0x77, "eit-complete", {0x1234, 0x77}},
  };
  for (const Case& c : cases) {
    // The network type decides which set of callbacks a notice goes to: types 1 and 2 use the pair
    // that also receives the upper 16 bits of the data word, type 0 the pair that does not.
    Corv_Si_Arib_SetAribDigitalType(c.network);
    // The data word is packed. In the second case 0x6002 sits in the upper 16 bits, 0x21 in the
    // next 8 and 0x50 in the lowest 8, and each arrives as its own argument, with 0x1234 from the
    // message's second field in between. Completion notices do not pass the middle byte.
    SiMsg msg = {c.msgtype, static_cast<uint16_t>(c.table), 0x1234, c.data};
    ASSERT_EQ(Si_Arib_MsgSend(Si_Arib_CallbackQid, &msg), 0);
    // The counts are not cleared between cases; waiting for one call works because each callback
    // name appears in only one case.
    ASSERT_TRUE(g_calls.WaitCount(c.callback, 1)) << c.callback;
    EXPECT_EQ(g_calls.Of(c.callback)[0].args, c.args) << c.callback;
  }
  SiMsg dii = {SI_MSG_SECTION, SI_DII, 0x30, 0};
  ASSERT_EQ(Si_Arib_MsgSend(Si_Arib_CallbackQid, &dii), 0);
  EXPECT_TRUE(tvtest::WaitFor([&] { return log.Contains("should not be here!"); }));
}

TEST(Queues, FlushingOneTypeLeavesTheOthers) {
  SiBoard si;
  int q = Si_Arib_MsgQueueCreate(300);
  ASSERT_GE(q, 0);
  SiMsg one = {1, 7, 8, 9}, two = {2, 1, 2, 3};
  ASSERT_EQ(Si_Arib_MsgSend(q, &two), 0);
  ASSERT_EQ(Si_Arib_MsgSend(q, &one), 0);
  ASSERT_EQ(Si_Arib_MsgSend(q, &two), 0);
  // Messages of the flushed type stand both before and after the other one, so the flush has to
  // search the whole queue and not just its head.
  EXPECT_EQ(Si_Arib_MsgFlush(q, 2), 0);
  SiMsg got = {};
  // The result is the payload size without the type: two fields of 16 bits and one of 32 make 8
  // bytes. The 0 asks for a message of any type.
  ASSERT_EQ(Si_Arib_MsgReceive(q, 0, &got), 8);
  EXPECT_EQ(got.type, 1);
  EXPECT_EQ(got.first, 7);
  EXPECT_EQ(got.second, 8);
  EXPECT_EQ(got.data, 9u);
  EXPECT_EQ(Si_Arib_MsgCount(q), 0);
  Si_Arib_RemoveQueue(&q);
  // Removal also overwrites the caller's handle with -1. Code that still needs the old value has
  // to copy it first.
  EXPECT_EQ(q, -1);
}

// What each queue operation leaves behind, from the same starting queue of messages (type, first).
TEST(Queues, OrderBoundsFlushAndNoticesKeepTheQueueSemantics) {
  struct Case {
    const char* name;
    std::vector<std::pair<long, uint16_t>> before;
    std::function<void(int q)> act;
    std::vector<std::pair<long, uint16_t>> after;  // what is then received, in order
  } cases[] = {
      {"any type, in the order posted", {{5, 1}, {1, 2}, {9, 3}, {1, 4}}, [](int) {}, {{5, 1}, {1, 2}, {9, 3}, {1, 4}}},
      {"a flush keeps the others' order", {{2, 1}, {1, 2}, {2, 3}, {5, 4}, {2, 5}}, [](int q) { Si_Arib_MsgFlush(q, 2); },
       {{1, 2}, {5, 4}}},
      {"a notice equal to the last one waiting is taken by it",
       {{1, 7}},
       [](int q) {
         // The send reports success as if the notice had been posted, yet the queue still holds
         // one message.
         SiMsg m = {1, 7, 0, 0};
         EXPECT_EQ(Si_Arib_MsgSendNotice(q, &m), 0);
       },
       {{1, 7}}},
      {"a notice behind another message is posted",
       {{1, 7}, {10, 0}},
       [](int q) {
         // An equal notice is already waiting, but it is not the last one. Only the last message
         // is compared, so this one keeps its place behind the message of type 10.
         SiMsg m = {1, 7, 0, 0};
         EXPECT_EQ(Si_Arib_MsgSendNotice(q, &m), 0);
       },
       {{1, 7}, {10, 0}, {1, 7}}},
      {"a notice of another filter is posted",
       {{1, 7}},
       [](int q) {
         // The type is the same and only the first field differs, which is enough to make it a
         // separate notice.
         SiMsg m = {1, 8, 0, 0};
         EXPECT_EQ(Si_Arib_MsgSendNotice(q, &m), 0);
       },
       {{1, 7}, {1, 8}}},
      {"an ordinary message is always posted",
       {{1, 7}},
       [](int q) {
         // This is the same message as in the first notice case, sent the ordinary way: merging
         // belongs to the notice call alone.
         SiMsg m = {1, 7, 0, 0};
         EXPECT_EQ(Si_Arib_MsgSend(q, &m), 0);
       },
       {{1, 7}, {1, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int q = Si_Arib_MsgQueueCreate(301);
    ASSERT_GE(q, 0);
    for (const auto& m : c.before) {
      SiMsg msg = {m.first, m.second, 0, 0};
      ASSERT_EQ(Si_Arib_MsgSend(q, &msg), 0);
    }
    c.act(q);
    // The count is checked before the receives, as a receive on an empty queue waits and would
    // hang the test instead of failing it.
    ASSERT_EQ(Si_Arib_MsgCount(q), static_cast<int>(c.after.size()));
    for (const auto& want : c.after) {
      SiMsg got = {};
      ASSERT_EQ(Si_Arib_MsgReceive(q, 0, &got), 8);
      EXPECT_EQ(got.type, want.first);
      EXPECT_EQ(got.first, want.second);
    }
    Si_Arib_RemoveQueue(&q);
  }
}

TEST(Queues, AFullQueueRefusesAndAfterOneIsTakenTakesAgain) {
  int q = Si_Arib_MsgQueueCreate(302);
  ASSERT_GE(q, 0);
  // A System V queue of the default 16384 bytes holds 2048 such messages.
  uint32_t posted = 0;
  // Each message carries its own position, and the loop ends at the first refusal with posted
  // equal to the number accepted. The bound inside stops the test if the queue turns out to have
  // no limit.
  for (;; posted++) {
    SiMsg m = {1, 0, 0, posted};
    if (Si_Arib_MsgSend(q, &m) != 0) break;
    ASSERT_LT(posted, 100000u);
  }
  // 16384 bytes divided by 8 bytes of payload gives 2048, so the type does not count towards the
  // limit.
  EXPECT_EQ(posted, 2048u);
  SiMsg notice = {1, 0, 0, posted - 1};  // equal to the last one: taken by it even when full
  EXPECT_EQ(Si_Arib_MsgSendNotice(q, &notice), 0);
  SiMsg got = {};
  ASSERT_EQ(Si_Arib_MsgReceive(q, 0, &got), 8);
  EXPECT_EQ(got.data, 0u);
  SiMsg more = {1, 0, 0, 5000};
  EXPECT_EQ(Si_Arib_MsgSend(q, &more), 0);
  // Taking one message made room for exactly one more.
  EXPECT_NE(Si_Arib_MsgSend(q, &more), 0);
  // Number 0 was taken above, so the rest runs from 1 to 2047 and is followed directly by the
  // 5000. An extra copy of the notice would show up between them.
  for (uint32_t i = 1; i < posted; i++) {
    ASSERT_EQ(Si_Arib_MsgReceive(q, 0, &got), 8);
    ASSERT_EQ(got.data, i);
  }
  ASSERT_EQ(Si_Arib_MsgReceive(q, 0, &got), 8);
  EXPECT_EQ(got.data, 5000u);
  Si_Arib_RemoveQueue(&q);
}

TEST(Queues, ARemovedQueueWakesItsReaderAndRefusesItsOldHandle) {
  int q = Si_Arib_MsgQueueCreate(303);
  ASSERT_GE(q, 0);
  // The removal below sets q to -1, so the reader and the later checks use their own copy of the
  // handle.
  const int old = q;
  // The starting value of 1 is not what a failed receive returns, so the -1 below has to come from
  // the call.
  std::atomic<int> result{1};
  std::atomic<bool> gone{false};
  std::thread reader([&] {
    SiMsg m;
    result = Si_Arib_MsgReceive(old, 0, &m);
    // Asked on the reader's own thread directly after the failed receive: it tells a removed queue
    // from other failures.
    gone = Si_Arib_MsgQueueGone();
  });
  // Asleep in its receive already or not yet there, the reader's receive fails once the queue goes.
  Si_Arib_RemoveQueue(&q);
  reader.join();
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(gone);
  SiMsg m = {1, 0, 0, 0};
  EXPECT_EQ(Si_Arib_MsgSend(old, &m), -1);
  EXPECT_EQ(Si_Arib_MsgCount(old), -1);
  // A queue made again with the same key has another handle: the old one stays refused.
  int again = Si_Arib_MsgQueueCreate(303);
  ASSERT_GE(again, 0);
  // If the handle were used again, a thread still holding the old one would post into or read from
  // a queue that is not its own.
  EXPECT_NE(again, old);
  EXPECT_EQ(Si_Arib_MsgSend(old, &m), -1);
  EXPECT_EQ(Si_Arib_MsgSend(again, &m), 0);
  EXPECT_EQ(Si_Arib_MsgCount(again), 1);
  Si_Arib_RemoveQueue(&again);
}

// Writers on several threads and one reader: nothing lost below the bound (all the writers' messages
// fit), each writer's messages in its order, and the reader ends on the removal.
TEST(Queues, ManyWritersAndOneReaderLoseNothingAndKeepEachWritersOrder) {
  int q = Si_Arib_MsgQueueCreate(304);
  ASSERT_GE(q, 0);
  constexpr int kWriters = 4;
  // Four writers with 500 messages each make 2000, below the 2048 a queue holds, so no send may be
  // refused even if the reader does not run at all in the meantime.
  constexpr uint32_t kEach = 500;
  // Only the reader touches these counters until it is joined, so they need no lock. They hold the
  // number expected next from each writer.
  std::vector<uint32_t> next(kWriters, 0);
  std::atomic<bool> in_order{true};
  std::atomic<uint32_t> received{0};
  std::thread reader([&] {
    SiMsg m;
    while (Si_Arib_MsgReceive(q, 0, &m) == 8) {
      // The first field names the writer. Messages of different writers may mix freely, so the
      // order is checked for each writer by itself.
      if (m.data != next[m.first]++) in_order = false;
      received++;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; w++) {
    writers.emplace_back([&, w] {
      for (uint32_t i = 0; i < kEach; i++) {
        SiMsg m = {1, static_cast<uint16_t>(w), 0, i};
        if (Si_Arib_MsgSend(q, &m) != 0) in_order = false;
      }
    });
  }
  for (std::thread& t : writers) t.join();
  // All messages must have been received before the queue goes, since its removal would end the
  // reader with some still waiting.
  ASSERT_TRUE(tvtest::WaitFor([&] { return received == kWriters * kEach; }));
  // The removal writes -1 through its argument. The reader captures q by reference and may be
  // reading it at that moment, so a copy is passed instead.
  int handle = q;
  Si_Arib_RemoveQueue(&handle);
  reader.join();
  EXPECT_TRUE(in_order);
  for (int w = 0; w < kWriters; w++) EXPECT_EQ(next[w], kEach);
}

TEST(Queues, TheLibraryLeavesSystemVQueuesOfItsKeysAlone) {
  // The callbacks are registered before the library starts, so a notice handled during its start
  // would be recorded too.
  RegisterAll();
  // An earlier run of another program left a System V queue on the browser queue's key, with a
  // notice in it: the library's queues are its own, so the notice never reaches the browser thread
  // and the other queue is left as it was.
  int stale = msgget(plat::IpcKey(55), IPC_CREAT | 0600);
  ASSERT_GE(stale, 0);
  // The 3 stands for a filter number. The test makes sure further down that its own filter has a
  // different one, so this notice would be recognisable if it reached the callback.
  SiMsg old = {SI_MSG_BROWSER, 3, 0, 0};
  // IPC_NOWAIT makes a full queue fail the check instead of blocking the test.
  ASSERT_EQ(msgsnd(stale, &old, 8, IPC_NOWAIT), 0);
  {
    // The inner block stops the library before the other queue is inspected, so its shutdown is
    // covered as well as its start.
    tftest::Pools pools;
    pools.block4k_num = 4;
    SiBoard si(pools);
    Filter f = TableFilter(0x0300, 0x3C);
    int number = -1;
    ASSERT_EQ(Corv_Si_Arib_StartBrowserFilter(&f.desc, &f.pattern, &number), SI_OK);
    ASSERT_NE(number, 3);
    si.Inject(0x0300, Section(0x3C, 1, 0, 0, 0, 30, 1));
    ASSERT_TRUE(g_calls.WaitCount("browser", 1));
    for (const Call& c : g_calls.Of("browser")) EXPECT_EQ(c.args, std::vector<int>{number});
  }
  struct msqid_ds ds;
  ASSERT_EQ(msgctl(stale, IPC_STAT, &ds), 0);
  EXPECT_EQ(ds.msg_qnum, 1u);
  // A System V queue outlives the process that made it, so it has to be removed by hand.
  msgctl(stale, IPC_RMID, nullptr);
}

// ------------------------------------------------------------------ start-up and settings

TEST(Startup, ADebugCommandThatCannotBeRegisteredDoesNotStopTheLibrary) {
  DebugOnlineCmd taken = {};
  std::memcpy(taken.name, "eit", 3);
  taken.handler = [](int, char**) { return 0; };
  // The result is not checked on purpose: whether this call or an earlier start took the name, the
  // library's own registration will now fail.
  Debug_Online_Server_RegistCmd(&taken);  // taken now, or by an earlier start in this process
  testing::internal::CaptureStdout();
  // The capture has to begin before this line, as the message is printed while the library starts.
  SiBoard si;
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("EIT Utility register FAILED"), std::string::npos);
  RegisterAll();
  ASSERT_EQ(StartTable(SI_PAT, TableFilter(0x0000, 0x00)), SI_OK);
  si.Inject(0x0000, Section(0x00, 1, 0, 0, 0, 8, 1));
  si.Drain();
  EXPECT_EQ(g_calls.Count("pat"), 1u);
}

// The stop joins every thread of the library, gives its filters back and empties its stores; the
// library then starts again as new.
TEST(Startup, TheStopJoinsEveryThreadAndASecondStartBeginsAfresh) {
  const char* const threads[] = {"SITableThrd",   "SICallBkTableTh", "SIFlushThrd",
                                 "SiBrowserThrd", "SISemMainThrd",   "SISemFlushThrd"};
  // The count has to match exactly, so after the second start a thread left over from the first
  // would fail the check just as a missing one would.
  auto all_running = [&](int n) {
    return tvtest::WaitFor([&] {
      for (const char* t : threads)
        if (tvtest::ThreadsNamed(t) != n) return false;
      return true;
    });
  };
  SiBoard si;
  RegisterAll();
  ASSERT_TRUE(all_running(1));
  ASSERT_EQ(StartTable(SI_PAT, TableFilter(0x0000, 0x00)), SI_OK);
  const Bytes first = Section(0x00, 1, 0, 0, 0, 8, 1);
  si.Inject(0x0000, first);
  si.Drain();
  ASSERT_EQ(Stored(SI_PAT, 0), first);

  Corv_Si_Arib_Exit();
  // No waiting here: when the exit call returns, the threads must already be gone.
  for (const char* t : threads) EXPECT_EQ(tvtest::ThreadsNamed(t), 0) << t;
  EXPECT_EQ(FilterOf(SI_PAT), -1);
  EXPECT_EQ(Si_Arib_TableGetMemSize(), 0);
  for (int kind : {SEC_FILTER_KIND_LARGE, SEC_FILTER_KIND_MEDIUM, SEC_FILTER_KIND_SMALL}) {
    std::vector<int> booked;
    // Filters are booked until the request is refused, so the number obtained is the number that
    // was free. If it equals the size of the pool, the library kept none.
    for (int id = -1; Corv_Tablefeed_ReqSecFilter(0, &id, kind) == TABLEFEED_OK;) booked.push_back(id);
    const tftest::Pools pools;
    const uint32_t all = kind == SEC_FILTER_KIND_LARGE ? pools.large_num
                         : kind == SEC_FILTER_KIND_MEDIUM ? pools.medium_num : pools.small_num;
    EXPECT_EQ(booked.size(), all) << "every filter of kind " << kind << " was given back";
    // The filters booked for counting go back, or the second start would find the pools empty.
    for (int id : booked) Corv_Tablefeed_FreeSecFilter(0, id);
  }
  Corv_Si_Arib_Exit();  // a second stop does nothing

  Corv_Si_Arib_Init();
  ASSERT_TRUE(all_running(1));
  int r = 0;
  EXPECT_TRUE(Stored(SI_PAT, 0, &r).empty());
  ASSERT_EQ(StartTable(SI_PAT, TableFilter(0x0000, 0x00)), SI_OK);
  // Extension, version and content all differ from the first section, so reading it back cannot be
  // satisfied by anything left over.
  const Bytes second = Section(0x00, 2, 1, 0, 0, 8, 2);
  si.Inject(0x0000, second);
  si.Drain();
  EXPECT_EQ(Stored(SI_PAT, 0), second);
  // The handlers were not registered again after the restart, so the second call shows that
  // registrations outlast a stop.
  EXPECT_EQ(g_calls.Count("pat"), 2u);
}

TEST(Startup, ADayChangeIsAWholeLaterDate) {
  utiltest::MessageCapture log;
  SiBoard si;
  const char* kLine = "The time has been passed 12:00 in midnight!!!";
  // Dates are compared with the latest one seen, not with the one set just before: May 21 flushes
  // the first time but not when it returns after April 30. The year counts before the month and
  // the month before the day, so January 1, 2012 is later than May 21, 2011.
  struct Step {
    int year, month, day;
    bool flush;
  } steps[] = {
      {2011, 5, 20, false},  // the first date after start
      {2011, 5, 20, false},  {2011, 5, 21, true},  {2011, 5, 19, false},  // an earlier day
      {2011, 4, 30, false},  // an earlier month with a greater day
      {2011, 5, 21, false},  {2012, 1, 1, true},   {2011, 12, 31, false},
  };
  size_t flushes = 0;
  for (const Step& s : steps) {
    EXPECT_EQ(Corv_Si_Arib_SetCurrentDate(0, s.year, s.month, s.day, 12, 0), 0);
    flushes += s.flush;
    // The line about the day change is checked straight after the call, while the flush itself is
    // done on another thread and has to be waited for below.
    EXPECT_EQ(log.Count(kLine), flushes) << s.year << "-" << s.month << "-" << s.day;
    EXPECT_TRUE(tvtest::WaitFor([&] { return log.Count("Flush all eit data in mem!!!!") == flushes; }));
  }
  SiDate date;
  ASSERT_EQ(Corv_Si_Arib_GetCurrentDate(&date), 0);
  EXPECT_EQ(date.valid, 1);
  // The current date still follows every call, even backwards: the last step moved it from 2012 to
  // the end of 2011 without a flush.
  EXPECT_EQ(date.year, 2011);
  EXPECT_EQ(date.month, 12);
  EXPECT_EQ(date.day, 31);
}

TEST(Startup, PathsNetworkTypeAndProgramClock) {
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 1;
  SiBoard si;
  Corv_Si_Arib_ConfigTSPath(1, 3);
  int path = -1;
  Corv_Si_Arib_GetTSPath(1, &path);
  EXPECT_EQ(path, 3);
  Corv_Si_Arib_GetTSPath(3, &path);
  // An unknown type gives path 0 and a log line, and it does overwrite the 3 left from the call
  // before.
  EXPECT_EQ(path, 0);
  EXPECT_TRUE(log.Contains("bad, get sAribType=3"));
  int type = -1;
  Corv_Si_Arib_GetAribDigitalType(&type);
  // Setting the path for type 1 has also made it the current network type; no other call here sets
  // it.
  EXPECT_EQ(type, 1);

  struct Case {
    uint64_t stc;
    uint64_t base;
    uint16_t extension;
  } cases[] = {{27000000, 90000, 0}, {27000299, 90000, 299}, {(1ull << 33) * 300 - 1, (1ull << 33) - 1, 299}};
  // The counter is split by 300: the quotient is the base and the remainder the extension, so
  // 27000299 gives 90000 and 299. The last case is the largest value whose base still fits in 33
  // bits.
  for (const Case& c : cases) {
    g_stc = c.stc;
    uint64_t base = 1;
    uint16_t extension = 1;
    ASSERT_EQ(Corv_Si_Arib_GetPCR(&base, &extension), 0);
    EXPECT_EQ(base, c.base);
    EXPECT_EQ(extension, c.extension);
  }
  // A failure to read the counter is passed on with its own code, and the base is set to 0 and
  // does not keep the caller's old value.
  g_stc_result = 7;
  uint64_t base = 1;
  uint16_t extension = 1;
  EXPECT_EQ(Corv_Si_Arib_GetPCR(&base, &extension), 7);
  EXPECT_EQ(base, 0u);
  g_stc_result = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Corv_Si_Arib_GetPCR(nullptr, &extension), SI_ERR_BAD_ARGUMENT);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("assertion `PcrBase != NULL' failed!"), std::string::npos);
  EXPECT_EQ(Corv_Si_Arib_SetPCRPid(0, 0x1FF), 0);
  EXPECT_EQ(g_pcr_pid, 0x1FF);
}

}  // namespace
}  // namespace sitest
