// Emptying the EIT store in memory: the flush of all schedule sections on a day change (on the
// flush thread), the save of every schedule section to flash before stand-by, the guard flags that
// keep a flush away from a running search or handler, and the "eit" debug command.
#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "si_eit.h"

namespace {

// Empties the in-memory EIT stores of the three networks, either by dropping their sections or by
// writing them to flash first, and offers a debug search. Nodes stay in their hash tables; only
// their section lists are taken away, under the node's lock. A flush raises its own flags, then
// waits until a running search and each network's handler have cleared theirs. The save stops the
// filters, writes out the sections node by node, waits for the flash store and only then saves the
// index.
const char kSiSource[] = "src/corv_sieit";

// Guard flags. A waiter reads a flag after taking the point's sequence; whoever clears one signals.
std::atomic<int> g_epg_search{0};
// Covers a whole flush, while g_flushing marks just the network being emptied at the moment. In
// g_flushing and g_handling, index 0 is ISDBT, 1 is BS and 2 is CS.
std::atomic<int> g_flush_all_running{0};
std::atomic<int> g_flushing[3];
std::atomic<int> g_handling[3];
plat::WaitPoint* g_guard_point = new plat::WaitPoint;
std::atomic<uint32_t> g_flushes_done{0};

// Waits, without polling, until a flag is clear; logs once per wait.
void WaitClear(const std::atomic<int>& flag, const char* line) {
  plat::Clock& clock = plat::GetClock();
  for (;;) {
    // The sequence is taken before the flag is read. If the flag is cleared and signalled between
    // the read and the Wait, the sequence has moved on and the Wait returns at once; in the other
    // order that signal would be missed and the thread could sleep forever. The point is shared by
    // all flags, so each wake-up tests the flag again.
    const uint64_t seen = g_guard_point->Sequence();
    if (!flag) return;
    SI_TRACE(0, "%s", line);
    clock.Wait(*g_guard_point, seen, plat::Clock::kForever);
  }
}

void ReleaseCopy(kpointer section, kpointer) { Si_Arib_EitReleaseSection(static_cast<uint8_t*>(section), SI_EIT_SCH); }

// si_arib_table_flushEitInMem: every section copy of one node goes; the node and its flags stay.
void FlushNode(int net, EitTableNode* node) {
  if (net == 0)
    SI_TRACE(0, "flush ISDBT phychanno=%d table_id(0x%x) all scheit OK!\n", node->phychan, node->key);
  else
    SI_TRACE(0, "flush BS/CS(%d) ts_id=0x%x table_id(0x%x) all scheit OK!\n", net, node->tsid, node->key);
  pthread_mutex_lock(&node->lock);
  // The section copies are released first, as k_slist_free frees only the list cells. The head is
  // cleared before unlocking, so that the next reader finds an empty list and not freed cells.
  k_slist_foreach(node->sections, ReleaseCopy, nullptr);
  k_slist_free(node->sections);
  node->sections = nullptr;
  pthread_mutex_unlock(&node->lock);
}

// _SaveOneSection: writes a copy to flash at its calendar day, then releases it. The store's queue is
// waited on when it is full: before stand-by every section is to reach the flash.
void SaveOneSection(kpointer data, kpointer date) {
  auto* section = static_cast<uint8_t*>(data);
  const SiDate& today = *static_cast<const SiDate*>(date);
  // Short sections and tables that are not kept schedules skip the write, but still reach the
  // release at the end, since the list that held them is already detached.
  if (Si_Arib_TableGetSectLen(section) < 15) {
    SI_TRACE(2, "length < 15\n");
  } else if (Si_Eit_IsKeptSchedule(section[0])) {
    const SiYmd d = Si_Eit_SectionDate(today, section[0], Si_Arib_TableGetSecNo(section));
    SI_TRACE(2, "section %d-%d-%d\n", d.year, d.month, d.day);
    Si_Eit_WriteToFlash(section, today, true);
    SI_TRACE(3, "Save serviceid=0x%x,tableid=0x%x,secno=0x%x\n", Si_Eit_ServiceId(section), section[0],
             Si_Arib_TableGetSecNo(section));
  }
  Si_Arib_EitReleaseSection(section, SI_EIT_SCH);
}

// ------------------------------------------------------------------ "eit" debug command

struct SearchRecord {
  uint32_t tsid;
  uint32_t sid;
  uint32_t type;
  uint32_t time;
  // Number of entries filled in sections; matches beyond the eighth are not stored.
  int found;
  uint8_t sections[8][SI_SECTION_MAX];
};

// _Si_Eit_SearchSection over the BS (1) or CS (2) store.
int SearchSection(int source, SearchRecord* rec) {
  KHashTable* hash = source == 1 ? SiBSEitHash : source == 2 ? SiCSEitHash : nullptr;
  if (!hash) {
    std::printf("%s %d:no source specified\n", kSiSource, __LINE__);
    return -1;
  }
  EitTableNode* node = Si_Eit_LookupNode(hash, Si_Arib_TableGetHashKey_BSCS(rec->tsid, rec->type));
  if (!node) {
    std::printf("[%d]error!!Can't get kptr\n", __LINE__);
    return -1;
  }
  // The lock is held until the matches are copied, because a flush may otherwise free the sections
  // during the walk.
  pthread_mutex_lock(&node->lock);
  for (KSList* l = node->sections; l; l = l->next) {  // _Si_Eit_SchEITComp
    auto* s = static_cast<const uint8_t*>(l->data);
    if (Si_Eit_ServiceId(s) != rec->sid) {
      std::printf("service:0x%x,need:0x%x\n", Si_Eit_ServiceId(s), rec->sid);
    } else if (Si_Arib_TableGetSecNo(s) == rec->time) {
      if (rec->found < 8) {
        // The section length counts the bytes after the first three, hence the + 3 for the whole
        // section.
        std::memcpy(rec->sections[rec->found++], s, Si_Arib_TableGetSectLen(s) + 3);
        std::printf("hit one");
      }
    } else {
      std::printf("sec:0x%x,need:0x%x-0x%x\n", Si_Arib_TableGetSecNo(s), rec->time, rec->time + 8);
    }
  }
  pthread_mutex_unlock(&node->lock);
  return 0;
}

// _Si_Eit_DisplayEitInfo
void DisplayOne(const uint8_t* s) {
  const uint32_t index = s[0] & 0x0F, secno = Si_Arib_TableGetSecNo(s), seclen = Si_Arib_TableGetSectLen(s);
  const bool sched = index == 0 || index == 1 || index == 8 || index == 9;
  // A table covers four days with 64 section numbers each, eight for every three hours; indexes 1
  // and 9 continue at day 4. With index 1 and section 74, the day is 1 + 4 = 5, and 74 & 63 = 10
  // gives 3, so the line shows day5[3-6].
  const int day = sched ? static_cast<int>(secno >> 6) + ((index == 1 || index == 9) ? 4 : 0) : 0;
  const int start = sched ? static_cast<int>(((secno & 63) >> 3) * 3) : 0;
  std::printf("\tsid=0x%x,belong day%d[%d-%d]\n", Si_Eit_ServiceId(s), day, start, start + 3);
  // Also keeps seclen - 1 below from wrapping round for a length of 0.
  if (seclen < 23) {
    SI_TRACE(1, "too short\n");
    return;
  }
  // The section is seclen + 3 bytes long and ends with a four-byte CRC, so events stop at offset
  // seclen - 1. For a length of 100, the CRC begins at byte 99 of 103.
  for (uint32_t at = kEitHeader; at + 12 <= seclen - 1;) {
    const uint32_t eid = (uint32_t(s[at]) << 8) | s[at + 1];
    int y, mo, d, wd, h, mi, sec;
    const uint64_t start_time = (uint64_t(s[at + 2]) << 32) | (uint64_t(s[at + 3]) << 24) | (uint64_t(s[at + 4]) << 16) |
                                (uint64_t(s[at + 5]) << 8) | s[at + 6];
    _Si_Eit_MJD_JTCtoDateTime(start_time, &y, &mo, &d, &wd, &h, &mi, &sec);
    std::printf("\t\teid=0x%x,start %d:%d:%d\n", eid, h, mi, sec);
    // An event is 12 fixed bytes plus its descriptors, whose length is the low 12 bits of bytes 10
    // and 11. Bytes 0xF0 0x2A mean 42, so the next event starts 54 bytes on.
    at += 12 + (((uint32_t(s[at + 10]) & 0x0F) << 8) | s[at + 11]);
  }
}

void Display(const SearchRecord& rec) {
  std::printf("\n*********************EIT SECTION Start**************************");
  if (rec.found == 0) std::printf("No eit section found");
  for (int i = 0; i < rec.found; i++) DisplayOne(rec.sections[i]);
  std::printf("*********************EIT SECTION end****************************\n");
}

}  // namespace

