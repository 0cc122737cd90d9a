// Inverse DCT on the second CPU.
//
// The codec gives each 8x8 block of coefficients to JPEG_SetHWIdctblk, which collects them in a
// block area both CPUs see, in batches of up to 128: the second CPU transforms one half of the
// area while the codec fills the other (double buffering), and a batch's results are copied into
// the codec's output rows when the next batch is started. The second CPU's routine
// "Streamhub_StartJPEGIdct" takes the commands; it reports through the main CPU's routine
// "Corv_JpegDecoder_HWIdctNotify" (event 16: batch done, 17: set-up done).
//
// Block area (HWIdctBlock, 57632 bytes, byte offsets):
//      0  up to 4 quantisation tables, 64 bytes each (each value's low byte)
//    256  number of tables
//    268  two halves of 128 entries of 224 bytes
//  57612  half given to the second CPU   57616  its entry count (32 bits)
//  57620  half being filled              57624  its entry count (32 bits)
//  57628  batch done (1: the second CPU is idle)   57629  set-up done   57630  1 unless mode 2
// Entry: 0 the 64 coefficients (16 bits, host order), 128 the offset of the results in the
// result field, 129 the result field (8 rows of 8 samples from 129 + offset), 212 set when the
// entry has output rows, 216 output column, 220 component, 221 its quantisation table.
//
// On this host the output rows are pointers of 64 bits, so they stay with the main CPU (one per
// entry, by half and index) and the entry only marks that it has them; the area is named to the
// second CPU, and by it to the notify routine, by its physical address. The notify routine acts
// only on an area this process set up.
//
// Waits for the second CPU take at most 100 ms each. A set-up that fails anywhere leaves the record
// with the codec's own transform. A batch that is not done in time is never copied out: its blocks
// and every later block of the picture are transformed here, so a late second CPU cannot put stale
// samples into the picture.
#include <cstring>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "raster/jpeg_decoder.h"
#include "raster_internal.h"

namespace {

constexpr const char* kSrc = "Src/hw_idct";
constexpr const char* kFirmwareRoutine = "Streamhub_StartJPEGIdct";
constexpr const char* kNotifyRoutine = "Corv_JpegDecoder_HWIdctNotify";

constexpr uint32_t kAreaSize = 0xE120;
constexpr size_t kTables = 0, kTableCount = 256, kHalves = 268;
constexpr size_t kEntrySize = 224, kEntriesPerHalf = 128, kHalfSize = kEntrySize * kEntriesPerHalf;
constexpr size_t kGivenHalf = 57612, kGivenCount = 57616, kFillHalf = 57620, kFillCount = 57624;
constexpr size_t kBatchDone = 57628, kSetupDone = 57629, kNotMode2 = 57630;
constexpr size_t kResultOffset = 128, kResults = 129, kHasRows = 212, kColumn = 216, kComponent = 220,
                 kQuantTable = 221;
// The result field runs from 129 to the row marker at 212: an offset past 19 would leave it.
constexpr unsigned kMaxResultOffset = kHasRows - kResults - 64;

constexpr uint32_t kCommandRunMode1 = 1, kCommandRunMode2 = 2, kCommandSetUp = 4, kCommandPrepare = 5,
                   kCommandStop = 6;
constexpr uint32_t kEventBatchDone = 16, kEventSetUpDone = 17;
constexpr auto kWait = std::chrono::milliseconds(100);
constexpr int kWaitMicroseconds = 100000;

struct HwIdct {
  uint32_t mode = 0;
  uint8_t* area = nullptr;
  bool firmware_set_up = false;  // command 4 reached the second CPU: command 6 ends it
  JSAMPARRAY rows[2][kEntriesPerHalf] = {};
};

// Records with a block area, and the areas the notify routine may touch. The flags it sets are
// read under the same lock.
std::mutex g_lock;
std::condition_variable g_flag_set;
std::map<j_decompress_ptr, std::unique_ptr<HwIdct>> g_records;
std::set<uint8_t*> g_areas;
bool g_notify_installed = false;

HwIdct* Find(j_decompress_ptr record) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_records.find(record);
  return it == g_records.end() ? nullptr : it->second.get();
}

uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void SetWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

uint8_t* Entry(uint8_t* area, unsigned half, size_t index) {
  return area + kHalves + (half & 1) * kHalfSize + index * kEntrySize;
}

// One command to the second CPU; false (logged) when it did not arrive or was not done.
bool Command(uint32_t command, uint32_t a1, uint32_t a2, uint32_t a3) {
  const uint32_t args[5] = {4, command, a1, a2, a3};
  uint32_t results[CPUCOMM_RESULT_WORDS] = {};
  if (Corv_Util_CPUComm_CallSlave(kFirmwareRoutine, args, results) == CPUCOMM_NOT_READY || results[1] == 0) {
    RASTER_LOG(kSrc, -1, "call slave error\n");
    return false;
  }
  return true;
}

// Waits until the flag byte is 1; false after 100 ms.
bool WaitFlag(uint8_t* area, size_t flag) {
  std::unique_lock<std::mutex> lock(g_lock);
  return g_flag_set.wait_for(lock, kWait, [&] { return area[flag] == 1; });
}

void SetFlag(uint8_t* area, size_t flag, uint8_t value) {
  std::lock_guard<std::mutex> lock(g_lock);
  area[flag] = value;
}

// The component's table, as the codec keeps it. A component no scan carried has none (its blocks
// are all zero): it decodes to mid grey, as with the codec's own transform.
const UINT16* QuantTable(j_decompress_ptr record, int component) {
  static const UINT16 kNone[DCTSIZE2] = {};
  if (component < 0 || component >= record->num_components) return nullptr;
  const jpeg_component_info& comp = record->comp_info[component];
  return comp.quant_table ? comp.quant_table->quantval : kNone;
}

// Transforms an entry here from its coefficients (the second CPU's result is not used).
void TransformHere(j_decompress_ptr record, uint8_t* entry, JSAMPARRAY rows) {
  const UINT16* quant = QuantTable(record, entry[kComponent]);
  if (!quant || !rows) return;
  JCOEF coefficients[DCTSIZE2];
  std::memcpy(coefficients, entry, sizeof coefficients);
  still_idct_block(coefficients, quant, rows, Word(entry + kColumn));
}

// The second CPU did not finish in time: its half and the filling half are transformed here and
// every later block of the picture is transformed here too.
void FallBack(j_decompress_ptr record, HwIdct* hw) {
  uint8_t* area = hw->area;
  for (size_t flag : {kGivenHalf, kFillHalf}) {
    const unsigned half = area[flag] & 1;
    const uint32_t count = Word(area + (flag == kGivenHalf ? kGivenCount : kFillCount));
    for (uint32_t i = 0; i < count && i < kEntriesPerHalf; i++) {
      TransformHere(record, Entry(area, half, i), hw->rows[half][i]);
      hw->rows[half][i] = nullptr;
    }
  }
  SetWord(area + kGivenCount, 0);
  SetWord(area + kFillCount, 0);
  hw->mode = 0;
}

