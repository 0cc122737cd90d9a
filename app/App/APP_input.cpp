// The main window's input sources: the source table the source menu and the source keys walk, the
// switch of a window's source (picture, background supervision and calibration stopped and restored
// around the toolkit's switch; a tuner source tunes its last channel and turns on its demodulator),
// and the predicates on the kind of source a window shows.
//
// Threads: the source table belongs to the main thread, where the switches, the source-list rebuild
// and the UI's source menu (which reads and switches rows directly) run; the predicates only ask the
// toolkit and may run on any thread.
#include "APP_input.h"

#include "APP_Message.h"
#include "APP_background.h"
#include "APP_channel.h"
#include "APP_config.h"
#include "APP_factory.h"
#include "APP_power.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_video.h"
#include "Utility.h"
#include "VDL.h"
#include "VDLFrontEnd.h"
#include "app_assert.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "factory_internal.h"

namespace {

constexpr char kBoardDescription[] = "./Misc/system.cfg";
constexpr uint32_t kNotifySourceChanged = 0x200004;
constexpr int kEndMarker = 900;  // the toolkit's end of its source list
constexpr uint32_t kAnyService = 255;

constexpr int kRows = APP_INPUT_SOURCE_ROWS;
constexpr int kCs1Row = 3;
constexpr int kCs2Row = 4;
constexpr int kNoRow = kRows;  // a source the table does not have: the search starts after the last row

}  // namespace

extern "C" {
// Every row starts enabled; the rebuild decides.
InputSourceEnable t_InputSourceEnable[APP_INPUT_SOURCE_ROWS] = {
    {"ATV", 111, 1},   {"DTV", 113, 1},     {"BS", 154, 1},     {"CS1", 155, 1},    {"CS2", 155, 1},
    {"AV", 301, 1},    {"S-VIDEO", 351, 1}, {"D-SUB1", 401, 1}, {"D-SUB2", 402, 1}, {"PC", 451, 1},
    {"HDMI1", 501, 1}, {"HDMI2", 502, 1},   {"HDMI3", 503, 1}};
int32_t TVSourceList[APP_INPUT_SOURCE_IDS] = {111, 113, 154, 155, 301, 351, 401, 402, 451, 501, 502, 503};
}  // extern "C"