// ------------------------------------------------------------------ flags

void Si_Arib_Table_SetFlagForEPGSearch(int value) {
  g_epg_search = value;
  g_guard_point->Signal();
}

int Si_Arib_Table_IsEITFlushing(int net) {
  if (net >= 0 && net <= 2) return g_flushing[net];
  // 5 asks about the flush as a whole; any other value outside 0 to 2 is logged and answered with
  // 0.
  if (net == 5) return g_flush_all_running;
  SI_TRACE(0, "Unknown net_type(%d)!!!\n", net);
  return 0;
}

void Si_Arib_TableSetEitHandling(int net, int value) {
  if (net < 0 || net > 2) return;
  g_handling[net] = value;
  // Waiters wait only for zero, so raising a flag needs no signal. The flag is written first, so
  // that a woken waiter sees it clear.
  if (!value) g_guard_point->Signal();
}

void Si_Arib_TableClearEitHandling() {
  for (auto& h : g_handling) h = 0;
  g_guard_point->Signal();
}

// ------------------------------------------------------------------ flushes

void si_arib_table_flushAllEITSecINMemforSource(int net) {
  KHashTable* hash = net == 0 ? SiEitHash : net == 1 ? SiBSEitHash : net == 2 ? SiCSEitHash : nullptr;
  if (!hash) {
    SI_TRACE(0, "Unknown net_type(%d)!!!\n", net);
    return;
  }
  KSList* nodes = Si_Eit_AllNodes(hash);
  for (KSList* n = nodes; n; n = n->next) FlushNode(net, static_cast<EitTableNode*>(n->data));
  // Frees only the temporary list; the nodes themselves remain in the hash table.
  k_slist_free(nodes);
}

