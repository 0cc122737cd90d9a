// Tagged heap and the millisecond delay.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "Utility.h"
#include "platform/clock.h"

namespace {

// Each block carries a header in front of the caller's bytes: its size and its tag.
struct alignas(16) BlockHeader {
  size_t size;
  // Points at a key inside Heap::in_use. Entries there are not erased, so the pointer outlives the
  // block.
  const std::string* tag;
};

// The one mutex guards both the byte counts and the failure-injection settings.
struct Heap {
  std::mutex mutex;
  std::map<std::string, size_t> in_use;  // bytes per tag; map nodes keep tag strings stable
  bool inject = false;
  bool inject_any_tag = true;
  std::string inject_tag;
  int inject_successes = 0;
  int inject_failures = 0;
};

Heap& TheHeap() {
  static Heap* heap = new Heap;  // never destroyed: blocks may be freed during exit
  return *heap;
}

}  // namespace

extern "C" {

void Corv_Util_Delay(unsigned int ms) { plat::GetClock().SleepMs(ms); }

// Takes the lock twice, around the injection check and around the count, so std::malloc itself
// runs unlocked. Returns null on an injected failure, on a size too large for the header, or when
// std::malloc fails; in none of these cases are bytes counted.
void* Corv_Util_Malloc(const char* tag, size_t size, const char* file, int line) {
  (void)file;
  (void)line;
  Heap& h = TheHeap();
  std::string name = tag ? tag : "";
  const std::string* stable = nullptr;
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    // Matching calls use up the successes first, then the failures. With successes 2 and failures
    // 1, two calls pass, the third returns null and switches injection off.
    if (h.inject && (h.inject_any_tag || h.inject_tag == name)) {
      if (h.inject_successes > 0) {
        h.inject_successes--;
      } else if (h.inject_failures > 0) {
        if (--h.inject_failures == 0) h.inject = false;
        return nullptr;
      }
    }
    stable = &h.in_use.emplace(name, 0).first->first;
  }
  // Without this check a huge size would wrap the sum below and yield a tiny block.
  if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (!header) return nullptr;
  header->size = size;
  header->tag = stable;
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    h.in_use[name] += size;
  }
  return header + 1;
}

void Corv_Util_Free(void* block) {
  if (!block) return;
  // The header sits directly before the caller's bytes, so only pointers returned by
  // Corv_Util_Malloc may come here.
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  Heap& h = TheHeap();
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    h.in_use[*header->tag] -= header->size;
  }
  std::free(header);
}

// A null tag matches each allocation. Zero or negative failures switch injection off.
void Corv_Util_MallocInjectFailure(const char* tag, int successes, int failures) {
  Heap& h = TheHeap();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.inject = failures > 0;
  h.inject_any_tag = tag == nullptr;
  h.inject_tag = tag ? tag : "";
  h.inject_successes = successes;
  h.inject_failures = failures;
}

// A null tag asks for the sum over the whole heap; an unknown tag gives 0. Headers are not
// included.
size_t Corv_Util_MallocInUse(const char* tag) {
  Heap& h = TheHeap();
  std::lock_guard<std::mutex> lock(h.mutex);
  if (tag) {
    auto it = h.in_use.find(tag);
    return it == h.in_use.end() ? 0 : it->second;
  }
  size_t total = 0;
  for (const auto& kv : h.in_use) total += kv.second;
  return total;
}

}  // extern "C"
