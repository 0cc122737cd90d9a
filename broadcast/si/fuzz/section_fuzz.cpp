// Fuzz target: whatever a section filter delivers, the SI library reads only inside it. The input
// is cut into reads of a whole-section filter (checked, then stored as the chosen table type and
// read back) and into blocks of a cycle-mode filter (rebuilt; every section handed on must lie
// inside the rebuild buffer, carry its own length and an intact CRC). A section at the start of
// the input also goes through the EIT event index and the renumbering of sections read from flash.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "si_eit.h"

extern "C" {
// The A/V core is not part of this target.
int Corv_PCR_GetSWSTC(uint64_t* clock) {
  *clock = 0;
  return 0;
}
int Corv_Streamhub_StartPCR(int, int) { return 0; }
}

namespace {

SiCycleData* Entry() {
  static SiCycleData* entry = [] {
    Si_Arib_TableStoreInit();
    Si_Arib_EitInit();
    Corv_Si_Arib_SetAribDigitalType(0);
    auto* e = new SiCycleData;
    e->filterid = 1;
    e->align = static_cast<int32_t>((16 - reinterpret_cast<uintptr_t>(e->area) % 16) % 16);
    return e;
  }();
  return entry;
}

void CheckSection(const uint8_t* section, uint32_t size, void* context) {
  auto* e = static_cast<SiCycleData*>(context);
  const uint8_t* begin = e->area + e->align;
  if (section < begin || section + size > begin + SI_CYCLE_DATA) std::abort();
  if (size != Si_Arib_TableGetSectLen(section) + 3 || Si_Arib_CheckCRC(section, size) != 0) std::abort();
}

const int kTypes[] = {SI_PAT, SI_NIT, SI_TOT, SI_CDT, SI_LDT, SI_SDTT, SI_EIT_SCH};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  SiCycleData* e = Entry();
  const uint8_t tid = data[0];
  const int type = kTypes[data[1] % (sizeof kTypes / sizeof kTypes[0])];
  const uint32_t block = 1 + data[2] * 64u;
  data += 3;
  size -= 3;

  // Whole-section reads: a filter of the chosen type matching the first byte.
  SiFilterType[0] = type;
  SiFilterPID[0] = 0x10;
  SecFilterPattern pattern = {};
  pattern.pattern[0] = tid;
  pattern.equalmask[0] = 0xFF;
  pattern.dontcare = 19;
  for (size_t at = 0; at < size;) {
    const uint32_t length = static_cast<uint32_t>(std::min<size_t>(size - at, block));
    if (uint32_t checked = Si_Arib_TableCheckSection(0, data + at, length, pattern)) {
      if (checked > length) std::abort();
      Si_Arib_TableRealHandle(0, SI_MSG_SECTION, 0, 0, data + at, checked);
    }
    at += length;
  }
  uint8_t out[SI_SECTION_MAX];
  for (int n = 0; n < 256; n++) {
    uint32_t got = 0;
    if (Corv_Si_Arib_GetSectionData(0, type, n, out, sizeof out, &got) == SI_OK &&
        (got > sizeof out || got != Si_Arib_TableGetSectLen(out) + 3))
      std::abort();
  }

  // The EIT event index (taken out again before the copy goes) and the renumbering store.
  const uint32_t whole = size >= 3 ? Si_Arib_TableGetSectLen(data) + 3 : 0;
  if (whole && whole <= size) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[whole]);
    std::memcpy(copy.get(), data, whole);
    Si_Arib_EitSimpleParse(copy.get(), 0);
    Si_Arib_EitSimpleParse(copy.get(), 1);
    Si_Arib_TableSaveEITSecFromFlash(block % 2 ? SI_EIT_SCH : SI_EIT_SCH_EXT, copy.get(), whole, 0, tid, 0x50 | (block & 0x19));
    if (Si_Arib_TableGetSectLen(copy.get()) + 3 != whole) std::abort();
  }

  // Cycle-mode blocks.
  Si_Arib_TableCycleReset(e);
  for (size_t at = 0; at < size;) {
    const uint32_t length = static_cast<uint32_t>(std::min<size_t>(size - at, block));
    Si_Arib_TableCycleRebuild(e, tid, 1, data + at, length, CheckSection, e);
    if (e->left < e->align || e->left - e->align > SI_CYCLE_DATA) std::abort();
    at += length;
  }
  return 0;
}
