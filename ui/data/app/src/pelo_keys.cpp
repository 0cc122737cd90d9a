// Pelo_HandleEvent: every input event of the main loop other than the timer tick. Keys (0x10xxxx,
// bit 0x1000000 for a held key) are filtered by the set's state (stand-by service modes, false
// power-off, scanning, ageing), remapped, handed to data broadcasting or acted on; notifications
// of the application (0x2000xx) become commands of the UI description; everything else goes to the
// description as a command. Main thread only; the waits of 1000 and 2000 ms block it.
//
// Two hidden five-key sequences open the service screens: the start key 0x100022 arms them, then
//   up, down, left, right      (0x100006, 0x100007, 0x100008, 0x100009) gives 0xfcf000f0,
//   right, left, down, up      (0x100009, 0x100008, 0x100007, 0x100006) gives 0xfcf000f1,
// the fifth key being replaced by the result code. Every key of a sequence still works as
// itself; any other key from 0x100001 to 0x10003c disarms.
#include <cstdio>

#include "APP_input.h"
#include "APP_power.h"
#include "APP_video.h"
#include "InOut.h"
#include "Utility.h"
#include "app_globals.h"
#include "app_neighbours.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "pelo_app.h"
#include "pelo_keys.h"
#include "ui_trace.h"

namespace {

constexpr unsigned int kDropped = 0x3fff01;
constexpr unsigned int kRepeat = 0x1000000;
constexpr unsigned int kGuideOnScreen = 0x1000000;
constexpr unsigned int kBannerUp = 0x8000;

// The service sequences (see the top of this file).
constexpr unsigned int kServiceStart = 0x100022;
constexpr unsigned char kServiceArmed = 17;
struct ServiceSequence {
  unsigned char first;     // state after its second key
  unsigned char bits[2];   // set by its third and fourth keys
  unsigned int keys[4];    // its keys after the start key
  unsigned int result;
};
constexpr ServiceSequence kSequences[2] = {
    {1, {2, 4}, {0x100006, 0x100007, 0x100008, 0x100009}, 0xfcf000f0},
    {16, {32, 64}, {0x100009, 0x100008, 0x100007, 0x100006}, 0xfcf000f1},
};

int g_fastRepeats = 0;
unsigned char g_service = 0;

bool Flags(unsigned int mask) { return APP_SYS_UI_Flag_Exist(mask) != 0; }
bool IsKey(unsigned int k) { return (k & 0xfef00000u) == 0x100000u; }
bool In(unsigned int k, unsigned int low, unsigned int high) { return k >= low && k <= high; }
template <class... T>
bool OneOf(unsigned int k, T... values) {
  return ((k == values) || ...);
}

// A command of the description without the log lines of Pelo_AppCommand.
int Command(unsigned int id) { return _OSD->Command(id); }

void UpdateSlot(const char* name) {
  if (peloxx::IDataSlot* slot = _OSD->GetDataSlot(name)) slot->Update();
}

void Wait(unsigned int ms) { Corv_Util_Delay(ms); }

// The service-sequence recogniser: the code that goes on (the result code for a completed
// sequence), and whether the key advanced a sequence (it then skips the repeat filter).
unsigned int ServiceStep(unsigned int k, bool* advanced) {
  *advanced = false;
  if (g_service == 0) return k;
  for (const ServiceSequence& s : kSequences) {
    const unsigned char done = static_cast<unsigned char>(s.first | s.bits[0] | s.bits[1]);
    unsigned char next = 0;
    bool final = false;
    if (g_service == kServiceArmed && k == s.keys[0]) next = s.first;
    else if (g_service == s.first && k == s.keys[1]) next = static_cast<unsigned char>(s.first | s.bits[0]);
    else if (g_service == (s.first | s.bits[0]) && k == s.keys[2]) next = done;
    else if (g_service == done && k == s.keys[3]) next = done, final = true;
    if (next != 0) {
      g_service = next;
      *advanced = true;
      return final ? s.result : k;
    }
  }
  if (In(k, 0x100001, 0x10003c)) g_service = 0;
  return k;
}

// Shows the pending message of the message module (notification 0x20000b).
void ShowMessage() {
  if (!APP_Win_IsDTV(0) || !APP_SYS_GetDTVSourceInitStatus()) return;
  const bool free = !APP_SYS_UI_Flag_HasUI() || Flags(kBannerUp);
  switch (APP_Msg_GetDispMsgsType()) {
    case 1: Command(0xf0200010); break;
    case 2: Command(0xf0200008); break;
    case 6: Command(0xf0200009); break;
    case 7: Command(0xf0000059); break;
    case 4: if (free) Command(0xf0000027); break;
    case 5: if (free) Command(0xf0000028); break;
    case 3:
      if (free) {
        if (peloapp::g_specialService) peloapp::g_specialService->SetSpecialService();
        Command(0xf0000026);
      }
      break;
    default: break;
  }
}

// The signal-level test's reading (notification 0x20001f).
void SignalLevel() {
  peloxx::IDataSlot* scan = _OSD->GetDataSlot("DataScan");
  if (!scan) return;
  const int source = peloapp::g_mainPictureSource ? peloapp::g_mainPictureSource->GetCurrentMP() : 0;
  int index = 0;
  if (source == 113) index = scan->GetInteger(0, 15);                   // ISDBChannel
  else if (source == 154 || source == 155) index = scan->GetInteger(0, 14);  // BSCSChannel
  const int physical = peloapp::g_scanChannels ? peloapp::g_scanChannels->GetCurrentChanPhyNo(index) : 0;
  scan->SetInteger(0, 13, APP_Chan_SignalLevelTestSetPhyNo(physical));  // DigitalLevel
  scan->Update();
}

// The speaker volume of the sound data set (field 0, LSVolume).
void SetSpeakerVolume(int volume) {
  if (peloxx::IDataSlot* audio = _OSD->GetDataSlot("DataAudio")) audio->SetInteger(0, 0, volume);
}
int SpeakerVolume() {
  peloxx::IDataSlot* audio = _OSD->GetDataSlot("DataAudio");
  return audio ? audio->GetInteger(0, 0) : 0;
}

void SourceKeyPreamble() {
  if (Flags(1)) {
    Command(0xf000005b);
    Wait(1000);
  }
}

// The microcontroller read test of code 0x200302 runs only with [Debug] MCUReadTest = 1 in the
// board description: 20000 reads block the main loop.
bool McuReadTestAllowed() {
  int allowed = 0;
  if (Corv_Util_ParamParser_Init("./Misc/system.cfg") == 0) {
    if (!Corv_Util_ParamParser_GetInt("Debug", "MCUReadTest", &allowed)) allowed = 0;
    Corv_Util_ParamParser_Free();
  }
  return allowed == 1;
}

enum class Next { kConsume, kPassOn };

// Step 9: the dispatch table. `k` may change (remapped keys, then passed on).
Next Dispatch(unsigned int& k) {
  if (k == kServiceStart) g_service = kServiceArmed;
  switch (k) {
    case 0x100017:
      APP_Power_SetPowerMode(1);
      return Next::kConsume;
    case 0x10007f:
      if (t_InputSourceEnable[0].enabled) SourceKeyPreamble();
      return Next::kPassOn;
    case 0x100080: case 0x100081: case 0x100082:
    case 0x100088: case 0x100089: case 0x10008a: case 0x10008b: case 0x10008c:
    case 0x20003a:
      SourceKeyPreamble();
      return Next::kPassOn;
    case 0x100256: k = 0x10007f; return Next::kPassOn;
    case 0x100257: k = 0x100080; return Next::kPassOn;
    case 0x10025a: k = 0x100081; return Next::kPassOn;
    case 0x10025b: k = 0x100082; return Next::kPassOn;
    case 0x10025c: k = 0x10008b; return Next::kPassOn;
    case 0x10025e: k = 0x10008a; return Next::kPassOn;
    case 0x10025f: k = 0x100088; return Next::kPassOn;
    case 0x100260: k = 0x100088; return Next::kPassOn;
    case 0x100258: k = 0x100089; return Next::kPassOn;
    case 0x100259: k = 0x10008c; return Next::kPassOn;
    case 0x100265: k = 0x100028; return Next::kPassOn;
    case 0x10022d: Command(0xfcf00010); return Next::kPassOn;
    case 0x100269: Command(0xfcf00011); return Next::kPassOn;
    case 0x100240: {
      const int volume = SpeakerVolume();
      SetSpeakerVolume(volume == 70 ? 100 : volume == 100 ? 30 : 70);
      Command(0xfcf00000);
      return Next::kPassOn;
    }
    case 0x10023f: {
      TTK_ChanStruct channel{};
      const bool second = APP_Banner_GetCurEventChan(&channel) == 0 && channel.chan_3digit_num == 2;
      SetSpeakerVolume(second ? 50 : 70);
      k = second ? 0x10007e : 0x10001a;
      return Next::kPassOn;
    }
    case 0x100250: {
      uint8_t m_mode = 0;
      APP_FAC_GetFacMMode(&m_mode);
      if (m_mode) {
        if (APP_FAC_MacHasUpdate() == 0) APP_FAC_UpdateMacAddr();
        else Command(0xfcf00004);
      }
      return Next::kConsume;
    }
    case 0x200001: case 0x200005: case 0x200012: case 0x200013: case 0x200014: case 0x200018: case 0x20001d:
      return Next::kConsume;
    case 0x200002: Command(0xf0000020); return Next::kConsume;
    case 0x200003: Command(0xf0000021); return Next::kConsume;
    case 0x200004:
      Command(0xf000002c);
      if (Flags(kBannerUp)) UpdateSlot("DataBanner");
      return Next::kConsume;
    case 0x200006:
      if (APP_SYS_UI_Flag_HasUI() && !Flags(kBannerUp)) return Next::kConsume;
      if (APP_Video_CheckParentLock() == 0) return Next::kConsume;
      Command(0xf0000023);
      return Next::kConsume;
    case 0x200007:
      if (APP_Video_CheckParentLock() != 0) return Next::kConsume;
      if (!Flags(0x10000000)) return Next::kConsume;
      Command(0xf0000025);
      return Next::kConsume;
    case 0x200008: Command(0xf000002d); return Next::kConsume;
    case 0x200009: Command(0xf000002e); return Next::kConsume;
    case 0x20000a:
      Command(0xf000002b);
      APP_Power_PowerOffCountDownStart();
      return Next::kConsume;
    case 0x20000b: ShowMessage(); return Next::kConsume;
    case 0x20000c: Command(0xf0200011); return Next::kConsume;
    case 0x20000d: Command(0xf0200007); return Next::kConsume;
    case 0x20000e: Command(0xf0200012); return Next::kConsume;
    case 0x20000f: Command(0xf000004c); return Next::kConsume;
    case 0x200010:
      Command(0xf0000061);
      APP_Video_SetVGAAutoSync();
      Command(0xf0000062);
      return Next::kConsume;
    case 0x200011: {
      if (!APP_Win_IsDTV(0)) return Next::kConsume;
      TTK_ChanStruct channel{};
      if (Corv_Ttk_Chan_GetDefaultChannel(static_cast<uint32_t>(Corv_Ttk_Input_GetCurSrcID(0)), 255, &channel) == 0)
        return Next::kConsume;
      if (!APP_SYS_UI_Flag_HasUI() || Flags(kBannerUp)) Command(0xf0000004);
      return Next::kConsume;
    }
    case 0x200015: return Next::kPassOn;
    case 0x200016:
      if (peloxx::IDataSlot* scan = _OSD->GetDataSlot("DataScan")) {
        scan->SetInteger(0, 0, APP_Scan_GetScanRate());  // Progress
        scan->Update();
      }
      return Next::kConsume;
    case 0x200017:
      Command(2);
      APP_Chan_TuneDefaultChan(0);
      return Next::kConsume;
    case 0x200019: APP_Chan_TuneDefaultChan(0); return Next::kConsume;
    case 0x20001a: APP_Chan_ForceTuneCurChan(0); return Next::kConsume;
    case 0x20001b:
      if (!APP_SYS_UI_Flag_HasUI()) APP_CC_ShowEnable();
      return Next::kConsume;
    case 0x20001c: APP_CC_ShowDisable(); return Next::kConsume;
    case 0x20001e: Command(0xf0000008); return Next::kConsume;
    case 0x20001f: SignalLevel(); return Next::kConsume;
    case 0x200020: Command(80); return Next::kConsume;
    case 0x200021: Command(81); return Next::kConsume;
    case 0x200022:
      if (peloapp::g_sleepCountDown) peloapp::g_sleepCountDown->SetSleepTimeCountDown();
      UpdateSlot("DataTime");
      return Next::kConsume;
    case 0x200023:
      if (Flags(0x4000)) UpdateSlot("DataSetup");
      return Next::kConsume;
    case 0x200024:
      Command(0xf000005b);
      Wait(2000);
      APP_Chan_TuneBookChan();
      Command(0xf0000034);
      return Next::kConsume;
    case 0x200025: APP_Chan_TuneFastSwitchChan(); return Next::kPassOn;
    case 0x200026: APP_Banner_ShowCurEventInfo(nullptr, 0); return Next::kPassOn;
    case 0x200027: APP_Power_SetPowerMode(1); return Next::kConsume;
    case 0x200029:
      Command(0xf000003c);
      UI_TRACE(1, "\n\n--------get IP !!!! ------------\n\n\n");
      return Next::kPassOn;
    case 0x20002a:
      Command(0xf0000043);
      UI_TRACE(1, "\n\n--------get IP fail !!!! ------------\n\n\n");
      return Next::kPassOn;
    case 0x20002b:
      if (Flags(kGuideOnScreen)) {
        UI_TRACE(1, "\n---re-draw epg---\n");
        Command(0xf0000046);
      }
      return Next::kPassOn;
    case 0x20002c:
      if (peloxx::IDataSlot* box = _OSD->GetDataSlot("DataMessageBox")) box->SetInteger(0, 19, 0);  // IsUserSet
      UI_TRACE(1, "\n---------------clear menu\n");
      Command(0xf0000048);
      return Next::kPassOn;
    case 0x20002d:
      if (Flags(512)) Command(0xf000004d);
      return Next::kConsume;
    case 0x20002e:
      if (APP_Msg_GetDispErrorCode() == 5) APP_Msg_SetSigErrorCode(0);
      Command(0xf0000052);
      return Next::kPassOn;
    case 0x20002f: Command(0xf0000053); return Next::kConsume;
    case 0x200030: Command(0xf0200005); return Next::kPassOn;
    case 0x200031: APP_Chan_TuneBMLChan(); return Next::kConsume;
    case 0x200032: Command(0xf000005c); return Next::kPassOn;
    case 0x200034: Command(0xf0000061); return Next::kConsume;
    case 0x200035: Command(0xf0000062); return Next::kConsume;
    case 0x200036: Command(0xf0000063); return Next::kConsume;
    case 0x200037: Command(0xf0000064); return Next::kConsume;
    case 0x200039: Command(0xfcf00005); return Next::kConsume;
    case 0x20003b: Command(0xfcf00006); return Next::kConsume;
    case 0x20003c: Command(0xfcf00007); return Next::kConsume;
    case 0x20003d: Command(0xfcf00008); return Next::kConsume;
    case 0x20003e: Command(0xfcf00012); return Next::kConsume;
    case 0x20003f: Command(0xfcf00018); return Next::kConsume;
    case 0x200040: Command(0xfcf00017); return Next::kConsume;
    case 0x200041: Command(0xfcf00019); return Next::kConsume;
    case 0x200042: InOut_Ioctl(0x25f05004, nullptr); return Next::kConsume;
    case 0x200045: Command(0xfcf00020); return Next::kConsume;
    case 0x200046: Command(0xfcf00021); return Next::kConsume;
    default: return Next::kPassOn;
  }
}

// Step 6: the keys' own filters and remaps. False: consumed.
bool FilterKey(unsigned int& k) {
  APP_BG_CheckNoSignalTimerOff_Reset();
  if (APP_SYS_IsSystemInFalsePowerOffMode() && k != 0x100017) return false;
  if (APP_Chan_IsFastSwitching() == 1) {
    UI_TRACE(1, "System is busy, pls wait! \n");
    const unsigned int plain = k & ~kRepeat;
    if (OneOf(plain, 0x100012u, 0x100013u) && (k & kRepeat)) {
      if (g_fastRepeats < 4) {
        ++g_fastRepeats;
        return false;
      }
      g_fastRepeats = 0;
    } else if (!(OneOf(k, 0x100012u, 0x100013u, 0x10007du, 0x10007eu) || In(k, 0x100019, 0x100022))) {
      return false;
    }
    APP_Chan_FastChanSwtich(plain);
    k = 0x200004;  // the switch's banner notice, through the steps below
    if (Flags(512)) APP_SYS_SendNotify(0x20002d);
  } else if (!OneOf(k, 0x100060u, 0x100087u, 0x100100u) && Flags(512)) {
    APP_SYS_SendNotify(0x20002d);
  }
  if (APP_SYS_IsBMLFullScreen()) {
    Pelo_SuperKeyMenu_SetKeyToBML(k);
    if (OneOf(k, 0x100083u, 0x100016u)) APP_SYS_SetBMLExitFlag(1);
  } else if (k == 0x100083) {
    APP_SYS_SendNotify(0x20000d);
    APP_SYS_SetBMLExitFlag(0);
  }
  if (APP_SYS_RemoteKeyFlowControl(k) == 0) return false;
  if (k == 0x100100) return false;
  if (k == 0x100087) {
    int32_t mute = 0;
    APP_Audio_GetUserMute(0, &mute);
    if (mute == 1 && !Flags(8)) {
      APP_Audio_SetUserMute(0, 0);
      return false;
    }
  }
  if (APP_Win_IsDTV(0)) {
    if (!APP_SYS_GetDTVSourceInitStatus() &&
        OneOf(k, 0x100010u, 0x100074u, 0x100012u, 0x100013u, 0x100083u, 0x100084u, 0x100085u, 0x100094u))
      return false;
    if ((k == 0x100086 && APP_SYS_IsBMLFullScreen()) || k == 0x100092) k = 0x200102;
  }
  if (!APP_Win_IsTV(0)) {
    if (OneOf(k, 0x100010u, 0x100074u, 0x100083u, 0x100084u, 0x100092u, 0x100093u, 0x100094u)) k = 0x200100;
    else if (OneOf(k, 0x100028u, 0x100012u, 0x100013u, 0x100085u)) k = 0x200101;
  }
  if (APP_Win_IsATV() && OneOf(k, 0x100010u, 0x100074u, 0x100083u, 0x100084u, 0x100092u, 0x100093u, 0x100094u))
    k = 0x200102;
  return true;
}

}  // namespace

