// The audio slots of the display layer: mute, levels, audio mode, the source of each output with
// the lip-sync hook of the audio component, S/PDIF, and the analog sound mode of the BTSC chip.
#include <mutex>

#include "vdl_audio_internal.h"

namespace {

// Turns the calls of the audio table into attribute writes to the audio component, and remembers
// each output's mute flag and selected input. Audio_Init links the level slots, which start out
// null, applies the settings and then starts the BTSC chip. Selecting an input writes its route
// code and, for the main output, switches the lip-sync hook, whose notifications can later restart
// the lip-sync stream. The mutex guards the remembered state and is released before the component
// is called.
const char kSource[] = "Src/VDL_audio/VDL_audio";

// Differs from every input that has a route, so the first selection of one is not mistaken for a
// repeat.
constexpr uint32_t kNoInput = 0xFFFFFFFFu;

uint8_t mute[VDL_AUDIO_OUTPUTS] = {};
uint32_t dac_input[VDL_AUDIO_OUTPUTS] = {kNoInput, kNoInput, kNoInput, kNoInput};
bool lipsync_connected = false;
Corv_Streamhub_LipSyncBuffers lipsync_data = {};

std::mutex& AudioMutex() {
  static std::mutex m;
  return m;
}

void NotSupportedOutput() { VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "Not Support for other output\n"); }

// Register value of a bass or treble menu value: 0-100 to 0-75.
int32_t RegisterLevel(int32_t value) {
  if (value > 100) value = 100;
  if (value < 0) value = 0;
  // Integer division rounds down: 50 gives 37, 100 gives 75.
  return (75 * value) / 100;
}

void UpdateSPDIF() {
  uint8_t muted;
  uint32_t input;
  {
    // Copies the state so that the attribute writes below run without the lock. The input is only
    // logged; the mute flag alone picks the path, 1 when muted and 5 otherwise.
    std::lock_guard<std::mutex> lock(AudioMutex());
    muted = mute[VDL_AUDIO_OUT_SPDIF];
    input = dac_input[VDL_AUDIO_OUT_SPDIF];
  }
  if (muted) {
    BexaAudioSetAttr(103, 1);
  } else {
    VDL_LOG(VDL_TRACE_DISPLAY, 3, kSource, "**********set spdif path to SOC\n");
    BexaAudioSetAttr(103, 5);
  }
  BexaAudioSetAttr(82, muted);
  VDL_LOG(VDL_TRACE_DISPLAY, 4, kSource, "=====%d=====CurDACInput:%d  %d\n", muted, static_cast<int>(input), muted);
}

VDL_RESULT Audio_SetMute(uint32_t output, uint8_t flag) {
  if (output >= VDL_AUDIO_OUTPUTS) {
    VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "Not Supported Items\n");
    return VDL_NOT_SUPPORTED;
  }
  {
    std::lock_guard<std::mutex> lock(AudioMutex());
    // Stored before the attribute writes because UpdateSPDIF reads the flag back. The block ends
    // first, as UpdateSPDIF takes this non-recursive mutex itself.
    mute[output] = flag;
  }
  if (output == VDL_AUDIO_OUT_MAIN) {
    BexaAudioSetAttr(78, flag);
  } else if (output == VDL_AUDIO_OUT_SPDIF) {
    UpdateSPDIF();
  } else {
    // The outputs other than main and S/PDIF share attribute 80, so the last call decides for them
    // together.
    BexaAudioSetAttr(80, flag);
  }
  return VDL_OK;
}

VDL_RESULT Audio_GetMute(uint32_t output, uint8_t* flag) {
  if (output >= VDL_AUDIO_OUTPUTS) return VDL_NOT_SUPPORTED;
  std::lock_guard<std::mutex> lock(AudioMutex());
  *flag = mute[output];
  return VDL_OK;
}

VDL_RESULT Audio_SetAudioMode(uint32_t window, uint32_t mode) {
  if (window != VDL_MAIN_WIN) return VDL_NOT_SUPPORTED;
  return VDLAudioMode.SetAudioMode(mode);
}

VDL_RESULT Audio_GetAudioMode(uint32_t window, uint32_t* mode) {
  if (window != VDL_MAIN_WIN) return VDL_NOT_SUPPORTED;
  if (!mode) return VDL_NULL_POINTER;
  return VDLAudioMode.GetCurMode(mode);
}

