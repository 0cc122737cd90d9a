// The other-PMT monitor: one filter that watches the PMTs of the other programs of the transport
// stream in turn, keeping the last section caught in a one-slot buffer for the base library.
#include <cstring>

#include "si_internal.h"

namespace {

const char kSiSource[] = "src/corv_siopmt";

// Start, stop and restart run on the base library's threads; the section path on the table thread.
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
uint32_t g_pids[SI_OPMT_MAX_PIDS];
int g_count = 0;  // PIDs in the list before the first 0
uint32_t g_pos = 0;

// The monitor's one slot. `ready` hands the buffer over: set by the table thread after the copy,
// cleared by the handler after reading.
std::atomic<int32_t> g_tsid{-1};
std::atomic<int32_t> g_filterid{-1};
std::atomic<uint32_t> g_ready{0};
uint8_t g_buffer[SI_OPMT_BUFFER];

void BuildSpec(uint32_t pid, SiFilterSpec* desc, SiFilterPattern* pattern) {
  *desc = SiFilterSpec{pid, 15, 0, 1, 0, 0};
  std::memset(pattern, 0, sizeof *pattern);
  const struct {
    int byte;
    uint8_t value, mask;
  } match[] = {{0, 0x02, 0xFF}, {1, 0x80, 0x80}, {5, 0x01, 0x01}, {6, 0x00, 0xFF}, {7, 0x00, 0xFF}};
  for (const auto& m : match) {
    pattern->pattern[m.byte] = m.value;
    pattern->equalmask[m.byte] = m.mask;
  }
  pattern->dontcare = 12;
}

// Stops and frees the filter; the caller holds g_lock.
void StopLocked() {
  const int id = g_filterid;
  if (id == -1) {
    SI_TRACE(2, "nothing to stop, cn=%d\n", 0);
    return;
  }
  SI_TRACE(2, "command stop opmt,filterid=%d\n", id);
  Si_Arib_TableReleaseFilter(id);
  Si_Arib_TableFreeSlot(id);
  g_tsid = -1;
  g_ready = 0;
  g_filterid = -1;
}

// Binds the PID at the position to the filter and starts it; the caller holds g_lock.
int ArmNext(int id) {
  const uint32_t pid = g_pids[g_pos % static_cast<uint32_t>(g_count)];
  g_pos++;
  SiFilterSpec desc;
  SiFilterPattern pattern;
  BuildSpec(pid, &desc, &pattern);
  SiFilterType[id] = SI_OTHER_PMT;
  SiFilterPID[id] = static_cast<int32_t>(pid);
  return Si_Arib_TableArmFilter(id, Si_Arib_TableCallback, &desc, &pattern);
}

}  // namespace

int Corv_Si_Arib_OpmtCheck(int filterid, int* index) {
  const int id = g_filterid;
  const int match = id != -1 && filterid == id;
  SI_TRACE(4, "get opmt=%d, filterid=%d\n", match, filterid);
  if (match && index) *index = 0;
  return match;
}

void Corv_Si_Arib_OpmtHandle(int index, const uint8_t* section, uint32_t size) {
  if (g_ready) {
    SI_TRACE(2, "already has data, index=%d\n", index);
    return;
  }
  if (size > sizeof g_buffer) {
    SI_TRACE(1, "opmt section of %d bytes larger than its buffer, dropped\n", static_cast<int>(size));
    return;
  }
  std::memcpy(g_buffer, section, size);
  g_ready = 1;
  SI_TRACE(4, "Save opmt,programno=%d,len=%d\n", Si_Arib_TableGetExtension(section), static_cast<int>(size));
  if (auto f = Si_Arib_Callback<SiSectionCallback>(SI_SLOT_OTHER_PMT)) f(g_buffer, static_cast<int>(size));
}

