// The PC input's auto-position store: for each PC signal and frame rate, the active window an
// automatic position adjustment found. The store is a fixed image, and the file "/etc/arib/PCInfo"
// (under the settings root) holds the same bytes, big-endian:
//
//   offset  size       field
//   0       4          channel code when written; a file is taken only with 0x00010003 (PC input)
//   4       2          ExtItem count: index of the last ExtItem taken, 0 when none
//   6       2          0
//   8       512 x 16   SignalItem[n]: signal code 0x20000 + n
//   8200    1024 x 16  ExtItem[1..1023]: further frame rates of a signal (ExtItem[0] is not used)
//
// An item: HStart, HEnd, VStart, VEnd (s16: first and last active pixel and line), frame-rate
// code (u32, 0 in a SignalItem: free), next ExtItem of the same signal (s16, 0 ends the chain), 0
// (u16). The items of a signal form a chain from its SignalItem, one frame rate each.
//
// A file is taken only whole and consistent: at least the image's size (a longer one is read as
// its first 24,584 bytes), the PC header, an ExtItem count and links within 1..1023 that point at
// taken ExtItems, and chains that end. Anything else leaves the store empty. A save that needs a
// 1,024th ExtItem is refused. The file is replaced atomically (written beside it, flushed and
// renamed); when that fails the save reports 0 and the old file stays, the change kept in memory.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "hyx_window.h"

class TPCAutoPosStore {
 public:
  static constexpr uint32_t kSize = 24584;
  static constexpr uint32_t kSignalItems = 512;
  static constexpr uint32_t kExtItems = 1024;  // index 0 unused
  static constexpr uint32_t kPCChannel = 0x00010003;

  // `path` as the system names it is resolved under the settings root.
  explicit TPCAutoPosStore(const std::string& path = "/etc/arib/PCInfo");

  // Clears the image and reads the file into it: 1 when a valid file was read, else 0 (empty).
  uint8_t ReadAutoPosWin();
  // Takes a file's bytes as ReadAutoPosWin does: 1 when taken, else 0 and the store empty.
  uint8_t Load(const uint8_t* data, size_t size);
  // Writes the whole image: 1 when the file was replaced, else 0.
  uint8_t WriteAutoPosWin();
  // Stores the window for (signal, frameRate) with the header `channel`, then writes the file: 1
  // saved, 0 for a null window, a full ExtItem table or a failed write.
  uint8_t SaveAutoPosWin(const TWindow* window, uint32_t signal, uint32_t frameRate, uint32_t channel);
  // 1 and the record filled when a usable window is stored for the pair, else 0.
  uint8_t GetAutoPosCustomTiming(TCustomTiming* record, uint32_t signal, uint32_t frameRate) const;

  const uint8_t* Image() const { return m_image; }
  const std::string& Path() const { return m_path; }

  // The checks a file passes before it is taken.
  static bool Consistent(const uint8_t* image);

 private:
  uint8_t* Item(uint32_t signalIndex) { return m_image + 8 + 16 * signalIndex; }
  uint8_t* Ext(uint32_t index) { return m_image + 8 + 16 * kSignalItems + 16 * index; }
  const uint8_t* Item(uint32_t signalIndex) const { return m_image + 8 + 16 * signalIndex; }
  const uint8_t* Ext(uint32_t index) const { return m_image + 8 + 16 * kSignalItems + 16 * index; }

  std::string m_path;
  uint8_t m_image[kSize];
};
