// The board's GPIO functions: the pins wired to the amplifier, the line outputs, the headphone
// socket, the LNB supply, the panel and the tuner module, and the board's inputs with their video
// and audio paths. Published through VDLGPIO.
#include "VDLGpio.h"
#include "vdl_internal.h"

namespace {

// Maps board functions to GPIO pins and looks up the video and audio paths of each input in a
// fixed table. The GPIO_ functions do the work and ignore the results of the driver and switch
// calls, so VDL_OK does not prove that a pin changed. Small slot functions cast five generic
// arguments to the types these functions take. Their addresses fill VDLGPIO, the writable table
// callers go through, which ResetGpio restores from a constant copy.
const char kSource[] = "Src/VDL_gpio";

// The active level differs by pin: the backlight and TCON outputs are on when low, and the
// headphone input reads low when plugged. The other outputs get the caller's value unchanged.
enum Pin {
  kLineMuteA = 40,
  kPanelOd = 42,
  kLnbPower = 43,
  kLineMuteB = 46,
  kAmpPowerDown = 48,
  kHeadphone = 50,
  kLnbStatus = 51,
  kTunerPower = 52,
  kPwmPin = 57,
  kBacklight = 59,
  kTcon = 60,
};

constexpr int32_t kUnsupported = -2;  // an input the board lacks (or a path it cannot give)

// A path of -1, as in the VDL_INPUT_NONE row, is a real value and not kUnsupported (-2), so that
// input passes validation.
struct BoardInput {
  uint32_t id;
  int32_t path, channel;  // video; kUnsupported: no video path
  int32_t audio;          // kUnsupported: no audio path
};

// Every input the toolkit names; "valid" means both paths exist.
const BoardInput kInputs[] = {
    {101, 1, 2, 8},     {110, 1, 2, 8},     {111, 1, 2, 8},
    {112, 128, 0, 2},   {113, 128, 0, 2},   {154, 128, 0, 2},   {155, 128, 0, 2},
    {301, 1, 1, 6},     {302, 1, 1, 6},     {351, 1, 3, 5},     {352, 1, 3, 5},
    {401, 2, 4, 5},     {402, kUnsupported, 0, 6},
    {451, 2, 5, 7},
    {501, 19, 6, 3},    {502, 19, 6, 3},    {503, 19, 6, 3},
    {551, 19, 6, 7},    {552, 19, 6, 7},    {553, 19, 6, 7},
    {601, 128, 0, 2},   {602, 128, 0, kUnsupported},        {603, 128, 0, kUnsupported},
    {VDL_INPUT_NONE, -1, 7, 12},
};

// Returns null for an id not in the table. Otherwise the pointer refers to static data and stays
// valid.
const BoardInput* Find(uint32_t id) {
  for (const BoardInput& i : kInputs)
    if (i.id == id) return &i;
  return nullptr;
}

VDL_RESULT Unsupported(uint32_t id) {
  VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "This input is not supported, id=%d\n", static_cast<int>(id));
  return VDL_FAILED;
}

bool Hdmi(uint32_t id) { return (id >= 501 && id <= 503) || (id >= 551 && id <= 553); }

// 501 to 503 and 551 to 553 share the same three sockets, in the order 3, 1, 2. Other ids give 0,
// the switch's entry for no port.
uint8_t Port(uint32_t id) {
  switch (id) {
    case 501: case 551: return 3;
    case 502: case 552: return 1;
    case 503: case 553: return 2;
    default: return 0;
  }
}


}  // namespace

