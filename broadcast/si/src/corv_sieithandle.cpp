// What happens to each EIT section on the SI table thread: the normal handler stores it and checks
// the completeness of its service's table, asking for a long-missing section with a one-time
// filter; the fast handler of the collection over all services writes every new section straight
// to flash and tracks completeness in the duplicate list. Both report through the callback queue.
#include <cstdio>

#include "platform/clock.h"
#include "si_eit.h"

namespace {

const char kSiSource[] = "src/corv_sieit";

// Upper bound of g_once_count, so one-time requests can hold at most six section filters at a
// time.
constexpr int kMaxOnceFilters = 6;
// Both limits are compared with a flag node's `count`, which rises by one per segment check: from
// 49 on a missing section is requested by itself, and at 192 the table is reported complete
// despite the gap.
constexpr int kOnceAfterChecks = 49;
constexpr int kCheckTimeout = 192;
// The PID that carries EIT sections in DVB and ARIB streams.
constexpr int kOnceTagPid = 0x12;

// One-time schedule filters: the count that run and the tag of each filter id.
pthread_mutex_t g_once_lock = PTHREAD_MUTEX_INITIALIZER;
// Guarded by g_once_lock. It is raised before a filter is requested and lowered when the filter's
// tag is cleared or the request fails.
int g_once_count = 0;
// 0 marks a filter id without a one-time request. A real tag cannot be 0, since it holds a
// schedule table id in its top byte.
std::atomic<uint32_t> g_once_tag[SI_MAX_FILTERS];

bool AcceptedNormal(uint32_t tid) { return Si_Eit_IsPf(tid) || Si_Eit_IsKeptSchedule(tid); }

// Whether the section's original_network_id belongs to the current network.
bool NetworkMatches(int net, uint32_t onid) {
  // ARIB gives BS the id 4 and CS the ids 6 and 7. Terrestrial networks have many ids, so they are
  // recognised by exclusion.
  switch (net) {
    case 0: return onid != 4 && onid != 6 && onid != 7;
    case 1: return onid == 4;
    default: return onid == 6 || onid == 7;
  }
}

const char* const kForeignLine[] = {
    "Current source is AIR-T, while this table is from others. oriNetID:%d,serviceID:%d\n",
    "Current source is BS, while this table is from others. oriNetID:%d,serviceID:%d\n",
    "Current source is CS, while this table is from others. oriNetID:%d,serviceID:%d\n",
};

// The complete message's value: the table id, and for BS and CS the transport_stream_id above it.
uint32_t CompleteValue(int net, uint32_t tsid, uint32_t tid) { return net == 0 ? tid : (tsid << 16) | tid; }

// Context of the segment check: the section that just arrived.
struct CheckContext {
  int type;
  uint32_t tid;
  uint32_t version;
  uint32_t sid;
  uint32_t tsid;
};

void LogComplete(int net, uint32_t sid, uint32_t tsid, uint32_t tid, bool dup) {
  if (net == 0) SI_TRACE(4, "send msg eit complete: serviceid=0x%x, tableid=0x%x\n", sid, tid);
  else if (net == 1 && dup) SI_TRACE(4, "send msg bs eit complete: serviceid=0x%x, tsid =0x%x, tableid=0x%x\n", sid, tsid, tid);
  else if (net == 1) SI_TRACE(4, "send msg bs eit complete: serviceid=0x%x, ts_id=0x%x, tableid=0x%x\n", sid, tsid, tid);
  else if (dup) SI_TRACE(4, "send msg cs eit complete: serviceid=0x%x, tsid =0x%x, tableid=0x%x\n", sid, tsid, tid);
  else SI_TRACE(4, "send msg cs eit complete: serviceid=0x%x, ts_id=0x%x, tableid=0x%x\n", sid, tsid, tid);
}

// The network is read again here, and with an unknown one no message goes out.
void SendComplete(int type, uint32_t sid, uint32_t tsid, uint32_t tid, bool dup) {
  const int net = Si_Eit_Network();
  if (net < 0 || net > 2) return;
  LogComplete(net, sid, tsid, tid, dup);
  Si_Arib_TableSendEITMsg(type, static_cast<int>(sid), CompleteValue(net, tsid, tid), 0);
}

// Si_Arib_TableEitKFunc: the segment check of one main flag node (its table node's lock is held).
void CheckFlagNode(EitFlagNode* flag, const CheckContext& ctx) {
  if (flag->service_id != ctx.sid) {
    SI_TRACE(4, "sid 0x%x 0x%x different, no need check!\n", flag->service_id, ctx.sid);
    return;
  }
  // One entry for each of the 32 segments of eight sections. 257 lies above every section number
  // and means that the walk has not yet met a received section of that segment.
  int limit[32];
  for (int& l : limit) l = 257;
  int oldseg = -1;
  // At 14:00 oldseg is 3, so segments 0 to 3, which ended by 12:00, may be absent. Without a valid
  // date or for the later days' table the rule is off and every segment is expected.
  const bool rule = Si_Arib_TableCheckEitSegment(&oldseg, ctx.tid) == 0;
  int missing = -1;
  for (uint32_t n = 0; n <= flag->last_section_number && n < 256;) {
    const uint32_t seg = n / 8;
    if (Si_Eit_MainBit(flag, n)) {
      limit[seg] = flag->segment[seg];
      SI_TRACE(4, "segLastSecNo[%d]=%d\n", seg, limit[seg]);
      n++;
      continue;
    }
    SI_TRACE(4, "tableid=0x%x,eitsection=%d not got\n", ctx.tid, n);
    // This must be tested before the next branch, which would otherwise report a past segment as
    // missing. It applies only while no section of the segment has been met; one that has begun to
    // arrive is judged by its own last section.
    if (limit[seg] == 257 && rule && static_cast<int>(seg) <= oldseg) {
      n = (seg + 1) * 8;
      SI_TRACE(5, "oldsegment=%d,skip secno to %d\n", oldseg, n);
    } else if (limit[seg] == 257) {
      SI_TRACE(4, "segment=%d is invalid for section=%d\n", seg, n);
      SI_TRACE(5, "tableid=0x%x,serviceid=0x%x,short of section=%d\n\n", ctx.tid, ctx.sid, n);
      missing = static_cast<int>(n);
      break;
    } else if (limit[seg] < static_cast<int>(n)) {
      SI_TRACE(4, "permit=%d, seglastsec=%d\n", n, limit[seg]);
      n = (seg + 1) * 8;
      SI_TRACE(4, "eit section skip to %d\n", n);
    } else {
      SI_TRACE(4, "got=%d, seglastsec=%d\n", n, limit[seg]);
      SI_TRACE(5, "tableid=0x%x,serviceid=0x%x,short2 of section=%d\n\n", ctx.tid, ctx.sid, n);
      missing = static_cast<int>(n);
      break;
    }
  }
  flag->count++;
  SI_TRACE(5, "Service=0x%x,table=0x%x  count=%d\n", ctx.sid, ctx.tid, flag->count);
  // Attempted again on each later check while a section is missing; the tag test in
  // Si_Arib_TableStartEitSchOnce keeps the same section from getting a second filter.
  if (flag->count >= kOnceAfterChecks && missing >= 0)
    Si_Arib_TableStartEitSchOnce(ctx.tid, ctx.sid, static_cast<uint32_t>(missing));
  // On timeout the code falls through to the message even if a section is missing, so that
  // receivers are not kept waiting for one that may never be sent. Restarting the count gives the
  // table another full round.
  if (flag->count >= kCheckTimeout) {
    SI_TRACE(6, "checking timeout for EITsh service=0x%x,tableid=0x%x\n", ctx.sid, ctx.tid);
    flag->count = 0;
  } else {
    SI_TRACE(4, "check count=%d for EITsh sid=0x%x,tblid=0x%x\n", flag->count, ctx.sid, ctx.tid);
    // With nothing missing, the message goes out on every check, not just on the first that finds
    // the table full.
    if (missing >= 0) return;
  }
  SendComplete(ctx.type, ctx.sid, ctx.tsid, ctx.tid, false);
}

// Si_Arib_TableCheckEitSchControlflag: whether a running one-time filter already carries the tag.
bool OnceTagRunning(uint32_t tag) {
  for (const auto& t : g_once_tag)
    if (t == tag) return true;
  return false;
}

}  // namespace

