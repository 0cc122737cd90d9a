// Fuzz target of the microcontroller's replies (CorMCUDriver's control handler): the input is a
// run of requests, each a code byte (picks a control code), a 4-byte argument and the replies the
// microcontroller gives, each a length byte (0: none in time) and that many bytes as the datagram.
// Whatever comes back, a request writes no more than its argument holds (a block of its own, so
// the sanitizers see more), and a clock read it accepts is a real time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "APP_factory.h"
#include "Cor_MCU.h"
#include "InOut.h"
#include "Utility.h"

// The factory settings the driver's key path asks (not reached here).
int APP_FAC_GetAgingMode(uint8_t* out) {
  if (!out) return -1;
  *out = 0;
  return 0;
}

namespace {

// The argument each code takes: its bytes (out: what the driver may write).
struct Code {
  unsigned code;
  size_t bytes;
};
const Code kCodes[] = {
    {IOCTL_MCU_GET_CLOCK_TIME, 4},        {IOCTL_MCU_GET_CLOCK_TIME_2, 4},
    {IOCTL_MCU_GET_MCU_VERSION, 4},       {IOCTL_MCU_GET_MAC_ADDR, 6},
    {IOCTL_MCU_GET_IMAGE_UPDATE_ADDR, 8}, {IOCTL_MCU_GET_POWER_ON_DRIVE_STATUS, 4},
    {IOCTL_MCU_GET_POWER_ON_MODE, 4},     {IOCTL_MCU_SET_CLOCK_TIME, 4},
    {IOCTL_MCU_SET_WAKEUP_ON_TIME, 4},    {IOCTL_MCU_SET_MAC_ADDR, 6},
    {IOCTL_MCU_SET_WATCHDOG_ENABLE, 4},   {IOCTL_MCU_SET_CUR_SOURCE_ID, 4},
    {IOCTL_MCU_DISABLE_WAKEUP, 0},        {IOCTL_MCU_NOTHING, 0},
};

// Replies from the input; sends go nowhere.
class InputLink : public inout::McuLink {
 public:
  InputLink(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}
  int Send(const uint8_t*, int length, int) override { return length; }
  int ReadReply(uint8_t* buffer, int size, int) override {
    if (at_ >= end_) return -1;
    const size_t declared = *at_++;
    const size_t n = std::min<size_t>(declared, static_cast<size_t>(end_ - at_));
    if (n == 0) return -1;
    // A datagram longer than the buffer is cut to it, as recv does.
    const size_t kept = std::min<size_t>(n, static_cast<size_t>(size));
    std::memcpy(buffer, at_, kept);
    at_ += n;
    return static_cast<int>(kept);
  }
  void DiscardPending() override {}
  // The next request: code byte and argument, or false at the end.
  bool Next(uint8_t* code, uint8_t argument[4]) {
    if (end_ - at_ < 5) return false;
    *code = at_[0];
    std::memcpy(argument, at_ + 1, 4);
    at_ += 5;
    return true;
  }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    MessageSetSink([](int, int, const char*, void*) {}, nullptr);
    return true;
  }();
  (void)quiet;
  InputLink link(data, size);
  inout::SetMcuLinkForTest(&link);
  uint8_t code_byte = 0, argument[4];
  while (link.Next(&code_byte, argument)) {
    const Code& c = kCodes[code_byte % (sizeof kCodes / sizeof kCodes[0])];
    std::unique_ptr<uint8_t[]> block(c.bytes ? new uint8_t[c.bytes] : nullptr);
    if (block) {
      std::memset(block.get(), 0, c.bytes);
      std::memcpy(block.get(), argument, std::min<size_t>(4, c.bytes));
    }
    const int r = inout::McuControl(c.code, block.get());
    if (r == 0 && (c.code == IOCTL_MCU_GET_CLOCK_TIME || c.code == IOCTL_MCU_GET_CLOCK_TIME_2)) {
      int32_t seconds;
      std::memcpy(&seconds, block.get(), sizeof seconds);
      const time_t t = seconds;
      struct tm tm;
      if (!gmtime_r(&t, &tm) || tm.tm_year + 1900 < 2000) __builtin_trap();  // the clock starts in 2000
    }
  }
  inout::SetMcuLinkForTest(nullptr);
  return 0;
}
