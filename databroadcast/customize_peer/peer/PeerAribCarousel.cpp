// The carousel side of the host alone, for tools and fuzz targets that receive carousels without
// the browser task: the host's queues, the DSM-CC task and optionally the filter-data thread, over
// an SI library the caller runs; and its orderly stop.
#include <pthread.h>

#include <mutex>

#include "corv_si.h"
#include "dbhost_internal.h"
#include "dsmcc_api.h"

namespace {

// Starts and stops the carousel receive path under one mutex, held through the thread joins so
// that a start and a stop cannot overlap. Sections move either through the SI callback and the
// filter-data thread or, after a start without that thread, when the caller runs
// Peer_CarouselMoveSections. The two flags record which threads exist and so what a stop has to
// undo.
std::mutex& g_mutex = *new std::mutex;
bool g_task = false, g_filter_data = false;
pthread_t g_task_thread, g_filter_thread;

}  // namespace

extern "C" {

int Peer_CarouselStart(int filterThread) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // A second start succeeds without changing anything, so its filterThread argument has no effect.
  if (g_task) return 0;
  dbhost::OpenDsmccQueues();
  if (PeerDsmccQueReg() != 0) return -1;
  PeerRamInit();
  PeerQueInit();
  if (filterThread) {
    Corv_Arib_SiRegistercallback(SI_CB_BROWSER, reinterpret_cast<SiCallbackFunc>(Si_Arib_NotifyBrowserUpdate));
    if (pthread_create(&g_filter_thread, nullptr, PeerBrowDTVLibBackGround_main, nullptr) != 0) {
      Corv_Arib_SiDestroyCallback(SI_CB_BROWSER);
      dbhost::RemoveDsmccQueues();
      dbhost::RemoveHostQueues();
      return -1;
    }
    g_filter_data = true;
  }
  if (pthread_create(&g_task_thread, nullptr, DsmccAPI_TaskStart, nullptr) != 0) {
    if (g_filter_data) {
      PeerBrowDTVLibBackGround_Stop();
      pthread_join(g_filter_thread, nullptr);
      g_filter_data = false;
      Corv_Arib_SiDestroyCallback(SI_CB_BROWSER);
    }
    dbhost::RemoveDsmccQueues();
    dbhost::RemoveHostQueues();
    return -1;
  }
  // Set only once the threads exist: after a failed start Peer_CarouselStop returns at once, so
  // the thread failures above undo their own steps.
  g_task = true;
  return 0;
}

void Peer_CarouselStop(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_task) return;
  if (g_filter_data) {
    // The callback goes before the thread it serves, and both before the DSM-CC task ends.
    Corv_Arib_SiDestroyCallback(SI_CB_BROWSER);
    PeerBrowDTVLibBackGround_Stop();
    pthread_join(g_filter_thread, nullptr);
    g_filter_data = false;
  }
  DsmccAPI_TaskEnd();
  pthread_join(g_task_thread, nullptr);
  g_task = false;
  Peer_StartChInit();
  Peer_settimerInit();
  PeerQueInit();
  dbhost::RemoveDsmccQueues();
  dbhost::RemoveHostQueues();
}

// Does on the calling thread what the callback and filter-data thread do otherwise: notifies for
// each filter in use, then moves the data.
void Peer_CarouselMoveSections(void) {
  dbhost::PeerFilterEntry table[PEER_FILTER_ENTRIES];
  dbhost::FilterTableSnapshot(table);
  for (const dbhost::PeerFilterEntry& e : table)
    if (e.in_use) Si_Arib_NotifyBrowserUpdate(e.filterid);
  PeerNotifyDSMCCGetFilterData();
}

uint32_t Peer_CarouselSectionsRead(void) { return dbhost::RingSnapshot().out; }

int Peer_CarouselFiltersRunning(void) {
  dbhost::PeerFilterEntry table[PEER_FILTER_ENTRIES];
  dbhost::FilterTableSnapshot(table);
  int n = 0;
  for (const dbhost::PeerFilterEntry& e : table) n += e.in_use ? 1 : 0;
  return n;
}

}  // extern "C"
