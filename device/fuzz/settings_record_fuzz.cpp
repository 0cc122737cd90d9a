// The settings records' decoders over hostile bytes: a record of any length decodes without a read
// past its end. Every record puts a field outside its range back to its default, so a record of the
// right length encodes a fixed point (decoding it again changes nothing); the audio records give
// back the bytes after their checked fields as they were.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Utility.h"
#include "VDL.h"

namespace {

struct Record {
  const VDLCfgHead* head;
  size_t unchecked_from;  // the bytes from here on are not range-checked (the record size: none)
  bool checked;
};

std::vector<uint8_t> Encode(const VDLCfgHead* head, uint32_t record) {
  std::vector<uint8_t> out(record + 16);
  uint32_t length = static_cast<uint32_t>(out.size());
  head->SaveData(out.data(), &length);
  if (length != record) __builtin_trap();
  out.resize(record);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MessageSetSink([](int, int, const char*, void*) {}, nullptr);
  const Record records[] = {{&VDLAudioMode.Head, 148, true}, {&VDLAudioMisc.Head, 46, true},
                            {&VDLVideoPM.Head, 3312, true},  {&VDLVideoSM.Head, 2184, true},
                            {&VDLVideoMisc.Head, 80, true},  {&VDLVideoMinMax.Head, 720, true},
                            {&VDLVideoWB.Head, 96, true}};
  for (const Record& r : records) {
    uint32_t record = 0;
    r.head->GetSize(&record);
    const VDL_RESULT loaded = r.head->LoadData(data, static_cast<uint32_t>(size));
    if ((loaded == VDL_OK) != (size == record)) __builtin_trap();
    if (loaded != VDL_OK) continue;
    const std::vector<uint8_t> out = Encode(r.head, record);
    if (!r.checked) {
      if (std::memcmp(out.data(), data, record) != 0) __builtin_trap();
      continue;
    }
    if (std::memcmp(out.data() + r.unchecked_from, data + r.unchecked_from, record - r.unchecked_from) != 0)
      __builtin_trap();
    if (r.head->LoadData(out.data(), record) != VDL_OK || Encode(r.head, record) != out) __builtin_trap();
  }
  return 0;
}
