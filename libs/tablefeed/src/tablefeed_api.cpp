// The public section filter interface, and the online debug command "DmxSec".
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/crc.h"
#include "tablefeed_internal.h"

using namespace tablefeed;

namespace {

// Serialises bring-up, shut-down and the IsInit query. g_initialized is read and written only
// while it is held, so when two threads call Init together one brings the device up and the other
// waits and then sees the finished result.
std::mutex g_init_mutex;
bool g_initialized = false;
uint32_t g_ts_input = 0;  // kept across the rebuild of the device object at bring-up

// Tests the device object's own flag, not g_initialized, so the filter functions below can check
// it without taking g_init_mutex.
bool DeviceReady() { return g_device.initialized != 0; }

// Holds one filter's lock for a scope, so that each early return in the functions below gives it
// back.
struct Locked {
  explicit Locked(SecFilterObject* f) : f_(f) { pthread_mutex_lock(&f_->lock); }
  ~Locked() { pthread_mutex_unlock(&f_->lock); }
  SecFilterObject* f_;
};

// Takes one section for GetSecData and GetSecDataInCallback (the caller holds the lock, or runs in
// an event-1 callback that does).
int TakeSection(int dev, int id, uint8_t* buffer, uint32_t* length, uint32_t* flag, bool in_callback,
                uint32_t* crc = nullptr) {
  SecFilterObject* f = Filter(id);
  *length = 0;
  // Data comes out only in RUN. After a stop or a pause the state is ALLOCATE, so a late reader
  // gets NO_SECTION with *length already 0 and *flag untouched.
  if (f->state != SEC_FILTER_STATE_RUN) {
    TF_TRACE(4, "secfilter %d state is not RUN, but is %d\n", id, f->state);
    if (in_callback) std::printf("TRACE4 : secfilter %d state is not RUN, but is %d\n", id, f->state);
    return TABLEFEED_ERR_NO_SECTION;
  }
  if (!Corv_Tablefeed_IsStart(dev, id)) return TABLEFEED_ERR_NO_SECTION;
  SecQueueElement e = {};
  // Queued kinds hand over a section copied earlier into the filter's slots, while block kinds
  // read it from the hardware block itself. Either way the bytes go straight into the caller's
  // buffer and e carries back only length and flag. A null crc means that no checksum is wanted.
  int ok = IsBlockKind(f) ? BlockGetSecData(dev, id, &e, buffer, crc) : ObjGetSecData(dev, id, &e, buffer, crc);
  if (!ok) return TABLEFEED_ERR_NO_SECTION;
  *length = e.length;
  *flag = e.flag;
  return TABLEFEED_OK;
}

// ValidFilter must pass before a caller uses Filter(id), so the data functions run this check
// before they touch the lock. The size of the buffer cannot be checked here and remains the
// caller's duty.
bool DataArgs(int dev, int id, const void* buffer, const void* length, const void* flag) {
  return dev == 0 && ValidFilter(id) && buffer && length && flag;
}

}  // namespace

