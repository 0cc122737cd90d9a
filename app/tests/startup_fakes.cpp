// Recording fakes of everything the start-up calls: the application's modules, the TV services,
// the toolkit, the display layer and the microcontroller link. Each call is one line in
// startup::Calls(), with the arguments the start-up's order depends on.
#include "startup_fakes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "APP_Burner.h"
#include "APP_Information.h"
#include "APP_Message.h"
#include "APP_audio.h"
#include "APP_background.h"
#include "APP_cc.h"
#include "APP_callback.h"
#include "APP_channel.h"
#include "APP_config.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_power.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_time.h"
#include "APP_video.h"
#include "InOut.h"
#include "VDL.h"
#include "VDLGpio.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"

namespace startup {

// The single log that fakes and tests share, handed out by reference so that Reset can clear it
// and Add can append. As a function-local static it is built on first use, so a fake called during
// another file's static initialisation still finds it ready. It has no lock, so the fakes must be
// called from one thread at a time.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// The fakes read this when they are called, so a test changes it after Reset and before it runs
// the start-up. Reset assigns over the same object, which keeps references to it valid.
Settings& Given() {
  static Settings settings;
  return settings;
}

namespace {
// eth0's address read is a step of the start-up.
class StartupNet : public plat::RecordingNetCtl {
 public:
  // Logs the read first, then lets the recording base answer from the interfaces that Reset added.
  int GetHwAddress(const std::string& device, uint8_t mac[6]) override {
    Calls().push_back("GetHwAddress " + device);
    return RecordingNetCtl::GetHwAddress(device, mac);
  }
};
// Null until the first Reset, so Net() may be used only after it.
std::unique_ptr<StartupNet> g_net;
}  // namespace

plat::RecordingNetCtl& Net() { return *g_net; }

// The order matters: the installed control is taken out before the reset destroys it, so the
// platform layer is never left pointing at a deleted object. The new one goes in only once eth0
// has its address.
void Reset() {
  Calls().clear();
  Given() = Settings();
  plat::SetNetCtl(nullptr);
  g_net.reset(new StartupNet);
  plat::RecordingNetCtl::Interface eth0;
  const uint8_t mac[6] = {0x00, 0x1c, 0x7e, 0x00, 0x00, 0x2a};
  std::memcpy(eth0.hw_address, mac, sizeof mac);
  g_net->AddInterface("eth0", eth0);
  plat::SetNetCtl(g_net.get());
}

void Add(const char* format, ...) {
  // Longer lines are cut at 255 characters. The longest numeric line, the first toolkit phase,
  // needs at most 25 + 15 * 11 = 190.
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  Calls().emplace_back(line);
}

}  // namespace startup

using startup::Add;
using startup::Given;

namespace {
// The answer is not part of the logged line. It shows up when the start-up passes it on:
// APP_Audio_GetAVC answers 1, and the later line reads "APP_Audio_SetAVC 0 1".
int Get(const char* name, int32_t* out, int32_t value) {
  Add("%s", name);
  if (out) *out = value;
  return 0;
}
int Set(const char* name, int32_t value) {
  Add("%s %d", name, value);
  return 0;
}
}  // namespace