extern "C" {

VDL_RESULT GPIO_Init(const uint16_t* profile) {
  // A null profile means profile 12.
  const uint16_t p = profile ? *profile : 12;
  Corv_Veltra_GPIO_Init(&p);
  GPIO_SetAMPPwDn(0);
  // Both line outputs are muted, one call per pin, and the backlight is switched off, so the set
  // starts silent and dark.
  GPIO_SetAudioLineMute(1, 1);
  GPIO_SetAudioLineMute(1, 0);
  GPIO_SetBacklight_PwOn(0);
  return VDL_OK;
}

// On failure the outputs get -1 and 7, the same values as the VDL_INPUT_NONE row. Either pointer
// may be null.
VDL_RESULT GPIO_GetVideoPathChannel(uint32_t, uint32_t id, int32_t* path, uint32_t* channel) {
  const BoardInput* i = Find(id);
  if (!i || i->path == kUnsupported) {
    if (path) *path = -1;
    if (channel) *channel = 7;
    return Unsupported(id);
  }
  if (path) *path = i->path;
  if (channel) *channel = static_cast<uint32_t>(i->channel);
  return VDL_OK;
}

VDL_RESULT GPIO_GetAudioPathChannel(uint32_t, uint32_t id, uint32_t* path) {
  const BoardInput* i = Find(id);
  // Unlike the video lookup, a failure leaves *path untouched, so the caller must check the
  // result.
  if (!i || i->audio == kUnsupported) return Unsupported(id);
  if (path) *path = static_cast<uint32_t>(i->audio);
  return VDL_OK;
}

// Being in the table is not enough: 402 has no video path, and 602 and 603 have no audio path, so
// all three fail.
VDL_RESULT GPIO_ValidateInput(uint32_t, uint32_t id) {
  const BoardInput* i = Find(id);
  if (!i || i->path == kUnsupported || i->audio == kUnsupported) return Unsupported(id);
  return VDL_OK;
}

// The id is not validated: an unknown one selects port 0 and powers the tuner.
VDL_RESULT GPIO_SelectInput(uint32_t window, uint32_t id) {
  if (window != VDL_MAIN_WIN) return VDL_NOT_SUPPORTED;
  // Called for every input, so that leaving HDMI also deselects its port. The port selection
  // sleeps at least 200 ms, and this call blocks that long.
  HDMISwtich_SetPort(Port(id));
  // The tuner module is powered down for HDMI and for 154 and 155, and powered for all other ids.
  GPIO_SetSharpTunerPower((Hdmi(id) || id == 154 || id == 155) ? 0 : 1);
  return VDL_OK;
}

// Ids outside the two groups leave the selector as it is and still return VDL_OK. That includes
// 551 to 553, which share the HDMI sockets but have audio path 7 instead of 3.
VDL_RESULT GPIO_SelectAudioInput(uint32_t, uint32_t id) {
  if (id == 112 || id == 113 || id == 154 || id == 155) Corv_Veltra_GPIO_SelectAudio(1);
  else if (id >= 501 && id <= 503) Corv_Veltra_GPIO_SelectAudio(2);
  return VDL_OK;
}

VDL_RESULT GPIO_SetPWM(uint8_t a, uint8_t b) {
  Corv_Veltra_GPIO_PWM_SetPort(kPwmPin, a, b);
  return VDL_OK;
}

VDL_RESULT GPIO_SetBacklight_PwOn(uint8_t on) {
  // Active low: on = 1 drives the pin to 0.
  Corv_Veltra_GPIO_SetPort(kBacklight, on ? 0 : 1);
  return VDL_OK;
}

VDL_RESULT GPIO_SetTCONOn(uint8_t on) {
  Corv_Veltra_GPIO_SetPort(kTcon, on ? 0 : 1);
  return VDL_OK;
}

VDL_RESULT GPIO_HeadPhone_Detect(uint8_t* plugged) {
  // Starts at 1, the unplugged level, so a read that leaves it alone reports no headphone.
  uint8_t level = 1;
  Corv_Veltra_GPIO_GetPort(kHeadphone, &level);
  VDL_LOG(VDL_TRACE_DISPLAY, 4, kSource, "bStatus=%d\n", level);
  if (plugged) *plugged = level ? 0 : 1;
  return VDL_OK;
}

// Reports the raw pin level, not inverted, and 0 if the read leaves it alone.
VDL_RESULT GPIO_GetLNBPowerStatus(uint8_t* level) {
  uint8_t v = 0;
  Corv_Veltra_GPIO_GetPort(kLnbStatus, &v);
  if (level) *level = v;
  return VDL_OK;
}

VDL_RESULT GPIO_LNBPower_Enable(uint8_t on) {
  Corv_Veltra_GPIO_SetPort(kLnbPower, on);
  return VDL_OK;
}

VDL_RESULT GPIO_SetAudioLineMute(uint8_t value, uint8_t line) {
  // Any non-zero line selects pin 40, and 0 selects pin 46.
  Corv_Veltra_GPIO_SetPort(line ? kLineMuteA : kLineMuteB, value);
  return VDL_OK;
}

VDL_RESULT GPIO_PanelODSelect(uint8_t value) {
  Corv_Veltra_GPIO_SetPort(kPanelOd, value);
  return VDL_OK;
}

VDL_RESULT GPIO_SetAMPPwDn(uint8_t value) {
  Corv_Veltra_GPIO_SetPort(kAmpPowerDown, value);
  return VDL_OK;
}

VDL_RESULT GPIO_SetSharpTunerPower(uint8_t on) {
  Corv_Veltra_GPIO_SetPort(kTunerPower, on);
  return VDL_OK;
}


}  // extern "C"

