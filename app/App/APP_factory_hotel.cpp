// Hotel mode: the guest-room settings of the factory record's hotel block. Locked input sources
// leave the source table, the front-panel keys may be locked, the volume is capped and starts at a
// fixed level, the speakers may be locked, and the set starts on a chosen source and channel. The
// factory menu edits the block through the operations here; a USB stick carries the whole factory
// record from one set to the next.
//
// The block lives in the factory store's record; every change goes through the store's edit call
// and is saved whole. No store lock is held across a call into another module.
#include <cstring>

#include "APP_audio.h"
#include "APP_channel.h"
#include "APP_config.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_power.h"
#include "APP_settings.h"
#include "InOut.h"
#include "Utility.h"
#include "VDL.h"
#include "app_assert.h"
#include "app_trace.h"
#include "corv_ttk_chan.h"
#include "factory_internal.h"
#include "platform/usbstick.h"

namespace {

constexpr char kFacFile[] = "/etc/arib/FacInfo";
constexpr char kStickFacFile[] = "FacInfo";
// The stored form of the record: the configuration calls' 4-byte header, then the record.
constexpr uint8_t kStoreHeader[4] = {'C', 'F', 'G', 1};
constexpr unsigned int kStoredSize = sizeof kStoreHeader + APP_FAC_RECORD_SIZE;

constexpr uint32_t kNotifyUsbFailed = 0x20003B;
constexpr uint32_t kNotifyUsbExported = 0x20003C;
constexpr uint32_t kNotifyUsbImported = 0x20003D;

constexpr int32_t kNoHotelSource = 1000;
constexpr uint32_t kAllSources = 0xFFF;
constexpr int32_t kUnlockedVolumeCap = 100;
constexpr uint32_t kNormalPowerOnMode = 2;
constexpr uint32_t kAnyService = 255;

// Source ids of the start source codes 1 to 13.
constexpr int32_t kStartSourceIds[14] = {kNoHotelSource, 111, 113, 154, 155, 155, 301, 351, 401, 402, 451, 501, 502, 503};

using HotelField = int8_t HotelInfo::*;

HotelInfo Hotel() {
  FacInfo info;
  APP_FAC_GetInfo(&info);
  return info.Hotel;
}

int NullArgument(const char* routine, const char* name) {
  APP_ASSERT_PRINT_IN(routine, name);
  return -1;
}

int GetHotel(const char* routine, int32_t* out, HotelField field) {
  if (!out) return NullArgument(routine, "out");
  *out = Hotel().*field;
  return 0;
}

// "On change": nothing when the signed byte already holds the value, else store it (the caller
// saves). True when the value changed.
bool StoreOnChange(HotelField field, int32_t value) {
  bool changed = false;
  fac::Edit([&](FacInfo& info, uint8_t*) {
    if (info.Hotel.*field == value) return;
    info.Hotel.*field = static_cast<int8_t>(value);
    changed = true;
  });
  return changed;
}

bool SetOnChange(HotelField field, int32_t value) {
  const bool changed = StoreOnChange(field, value);
  if (changed) APP_FAC_SaveInfo();
  return changed;
}

// ---------------------------------------------------------------- source locks

// A lock bit and the rows of the input-source table it switches (bit 3: both CS rows).
struct SourceLock {
  int bit;
  int first_row, last_row;
};
constexpr SourceLock kATV{0, 0, 0}, kDTV{1, 1, 1}, kBS{2, 2, 2}, kCS{3, 3, 4}, kAV{4, 5, 5}, kSV{5, 6, 6},
    kD5{6, 7, 7}, kD52{7, 8, 8}, kVGA{8, 9, 9}, kHDMI1{9, 10, 10}, kHDMI2{10, 11, 11}, kHDMI3{11, 12, 12};

int GetLock(const char* routine, int32_t* out, const SourceLock& lock) {
  if (!out) return NullArgument(routine, "out");
  *out = static_cast<int32_t>((Hotel().SourceLock >> lock.bit) & 1u);
  return 0;
}

// Locking the last selectable source is refused: its bit stays clear and its rows stay enabled,
// so that the source table always keeps a source to switch to.
int SetLock(const SourceLock& lock, int32_t value) {
  const uint32_t mask = 1u << lock.bit;
  bool locked = false;
  fac::Edit([&](FacInfo& info, uint8_t*) {
    uint32_t word = info.Hotel.SourceLock;
    if (value == 0) {
      word &= ~mask;
    } else {
      word |= mask;
      if ((word & kAllSources) == kAllSources) {
        word &= ~mask;
        APP_TRACE(1, "Hotel: the last source stays unlocked\n");
      }
    }
    info.Hotel.SourceLock = word;
    locked = (word & mask) != 0;
  });
  for (int row = lock.first_row; row <= lock.last_row; row++) APP_Input_SetSourceRowEnable(row, locked ? 0 : 1);
  APP_FAC_SaveInfo();
  return 0;
}

// ---------------------------------------------------------------- start channel

// The number that tells a start channel: the programme index for the analog start source, the
// three-digit number for the digital ones.
uint32_t DecidingNumber(int code, const TTK_ChanStruct& channel) {
  return code == 1 ? channel.ProgIndex : channel.chan_3digit_num;
}

// "No start channel" of the channel order's network: the channel without its numbers.
TTK_ChanStruct Empty(TTK_ChanStruct channel) {
  channel.ProgIndex = 0;
  channel.chan_3digit_num = 0;
  return channel;
}

void StoreStartChannel(const TTK_ChanStruct& channel) {
  fac::Edit([&](FacInfo& info, uint8_t*) { info.Hotel.HotelSetChan = channel; });
  APP_FAC_SaveInfo();
}

// The default channel of the start source (switching the CS path the code names); false when the
// code has no channel order or the toolkit has no default channel.
bool DefaultChannelOf(int code, uint32_t cs_path, TTK_ChanStruct* out) {
  uint32_t source = 0;
  switch (code) {
    case 1: {
      TTK_ChanStruct current{};
      APP_Chan_GetCurrentChan(0, &current);
      source = current.ChanType == TV_AIR_ANALOG ? 111 : 110;
      break;
    }
    case 2: source = 113; break;
    case 3: source = 154; break;
    case 4:
      if (cs_path == 1) Corv_Ttk_SYS_SetCurrentCSPath(0);
      source = 155;
      break;
    case 5:
      if (cs_path == 0) Corv_Ttk_SYS_SetCurrentCSPath(1);
      source = 155;
      break;
    default: return false;
  }
  return Corv_Ttk_Chan_GetDefaultChannel(source, kAnyService, out) == 0;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- getters

int APP_FAC_Hotel_GetHotelMode(int32_t* out) { return GetHotel(__func__, out, &HotelInfo::HotelMode); }
int APP_FAC_Hotel_GetMaxVol(int32_t* out) { return GetHotel(__func__, out, &HotelInfo::MaxVolume); }
int APP_FAC_Hotel_GetInitVol(int32_t* out) { return GetHotel(__func__, out, &HotelInfo::StartVolume); }
int APP_FAC_Hotel_GetInitsource(int32_t* out) { return GetHotel(__func__, out, &HotelInfo::initsource); }
int APP_FAC_Hotel_GetMenuKeymode(int32_t* out) { return GetHotel(__func__, out, &HotelInfo::MenuKeyMode); }
int APP_FAC_GetLogo(int32_t* out) { return GetHotel(__func__, out, &HotelInfo::LogoSwitch); }
int APP_FAC_Hotel_GetDisplock(int32_t* out) { return GetHotel(__func__, out, &HotelInfo::DisplayLock); }
int APP_FAC_Hotel_GetAutoPowerOff(int32_t* out) { return GetHotel(__func__, out, &HotelInfo::AutoPowerOff); }
int APP_FAC_Hotel_GetSpeaklock(int32_t* out) { return GetHotel(__func__, out, &HotelInfo::SpeakerLock); }
int APP_FAC_Hotel_GetSetupMenuDisable(int32_t* out) {
  return GetHotel(__func__, out, &HotelInfo::SetupMenuDisable);
}
int APP_FAC_Hotel_GetPanelkeys(int32_t* out) { return GetHotel(__func__, out, &HotelInfo::PanelKeyLock); }

int APP_FAC_Hotel_GetSourceslock(int32_t* out) {
  if (!out) return NullArgument(__func__, "out");
  *out = static_cast<int32_t>(Hotel().SourceLock);
  return 0;
}

int APP_FAC_Hotel_GetATVlock(int32_t* out) { return GetLock(__func__, out, kATV); }
int APP_FAC_Hotel_GetDTVlock(int32_t* out) { return GetLock(__func__, out, kDTV); }
int APP_FAC_Hotel_GetBSlock(int32_t* out) { return GetLock(__func__, out, kBS); }
int APP_FAC_Hotel_GetCSlock(int32_t* out) { return GetLock(__func__, out, kCS); }
int APP_FAC_Hotel_GetAVlock(int32_t* out) { return GetLock(__func__, out, kAV); }
int APP_FAC_Hotel_GetSVlock(int32_t* out) { return GetLock(__func__, out, kSV); }
int APP_FAC_Hotel_GetD5lock(int32_t* out) { return GetLock(__func__, out, kD5); }
int APP_FAC_Hotel_GetD52lock(int32_t* out) { return GetLock(__func__, out, kD52); }
int APP_FAC_Hotel_GetVGAlock(int32_t* out) { return GetLock(__func__, out, kVGA); }
int APP_FAC_Hotel_GetHDMI1lock(int32_t* out) { return GetLock(__func__, out, kHDMI1); }
int APP_FAC_Hotel_GetHDMI2lock(int32_t* out) { return GetLock(__func__, out, kHDMI2); }
int APP_FAC_Hotel_GetHDMI3lock(int32_t* out) { return GetLock(__func__, out, kHDMI3); }

int APP_FAC_Hotel_GetInitChan(int32_t* out) {
  if (!out) return NullArgument(__func__, "out");
  const HotelInfo hotel = Hotel();
  *out = static_cast<int32_t>(DecidingNumber(hotel.initsource, hotel.HotelSetChan));
  return 0;
}

// ---------------------------------------------------------------- setters

int APP_FAC_Hotel_SetATVlock(int32_t value) { return SetLock(kATV, value); }
int APP_FAC_Hotel_SetDTVlock(int32_t value) { return SetLock(kDTV, value); }
int APP_FAC_Hotel_SetBSlock(int32_t value) { return SetLock(kBS, value); }
int APP_FAC_Hotel_SetCSlock(int32_t value) { return SetLock(kCS, value); }
int APP_FAC_Hotel_SetAVlock(int32_t value) { return SetLock(kAV, value); }
int APP_FAC_Hotel_SetSVlock(int32_t value) { return SetLock(kSV, value); }
int APP_FAC_Hotel_SetD5lock(int32_t value) { return SetLock(kD5, value); }
int APP_FAC_Hotel_SetD52lock(int32_t value) { return SetLock(kD52, value); }
int APP_FAC_Hotel_SetVGAlock(int32_t value) { return SetLock(kVGA, value); }
int APP_FAC_Hotel_SetHDMI1lock(int32_t value) { return SetLock(kHDMI1, value); }
int APP_FAC_Hotel_SetHDMI2lock(int32_t value) { return SetLock(kHDMI2, value); }
int APP_FAC_Hotel_SetHDMI3lock(int32_t value) { return SetLock(kHDMI3, value); }

int APP_FAC_Hotel_SetHotelMode(int32_t value) {
  SetOnChange(&HotelInfo::HotelMode, value);
  APP_FAC_Hotel_ApplyMode(value);
  return 0;
}

int APP_FAC_Hotel_SetMaxVol(int32_t value) {
  if (!SetOnChange(&HotelInfo::MaxVolume, value)) return 0;
  if (Hotel().HotelMode != 0) APP_FAC_Hotel_AdjustVolData();
  return 0;
}

int APP_FAC_Hotel_SetInitVol(int32_t value) {
  if (!SetOnChange(&HotelInfo::StartVolume, value)) return 0;
  APP_FAC_Hotel_AdjustVolData();
  return 0;
}

int APP_FAC_Hotel_SetInitsource(int32_t value) {
  SetOnChange(&HotelInfo::initsource, value);
  return 0;
}

int APP_FAC_Hotel_SetPanelkeys(int32_t value) {
  if (!StoreOnChange(&HotelInfo::PanelKeyLock, value)) return 0;
  if (Hotel().HotelMode != 0) {
    int32_t lock = value;
    InOut_Ioctl(IOCTL_MCU_SET_KEY_LOCK, &lock);
  }
  APP_FAC_SaveInfo();
  return 0;
}

int APP_FAC_Hotel_SetSpeaklock(int32_t value) {
  if (!StoreOnChange(&HotelInfo::SpeakerLock, value)) return 0;
  APP_Audio_SetSpeakerOutLock(static_cast<uint8_t>(value));
  APP_FAC_SaveInfo();
  return 0;
}

int APP_FAC_Hotel_SetMenuKeymode(int32_t value) {
  SetOnChange(&HotelInfo::MenuKeyMode, value);
  return 0;
}
int APP_FAC_SetLogo(int32_t value) {
  SetOnChange(&HotelInfo::LogoSwitch, value);
  return 0;
}
int APP_FAC_Hotel_SetDisplock(int32_t value) {
  SetOnChange(&HotelInfo::DisplayLock, value);
  return 0;
}
int APP_FAC_Hotel_SetAutoPowerOff(int32_t value) {
  SetOnChange(&HotelInfo::AutoPowerOff, value);
  return 0;
}
int APP_FAC_Hotel_SetSetupMenuDisable(int32_t value) {
  SetOnChange(&HotelInfo::SetupMenuDisable, value);
  return 0;
}

// ---------------------------------------------------------------- volume and mode

// The cap is a percentage of the volume the display layer scales by: the stored signed byte is held
// to 0..100, so that a negative byte (a damaged or foreign record) never becomes a scale of billions
// of percent.
int APP_FAC_Hotel_AdjustVolData(void) {
  const HotelInfo hotel = Hotel();
  const int32_t cap = hotel.MaxVolume < 0 ? 0 : hotel.MaxVolume > kUnlockedVolumeCap ? kUnlockedVolumeCap : hotel.MaxVolume;
  if (VDLAudioMode.SetVolumeScale) VDLAudioMode.SetVolumeScale(static_cast<uint32_t>(cap));
  VDL_Ext_Audio_SetVolume(0, hotel.StartVolume);
  VDL_Ext_Audio_SetVolume(1, hotel.StartVolume);
  return 0;
}

int APP_FAC_Hotel_ApplyMode(int32_t on) {
  if (on != 0) {
    const HotelInfo hotel = Hotel();
    int32_t lock = hotel.PanelKeyLock;
    InOut_Ioctl(IOCTL_MCU_SET_KEY_LOCK, &lock);
    APP_Audio_SetSpeakerOutLock(static_cast<uint8_t>(hotel.SpeakerLock));
    APP_FAC_Hotel_AdjustVolData();
  } else {
    int32_t lock = 0;
    InOut_Ioctl(IOCTL_MCU_SET_KEY_LOCK, &lock);
    APP_Audio_SetSpeakerOutLock(0);
    if (VDLAudioMode.SetVolumeScale) VDLAudioMode.SetVolumeScale(kUnlockedVolumeCap);
    // Each output's volume set again, so that the lifted cap takes effect.
    for (uint32_t output = 0; output < 2; output++) {
      int32_t volume = 0;
      if (VDL_Ext_Audio_GetVolume(output, &volume) == VDL_OK) VDL_Ext_Audio_SetVolume(output, volume);
    }
    APP_Power_SetPowerOnMode(kNormalPowerOnMode);
  }
  APP_FAC_InitSourceLists();
  return 0;
}

// ---------------------------------------------------------------- start source and channel

int APP_FAC_Hotel_GetRestoreChan(TTK_ChanStruct* channel) {
  if (!channel) return NullArgument(__func__, "pChan");
  const HotelInfo hotel = Hotel();
  const int code = hotel.initsource;
  static const uint32_t kChanTypes[6] = {0, TV_AIR_ANALOG, TV_AIR_DIGITAL, TV_BS_DIGITAL, TV_CS_DIGITAL,
                                         TV_CS_DIGITAL};
  if (code < 1 || code > 5) return -1;
  if (DecidingNumber(code, hotel.HotelSetChan) != 0) {
    *channel = hotel.HotelSetChan;
  } else {
    APP_Chan_GetCurrentChan(0, channel);
  }
  if (code != 1 || (channel->ChanType != TV_CABLE_ANALOG && channel->ChanType != TV_AIR_ANALOG)) {
    channel->ChanType = kChanTypes[code];
  }
  return 0;
}

int APP_FAC_Hotel_Init(int32_t* source_id, TTK_ChanStruct* channel) {
  if (!source_id) return NullArgument(__func__, "sourceId");
  if (!channel) return NullArgument(__func__, "pChan");
  *source_id = kNoHotelSource;
  std::memset(channel, 0, sizeof *channel);
  const HotelInfo hotel = Hotel();
  int code = 0;
  TTK_ChanStruct restored{};
  if (hotel.HotelMode == 1) {
    code = hotel.initsource;
    APP_FAC_Hotel_GetRestoreChan(&restored);
  }
  APP_FAC_Hotel_ApplyMode(hotel.HotelMode);
  *source_id = code >= 1 && code <= 13 ? kStartSourceIds[code] : kNoHotelSource;
  if (code == 4) APP_CFG_SetLastCSSource(0);
  if (code == 5) APP_CFG_SetLastCSSource(1);
  if (code >= 1 && code <= 5 && DecidingNumber(code, restored) != 0) *channel = restored;
  APP_TRACE(1, "Hotel start source %d\n", *source_id);
  return 0;
}

int APP_FAC_Hotel_SetInitChan(int32_t direction) {
  uint32_t cs_path = 0;
  Corv_Ttk_SYS_GetCurrentCSPath(&cs_path);
  const int code = Hotel().initsource;
  TTK_ChanStruct first{};
  const bool found = DefaultChannelOf(code, cs_path, &first);
  TTK_ChanStruct next{};
  if (code < 1 || code > 5) {
    StoreStartChannel(next);
    return 0;
  }
  if (!found) {
    // No channel of the start source: the start channel is "none" of its channel type.
    next.ChanType = first.ChanType;
  } else if (direction == 0 || (code != 1 && first.chan_3digit_num == 0)) {
    next = first;
  } else {
    // The channel before the first one is the last of the order.
    TTK_ChanStruct last = first;
    APP_Chan_GetPrevChanByChan(&first, &last);
    TTK_ChanStruct stored = Hotel().HotelSetChan;
    const uint32_t number = DecidingNumber(code, stored);
    if (direction > 0) {
      if (number == 0) {
        next = first;
      } else if (number == DecidingNumber(code, last)) {
        next = Empty(first);
      } else if (APP_Chan_GetNextChanByChan(&stored, &next) != 0) {
        next = first;
      }
    } else {
      if (number == 0) {
        next = last;
      } else if (number == DecidingNumber(code, first)) {
        next = Empty(last);
      } else if (APP_Chan_GetPrevChanByChan(&stored, &next) != 0) {
        next = last;
      }
    }
  }
  uint32_t path_now = cs_path;
  Corv_Ttk_SYS_GetCurrentCSPath(&path_now);
  if (path_now != cs_path) Corv_Ttk_SYS_SetCurrentCSPath(cs_path);
  StoreStartChannel(next);
  return 0;
}

int APP_FAC_RestoreDefaultHotelInfo(void) {
  const uint32_t source_lock = APP_FAC_GetATVSourceCFG() == 1 ? 0x8A0u : 0x8A1u;
  fac::Edit([&](FacInfo& info, uint8_t*) {
    std::memset(&info.Hotel, 0, sizeof info.Hotel);
    info.Hotel.MaxVolume = 100;
    info.Hotel.StartVolume = 30;
    info.Hotel.initsource = 2;
    info.Hotel.SourceLock = source_lock;
    info.PowerMode = kNormalPowerOnMode;
    info.UsbSwitch = 0;
  });
  return 0;
}

// ---------------------------------------------------------------- the record's USB copy

// A stick without the record receives the set's stored record; a stick with one gives it to the
// set. An imported record is taken only whole: the configuration header, exactly the record's
// size, a record that decodes and carries the store word. It is installed through the
// configuration write (a temporary file renamed over the old one) and becomes the record in memory
// too, so that the next save of any factory field writes it rather than the record it replaced;
// hotel mode and the other settings it holds take effect at the next start.
int APP_FAC_HotelInfoCopy(void) {
  if (UsbStick_Mount() != 0) {
    APP_TRACE(-1, "\nError in Mount USB !!!!!!!!!!!!!!\n");
    UsbStick_Unmount();
    APP_SYS_SendNotify(kNotifyUsbFailed);
    return -1;
  }
  if (!UsbStick_Exists(kStickFacFile)) {
    APP_TRACE(1, "\nFacInfo to U DISK!!!");
    const int copied = UsbStick_CopyOut(kFacFile, kStickFacFile, kStoredSize);
    if (copied != 0) APP_TRACE(-1, "FacInfo to the USB stick failed (%d)\n", copied);
    APP_SYS_SendNotify(copied == 0 ? kNotifyUsbExported : kNotifyUsbFailed);
  } else {
    APP_TRACE(1, "\nFacInfo from U DISK!!!\n");
    uint8_t stored[kStoredSize];
    unsigned int size = 0;
    const int read = UsbStick_Read(kStickFacFile, stored, sizeof stored, &size);
    FacInfo info;
    bool good = read == 0 && size == kStoredSize && std::memcmp(stored, kStoreHeader, sizeof kStoreHeader) == 0 &&
                APP_FAC_DecodeInfo(stored + sizeof kStoreHeader, APP_FAC_RECORD_SIZE, &info) == 0 &&
                info.StoreWord == APP_FAC_STORE_WORD;
    if (!good) {
      APP_TRACE(-1, "FacInfo on the USB stick refused (read %d, %u bytes)\n", read, size);
    } else if (Corv_Util_WriteConfig(kFacFile, stored + sizeof kStoreHeader, APP_FAC_RECORD_SIZE) != 0) {
      APP_TRACE(-1, "FacInfo from the USB stick could not be written\n");
      good = false;
    } else {
      fac::Edit([&](FacInfo& record, uint8_t*) { record = info; });
    }
    APP_SYS_SendNotify(good ? kNotifyUsbImported : kNotifyUsbFailed);
  }
  UsbStick_Unmount();
  return 0;
}

}  // extern "C"
