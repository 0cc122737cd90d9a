// Fuzz target of DRCS data as the browser hands it over: every font the reader hands on lies inside
// the data, with a size of 1-36 dots and its whole pattern; a fault is reported inside the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../skeleton/browser/peer/dtpgraph_internal.h"

namespace {

struct Bounds {
  const uint8_t* data;
  size_t size;
};

void Check(const dtpgraph::DrcsFont& f, void* context) {
  const Bounds& b = *static_cast<const Bounds*>(context);
  const size_t bytes = dtpgraph::PatternBytes(f.width, f.height);
  if (f.width == 0 || f.height == 0 || f.width > dtpgraph::kDrcsDotsMax || f.height > dtpgraph::kDrcsDotsMax) std::abort();
  if (f.pattern < b.data || f.pattern + bytes > b.data + b.size) std::abort();
  volatile uint8_t sum = 0;
  for (size_t i = 0; i < bytes; i++) sum = uint8_t(sum + f.pattern[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  Bounds b{data, size};
  const dtpgraph::DrcsParse r = dtpgraph::ParseDrcs(data, int32_t(size), Check, &b);
  if (r.fault_at < 0 || size_t(r.fault_at) > size) std::abort();
  return 0;
}
