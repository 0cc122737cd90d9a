// The two objects the HDMI input device owns and drives from the timer service: the mode
// detection, which classifies the measured timing into a signal code from the settings database's
// mode list, and the receiver state machine, which walks the receiver from no clock to playback.
// Both are plain event handlers without interface ids: QueryInterface answers ZU_E_NOINTERFACE,
// AddRef and Release do nothing, and the device deletes them.
//
// A pass waits only in DetectionSleep, with the display lock released; when the device stopped
// detection meanwhile (SetDetectionStop(1)) the sleep throws THDMIDetectionStopped, which unwinds
// to ProcessEvent. The device catches it too where it calls a waiting operation itself, so a stop
// never leaves the HDMI code.
#pragma once

#include <stdint.h>

#include "display/device.h"
#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_result.h"

// Thrown by DetectionSleep when detection was stopped during the sleep.
struct THDMIDetectionStopped {};

// The logger of every HDMI source file.
HYX_Logger* HdmiLog();

// Receiver register access through a logical page's index port (the page is selected first).
uint8_t HdmiReadIndexed(uint8_t page, uint8_t reg);
void HdmiWriteIndexed(uint8_t page, uint8_t reg, uint8_t value);
// Sets (on) or clears the bits of an index register, leaving the others.
void HdmiWriteIndexedBits(uint8_t page, uint8_t reg, uint8_t bits, bool on);

// Two bytes of consecutive index registers, low byte first.
uint16_t HdmiReadIndexed16(uint8_t page, uint8_t low);
// Reads an infoframe at register `first` into `frame` (the 4 header bytes type, version, length,
// checksum, then the data), each byte with `read`: true when its length is 1 to 25 and its bytes
// sum to 0. `frame` holds 29 bytes. Without a reader, from the packet page 0x2C.
bool HdmiReadInfoFrame(uint8_t first, uint8_t* frame, uint8_t (*read)(uint8_t reg) = nullptr);
// A timing snapshot of the receiver and its change test: a total outside the stored one plus or
// minus 3 (unsigned, so a total below 3 always counts), a clock count more than 3 away, or
// another HDMI mode.
struct THDMITiming {
  uint16_t hTotal, vTotal;
  uint8_t clock, hdmiMode;
};
bool HdmiTimingChanged(const THDMITiming& now, const THDMITiming& stored);

// The HDMI versions' frame-rate codes.
enum : uint32_t {
  HDMI_RATE_25 = 0x00030002,
  HDMI_RATE_30 = 0x00030004,
  HDMI_RATE_50 = 0x00030007,
  HDMI_RATE_60 = 0x0003000B,
  HDMI_RATE_100 = 0x00030013,
  HDMI_RATE_120 = 0x00030014,
};
// The code of the measured rate `hz` in the family of `code` (the 30 Hz family: 30, 60, 120; the
// 25 Hz family: 25, 50, 100); any other code unchanged.
uint32_t HdmiRateOfFamily(uint32_t code, uint32_t hz);

// An event handler owned by the HDMI device.
template <class Interface>
class THDMIPlain : public Interface {
 public:
  ZuResult QueryInterface(uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 0; }
  uint32_t Release() override { return 0; }
};

// Sleeps with the display lock released; throws THDMIDetectionStopped when *stop is set after.
void HdmiDetectionSleep(uint32_t ms, const volatile uint8_t* stop);

struct TIHDMIModeDetection : TIEventHandler {
  virtual void ClearFlag() = 0;
  virtual uint16_t GetHTotal() = 0;
  virtual uint16_t GetVTotal() = 0;
  virtual void SetDetectOutput(EOutputType output) = 0;
  // Fills the capture timing: 1 with the default 720x480 timing, 0 with the measured one.
  virtual uint8_t GetWindowPara(TCustomTiming* timing) = 0;
  virtual uint8_t GetSignalStableStatus() = 0;
  virtual void SetHDMIPC(uint8_t on) = 0;
  virtual void SetDetectionStop(uint8_t stop) = 0;
};

struct TIHDMIStateMachine : TIEventHandler {
  virtual uint16_t GetAudioSampleRate() = 0;
  virtual uint16_t GetAudioFormat() = 0;
  virtual uint8_t GetVideoFormat() = 0;  // 0 RGB, 1 YCbCr 4:4:4, 2 YCbCr 4:2:2, 3 DVI
  virtual void SetHDMIVideoFormat(uint8_t format) = 0;
  virtual uint8_t IsHDMINotDVI() = 0;
  virtual void InitializeHDMI() = 0;
  virtual void SetHotPlugHandler(void (*handler)(uint8_t)) = 0;
  virtual void SetEQToggleHandler(void (*handler)()) = 0;
  // The code of the measured rate in the family of the nominal `code`.
  virtual uint32_t GetHDMIRealVRate(uint32_t code) = 0;
  virtual void SetOutputHsPolarityAsPositive(uint8_t on) = 0;
  virtual uint8_t IsInternalEDIDEnabled() = 0;
  virtual void SetInternalEDIDEnable(uint8_t on) = 0;
  // A 256-byte EDID image: 1 loaded, 0 refused (a shorter image, or a receiver without one).
  virtual uint8_t LoadInternalEDID(const uint8_t* edid, uint32_t length) = 0;
  virtual uint8_t IsStatePlayBack() = 0;
  virtual uint8_t IsVideoStable() = 0;
  virtual void EnableClkTermination(uint8_t on) = 0;
  virtual void SetClkTerminationCtrl(uint8_t on) = 0;
  virtual uint8_t IsInterlaceBaseOnVRes() = 0;
  virtual void SetDetectionStop(uint8_t stop) = 0;
  virtual void SetMute(uint8_t video, uint8_t audio) = 0;
};

// What the receiver state machines read of their device besides TIDeviceHDMI: the outputs it is
// enabled on (index by EOutputType).
struct THDMIOutputs {
  const uint8_t* enabled;
};
