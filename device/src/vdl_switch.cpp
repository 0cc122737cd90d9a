// The source switch: the input shown in each window, the per-window path record, the audio
// outputs that follow each window, window swap, the demultiplexer path bits and HDMI inputs that
// carry a DVI signal.
#include <mutex>

#include "panelhost/panelhost.h"
#include "vdl_internal.h"

namespace {

const char kSource[] = "Src/VDL_switch";

std::mutex& SwitchMutex() {
  static std::mutex m;
  return m;
}

uint32_t follows[VDL_AUDIO_OUTPUTS] = {0, 0, 0, 0};           // the window each output follows
uint32_t selected[2] = {VDL_INPUT_NONE, VDL_INPUT_NONE};     // the source last selected per window

uint32_t Window(uint32_t w) { return w <= VDL_SUB_WIN ? w : VDL_MAIN_WIN; }

uintptr_t Address(void* p) { return reinterpret_cast<uintptr_t>(p); }

// Sets up one output for an input: its DAC input code, the audio layer, the board's lines.
void SetUpOutput(uint32_t output, uint32_t input) {
  uint32_t code = 12;
  if (VDLGPIO.Slot[2]) VDLGPIO.Slot[2](output, input, Address(&code), 0, 0);
  if (VDLAudio.SetInput) VDLAudio.SetInput(output, code);
  if (VDLGPIO.Slot[4]) VDLGPIO.Slot[4](output, input, 0, 0, 0);
}

// Routes every output that follows `window`; with nothing shown there, the output moves to the
// other window and takes its input.
void RouteWindow(uint32_t window, uint32_t input) {
  for (uint32_t output = 0; output < VDL_AUDIO_OUTPUTS; output++) {
    uint32_t use = input;
    {
      std::lock_guard<std::mutex> lock(SwitchMutex());
      if (follows[output] != window) continue;
      if (input == VDL_INPUT_NONE) {
        follows[output] = window == VDL_MAIN_WIN ? VDL_SUB_WIN : VDL_MAIN_WIN;
        use = SavedPath[follows[output]].InputID;
      }
    }
    SetUpOutput(output, use);
  }
}

void ApplyAudio() {
  if (VDLAudio.ApplySetting) VDLAudio.ApplySetting();
}

VDL_RESULT Switch_SelectVideoSource(uint32_t window, uint32_t input) {
  window = Window(window);
  if (VDLGPIO.Slot[5]) {
    const VDL_RESULT valid = VDLGPIO.Slot[5](window, input, 0, 0, 0);
    if (valid != VDL_OK) return valid;
  }
  BexaAudioSetAttr(42, 0);
  {
    std::lock_guard<std::mutex> lock(SwitchMutex());
    selected[window] = input;
  }
  VDL_LOG(VDL_TRACE_DISPLAY, 5, kSource, "win:%d ID:%d\n", static_cast<int>(window), static_cast<int>(input));
  uint32_t path = 0, channel = 0;
  if (VDLGPIO.Slot[1] && VDLGPIO.Slot[1](window, input, Address(&path), Address(&channel), 0) == VDL_OK) {
    const bool changed = SavedPath[window].Path != path || SavedPath[window].Channel != channel;
    SavedPath[window] = {input, path, channel};
    if (changed) {
      // The analog decoder looks for the colour systems of the new input: NTSC on the analog
      // tuner, NTSC, NTSC 4.43 and PAL on composite and S-video (the display handle is unused).
      if (input == 110 || input == 111) VexoSetParvoDetectSignal(0, 4);
      else if (input == 301 || input == 351) VexoSetParvoDetectSignal(0, 38);
      if (VDLVideo.SetInput) VDLVideo.SetInput(window, path, channel, 0, 0);
    }
    if (VDLGPIO.Slot[3]) VDLGPIO.Slot[3](window, input, 0, 0, 0);
  }
  RouteWindow(window, input);
  if (VDLVideo.ApplySetting) VDLVideo.ApplySetting(window, input, 0, 0, 0);
  ApplyAudio();
  BexaAudioSetAttr(41, 0);
  return VDL_OK;
}

VDL_RESULT Switch_SetAudioSourceWin(uint32_t output, uint32_t window) {
  if (output >= VDL_AUDIO_OUTPUTS) return VDL_BAD_PARAMETER;
  window = Window(window);
  uint32_t input;
  {
    std::lock_guard<std::mutex> lock(SwitchMutex());
    follows[output] = window;
    input = selected[window];
  }
  for (uint32_t o = 0; o < VDL_AUDIO_OUTPUTS; o++) {
    bool follows_window;
    {
      std::lock_guard<std::mutex> lock(SwitchMutex());
      follows_window = follows[o] == window;
    }
    if (follows_window) SetUpOutput(o, input);
  }
  return VDL_OK;
}

VDL_RESULT Switch_GetAudioSourceWin(uint32_t output, uint32_t* window) {
  if (output >= VDL_AUDIO_OUTPUTS || !window) return VDL_BAD_PARAMETER;
  std::lock_guard<std::mutex> lock(SwitchMutex());
  *window = follows[output];
  return VDL_OK;
}

VDL_RESULT Switch_SwapWin() {
  uint32_t path0 = 0, channel0 = 0, path1 = 0, channel1 = 0;
  const uint32_t main_input = SavedPath[0].InputID, sub_input = SavedPath[1].InputID;
  VDL_RESULT result = VDL_OK;
  if (VDLGPIO.Slot[1]) {
    VDLGPIO.Slot[1](0, sub_input, Address(&path0), Address(&channel0), 0);
    result = VDLGPIO.Slot[1](1, main_input, Address(&path1), Address(&channel1), 0);
  }
  if (path0 != SavedPath[0].Path || path1 != SavedPath[1].Path) {
    const VDLSavedPath t = SavedPath[0];
    SavedPath[0] = SavedPath[1];
    SavedPath[1] = t;
    if (VDLVideo.SwapDisplay) VDLVideo.SwapDisplay(0, 0, 0, 0, 0);
  } else {
    SavedPath[0].InputID = sub_input;
    SavedPath[1].InputID = main_input;
    SavedPath[0].Channel = channel0;
    SavedPath[1].Channel = channel1;
    for (uint32_t w = 0; w < 2; w++) {
      if (VDLVideo.SetInput) VDLVideo.SetInput(w, SavedPath[w].Path, SavedPath[w].Channel, 0, 0);
      if (VDLGPIO.Slot[3]) VDLGPIO.Slot[3](w, SavedPath[w].InputID, 0, 0, 0);
    }
  }
  {
    std::lock_guard<std::mutex> lock(SwitchMutex());
    selected[0] = SavedPath[0].InputID;
    selected[1] = SavedPath[1].InputID;
  }
  for (uint32_t w = 0; w < 2; w++) {
    if (VDLVideo.ApplySetting) VDLVideo.ApplySetting(w, SavedPath[w].InputID, 0, 0, 0);
  }
  ApplyAudio();
  RouteWindow(0, SavedPath[0].InputID);
  RouteWindow(1, SavedPath[1].InputID);
  return result;
}

// The demultiplexer path bits: bits 1-0 of the byte at 0x8E (the low byte of its 16-bit register).
VDL_RESULT Switch_SetAirPath() {
  vdl::UpdateBoardRegister(0x8E, 0x0003, 0x0001);
  return VDL_OK;
}

VDL_RESULT Switch_SetBSCSPath() {
  vdl::UpdateBoardRegister(0x8E, 0x0003, 0);
  return VDL_OK;
}

VDL_RESULT Switch_DetectDVIHDMISource() {
  const uint32_t input = SavedPath[0].InputID;
  if (input != 501 && input != 502 && input != 551 && input != 552) return VDL_OK;
  uint8_t mode = 1;  // without the video extension the signal counts as HDMI
  if (VDLVideoExt.Slot[5]) VDLVideoExt.Slot[5](Address(&mode), 0, 0, 0, 0);  // VideoExt_GetHDMIMode
  const bool hdmi = mode != 0;
  uint32_t now = input;
  if (VDL_Comm_GetVideoFormat(0) >= 6 && !hdmi) {
    if (input == 501) now = 551;
    if (input == 502) now = 552;
  } else {
    if (input == 551) now = 501;
    if (input == 552) now = 502;
  }
  if (now != input) {
    SavedPath[0].InputID = now;
    RouteWindow(0, now);
  }
  return VDL_OK;
}

VDL_RESULT Switch_Init(uint32_t) { return VDL_OK; }

const VDLSwitch_t kPristineSwitch = {
    Switch_SelectVideoSource, Switch_SetAudioSourceWin, Switch_GetAudioSourceWin, Switch_SwapWin,
    Switch_SetAirPath,        Switch_SetBSCSPath,       Switch_DetectDVIHDMISource, Switch_Init,
};

}  // namespace

VDLSwitch_t VDLSwitch = kPristineSwitch;

namespace vdl {

void ResetSwitch() {
  VDLSwitch = kPristineSwitch;
  std::lock_guard<std::mutex> lock(SwitchMutex());
  for (auto& f : follows) f = 0;
  selected[0] = selected[1] = VDL_INPUT_NONE;
}

}  // namespace vdl