namespace {

constexpr int TotallSourceNum = APP_INPUT_SOURCE_IDS;

TVInputSrcID CurrentSource(int window) { return Corv_Ttk_Input_GetCurSrcID(static_cast<uint32_t>(window)); }

bool InRange(int window, uint32_t low, uint32_t high) {
  const uint32_t id = CurrentSource(window);
  return id >= low && id <= high;
}

// Hotel mode: the source-lock word's bits from bit 0 walk the rows from row 0; bit 3 (CS) stands for
// both CS rows. A set bit locks (disables) its rows, a clear bit enables them and counts once.
int32_t ApplyHotelLocks(uint32_t locks) {
  int32_t count = 0;
  int row = 0;
  for (int bit = 0; row < kRows; bit++) {
    const bool locked = (locks >> bit) & 1u;
    const int last = row == kCs1Row ? kCs2Row : row;
    for (int r = row; r <= last; r++) t_InputSourceEnable[r].enabled = locked ? 0 : 1;
    if (locked) {
      APP_TRACE(2, "\n\n Lock i = %d\n\n", last);
    } else {
      count++;
      APP_TRACE(2, "\n\n Unlock SourceListsCount=%d, i = %d\n\n", static_cast<int>(count), last);
    }
    row = last + 1;
  }
  return count;
}

// The board description's section Source: one key per row (CS for CS1; CS2 stays off). A key that
// cannot be read keeps its row enabled (the board has the source unless it says otherwise); a
// non-zero value enables the row and counts.
int32_t ApplyBoardSources() {
  static constexpr struct {
    const char* key;
    int row;
  } kKeys[] = {{"ATV", 0}, {"DTV", 1},    {"BS", 2},      {"CS", kCs1Row}, {"AV", 5},     {"S-VIDEO", 6},
               {"D-SUB1", 7}, {"D-SUB2", 8}, {"PC", 9}, {"HDMI1", 10},   {"HDMI2", 11}, {"HDMI3", 12}};
  for (InputSourceEnable& r : t_InputSourceEnable) r.enabled = 0;
  const bool open = Corv_Util_ParamParser_Init(kBoardDescription) == 0;
  int32_t count = 0;
  for (const auto& k : kKeys) {
    int value = 1;
    if (!open || Corv_Util_ParamParser_GetInt("Source", k.key, &value) == 0) {
      APP_TRACE(-1, "Get %s enable failed!!\n", k.key);
      value = 1;
    }
    t_InputSourceEnable[k.row].enabled = value != 0 ? 1 : 0;
    if (value != 0) count++;
  }
  if (open) Corv_Util_ParamParser_Free();
  return count;
}

// The row of the window's source (the first of the two CS rows for CS); kNoRow when absent.
int RowOfCurrent(int window) {
  const uint32_t id = CurrentSource(window);
  for (int r = 0; r < kRows; r++)
    if (static_cast<uint32_t>(t_InputSourceEnable[r].source_id) == id) return r;
  return kNoRow;
}

// The first enabled row from `from` in steps of `step` (+1 next, -1 previous), wrapping round the
// table (kNoRow, the place after the last row, starts the search at an end). The search ends when
// it comes back to `from`: the current row is then the result while it is enabled (a refused
// re-selection, or CS again); -1 when no row at all is enabled.
int FindEnabledRow(int from, int step) {
  constexpr int kPlaces = kRows + 1;
  for (int n = 1; n < kPlaces; n++) {
    const int row = ((from + n * step) % kPlaces + kPlaces) % kPlaces;
    if (row != kNoRow && t_InputSourceEnable[row].enabled == 1) return row;
  }
  return from != kNoRow && t_InputSourceEnable[from].enabled == 1 ? from : -1;
}

uint32_t RowSource(int row) { return static_cast<uint32_t>(t_InputSourceEnable[row].source_id); }

void BeforeSwitch(int window) {
  APP_Msg_ClearALLMsg();
  APP_Video_BeforeSetInput(window);
  APP_BG_EnterInputSwitchMode(window);
}

// The steps after every switch, whatever it gave: the picture, background supervision, antenna
// power, calibration and backlight come back on the source now shown.
void AfterSwitch(int window) {
  APP_BG_LeaveInputSwitchMode(window, APP_BG_GetSourceDelayTime(window));
  APP_SYS_CheckDTVSourceInitStatus();
  int32_t aspect = 1;
  if (APP_Video_GetAspectRatio(&aspect) != 0) aspect = 1;
  APP_Video_SetAspectRatio(aspect);
  uint32_t cs_path = 0;
  Corv_Ttk_SYS_GetCurrentCSPath(&cs_path);
  int32_t antenna_power = 0;
  APP_CFG_GetBSCSPower(&antenna_power);
  APP_SYS_SetBSCSPower(antenna_power);
  APP_CFG_SetLastCSSource(cs_path == 1 ? 1u : 0u);
  APP_FAC_LoadADCCalibValue();
  APP_SYS_RestartSDTTModeMonitor();
  int32_t backlight = 0;
  if (APP_CFG_GetVideoBacklight(&backlight) != 0) backlight = 0;
  APP_Video_AdjustBacklight(0, backlight);
  APP_SYS_SendNotify(kNotifySourceChanged);
}

// Each tuner source's own demodulator: terrestrial digital the OFDM one, BS and CS the PSK one.
// (Turning on the other source's demodulator, as the switch once did, left the new source's own
// demodulator as the last switch had left it.)
void TurnOnDemodulator(uint32_t id) {
  if (id == 113) {
    OFDM_ts_on_off(1);
    OFDM_set_on_off(1);
  } else if (id == 154 || id == 155) {
    PSK_ts_on_off(1);
    PSK_set_on_off(1);
  }
}

int SwitchTuner(int window, uint32_t id) {
  BeforeSwitch(window);
  APP_SYS_SetSystemStatus(APP_SYS_STATUS_SOURCE_SWITCH, 1);
  if (Corv_Ttk_Input_SetSrcByID(static_cast<uint32_t>(window), id) != 0) {
    AfterSwitch(window);
    APP_TRACE(-1, "Failed to switch source:%d...\n", static_cast<int>(id));
    APP_SYS_ClearSystemStatus(APP_SYS_STATUS_SOURCE_SWITCH);
    return -1;
  }
  APP_SYS_ClearSystemStatus(APP_SYS_STATUS_SOURCE_SWITCH);
  TTK_ChanStruct chan{};
  if (Corv_Ttk_Chan_GetLatestChannel(static_cast<uint32_t>(window), id, kAnyService, &chan) != 0) {
    APP_TRACE(1, "Failed to get lastest channel...\n");
    if (Corv_Ttk_Chan_GetDefaultChannel(id, kAnyService, &chan) != 0) {
      APP_TRACE(-1, "Failed to get default channel...\n");
      AfterSwitch(window);
      return -1;
    }
  }
  APP_Chan_TTKTuneChan(window, &chan);
  AfterSwitch(window);
  TurnOnDemodulator(id);
  APP_Input_UpdateTVInput(window);
  return 0;
}

int SwitchOther(int window, uint32_t id) {
  APP_SYS_SetSystemStatus(APP_SYS_STATUS_SOURCE_SWITCH, 1);
  BeforeSwitch(window);
  const TTK_Result result = Corv_Ttk_Input_SetSrcByID(static_cast<uint32_t>(window), id);
  AfterSwitch(window);
  APP_SYS_ClearSystemStatus(APP_SYS_STATUS_SOURCE_SWITCH);
  PSK_set_on_off(1);
  PSK_ts_on_off(1);
  OFDM_set_on_off(1);
  OFDM_ts_on_off(1);
  return result == 0 ? 0 : -1;
}

int SwitchToRow(int window, int row) {
  if (row < 0) {
    APP_TRACE(1, "No input source is enabled: nothing to switch to\n");
    return -1;
  }
  APP_TRACE(1, "iSourceIndex = %d\n", row);
  return APP_Input_SetSource(window, static_cast<int>(RowSource(row)));
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- the source table

int APP_FAC_InitSourceLists(void) {
  FacInfo info{};
  APP_FAC_GetInfo(&info);
  const int32_t count = info.Hotel.HotelMode ? ApplyHotelLocks(info.Hotel.SourceLock) : ApplyBoardSources();
  fac::SetSourceListsCount(count);
  return 0;
}

int APP_FAC_GetFirstSourceIndex(int32_t* out) {
  if (!out) {
    APP_ASSERT_PRINT("out");
    return -1;
  }
  APP_FAC_InitSourceLists();
  *out = 0;
  for (int r = 0; r < kRows; r++) {
    if (t_InputSourceEnable[r].enabled) {
      *out = r + 1;
      break;
    }
  }
  return 0;
}

int APP_Input_IsSourceRowEnabled(int row) {
  if (row < 0 || row >= kRows) return 0;
  return t_InputSourceEnable[row].enabled ? 1 : 0;
}

int APP_Input_SetSourceRowEnable(int row, int enabled) {
  if (row < 0 || row >= kRows) return -1;
  t_InputSourceEnable[row].enabled = enabled ? 1 : 0;
  return 0;
}

// ---------------------------------------------------------------- the window's source

int APP_Input_GetInputSrcID(int window) { return static_cast<int>(CurrentSource(window)); }

int APP_Input_GetSourceIndexByNetType(int network) { return network == 0 ? 113 : network == 1 ? 154 : 155; }

int APP_Input_GetCurSourceIndex(void) {
  const uint32_t id = CurrentSource(0);
  for (int i = 0; i < TotallSourceNum; i++)
    if (static_cast<uint32_t>(TVSourceList[i]) == id) return i;
  APP_TRACE(1, "Current Source has problem, set to defalt ATV!\n");
  return 0;
}

int APP_Input_SetSource(int window, int source_id) {
  if (source_id == kEndMarker) return -1;
  const uint32_t id = static_cast<uint32_t>(source_id);
  if (id == CurrentSource(window) && id != 155) {
    APP_TRACE(1, "Already in wanted source\n");
    return -1;
  }
  APP_SetUserChangeD4AspectFlag(0);
  Tuner_ClearTunerInfo();
  return Corv_Ttk_Input_IsTVID(id) ? SwitchTuner(window, id) : SwitchOther(window, id);
}

int APP_Input_SetSourceByIndex(int index) {
  if (index < 0 || index >= TotallSourceNum) {
    APP_TRACE(1, "Source Index is error!\n");
    return 1;
  }
  return APP_Input_SetSource(0, TVSourceList[index]);
}

int APP_Input_SetNextSource(int window) { return SwitchToRow(window, FindEnabledRow(RowOfCurrent(window), 1)); }

int APP_Input_SetLastSource(int window) {
  const int row = FindEnabledRow(RowOfCurrent(window), -1);
  if (row >= 0) APP_TRACE(1, "\nt_InputSourceEnable[iSourceIndex] = %d\n ", static_cast<int>(RowSource(row)));
  return SwitchToRow(window, row);
}

int APP_Input_UpdateTVInput(int window) {
  APP_CFG_SetLastTVSource(CurrentSource(window));
  return 0;
}

// ---------------------------------------------------------------- predicates

int APP_Win_IsTV(int window) { return Corv_Ttk_Input_IsTVID(CurrentSource(window)) ? 1 : 0; }
int APP_Win_IsDTV(int window) { return Corv_Ttk_Input_IsDTVID(CurrentSource(window)) ? 1 : 0; }
int APP_Win_IsATV(void) { return Corv_Ttk_Input_IsATVID(CurrentSource(0)) ? 1 : 0; }
int APP_Win_IsISDB(int window) { return Corv_Ttk_Input_IsAirDigitalTVID(CurrentSource(window)) ? 1 : 0; }
int APP_Win_IsBSCS(int window) {
  const TVInputSrcID id = CurrentSource(window);
  return Corv_Ttk_Input_IsBSDigitalID(id) || Corv_Ttk_Input_IsCSDigitalID(id) ? 1 : 0;
}
int APP_Win_IsCS1TV(void) {
  uint32_t path = 1;
  return Corv_Ttk_SYS_GetCurrentCSPath(&path) == 0 && path == 0 ? 1 : 0;
}
int APP_Win_IsHDMI(int window) { return InRange(window, 501, 504) ? 1 : 0; }
int APP_Win_IsVGA(int window) { return InRange(window, 451, 454) ? 1 : 0; }
int APP_Win_IsHDTV(int window) { return InRange(window, 401, 404) ? 1 : 0; }
int APP_Win_IsSVideo(int window) { return InRange(window, 351, 354) ? 1 : 0; }
int APP_Win_IsAV(int window) { return Corv_Ttk_Input_IsAVID(CurrentSource(window)) ? 1 : 0; }

}  // extern "C"
