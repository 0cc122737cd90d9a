// Framing of the microcontroller's serial line.
#include "serialbridge/Protocol.h"

#include <cstring>

extern "C" {

int Protocol_wrap_puart(unsigned char* out, unsigned char* payload, int n) {
  if (!out || n < 0 || n > PUART_MAX_PAYLOAD || (n > 0 && !payload)) return -1;
  const unsigned char length_byte = static_cast<unsigned char>(n + 1);
  unsigned sum = length_byte;
  out[0] = PUART_START;
  for (int i = 0; i < n; i++) {
    out[1 + i] = payload[i];
    sum += payload[i];
  }
  if (payload) payload[n] = length_byte;
  out[n + 1] = length_byte;
  out[n + 2] = static_cast<unsigned char>(0x100 - (sum & 0xFF));
  out[n + 3] = PUART_END;
  return n + 4;
}

int Protocol_parse_puart(unsigned char* frame, int length, int* result) {
  if (!frame || length < 4 || frame[length - 1] != PUART_END) return 0;
  unsigned sum = 0;
  for (int i = 1; i <= length - 2; i++) sum += frame[i];
  if ((sum & 0xFF) != 0) return 0;
  std::memmove(frame, frame + 1, static_cast<size_t>(length - 3));
  frame[length - 3] = 0;
  if (result) *result = length - 3;
  return 1;
}

}  // extern "C"

namespace serialbridge {

bool FrameAssembler::Push(uint8_t byte) {
  if (size_ == 0 && byte != PUART_START) {
    dropped_++;
    return false;
  }
  buf_[size_++] = byte;
  // Complete when this 0xFE sits two places after a length byte that counts up to it.
  if (byte == PUART_END && size_ >= 4 && buf_[size_ - 3] == size_ - 3) return true;
  if (size_ == PUART_MAX_FRAME) {
    // No frame is this long: resynchronise at the next start byte.
    size_t next = 1;
    while (next < size_ && buf_[next] != PUART_START) next++;
    dropped_ += next;
    std::memmove(buf_, buf_ + next, size_ - next);
    size_ -= next;
  }
  return false;
}

int FrameAssembler::Take(uint8_t* out, int* raw_length) {
  const int length = static_cast<int>(size_);
  std::memcpy(out, buf_, size_);
  size_ = 0;
  if (raw_length) *raw_length = length;
  int result = 0;
  return Protocol_parse_puart(out, length, &result) ? result : -1;
}

}  // namespace serialbridge
