// What the channel service's files share: the one-touch key checks and the valid key maps.
#pragma once

#include <cstdint>

namespace appchan {

// One-touch keys are 1 to 12; every key operation refuses any other (the maps hold 13 entries).
inline bool IsKey(int key) { return key >= 1 && key <= 12; }

// The valid key map of a network (0 terrestrial, 1 BS, 2/4/8 the current CS path, 111 analog), or
// null (another network, a CS path other than 0 and 1).
uint32_t* ValidKeyMapOf(uint32_t network);

// The first key 1 to 12 whose valid entry holds the value; 0 when none (and for the value 0, which
// marks an unassigned key).
int KeyOfValue(uint32_t network, uint32_t value);

}  // namespace appchan

namespace appchan {
// Forgets the fast-switch target and timer handle (tests start from a fresh set).
void ResetFastSwitch();
}  // namespace appchan

namespace appchan {
// Closes the channel-switch window (tests start from a fresh set, whatever clock ran before).
void ResetSwitchWindow();
}  // namespace appchan
