// The chip's GPIO pin driver: pin modes, levels, PWM, the pin-share profile and the audio input
// select, as 16-bit read-modify-writes of the 0x1B00 register block.
#include <mutex>

#include "VDLGpio.h"
#include "vdl_internal.h"

namespace {

// Turns a pin number into a group register and a bit position, and changes only that pin's bits.
// The level, input and PWM calls compare the pin's recorded mode first and go through
// Veltra_Reg_Config only when it differs. Corv_Veltra_GPIO_Init must run before them, because it
// marks the recorded modes as unknown. Register changes share one plain mutex, which must not be
// held when Update is called.
const char kSource[] = "corv_tarq_gpio";

constexpr uint32_t kMode = 0x5500, kData = 0x5502, kPwm = 0x5506, kGroupStride = 0x20;
constexpr uint32_t kPinShare = 0x001A, kAudioSelect = 0x0082, kPinShareA = 0x0024, kPinShareB = 0x0086;
// Matches none of the modes 0-2, so the first use of a pin after Init programs its mode. A zeroed
// array would pass for input mode.
constexpr int kNotProgrammed = 3;

int modes[VELTRA_GPIO_MAX];
bool initialised = false;

// Maps the block on first use; null means that the mapping failed.
volatile uint16_t* Reg(uint32_t offset) {
  if (!REG1b00BASE) CorVeltraRegMap();
  if (!REG1b00BASE) return nullptr;
  return reinterpret_cast<volatile uint16_t*>(REG1b00BASE + offset);
}

bool PinOk(int pin) { return pin >= 0 && pin < VELTRA_GPIO_MAX; }

// One lock over the block's read-modify-writes, so that threads driving pins of one register
// (or the GPIO and the path and spread-spectrum bits) never lose each other's changes.
std::mutex& BlockMutex() {
  static std::mutex m;
  return m;
}

bool Update(uint32_t offset, uint16_t clear, uint16_t set) { return vdl::UpdateBoardRegister(offset, clear, set); }

}  // namespace

extern "C" {

int Veltra_Reg_Config(int pin, int mode) {
  if (!PinOk(pin)) {
    VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "Bad GPIO value %d\n", pin);
    return -1;
  }
  // Pin 13 is group 1, bits 10-11 of 0x5520: mode 1 clears 0x0C00 and sets 0x0400.
  const int bit = 2 * (pin % 8);
  if (!Update(kMode + kGroupStride * (pin / 8), static_cast<uint16_t>(3u << bit), static_cast<uint16_t>((mode & 3) << bit)))
    return -1;
  // Recorded only after the register write, so a failed one is tried again at the next use.
  modes[pin] = mode;
  return 0;
}

int Veltra_Reg_Get(int pin, uint8_t* value) {
  if (!PinOk(pin)) {
    VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "Bad GPIO value %d\n", pin);
    return -1;
  }
  // Input levels are in the high byte: pin 13 is bit 13 of 0x5522. The pin's mode is left alone
  // here.
  volatile uint16_t* r = Reg(kData + kGroupStride * (pin / 8));
  if (!r || !value) return -1;
  *value = static_cast<uint8_t>((*r >> (8 + pin % 8)) & 1);
  return 0;
}

int Corv_Veltra_GPIO_SetPinShare(uint16_t profile) {
  volatile uint16_t* r = Reg(kPinShare);
  if (!r) return -1;
  uint16_t old, now;
  {
    std::lock_guard<std::mutex> lock(BlockMutex());
    old = *r;
    // The profile goes to bits 8-11: with profile 12, 0x1234 becomes 0x1C34.
    uint16_t v = static_cast<uint16_t>((old & ~0x0F00) | ((profile & 0xF) << 8));
    if (profile == 14) v = static_cast<uint16_t>((v & ~0x0007) | 0x0002);
    *r = v;
    now = *r;
  }
  VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "Old 1b000_001a value:%#04x\n", static_cast<unsigned>(old));
  VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "New 1b000_001a value:%#04x\n", static_cast<unsigned>(now));
  // Outside the locked block above, since Update takes the same non-recursive mutex and would
  // deadlock.
  Update(kPinShareB, 0x000C, 0);
  Update(kPinShareA, 0, 0x0004);
  return 0;
}

