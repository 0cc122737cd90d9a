// Actual and other SDT sections of a satellite network into gAribSatSDT, one entry per service.
#include <cstring>

#include "aribsat_internal.h"
#include "platform/bytes.h"

namespace {
[[maybe_unused]] const char kSatSource[] = "corv_aribsatsdt.cpp";

// The service descriptor's body into an entry: type, provider name and service name, each name cut
// to 20 bytes; the service name is found after the whole provider name.
int ServiceParse(AribSatSdtEntry* entry, const uint8_t* body, uint32_t length) {
  if (length < 3) {
    SAT_LOG(3, "too short len=%d\n", static_cast<int>(length));
    return SAT_SDT_SHORT_DESCRIPTOR;
  }
  plat::ByteReader r(body, length);
  entry->servicetype = r.U8();
  const uint8_t provider = r.U8();
  const uint8_t* p = r.Bytes(provider);
  if (!p) return 0;
  entry->providernamelen = provider < ARIB_SAT_NAME ? provider : ARIB_SAT_NAME;
  std::memcpy(entry->providername, p, entry->providernamelen);
  const uint8_t name = r.U8();
  const uint8_t* s = r.Bytes(name);
  if (!s) return 0;
  entry->servicenamelen = name < ARIB_SAT_NAME ? name : ARIB_SAT_NAME;
  std::memcpy(entry->servicename, s, entry->servicenamelen);
  return 0;
}

}  // namespace

AribSatSdtEntry gAribSatSDT[SAT_SDT_MAX];
int32_t gAribSatSDTServiceEntry = 0;

void Arib_Sat_SdtInit(void) { gAribSatSDTServiceEntry = 0; }

void Arib_Sat_SdtEntryInit(AribSatSdtEntry* entry) {
  if (entry) std::memset(entry, 0, sizeof *entry);
}

int Arib_Sat_SdtParse(uint32_t, const uint8_t* section, uint32_t size) {
  if (!section || size < 11) {
    SAT_LOG(2, "too short len=%d\n", static_cast<int>(size));
    return SAT_SDT_SHORT;
  }
  const uint8_t table_id = section[0];
  const uint32_t length = ((section[1] & 0x0F) << 8) | section[2];
  const uint16_t tsid = plat::LoadBe16(section + 3);
  const uint16_t onid = plat::LoadBe16(section + 8);
  if (table_id != 0x42 && table_id != 0x46) {
    SAT_LOG(2, "bad tableid=0x%x\n", table_id);
    return SAT_SDT_BAD_TABLE;
  }
  if (length < 20) {
    SAT_LOG(2, "too short len=%d\n", static_cast<int>(length));
    return SAT_SDT_SHORT;
  }
  // Services run from byte 11 up to the CRC, or to the end of the bytes handed over.
  const uint32_t end = length + 3 - 4;
  plat::ByteReader r(section, size < end ? size : end);
  r.Seek(11);
  while (r.remaining() >= 5) {
    if (gAribSatSDTServiceEntry >= SAT_SDT_MAX) {
      SAT_LOG(2, "short of sdt entry!\n");
      return 0;
    }
    AribSatSdtEntry& entry = gAribSatSDT[gAribSatSDTServiceEntry];
    Arib_Sat_SdtEntryInit(&entry);
    entry.orignetid = onid;
    entry.tsid = tsid;
    entry.serviceid = r.U16();
    r.U8();
    const uint16_t loop = r.U16() & 0x0FFF;
    plat::ByteReader descriptors = r.Sub(loop < r.remaining() ? loop : r.remaining());
    while (descriptors.remaining() >= 2) {
      const uint8_t tag = descriptors.U8();
      const uint8_t n = descriptors.U8();
      const uint8_t* body = descriptors.Bytes(n);
      if (!body) break;
      if (tag == 0x48) ServiceParse(&entry, body, n);
    }
    gAribSatSDTServiceEntry++;
  }
  return 0;
}
