// Recording stand-ins of the layer's neighbours for the unit tests: the audio component's
// attribute call and hooks (display client library) and the A/V core's lip-sync and effect calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vdltest {

// Calls seen, in order: "attr 83 20" (attribute 129: the first word of the block it points to),
// "parvo 4", "open", "start 0 48000 2 16", "stop", "notifier", "socdata",
// "srs 1", "truvol 0", "dualmono 3", "stereo 3".
std::vector<std::string> Calls();
void ClearCalls();
// The attribute calls only, as {attribute, value}.
std::vector<std::pair<uint32_t, uint32_t>> Attributes();
// Adds a call to the journal.
void Record(const std::string& call);
// The block the last LipSync_Open filled (null before).
const void* LipSyncBlock();
// The next LipSync_Open answers this (0 success).
void SetLipSyncOpenResult(int result);

}  // namespace vdltest
