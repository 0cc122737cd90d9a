// Fakes of what the picture, aspect and signal-format services call: a small model of the display
// layer (picture levels, picture commands, colour temperature and mode, PC geometry, display
// mode, signal format and group, 4:3 flag, D-terminal aspect lines, the panel's energy-saving
// steps), the user settings they store, the toolkit's current source, and the signal status and
// data-broadcast state of the application. Calls that change something are recorded as
// "name arg ..." (the panel's power steps with " at <monotonic ms>"); any thread may call them.
// Tests set the model, then run the code; they call picfake::Reset() first.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace picfake {

// Indexes of the picture levels in Display::levels.
enum Level { kBrightness, kContrast, kSaturation, kSharpness, kHue, kLevels };

struct Display {
  uint32_t levels[2][kLevels] = {{50, 50, 50, 50, 50}, {50, 50, 50, 50, 50}};
  std::map<uint32_t, int32_t> commands[2];  // picture command item -> value
  uint32_t colour_temp = 1;
  uint32_t picture_mode[2] = {0, 0};
  // Phase, clock, H/V position, H/V size.
  uint32_t phase = 50, clock = 50, hposition = 50, vposition = 50, hsize = 50, vsize = 50;
  uint32_t display_mode = 1;           // what VDL_Ext_Disp_SetDisplayMode last set
  uint32_t real_display_mode = 1;      // the video misc table's current display mode
  uint32_t video_format = 0;           // VDL_Ext_Disp_GetVideoFormat(0)
  uint32_t input_id = 501;             // VDL_Comm_GetInputID(0)
  int32_t video_group = 5;             // VDL_Ext_GetVideoGrpID(0)
  uint8_t four_by_three = 0;           // video misc 4:3 flag
  uint32_t dtv_aspect = 2;             // signal information's aspect
  uint32_t dsub_mode[3] = {1, 7, 22};  // DSub_AspectDetect(port) for ports 1 and 2
  bool fail_writes = false;            // every setter of the layer answers VDL_FAILED
};

struct Settings {
  uint32_t power_consumption = 0;
  int32_t backlight = 0, standard_backlight = 0, dynamic_backlight_level = 0;
  int32_t dynamic_backlight = 0, noise_reduction = 0, dci = 0, cinema = 0;
  int32_t aspect = 10;
  uint32_t exhibition_guide = 1;
  bool aspect_read_fails = false;
};

struct App {
  uint32_t source = 501;  // Corv_Ttk_Input_GetCurSrcID(0)
  bool signal_good = true;
  int32_t signal_format = 0;
  int32_t refresh_rate = 60;
  bool dtv = false;       // APP_Win_IsDTV(0)
  bool bml_full = false;  // APP_SYS_IsBMLFullScreen
};

struct State {
  Display display;
  Settings settings;
  App app;
};

// The model (set it before starting threads; the fakes read and write it under their lock).
State& S();
void Reset();
std::vector<std::string> Calls();
// The recorded calls whose text starts with `prefix`.
std::vector<std::string> CallsTo(const std::string& prefix);
void ClearCalls();

}  // namespace picfake
