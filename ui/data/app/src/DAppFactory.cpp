// The factory menu's fields and events. Most fields go straight to one getter and setter of the
// factory store; the rest are the menu's own values, the shared download times and the texts.
#include "DAppFactory.h"

#include <cstdio>
#include <cstring>

#include "APP_factory.h"
#include "APP_system.h"
#include "app_globals.h"
#include "app_neighbours.h"

namespace {

constexpr peloxx::TextEncoding kPlain = static_cast<peloxx::TextEncoding>(0);
constexpr peloxx::TextEncoding kEucJp = static_cast<peloxx::TextEncoding>(25);

// A field served by one getter and one setter of the factory store.
struct Forward {
  int field;
  int (*get)(int32_t* out);
  int (*set)(int32_t value);
};

// GetInteger and SetInteger search this table before anything else, so a row added here takes its
// field away from the members and switch cases further down. Nothing is cached: each read asks the
// store again, and each write passes the menu's value on unchanged.
constexpr Forward kForwards[] = {
    {DFactory::kSourceATV, APP_FAC_Hotel_GetATVlock, APP_FAC_Hotel_SetATVlock},
    {DFactory::kSourceDTV, APP_FAC_Hotel_GetDTVlock, APP_FAC_Hotel_SetDTVlock},
    {DFactory::kSourceComposite1, APP_FAC_Hotel_GetAVlock, APP_FAC_Hotel_SetAVlock},
    {DFactory::kSourceSVideo, APP_FAC_Hotel_GetSVlock, APP_FAC_Hotel_SetSVlock},
    {DFactory::kSourcePC, APP_FAC_Hotel_GetVGAlock, APP_FAC_Hotel_SetVGAlock},
    {DFactory::kSourceHDMI1, APP_FAC_Hotel_GetHDMI1lock, APP_FAC_Hotel_SetHDMI1lock},
    {DFactory::kSourceHDMI2, APP_FAC_Hotel_GetHDMI2lock, APP_FAC_Hotel_SetHDMI2lock},
    {DFactory::kSourceBS, APP_FAC_Hotel_GetBSlock, APP_FAC_Hotel_SetBSlock},
    {DFactory::kSourceCS, APP_FAC_Hotel_GetCSlock, APP_FAC_Hotel_SetCSlock},
    {DFactory::kSourceDSub, APP_FAC_Hotel_GetD5lock, APP_FAC_Hotel_SetD5lock},
    {DFactory::kSourceDSub2, APP_FAC_Hotel_GetD52lock, APP_FAC_Hotel_SetD52lock},
    {DFactory::kSourceHDMI3, APP_FAC_Hotel_GetHDMI3lock, APP_FAC_Hotel_SetHDMI3lock},
    {DFactory::kPanelSelection, APP_FAC_GetPanelTypeIndex, APP_FAC_SetPanelTypeIndex},
    {DFactory::kSSCValue, APP_FAC_GetSpreadValue, APP_FAC_SetSpreadValue},
    {DFactory::kI2SPrescale, APP_FAC_GetAudio_Prescale_I2SA_DIN, APP_FAC_SetAudio_Prescale_I2SA_DIN},
    {DFactory::kADCPrescale, APP_FAC_GetAudio_Prescale_ADC, APP_FAC_SetAudio_Prescale_ADC},
    {DFactory::kTVDemPrescale, APP_FAC_GetAudio_Prescale_DEMOD, APP_FAC_SetAudio_Prescale_DEMOD},
    {DFactory::kHeadphonePrescale, APP_FAC_GetAudio_Prescale_HeadPhone, APP_FAC_SetAudio_Prescale_HeadPhone},
    {DFactory::kHotelMode, APP_FAC_Hotel_GetHotelMode, APP_FAC_Hotel_SetHotelMode},
    {DFactory::kPowerState, APP_FAC_GetPower, APP_FAC_SetPower},
    {DFactory::kMaxVolume, APP_FAC_Hotel_GetMaxVol, APP_FAC_Hotel_SetMaxVol},
    {DFactory::kKeyLock, APP_FAC_Hotel_GetPanelkeys, APP_FAC_Hotel_SetPanelkeys},
    {DFactory::kSetupMenuDisable, APP_FAC_Hotel_GetSetupMenuDisable, APP_FAC_Hotel_SetSetupMenuDisable},
    {DFactory::kADCROffset, APP_FAC_GetADCCalibROffset, APP_FAC_SetADCCalibROffset},
    {DFactory::kADCGOffset, APP_FAC_GetADCCalibGOffset, APP_FAC_SetADCCalibGOffset},
    {DFactory::kADCBOffset, APP_FAC_GetADCCalibBOffset, APP_FAC_SetADCCalibBOffset},
    {DFactory::kADCRGain, APP_FAC_GetADCCalibRGain, APP_FAC_SetADCCalibRGain},
    {DFactory::kADCGGain, APP_FAC_GetADCCalibGGain, APP_FAC_SetADCCalibGGain},
    {DFactory::kADCBGain, APP_FAC_GetADCCalibBGain, APP_FAC_SetADCCalibBGain},
    {DFactory::kVolumePreset, APP_FAC_Hotel_GetInitVol, APP_FAC_Hotel_SetInitVol},
    {DFactory::kMenuKey, APP_FAC_Hotel_GetMenuKeymode, APP_FAC_Hotel_SetMenuKeymode},
    {DFactory::kLogo, APP_FAC_GetLogo, APP_FAC_SetLogo},
    {DFactory::kOSDs, APP_FAC_Hotel_GetDisplock, APP_FAC_Hotel_SetDisplock},
    {DFactory::kAutoPowerOff, APP_FAC_Hotel_GetAutoPowerOff, APP_FAC_Hotel_SetAutoPowerOff},
    {DFactory::kAudioInterlock, APP_FAC_Hotel_GetSpeaklock, APP_FAC_Hotel_SetSpeaklock},
    {DFactory::kPowerConsumption, APP_FAC_GetBackLightEnable, APP_FAC_SetBackLightEnable},
    {DFactory::kWatchDog, APP_FAC_GetWatchdogFlag, APP_FAC_SetWatchdogFlag},
};

// Null means the field is not forwarded, and the callers then try their other sources.
const Forward* ForwardOf(int field) {
  for (const Forward& f : kForwards) {
    if (f.field == field) return &f;
  }
  return nullptr;
}

// A picture-mode value (fields STD_Bri .. Vivid_Sharp) or a tone value (STD_Treble .. Voice_Bass)
// as the factory store's record {mode, item, value}; false for other fields.
bool ModeRecordOf(int field, int32_t record[3]) {
  // The fifteen picture fields must keep consecutive numbers, five to a mode, because mode and
  // item are computed from the distance to the first. For n = 8 the mode is 8 / 5 + 1 = 2 and the
  // item is kItems[3] = 3, which is Movie Hue. The third element is left to the caller or the
  // store.
  if (field >= DFactory::kSTD_Bri && field <= DFactory::kVivid_Sharp) {
    static constexpr int32_t kItems[5] = {1, 0, 2, 3, 4};  // Bri, Ctr, Color, Hue, Sharp
    const int n = field - DFactory::kSTD_Bri;
    record[0] = n / 5 + 1;  // STD 1, Movie 2, Vivid 3
    record[1] = kItems[n % 5];
    return true;
  }
  // Tone fields come in pairs, treble before bass, and also need consecutive numbers. For n = 3
  // the mode is kModes[1] = 0 and the item is 0, which is Music Bass.
  if (field >= DFactory::kSTD_Treble && field <= DFactory::kVoice_Bass) {
    static constexpr int32_t kModes[3] = {1, 0, 2};  // STD, Music, Voice
    const int n = field - DFactory::kSTD_Treble;
    record[0] = kModes[n / 2];
    record[1] = n % 2 == 0 ? 1 : 0;  // Treble 1, Bass 0
    return true;
  }
  return false;
}

// The three programme-guide download times as the menu edits them: hour 0..11, minute and an
// afternoon flag. Shared by every reader; loaded at construction and on request.
struct DownloadTime {
  int hour;
  int minute;
  int afternoon;
};
// Menu edits change only these values. Event 0x90000036 writes the selected time to the store, and
// 0x90000037 reads it back, dropping edits that were not written.
DownloadTime g_downloadTimes[3];

// Splits the store's 24-hour time into the menu's form: 15:30 becomes hour 3, minute 30, afternoon
// 1. Noon becomes hour 0 with the flag set, midnight hour 0 without it. The slot must be 0..2, as
// it indexes the array unchecked.
void LoadDownloadTime(int slot) {
  int32_t time[2] = {0, 0};
  APP_FAC_GetEPGDownloadTime(time, slot);
  DownloadTime& t = g_downloadTimes[slot];
  t.afternoon = time[0] >= 12 ? 1 : 0;
  t.hour = t.afternoon ? time[0] - 12 : time[0];
  t.minute = time[1];
}

// The download-time value behind a field, or null.
int* DownloadValue(int field) {
  // The pointer serves reading and writing alike, so both directions of a field always meet the
  // same value.
  switch (field) {
    case DFactory::kDLHour: return &g_downloadTimes[0].hour;
    case DFactory::kDLMinute: return &g_downloadTimes[0].minute;
    case DFactory::kDLAMPM: return &g_downloadTimes[0].afternoon;
    case DFactory::kDLHour2: return &g_downloadTimes[1].hour;
    case DFactory::kDLMinute2: return &g_downloadTimes[1].minute;
    case DFactory::kDLAMPM2: return &g_downloadTimes[1].afternoon;
    case DFactory::kDLHour3: return &g_downloadTimes[2].hour;
    case DFactory::kDLMinute3: return &g_downloadTimes[2].minute;
    case DFactory::kDLAMPM3: return &g_downloadTimes[2].afternoon;
    default: return nullptr;
  }
}

// The download slot the menu's option index selects (6, 7, 8), or -1.
int DownloadSlotOf(int optionIndex) { return optionIndex >= 6 && optionIndex <= 8 ? optionIndex - 6 : -1; }

// The getter's return code is dropped. If a getter fails without writing, the answer is 0, which a
// caller cannot tell from a stored 0.
int ReadInt(int (*get)(int32_t*)) {
  int32_t value = 0;
  get(&value);
  return value;
}

void SendRootCommand(unsigned int command) {
  if (_OSD) _OSD->Command(command);
}

// The boot logo's name (EUC-JP).
const char* LogoName() {
  // Indexes outside the two tests, such as 0 and 6, give the four letters NULL as text, not a null
  // pointer, so GetString can still measure the answer.
  const int index = ReadInt(APP_FAC_GetLogoIndex);
  const bool orvik = App_FAC_GetLogoSelect() == 1;
  if (index == 1) return orvik ? "Orvik" : "\xa4\xb7\xa4\xd0\xa4\xe9\xa4\xaf\xa4\xaa\xa1\xa2\xa1\xa2\xa1\xa2";
  if (index == 2 || index == 3 || index == 4 || index == 5 || index == 7) return orvik ? "Orvik" : "Brevnat";
  return "NULL";
}

// GetString takes the length of whatever it answers, so a null version text must become an empty
// one first.
const char* Text(const char* text) { return text ? text : ""; }

}  // namespace

