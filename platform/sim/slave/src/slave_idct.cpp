// The firmware's inverse DCT for the JPEG decoder ("Streamhub_StartJPEGIdct"): the main CPU hands
// over a block area (set-up), then batches of entries in it; the firmware transforms each entry's
// coefficients with the entry's quantisation table and writes the 8x8 samples into its result
// field, then calls the main CPU's "Corv_JpegDecoder_HWIdctNotify" (event 17 after a set-up, 16
// after a batch). The area's layout is the main CPU's (libs/raster hw_idct.cpp).
#include <cstring>

#include "sim/physmem.h"
#include "slave_internal.h"
#include "stillcodec.h"

namespace sim {

namespace {

constexpr uint32_t kAreaSize = 0xE120;
constexpr uint32_t kEntrySize = 224, kMaxEntries = 128;
constexpr uint32_t kTableCount = 256, kResultOffset = 128, kResults = 129, kQuantTable = 221;

uint32_t Arg(const uint32_t* args, uint32_t i) { return i <= args[0] ? args[i] : 0; }

}  // namespace

IdctFirmware::IdctFirmware(Notify notify) : notify_(std::move(notify)) {}

void IdctFirmware::Run(const uint32_t* args, uint32_t* results) {
  results[0] = 1;
  results[1] = 0;
  const uint32_t command = Arg(args, 1);
  switch (command) {
    case 4: {  // set-up: area, tables, the area's name for the notify routine
      uint8_t* area = static_cast<uint8_t*>(PhysToVirt(Arg(args, 2), kAreaSize));
      if (!area) return;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        area_ = Arg(args, 2);
        name_ = Arg(args, 4);
      }
      results[1] = 1;
      Tell(17);
      return;
    }
    case 5:
      results[1] = 1;
      return;
    case 1:
    case 2: {
      uint32_t area_phys;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        area_phys = area_;
      }
      const uint32_t count = Arg(args, 3);
      uint8_t* area = area_phys ? static_cast<uint8_t*>(PhysToVirt(area_phys, kAreaSize)) : nullptr;
      uint8_t* entries = count && count <= kMaxEntries
                             ? static_cast<uint8_t*>(PhysToVirt(Arg(args, 2), count * kEntrySize))
                             : nullptr;
      if (!area || !entries) return;
      const uint32_t tables = area[kTableCount] > 4 ? 4 : area[kTableCount];
      for (uint32_t i = 0; i < count; i++) {
        uint8_t* entry = entries + i * kEntrySize;
        UINT16 quant[DCTSIZE2] = {};
        const uint32_t table = entry[kQuantTable];
        if (table < tables)
          for (int k = 0; k < DCTSIZE2; k++) quant[k] = area[64 * table + k];
        JCOEF coefficients[DCTSIZE2];
        std::memcpy(coefficients, entry, sizeof coefficients);
        JSAMPROW rows[DCTSIZE];
        for (int r = 0; r < DCTSIZE; r++) rows[r] = entry + kResults + DCTSIZE * r;
        entry[kResultOffset] = 0;
        still_idct_block(coefficients, quant, rows, 0);
      }
      results[1] = 1;
      Tell(16);
      return;
    }
    case 6: {
      std::lock_guard<std::mutex> lock(mutex_);
      area_ = name_ = 0;
      results[1] = 1;
      return;
    }
    default:
      return;
  }
}

void IdctFirmware::Tell(uint32_t event) {
  uint32_t name;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    name = name_;
  }
  const uint32_t args[3] = {2, event, name};
  uint32_t results[11] = {};
  notify_(args, results);
}

}  // namespace sim
