// The recording fake of what the mailbox and the bulletin-board store call besides the
// configuration store: the notifications they post.
#pragma once

#include <cstdint>
#include <vector>

namespace mailfake {

// The codes posted with APP_SYS_SendNotify, in order.
std::vector<uint32_t> Notices();
void Reset();

}  // namespace mailfake
