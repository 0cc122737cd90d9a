// The table of live forms, sessions and controls.
#include "pelo/live.h"

#include <unordered_map>

namespace peloxx {
namespace {
// Gives each registered address a serial from a growing counter, so an address reused by a later
// object gets a fresh number, while SerialOf answers 0 for an address not in the table.
std::unordered_map<const void*, unsigned long>& Table() {
  static std::unordered_map<const void*, unsigned long> table;
  return table;
}
unsigned long g_serial = 0;
}  // namespace

void LiveObjects::Born(const void* object) {
  if (object) Table()[object] = ++g_serial;
}

void LiveObjects::Gone(const void* object) { Table().erase(object); }

unsigned long LiveObjects::SerialOf(const void* object) {
  const auto at = Table().find(object);
  return at == Table().end() ? 0 : at->second;
}

}  // namespace peloxx
