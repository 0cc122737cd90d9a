// The AVI infoframe as a receiver captures it, over hostile bytes: the input is the packet
// registers from the infoframe's first one (registers past it read 0), read and checked as every
// receiver machine reads it, then decoded into input format, picture aspect and active format.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "hdmi_device.h"
#include "state_machines.h"

ZUNO_NO_MODULE()

namespace {
const uint8_t* g_data = nullptr;
size_t g_size = 0;
uint8_t Register(uint8_t reg) { return reg < g_size ? g_data[reg] : 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_data = data;
  g_size = size;
  uint8_t frame[4 + 25] = {};
  if (!HdmiReadInfoFrame(0, frame, Register)) return 0;
  const uint8_t length = frame[2];
  if (length < 1 || length > 25) __builtin_trap();  // a frame of another length is refused
  uint8_t aspect = 0, afd = 0;
  volatile uint8_t sink = HdmiAviInFormat(frame[4]);
  for (bool noneIs43 : {false, true}) {
    if (!HdmiAviAspect(frame[5], noneIs43, &aspect, &afd)) continue;
    if ((aspect != 2 && aspect != 3) || afd < 8 || afd > 15) __builtin_trap();
    sink = uint8_t(sink ^ aspect ^ afd);
  }
  (void)sink;
  return 0;
}