void Si_ARIB_Table_FlushAllEITSecINMem(void) {
  static const char* const kHandlingLine[] = {"A new ISDBT EIT is handling just wait!!!!!\n",
                                              "A new BS EIT is handling just wait!!!!!\n",
                                              "A new CS EIT is handling just wait!!!!!\n"};
  g_flush_all_running = 1;
  WaitClear(g_epg_search, "A EPG Searching is going on just wait!!!!!\n");
  for (int net = 0; net < 3; net++) {
    // Raised before the wait, so that a handler which asks Si_Arib_Table_IsEITFlushing can hold
    // back. Waiting first would leave a gap in which a new handler could start unnoticed.
    g_flushing[net] = 1;
    WaitClear(g_handling[net], kHandlingLine[net]);
    si_arib_table_flushAllEITSecINMemforSource(net);
    g_flushing[net] = 0;
  }
  Corv_Si_Arib_ResetEitServiceEventBuffer();
  g_flush_all_running = 0;
  // Counted last, so a changed count means that all three stores and the event buffer are done.
  g_flushes_done++;
}

uint32_t Si_Arib_TableEitFlushCount() { return g_flushes_done; }

int Corv_Si_Arib_SaveAllEitData(void) {
  SiDate today;
  Corv_Si_Arib_GetCurrentDate(&today);
  // Without a valid date no section can be given its calendar day, so the save gives up before it
  // stops a filter or empties a node.
  if (!today.valid) {
    SI_TRACE(1, "Date invalid, return\n");
    return 1;
  }
  const int phy = SiPhyChanNo;
  SI_TRACE(2, "Current phy is %d\n", phy);
  Corv_Si_Arib_StopEitPfFilter(phy, 0x4E);
  Corv_Si_Arib_StopEitSchFilter(SI_EIT_SCH);
  Corv_Si_Arib_StopEitSchFilter(SI_EIT_SCH_EXT);
  const int net = Si_Eit_Network();
  if (net == 1 || net == 2) {
    SI_TRACE(2, "stop 0x4f/0x60/0x61/0x68/0x69\n");
    Corv_Si_Arib_StopEitPfFilter(phy, 0x4F);
    Corv_Si_Arib_StopEitSchFilter(SI_EIT_SCH_OTHER);
    Corv_Si_Arib_StopEitSchFilter(SI_EIT_SCH_OTHER_EXT);
  }
  plat::Clock& clock = plat::GetClock();
  // The schedule stops above are only messages and may still be pending. The pause comes before
  // the lists are detached, because a section added to a node after that is not saved by this
  // call.
  clock.SleepMs(1000);
  for (KHashTable* hash : {SiEitHash, SiBSEitHash, SiCSEitHash}) {
    KSList* nodes = Si_Eit_AllNodes(hash);
    for (KSList* n = nodes; n; n = n->next) {
      // The node is emptied under its lock; its sections are saved after, so that readers of the
      // node do not wait for the flash.
      auto* node = static_cast<EitTableNode*>(n->data);
      pthread_mutex_lock(&node->lock);
      KSList* sections = node->sections;
      node->sections = nullptr;
      pthread_mutex_unlock(&node->lock);
      // SaveOneSection releases each section itself, which leaves only the list cells to free.
      k_slist_foreach(sections, SaveOneSection, &today);
      k_slist_free(sections);
    }
    k_slist_free(nodes);
  }
  // The index is saved once the store's thread has written the last section queued, however long
  // the flash takes.
  if (!Corv_Sem_WaitWritten()) SI_TRACE(1, "the flash store is not running, sections not written\n");
  Corv_Sem_SaveIndexTable();
  SI_TRACE(2, "OK!return.\n");
  return 0;
}

