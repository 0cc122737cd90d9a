// LDT handling: the filter of the linked description table, whose sections stay in the SI
// library's store, and the lookup that copies the descriptors of one description on request (for
// the EPG engine, on its own thread with its own buffer).
#include <cstring>

#include "base_internal.h"

namespace {

const char kBaseSource[] = "src/corv_base_sec_ldt";

}  // namespace

// Finds description `description_id` in one LDT section: its descriptors' place, or false.
bool Base_LdtFindDescription(const uint8_t* b, uint32_t size, uint16_t description_id, plat::ByteReader* out) {
  const uint32_t length = Base_SectionLength(b, size);
  if (length + 3 > size || length < 15) return false;
  plat::ByteReader r(b, length + 3 - 4);  // without the CRC
  r.Seek(12);
  while (r.remaining() >= 5) {
    const uint16_t id = r.U16();
    const uint32_t word = r.U24();
    plat::ByteReader descriptors = r.Sub(word & 0x0FFF);
    if (!r.ok()) {
      Base_LogOverflow();
      return false;
    }
    if (id == description_id) {
      *out = descriptors;
      return true;
    }
  }
  return false;
}

extern "C" {

int _si_Arib_LdtStart(void) {
  const int32_t phy = Base_Sel().GetPhysicalChan();
  if (phy < 0) {
    BASE_LOG(2, "LDT start chan fail=%d\n", phy);
    return 0;
  }
  BaseFilter f;
  std::memset(&f, 0, sizeof f);
  f.desc = SiFilterSpec{0x0025, 15, 0, 0, 0, 0};
  f.pattern.pattern[0] = 0xC7;
  f.pattern.equalmask[0] = 0xFF;
  f.pattern.pattern[1] = 0x80;
  f.pattern.equalmask[1] = 0x80;
  f.pattern.pattern[5] = 0x01;
  f.pattern.equalmask[5] = 0x01;
  f.pattern.dontcare = 8;
  if (Base_StartFilter(phy, SI_LDT, f) != SI_OK) {
    BASE_LOG(2, "SI_LDT start error\n");
    return 1;
  }
  return 0;
}

int _si_Arib_LdtStop(void) {
  if (Corv_Si_Arib_StopSecFilter(SI_LDT) != SI_OK) {
    BASE_LOG(2, "LDT Stop Filtering Fault\n");
    return 1;
  }
  return 0;
}

int Si_Arib_NotifyLdtUpdate(int, int orig_service_id) {
  BASE_LOG(4, "LDT CALLBACK comes\n");
  BASE_LOG(4, "orig_service_id is 0x%x\n", orig_service_id);
  return 0;
}

int _si_Arib_LdtAnalyze(uint16_t orig_service_id, uint16_t description_id, uint8_t* buffer, uint32_t capacity,
                        uint32_t* length) {
  if (!buffer || !length) {
    BASE_LOG(2, "Input error\n");
    return 1;
  }
  *length = 0;
  const int32_t phy = Base_Sel().GetPhysicalChan();
  uint8_t section[SI_SECTION_MAX];
  for (int n = 0; n <= 0xFF; n++) {
    std::memset(section, 0, sizeof section);
    uint32_t size = 0;
    if (Corv_Si_Arib_GetLdtData(phy, SI_LDT, n, orig_service_id, section, sizeof section, &size) != SI_OK) {
      BASE_LOG(4, "Can not get LDT data, secno = %ld orig_service_id=0x%x\n", static_cast<long>(n), orig_service_id);
      return 0;
    }
    if (section[0] != 0xC7) {
      BASE_LOG(2, "LDT data table id error\n");
      continue;
    }
    if (Base_SectionLength(section, size) < 15) {
      BASE_LOG(2, "LDT data len error\n");
      continue;
    }
    if (((section[3] << 8) | section[4]) != orig_service_id) {
      BASE_LOG(2, "LDT data service id error\n");
      continue;
    }
    plat::ByteReader descriptors;
    if (Base_LdtFindDescription(section, size, description_id, &descriptors)) {
      if (descriptors.size() > capacity) {
        // The caller's buffer cannot take the description: nothing is delivered (not an earlier
        // section's version of it either).
        BASE_LOG(2, "buffer overflow\n");
        *length = 0;
      } else {
        std::memcpy(buffer, descriptors.data(), descriptors.size());
        *length = static_cast<uint32_t>(descriptors.size());
      }
    }
    if (section[6] == section[7]) return 0;
  }
  return 0;
}

}  // extern "C"