int SwitchAndStart(HwIdct* hw) {
  uint8_t* area = hw->area;
  // Deliver the batch the second CPU finished.
  const unsigned given = area[kGivenHalf] & 1;
  const uint32_t given_count = Word(area + kGivenCount);
  for (uint32_t i = 0; i < given_count && i < kEntriesPerHalf; i++) {
    JSAMPARRAY rows = hw->rows[given][i];
    uint8_t* entry = Entry(area, given, i);
    if (!rows || !entry[kHasRows]) continue;
    unsigned offset = entry[kResultOffset];
    if (offset > kMaxResultOffset) offset = kMaxResultOffset;
    const uint32_t column = Word(entry + kColumn);
    for (int r = 0; r < DCTSIZE; r++) std::memcpy(rows[r] + column, entry + kResults + offset + DCTSIZE * r, DCTSIZE);
    hw->rows[given][i] = nullptr;
    entry[kHasRows] = 0;
  }
  // Swap the halves.
  const unsigned filling = area[kFillHalf] & 1;
  const uint32_t filled = Word(area + kFillCount);
  area[kGivenHalf] = static_cast<uint8_t>(filling);
  SetWord(area + kGivenCount, filled);
  area[kFillHalf] = static_cast<uint8_t>(filling ^ 1);
  SetWord(area + kFillCount, 0);
  if (filled == 0) return 0;

  const uint32_t first = Corv_Util_CPUComm_Convert2PhyAddr(Entry(area, filling, 0));
  const uint32_t command = area[kNotMode2] == 1 ? kCommandRunMode1 : kCommandRunMode2;
  SetFlag(area, kBatchDone, 0);
  if (first == 0 || !Command(command, first, filled, Corv_Util_CPUComm_Convert2PhyAddr(area))) {
    if (first == 0) RASTER_LOG(kSrc, -1, "call slave error\n");
    SetFlag(area, kBatchDone, 1);
    return 1;
  }
  return 0;
}

// Waits for the running batch, then delivers it and starts the next; a time-out (or a failed
// start) moves the picture to this CPU.
void NextBatch(j_decompress_ptr record, HwIdct* hw) {
  if (!WaitFlag(hw->area, kBatchDone)) {
    RASTER_LOG(kSrc, -1, "Waiting Hardware idct finish time out[%d us]\n", kWaitMicroseconds);
    FallBack(record, hw);
    return;
  }
  if (SwitchAndStart(hw) != 0) FallBack(record, hw);
}

void FreeArea(HwIdct* hw) {
  if (!hw->area) return;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    g_areas.erase(hw->area);
  }
  Corv_Util_CPUComm_Free(hw->area);
  hw->area = nullptr;
}

}  // namespace

