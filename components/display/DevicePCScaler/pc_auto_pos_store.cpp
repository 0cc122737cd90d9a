// The PC auto-position store (see pc_auto_pos_store.h).
#include "pc_auto_pos_store.h"

#include <string.h>

#include <vector>

#include "hyxrt/hyx_log.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

// Keeps one window per signal and frame rate in a big-endian image that is held in memory and
// saved whole to a file. A signal's number picks its first item; further frame rates hang on it as
// a chain of ExtItems linked by index, where 0 ends the chain. Loading takes an image only after
// its header and links are checked, and saving and lookup rely on that when they follow the links.
// A save changes the image first and then writes the file.
HYX_Logger* Log() {
  static HYX_Logger* s_log = nullptr;
  if (!s_log) s_log = HYX_LogManager::GetLogger("DevicePCScaler");
  return s_log;
}

void StoreBe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void StoreBe32(uint8_t* p, uint32_t v) {
  StoreBe16(p, uint16_t(v >> 16));
  StoreBe16(p + 2, uint16_t(v));
}

// Item fields.
int16_t Next(const uint8_t* item) { return int16_t(plat::LoadBe16(item + 12)); }
uint32_t Rate(const uint8_t* item) { return plat::LoadBe32(item + 8); }
int16_t Value(const uint8_t* item, int i) { return int16_t(plat::LoadBe16(item + 2 * i)); }

const uint32_t kNoMode = 0x20000;
const uint32_t kNoSignal = 0x20001;

}  // namespace

TPCAutoPosStore::TPCAutoPosStore(const std::string& path) : m_path(plat::Path(path)) { memset(m_image, 0, kSize); }

// Reads the whole table without a length check, so the caller must have made sure of kSize bytes.
bool TPCAutoPosStore::Consistent(const uint8_t* image) {
  if (plat::LoadBe32(image) != kPCChannel) return false;
  const uint16_t count = plat::LoadBe16(image + 4);
  if (count >= kExtItems) return false;
  // Every link names a taken ExtItem, and every ExtItem is reached at most once: the chains end.
  std::vector<bool> reached(kExtItems, false);
  for (uint32_t i = 0; i < kSignalItems + kExtItems; i++) {
    const uint8_t* item = image + 8 + 16 * i;
    const int16_t next = Next(item);
    if (next == 0) continue;
    // A link of 0x8000 or more reads as negative and is refused along with those past the taken
    // count.
    if (next < 0 || uint16_t(next) > count) return false;
    if (i == kSignalItems) return false;  // ExtItem 0 is never part of a chain
    // Two chains may not share an ExtItem, or a save for one signal would change the window of
    // another.
    if (reached[uint16_t(next)]) return false;
    reached[uint16_t(next)] = true;
  }
  // A link back into its own chain would give every ExtItem of the loop one predecessor: walk.
  for (uint32_t s = 0; s < kSignalItems; s++) {
    const uint8_t* item = image + 8 + 16 * s;
    for (uint32_t steps = 0; Next(item) > 0; steps++) {
      if (steps >= kExtItems) return false;
      item = image + 8 + 16 * kSignalItems + 16 * uint16_t(Next(item));
    }
  }
  return true;
}

uint8_t TPCAutoPosStore::ReadAutoPosWin() {
  // A file that can't be read leaves an empty store, not the previous content.
  memset(m_image, 0, kSize);
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(m_path, bytes, 1u << 20)) return 0;
  return Load(bytes.data(), bytes.size());
}

uint8_t TPCAutoPosStore::Load(const uint8_t* data, size_t size) {
  memset(m_image, 0, kSize);
  // Longer input is accepted; the bytes after kSize are ignored.
  if (size < kSize) {
    HYX_LOG(Log(), HYX_LOG_SEVERE, "%s: %u bytes, the store needs %u; not used", m_path.c_str(), unsigned(size),
            unsigned(kSize));
    return 0;
  }
  if (!Consistent(data)) {
    HYX_LOG(Log(), HYX_LOG_SEVERE, "%s: not a PC store or its chains are broken; not used", m_path.c_str());
    return 0;
  }
  memcpy(m_image, data, kSize);
  return 1;
}

uint8_t TPCAutoPosStore::WriteAutoPosWin() {
  if (!plat::WriteFileAtomic(m_path, m_image, kSize, 0644)) {
    HYX_LOG(Log(), HYX_LOG_SEVERE, "%s could not be written; the old file stays", m_path.c_str());
    return 0;
  }
  return 1;
}