DAppFactory::DAppFactory(peloxx::IDataSlot* slot) : Listening(1, slot) {
  // Fills all three times up front, so the menu can read them before any event arrives. As the
  // times are shared, constructing another such data set also overwrites edits not yet written.
  for (int slotIndex = 0; slotIndex < 3; ++slotIndex) LoadDownloadTime(slotIndex);
}

int DAppFactory::GetItemCount() { return 1; }

void DAppFactory::UpdateSlot() {
  // Without a slot there is nobody to notify, and the call does nothing.
  if (peloxx::IDataSlot* slot = GetSlot()) slot->Update();
}

// Gives one pointer for both reading and writing. These values live only in this object, but some
// steer the events: facOptionIndex_ picks the download time, channel_ the manual search, and the
// address bytes the allocation file.
int* DAppFactory::Member(int field) {
  switch (field) {
    case kIsFac: return &isFac_;
    case kChannel: return &channel_;
    case kFacOptionIndex: return &facOptionIndex_;
    case kMsgstringindex: return &msgStringIndex_;
    case kIsSelectableWBIndex: return &isSelectableWBIndex_;
    default: break;
  }
  // The address fields need consecutive numbers: kMACAddrStart3 lands on index 2.
  if (field >= kMACAddrStart1 && field <= kMACAddrStart6) return &macStart_[field - kMACAddrStart1];
  if (field >= kMACAddrEnd1 && field <= kMACAddrEnd6) return &macEnd_[field - kMACAddrEnd1];
  return nullptr;
}