// ------------------------------------------------------------------ dates

int Si_Eit_DaysInMonth(int year, int month) {
  switch (month) {
    // Plain division by four gives the right leap years from 1901 to 2099.
    case 2: return year % 4 == 0 ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    default: return 31;
  }
}

// Carries over one month end at most, so `days` must lie between 0 and 28. For example, 30
// December plus 4 gives day 34, then 3 of month 13, then 3 January of the next year.
SiYmd Si_Eit_AddDays(const SiDate& today, int days) {
  SiYmd d = {today.year, today.month, today.day + days};
  const int length = Si_Eit_DaysInMonth(d.year, d.month);
  if (d.day > length) {
    d.day -= length;
    d.month++;
  }
  if (d.month > 12) {
    d.month -= 12;
    d.year++;
  }
  return d;
}

// A day takes 64 section numbers, eight segments of eight, and a table covers four days. Table
// indexes 0 and 8 begin today and the others four days later: section 130 of table 0x51 gives 130
// >> 6 = 2, plus 4, so six days from today.
SiYmd Si_Eit_SectionDate(const SiDate& today, uint32_t table_id, uint32_t secno) {
  const uint32_t index = table_id & 0x0F;
  const int offset = static_cast<int>(secno >> 6) + ((index == 0 || index == 8) ? 0 : 4);
  return Si_Eit_AddDays(today, offset);
}