// The macros build the logged name from the function's own name with #, so the two cannot drift
// apart.
#define FAKE_VOID(name) \
  void name(void) { Add(#name); }
#define FAKE_INT(name) \
  int name(void) {     \
    Add(#name);        \
    return 0;          \
  }
// The value is pasted into the function body as an expression and evaluated at each call, which is
// why Given().panel follows what a test sets.
#define FAKE_GET(name, value) \
  int name(int32_t* out) { return Get(#name, out, value); }
#define FAKE_SET(name) \
  int name(int32_t v) { return Set(#name, v); }
// The window is accepted but left out of the line, unlike in the setter below, which logs window
// and value.
#define FAKE_WIN_GET(name, value) \
  int name(int, int32_t* out) { return Get(#name, out, value); }
#define FAKE_WIN_SET(name) \
  int name(int w, int32_t v) { \
    Add(#name " %d %d", w, v); \
    return 0;                  \
  }

extern "C" {

AppInitParam g_InitParam;

// Logs the index it was given, then writes the same geometry for whatever panel. These numbers
// come back in the words handed to the toolkit's two phases.
int APP_SYS_InitGraphicByPanelID(AppInitParam* param) {
  Add("APP_SYS_InitGraphicByPanelID %d", param->PanelTypeIndex);
  param->Width = 1366;
  param->Height = 770;
  param->StartX = 152;
  param->StartY = 24;
  return 0;
}

// The argument is read as one 32-bit integer, so a caller must pass at least four readable bytes.
// A null argument is logged as -1.
int InOut_Ioctl(unsigned int command, void* arg) {
  Add("InOut_Ioctl 0x%x %d", command, arg ? *static_cast<int32_t*>(arg) : -1);
  return 0;
}

FAKE_INT(APP_Burner_Init)
FAKE_INT(APP_Burner_CheckMCUImageUpdate)
FAKE_INT(APP_Burner_CheckKernalImageUpdate)
// The receiver-software download's neighbours.
uint32_t APP_Burner_GetSoftwaresize(void) { return Given().software_size; }
int32_t APP_SYS_GetPowerOnMode(void) { return Given().power_on_mode; }
uint8_t APP_CFG_GetAutoDownLoad(void) { return Given().auto_download; }
TTK_Result Corv_Ttk_SW_SelectDownload(uint8_t accept, uint8_t* buffer, uint32_t size) {
  // The buffer is logged only as present or null, because its address would differ from run to
  // run.
  Add("Corv_Ttk_SW_SelectDownload %u %s %u", accept, buffer ? "buffer" : "null", size);
  return Given().select_download_result;
}
FAKE_INT(APP_FAC_Init)
FAKE_INT(APP_FAC_RestoreVDLDefault)
FAKE_GET(APP_FAC_GetPanelTypeIndex, Given().panel)
FAKE_GET(APP_FAC_GetWatchdogFlag, Given().watchdog_flag)
FAKE_GET(APP_FAC_GetAudio_Prescale_I2SA_DIN, 15)
FAKE_GET(APP_FAC_GetAudio_Prescale_ADC, 18)
FAKE_GET(APP_FAC_GetAudio_Prescale_DEMOD, 17)
FAKE_GET(APP_FAC_GetAudio_Prescale_HeadPhone, 60)
int APP_FAC_GetAudio_OverModulation(uint8_t* out) {
  // The result is a single byte, so this fake cannot use Get, which writes four.
  Add("APP_FAC_GetAudio_OverModulation");
  *out = 2;
  return 0;
}
FAKE_GET(APP_FAC_GetSpread, 1)
FAKE_GET(APP_FAC_GetSpreadValue, 3)
int APP_FAC_GetBacklightData(int32_t* values) {
  Add("APP_FAC_GetBacklightData");
  // Five different values, 40 to 44, let the log tell which entry was used: the expected
  // "APP_FAC_SetPWMLowerLimit 40" matches entry 0. The caller's array needs room for all five.
  for (int i = 0; i < 5; i++) values[i] = 40 + i;
  return 0;
}
FAKE_SET(APP_FAC_SetAudio_Prescale_I2SA_DIN)
FAKE_SET(APP_FAC_SetAudio_Prescale_ADC)
FAKE_SET(APP_FAC_SetAudio_Prescale_DEMOD)
FAKE_SET(APP_FAC_SetAudio_Prescale_HeadPhone)
FAKE_SET(APP_FAC_SetAudio_OverModulation)
FAKE_SET(APP_FAC_SetSpread)
FAKE_SET(APP_FAC_SetSpreadValue)
FAKE_SET(APP_FAC_SetPWMLowerLimit)
FAKE_INT(APP_FAC_LoadADCCalibValue)
int APP_FAC_GetAgingMode(uint8_t* out) {
  Add("APP_FAC_GetAgingMode");
  *out = Given().aging;
  return 0;
}
int APP_FAC_SetAgingMode(uint8_t on) { return Set("APP_FAC_SetAgingMode", on); }
// The channel record is cleared and gets only its index. With source 113 and index 5 the restore
// line reads "0 113 1000 channel 0"; with index 0 the start-up is expected to pass no channel at
// all.
int APP_FAC_Hotel_Init(int32_t* source_id, TTK_ChanStruct* channel) {
  Add("APP_FAC_Hotel_Init");
  *source_id = Given().hotel_source;
  std::memset(channel, 0, sizeof *channel);
  channel->ProgIndex = Given().hotel_prog_index;
  return 0;
}
FAKE_GET(APP_FAC_Hotel_GetHotelMode, Given().hotel_mode)
FAKE_INT(APP_FAC_Hotel_AdjustVolData)

FAKE_VOID(APP_Msg_Init)
FAKE_VOID(APP_Msg_InitMail)
FAKE_VOID(APP_Time_GetMCUUTCTime)
FAKE_VOID(APP_Time_Init)
FAKE_SET(APP_Time_SetSleepTime)
FAKE_VOID(APP_SYS_InitPowerOnMode)
FAKE_VOID(APP_SYS_CheckPowerOnMode)

FAKE_VOID(APP_CFG_Init)
char* APP_CFG_GetZipCode(void) {
  // Static because the caller receives a pointer to it; seven digits and the terminator fill the
  // eight bytes.
  static char code[8] = "1234567";
  Add("APP_CFG_GetZipCode");
  return code;
}
FAKE_GET(APP_CFG_GetNoiseReduction, 2)
FAKE_GET(APP_CFG_GetDCI, 3)
FAKE_GET(APP_CFG_GetCinemaMode, 1)
FAKE_GET(APP_CFG_GetDynamicBacklight, 1)
FAKE_GET(APP_CFG_GetBSCSPower, 2)
FAKE_GET(APP_CFG_GetDTVSPDIFOutMode, 3)
FAKE_VOID(APP_CFG_ResetEth)
FAKE_INT(APP_ModemInfoInit)
FAKE_INT(CSBoard_CFG_Init)
int APP_CFG_UserMenuRestoreDefaultInfo(void) {
  Add("APP_CFG_UserMenuRestoreDefaultInfo");
  // A non-zero result lets the test see that APP_SYS_RestoreUserSetting returns this value and not
  // a plain success.
  return 7;
}

FAKE_WIN_SET(APP_Audio_SetNoVideoMute)
FAKE_WIN_GET(APP_Audio_GetAVC, 1)
FAKE_WIN_SET(APP_Audio_SetAVC)
FAKE_WIN_GET(APP_Audio_GetSurround, 2)
FAKE_WIN_SET(APP_Audio_SetSurround)
FAKE_GET(APP_Audio_GetDTVSPDIFMode, 3)
FAKE_SET(APP_Audio_SetDTVSPDIFMode)
FAKE_SET(APP_Audio_AfterTuneChan)
FAKE_WIN_GET(APP_Audio_GetUserMute, Given().user_mute)
FAKE_WIN_SET(APP_Audio_SetUserMute)
FAKE_INT(APP_Video_Init)
FAKE_SET(APP_Video_CheckStatus)
FAKE_SET(APP_Video_AfterTuneChan)
FAKE_SET(APP_Video_SetMPEGNR)
FAKE_SET(APP_Video_SetNoiseReduction)
FAKE_SET(APP_Video_SetDCI)
FAKE_SET(APP_Video_SetMovieMode)
FAKE_SET(APP_Video_SetDynamicBacklight)
FAKE_GET(APP_Video_GetBacklight, 80)
FAKE_WIN_SET(APP_Video_SetBacklight)
FAKE_GET(APP_Video_GetAspectRatio, 10)
FAKE_SET(APP_Video_SetAspectRatio)

int APP_Win_IsDTV(int window) { return Set("APP_Win_IsDTV", window) == 0 && Given().digital_source; }
// Set is used here for its log line; it returns 0, so the comparison holds and the setting alone
// decides the answer, whatever the window.
int APP_Win_IsTV(int window) { return Set("APP_Win_IsTV", window) == 0 && Given().tv_source; }
FAKE_VOID(APP_BG_Init)

int APP_SYS_SetZipCode(const char* code) {
  // A null pointer is replaced by text because printf's %s must not receive one.
  Add("APP_SYS_SetZipCode %s", code ? code : "(null)");
  return 0;
}
FAKE_SET(APP_SYS_SetBSCSPower)
FAKE_INT(APP_SYS_SetBMLkeyMap)
FAKE_INT(APP_SYS_SetKeyToBML)
int APP_SYS_SendNotify(uint32_t code) {
  Add("APP_SYS_SendNotify 0x%x", code);
  return 0;
}
FAKE_VOID(APP_SYS_CheckDTVSourceInitStatus)

FAKE_VOID(APP_CC_Init)
int APP_Chan_GetCurrentChan(int window, TTK_ChanStruct* channel) {
  Add("APP_Chan_GetCurrentChan %d", window);
  // The record is cleared even when the answer is -1, so the caller never sees stale contents.
  std::memset(channel, 0, sizeof *channel);
  return Given().current_channel ? 0 : -1;
}
int APP_Banner_ShowCurEventInfo(const TTK_ChanStruct* channel, uint8_t mode) {
  Add("APP_Banner_ShowCurEventInfo %s %u", channel ? "channel" : "none", mode);
  return 0;
}

// ---------------------------------------------------------------- the toolkit
TTK_Result Corv_Ttk_SYS_Init_phase_1(struct VDLStartParam* display_param) {
  // The record is read as plain 32-bit words, so the test checks the position of each value as
  // well as the value. It must span at least 15 words, 60 bytes.
  const uint32_t* words = reinterpret_cast<const uint32_t*>(display_param);
  std::string line = "Corv_Ttk_SYS_Init_phase_1";
  for (int i = 0; i < 15; i++) line += " " + std::to_string(words[i]);
  Add("%s", line.c_str());
  return Given().phase1_result;
}
TTK_Result Corv_Ttk_SYS_Init(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g,
                             uint32_t h, uint32_t i, uint32_t j, uint32_t k) {
  Add("Corv_Ttk_SYS_Init %u %u %u %u %u %u %u %u %u %u %u", a, b, c, d, e, f, g, h, i, j, k);
  return Given().init_result;
}
TTK_Result Corv_Ttk_SYS_InstallUICallback(TTK_UICallbackRoutine routine) {
  // Comparing the pointer proves which routine was installed; anything else is logged as "?".
  Add("Corv_Ttk_SYS_InstallUICallback %s", routine == APP_SYS_CallbackFunction ? "APP_SYS_CallbackFunction" : "?");
  return 0;
}
void Corv_Ttk_Data_InsallBMLDataReceveLogoHandler(TTK_BMLDataReceiveLogoHandler handler) {
  Add("Corv_Ttk_Data_InsallBMLDataReceveLogoHandler %s",
      handler == APP_BMLDataReceiveLogoHandler ? "APP_BMLDataReceiveLogoHandler" : "?");
}
uint32_t Corv_Ttk_BG_PauseAllService(void) {
  Add("Corv_Ttk_BG_PauseAllService");
  return 0;
}
uint32_t Corv_Ttk_BG_ResumeAllService(void) {
  Add("Corv_Ttk_BG_ResumeAllService");
  return 0;
}
uint32_t Corv_Ttk_BG_SetServiceInterval(TTK_BGServiceId id, uint32_t msec) {
  Add("Corv_Ttk_BG_SetServiceInterval %u %u", id, msec);
  return 0;
}
TTK_Result Corv_Ttk_CFG_RestoreSystem(const TTK_StartMode* mode) {
  const uint32_t word4 = reinterpret_cast<const uint32_t*>(mode + 1)[0];
  // The channel has three forms: "none" for a null pointer, "empty" for a record whose index is 0,
  // and "channel" for one with an index.
  Add("Corv_Ttk_CFG_RestoreSystem %u %u %u %s %u", mode->unused0, mode->start_source, mode->unused2,
      mode->start_chan ? (mode->start_chan->ProgIndex ? "channel" : "empty") : "none", word4);
  return 0;
}
uint32_t Corv_Ttk_SYS_GetCurrentCSPath(uint32_t* path) {
  Add("Corv_Ttk_SYS_GetCurrentCSPath");
  *path = 1;
  return 0;
}
uint32_t Corv_Ttk_Audio_SetAudioOutMode(uint32_t mode) {
  Add("Corv_Ttk_Audio_SetAudioOutMode %u", mode);
  return 0;
}

// ---------------------------------------------------------------- the display layer
VDL_RESULT GPIO_SetBacklight_PwOn(uint8_t on) {
  Add("GPIO_SetBacklight_PwOn %u", on);
  return VDL_OK;
}
// Reached only through the table below, and logged as AudioVolume_Init, not under its own name.
static VDL_RESULT VolumeInit(void) {
  Add("AudioVolume_Init");
  return VDL_OK;
}
// Filled by a lambda that runs during static initialisation. Every entry but VolumeInit stays
// zero, so code under test that calls another entry needs a fake added here first.
VDLAudioMode_t VDLAudioMode = [] {
  VDLAudioMode_t table;
  std::memset(&table, 0, sizeof table);
  table.VolumeInit = VolumeInit;
  return table;
}();
// Each output has its own volume, 20 for output 0 and 21 for output 1, so the set lines show that
// each got its own value back.
VDL_RESULT VDL_Ext_Audio_GetVolume(uint32_t output, int32_t* value) {
  Add("VDL_Ext_Audio_GetVolume %u", output);
  *value = 20 + static_cast<int32_t>(output);
  return VDL_OK;
}
VDL_RESULT VDL_Ext_Audio_SetVolume(uint32_t output, int32_t value) {
  Add("VDL_Ext_Audio_SetVolume %u %d", output, value);
  return VDL_OK;
}
VDL_RESULT VDL_CFG_RestoreUserInfoDefault(void) {
  Add("VDL_CFG_RestoreUserInfoDefault");
  return VDL_OK;
}

}  // extern "C"
