// Fuzz target of the satellite parsers and the file loader: the first byte picks a PAT, a NIT (BS
// or CS, twice into one store, in scan and update mode), an SDT (twice into one store), or a file
// image of the BS or CS list. Every parse must stay inside its input and its store's limits.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "aribsat_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Corv_Arib_Satellite_Init() == 0;
  if (!ready || size < 1) return 0;
  const uint8_t kind = data[0] % 4;
  const bool cs = (data[0] >> 2) & 1;
  data++;
  size--;
  const uint32_t n = static_cast<uint32_t>(size);
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  switch (kind) {
    case 0:
      Arib_Sat_PatInit();
      Arib_Sat_PatParse(data, n);
      if (gAribSatPat.count < 0 || gAribSatPat.count > SAT_PAT_MAX) __builtin_trap();
      break;
    case 1:
      Arib_Sat_NitInit();
      nit_version = static_cast<int16_t>(0xFFFF);
      Arib_Sat_NitParse(cs ? ARIB_SAT_CS : ARIB_SAT_BS, 0, data, n);
      Arib_Sat_NitParse(cs ? ARIB_SAT_CS : ARIB_SAT_BS, 1, data, n);
      if (gAribSatNit.ts_count < 0 || gAribSatNit.ts_count > SAT_NIT_MAX_TS || gAribSatNit.networknamelen > ARIB_SAT_NAME)
        __builtin_trap();
      for (int32_t i = 0; i < gAribSatNit.ts_count; i++)
        if (gAribSatNit.ts[i].service_count < 0 || gAribSatNit.ts[i].service_count > SAT_NIT_MAX_SERVICES) __builtin_trap();
      break;
    case 2:
      Arib_Sat_SdtInit();
      Arib_Sat_SdtParse(0, data, n);
      Arib_Sat_SdtParse(1, data, n);
      if (gAribSatSDTServiceEntry < 0 || gAribSatSDTServiceEntry > SAT_SDT_MAX) __builtin_trap();
      for (int32_t i = 0; i < gAribSatSDTServiceEntry; i++)
        if (gAribSatSDT[i].servicenamelen > ARIB_SAT_NAME || gAribSatSDT[i].providernamelen > ARIB_SAT_NAME) __builtin_trap();
      break;
    default: {
      const uint32_t type = cs ? ARIB_SAT_CS : ARIB_SAT_BS;
      Arib_Sat_ScanCreateInit(Sat_LiveTable(type));
      Sat_LoadImage(type, data, size);
      // Every record read is a whole one, in the table and counted.
      if (k_hash_table_size(Sat_LiveTable(type)) > (size >= 4 ? (size - 4) / 80 : 0)) __builtin_trap();
      AribSatServiceSummary out[16];
      uint32_t count = 16;
      Corv_Arib_Sat_GetServices(type, out, &count);
      if (count > 16) __builtin_trap();
      break;
    }
  }
  return 0;
}