int Pelo_TestCommand(unsigned int code) {
  switch (code) {
    case 0x200300: APP_Power_SetPowerMode(5); break;
    case 0x200301:
      APP_Arib_DownMailNotify(0);
      APP_Arib_DownMailNotify(1);
      break;
    case 0x200302:
      if (!McuReadTestAllowed()) {
        UI_TRACE(1, "the microcontroller read test needs [Debug] MCUReadTest = 1\n");
        break;
      }
      UI_TRACE(1, "Start Test\n");
      for (int i = 0; i < 20000; ++i) {
        int32_t version = 0;
        InOut_Ioctl(IOCTL_MCU_GET_MCU_VERSION, &version);
        const int a = (version >> 16) & 0xff, b = (version >> 8) & 0xff, c = version & 0xff;
        UI_TRACE(1, "MCUVersion: %d.%d.%d\n", a, b, c);
        std::printf("MCUVersion: %d.%d.%d\n", a, b, c);
      }
      UI_TRACE(1, "Test End\n");
      break;
    case 0x200303: APP_FAC_UpdateMacAddr(); break;
    case 0x200304: APP_FAC_ChanPreset(); break;
    case 0x101301: {
      int32_t contrast = 0;
      APP_Video_GetContrast(0, &contrast);
      unsigned char record[30] = {10, 'P', static_cast<unsigned char>(contrast & 0xff)};
      InOut_SendOutput(record);
      break;
    }
    default:
      if ((code & 0xffffff00u) == 0x200400) {
        APP_Msg_SetDispMsgsType(static_cast<int>(code & 0xff));
        APP_SYS_SendNotify(0x20000b);
      }
      break;
  }
  return 0;
}

