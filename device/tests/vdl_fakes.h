// Recording stand-ins of the layer's neighbours for the unit tests: the audio component's
// attribute call and hooks (display client library) and the A/V core's lip-sync and effect calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vdl_display_client.h"

// What a test scripts for VexoGetInputerSignal; the fake copies it into the client's record.
struct VexoInputSignal {
  uint8_t SignalId;  // the device's signal id (the layer maps it to a signal code)
  uint16_t Reserved;
  uint16_t Width;
  uint16_t Height;
  uint8_t Progressive;
  uint16_t FrameRate;
};

namespace vdltest {

// Calls seen, in order: "attr 83 20" (attribute 129: the first word of the block it points to),
// "parvo 4", "open", "start 0 48000 2 16", "stop", "notifier", "socdata",
// "srs 1", "truvol 0", "dualmono 3", "stereo 3".
std::vector<std::string> Calls();
void ClearCalls();
// The attribute calls only, as {attribute, value}.
std::vector<std::pair<uint32_t, uint32_t>> Attributes();
// Adds a call to the journal.
void Record(const std::string& call);
// The block the last LipSync_Open filled (null before).
const void* LipSyncBlock();
// The next LipSync_Open answers this (0 success).
void SetLipSyncOpenResult(int result);

// What the display client stand-ins answer (ResetScripted: the fixture's start and end).
struct Display {
  VexoInputSignal signal[2] = {};      // VexoGetInputerSignal per window
  uint32_t screen[106] = {};           // VexoGetScreen by command
  uint32_t auto_adjust = 1;            // VexoSetScreen(8): 0 a failed adjustment
  VexoWindowPosition window[9] = {};   // VexoGetWindowPosition by selector
  uint8_t registers[64][256] = {};     // VexoReadRegister (writes land here too, masked)
  uint8_t hdmi_mode = 0;               // VexoGetHDMIMode
  uint8_t parvo_sync = 0;              // VexoGetParvoSync
  uint32_t buffer = 0;                 // VexoGetBufferAddr
  uint8_t adc_gain[3] = {};            // VexoGetADCRGBGain
  uint16_t adc_offset[3] = {};         // VexoGetADCRGBOffset
  int bml_status = 1;                  // FakeBMLStatus
  uint8_t bml_video_status = 0;
};
Display& Scripted();
void ResetScripted();
// The recorded calls that start with `prefix` ("contrast", "pictcmd 1"), in order.
std::vector<std::string> CallsOf(const std::string& prefix);

}  // namespace vdltest

// The data-broadcast host's answer on the browser's video as the script has it; a test installs it
// with VDL_SetBMLStatusQuery.
extern "C" int FakeBMLStatus(uint8_t* status);