// Must use the same hour and index formula as ReadFlash, or sections would be written where the
// reader does not look. `pos` stays unset when false is returned.
bool Si_Eit_FlashPos(uint32_t table_id, uint32_t secno, SiEitFlashPos* pos) {
  if (!Si_Eit_IsKeptSchedule(table_id)) return false;
  pos->kind = Si_Eit_Kind(table_id);
  pos->hour = static_cast<int>(((secno / 8) * 3) % 24);
  pos->index = static_cast<int>(secno % 8);
  return true;
}

// `today` must be valid, because the flash date is counted from it. Returns 0 for a table without
// a place in flash, otherwise the result of the write, which the fast handler takes as a failure
// when below 2.
int Si_Eit_WriteToFlash(const uint8_t* section, const SiDate& today, bool wait_for_room) {
  SiEitFlashPos pos;
  if (!Si_Eit_FlashPos(section[0], Si_Arib_TableGetSecNo(section), &pos)) return 0;
  const SiYmd d = Si_Eit_SectionDate(today, section[0], Si_Arib_TableGetSecNo(section));
  SI_TRACE(4, "section year is %d\n", d.year);
  SI_TRACE(4, "section month is %d\n", d.month);
  SI_TRACE(4, "section date is %d\n", d.day);
  auto write = wait_for_room ? Corv_Sem_WriteEitDataWaiting : Corv_Sem_WriteEitData;
  return write(static_cast<uint16_t>(Si_Eit_ServiceId(section)), static_cast<uint8_t>(pos.kind),
               static_cast<uint32_t>(d.year), static_cast<uint8_t>(d.month), static_cast<uint8_t>(d.day),
               static_cast<uint8_t>(pos.hour), static_cast<uint8_t>(pos.index), section,
               static_cast<uint16_t>(Si_Arib_TableGetSectLen(section) + 3));
}

// ------------------------------------------------------------------ one-time filters

int Si_Arib_TableIncreaseEitSch() {
  // Test and increment share one lock, so two threads cannot both take the last place. Note the
  // sense of the result: 0 means a place was taken, 1 that none was free.
  pthread_mutex_lock(&g_once_lock);
  const bool room = g_once_count < kMaxOnceFilters;
  if (room) g_once_count++;
  pthread_mutex_unlock(&g_once_lock);
  return room ? 0 : 1;
}