extern "C" {

void Corv_Si_Arib_OpmtInit(void) {
  pthread_mutex_lock(&g_lock);
  g_tsid = -1;
  g_filterid = -1;
  g_ready = 0;
  g_count = 0;
  g_pos = 0;
  pthread_mutex_unlock(&g_lock);
}

void Corv_Si_Arib_OpmtStart(int tsid, const uint32_t* pids, int count) {
  SI_TRACE(4, "tsid=0x%x, In count=%d\n", tsid, count);
  if (count > 0 && !pids) {
    SI_ASSERT_FAILED("pids != NULL");
    return;
  }
  pthread_mutex_lock(&g_lock);
  if (tsid == g_tsid) {
    pthread_mutex_unlock(&g_lock);
    SI_TRACE(4, "Same tsid=0x%x, no start opmt\n", tsid);
    return;
  }
  SI_TRACE(2, "pidtotal=%d!\n", count);
  if (count > SI_OPMT_MAX_PIDS) {
    SI_TRACE(2, "count=%d is too large!\n", count);
    count = SI_OPMT_MAX_PIDS;
  }
  if (count < 0) count = 0;
  std::memset(g_pids, 0, sizeof g_pids);
  g_count = 0;
  for (int i = 0; i < count; i++) {
    g_pids[i] = pids[i];
    SI_TRACE(4, "pmt %d pid=0x%x\n", i, pids[i]);
    if (pids[i] != 0 && g_count == i) g_count = i + 1;
  }
  StopLocked();
  g_pos = 0;
  if (g_count == 0) {
    pthread_mutex_unlock(&g_lock);
    SI_TRACE(4, "no OPMT to filter, pos=%d!\n", 0);
    return;
  }
  int id = -1;
  if (Corv_Tablefeed_ReqSecFilter(dmxid, &id, SEC_FILTER_KIND_LARGE) != TABLEFEED_OK || id < 0 ||
      id >= SI_MAX_FILTERS) {
    if (id >= SI_MAX_FILTERS) Corv_Tablefeed_FreeSecFilter(dmxid, id);
    pthread_mutex_unlock(&g_lock);
    SI_TRACE(2, "Cannot get OPMT Filter!\n");
    return;
  }
  g_tsid = tsid;
  g_filterid = id;
  SI_TRACE(4, "start opmt=%d, pid=0x%x, pidpos=%d, fid=%d\n", 0, g_pids[0], 0, id);
  if (ArmNext(id) != TABLEFEED_OK) StopLocked();
  pthread_mutex_unlock(&g_lock);
}

void Corv_Si_Arib_OpmtStop(void) {
  pthread_mutex_lock(&g_lock);
  StopLocked();
  pthread_mutex_unlock(&g_lock);
}

int Corv_Si_Arib_OpmtRestart(int index) {
  pthread_mutex_lock(&g_lock);
  const int id = g_filterid;
  SI_TRACE(4, "restart Index=%d, filterid=%d\n", index, id);
  if (id == -1 || g_count == 0) {
    pthread_mutex_unlock(&g_lock);
    SI_TRACE(2, "nothing to restart, index=%d\n", index);
    return SI_ERR_BAD_ARGUMENT;
  }
  Corv_Tablefeed_StopSecFilter(dmxid, id);
  SI_TRACE(4, "restart pos=%d pid=0x%x\n", static_cast<int>(g_pos), g_pids[g_pos % static_cast<uint32_t>(g_count)]);
  int r = ArmNext(id);
  if (r != TABLEFEED_OK) StopLocked();
  pthread_mutex_unlock(&g_lock);
  return r;
}

int Corv_Si_Arib_OpmtGetData(uint8_t** data, int* index) {
  if (!g_ready) return 0;
  SI_TRACE(4, "get Index = %d\n", 0);
  if (data) *data = g_buffer;
  if (index) *index = 0;
  return 1;
}

void Corv_Si_Arib_OpmtResetData(int index) {
  SI_TRACE(4, "reset Index = %d\n", index);
  g_ready = 0;
}

}  // extern "C"