// The sources are tried in a fixed order: forwarded fields, own members, download times, mode
// records, then the special cases. SetInteger follows the same order, so a field is read where it
// was written. The item is ignored because the set has a single one.
int DAppFactory::GetInteger(int /*item*/, int field) {
  if (const Forward* f = ForwardOf(field)) return ReadInt(f->get);
  if (int* member = Member(field)) return *member;
  if (int* time = DownloadValue(field)) return *time;
  int32_t record[3] = {0, 0, 0};
  if (ModeRecordOf(field, record)) {
    // Separates picture records from tone records by field number alone, which relies on the tone
    // fields being numbered above kVivid_Sharp.
    if (field <= kVivid_Sharp) {
      APP_FAC_GetPMData(record);
    } else {
      APP_FAC_GetAMData(record);
    }
    return record[2];
  }
  switch (field) {
    case kColorTempSettings: {
      const int code = ReadInt(APP_Video_GetColorTemp);
      // The menu knows three settings, so a code other than 0 or 2 reads as 1; a stored 3
      // therefore shows as 1.
      return code == 0 || code == 2 ? code : 1;
    }
    case kAudioPrescaleTuningIndex:
      // The base keeps this value. The call must name DFactory, since an unqualified GetInteger
      // would enter this override again without end.
      return DFactory::GetInteger(0, kAudioPrescaleTuningIndex);
    case kInitSource:
      return ReadInt(APP_FAC_Hotel_GetInitsource);
    case kFacOption_Fac: {
      uint8_t option = 0;
      // A nonzero return counts as option 0. The member is refreshed from the store on each read,
      // so a value set earlier does not outlive a change made elsewhere.
      facOption_ = APP_FAC_GetFacOption(&option) == 0 ? option : 0;
      return facOption_;
    }
    case kLogoIndex:
      return ReadInt(APP_FAC_GetLogoIndex);
    default:
      return 0;
  }
}

