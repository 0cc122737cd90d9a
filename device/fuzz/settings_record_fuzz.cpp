// The settings records' decoders over hostile bytes: a record of any length decodes without a read
// past its end, and a record of the right length encodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Utility.h"
#include "VDL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MessageSetSink([](int, int, const char*, void*) {}, nullptr);
  const VDLCfgHead* heads[] = {&VDLAudioMode.Head, &VDLAudioMisc.Head, &VDLVideoPM.Head, &VDLVideoSM.Head,
                               &VDLVideoMisc.Head, &VDLVideoMinMax.Head, &VDLVideoWB.Head};
  for (const VDLCfgHead* head : heads) {
    uint32_t record = 0;
    head->GetSize(&record);
    const VDL_RESULT loaded = head->LoadData(data, static_cast<uint32_t>(size));
    if ((loaded == VDL_OK) != (size == record)) __builtin_trap();
    if (loaded != VDL_OK) continue;
    std::vector<uint8_t> out(record + 16);
    uint32_t length = static_cast<uint32_t>(out.size());
    head->SaveData(out.data(), &length);
    if (length != record || std::memcmp(out.data(), data, record) != 0) __builtin_trap();
  }
  return 0;
}