VDL_RESULT Audio_Init(void*) {
  AudioMode_Init();
  if (VDLAudioMisc.Head.Init) VDLAudioMisc.Head.Init(nullptr);
  // These are copies of the function pointers as they stand now: replacing a slot in VDLAudioMode
  // or VDLAudioMisc later does not reach VDLAudio until Audio_Init runs again.
  VDLAudio.SetVolume = VDLAudioMode.SetVolume;
  VDLAudio.GetVolume = VDLAudioMode.GetVolume;
  VDLAudio.SetBalance = VDLAudioMode.SetBalance;
  VDLAudio.GetBalance = VDLAudioMode.GetBalance;
  VDLAudio.SetBass = VDLAudioMode.SetBass;
  VDLAudio.GetBass = VDLAudioMode.GetBass;
  VDLAudio.SetTreble = VDLAudioMode.SetTreble;
  VDLAudio.GetTreble = VDLAudioMode.GetTreble;
  VDLAudio.SetSPDIFOut = VDLAudioMode.SetSPDIFOut;
  VDLAudio.GetSPDIFOut = VDLAudioMode.GetSPDIFOut;
  VDLAudio.SetAVC = VDLAudioMisc.SetAutoVolume;
  VDLAudio.GetAVC = VDLAudioMisc.GetAutoVolume;
  VDLAudio.SetSurround = VDLAudioMisc.SetSurround;
  VDLAudio.GetSurround = VDLAudioMisc.GetSurround;
  VDLAudioMode.ApplySetting();
  // Master 1 is /dev/i2c-0. The result is not passed on, so audio start-up reports VDL_OK without
  // the chip too.
  AN16903A_Initialize(1, 0xB6);
  return VDL_OK;
}

VDL_RESULT Audio_ApplySetting() {
  VDLAudioMode.ApplySetting();
  VDLAudioMisc.ApplySetting(0);
  return VDL_OK;
}

// Route code of a DAC input; -1 for an input without one.
int RouteCode(uint32_t input) {
  // Inputs 0 and 1 share route 0. Input 4 and those above 9 have no route, which makes
  // Audio_SetInput skip the route attributes and return VDL_FAILED.
  switch (input) {
    case 0: case 1: return 0;
    case 2: return 8;
    case 3: return 1;
    case 5: return 3;
    case 6: return 4;
    case 7: return 5;
    case 8: return 6;
    case 9: return 7;
    default: return -1;
  }
}

VDL_RESULT Audio_SetInput(uint32_t output, uint32_t input) {
  VDL_LOG(VDL_TRACE_DISPLAY, 4, kSource, "AudioOut is %d, AudioDACInput is %d\n", static_cast<int>(output),
          static_cast<int>(input));
  if (output == VDL_AUDIO_OUT_SPDIF) {
    std::lock_guard<std::mutex> lock(AudioMutex());
    // S/PDIF has no repeat check and does not touch lip-sync; its route is written on every call.
    dac_input[output] = input;
  } else if (output < VDL_AUDIO_OUT_SPDIF) {
    {
      std::lock_guard<std::mutex> lock(AudioMutex());
      // A repeated selection ends here, so neither the route is rewritten nor lip-sync restarted.
      // The lock is dropped before Audio_InstallCB, which takes it again.
      if (dac_input[output] == input) return VDL_OK;
    }
    if (output == VDL_AUDIO_OUT_MAIN) {
      // Input 2 on the main output runs without lip-sync; every other input there installs the
      // hook and then sets dual-mono and stereo mode 3.
      if (input == 2) {
        VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "Clearl LipSync callback function to NULL\n");
        Audio_InstallCB(0);
      } else {
        VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "Install LipSync callback function \n");
        Audio_InstallCB(1);
        Corv_Streamhub_SetAudioDualMonoMode(0, 3);
        Corv_Streamhub_SetAudioStereoMode(0, 3);
      }
    }
    std::lock_guard<std::mutex> lock(AudioMutex());
    // Stored after the hook has been switched, so a notification arriving meanwhile is still
    // judged by the previous input.
    dac_input[output] = input;
  }
  VDL_RESULT result = VDL_FAILED;
  const int code = RouteCode(input);
  if (code >= 0) {
    // Attribute 74 gets the code for each output, followed by 76 for AV or 75 for the others:
    // input 7 on AV writes 5 to 74 and 76.
    BexaAudioSetAttr(74, static_cast<uint32_t>(code));
    if (output == VDL_AUDIO_OUT_AV) {
      BexaAudioSetAttr(76, static_cast<uint32_t>(code));
      result = VDL_OK;
    } else if (output < VDL_AUDIO_OUTPUTS) {
      BexaAudioSetAttr(75, static_cast<uint32_t>(code));
      result = VDL_OK;
    }
  }
  if (output == VDL_AUDIO_OUT_SPDIF) UpdateSPDIF();
  return result;
}

