/*
 * The microcontroller's serial frame, shared by serialbridge and the microcontroller simulator.
 *
 *   0xFF | payload (n bytes) | L = n + 1 | checksum | 0xFE
 *
 * The checksum is the two's complement of the 8-bit sum of the payload and L, so payload, L and
 * checksum add up to 0 modulo 256. The payload's first byte is the message type (bit 7 ignored on
 * reception): 0x71 acknowledge, 0x72 negative acknowledge, 0x73 reply, 0x7D control, anything else
 * an event from the microcontroller.
 */
#ifndef SERIALBRIDGE_PROTOCOL_H
#define SERIALBRIDGE_PROTOCOL_H

#include <stddef.h>
#include <stdint.h>

#define PUART_START 0xFF
#define PUART_END 0xFE
#define PUART_MAX_PAYLOAD 254 /* L is one byte */
#define PUART_MAX_FRAME (PUART_MAX_PAYLOAD + 4)

#define PUART_TYPE_ACK 0x71
#define PUART_TYPE_NAK 0x72
#define PUART_TYPE_REPLY 0x73
#define PUART_TYPE_CONTROL 0x7D
#define PUART_CONTROL_FORWARD_ON 1 /* to the bridge: forward events from now on */
#define PUART_CONTROL_QUIT 2       /* from the microcontroller: the bridge ends */

#ifdef __cplusplus
extern "C" {
#endif

/* Builds the frame of the n-byte payload into `out` (n + 4 bytes) and returns n + 4, or -1 for a
 * payload that does not fit a frame (n < 0 or n > 254). Like the set's function it also writes L into
 * payload[n], so the payload buffer needs one spare byte. */
int Protocol_wrap_puart(unsigned char* out, unsigned char* payload, int n);

/* Checks a whole received frame of `length` bytes: it ends with 0xFE and bytes 1 .. length - 2 sum
 * to 0 modulo 256. On success moves the payload and the length byte (length - 3 bytes) to the start
 * of `frame`, terminates them with a 0 byte, stores length - 3 in *result and returns 1; otherwise
 * returns 0 and leaves the frame as it was. Frames shorter than 4 bytes fail. */
int Protocol_parse_puart(unsigned char* frame, int length, int* result);

#ifdef __cplusplus
}

namespace serialbridge {

// Gathers frames out of a byte stream. A frame starts at a 0xFF byte and is complete at a 0xFE byte
// whose position matches the length byte two places before it. Bytes before a start byte are
// dropped; a frame that outgrows the longest possible frame is given up and the search starts again
// at its next 0xFF.
class FrameAssembler {
 public:
  // Adds one byte; true when the buffer now holds a complete frame (data(), size()). Take it, then
  // call Clear() before pushing more.
  bool Push(uint8_t byte);
  uint8_t* data() { return buf_; }
  size_t size() const { return size_; }
  void Clear() { size_ = 0; }
  // Moves the complete frame to `out` (PUART_MAX_FRAME + 1 bytes), clears the buffer and checks the
  // frame (Protocol_parse_puart): the payload and length byte count, or -1 for a damaged frame,
  // which stays in `out` as received. *raw_length: the frame's length as received.
  int Take(uint8_t* out, int* raw_length);
  // Bytes given up so far (noise between frames, overlong frames).
  size_t dropped() const { return dropped_; }

 private:
  uint8_t buf_[PUART_MAX_FRAME + 1];
  size_t size_ = 0;
  size_t dropped_ = 0;
};

}  // namespace serialbridge
#endif

#endif /* SERIALBRIDGE_PROTOCOL_H */
