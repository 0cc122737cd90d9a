// Recording fakes of what the music player and the picture viewer call outside the decoders: the
// toolkit's clip player (with a clip thread of its own that pulls the reader), the A/V core's
// timer, the display layer's image mode, the toolkit's background services and application
// control's mute, cover, still image, source and notification calls. Every call is recorded as
// "name arg ..."; any thread may call them. Tests call mediafake::Reset() first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mediafake {

struct Settings {
  uint32_t buffer_phys = 0x02345000;  // what VDL_Ext_Disp_GetBufferAddr answers (0: no buffer)
  int input_source = 113;             // APP_Input_GetInputSrcID
  int timer_mode = 3;                 // Corv_Streamhub_TimerGetMode
  // The clip thread: pulls the reader in `chunk`-byte reads after each play until it returns 0 or
  // less, then calls the player callback with (101, 0), as the A/V core does at the end of a clip.
  bool clip_thread = false;
  int chunk = 4096;
};

void Reset(const Settings& settings = Settings());
std::vector<std::string> Calls();
std::vector<std::string> CallsTo(const std::string& name);
void ClearCalls();
std::vector<uint32_t> Notifications();
// Bytes the clip thread pulled since the last play.
uint64_t ClipBytes();
// Waits until the clip thread has delivered its end callback (plays that ran to their end).
void WaitClipEnds(int count);
// Clip stops called on the clip thread itself (where the A/V core's stop would wait forever).
int StopsOnClipThread();
// Ends the clip thread (joins it).
void StopClipThread();

}  // namespace mediafake
