// The microcontroller driver: key frames in, commands out, through serialbridge's sockets.
#pragma once

#include <cstdint>

namespace inout {

// The driver's way to the microcontroller. On the set it is the pair of local sockets
// ("kq_cmd_handler" to "kq_rs232_server" for commands and replies, "kq_gui_server" for key frames);
// tests put a fake in its place.
class McuLink {
 public:
  virtual ~McuLink() = default;
  // Sends one 5-byte command frame; bytes sent or -1.
  virtual int Send(const uint8_t* frame, int length, int timeout_ms) = 0;
  // Reads one reply datagram; its length, or -1 when none came in time.
  virtual int ReadReply(uint8_t* buffer, int size, int timeout_ms) = 0;
  // Drops what waits on both sockets (key frames included).
  virtual void DiscardPending() = 0;
};

// Replaces the link (null: back to the sockets); returns the one before.
McuLink* SetMcuLinkForTest(McuLink* link);

// The control handler: one request under the control lock.
int McuControl(unsigned int code, void* argument);

}  // namespace inout
