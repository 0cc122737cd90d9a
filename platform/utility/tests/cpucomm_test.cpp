/*
 * Checks the channel to the second CPU from the caller's side: named routines and their calls, the
 * shared memory arena, address conversion, the shared information area and the ids that names map
 * to. Calls go through CallSlave to a routine installed in this same process, mostly Echo, which
 * records its arguments in g_seen. Routines, names, arena blocks and the information area are
 * process-wide state that the tests do not reset, so several expectations depend on the tests
 * running in the order written here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "MessageCapture.h"
#include "Utility.h"
#include "platform/crc.h"

namespace {

// Argument words as the last Echo call received them: the count in word 0, then room for
// CPUCOMM_MAX_ARGS words.
uint32_t g_seen[CPUCOMM_MAX_ARGS + 1];

// Echoes its arguments: result {count, 1, args...}.
void Echo(const uint32_t* args, uint32_t* results) {
  // Reads CPUCOMM_MAX_ARGS + 1 words whatever args[0] says, so Echo needs a complete block. Tests
  // that pass a shorter array rely on CallSlave handing the routine a full block with the unused
  // words zeroed.
  std::memcpy(g_seen, args, sizeof g_seen);
  // Word 0 counts the words after it and each argument comes back doubled: {2, 10, 20} gives {3,
  // 1, 20, 40}.
  results[0] = args[0] + 1;
  results[1] = 1;
  for (uint32_t i = 1; i <= args[0] && i + 1 < CPUCOMM_RESULT_WORDS; i++) results[i + 1] = args[i] * 2;
}

TEST(CPUComm, CallsReachTheInstalledRoutine) {
  uint32_t args[CPUCOMM_MAX_ARGS + 1] = {2, 10, 20};
  uint32_t results[CPUCOMM_RESULT_WORDS];
  ASSERT_EQ(Corv_Util_CPUComm_InstallRoutine("Streamhub_SetShareBuf", Echo), 0);
  // This answer needs a process in which Corv_Util_CPUComm_Init has not run yet; the tests below
  // leave the channel initialised. The routine is installed before Init on purpose: it must still
  // be there for the delivered call further down.
  EXPECT_EQ(Corv_Util_CPUComm_CallSlave("Streamhub_SetShareBuf", args, results), CPUCOMM_NOT_READY);
  ASSERT_EQ(Corv_Util_CPUComm_Init(1), 0);
  EXPECT_EQ(Corv_Util_CPUComm_CallSlave("Streamhub_Nothing", args, results), CPUCOMM_NO_ROUTINE);
  std::memset(results, 0xAB, sizeof results);
  ASSERT_EQ(Corv_Util_CPUComm_CallSlave("Streamhub_SetShareBuf", args, results), CPUCOMM_DELIVERED);
  EXPECT_EQ(results[0], 3u);
  EXPECT_EQ(results[1], 1u);
  EXPECT_EQ(results[2], 20u);
  EXPECT_EQ(results[3], 40u);
  for (int i = 4; i < CPUCOMM_RESULT_WORDS; i++) EXPECT_EQ(results[i], 0u) << i;  // cleared, not 0xAB
}

TEST(CPUComm, TheRoutineSeesOnlyTheWordsGiven) {
  Corv_Util_CPUComm_Init(1);
  Corv_Util_CPUComm_InstallRoutine("echo", Echo);
  uint32_t args[2] = {1, 77};  // a short record: only the count and one word exist
  uint32_t results[CPUCOMM_RESULT_WORDS];
  ASSERT_EQ(Corv_Util_CPUComm_CallSlave("echo", args, results), CPUCOMM_DELIVERED);
  EXPECT_EQ(g_seen[1], 77u);
  for (int i = 2; i <= CPUCOMM_MAX_ARGS; i++) EXPECT_EQ(g_seen[i], 0u);
}

TEST(CPUComm, MoreThanTenArgumentWordsAreRefused) {
  Corv_Util_CPUComm_Init(1);
  Corv_Util_CPUComm_InstallRoutine("echo", Echo);
  // Room for the count and 11 words, so the refused count of 11 still describes words that exist.
  // The limit is inclusive: 10 is delivered.
  uint32_t args[CPUCOMM_MAX_ARGS + 2] = {11};
  uint32_t results[CPUCOMM_RESULT_WORDS];
  EXPECT_EQ(Corv_Util_CPUComm_CallSlave("echo", args, results), CPUCOMM_BAD_CALL);
  args[0] = 10;
  EXPECT_EQ(Corv_Util_CPUComm_CallSlave("echo", args, results), CPUCOMM_DELIVERED);
  EXPECT_EQ(Corv_Util_CPUComm_CallSlave(nullptr, args, results), CPUCOMM_BAD_CALL);
  EXPECT_EQ(Corv_Util_CPUComm_CallSlave("echo", nullptr, results), CPUCOMM_BAD_CALL);
}

TEST(CPUComm, ResetHoldsTheChannelWhileTheSecondCpuReloads) {
  Corv_Util_CPUComm_Init(1);
  Corv_Util_CPUComm_InstallRoutine("echo", Echo);
  uint32_t args[1] = {0};
  uint32_t results[CPUCOMM_RESULT_WORDS];
  EXPECT_EQ(Corv_Util_CPUComm_Reset(1), 0);
  EXPECT_EQ(Corv_Util_CPUComm_CallSlave("echo", args, results), CPUCOMM_NOT_READY);
  // Ending the reset is enough to make calls work again; the routine installed before it is still
  // known, with no new Init or install.
  EXPECT_EQ(Corv_Util_CPUComm_Reset(0), 0);
  EXPECT_EQ(Corv_Util_CPUComm_CallSlave("echo", args, results), CPUCOMM_DELIVERED);
}

TEST(CPUComm, InstallRefusesBadNamesAndReplacesARoutine) {
  EXPECT_EQ(Corv_Util_CPUComm_InstallRoutine(nullptr, Echo), -1);
  EXPECT_EQ(Corv_Util_CPUComm_InstallRoutine("", Echo), -1);
  EXPECT_EQ(Corv_Util_CPUComm_InstallRoutine("x", nullptr), -1);
  EXPECT_EQ(Corv_Util_CPUComm_InstallRoutine(std::string(64, 'n').c_str(), Echo), -1);
  // Static, because the lambdas below must convert to plain function pointers and so cannot
  // capture; a static local is usable without capture.
  static int which = 0;
  Corv_Util_CPUComm_Init(1);
  Corv_Util_CPUComm_InstallRoutine("PES_Int_Dispatch", [](const uint32_t*, uint32_t*) { which = 1; });
  Corv_Util_CPUComm_InstallRoutine("PES_Int_Dispatch", [](const uint32_t*, uint32_t*) { which = 2; });
  uint32_t args[1] = {0}, results[CPUCOMM_RESULT_WORDS];
  Corv_Util_CPUComm_CallSlave("PES_Int_Dispatch", args, results);
  EXPECT_EQ(which, 2);
}

TEST(CPUComm, SharedMemoryIsFirstFitAndFreedNeighboursMerge) {
  // The arena must be empty here: the request for all CPUCOMM_ARENA_SIZE bytes below succeeds only
  // if no other block is out, and it must return a, the arena's start. Later tests leave blocks
  // allocated, so they cannot run before this one in the same process.
  uint8_t* a = static_cast<uint8_t*>(Corv_Util_CPUComm_Malloc(1000));
  uint8_t* b = static_cast<uint8_t*>(Corv_Util_CPUComm_Malloc(1000));
  uint8_t* c = static_cast<uint8_t*>(Corv_Util_CPUComm_Malloc(1000));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 32, 0u);
  EXPECT_GE(b, a + 1000);
  std::memset(b, 0xFF, 1000);
  Corv_Util_CPUComm_Free(b);
  uint8_t* d = static_cast<uint8_t*>(Corv_Util_CPUComm_Malloc(900));
  EXPECT_EQ(d, b);  // the first hole that fits
  EXPECT_EQ(d[0], 0);  // handed out zeroed
  EXPECT_EQ(d[899], 0);
  EXPECT_EQ(Corv_Util_CPUComm_Malloc(CPUCOMM_ARENA_SIZE), nullptr);  // too large while blocks are out
  Corv_Util_CPUComm_Free(a);
  Corv_Util_CPUComm_Free(c);
  // Freed last, d lies between the space of a and that of c, so the arena becomes one hole again
  // only if a freed block merges with its neighbours on both sides.
  Corv_Util_CPUComm_Free(d);
  void* whole = Corv_Util_CPUComm_Malloc(CPUCOMM_ARENA_SIZE);  // every hole merged again
  EXPECT_EQ(whole, a);
  EXPECT_EQ(Corv_Util_CPUComm_Malloc(1), nullptr);
  Corv_Util_CPUComm_Free(whole);
  EXPECT_EQ(Corv_Util_CPUComm_Malloc(0), nullptr);
}

TEST(CPUComm, FreeingSomethingElseIsLoggedAndHarmless) {
  utiltest::MessageCapture log;
  int local = 0;
  void* p = Corv_Util_CPUComm_Malloc(64);
  Corv_Util_CPUComm_Free(&local);
  Corv_Util_CPUComm_Free(static_cast<uint8_t*>(p) + 4);  // inside a block, not its start
  EXPECT_EQ(log.Count("no shared block"), 2u);
  Corv_Util_CPUComm_Free(p);
  Corv_Util_CPUComm_Free(p);  // twice
  EXPECT_EQ(log.Count("no shared block"), 3u);
  // Getting p again shows that the three refused frees did not disturb the arena: the block was
  // released exactly once and its hole is intact.
  EXPECT_EQ(Corv_Util_CPUComm_Malloc(64), p);
}

TEST(CPUComm, AddressesConvertBothWaysWithinTheBoardsMemoryOnly) {
  uint8_t* p = static_cast<uint8_t*>(Corv_Util_CPUComm_Malloc(16404));
  ASSERT_NE(p, nullptr);
  uint32_t phys = Corv_Util_CPUComm_Convert2PhyAddr(p);
  EXPECT_GE(phys, CPUCOMM_PHYS_BASE);
  EXPECT_LT(phys, CPUCOMM_PHYS_BASE + CPUCOMM_ARENA_SIZE);
  EXPECT_EQ(Corv_Util_CPUComm_Convert2VirtualAddr(phys, 16404), p);
  EXPECT_EQ(Corv_Util_CPUComm_Convert2VirtualAddr(phys + 100, 4), p + 100);
  int local = 0;
  EXPECT_EQ(Corv_Util_CPUComm_Convert2PhyAddr(&local), 0u);
  const uint32_t dram_end = 0x10000000;  // the board's 256 MiB of DRAM
  // The range check must hold for address and length together, without 32-bit wraparound.
  // 0xFFFFFFF0 + 0x100 would wrap to 0xF0 and look like low memory, and CPUCOMM_PHYS_BASE +
  // 0xFFFFFFFF would wrap to one below the base. Ending exactly at dram_end is allowed (dram_end -
  // 4 with length 4), four bytes more is not, and dram_end itself is refused even with length 0.
  struct Case {
    uint32_t address;
    unsigned int length;
    bool ok;
  } cases[] = {
      {CPUCOMM_PHYS_BASE, CPUCOMM_ARENA_SIZE, true}, {dram_end - 4, 4, true},  {dram_end - 4, 8, false},
      {dram_end, 0, false},                          {0x03800000, 16, true},   {0x15020000, 4, false},
      {0xFFFFFFF0u, 0x100, false},                   {CPUCOMM_PHYS_BASE, 0xFFFFFFFFu, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Corv_Util_CPUComm_Convert2VirtualAddr(c.address, c.length) != nullptr, c.ok) << std::hex << c.address;
}

TEST(CPUComm, BlocksFromManyThreadsNeverOverlap) {
  std::vector<std::thread> threads;
  std::vector<std::vector<uint8_t*>> got(4);
  for (int t = 0; t < 4; t++) {
    // Each thread touches only got[t], and the outer vector already has its four elements, so the
    // bookkeeping needs no lock and only the allocator is contended. Every third round frees the
    // thread's oldest block, which opens holes for the other threads while they allocate. That is
    // 67 frees in 200 rounds, leaving 133 blocks per thread to check after the join.
    threads.emplace_back([t, &got] {
      for (int i = 0; i < 200; i++) {
        auto* p = static_cast<uint8_t*>(Corv_Util_CPUComm_Malloc(100 + i));
        ASSERT_NE(p, nullptr);
        std::memset(p, t + 1, 100 + i);
        got[t].push_back(p);
        if (i % 3 == 0) {
          Corv_Util_CPUComm_Free(got[t].front());
          got[t].erase(got[t].begin());
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; t++)
    for (uint8_t* p : got[t]) EXPECT_EQ(p[0], t + 1);  // nobody else wrote over it
}

// The A/V core's walk over the shared information area.
void* GetShareInfoItem(uint8_t* area, unsigned int length, const char* name, unsigned int size, bool create) {
  // Each entry is a word pair {id, size} followed by its data, so the data starts 8 bytes after
  // the entry and the next entry at offset + 8 + size. An id of 0 marks the end of the list, which
  // is why no name may ever map to 0. With create set, asking for the id also makes a new name
  // known.
  uint32_t id = Corv_Util_Name2ID(name, size, create);
  unsigned int offset = 0;
  for (;;) {
    uint32_t entry[2];
    std::memcpy(entry, area + offset, sizeof entry);
    if (entry[0] == 0) break;
    if (entry[0] == id) return area + offset + 8;
    unsigned int next = offset + 8 + entry[1];
    // No further entry header fits, so the walk stops with offset still on the last entry. A
    // create from here is then refused, because that offset is already occupied.
    if (next >= length - 8) break;
    offset = next;
  }
  return create ? Corv_Util_CPUComm_CreatSingleInfo(id, size, area, offset) : nullptr;
}

TEST(CPUComm, SharedInformationEntriesAreCreatedAndFound) {
  unsigned int length = 0;
  auto* area = static_cast<uint8_t*>(Corv_Util_CPUComm_CreatShareInfo(&length));
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(length, 9216u);
  EXPECT_EQ(Corv_Util_CPUComm_CreatShareInfo(nullptr), area);
  EXPECT_NE(Corv_Util_CPUComm_Convert2PhyAddr(area), 0u);
  EXPECT_EQ(GetShareInfoItem(area, length, "OsdRunTime", 4, false), nullptr);
  auto* run = static_cast<uint8_t*>(GetShareInfoItem(area, length, "OsdRunTime", 4, true));
  ASSERT_EQ(run, area + 8);
  // The first entry takes bytes 0 to 11, a header of 8 and 4 bytes of data, so the second header
  // is at 12 and its data at 20.
  auto* tasks = static_cast<uint8_t*>(GetShareInfoItem(area, length, "SlaveTaskState", 112, true));
  ASSERT_EQ(tasks, area + 8 + 4 + 8);
  auto* odd = static_cast<uint8_t*>(GetShareInfoItem(area, length, "Odd", 5, true));
  ASSERT_NE(odd, nullptr);
  // The walk finds this entry by adding the stored size of "Odd", so that size must have been
  // rounded up from 5 to a multiple of 4 for the address to stay aligned.
  auto* after = static_cast<uint8_t*>(GetShareInfoItem(area, length, "After", 4, true));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(after) % 4, 0u);  // entries stay word aligned
  EXPECT_EQ(GetShareInfoItem(area, length, "SlaveTaskState", 112, false), tasks);
  EXPECT_EQ(GetShareInfoItem(area, length, "OsdRunTime", 4, true), run);
  // An entry is only made at the list's end, inside the area, with a real id.
  uint32_t id = Corv_Util_Name2ID("X", 4, 1);
  // In turn: an occupied offset, id 0, a pointer that is not the area's start, an offset off the
  // word grid, a size that is too large, a size that wraps (200 + 8 + 0xFFFFFFFF is 207 in 32
  // bits) and an offset at the area's end. None of them may leave anything at offset 200, or the
  // last call, which fills 200 + 8 + 9008 = 9216 exactly, would fail.
  EXPECT_EQ(Corv_Util_CPUComm_CreatSingleInfo(id, 4, area, 0), nullptr);
  EXPECT_EQ(Corv_Util_CPUComm_CreatSingleInfo(0, 4, area, 200), nullptr);
  EXPECT_EQ(Corv_Util_CPUComm_CreatSingleInfo(id, 4, area + 4, 200), nullptr);
  EXPECT_EQ(Corv_Util_CPUComm_CreatSingleInfo(id, 4, area, 202), nullptr);
  EXPECT_EQ(Corv_Util_CPUComm_CreatSingleInfo(id, 9216, area, 200), nullptr);
  EXPECT_EQ(Corv_Util_CPUComm_CreatSingleInfo(id, 0xFFFFFFFFu, area, 200), nullptr);
  EXPECT_EQ(Corv_Util_CPUComm_CreatSingleInfo(id, 4, area, 9216), nullptr);
  EXPECT_NE(Corv_Util_CPUComm_CreatSingleInfo(id, 9216 - 208, area, 200), nullptr);  // exactly fills it
}

// The routine names the A/V core, the transport and the picture libraries call, and the entries of
// the shared information area: each has its fixed id; a name the firmware does not have is an
// error, never id 0 or another routine's id.
TEST(CPUComm, TheFirmwaresNamesResolveAndUnknownNamesDoNot) {
  const char* known[] = {"Streamhub_SetShareBuf", "Streamhub_SetSlaveTraceLevel", "Streamhub_SetTSInput",
                         "Streamhub_StartVideo",  "Streamhub_StopVideo",          "Streamhub_StartAudio",
                         "Streamhub_StopAudio",   "Streamhub_StartPCR",           "Streamhub_StopPCR",
                         "Streamhub_SetVideoMode", "Streamhub_ConfigureVideoInput", "Streamhub_ConfigureAudioInput",
                         "Streamhub_ConfigureAudioOutput", "Demux_GetHWPCR", "Demux_GetHWSTC",
                         "Demux_GetFreePESFilterId", "Demux_GetPESFltAddr", "Demux_StartPESFilter",
                         "Demux_StopPESFilter",   "Corv_Streamhub_SetSampleRate", "SlaveInfoUpdate",
                         "PES_Int_Dispatch",      "Corv_Demux_PVRDumpIntDispatch", "Corv_JpegDecoder_HWIdctNotify",
                         "Streamhub_StartJPEGIdct", "SlaveTaskState", "VideoFormat", "OsdRunTime"};
  // Collects the ids so that a failing insert exposes two names sharing one, which would route a
  // call to the wrong routine.
  std::set<uint32_t> ids;
  for (const char* name : known) {
    const uint32_t id = Corv_Util_Name2ID(name, 0, 0);
    EXPECT_EQ(id, plat::Crc32(0, name, std::strlen(name))) << name;
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(ids.insert(id).second) << name;
  }
  // One letter too many, different case, an inner space and the empty name: lookup is by the exact
  // name.
  for (const char* unknown : {"Streamhub_StartVideo2", "streamhub_startvideo", "Streamhub_Start Video", ""})
    EXPECT_EQ(Corv_Util_Name2ID(unknown, 0, 0), CPUCOMM_NO_ID) << unknown;
  // Created by name (an entry the main CPU makes), or installed: known from then on.
  EXPECT_EQ(Corv_Util_Name2ID("Test_NewEntry", 4, 0), CPUCOMM_NO_ID);
  const uint32_t created = Corv_Util_Name2ID("Test_NewEntry", 4, 1);
  EXPECT_EQ(created, plat::Crc32(0, "Test_NewEntry", 13));
  EXPECT_EQ(Corv_Util_Name2ID("Test_NewEntry", 0, 0), created);
  ASSERT_EQ(Corv_Util_CPUComm_InstallRoutine("Test_Installed", Echo), 0);
  EXPECT_NE(Corv_Util_Name2ID("Test_Installed", 0, 0), CPUCOMM_NO_ID);
  // A name whose id another name has is refused ("plumless" and "buckeroo" share a CRC-32).
  ASSERT_EQ(Corv_Util_CPUComm_InstallRoutine("plumless", Echo), 0);
  EXPECT_EQ(Corv_Util_CPUComm_InstallRoutine("buckeroo", Echo), -1);
  EXPECT_EQ(Corv_Util_Name2ID("buckeroo", 0, 1), CPUCOMM_NO_ID);
  // No entry is ever made under the "no id" answer.
  unsigned int length = 0;
  void* area = Corv_Util_CPUComm_CreatShareInfo(&length);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(Corv_Util_CPUComm_CreatSingleInfo(CPUCOMM_NO_ID, 4, area, 0), nullptr);
}

TEST(CPUComm, NameIdsAreFixedAndNeverZero) {
  const char name[] = "AudioSharedInfo";
  EXPECT_EQ(Corv_Util_Name2ID(name, 0, 0), plat::Crc32(0, name, sizeof name - 1));
  EXPECT_EQ(Corv_Util_Name2ID(name, 64, 1), Corv_Util_Name2ID(name, 0, 0));
  // Unknown names all give the same CPUCOMM_NO_ID, so this also fails if neither name is known.
  EXPECT_NE(Corv_Util_Name2ID("VideoCount", 0, 0), Corv_Util_Name2ID("Audio0Count", 0, 0));
  EXPECT_NE(Corv_Util_Name2ID("", 0, 0), 0u);
  // A null name gives 0, unlike the empty name, which gives the nonzero CPUCOMM_NO_ID.
  EXPECT_EQ(Corv_Util_Name2ID(nullptr, 0, 0), 0u);
}

}  // namespace