int Si_Arib_TableDecreaseEitSch() {
  pthread_mutex_lock(&g_once_lock);
  // Stops at 0, so an unmatched call cannot make the count negative and let more than six filters
  // run later.
  const bool any = g_once_count > 0;
  if (any) g_once_count--;
  pthread_mutex_unlock(&g_once_lock);
  if (!any) SI_TRACE(2, "no filter for eit sch onetimeonly to decrease!\n");
  return any ? 0 : 1;
}

void Si_Arib_TableStartEitSchOnce(uint32_t table_id, uint32_t service_id, uint32_t secno) {
  // Only schedule tables: a present/following section would reach no handler and its filter would
  // never be stopped.
  const int type = Si_Arib_TableGetEitType(static_cast<int>(table_id));
  if (type == SI_BAD_TABLE) return;
  // Packs the whole request into one number: table 0x50, service 0x0400 and section 9 give
  // 0x50040009. The service id must fit 16 bits and the section number 8, or the fields would
  // overlap.
  const uint32_t tag = (table_id << 24) | (service_id << 8) | secno;
  if (OnceTagRunning(tag)) {
    SI_TRACE(4, "setflag=%d,sid=0x%x,tid=0x%x,secno=%d,ret=%d\n", 1, service_id, table_id, secno, 1);
    SI_TRACE(5, "no filter for eit sch onetimeonly!\n");
    return;
  }
  // The place is reserved before the filter is requested, so every failure from here on has to
  // give it back.
  if (Si_Arib_TableIncreaseEitSch()) {
    SI_TRACE(5, "no filter for eit sch onetimeonly!\n");
    return;
  }
  SiFilterSpec desc = {};
  desc.pid = kOnceTagPid;
  desc.onetimeonly = 1;
  desc.inputflag = 1;
  SiFilterPattern pattern = {};
  // Byte positions in the section header: 0 is the table id, 3 and 4 the service id with its high
  // byte first, 6 the section number. The 0xFF masks below demand an exact match on these four.
  pattern.pattern[0] = static_cast<uint8_t>(table_id);
  pattern.pattern[3] = static_cast<uint8_t>(service_id >> 8);
  pattern.pattern[4] = static_cast<uint8_t>(service_id);
  pattern.pattern[6] = static_cast<uint8_t>(secno);
  pattern.equalmask[0] = pattern.equalmask[3] = pattern.equalmask[4] = pattern.equalmask[6] = 0xFF;
  pattern.dontcare = 10;
  int id = -1;
  if (Corv_Tablefeed_ReqSecFilter(dmxid, &id, SEC_FILTER_KIND_LARGE) != TABLEFEED_OK || id < 0 || id >= SI_MAX_FILTERS) {
    // An id beyond the arrays was still granted by the driver, so it is handed back before giving
    // up.
    if (id >= SI_MAX_FILTERS) Corv_Tablefeed_FreeSecFilter(dmxid, id);
    SI_TRACE(2, "Cannot get EIT schedule Filter!\n");
    Si_Arib_TableDecreaseEitSch();
    return;
  }
  // Type, PID and tag are set before the filter is armed, because a section may arrive at once. If
  // the tag were still 0 then, Si_Arib_TableStopEitSchOnce would take the filter for an ordinary
  // one and leave it running.
  SiFilterType[id] = type;
  SiFilterPID[id] = kOnceTagPid;
  g_once_tag[id] = tag;
  SI_TRACE(4, "command start eitsch onetimeonly,sid=0x%x,tid=0x%x,secno=%d,filterid=%d\n", service_id, table_id, secno,
           id);
  SI_TRACE(4, "command start eitsch onetimeonly,flag=0x%x,sid=0x%x,tid=0x%x,secno=%d,filterid=%d\n", tag, service_id,
           table_id, secno, id);
  Si_Arib_TableArmFilter(id, Si_Arib_TableEitCallback, &desc, &pattern);
}

void Si_Arib_TableEitOnceRelease(int filterid) {
  if (filterid < 0 || filterid >= SI_MAX_FILTERS) return;
  // The exchange reads and clears in one step, so when two callers release the same filter only
  // one of them lowers the count.
  if (g_once_tag[filterid].exchange(0) != 0) Si_Arib_TableDecreaseEitSch();
}