extern "C" {

void Corv_JpegDecoder_HWIdctNotify(const uint32_t* args, uint32_t* results) {
  results[0] = 1;
  results[1] = 1;
  if (args[0] < 2) return;
  uint8_t* area = static_cast<uint8_t*>(Corv_Util_CPUComm_Convert2VirtualAddr(args[2], kAreaSize));
  std::lock_guard<std::mutex> lock(g_lock);
  if (!area || !g_areas.count(area)) return;
  if (args[1] == kEventBatchDone) area[kBatchDone] = 1;
  else if (args[1] == kEventSetUpDone) area[kSetupDone] = 1;
  else return;
  g_flag_set.notify_all();
}

void JPEG_SetHWIdctblk(j_decompress_ptr record, int component, const JCOEF* coefficients, JSAMPARRAY rows,
                       JDIMENSION column) {
  HwIdct* hw = record ? Find(record) : nullptr;
  if (!hw || !hw->area) {
    RASTER_LOG(kSrc, -1, "Error parameter\n");
    return;
  }
  if (hw->mode == 0) {
    // After a time-out: this CPU transforms what comes.
    const UINT16* quant = QuantTable(record, component);
    if (coefficients && quant && rows) still_idct_block(coefficients, quant, rows, column);
    return;
  }
  if (!coefficients) {
    NextBatch(record, hw);
    return;
  }
  uint8_t* area = hw->area;
  if (Word(area + kFillCount) >= kEntriesPerHalf) {
    NextBatch(record, hw);
    if (hw->mode == 0) {
      JPEG_SetHWIdctblk(record, component, coefficients, rows, column);
      return;
    }
  }
  const unsigned half = area[kFillHalf] & 1;
  const uint32_t index = Word(area + kFillCount);
  uint8_t* entry = Entry(area, half, index);
  std::memcpy(entry, coefficients, DCTSIZE2 * sizeof(JCOEF));
  entry[kHasRows] = rows ? 1 : 0;
  SetWord(entry + kColumn, column);
  entry[kComponent] = static_cast<uint8_t>(component);
  entry[kQuantTable] = component >= 0 && component < record->num_components
                           ? static_cast<uint8_t>(record->comp_info[component].quant_tbl_no)
                           : 0;
  hw->rows[half][index] = rows;
  SetWord(area + kFillCount, index + 1);
}

int swichbuf_startidct(uint8_t* area) {
  std::unique_lock<std::mutex> lock(g_lock);
  for (auto& r : g_records) {
    if (r.second->area != area) continue;
    HwIdct* hw = r.second.get();
    lock.unlock();
    return SwitchAndStart(hw);
  }
  return 1;
}

int SetHWIdctParameter(j_decompress_ptr record, uint32_t mode) {
  if (!record || mode == 0) return 0;
  HwIdct* hw;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    std::unique_ptr<HwIdct>& slot = g_records[record];
    if (!slot) slot.reset(new HwIdct);
    hw = slot.get();
  }
  hw->mode = mode;
  if (!hw->area) {
    hw->area = static_cast<uint8_t*>(Corv_Util_CPUComm_Malloc(kAreaSize));
    if (!hw->area) {
      RASTER_LOG(kSrc, -1, "Corv_Util_CPUComm_Malloc failed\n");
      hw->mode = 0;
      return 0;
    }
    std::lock_guard<std::mutex> lock(g_lock);
    g_areas.insert(hw->area);
  }
  uint8_t* area = hw->area;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    std::memset(area, 0, kAreaSize);
    area[kGivenHalf] = 1;
    area[kFillHalf] = 0;
    area[kBatchDone] = 1;
    area[kSetupDone] = 0;
    area[kNotMode2] = mode != 2 ? 1 : 0;
  }
  std::memset(hw->rows, 0, sizeof hw->rows);
  uint8_t tables = 0;
  for (int t = 0; t < 4 && t < NUM_QUANT_TBLS && record->quant_tbl_ptrs[t]; t++, tables++)
    for (int i = 0; i < DCTSIZE2; i++)
      area[kTables + 64 * t + i] = static_cast<uint8_t>(record->quant_tbl_ptrs[t]->quantval[i]);
  area[kTableCount] = tables;

  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_notify_installed)
      g_notify_installed = Corv_Util_CPUComm_InstallRoutine(kNotifyRoutine, Corv_JpegDecoder_HWIdctNotify) == 0;
  }
  const uint32_t physical = Corv_Util_CPUComm_Convert2PhyAddr(area);
  if (mode == 2 && !Command(kCommandPrepare, 0, 0, 0)) {
    hw->mode = 0;
    return 0;
  }
  if (physical == 0 || !Command(kCommandSetUp, physical, tables, physical)) {
    if (physical == 0) RASTER_LOG(kSrc, -1, "call slave error\n");
    hw->mode = 0;
    return 0;
  }
  hw->firmware_set_up = true;
  if (!WaitFlag(area, kSetupDone)) {
    RASTER_LOG(kSrc, -1, "Waiting setup finish time out[%d us]\n", kWaitMicroseconds);
    hw->mode = 0;
    return 0;
  }
  still_set_block_function(record, JPEG_SetHWIdctblk);
  return 0;
}

int DeInitHWIdctParameter(j_decompress_ptr record) {
  std::unique_ptr<HwIdct> hw;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_records.find(record);
    if (it == g_records.end()) return 0;
    hw = std::move(it->second);
    g_records.erase(it);
  }
  still_set_block_function(record, nullptr);
  // The second CPU is stopped before its area goes, so that a batch it still runs cannot write
  // into memory given to someone else.
  const bool stop = hw->firmware_set_up;
  const bool stopped = !stop || Command(kCommandStop, 0, 0, 0);
  FreeArea(hw.get());
  return stopped ? 0 : -3;
}

}  // extern "C"