int Corv_Veltra_GPIO_Init(const uint16_t* profile) {
  if (initialised) return 0;
  for (int& m : modes) m = kNotProgrammed;
  const int r = Corv_Veltra_GPIO_SetPinShare(profile ? *profile : 12);
  initialised = true;
  return r;
}

int Corv_Veltra_GPIO_SetPort(int pin, int value) {
  if (!PinOk(pin)) {
    VDL_ASSERT_TEXT("Corv_Veltra_GPIO_SetPort", "(GPIO_Port< _Veltra_GPIO_MAX_) && (GPIO_Port >= 0)");
    return -1;
  }
  if (modes[pin] != 1 && Veltra_Reg_Config(pin, 1) != 0) return -1;
  const uint16_t bit = static_cast<uint16_t>(1u << (pin % 8));
  // Output levels are in the low byte: pin 13 is bit 5, 0x0020. Any non-zero value drives it high.
  return Update(kData + kGroupStride * (pin / 8), bit, value ? bit : 0) ? 0 : -1;
}

int Corv_Veltra_GPIO_GetPort(int pin, uint8_t* value) {
  if (!value) {
    VDL_ASSERT_TEXT("Corv_Veltra_GPIO_GetPort", "pbValue != ((void *)0)");
    return -1;
  }
  if (!PinOk(pin)) {
    VDL_ASSERT_TEXT("Corv_Veltra_GPIO_GetPort", "(GPIO_Port< _Veltra_GPIO_MAX_)&& (GPIO_Port >= 0)");
    return -1;
  }
  // Reading switches an output or PWM pin to input, so it is no longer driven.
  if (modes[pin] != 0 && Veltra_Reg_Config(pin, 0) != 0) return -1;
  return Veltra_Reg_Get(pin, value);
}

int Corv_Veltra_GPIO_PWM_SetPort(int pin, uint8_t a, uint8_t b) {
  if (!PinOk(pin)) {
    VDL_ASSERT_TEXT("Corv_Veltra_GPIO_PWM_SetPort", "(GPIO_Port< _Veltra_GPIO_MAX_) && (GPIO_Port >= 0)");
    return 0;
  }
  if (modes[pin] != 2 && Veltra_Reg_Config(pin, 2) != 0) return 0;
  // a fills the high byte and b the low seven bits, while bit 7 is kept: a 0x40 and b 0x85 give
  // 0x4005.
  Update(kPwm + kGroupStride * (pin / 8) + 2 * (pin % 8), 0xFF7F, static_cast<uint16_t>((b & 0x7F) | (a << 8)));
  return 0;
}

int Corv_Veltra_GPIO_SelectAudio(int mode) {
  volatile uint16_t* r = Reg(kAudioSelect);
  if (!r) return -1;
  std::lock_guard<std::mutex> lock(BlockMutex());
  const uint16_t old = *r;
  // The mask 0xC01F clears bits 5-13 and keeps the others.
  if (mode == 1) *r = static_cast<uint16_t>((old & 0xC01F) | 0x0800);
  else if (mode == 2) *r = static_cast<uint16_t>((old & 0xC01F) | 0x0C20);
  else *r = old;
  return 0;
}

}  // extern "C"

namespace vdl {

bool UpdateBoardRegister(uint32_t offset, uint16_t clear, uint16_t set) {
  volatile uint16_t* r = Reg(offset);
  if (!r) return false;
  std::lock_guard<std::mutex> lock(BlockMutex());
  *r = static_cast<uint16_t>((*r & ~clear) | set);
  return true;
}

// Forgets the software state only; the registers keep their values until the next Init.
void ResetGpioDriver() {
  initialised = false;
  for (int& m : modes) m = kNotProgrammed;
}

}  // namespace vdl