void Si_Arib_TableStopEitSchOnce(int filterid) {
  // The normal handler calls this with the filter id of each section it finishes, so a tag of 0 is
  // the usual case and leaves ordinary filters running.
  if (filterid < 0 || filterid >= SI_MAX_FILTERS || g_once_tag[filterid] == 0) {
    SI_TRACE(5, "No need stop filterid=%d\n", filterid);
    return;
  }
  SI_TRACE(5, "command stop eitsch onetimeonly filterid=%d\n", filterid);
  // The slot first: once freed, the filter id may be handed to another user at once.
  Si_Arib_TableFreeSlot(filterid);  // clears the tag and lowers the count
  Si_Arib_TableReleaseFilter(filterid);
}

// Returns 0 when segments of today may already be over, with `*oldseg` set to the last one that
// is. On 1 it is left untouched, which is why callers preset it to -1.
int Si_Arib_TableCheckEitSegment(int* oldseg, uint32_t table_id) {
  const uint32_t low = table_id & 0x0F;
  // Tables with these low digits start four days ahead, so none of their segments can have passed.
  if (low == 1 || low == 9) {
    SI_TRACE(5, "no need check second 4 days segments\n");
    return 1;
  }
  if (Si_Eit_IsPf(table_id)) {
    SI_TRACE(5, "no need check PF segments\n");
    return 1;
  }
  SiDate now;
  Corv_Si_Arib_GetCurrentDate(&now);
  if (!now.valid) {
    SI_TRACE(6, "invalid current timeinfo\n");
    return 1;
  }
  *oldseg = now.hour / 3 - 1;
  // Hour 14 lies in segment 4 and gives 3; hours 0 to 2 give -1, meaning that no segment has
  // passed yet.
  SI_TRACE(4, "gethour=%d,curseg=%d,oldseg=%d\n", now.hour, now.hour / 3, *oldseg);
  return 0;
}

// ------------------------------------------------------------------ completeness

void Si_Arib_TableIsEITComplete(int type, const uint8_t* section, int phychan) {
  EitTableNode* node = Si_Eit_FindNode(type, section, phychan);
  if (!node) {
    SI_TRACE(5, "phyno=%d,tableid=0x%x node not there\n", phychan, section[0]);
    return;
  }
  const CheckContext ctx = {type, section[0], Si_Arib_TableGetVersion(section), Si_Eit_ServiceId(section),
                            Si_Eit_TsId(section)};
  // Held over the whole list, since CheckFlagNode reads and changes the flag nodes. Those of other
  // services are passed over there, and their counts do not move.
  pthread_mutex_lock(&node->lock);
  if (!node->sections) {
    SI_TRACE(2, "no eit section in tabletype=%d\n", type);
  } else {
    for (KSList* f = node->flags; f; f = f->next) CheckFlagNode(static_cast<EitFlagNode*>(f->data), ctx);
  }
  pthread_mutex_unlock(&node->lock);
}