extern "C" {

// Runs in a fixed order: detect the chip, select its family, then bring up the device, which
// relies on that choice. g_initialized is set last, so a failed attempt leaves it false and a
// later call tries everything again. A call while the library is up returns OK at once.
int Corv_Tablefeed_Init(int dev) {
  std::lock_guard<std::mutex> lock(g_init_mutex);
  if (g_initialized) return TABLEFEED_OK;
  std::printf("\ntablefeed lib version=0.2.2");
  std::fflush(stdout);
  if (dev != 0) return TABLEFEED_ERR_ARGUMENT;
  DmxSec_Debug_Online_Init();
  int chip = Corv_Util_ChipID_Detect();
  if (chip == -1) {
    TF_TRACE(0, "\n-------->Chip detect failed!!!!!!<------------\n");
    return TABLEFEED_ERR_DEVICE;
  }
  chipID_dmxsec = chip;
  SetFamily(chip);
  if (!Corv_Tablefeed_DeviceInit(dev)) {
    TF_TRACE(0, "DmxSecInit Error\n");
    return TABLEFEED_ERR_DEVICE;
  }
  // The bring-up rebuilt the device object and lost the input stored there, so it is put back from
  // the saved copy: StartTS(0, 1) followed by Init leaves tsInput at 1.
  g_device.tsInput = g_ts_input;
  g_initialized = true;
  return TABLEFEED_OK;
}

// If DeviceExit fails, g_initialized stays true, so IsInit still answers 1 and the shut-down can
// be called again.
int Corv_Tablefeed_Exit(int dev) {
  std::lock_guard<std::mutex> lock(g_init_mutex);
  if (dev != 0) return TABLEFEED_ERR_ARGUMENT;
  // Nothing to shut down before a bring-up (the register window is not even set).
  if (!g_initialized || !Corv_Tablefeed_DeviceExit(dev)) {
    TF_TRACE(0, "DmxSecShutdown Error\n");
    return TABLEFEED_ERR_DEVICE;
  }
  g_initialized = false;
  return TABLEFEED_OK;
}

int Corv_Tablefeed_IsInit(int dev) {
  std::lock_guard<std::mutex> lock(g_init_mutex);
  return dev == 0 && g_initialized ? 1 : 0;
}

// Writes both copies: g_ts_input survives a later Init, and the device object's field serves a
// library that is already up. There is no readiness check because clients call this before Init.
int Corv_Tablefeed_StartTS(int dev, int input) {
  if (dev != 0) return TABLEFEED_ERR_ARGUMENT;
  g_ts_input = static_cast<uint32_t>(input);
  g_device.tsInput = g_ts_input;
  return TABLEFEED_OK;
}

// Takes the first free filter in id order whose kind matches exactly; a request never falls back
// to another buffer size. If filters 0 and 1 are both BLOCK1K and 0 is booked, a BLOCK1K request
// returns 1.
int Corv_Tablefeed_ReqSecFilter(int dev, int* id, int kind) {
  if (dev != 0) return TABLEFEED_ERR_ARGUMENT;
  if (!id) return TABLEFEED_ERR_NO_CALLBACK;
  if (!DeviceReady()) {
    TF_TRACE(0, "handle error\n");
    return TABLEFEED_ERR_NO_HANDLE;
  }
  for (int i = 0; i < DEMUX_MAX_SECFILTER; i++) {
    SecFilterObject* f = Filter(i);
    // The test for READY and the change to ALLOCATE happen under one hold of the lock, so two
    // threads cannot book the same filter.
    Locked lock(f);
    if (f->state == SEC_FILTER_STATE_READY && f->kind == static_cast<uint32_t>(kind)) {
      f->state = SEC_FILTER_STATE_ALLOCATE;
      *id = i;
      TF_TRACE(6, "get filter id:%d\n", i);
      return TABLEFEED_OK;
    }
  }
  return TABLEFEED_ERR_NO_FREE_FILTER;
}

int Corv_Tablefeed_InstallCallback(int dev, int id, Corv_Tablefeed_SecCallback callback) {
  if (dev != 0 || !ValidFilter(id) || !callback) return TABLEFEED_ERR_BAD_FILTER;
  if (!DeviceReady()) {
    TF_TRACE(0, "DmxInstallSecCallback get handle error!\n");
    return TABLEFEED_ERR_DEVICE;
  }
  SecFilterObject* f = Filter(id);
  // Event-1 callbacks run under this lock, so another thread cannot swap the pointer while one is
  // in progress.
  Locked lock(f);
  f->callback = callback;
  return TABLEFEED_OK;
}

int Corv_Tablefeed_CombineSecFilter(int dev, int id, const SecFilterSettings* settings,
                                    const SecFilterPattern* pattern) {
  if (dev != 0 || !ValidFilter(id) || !settings || !pattern) {
    TF_TRACE(1, "deviceid error!\n");
    return TABLEFEED_ERR_BAD_FILTER;
  }
  if (!DeviceReady()) return TABLEFEED_ERR_DEVICE;
  SecFilterObject* f = Filter(id);
  // A running filter must be stopped or paused before its pattern and settings can change.
  if (f->state == SEC_FILTER_STATE_RUN) return TABLEFEED_ERR_RUNNING;
  TF_TRACE(5, "DmxCombineSecFilter\n");
  Locked lock(f);
  // The pattern is programmed now, whereas the settings are only stored here and reach SetFilter
  // in StartSecFilter. The stored copies change only after the pattern was accepted, so a refusal
  // leaves the old pattern, settings and state in place.
  if (!Corv_Tablefeed_SetPattern(dev, id, pattern)) {
    TF_TRACE(0, "Set pattern error !\n");
    return TABLEFEED_ERR_PATTERN;
  }
  f->pattern = *pattern;
  f->settings = *settings;
  // Only 0 and 1 are kept: 1 stays 1, while 2 or 7 becomes 0.
  if (f->settings.word5 >= 2) f->settings.word5 = 0;
  f->state = SEC_FILTER_STATE_ALLOCATE;
  return TABLEFEED_OK;
}

int Corv_Tablefeed_StartSecFilter(int dev, int id) {
  if (dev != 0 || !ValidFilter(id)) {
    TF_TRACE(0, "get handle error!\n");
    return TABLEFEED_ERR_BAD_FILTER;
  }
  SecFilterObject* f = Filter(id);
  if (!f->callback) {
    TF_TRACE(0, "could not start filter without callback set\n");
    return TABLEFEED_ERR_NO_CALLBACK;
  }
  Locked lock(f);
  // ALLOCATE is the only state that can start. Booking, combining, stopping and pausing all lead
  // to it; a second start of a running filter returns CANNOT_START.
  if (f->state != SEC_FILTER_STATE_ALLOCATE) return TABLEFEED_ERR_CANNOT_START;
  // Gets the stored settings by a writable pointer, because starting may set inputflag in them.
  Corv_Tablefeed_SetFilter(dev, id, &f->settings);
  // Forgets a section-complete mark left from an earlier run, so that it is not taken for new
  // data. If Start then fails, the state is still ALLOCATE and the call can be repeated.
  f->pending = 0;
  if (Corv_Tablefeed_Start(dev, id) != 1) return TABLEFEED_ERR_CANNOT_START;
  f->state = SEC_FILTER_STATE_RUN;
  TF_TRACE(7, "OK!\n");
  return TABLEFEED_OK;
}

// Stops the hardware first and only then throws away what it had delivered, so that nothing unread
// carries over into the next start. It accepts a filter in any state.
int Corv_Tablefeed_StopSecFilter(int dev, int id) {
  TF_TRACE(7, "to stop filterid:%d===>\n", id);
  if (dev != 0 || !ValidFilter(id)) return TABLEFEED_ERR_BAD_FILTER;
  if (!DeviceReady()) return TABLEFEED_ERR_DEVICE;
  SecFilterObject* f = Filter(id);
  {
    Locked lock(f);
    Corv_Tablefeed_Stop(dev, id);
    // Only RUN falls back to ALLOCATE. A READY filter stays READY, so stopping a free filter does
    // not book it.
    if (f->state == SEC_FILTER_STATE_RUN) f->state = SEC_FILTER_STATE_ALLOCATE;
    f->pending = 0;
    if (IsBlockKind(f)) {
      // Filled blocks are given back and counted as discarded before block mode is switched off.
      DiscardBlocks(id);
      uint32_t cfg = RegRead(BlockCfgReg(id), 2);
      // Replaces only the mode field and writes the register's other bits back as they were read.
      RegWrite(BlockCfgReg(id), 2, (cfg & ~BLOCK_MODE_MASK) | BLOCK_MODE_DISABLE);
    } else {
      // Empties the queue before its copy buffers are zeroed, so no queued element is left
      // pointing at wiped data. Slots without a buffer are skipped.
      QueueFlush(&f->queue);
      for (uint8_t* b : f->copyBuffers)
        if (b) std::memset(b, 0, f->bufferSize);
    }
    // Reading begins again at the start of the hardware buffer after the next start.
    f->readOffset = 0;
  }
  TF_TRACE(7, "to stop filterid:%d===>END\n", id);
  return TABLEFEED_OK;
}

// Halts the filter but leaves out the queue flush, the buffer wipe and the block clean-up that
// StopSecFilter does. The state becomes ALLOCATE whatever it was, so StartSecFilter can resume the
// filter without a new CombineSecFilter.
int Corv_Tablefeed_PauseSecFilter(int dev, int id) {
  if (dev != 0 || !ValidFilter(id)) return TABLEFEED_ERR_BAD_FILTER;
  if (!DeviceReady()) return TABLEFEED_ERR_DEVICE;
  SecFilterObject* f = Filter(id);
  Locked lock(f);
  TF_TRACE(7, "to pause filterid:%d===>\n", id);
  Corv_Tablefeed_Stop(dev, id);
  f->state = SEC_FILTER_STATE_ALLOCATE;
  f->readOffset = 0;
  return TABLEFEED_OK;
}

int Corv_Tablefeed_FreeSecFilter(int dev, int id) {
  if (dev != 0 || !ValidFilter(id)) return TABLEFEED_ERR_BAD_FILTER;
  if (!DeviceReady()) return TABLEFEED_ERR_DEVICE;
  SecFilterObject* f = Filter(id);
  Locked lock(f);
  // The filter must be stopped or paused first, since freeing does not touch the hardware.
  if (f->state == SEC_FILTER_STATE_RUN) return TABLEFEED_ERR_RUNNING;
  TF_TRACE(5, "to free section filter %d!\n", id);
  // With the callback cleared, the next owner must install its own before StartSecFilter accepts
  // the filter. The pattern is left as it was until the next CombineSecFilter.
  f->callback = nullptr;
  std::memset(&f->settings, 0, sizeof f->settings);
  f->state = SEC_FILTER_STATE_READY;
  return TABLEFEED_OK;
}

int Corv_Tablefeed_GetSecData(int dev, int id, uint8_t* buffer, uint32_t* length, uint32_t* flag) {
  if (!DataArgs(dev, id, buffer, length, flag)) return TABLEFEED_ERR_ARGUMENT;
  Locked lock(Filter(id));
  return TakeSection(dev, id, buffer, length, flag, false);
}

int Corv_Tablefeed_GetSecDataCrc(int dev, int id, uint8_t* buffer, uint32_t* length, uint32_t* flag, uint32_t* crc) {
  // A null crc is refused here because TakeSection would take it to mean that no checksum is
  // wanted.
  if (!DataArgs(dev, id, buffer, length, flag) || !crc) return TABLEFEED_ERR_ARGUMENT;
  Locked lock(Filter(id));
  return TakeSection(dev, id, buffer, length, flag, false, crc);
}

// Follows the same path as GetSecData without locking, because the interrupt thread already holds
// the filter's lock around an event-1 callback. Passing true only adds a console line when the
// filter is not in RUN.
int Corv_Tablefeed_GetSecDataInCallback(int dev, int id, uint8_t* buffer, uint32_t* length, uint32_t* flag) {
  if (!DataArgs(dev, id, buffer, length, flag)) return TABLEFEED_ERR_ARGUMENT;
  return TakeSection(dev, id, buffer, length, flag, true);
}

int Corv_Tablefeed_GetSecDataWithCrcCheck(int dev, int id, uint8_t* buffer, uint32_t* length, uint32_t* flag) {
  if (!DataArgs(dev, id, buffer, length, flag)) return TABLEFEED_ERR_ARGUMENT;
  SecFilterObject* f = Filter(id);
  {
    Locked lock(f);
    *length = 0;
    if (f->state != SEC_FILTER_STATE_RUN || !Corv_Tablefeed_IsStart(dev, id)) return TABLEFEED_ERR_NO_SECTION;
    SecQueueElement e = {};
    if (!Corv_Tablefeed_ObjGetSecData(dev, id, &e, buffer)) return TABLEFEED_ERR_NO_SECTION;
    *length = e.length;
    *flag = e.flag;
  }
  // The section's own length decides what the CRC covers; it must lie inside what was delivered.
  const uint32_t section = *length >= 3 ? (((buffer[1] & 0x0Fu) << 8) | buffer[2]) + 3 : 0;
  // An intact section ends in its own CRC, so the checksum over all of it comes to 0. Bytes 1 and
  // 2 of B0 0D give 13 + 3 = 16 bytes, which fits a delivery of 16. B1 00 gives 256 + 3 = 259,
  // which does not, so the result is forced to a non-zero value and the section counts as bad
  // without reading past the delivered data.
  const uint32_t crc = (section >= 3 && section <= *length) ? plat::Crc32Mpeg2(buffer, section) : 0xFFFFFFFFu;
  if (crc != 0) {
    std::printf("section crc=%lx bad, tid=%x,indicator=0x%x\n", static_cast<unsigned long>(crc), buffer[0],
                *length > 1 ? buffer[1] : 0);
    TF_TRACE(0, "crc error, pid=0x%x,tid=0x%x\n\n", f->settings.pid, f->pattern.pattern[0]);
    // A bad section gives the same code as an empty queue, but *length then keeps the delivered
    // size, where an empty queue leaves 0.
    return TABLEFEED_ERR_NO_SECTION;
  }
  TF_TRACE(6, "crc OK, pid=0x%x,tid=0x%x\n\n", f->settings.pid, f->pattern.pattern[0]);
  return TABLEFEED_OK;
}

int Corv_Tablefeed_GetSecDataLen(int dev, int id, uint8_t* buffer, uint32_t* length, uint32_t* flag,
                                 uint32_t maxLength) {
  if (!DataArgs(dev, id, buffer, length, flag)) return TABLEFEED_ERR_ARGUMENT;
  SecFilterObject* f = Filter(id);
  Locked lock(f);
  *length = 0;
  if (f->state != SEC_FILTER_STATE_RUN) {
    TF_TRACE(5, "DmxGetSecData, secfilter %d state is not RUN, but is %d\n", id, f->state);
    return TABLEFEED_ERR_NO_SECTION;
  }
  // The length-limited read works on the queue of copied sections, which block filters do not use.
  if (IsBlockKind(f)) {
    TF_TRACE(0, "^~^haha~~ sorry, block filter doesn't support this API\n");
    return TABLEFEED_ERR_NO_SECTION;
  }
  SecQueueElement e = {};
  if (!Corv_Tablefeed_IsStart(dev, id) || !Corv_Tablefeed_ObjGetSecDataLen(dev, id, &e, buffer, maxLength))
    return TABLEFEED_ERR_NO_SECTION;
  *length = e.length;
  *flag = e.flag;
  return TABLEFEED_OK;
}

int Corv_Tablefeed_PeerSecData(int dev, int id, uint8_t* out20) {
  if (dev != 0 || !ValidFilter(id) || !out20) return TABLEFEED_ERR_ARGUMENT;
  SecFilterObject* f = Filter(id);
  Locked lock(f);
  if (f->state != SEC_FILTER_STATE_RUN) return TABLEFEED_ERR_NO_SECTION;
  if (IsBlockKind(f)) {
    TF_TRACE(0, "^~^haha~~ sorry, block filter doesn't support this API now, please wait\n");
    return TABLEFEED_ERR_NO_SECTION;
  }
  // Only needed to make the call; its length and flag are not passed on to the caller.
  SecQueueElement e = {};
  if (!Corv_Tablefeed_ObjPeerSecData(dev, id, &e, out20)) return TABLEFEED_ERR_NO_SECTION;
  TF_TRACE(5, "secfilter %d Peer OK!\n", id);
  return TABLEFEED_OK;
}

// Either output pointer may be null. Both copies are taken under one lock, so a new pattern is not
// paired with old settings. The settings can differ from those the caller gave, as word5 may have
// been reset and inputflag set at start.
int Corv_Tablefeed_GetSecFilterInfo(int dev, int id, SecFilterSettings* settingsOut, SecFilterPattern* patternOut) {
  if (dev != 0 || !ValidFilter(id)) return TABLEFEED_ERR_BAD_FILTER;
  if (!DeviceReady()) return TABLEFEED_ERR_DEVICE;
  SecFilterObject* f = Filter(id);
  Locked lock(f);
  if (patternOut) *patternOut = f->pattern;
  if (settingsOut) *settingsOut = f->settings;
  return TABLEFEED_OK;
}

int Corv_Tablefeed_CheckSecFilter(int dev, int id, int state) {
  if (dev != 0 || !ValidFilter(id)) return TABLEFEED_ERR_BAD_FILTER;
  if (!DeviceReady()) {
    TF_TRACE(0, "DmxCheckSecFilter get handle error!\n");
    return TABLEFEED_ERR_DEVICE;
  }
  // A match is reported as TABLEFEED_OK, which is 0, so the result must not be used as a truth
  // value.
  return Filter(id)->state == static_cast<uint32_t>(state) ? TABLEFEED_OK : TABLEFEED_ERR_STATE;
}

int Corv_Tablefeed_SetSecFilterState(int dev, int id, int state) {
  if (dev != 0 || !ValidFilter(id)) return TABLEFEED_ERR_BAD_FILTER;
  if (!DeviceReady()) {
    TF_TRACE(0, "DmxSetSecFilterState get handle error!\n");
    return TABLEFEED_ERR_DEVICE;
  }
  SecFilterObject* f = Filter(id);
  Locked lock(f);
  // Changes only the field and leaves registers, queue and read position alone. Storing READY
  // offers the filter to ReqSecFilter again; storing RUN does not start the hardware, and the
  // section readers still ask IsStart.
  f->state = static_cast<uint32_t>(state);
  return TABLEFEED_OK;
}

// ------------------------------------------------------------------ the "DmxSec" debug command

static const char* StateName(uint32_t state) {
  // Covers more numbers than the SEC_FILTER_STATE constants, since SetSecFilterState stores
  // whatever value it is given.
  switch (state) {
    case 0:
    case 7: return "INIT";
    case 1: return "READY";
    case 2: return "RUN";
    case 3: return "RESET";
    case 4: return "ALLOCATE";
    case 5: return "FREEZE";
    case 6: return "FASTFORWARD";
    case 8: return "INTERRUPT";
    default: return "NOTKNOWN";
  }
}

static const char* KindName(uint32_t kind) {
  // The order must follow SEC_FILTER_KIND_LARGE (0) to SEC_FILTER_KIND_BLOCK1K (4).
  static const char* names[] = {"LARGE", "MEDIUM", "SMALL", "BLOCK4K", "BLOCK1K"};
  return kind < 5 ? names[kind] : "NOTKNOWN";
}

// Returns either a constant label or the caller's buffer, so the result is good only as long as
// that buffer lives.
static const char* TableLabel(uint8_t tid, char* other, size_t size) {
  static const struct {
    uint8_t tid;
    const char* label;
  } labels[] = {{0x00, "PAT"},   {0x01, "CAT"},   {0x02, "PMT"},   {0x40, "NIT"},   {0x41, "ONIT"},  {0x42, "SDT"},
                {0x4E, "EIT4e"}, {0x4F, "EIT4f"}, {0x50, "SCH50"}, {0x51, "SCH51"}, {0x58, "SCH58"}, {0x59, "SCH59"},
                {0x60, "SCH60"}, {0x61, "SCH61"}, {0x68, "SCH68"}, {0x69, "SCH69"}, {0x73, "TOT"},   {0xC3, "SDTT"},
                {0xC4, "BIT"},   {0xC5, "NBIT"},  {0xC6, "NBITI"}, {0xC7, "LDT"},   {0xC8, "CDT"}};
  for (const auto& l : labels)
    if (l.tid == tid) return l.label;
  if (tid >= 0x3A && tid <= 0x3F) return "DSMCC";
  // At most four characters and the terminator, which fit the 8-byte buffer of the Filter listing.
  std::snprintf(other, size, "0x%2x", tid);
  return other;
}

static void DmxSecUsage(void) {
  std::printf("DmxSec: section filters of the demultiplexer\n");
  std::printf("  DmxSec Filter : show every section filter's state, kind and table\n");
  std::printf("  DmxSec IrqEN  : enable the section interrupt (IRQ 17)\n");
}

static int DmxSecCommand(int argc, char** argv) {
  std::printf("argc: %d, argv[0]:%s, argv[1]:%s\n", argc, argc > 0 && argv[0] ? argv[0] : "(null)",
              argc > 1 && argv[1] ? argv[1] : "(null)");
  if (argc < 2 || !argv[1]) return 0;
  if (strcasecmp(argv[1], "Filter") == 0) {
    std::printf("\nDMXSEC filter general status:");
    int used = 0, dsmcc = 0;
    for (int id = 0; id < DEMUX_MAX_SECFILTER; id++) {
      const SecFilterObject* f = Filter(id);
      char other[8];
      // A freed filter keeps its last pattern, so READY is shown as Free instead of a stale table
      // name and is left out of both totals.
      const bool free = f->state == SEC_FILTER_STATE_READY;
      std::printf("Filter %2d: %8s, size: %8s %8s\n", id, StateName(f->state), KindName(f->kind),
                  free ? "Free" : TableLabel(f->pattern.pattern[0], other, sizeof other));
      if (!free) {
        used++;
        if (f->pattern.pattern[0] >= 0x3A && f->pattern.pattern[0] <= 0x3F) dsmcc++;
      }
    }
    std::printf("Total %lu filter, use %d filters\n", static_cast<unsigned long>(DEMUX_MAX_SECFILTER), used);
    std::printf("DSMCC total use %d filters\n", dsmcc);
  } else if (strcasecmp(argv[1], "IrqEN") == 0) {
    std::printf("Enable irq");
    Corv_Tablefeed_IOIntrEnable(0, DEMUX_SI_IRQ);
    std::printf("Enable irq return");
  } else if (strcasecmp(argv[1], "StopFilter") == 0) {
    char* end = nullptr;
    long id = argc > 2 && argv[2] ? std::strtol(argv[2], &end, 0) : -1;
    // end stays null without an argument, and *end is non-zero when text follows the number, so
    // "12x" is refused. Base 0 also takes hexadecimal: "0x10" is filter 16.
    if (argc < 3 || !end || *end || !ValidFilter(static_cast<int>(id))) {
      DmxSecUsage();
      return -1;
    }
    std::printf("stop filter id: %d\n", static_cast<int>(id));
    // The stop must come first, because FreeSecFilter refuses a filter in RUN.
    Corv_Tablefeed_StopSecFilter(0, static_cast<int>(id));
    Corv_Tablefeed_FreeSecFilter(0, static_cast<int>(id));
  }
  std::fflush(stdout);
  return 0;
}

// Runs on each bring-up attempt, before the chip is detected. A failed registration is only
// printed, and Init goes on without the command.
void DmxSec_Debug_Online_Init(void) {
  DebugOnlineCmd cmd;
  std::memset(&cmd, 0, sizeof cmd);
  // Copies the six letters without a terminator; the zeros left by the memset end the name.
  std::memcpy(cmd.name, "DmxSec", 6);
  cmd.handler = DmxSecCommand;
  cmd.usage = DmxSecUsage;
  if (Debug_Online_Server_RegistCmd(&cmd) == 0) std::printf("%s Utility register SUCCESS\n", "DmxSec");
  else std::printf("%s Utility register FAILED\n", "DmxSec");
}

}  // extern "C"
