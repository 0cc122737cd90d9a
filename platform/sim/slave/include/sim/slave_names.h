// The names both CPUs know: the decoder firmware's routines, the main CPU's routines that the
// firmware calls, and the entries of the shared information area. A call or an entry travels as a
// 32-bit id, never as a name.
//
// The id of a name is the CRC-32 (zlib's) of its bytes, moved off the two values that mean
// something else: 0 (the end of the information list) becomes 1 and 0xFFFFFFFF (kNoSlaveId, "no
// such name") becomes 0xFFFFFFFE. A name is known when it is in the firmware's table below or was
// added at run time (a routine installed on either CPU, an entry created by name); an unknown name
// has no id, so a typing error in a routine name is an error and never a call of some other routine.
//
// The registry is the process's own and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

constexpr uint32_t kNoSlaveId = 0xFFFFFFFFu;
constexpr size_t kMaxSlaveNameLength = 63;

enum class SlaveNameKind {
  kFirmwareRoutine,  // runs on the second CPU; the main CPU calls it
  kMainRoutine,      // runs on the main CPU; the firmware calls it
  kInfoEntry,        // an entry of the shared information area
};

struct SlaveName {
  const char* name;
  SlaveNameKind kind;
};

// The decoder firmware's interface, as the A/V core, the transport, recording and picture
// libraries use it.
const std::vector<SlaveName>& FirmwareNames();

// The id a name has (whether it is known or not); kNoSlaveId for null, empty or over-long names.
uint32_t SlaveNameHash(const char* name);
// The id of a known name, or kNoSlaveId.
uint32_t SlaveNameId(const char* name);
// Makes a name known and gives its id; kNoSlaveId for a bad name or one whose id another known
// name already has.
uint32_t AddSlaveName(const char* name);
// The known name of an id ("" when none): for logs and tests.
std::string SlaveNameOf(uint32_t id);

}  // namespace sim