// The caller holds g_eit_dup_lock, because the node belongs to the duplicate list.
void Si_Arib_DupCheckSecComplete(EitFlagNode* node, const uint8_t* section) {
  if (!node) {
    SI_ASSERT_FAILED("flag!=NULL");
    return;
  }
  // A last section number of 0 ends the check without a message.
  if (node->last_section_number == 0) {
    SI_TRACE(1, "last sec is 0\n");
    return;
  }
  int oldseg = -1;
  // Starts at the first segment not yet over, so at 14:00 with segment 4, or at 0 when the rule
  // does not apply.
  uint32_t s = Si_Arib_TableCheckEitSegment(&oldseg, section[0]) == 0 ? static_cast<uint32_t>(oldseg + 1) : 0;
  for (; s < 32 && s * 8 <= node->last_section_number; s++) {
    // Compared as a number of sections counted from the segment's start, unlike in CheckFlagNode,
    // where the entry is a section number. 0 means that the segment's size is still unknown, so
    // the table cannot be complete.
    const int need = node->segment[s];
    if (need == 0) {
      SI_TRACE(1, "service 0x%x, table:0x%x,segLastSecNo[%d] is 0\n", node->service_id, section[0], s);
      return;
    }
    int got = 0;
    while (got < 8 && Si_Eit_DupBit(node, s * 8 + got)) got++;
    // Only an unbroken run from the segment's first section counts: with 3 needed and the second
    // one absent, `got` stays at 1 even if the third is there.
    if (got < need) {
      SI_TRACE(1, "cnt %d:LSec %d\n", got, need);
      return;
    }
  }
  std::printf(s >= 32 ? "\n1Service:0x%lx\n" : "\nService:0x%lx\n", static_cast<unsigned long>(node->service_id));
  const char* line =
      "0x%x:%2x%2x%2x%2x %2x%2x%2x%2x %2x%2x%2x%2x %2x%2x%2x%2x %2x%2x%2x%2x %2x%2x%2x%2x %2x%2x%2x%2x %2x%2x%2x%2x\n";
  // Dumps the 32 segment entries first, then the 32 bytes of the received bits.
  for (const uint8_t* b : {node->segment, node->bits.bytes})
    std::printf(line, node->key, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                b[14], b[15], b[16], b[17], b[18], b[19], b[20], b[21], b[22], b[23], b[24], b[25], b[26], b[27], b[28],
                b[29], b[30], b[31]);
  std::fflush(stdout);
  SendComplete(Si_Arib_TableGetEitType(section[0]), node->service_id, Si_Eit_TsId(section), section[0], true);
}

// ------------------------------------------------------------------ handlers

void Si_Arib_TableEITHandle(int filterid, int TableType, const uint8_t* section, int PhyChanNo) {
  const uint32_t tid = section[0];
  if (!AcceptedNormal(tid)) {
    SI_TRACE(2, "BAD EIT tableid=0x%x\n", tid);
    return;
  }
  const uint32_t size = Si_Arib_TableGetSectLen(section) + 3;
  // Comes before the service, network and stream ids are read, as those lie in the part a
  // truncated section would lack.
  if (size < kEitMinSection) {
    SI_TRACE(2, "EIT tableid=0x%x,seclen=%d too short, dropped\n", tid, static_cast<int>(size));
    return;
  }
  const uint32_t sid = Si_Eit_ServiceId(section), onid = Si_Eit_NetworkId(section);
  SI_TRACE(3, "Service:0x%x,table id: 0x%x\n", sid, tid);
  const int net = Si_Eit_Network();
  if (net < 0 || net > 2) {
    SI_TRACE(0, "unknown network type(%d)!!!\n", net);
    return;
  }
  // The mark is set before the flush test; the other way round, a flush could begin between the
  // two and not see this handler at work. Every return from here on has to take the mark back.
  Si_Arib_TableSetEitHandling(net, 1);
  if (Si_Arib_Table_IsEITFlushing(net)) {
    SI_TRACE(0, "An EIT SCH Data flushing is going on for network type(%d)!!!\n", net);
    Si_Arib_TableClearEitHandling();
    return;
  }
  if (!NetworkMatches(net, onid)) {
    SI_TRACE(2, kForeignLine[net], onid, sid);
    Si_Arib_TableSetEitHandling(net, 0);
    return;
  }
  const int r = Si_Arib_TableUpdateEIT(TableType, section, PhyChanNo);
  // A result of 1 means there is nothing to store. Such a section also skips the completeness
  // check, so it does not bring the one-time request or the timeout any closer.
  if (r != 1) {
    Si_Arib_TableSaveEIT(TableType, section, PhyChanNo, r);
    SiDate today;
    Corv_Si_Arib_GetCurrentDate(&today);
    if (today.valid) {
      SI_TRACE(4, "Current date is %d\n", today.day);
      // A section length of 15 is the rest of the header, 11 bytes, plus the 4-byte CRC, so only
      // 16 and up carries events worth writing.
      if (Corv_Si_Arib_GetFastEITParse() && Si_Arib_TableGetSectLen(section) >= 16 && Si_Eit_IsKeptSchedule(tid)) {
        std::printf("@@@write data to flash");
        std::fflush(stdout);
        Si_Eit_WriteToFlash(section, today);
      }
    }
    Si_Arib_TableIsEITComplete(TableType, section, PhyChanNo);
    // Result 2 adds a message with all fields packed into its last argument: stream 0x7FE0,
    // section 0x12 and table 0x50 give 0x7FE01250.
    if (r == 2)
      Si_Arib_TableSendEITMsg(TableType, static_cast<int>(sid), 0,
                              (Si_Eit_TsId(section) << 16) | (Si_Arib_TableGetSecNo(section) << 8) | tid);
  }
  // Reached also when the section was not new: a one-time filter has done its work once its
  // section has come in.
  Si_Arib_TableStopEitSchOnce(filterid);
  SI_TRACE(6, "filterid=%d,end=%d\n", filterid, static_cast<int>(plat::GetClock().MonotonicMs() / 10));
  Si_Arib_TableClearEitHandling();
}