void DAppFactory::SetInteger(int /*item*/, int field, int value) {
  if (const Forward* f = ForwardOf(field)) {
    f->set(value);
    return;
  }
  if (int* member = Member(field)) {
    *member = value;
    return;
  }
  if (int* time = DownloadValue(field)) {
    *time = value;
    return;
  }
  int32_t record[3] = {0, 0, 0};
  if (ModeRecordOf(field, record)) {
    // The value must be in place before the call, because the store receives mode, item and value
    // as one record.
    record[2] = value;
    if (field <= kVivid_Sharp) {
      APP_FAC_SetPMData(record);
    } else {
      APP_FAC_SetAMData(record);
    }
    return;
  }
  switch (field) {
    case kColorTempSettings:
      APP_Video_SetColorTemp(value == 0 || value == 2 ? value : 1);
      return;
    case kAudioPrescaleTuningIndex:
      DFactory::SetInteger(0, kAudioPrescaleTuningIndex, value);
      return;
    case kInitSource:
      // Sources outside 0..13 become 0. The start channel belonged to the previous source, so it
      // goes back to 0, which InitChannelText shows as Last; the update lets the page fetch that
      // text again.
      APP_FAC_Hotel_SetInitsource(value >= 0 && value <= 13 ? value : 0);
      APP_FAC_Hotel_SetInitChan(0);
      UpdateSlot();
      return;
    case kFacOption_Fac:
      facOption_ = value;
      // The store takes one byte, so 256 would be written as 0, and the next read answers the
      // stored byte.
      APP_FAC_SetFacOption(static_cast<uint8_t>(value & 0xff));
      return;
    case kLogoIndex:
      APP_FAC_SetLogoIndex(value);
      UpdateSlot();
      return;
    default:
      return;
  }
}

