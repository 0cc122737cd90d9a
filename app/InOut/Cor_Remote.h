// Remote-control and panel keys: the key tables of the microcontroller and host links, and the
// decoding of their key frames into input events.
#pragma once

#include <cstddef>
#include <cstdint>

#include "InOut.h"

namespace inout {

struct KeyTables {
  uint32_t table1[256];
  uint32_t table2[256];
};

enum class KeyLink { kMcu, kHost };

const KeyTables& McuKeyTables();
const KeyTables& HostKeyTables();

// Decodes one frame received on a link into `event`. True when the frame delivers an event; false
// (with a log line for frames of an unknown type or length) when it does not, leaving `event` alone.
// `aging`: the factory aging mode, in which short key frames deliver only the aging key.
bool DecodeKeyFrame(KeyLink link, const uint8_t* frame, size_t length, bool aging, InOutEvent* event);

}  // namespace inout
