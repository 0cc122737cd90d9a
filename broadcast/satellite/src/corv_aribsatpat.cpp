// The PAT of a satellite transport stream into gAribSatPat.
#include <cstring>

#include "aribsat_internal.h"
#include "platform/bytes.h"

namespace {
// Parses a PAT section into the shared gAribSatPat: the TS id, the NIT's PID and the list of
// programs. Arib_Sat_PatParse replaces the previous list, so the store reflects one section at a
// time. Sections that are too short are refused before the store is touched.
[[maybe_unused]] const char kSatSource[] = "corv_aribsatpat.cpp";
}

AribSatPat gAribSatPat;

void Arib_Sat_PatInit(void) {
  gAribSatPat.valid = 0;
  gAribSatPat.tsid = 0;
  gAribSatPat.version = 0;
  // 0x1FFF is the null-packet PID, used here for no NIT entry.
  gAribSatPat.nit_pid = 0x1FFF;
  gAribSatPat.count = 0;
}

int Arib_Sat_PatParse(const uint8_t* section, uint32_t size) {
  if (!section || size < 8) {
    SAT_LOG(2, "satellite pat too short,len=%d\n", static_cast<int>(size));
    return SAT_PAT_SHORT;
  }
  const uint32_t length = ((section[1] & 0x0F) << 8) | section[2];
  if (length < 10) {
    SAT_LOG(2, "satellite pat too short,len=%d\n", static_cast<int>(length));
    return SAT_PAT_SHORT;
  }
  gAribSatPat.tsid = plat::LoadBe16(section + 3);
  gAribSatPat.version = (section[5] >> 1) & 0x1F;
  // Five header bytes and four CRC bytes make the 9: length 17 leaves two four-byte entries.
  uint32_t entries = static_cast<uint16_t>(length - 9) / 4;
  if (entries >= 256) {
    SAT_LOG(2, "too large looptime=%d\n", static_cast<int>(entries));
    entries = SAT_PAT_MAX;
  }
  gAribSatPat.nit_pid = 0x1FFF;
  gAribSatPat.count = 0;
  // The loop ends where the section or the bytes handed over end, whichever comes first.
  plat::ByteReader r(section, size < length + 3 ? size : length + 3);
  r.Seek(8);
  for (uint32_t i = 0; i < entries; i++) {
    const uint16_t program = r.U16();
    const uint16_t pid = r.U16() & 0x1FFF;
    // Checked after both reads, so a half entry is dropped.
    if (!r.ok()) break;
    // Program 0 points to the NIT and is not counted as a service.
    if (program == 0) {
      gAribSatPat.nit_pid = pid;
      SAT_LOG(4, "NitPID in PAT=0x%x\n", pid);
    } else if (gAribSatPat.count < SAT_PAT_MAX) {
      gAribSatPat.programs[gAribSatPat.count].program_number = program;
      gAribSatPat.programs[gAribSatPat.count].pid = pid;
      gAribSatPat.count++;
    }
  }
  gAribSatPat.valid = 1;
  return 0;
}