// Only sources 1 to 5 have a start channel; the others give an empty text. The composed text lives
// in text_, which the compile time also uses, so it holds only until the next text is composed
// there.
const char* DAppFactory::InitChannelText() {
  const int source = ReadInt(APP_FAC_Hotel_GetInitsource);
  if (source < 1 || source > 5) return "";
  const int c = ReadInt(APP_FAC_Hotel_GetInitChan);
  if (c == 0) return "Last";
  // Source 1 has its own numbering: 5 gives 05, 12 gives 012, and from 63 on the number is reduced
  // by 50 behind a C, so 63 gives C13. The other sources are padded to three digits: 5 gives 005,
  // 45 gives 045.
  if (source == 1) {
    if (c < 10) {
      snprintf(text_, sizeof text_, "0%1d", c);
    } else if (c < 63) {
      snprintf(text_, sizeof text_, "0%2d", c);
    } else {
      snprintf(text_, sizeof text_, "C%2d", c - 50);
    }
  } else if (c < 10) {
    snprintf(text_, sizeof text_, "00%1d", c);
  } else if (c < 100) {
    snprintf(text_, sizeof text_, "0%2d", c);
  } else {
    snprintf(text_, sizeof text_, "%3d", c);
  }
  return text_;
}

const char* DAppFactory::VersionLabel() {
  const int panel = ReadInt(APP_FAC_GetPanelTypeIndex);
  const bool logo = App_FAC_GetLogoSelect() != 0;
  switch (panel) {
    case 0:
      // Structure type 1 decides before the logo is considered, and it is asked for panel 0 only.
      // A panel index not listed gives a single space rather than an empty text.
      if (APP_FAC_GetStructureType() == 1) return "RV-101_E001_Brevant";
      return logo ? "RV-102/D_E011_Orvik" : "RV-102/D_E010_Brevant";
    case 3: return logo ? "RV-104/D_E010_Orvik" : "RV-104/D_E009_Brevant";
    case 4: return logo ? "RV-105/D_E012_Orvik" : "RV-105/D_E011_Brevant";
    case 5: return "RV-103_E009_Brevant";
    case 6: return "RV-106_E002_Brevant";
    case 7: return "RV-105(1)/D_E003_Brevant";
    case 8: return logo ? "RV-102(31)_E002_Orvik" : "RV-102(31)_E003_Brevant";
    case 10: return "RV-107_E001_Brevant";
    default: return " ";
  }
}

// The length excludes the terminator, and both out pointers may be null. A field without a text
// answers an empty string of length 0. Callers must not free the pointer, and must copy a composed
// text they want to keep.
const void* DAppFactory::GetString(int /*item*/, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) {
  peloxx::TextEncoding answerEncoding = kEucJp;
  const char* text = "";
  switch (field) {
    case kLogoName: text = LogoName(); break;
    case kInitChannel: text = InitChannelText(); break;
    case kSoftwareVersion: text = VersionLabel(); break;
    case kCompileTime: {
      // The version time is written without a size: a 32-byte buffer, read up to its last byte.
      char time[32] = {};
      APP_GetVersionTime(time);
      time[sizeof time - 1] = '\0';
      // The local buffer ends with this block, so its text is copied into the member before the
      // pointer is handed out.
      snprintf(text_, sizeof text_, "%s", time);
      text = text_;
      answerEncoding = kPlain;
      break;
    }
    case kReleaseMode: text = Text(APP_SYS_GetReleaseMode()); break;
    case kESFirmware: text = Text(APP_SYS_GetESFirmwareVersion()); break;
    case kBootloader: text = Text(APP_SYS_GetBootloaderVersion()); break;
    case kKernel: text = Text(APP_SYS_GetKernelVersion()); break;
    case kMCU: text = Text(APP_SYS_GetMCUVersion()); break;
    case kJW: text = Text(APP_SYS_GetJWVersion()); break;
    case kReleaseVersion:
      text = Text(APP_SYS_GetRevision());
      answerEncoding = kPlain;
      break;
    default: break;
  }
  if (bytes) *bytes = static_cast<unsigned int>(strlen(text));
  if (encoding) *encoding = answerEncoding;
  return text;
}

