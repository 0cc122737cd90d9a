// The DSM-CC engine's section filters over the SI library's browser filters (Peer_FilterTable, 15
// entries matching a PID and a table id), and its read of an announced section from the ring.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "corv_si.h"
#include "dsmcc_peer.h"
#include "dbhost_internal.h"
#include "platform/crc.h"

using dbhost::PeerFilterEntry;

namespace {

std::mutex& g_filter_mutex = *new std::mutex;  // outlives the threads at exit
PeerFilterEntry Peer_FilterTable[PEER_FILTER_ENTRIES];

// Clears the table under the mutex and gives the SI filters that were open.
int TakeAll(int32_t ids[PEER_FILTER_ENTRIES]) {
  std::lock_guard<std::mutex> lock(g_filter_mutex);
  int n = 0;
  for (PeerFilterEntry& e : Peer_FilterTable) {
    if (e.in_use) ids[n++] = e.filterid;
    e = PeerFilterEntry{};
  }
  return n;
}

}  // namespace

void dbhost::FilterTableSnapshot(PeerFilterEntry out[PEER_FILTER_ENTRIES]) {
  std::lock_guard<std::mutex> lock(g_filter_mutex);
  std::memcpy(out, Peer_FilterTable, sizeof Peer_FilterTable);
}

extern "C" {

void Peer_StartChInit(void) {
  int32_t ids[PEER_FILTER_ENTRIES];
  const int n = TakeAll(ids);
  // The SI library is called outside the table's mutex: its browser thread looks filters up here.
  for (int i = 0; i < n; i++) {
    DB_TRACE(4, "stop filter id %d\n", static_cast<int>(ids[i]));
    if (Corv_Si_Arib_StopBrowserFilter(ids[i]) != SI_OK) DB_TRACE(2, "Corv_Si_Arib_StopBrowserFilter ERR\n");
  }
}

void BML_FM_FilterTableInit(void) {
  std::lock_guard<std::mutex> lock(g_filter_mutex);
  for (PeerFilterEntry& e : Peer_FilterTable) e = PeerFilterEntry{};
}

void BML_FM_GetPidAndTableIDByFilterID(int32_t filterid, uint32_t* pid, uint8_t* table_id) {
  std::lock_guard<std::mutex> lock(g_filter_mutex);
  for (const PeerFilterEntry& e : Peer_FilterTable) {
    if (!e.in_use || e.filterid != filterid) continue;
    *pid = e.pid;
    *table_id = e.table_id;
    return;
  }
  *pid = 255;
  *table_id = 255;
  DB_TRACE(2, "who you? filterid=%ld\n", static_cast<long>(filterid));
}

uint32_t BML_FM_CheckSectionCrc(const uint8_t* section, uint32_t length) {
  if (length == 0 || !section) return 0;
  const uint32_t whole = ((section[1] & 0x0Fu) << 8 | section[2]) + 3;
  if (whole > length) {
    std::printf("BML dsmcc section crc short, tid=%x,indicator=0x%x\n", section[0], section[1]);
    return 0xFFFFFFFFu;
  }
  const uint32_t crc = plat::Crc32Mpeg2(section, whole);
  if (crc != 0)
    std::printf("BML dsmcc section crc=%lx bad, tid=%x,indicator=0x%x\n", static_cast<unsigned long>(crc), section[0],
                section[1]);
  return crc;
}

int DsmccPeer_FilterInitialize(void) {
  InitDSMCCFilterQueue();
  Peer_StartChInit();
  return 0;
}

void DsmccPeer_FilterFinalize(void) {}

int DsmccPeer_FilterStart(uint32_t pid, int32_t table_id, int32_t, int32_t) {
  DB_TRACE(6, "Enter fun %s ,in_pid = 0x%lx , in_table_id = 0x%x \n", __func__, static_cast<unsigned long>(pid),
           static_cast<unsigned>(table_id));
  // Only the table id is matched; extension, version and section number stay open.
  SiFilterSpec desc = {};
  desc.pid = pid;
  desc.tabletype = 15;
  desc.isCycle = 0;
  desc.onetimeonly = 0;
  desc.inputflag = 1;
  desc.word5 = 0;
  SiFilterPattern pattern = {};
  pattern.pattern[0] = static_cast<uint8_t>(table_id);
  pattern.equalmask[0] = 0xFF;
  pattern.dontcare = 19;
  int number = -1;
  if (Corv_Si_Arib_StartBrowserFilter(&desc, &pattern, &number) != SI_OK) return DSMCC_E_ILLEGALPARAMETER;
  {
    std::lock_guard<std::mutex> lock(g_filter_mutex);
    for (PeerFilterEntry& e : Peer_FilterTable) {
      if (e.in_use) continue;
      e = PeerFilterEntry{1, number, pid, static_cast<uint8_t>(table_id), 0};
      DB_TRACE(6, "Exit function %s \n", __func__);
      return 0;
    }
  }
  // No entry left: a filter that could never be stopped by PID and table id does not stay open.
  Corv_Si_Arib_StopBrowserFilter(number);
  DB_TRACE(1, "filter table full, pid=0x%lx tid=0x%x refused\n", static_cast<unsigned long>(pid),
           static_cast<unsigned>(table_id));
  return DSMCC_E_ILLEGALPARAMETER;
}

int DsmccPeer_FilterStop(uint32_t pid, int32_t table_id) {
  DB_TRACE(6, "Enter fun %s ,in_pid = 0x%lx , in_table_id = 0x%lx \n", __func__, static_cast<unsigned long>(pid),
           static_cast<unsigned long>(table_id));
  int32_t filterid = -1;
  {
    std::lock_guard<std::mutex> lock(g_filter_mutex);
    for (PeerFilterEntry& e : Peer_FilterTable) {
      if (!e.in_use || e.pid != pid || e.table_id != static_cast<uint8_t>(table_id) || table_id < 0 || table_id > 0xFF)
        continue;
      filterid = e.filterid;
      e = PeerFilterEntry{};
      break;
    }
  }
  if (filterid < 0) return DSMCC_E_ILLEGALPARAMETER;
  DB_TRACE(4, "stop filter id %d\n", static_cast<int>(filterid));
  if (Corv_Si_Arib_StopBrowserFilter(filterid) != SI_OK) {
    std::printf("Corv_Si_Arib_StopBrowserFilter ERR\n");
    return DSMCC_E_ILLEGALPARAMETER;
  }
  return 0;
}

int DsmccPeer_FilterRead(int32_t filterId, uint32_t section, int32_t length, uint32_t* pid, uint8_t* buffer,
                         int32_t capacity, int32_t* outLength) {
  // Every section the engine reads passes here: below trace level 5 one look skips both lines.
  if (MessageEnabled(DBHOST_TRACE_MODULE, 5)) {
    static uint64_t times = 0;
    DB_TRACE(7, "times = %ld\n", static_cast<long>(++times));
    DB_TRACE(5, "NF read,index=%ld,addr=0x%lx,len=%ld\n\n", static_cast<long>(filterId),
             static_cast<unsigned long>(section), static_cast<long>(length));
  }
  *outLength = 0;
  const int r = dbhost::ReadFilterQue(filterId, section, length, pid, buffer, capacity);
  if (r == 0) *outLength = length;
  return r;
}

}  // extern "C"