uint8_t TPCAutoPosStore::SaveAutoPosWin(const TWindow* window, uint32_t signal, uint32_t frameRate, uint32_t channel) {
  if (!window) return 0;
  int placedSignal = -1, placedExt = -1;
  // A signal outside the table changes no item, but the header and the file are still written.
  if (signal >= kNoMode && signal - kNoMode < kSignalItems) {
    uint8_t* item = Item(signal - kNoMode);
    // The chain ends (consistent image); the bound keeps a walk finite all the same.
    for (uint32_t steps = 0; Next(item) > 0 && Rate(item) != frameRate && Rate(item) != 0 && steps < kExtItems;
         steps++)
      item = Ext(uint16_t(Next(item)));
    uint8_t* target = item;
    // The walk stops at the item of this rate, at a free one (rate 0) or at the chain's end. The
    // first two are overwritten in place; only the last needs a new ExtItem.
    if (Rate(item) != frameRate && Rate(item) != 0) {
      const uint16_t count = plat::LoadBe16(m_image + 4);
      // Indexes start at 1, so the last usable one is kExtItems - 1. The refusal comes before the
      // image is touched.
      if (count + 1u >= kExtItems) {
        HYX_LOG(Log(), HYX_LOG_SEVERE, "PC store full: no window saved for 0x%x at 0x%x", unsigned(signal),
                unsigned(frameRate));
        return 0;
      }
      StoreBe16(m_image + 4, uint16_t(count + 1));
      // Here item is the chain's tail. With 2 ExtItems taken, the count becomes 3, the tail links
      // to 3 and ExtItem 3 becomes the new end.
      StoreBe16(item + 12, uint16_t(count + 1));
      target = Ext(count + 1u);
      StoreBe16(target + 12, 0);
      placedExt = count + 1;
    } else if (item == Item(signal - kNoMode)) {
      placedSignal = int(signal - kNoMode);
    } else {
      placedExt = int((item - Ext(0)) / 16);
    }
    StoreBe16(target + 0, uint16_t(window->wHStart));
    StoreBe16(target + 2, uint16_t(window->wHEnd));
    StoreBe16(target + 4, uint16_t(window->wVStart));
    StoreBe16(target + 6, uint16_t(window->wVEnd));
    StoreBe32(target + 8, frameRate);
    HYX_LOG(Log(), HYX_LOG_INFO, "pWin->wHStart = %d, pWin->wHEnd = %d, pWin->wVStart = %d, pWin->wVEnd = %d",
            window->wHStart, window->wHEnd, window->wVStart, window->wVEnd);
  }
  // Load takes the file back only if this channel equals kPCChannel.
  StoreBe32(m_image, channel);
  // After a failed write the new window stays in memory, so lookups still find it until the next
  // load.
  if (!WriteAutoPosWin()) return 0;
  if (placedSignal >= 0)
    HYX_LOG(Log(), HYX_LOG_INFO, "dwCurSignal (0x%x) CurFrameRate (0x%x) has been saved to SignalItem pos: %d ",
            unsigned(signal), unsigned(frameRate), placedSignal);
  else if (placedExt >= 0)
    HYX_LOG(Log(), HYX_LOG_INFO, "dwCurSignal (0x%x) CurFrameRate (0x%x) has been saved to ExtItem pos: %d ",
            unsigned(signal), unsigned(frameRate), placedExt);
  return 1;
}

uint8_t TPCAutoPosStore::GetAutoPosCustomTiming(TCustomTiming* record, uint32_t signal, uint32_t frameRate) const {
  if (!record || signal == kNoMode || signal == kNoSignal) return 0;
  if (signal < kNoMode || signal - kNoMode >= kSignalItems) return 0;
  const uint8_t* item = Item(signal - kNoMode);
  for (uint32_t steps = 0; Rate(item) != frameRate && Next(item) > 0 && steps < kExtItems; steps++)
    item = Ext(uint16_t(Next(item)));
  // A rate of 0 can match an empty item; its all-zero window then fails the start and end check
  // below.
  if (Rate(item) != frameRate) return 0;
  const int16_t hStart = Value(item, 0), hEnd = Value(item, 1), vStart = Value(item, 2), vEnd = Value(item, 3);
  if (hStart >= hEnd || vStart >= vEnd) return 0;
  memset(record, 0, sizeof *record);
  record->wHSToHDE = uint16_t(hStart);
  // Both ends belong to the window, hence the + 1: 10 to 649 gives 640 pixels.
  record->wHActive = uint16_t(hEnd - hStart + 1);
  record->wVSToVDE = uint16_t(vStart);
  record->wVActive = uint16_t(vEnd - vStart + 1);
  record->ucHResPercentage = 100;
  record->ucVResPercentage = 100;
  return 1;
}