namespace {

// The table's slot shapes over the functions above.
template <typename T>
T* Ptr(uintptr_t v) {
  // A zero argument becomes a null pointer, which the GPIO_ functions accept for their outputs and
  // for the profile.
  return reinterpret_cast<T*>(v);
}
// Keeps the low eight bits only, so 256 arrives as 0 and would switch a function off.
uint8_t Byte(uintptr_t v) { return static_cast<uint8_t>(v); }
uint32_t Word(uintptr_t v) { return static_cast<uint32_t>(v); }

VDL_RESULT SlotInit(uintptr_t p, uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return GPIO_Init(Ptr<const uint16_t>(p)); }
VDL_RESULT SlotVideoPath(uintptr_t w, uintptr_t id, uintptr_t path, uintptr_t channel, uintptr_t) {
  return GPIO_GetVideoPathChannel(Word(w), Word(id), Ptr<int32_t>(path), Ptr<uint32_t>(channel));
}
VDL_RESULT SlotAudioPath(uintptr_t w, uintptr_t id, uintptr_t path, uintptr_t, uintptr_t) {
  return GPIO_GetAudioPathChannel(Word(w), Word(id), Ptr<uint32_t>(path));
}
VDL_RESULT SlotSelectInput(uintptr_t w, uintptr_t id, uintptr_t, uintptr_t, uintptr_t) {
  return GPIO_SelectInput(Word(w), Word(id));
}
VDL_RESULT SlotSelectAudio(uintptr_t w, uintptr_t id, uintptr_t, uintptr_t, uintptr_t) {
  return GPIO_SelectAudioInput(Word(w), Word(id));
}
VDL_RESULT SlotValidate(uintptr_t w, uintptr_t id, uintptr_t, uintptr_t, uintptr_t) {
  return GPIO_ValidateInput(Word(w), Word(id));
}
// Fills slots that have no action on this board: callers get VDL_OK and nothing changes.
VDL_RESULT SlotNothing(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return VDL_OK; }
VDL_RESULT SlotPwm(uintptr_t a, uintptr_t b, uintptr_t, uintptr_t, uintptr_t) { return GPIO_SetPWM(Byte(a), Byte(b)); }
VDL_RESULT SlotBacklight(uintptr_t on, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  return GPIO_SetBacklight_PwOn(Byte(on));
}
VDL_RESULT SlotTcon(uintptr_t on, uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return GPIO_SetTCONOn(Byte(on)); }
VDL_RESULT SlotHeadphone(uintptr_t out, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  return GPIO_HeadPhone_Detect(Ptr<uint8_t>(out));
}
VDL_RESULT SlotLnbStatus(uintptr_t out, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  return GPIO_GetLNBPowerStatus(Ptr<uint8_t>(out));
}
VDL_RESULT SlotLnbPower(uintptr_t on, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  return GPIO_LNBPower_Enable(Byte(on));
}
// The 1 is the answer itself, passed as the result; no output pointer is written.
VDL_RESULT SlotUsbSwitch(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return 1; }
VDL_RESULT SlotLineMute(uintptr_t value, uintptr_t line, uintptr_t, uintptr_t, uintptr_t) {
  return GPIO_SetAudioLineMute(Byte(value), Byte(line));
}
VDL_RESULT SlotHdmiInt(uintptr_t out, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  // Always reports 0 and touches no pin.
  if (out) *Ptr<uint8_t>(out) = 0;
  return VDL_OK;
}
VDL_RESULT SlotPanelOd(uintptr_t value, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  return GPIO_PanelODSelect(Byte(value));
}
VDL_RESULT SlotAmpPowerDown(uintptr_t value, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  return GPIO_SetAMPPwDn(Byte(value));
}

}  // namespace

// The position is the slot number, 0 to 22, so entries must not be moved or dropped. Slots 6 and 7
// are null, and a caller must not call through them.
const VDLSlotTable_t kPristineGpio = {{
    SlotInit, SlotVideoPath, SlotAudioPath, SlotSelectInput, SlotSelectAudio, SlotValidate,
    nullptr, nullptr,                                   // 6, 7
    SlotNothing,                                        // 8
    SlotPwm, SlotBacklight, SlotTcon, SlotHeadphone, SlotLnbStatus, SlotLnbPower,
    SlotUsbSwitch,                                      // 15 GetUsbSwitch: 1
    SlotNothing,                                        // 16 SetUsbSwitch
    SlotLineMute, SlotHdmiInt, SlotPanelOd,
    SlotNothing, SlotNothing,                           // 20 SetAFTtoMCU, 21 SetAMPReset
    SlotAmpPowerDown,
}};

// A writable copy, so single slots can be replaced at run time without losing the originals.
VDLSlotTable_t VDLGPIO = kPristineGpio;

namespace vdl {

void ResetGpioDriver();

void ResetGpio() {
  // Undoes any replaced slot before the driver's own state is reset.
  VDLGPIO = kPristineGpio;
  ResetGpioDriver();
}


}  // namespace vdl
