// Fuzz target of the base library's readers of outside data: the PAT and PMT walks (the PMT with
// every descriptor the module keeps, and the other-program form), the queries over the component
// list a PMT leaves, and the stored service record. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t kind = data[0] % 4;
  data++;
  size--;
  const uint32_t n = static_cast<uint32_t>(size);
  switch (kind) {
    case 0: {
      AribPatListData pat = {};
      if (Base_ParsePat(data, n, &pat) && pat.fnum > ARIB_PAT_MAX_PROGRAMS) __builtin_trap();
      break;
    }
    case 1: {
      AribPmtContent content = {};
      AribPmtEwsInfo ews = {};
      BasePmtParse info;
      Base_ParsePmt(data, n, true, &content, &ews, &info);
      if (content.fContentNum > ARIB_PMT_MAX_COMPONENTS || ews.area_code_num > ARIB_EWS_MAX_AREAS) __builtin_trap();
      for (int i = 0; i < content.fContentNum; i++)
        if (content.components[i].fAddLength > ARIB_PMT_ADD_INFO) __builtin_trap();
      // The queries over what the analysis leaves.
      gSiAribPmtContent = content;
      AribPmtComponent entries[ARIB_PMT_MAX_COMPONENTS];
      uint32_t count = ARIB_PMT_MAX_COMPONENTS;
      _si_Arib_PmtGetDefaultContentFromPmt(entries, &count);
      if (count > ARIB_PMT_MAX_COMPONENTS) __builtin_trap();
      uint32_t pid = 0;
      _si_Arib_PmtGetVideoPidByStreamType(&pid);
      _si_Arib_PmtTag2EsPid(size ? data[0] : 0);
      break;
    }
    case 2: {
      AribPmtContent other = {};
      BasePmtParse info;
      Base_ParsePmt(data, n, false, &other, nullptr, &info);
      if (other.fContentNum > ARIB_PMT_MAX_COMPONENTS) __builtin_trap();
      break;
    }
    default: {
      if (size < ARIB_SERVICE_RECORD_SIZE) break;
      ServiceListInfo record;
      Arib_ServiceListInfoUnpack(data, &record);
      uint8_t back[ARIB_SERVICE_RECORD_SIZE];
      Arib_ServiceListInfoPack(&record, back);
      if (std::memcmp(back, data, sizeof back) != 0) __builtin_trap();
      break;
    }
  }
  return 0;
}