VDL_RESULT Audio_RestartLipsync() {
  VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "Restart Lip synce!!!\n");
  BexaAudioSetAttr(120, 0);
  return VDL_OK;
}

// Kept constant so that ResetAudio can undo the links made by Audio_Init.
const VDLAudio_t kPristineAudio = {
    Audio_SetMute, Audio_GetMute,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // linked by Audio_Init
    nullptr, nullptr,                                                        // woofer: defaulted
    Audio_SetAudioMode, Audio_GetAudioMode,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                    // linked by Audio_Init
    nullptr, nullptr, nullptr, nullptr,                                      // defaulted
    Audio_Init, Audio_ApplySetting, Audio_SetInput, Audio_RestartLipsync,
    {nullptr, nullptr},
};

}  // namespace

VDLAudio_t VDLAudio = kPristineAudio;

VDL_RESULT AudioMode_Init() {
  BexaAudioSetAttr(91, 0);
  BexaAudioSetAttr(98, 0);
  // Attributes 99 and 101 are the levels that Audio_SetBass and Audio_SetTreble write later, on
  // the register scale of 0-75 rather than the menu's 0-100.
  BexaAudioSetAttr(99, 50);
  BexaAudioSetAttr(100, 50);
  BexaAudioSetAttr(101, 50);
  BexaAudioSetAttr(131, 1);
  return VDL_OK;
}

VDL_RESULT Audio_SetVolume(uint32_t output, int32_t value) {
  const int32_t stored = value <= 0 ? 0 : (value > 100 ? 100 : value);
  // Multiplied in 64 bits, so a large value cannot overflow before the division. Value 40 with a
  // scale of 50 passes 20 to AudioMisc_MapVolume. The clamped copy serves only for storing.
  const int32_t mapped =
      AudioMisc_MapVolume(static_cast<int32_t>((static_cast<int64_t>(value) * AudioVolumeScale()) / 100));
  VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "set volume:%d\n", static_cast<int>(mapped));
  VDL_RESULT result = VDL_OK;
  if (output == VDL_AUDIO_OUT_MAIN) {
    BexaAudioSetAttr(83, static_cast<uint32_t>(mapped));
  } else if (output == VDL_AUDIO_OUT_HEADPHONE) {
    BexaAudioSetAttr(85, static_cast<uint32_t>(mapped));
  } else {
    NotSupportedOutput();
    result = VDL_NOT_SUPPORTED;
  }
  // Attribute 84 gets the mapped full volume whatever the output or value.
  BexaAudioSetAttr(84, static_cast<uint32_t>(AudioMisc_MapVolume(100)));
  // Also reached for an unsupported output: the value is handed to the store although the caller
  // gets VDL_NOT_SUPPORTED. Audio_SetBalance does the same, while bass and treble return before
  // storing.
  StoreOutputValue(0, output, stored);
  return result;
}

VDL_RESULT Audio_SetBalance(uint32_t output, int32_t value) {
  if (value > 100) value = 100;
  VDL_RESULT result = VDL_OK;
  if (output == VDL_AUDIO_OUT_MAIN) {
    BexaAudioSetAttr(87, static_cast<uint32_t>(value));
  } else {
    NotSupportedOutput();
    result = VDL_NOT_SUPPORTED;
  }
  StoreOutputValue(1, output, value);
  return result;
}

VDL_RESULT Audio_SetBass(uint32_t output, int32_t value) {
  if (value > 100) value = 100;
  const int32_t level = RegisterLevel(value);
  VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "nRealBass:%d, Bass: %d\n", static_cast<int>(level), static_cast<int>(value));
  if (output != VDL_AUDIO_OUT_MAIN) {
    NotSupportedOutput();
    return VDL_NOT_SUPPORTED;
  }
  // The level is written while attribute 98 is 2, and the delay holds it there before it returns
  // to 0. Keep this order when changing the sequence.
  BexaAudioSetAttr(98, 2);
  BexaAudioSetAttr(99, static_cast<uint32_t>(level));
  Corv_Util_Delay(10);
  BexaAudioSetAttr(98, 0);
  // Stores the menu value, not the register level: bass 80 is kept as 80 while the register gets
  // 60.
  StoreCurrentEq(0, value);
  return VDL_OK;
}

VDL_RESULT Audio_SetTreble(uint32_t output, int32_t value) {
  if (value > 100) value = 100;
  const int32_t level = RegisterLevel(value);
  if (output != VDL_AUDIO_OUT_MAIN) {
    NotSupportedOutput();
    return VDL_NOT_SUPPORTED;
  }
  // Unlike bass, treble is written without switching attribute 98.
  BexaAudioSetAttr(101, static_cast<uint32_t>(level));
  StoreCurrentEq(2, value);
  return VDL_OK;
}

