// Fuzz target of the download analyses: a frequency-list module into a full record and into a
// record of little room, and DII and DDB sections (the input cut by their own lengths) into two
// wanted modules, one fixed and one the DII assigns. The first byte picks the walk. Every read must
// stay inside the input, every write inside the record or the module buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t kind = data[0] % 3;
  data++;
  size--;
  const uint32_t n = static_cast<uint32_t>(size);
  switch (kind) {
    case 0: {
      AribFrequencyList list;
      if (DDL_FrequencyListAnalyse(data, n, &list, sizeof list) && list.entry_num > ARIB_FREQ_LIST_ENTRIES)
        __builtin_trap();
      break;
    }
    case 1: {
      // Room for two entries, or the module's length when larger (the analysis asks for it).
      const uint32_t capacity = n > 12 + 2 * sizeof(AribFrequencyInfo) ? n : 12 + 2 * sizeof(AribFrequencyInfo);
      std::vector<uint8_t> room(capacity);
      auto* list = reinterpret_cast<AribFrequencyList*>(room.data());
      if (DDL_FrequencyListAnalyse(data, n, list, capacity) &&
          12 + list->entry_num * sizeof(AribFrequencyInfo) > capacity)
        __builtin_trap();
      break;
    }
    default: {
      std::vector<uint8_t> first(3000), second(70000);
      DldModule modules[2] = {};
      for (DldModule& m : modules) {
        m.maker_id = 0x12;
        m.model_id = 0x34;
        m.group_id = 5;
        m.download_id = 0x0A;
      }
      modules[0].download_flag = 1;
      modules[0].module_id = 1;
      modules[0].buffer_size = static_cast<uint32_t>(first.size());
      modules[0].buffer = first.data();
      modules[1].buffer_size = static_cast<uint32_t>(second.size());
      modules[1].buffer = second.data();
      const DldParam request = {2, 30, 0x40, modules};
      Base_DsmccLoad(&request);
      for (uint32_t at = 0; at + 3 <= n;) {
        const uint32_t length = Base_SectionLength(data + at, n - at) + 3;
        const uint32_t take = length < n - at ? length : n - at;
        // An exact copy, so the sanitizer sees a read past the section.
        const std::vector<uint8_t> section(data + at, data + at + take);
        if (section[0] == 0x3B)
          Base_DsmccAnalyzeDii(section.data(), take);
        else
          Base_DsmccAnalyzeDdb(section.data(), take);
        at += take;
      }
      Base_DsmccReset();
      break;
    }
  }
  return 0;
}
