// Caption and superimpose PES filters over the PES filter library, with six fixed packet buffers.
#include <cstring>

#include "Demux.h"
#include "si_internal.h"

namespace {

// Runs up to two PES filters, one for captions and one for superimpose, and passes their packets
// to the registered PES callback. A start fills the filter's record and gives it to the demux;
// each packet that arrives is copied into a fixed buffer and handed out with the filter's PID. The
// receiver holds that buffer until it calls the release function, and packets are dropped while no
// buffer is free. Si_Arib_CCInit has to run before the first start or stop, because it sets the
// ids to -1, the mark for no filter.
const char kSiSource[] = "src/corv_sicc";
constexpr uint32_t kIdlePid = 18;

// One per caption type: the record handed to the PES filter library and the filter's id.
struct CcFilter {
  uint32_t record[4];  // {PID, 7, 2, 0}
  std::atomic<int32_t> id;
};
CcFilter g_filters[2];  // index = caption type (0 superimpose, 1 caption)

alignas(16) uint8_t g_buffers[SI_CC_BUFFERS][SI_CC_BUFFER_SIZE];
// Holds 1 while the buffer of the same index is handed out.
std::atomic<uint8_t> g_in_use[SI_CC_BUFFERS];

void SetIdle(CcFilter& f) {
  f.record[0] = kIdlePid;
  f.record[1] = f.record[2] = f.record[3] = 0;
  f.id = -1;
}

// A packet for the caption type: copied into a free buffer and handed to the PES callback.
void Deliver(int type, const uint8_t* data, uint32_t size) {
  const bool caption = type == SI_CC_CAPTION;
  // Tested before a buffer is taken, so an oversized packet neither overruns a buffer nor uses one
  // up.
  if (size > SI_CC_BUFFER_SIZE) {
    SI_TRACE(1, "%s packet of %d bytes larger than a buffer, dropped\n", caption ? "CC" : "SD", static_cast<int>(size));
    return;
  }
  uint8_t* buffer = Corv_Si_Arib_AllocCcBuffer();
  if (!buffer) {
    SI_TRACE(1, caption ? "ERROR: can not get the CC data buffer\n" : "ERROR: can not get the SD data buffer\n");
    return;
  }
  std::memcpy(buffer, data, size);
  if (caption) SI_TRACE(2, "send CC callback, size is %d\n", static_cast<int>(size));
  else SI_TRACE(1, "send SD callback, size is %d\n", static_cast<int>(size));
  // With a callback set, the receiver must release the buffer. Without one it goes back here, or a
  // few packets would use up the pool.
  if (auto f = Si_Arib_Callback<SiPesCallback>(SI_SLOT_CC_PES)) {
    f(static_cast<int>(g_filters[type].record[0]), buffer, 0, static_cast<int>(size));
  } else {
    Corv_Si_Arib_ReleaseCcBuffer(buffer);
  }
}

int CCDmxPesCallback(int, const uint8_t* data, uint32_t size, int filterid) {
  SI_TRACE(4, "\n\n******************Si_Arib_CCDmxPesCallback******************, size: %d\n\n", static_cast<int>(size));
  if (!data || size == 0) return 0;
  // A packet whose filter id is not the current caption filter is ignored, which covers packets
  // that arrive after a stop has set the id to -1.
  if (filterid != g_filters[SI_CC_CAPTION].id) {
    SI_TRACE(1, "no cc filterid!\n");
    return 0;
  }
  Deliver(SI_CC_CAPTION, data, size);
  return 0;
}

int SDDmxPesCallback(int, const uint8_t* data, uint32_t size, int) {
  if (!data || size == 0) return 0;
  Deliver(SI_CC_SUPERIMPOSE, data, size);
  return 0;
}

bool ValidCcType(int type) { return type == SI_CC_CAPTION || type == SI_CC_SUPERIMPOSE; }

}  // namespace

