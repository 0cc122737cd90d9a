// Fake porting functions for the stand-in engine's tests and fuzz target: a carousel of modules in
// memory, the open requests, an event queue the caller fills and the calls the engine made.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "slim_dtv_peer.h"

namespace bmlfake {

struct FakeModule {
  int32_t type = 1;
  std::vector<uint8_t> stored;
  int32_t original = 0;
  int32_t compression = 0;
  std::vector<int32_t> checks;  // CheckData answers before 0
};
extern std::map<std::pair<int32_t, int32_t>, FakeModule> g_carousel;
extern std::map<int32_t, std::pair<int32_t, int32_t>> g_requests;  // open request ids
extern int32_t g_next_id;
extern std::deque<SlimDtvEvent> g_events;
extern std::vector<std::string> g_calls;

void Reset();

// ---- keys, counter, halt fakes: the non-volatile memory as files that outlive an engine run (by
// category; ResetMemory empties it), the original network the host reports, and the calls recorded
// in g_calls ("nvram ...", "halt ...", "ctrl ...", "audio ...", "video ...").
extern std::map<int32_t, std::vector<uint8_t>> g_memory;
extern int32_t g_original_network;
void ResetMemory();

// ---- network and system status, voting: "status enter N", "status leave N", "status error N",
// "vote connect NUMBER", "vote disconnect", "ppp disconnect" (apart from g_calls).
extern std::vector<std::string> g_line_calls;

}  // namespace bmlfake