// ------------------------------------------------------------------ "eit" debug command

void Si_Eit_DebugUsage(void) {
  std::printf("COMPONENT %s: search EIT raw section\n", "eit");
  std::printf("Usage:\n");
  std::printf("\t%s: %s $TS_ID $SERVICE_ID $TYPE(0,1,8,9) $TIME(0-255)to search EIT based on time\n", "eit", "time");
  std::fflush(stdout);
}

int Si_Eit_DebugCommand(int argc, char** argv) {
  if (argc < 6 || !argv[1] || strcasecmp(argv[1], "time") != 0) {
    Si_Eit_DebugUsage();
    return 0;
  }
  // On the heap because it holds eight full-size sections; the parentheses zero it, so found
  // starts at 0.
  auto* rec = new SearchRecord();
  rec->tsid = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0));
  rec->sid = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0));
  // Keeps the low four bits, so a full table id such as 0x58 is taken as type 8.
  rec->type = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0)) & 0x0F;
  // Rounds down to the first section of a three-hour block, for example 0x4D to 0x48; the search
  // then looks for exactly that section number.
  rec->time = static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 0)) & 0xF8;
  if (rec->type != 0 && rec->type != 1 && rec->type != 8 && rec->type != 9) {
    std::printf("type not legal, assume 0/1/8/9,but%d\n", static_cast<int>(rec->type));
    delete rec;
    Si_Eit_DebugUsage();
    return -1;
  }
  std::printf("ts_id=0x%x,service_id=0x%x,type=0x%x,time=0x%x\n", rec->tsid, rec->sid, rec->type, rec->time);
  // The source is fixed to the BS store. A failed search leaves found at 0, and Display then
  // reports that no section was found.
  SearchSection(1, rec);
  Display(*rec);
  std::fflush(stdout);
  delete rec;
  return 0;
}