void Si_Arib_TableEITFastHandle(int, int TableType, const uint8_t* section, int PhyChanNo) {
  const uint32_t tid = section[0];
  if (!Si_Eit_IsKeptSchedule(tid)) {
    SI_TRACE(1, " skip EIT tableid=0x%x\n", tid);
    return;
  }
  const uint32_t seclen = Si_Arib_TableGetSectLen(section);
  if (seclen + 3 < kEitMinSection) {
    SI_TRACE(2, "EIT tableid=0x%x,seclen=%d too short, dropped\n", tid, static_cast<int>(seclen));
    return;
  }
  EitFlagNode* node = nullptr;
  pthread_mutex_lock(&g_eit_dup_lock);
  // Asked with 0 first, and the handler stops unless the answer is 0. The lock is then released so
  // that the slow flash write does not hold up other users of the list.
  int r = Si_Arib_DupHandleOneSec(section, &node, 0);
  pthread_mutex_unlock(&g_eit_dup_lock);
  if (r != 0) return;
  Si_Arib_TableUpdateEIT(TableType, section, PhyChanNo);
  // A section without events is not written, yet it goes on to the second call below, since the
  // table could not become complete without it.
  if (seclen < 16) {
    std::printf("@len %ld<= 15, service_id:0x%lx, table_id:0x%lx, sec_num:%d\n", static_cast<long>(seclen),
                static_cast<unsigned long>(Si_Eit_ServiceId(section)), static_cast<unsigned long>(tid),
                static_cast<int>(Si_Arib_TableGetSecNo(section)));
  } else {
    SiDate today;
    Corv_Si_Arib_GetCurrentDate(&today);
    if (today.valid) {
      SI_TRACE(4, "Current date is %d\n", today.day);
      const int written = Si_Eit_WriteToFlash(section, today);
      std::printf("@write data to flash");
      // Returning here skips the second call with 1, which the other paths reach after a
      // successful write, a section without events or an invalid date.
      if (written < 2) {
        std::fflush(stdout);
        SI_TRACE(0, "Corv_Sem_WriteEitData() fail!!!\n");
        return;
      }
    } else {
      std::printf("@Date is invalid");
    }
  }
  std::fflush(stdout);
  pthread_mutex_lock(&g_eit_dup_lock);
  r = Si_Arib_DupHandleOneSec(section, &node, 1);
  pthread_mutex_unlock(&g_eit_dup_lock);
  if (r != 0) return;
  const int update = Si_Arib_TableUpdateEIT(TableType, section, PhyChanNo);
  if (update != 1) Si_Arib_TableSaveEIT(TableType, section, PhyChanNo, update);
  pthread_mutex_lock(&g_eit_dup_lock);
  // Looked up again: the list may have been destroyed while the lock was released.
  if (EitFlagNode* current = Si_Eit_DupNodeOf(section)) Si_Arib_DupCheckSecComplete(current, section);
  pthread_mutex_unlock(&g_eit_dup_lock);
}
