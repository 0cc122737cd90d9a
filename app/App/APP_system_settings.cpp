// The parental lock and the settings wrappers through which the UI's data sets and other modules
// read and change settings of the user store and the factory store: the PIN check, the rating limit,
// OSD language and transparency, antenna power and the digital-broadcast options.
//
// PINs never reach a log: lines name the routine and a result, never a PIN's characters.
#include <atomic>
#include <cstring>

#include "APP_channel.h"
#include "APP_channel_directed.h"
#include "APP_config.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_video.h"
#include "VDLGpio.h"
#include "app_assert.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "dbhost.h"

namespace {

// The current event's rating as the toolkit or the picture layer last reported it.
std::atomic<int> g_cur_event_rating{0};

constexpr int kMaxAge = 21;
constexpr int kAgeOffset = 3;  // the UI's rating is the age limit minus 3

constexpr int kServiceTypeVideo = 1;
constexpr int kServiceTypeAudio = 2;
constexpr int kServiceTypeData = 192;

// Compares two PINs of four characters, taking the same time whatever they hold.
bool SamePIN(const char* a, const char* b) {
  unsigned char differ = 0;
  for (int i = 0; i < 4; i++) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

// The first four characters of a caller's PIN text, zero-padded after its end.
void TakePIN(const char* text, char out[5]) {
  std::memset(out, 0, 5);
  for (int i = 0; i < 4 && text[i] != '\0'; i++) out[i] = text[i];
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- parental lock

int APP_SYS_GetPWD(char* pin) {
  if (!pin) {
    APP_ASSERT_PRINT("Passwd");
    return -1;
  }
  return APP_FAC_GetPasswd(pin);
}

int APP_SYS_SetPWD(const char* pin) {
  if (!pin) {
    APP_ASSERT_PRINT("Passwd");
    return -1;
  }
  APP_SYS_ActiveProtect(pin[0] == '\0' ? 0 : 1);
  return APP_FAC_SetPasswd(pin);
}

int APP_SYS_CheckPWD(const char* pin) {
  if (!pin) {
    APP_ASSERT_PRINT("Passwd");
    return 0;
  }
  char given[5];
  char user[5] = {0};
  char master[5] = {0};
  TakePIN(pin, given);
  APP_FAC_GetPasswd(user);
  user[4] = '\0';
  APP_FAC_GetMasterPIN(master);
  // A text longer than four characters is no PIN; an empty user PIN matches only an empty text.
  const bool well_formed = std::strlen(pin) <= 4;
  const bool match = well_formed && (SamePIN(given, user) || (given[0] != '\0' && SamePIN(given, master)));
  std::memset(given, 0, sizeof given);
  std::memset(user, 0, sizeof user);
  std::memset(master, 0, sizeof master);
  if (!match) return 0;
  APP_SYS_ActiveProtect(0);
  return 1;
}

int APP_SYS_GetSuperPWD(char* pin) {
  if (!pin) {
    APP_ASSERT_PRINT("Passwd");
    return -1;
  }
  char master[5];
  APP_FAC_GetMasterPIN(master);
  std::memcpy(pin, master, 4);
  std::memset(master, 0, sizeof master);
  return 0;
}

int APP_SYS_ActiveProtect(int on) { return APP_Video_ActiveProtect(on); }

int APP_SYS_GetParentControl(void) {
  int32_t age = 0;
  APP_FAC_GetAgeLimit(&age);
  return age >= 1 ? age - kAgeOffset : age;
}

int APP_SYS_SetParentControl(int limit) {
  int32_t age;
  if (limit < 0) {
    age = kMaxAge;
  } else if (limit >= kMaxAge - kAgeOffset + 1 || limit == 0) {
    age = 0;
  } else {
    age = limit + kAgeOffset;
  }
  return APP_FAC_SetAgeLimit(age);
}

int APP_SYS_SaveCurEventParentCtl(int rating) {
  g_cur_event_rating.store(rating);
  APP_TRACE(1, "s_CurEventParentCtl = %d \n", rating);
  return 0;
}

int APP_SYS_GetCurEventParentCtl(void) { return g_cur_event_rating.load(); }

// ---------------------------------------------------------------- OSD

int APP_SYS_GetOSDLanguage(int32_t* language) {
  if (!language) {
    APP_ASSERT_PRINT("pOSDLanguage != ((void *)0)");
    return -1;
  }
  APP_CFG_GetOSDLanguage(language);
  return 0;
}

int APP_SYS_SetOSDLanguage(int language) {
  APP_CFG_SetOSDLanguage(static_cast<uint32_t>(language));
  return 0;
}

int APP_SYS_GetOSDTransparency(int32_t* mode) {
  if (!mode) {
    APP_ASSERT_PRINT("pOSDTransparencyMode");
    return -1;
  }
  return APP_CFG_GetOSDTransparency(mode);
}

// The OSD has no transparency setting of its own on this set: nothing changes.
int APP_SYS_SetOSDTransparency(int32_t mode) {
  (void)mode;
  return 0;
}

// ---------------------------------------------------------------- communication items

int APP_SYS_SetCommSetting(int32_t item, int32_t value) {
  APP_CFG_SetCommSetting(item, value);
  return 0;
}

int APP_SYS_SetCommPhoneSetting(int32_t item, int32_t value) {
  APP_CFG_SetCommPhoneSetting(item, value);
  return 0;
}

int APP_SYS_Ethtest(void) { return dtpPara_IsInterfaceConnected("eth0") == 0 ? 1 : 0; }

// ---------------------------------------------------------------- network settings

// The menu holds an address list as 12 bytes (address, mask, gateway); the store's lists have a
// fourth word, which the menu never sees: it reads only the first 12 bytes and sets the word to 0.
constexpr size_t kMenuListBytes = 12;

int APP_SYS_GetIPEthType(void) {
  uint32_t type = 0;
  APP_CFG_GetIPEthType(&type);
  return static_cast<int>(type);
}

int APP_SYS_SetIPEthType(int32_t type) { return APP_CFG_SetIPEthType(type == 1 ? 1u : 0u); }

int APP_SYS_GetDNSType(int32_t* type) {
  if (!type) {
    APP_ASSERT_PRINT("type");
    return -1;
  }
  uint32_t value = 0;
  APP_CFG_GetDNSType(&value);
  *type = static_cast<int32_t>(value);
  return 0;
}

int APP_SYS_SetDNSType(int32_t type) {
  APP_CFG_SetDNSType(static_cast<uint32_t>(type));
  return 0;
}

int APP_SYS_GetIPlist(uint8_t* list) {
  if (!list) {
    APP_ASSERT_PRINT("list");
    return -1;
  }
  // The store may write only the address; the rest of the caller's list then stays as it was.
  uint8_t full[16] = {};
  std::memcpy(full, list, kMenuListBytes);
  APP_CFG_GetIPlist(full);
  std::memcpy(list, full, kMenuListBytes);
  return 0;
}

int APP_SYS_SetIPlist(const uint8_t* list) {
  if (!list) {
    APP_ASSERT_PRINT("list");
    return -1;
  }
  uint8_t full[16] = {};  // the fourth word 0, as in every list the set makes
  std::memcpy(full, list, kMenuListBytes);
  APP_CFG_SetIPlist(full);
  return 0;
}

int APP_SYS_GetDNSIP(uint8_t* dns) {
  if (!dns) {
    APP_ASSERT_PRINT("dns");
    return -1;
  }
  return APP_CFG_GetDNSIP(dns);
}

int APP_SYS_SetDNSIP(const uint8_t* dns) {
  if (!dns) {
    APP_ASSERT_PRINT("dns");
    return -1;
  }
  APP_CFG_SetDNSIP(dns);
  return 0;
}

// ---------------------------------------------------------------- antenna power and broadcast options

int APP_SYS_GetBSCSPower(int32_t* on) {
  if (!on) {
    APP_ASSERT_PRINT("OnOff");
    return -1;
  }
  APP_CFG_GetBSCSPower(on);
  return 0;
}

int APP_SYS_SetBSCSPower(int32_t setting) {
  APP_TRACE(2, "onoff=%d\n", setting);
  uint8_t on;
  if (setting == 2) {
    on = APP_Win_IsBSCS(0) ? 1 : 0;
  } else {
    on = static_cast<uint8_t>(setting);
  }
  GPIO_LNBPower_Enable(on);
  APP_CFG_SetBSCSPower(on);
  return 0;
}

int APP_SYS_SetRainBroadcast(uint8_t on) {
  APP_CFG_SetRainBroadcast(on);
  return 0;
}

int APP_SYS_GetRainBroadcast(void) { return APP_CFG_GetRainBroadcast(); }

int APP_SYS_SetPowerConsumption(int setting) {
  APP_CFG_SetPowerConsumption(static_cast<uint32_t>(setting));
  int32_t backlight = 0;
  APP_CFG_GetVideoBacklight(&backlight);
  return APP_Video_AdjustBacklight(0, backlight);
}

int APP_SYS_GetPowerConsumption(void) { return static_cast<int>(APP_CFG_GetPowerConsumption()); }

int APP_SYS_SetRepackChannelStatus(int status) {
  APP_CFG_SetRepackChannelStatus(static_cast<uint32_t>(status));
  APP_TRACE(1, "\n\r eRepackChannel(%d)\n\r", status);
  return 0;
}

int APP_SYS_GetRepackChannelStatus(int32_t* status) {
  if (!status) {
    APP_ASSERT_PRINT("status");
    return -1;
  }
  APP_CFG_GetRepackChannelStatus(status);
  return 0;
}

int APP_SYS_GetDigitalServiceType(int32_t* type) {
  if (!type) {
    APP_ASSERT_PRINT("type");
    return -1;
  }
  if (!APP_Win_IsDTV(0)) return -1;
  TTK_ChanStruct channel;
  std::memset(&channel, 0, sizeof channel);
  if (APP_Chan_GetCurrentChan(0, &channel) != 0) {
    APP_TRACE(-1, " Can't get current chan!\n");
    return -1;
  }
  const int service = static_cast<int>(channel.serviceType);
  *type = service == kServiceTypeAudio || service == kServiceTypeData ? service : kServiceTypeVideo;
  return 0;
}

int APP_SYS_SetDigitalServiceType(int type) {
  if (type == kServiceTypeVideo) {
    APP_Chan_TuneLatestVideoChan(0);
  } else if (type == kServiceTypeData) {
    APP_Chan_TuneLatestDataChan(0);
  } else {
    return 1;
  }
  APP_CFG_SetDigitalServiceType(static_cast<uint32_t>(type));
  return 0;
}

int APP_SYS_IsBMLFullScreen(void) { return APP_Win_IsDTV(0) && Corv_Ttk_Win_IsBMLFullScreen() ? 1 : 0; }

}  // extern "C"