int Si_Arib_CCInit() {
  for (CcFilter& f : g_filters) {
    std::memset(f.record, 0, sizeof f.record);
    f.id = -1;
  }
  // Marks every buffer free, so this must not run while a receiver still holds one.
  for (auto& b : g_in_use) b = 0;
  SI_TRACE(2, "SI CC use PVR method!\n");
  return 0;
}

void Si_Arib_CCSetIdlePid() {
  for (CcFilter& f : g_filters) f.record[0] = kIdlePid;
}

void Si_Arib_CCExit() {
  Corv_Si_Arib_StopCcFilter(SI_CC_CAPTION, 0);
  Corv_Si_Arib_StopCcFilter(SI_CC_SUPERIMPOSE, 0);
}

extern "C" {

int Corv_Si_Arib_StartCcFilter(int type, const uint32_t* pid) {
  if (!ValidCcType(type)) return 0;
  if (!pid) {
    SI_ASSERT_FAILED("pid != NULL");
    return 1;
  }
  CcFilter& f = g_filters[type];
  const bool caption = type == SI_CC_CAPTION;
  f.record[0] = *pid;
  f.record[1] = 7;
  f.record[2] = 2;
  f.record[3] = 0;
  uint32_t id = 0;
  if (Corv_Demux_StartDataFilter_ext(0, &id, f.record, caption ? CCDmxPesCallback : SDDmxPesCallback) != 0) {
    SI_TRACE(1, caption ? "Start cc filter failed\n" : "Start sd filter failed\n");
    return 1;
  }
  // Stored only once the demux has accepted the filter, since a stop takes any id other than -1 as
  // a running filter.
  f.id = static_cast<int32_t>(id);
  SI_TRACE(1, caption ? "ccpid=0x%x, filterid=%d\n" : "sdpid=0x%x, filterid=%d\n", *pid, static_cast<int>(id));
  return 0;
}

int Corv_Si_Arib_StopCcFilter(int type, int) {
  if (!ValidCcType(type)) return 0;
  CcFilter& f = g_filters[type];
  const bool caption = type == SI_CC_CAPTION;
  const int id = f.id;
  SI_TRACE(1, caption ? "STOP ccfilter, pid=0x%x, filterid: %d\n" : "STOP sdfilter, pid=0x%x, filterid: %d\n",
           f.record[0], id);
  // Stopping a filter that is not running counts as success. If the demux refuses the stop below,
  // the id is kept so that the stop can be tried again.
  if (id == -1) return 0;
  if (Corv_Demux_StopDataFilter(0, static_cast<uint32_t>(id)) != 0) {
    SI_TRACE(1, caption ? "Stop cc filter failed\n" : "Stop sd filter failed\n");
    return 1;
  }
  SetIdle(f);
  return 0;
}

uint8_t* Corv_Si_Arib_AllocCcBuffer(void) {
  for (int i = 0; i < SI_CC_BUFFERS; i++) {
    uint8_t expected = 0;
    // Test and claim are one atomic step, so two threads cannot be given the same buffer.
    if (g_in_use[i].compare_exchange_strong(expected, 1)) {
      SI_TRACE(2, "alloc cc buffer index is %d, addr is %p\n", i, static_cast<void*>(g_buffers[i]));
      return g_buffers[i];
    }
  }
  SI_TRACE(2, "can not get CC buffer!\n");
  return nullptr;
}

int Corv_Si_Arib_ReleaseCcBuffer(const void* buffer) {
  for (int i = 0; i < SI_CC_BUFFERS; i++) {
    // Only the exact start address of a buffer is recognised; null or a pointer into the middle of
    // one returns 1.
    if (buffer == g_buffers[i]) {
      g_in_use[i] = 0;
      SI_TRACE(2, "free the buffer, index is %d\n", i);
      return 0;
    }
  }
  SI_TRACE(2, "free the buffer error, addr is %p\n", buffer);
  return 1;
}

}  // extern "C"