extern "C" {

// The lip-sync hook of the audio component: on while output 0 plays an external input.
VDL_RESULT Audio_InstallCB(uint32_t enable) {
  if (enable) {
    bool connected;
    {
      // Opening happens once per connection. A failed open leaves the flag false, so the next
      // enable tries again.
      std::lock_guard<std::mutex> lock(AudioMutex());
      connected = lipsync_connected;
    }
    if (!connected) {
      if (Corv_Streamhub_LipSync_Open(0, &lipsync_data) != 0) {
        VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource,
                "First time connection of audio, VEXO audio get initialization data from 2nd Mips failed!\n");
        VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "Exit\n");
        return VDL_FAILED;
      }
      // The component reads the buffer description from this block, which lives as long as the
      // layer: the attribute's value is the block's address, pointer-sized.
      BexaAudioSetAttr(129, reinterpret_cast<uintptr_t>(&lipsync_data));
      std::lock_guard<std::mutex> lock(AudioMutex());
      lipsync_connected = true;
    }
    // Stopping first makes this a restart when a stream is already running.
    Corv_Streamhub_LipSync_Stop(0, 0);
    Corv_Streamhub_LipSync_Start(0, 0, 0, 48000, 2, 16);
    kdAudioInstallStreamhubCallBackExt(nullptr);
    kdAudioInstallNotifier(vexoAudNotifyCallBack);
    return VDL_OK;
  }
  // Switching off stops the stream but leaves the connection open and the notifier installed. The
  // notifier therefore checks the selected input itself.
  kdAudioInstallStreamhubCallBackExt(nullptr);
  kdAudioInstallNotifier(vexoAudNotifyCallBack);
  Corv_Streamhub_LipSync_Stop(0, 0);
  return VDL_OK;
}

void vexoAudNotifyCallBack(EM_VEXOAUD_Notify event, UN_VEXOAUD_NotifyParam param) {
  if (static_cast<uint32_t>(event) != 0 || param.bytes[0] != 0) return;
  {
    std::lock_guard<std::mutex> lock(AudioMutex());
    // Only input 3 on the main output reacts. The lock ends with this block, before the lip-sync
    // calls.
    if (dac_input[VDL_AUDIO_OUT_MAIN] != 3) return;
  }
  const uint8_t mode = param.bytes[4];
  // Modes 0 and 1 restart the stream with that mode; other values leave it running unchanged.
  if (mode > 1) return;
  Corv_Streamhub_LipSync_Stop(0, 0);
  Corv_Streamhub_LipSync_Start(0, 0, mode, 48000, 2, 16);
}

VDL_RESULT Audio_GetMaxBTSCMode(uint32_t* mode) {
  if (!mode) return VDL_NULL_POINTER;
  // Blocks for at least 40 ms, since the detection sleeps twice between its samples.
  const int detected = AN16903A_GetBTSCMode();
  *mode = (detected >= 1 && detected <= 3) ? static_cast<uint32_t>(detected) : 0;
  VDL_LOG(VDL_TRACE_DISPLAY, 6, kSource, "audio auto mode = %d, return %d to OSD\n", detected, static_cast<int>(*mode));
  return VDL_OK;
}

VDL_RESULT Audio_SetATVAudioMode(uint32_t menu_mode) {
  // Goes from menu mode to chip mode to register bits: 1 becomes 2 and writes 0x0, 2 becomes 6 and
  // writes 0x1, 9 becomes 4 and writes 0x0, 10 becomes 5 and writes 0x2. Others become 0 and write
  // 0x4.
  uint32_t mode = 0;
  switch (menu_mode) {
    case 1: mode = 2; break;
    case 2: mode = 6; break;
    case 9: mode = 4; break;
    case 10: mode = 5; break;
    default: mode = 0; break;
  }
  AN16903A_SetBTSCMode(mode);
  return VDL_OK;
}

}  // extern "C"

namespace vdl {

void ResetAudio() {
  ResetAudioRecords();
  // Drops the linked slots too, so Audio_Init has to run again before volume or tone calls go
  // through the table.
  VDLAudio = kPristineAudio;
  std::lock_guard<std::mutex> lock(AudioMutex());
  for (uint32_t i = 0; i < VDL_AUDIO_OUTPUTS; i++) {
    mute[i] = 0;
    dac_input[i] = kNoInput;
  }
  // Makes the next enable open the lip-sync connection anew and pass the block's address again.
  lipsync_connected = false;
  lipsync_data = {};
}

}  // namespace vdl
