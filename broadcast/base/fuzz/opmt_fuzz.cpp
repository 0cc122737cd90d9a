// Fuzz target of the other-PMT handler: a section the other-PMT filter caught (the first byte's
// bit 0 also makes its analysis the current PMT, so the comparison of the two meets equal lists;
// the PSI target's seeds fit: its PMT seed has bit 0 set, its other-PMT seed not)
// goes into the monitor's slot and is analysed as the base library does on its message. The
// filter hands on whole sections only, so the input is cut to its section_length. Whatever the
// section holds, the slot is free again afterwards for the next section.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base_internal.h"

// The SI library's section path into the monitor's slot (its table thread calls it).
void Corv_Si_Arib_OpmtHandle(int index, const uint8_t* section, uint32_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const bool current = data[0] & 1;
  const uint8_t* section = data + 1;
  size_t n = size - 1;
  const size_t declared = 3 + (((section[1] & 0x0F) << 8) | section[2]);
  if (declared > n) return 0;  // a filter delivers nothing shorter than its section_length
  n = declared;
  // A copy of its own size, so a read past the section is seen.
  const std::vector<uint8_t> caught(section, section + n);

  AribPmtContent content = {};
  if (current) {
    BasePmtParse info;
    Base_ParsePmt(caught.data(), static_cast<uint32_t>(n), false, &content, nullptr, &info);
  }
  gSiAribPmtContent = content;

  Corv_Si_Arib_OpmtInit();
  Corv_Si_Arib_OpmtHandle(0, caught.data(), static_cast<uint32_t>(n));
  _si_Arib_OpmtUpdate();
  uint8_t* held = nullptr;
  int slot = 0;
  if (Corv_Si_Arib_OpmtGetData(&held, &slot) != 0) __builtin_trap();  // the slot is free again
  return 0;
}