unsigned int Pelo_CheckServiceCommand(unsigned int code) {
  if (APP_SYS_IsSystemInFalsePowerOffMode() && !OneOf(code, 0x100017u, 0x200027u, 0x101206u, 0x101200u, 0x20002cu))
    code = kDropped;
  if (APP_SYS_IsServiceMode() && !(code == 0x100017 || In(code, 0x101201, 0x101205))) code = kDropped;
  return code;
}

void Pelo_SuperKeyMenu_SetKeyToBML(unsigned int key) {
  bool accept = false;
  if (Flags(0x20184000))
    accept = In(key, 0x100006, 0x100009) || In(key, 0x100058, 0x10005b) || key == 0x10000b;
  else if (Flags(32))
    accept = OneOf(key, 0x100008u, 0x100009u) || In(key, 0x100058, 0x10005b);
  else if (Flags(4))
    accept = OneOf(key, 0x100006u, 0x100007u, 0x10000bu) || In(key, 0x100058, 0x10005b);
  if (!accept) return;
  Command(0x100016);
  if (APP_Win_IsDTV(0)) APP_SYS_SetKeyToBML();
}

int Pelo_HandleEvent(unsigned int code) {
  UI_TRACE(0, "HandleEvent 0x%x\n", code);
  if (!_OSD) {
    // No UI: nothing to hand the event to. The power events still act as the dispatch below has
    // them act: the power key and the microcontroller's power events go to the power-on check (the
    // power key to stand-by when the check leaves it), and the end of the false power-off's minute
    // takes the set to stand-by.
    if (code == 0x100017 || In(code, 0x101200, 0x101206)) {
      if (APP_SYS_CheckPowerOnEvent(code) != 0 && code == 0x100017) APP_Power_SetPowerMode(1);
    } else if (code == 0x200027) {
      APP_Power_SetPowerMode(1);
    }
    return 1;
  }

  Pelo_TestCommand(code);
  unsigned int k = Pelo_CheckServiceCommand(code);
  // During a scan only the exit key reaches the UI; a held key is a key too (it would otherwise
  // reach the channel switch in the middle of the scan).
  if (APP_Scan_IsScanning() && IsKey(k) && (k & ~kRepeat) != 0x100016) return 1;
  APP_Video_SetDCIDynamicEnable(0, Flags(0x1003401) ? 0 : 1);
  uint8_t ageing = 0;
  APP_FAC_GetAgingMode(&ageing);
  if (ageing && k != 0x10023c && k != 0x8010023c) return 1;

  static const unsigned int kRemaps[5][2] = {
      {0x100009, 0x100014}, {0x100008, 0x100015}, {0x100007, 0x100012}, {0x100006, 0x100013}, {0x10000b, 0x100011}};
  if (In(k, 0x100101, 0x100105)) k = kRemaps[k - 0x100101][Flags(0x104131) ? 0 : 1];

  if (OneOf(k, 0x100017u) || In(k, 0x101200, 0x101206)) {
    if (APP_SYS_CheckPowerOnEvent(k) == 0) return 1;
  }
  if (IsKey(k) && !FilterKey(k)) return 1;

  bool advanced = false;
  k = ServiceStep(k, &advanced);
  if (!advanced && (k & kRepeat) && IsKey(k)) {
    const unsigned int plain = k & ~kRepeat;
    if (!(In(plain, 0x100006, 0x100009) || OneOf(plain, 0x100014u, 0x100015u))) return 1;
    if (!Flags(kGuideOnScreen)) k = plain;
  }

  if (Dispatch(k) == Next::kConsume) return 1;
  const int result = Pelo_AppCommand(k);
  APP_Video_SetDCIDynamicEnable(0, Flags(0x1003411) ? 0 : 1);
  return (result & 0xff) != 0 ? 1 : 0;
}
