// The board's flash memories on the kernel's memory-technology-device (MTD) interface.
//
// Each flash is /dev/mtdN (major 90, minor 2N), backed by a file on the PC, with the host kernel's
// MTD controls (<mtd/mtd-user.h>): MEMGETINFO gives the geometry (type, flags, size, erase size,
// write size, OOB size) and MEMERASE sets a range of whole erase blocks to 0xFF. read and write
// move bytes at the file position (pread and pwrite at an offset). As on the chips, programming only
// clears bits: a write over bytes that were not erased leaves old & new. Reads or writes past the
// end, and erase ranges that are not whole blocks inside the device, are refused (-EINVAL); a
// write that starts inside and runs past the end writes what fits.
//
// The devices are the process's own (like every driver on the PC); their backing files are what
// every process of the board shares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct FlashGeometry {
  uint32_t size = 0;
  uint32_t erase_size = 0;
  uint32_t write_size = 1;
  uint32_t oob_size = 0;  // non-zero: a NAND flash
};

struct FlashStats {
  uint64_t erases = 0;                // erase blocks erased
  std::vector<uint32_t> write_sizes;  // bytes of each write, in order
};

// Adds /dev/mtd<index> over `backing` (created erased when missing; an existing file of the
// device's size keeps its content). False, with the reason in `error`, for a bad geometry, an index
// in use or a backing file that cannot be made.
bool AddFlash(unsigned index, const std::string& backing, const FlashGeometry& geometry, std::string* error);
// The same device at another node path of the set (the SPI NOR flash at /tmp/spi): `index` still
// names it for RemoveFlash, FlashStatsOf and SetFlashFault, and gives its minor (2 * index).
bool AddFlash(unsigned index, const std::string& node, const std::string& backing, const FlashGeometry& geometry,
              std::string* error);
void RemoveFlash(unsigned index);
FlashStats FlashStatsOf(unsigned index);

// Injected faults, counted from the call that sets them: the n-th erase call (MEMERASE) or write
// call after it fails with EIO, changing nothing; or the n-th write reports every byte written and
// programs none (a chip that lost its programming). 0: no fault. Setting them again restarts the
// counts; RemoveFlash drops them.
struct FlashFault {
  uint32_t fail_erase_at = 0;
  uint32_t fail_write_at = 0;
  uint32_t drop_write_at = 0;
};
void SetFlashFault(unsigned index, const FlashFault& fault);

// The board's flashes in the private run folder (flash/mtdN.bin there, platform/paths.h RunDir): mtd0 a 512 KiB NOR boot flash,
// mtd1 a 4 MiB NOR flash (64 KiB erase blocks both), mtd2 an 8 MiB NAND flash (2 KiB pages with
// 64 bytes of OOB, 128 KiB blocks), mtd4 the 10 MiB (0xA00000) NOR partition of the programme
// guide's EIT store (64 KiB erase blocks), and the microcontroller's 512 KiB SPI NOR flash (4 KiB
// sectors) at /tmp/spi as device kBoardSpiFlash (flash/spi.bin). Calling it again does nothing.
// False with `error` on failure.
constexpr unsigned kBoardSpiFlash = 5;
bool AttachBoardFlash(std::string* error);

}  // namespace sim