// A return of 0 does not mean the event was unknown: several actions below are carried out and
// still answer 0. Only the calibration and the manual search write result.
int DAppFactory::OnEvent(unsigned int event, int* result) {
  switch (event) {
    case 0xF0000041u:
      APP_FAC_InitSourceLists();
      return 0;
    case 0x90000030u:
      APP_FAC_RestoreDefaultInfo();
      UpdateSlot();
      return 1;
    case 0x90000031u:
      APP_FAC_EEPROMInit();
      return 1;
    case 0x90000032u:
      printf(" \n   UsbTest Status now ");
      // The message has no line end, so without the flush it could stay buffered until after the
      // test.
      fflush(stdout);
      APP_FAC_USBTest();
      return 1;
    case 0x90000033u:
    case 0x90000034u: {
      const int source = ReadInt(APP_FAC_Hotel_GetInitsource);
      // Event 0x90000033 passes -1 and 0x90000034 passes 1. This class hands the setter only 0, -1
      // or 1, never the channel number that InitChannelText reads back. Sources without a start
      // channel are left alone.
      if (source >= 1 && source <= 5) APP_FAC_Hotel_SetInitChan(event == 0x90000033u ? -1 : 1);
      UpdateSlot();
      return 1;
    }
    case 0x90000035u: {
      const int calibrated = APP_FAC_StartADCCalib();
      UpdateSlot();
      // The return code is turned round for the script: 0 from the calibration becomes 1 in
      // result, and other codes become 0.
      if (result) *result = calibrated == 0 ? 1 : 0;
      return 0;
    }
    case 0x90000036u: {
      // The menu must have set kFacOptionIndex to 6, 7 or 8 before raising this event; 7 selects
      // the second time. With another index nothing is written.
      const int slot = DownloadSlotOf(facOptionIndex_);
      if (slot < 0) return 0;
      const DownloadTime& t = g_downloadTimes[slot];
      // Reverses the split made on loading: hour 3 with the afternoon flag is stored as 15, and
      // hour 0 with it as 12.
      const int hour = t.afternoon ? t.hour + 12 : t.hour;
      printf("\n\n now set EPG DL time %d is %d : %d \n\n", slot + 1, hour, t.minute);
      fflush(stdout);
      APP_FAC_SetEPGDownloadTime(hour, t.minute, slot);
      return 0;
    }
    case 0x90000037u: {
      const int slot = DownloadSlotOf(facOptionIndex_);
      if (slot >= 0) LoadDownloadTime(slot);
      return 0;
    }
    case 0xF0000058u:
      // Searches channel 19 unless the menu has written kChannel before.
      APP_FAC_ManualSearch(channel_);
      if (result) *result = 1;
      return 0;
    case 0xFCF00001u:
      APP_Chan_ATVPresetEastport();
      SendRootCommand(0x100016);
      return 0;
    case 0xFCF00002u:
      APP_FAC_DTVChanPreset();
      SendRootCommand(0x100016);
      return 0;
    case 0xFCF00013u:
      APP_Chan_ATVPresetWestport();
      SendRootCommand(0x100016);
      return 0;
    case 0xFCF00003u:
      APP_FAC_UpdateMacAddr();
      return 0;
    case 0xFCF00009u:
      APP_FAC_HotelInfoCopy();
      return 0;
    case 0xFCF00014u: {
      // The allocation file takes the range as the menu shows it: start bytes 1..6, end bytes 1..6.
      int32_t start[6], end[6];
      // The call gets copies, so the range shown in the menu stays as it is whatever happens to
      // the arrays. Index 0 holds byte 1.
      for (int i = 0; i < 6; ++i) {
        start[i] = macStart_[i];
        end[i] = macEnd_[i];
      }
      APP_FAC_MacAddrInitFileCreate(start, end);
      return 0;
    }
    case 0xFCF00015u:
      APP_FAC_SaveMACDataToUSB();
      return 0;
    case 0xFCF00016u:
      APP_FAC_RestoreMACDataFromUSB();
      return 0;
    default:
      return 0;
  }
}
