// Defaults-file checking and item lookup over hostile bytes: the bytes as given, and a valid file
// damaged by the bytes (so the lookups reach deep into the format without a stored corpus).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DefaultsFile.h"
#include "Utility.h"

namespace {

using utility::DefaultsItem;

std::vector<uint8_t> ValidFile() {
  DefaultsItem mode{"Mode", true, {}, {{"Bass", false, {0, 0, 0, 50}, {}}, {"Name", false, {'S', 't', 'd'}, {}}}};
  DefaultsItem audio{"Audio", true, {}, {{"Volume", false, {0, 0, 0, 20}, {}}, mode, {"Empty", false, {}, {}}}};
  std::vector<uint8_t> out;
  utility::EncodeDefaults({audio, {"Version", false, {1, 2, 3}, {}}}, out, nullptr);
  return out;
}

const char* const kNames[] = {"Audio", "Mode", "Volume", "Bass", "Name", "Empty", "Version", "x"};

void Walk(void* container, const std::vector<DefaultsItem>& items, const uint8_t* begin, const uint8_t* end) {
  for (const DefaultsItem& item : items) {
    unsigned int size = 0;
    auto* p = static_cast<uint8_t*>(Corv_Util_DM_GetItemSize(container, item.name.c_str(), &size));
    if (!p || p < begin || p + size > end) __builtin_trap();  // a checked file must be fully reachable
    if (item.container) Walk(p, item.items, begin, end);
  }
}

void Exercise(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);  // exactly sized, so the sanitizers see any over-read
  std::vector<DefaultsItem> items;
  bool valid = utility::DecodeDefaults(file.data(), file.size(), &items, nullptr);
  if (Corv_Util_DM_Register(file.data(), static_cast<unsigned>(file.size())) != 0) {
    if (valid) __builtin_trap();
    return;
  }
  Walk(file.data(), items, file.data(), file.data() + file.size());
  // Lookups from every word of the buffer, as if it were a container.
  for (size_t at = 0; at < file.size(); at += 4)
    for (const char* name : kNames) Corv_Util_DM_GetItem(file.data() + at, name);
  Corv_Util_DM_Unregister(file.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MessageSetSink([](int, int, const char*, void*) {}, nullptr);
  Exercise(data, size);
  static const std::vector<uint8_t> valid = ValidFile();
  std::vector<uint8_t> damaged = valid;
  // At most three damaged bytes, so that many damaged files still pass the check and get walked.
  for (size_t i = 0; i + 1 < size && i < 6; i += 2) damaged[data[i] % damaged.size()] ^= data[i + 1];
  Exercise(damaged.data(), damaged.size());
  return 0;
}
