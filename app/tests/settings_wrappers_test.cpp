// The parental lock (PINs from the board description, the rating mapping) and the settings
// wrappers (antenna power, digital service type, data-broadcast full screen, power consumption,
// Ethernet link, network settings) over the real factory store and fakes of the user store, the picture, source and
// channel services, the toolkit and the browser's network layer. No PIN reaches the log.
#include <algorithm>
#include <cstring>
#include <map>

#include "APP_channel.h"
#include "APP_channel_directed.h"
#include "APP_config.h"
#include "APP_factory.h"
#include "APP_input.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_video.h"
#include "corv_ttk.h"
#include "dbhost.h"
#include "factory_fakes.h"
#include "factory_internal.h"

namespace {

// What the fakes below answer and what the user store fake holds.
struct World {
  bool bscs = false;
  bool dtv = true;
  bool has_channel = true;
  uint32_t service_type = 1;
  bool bml_full = false;
  // Negative means no link to the Ethernet wrapper: the tests get 0 from it for -2 and 1 for the
  // value 0, so a fresh world starts unconnected.
  int32_t eth = -1;
  // Keyed by the setter's own name, which the getters below use too. A setting that was never
  // written reads as 0, because operator[] inserts a zero for a missing key.
  std::map<std::string, int64_t> cfg;
  // The user store's network block as its fake holds it.
  uint32_t ip_type = 1;
  uint32_t dns_type = 0;
  // Sixteen different bytes, so a shifted or overlong copy shows in the menu's buffer. Values 13
  // to 16 must never get there.
  uint8_t list[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  bool address_only = false;  // the store writes the address only (DHCP, no link)
  // No value in common with the list above, so mixing up the two blocks would show.
  uint8_t servers[8] = {21, 22, 23, 24, 25, 26, 27, 28};
};
// The fakes are plain C functions without a context argument, so they share this one object. The
// fixture's SetUp replaces it before each test.
World g_world;

// Appends to the list that the factory fakes also use, so calls from both sets stand in one
// sequence and the tests can check their relative order, as with GPIO_LNBPower_Enable before
// APP_CFG_SetBSCSPower.
void Record(const std::string& call) { factory_test::Calls().push_back(call); }

}  // namespace

extern "C" {
int APP_Video_ActiveProtect(int on) {
  Record("APP_Video_ActiveProtect " + std::to_string(on));
  return 0;
}
int APP_Video_AdjustBacklight(int window, int32_t level) {
  Record("APP_Video_AdjustBacklight " + std::to_string(window) + " " + std::to_string(level));
  return 0;
}
int APP_Win_IsBSCS(int) { return g_world.bscs ? 1 : 0; }
int APP_Win_IsDTV(int) { return g_world.dtv ? 1 : 0; }
// On failure the caller's struct is left as it was. On success it is cleared first, so a wrapper
// that reads any field other than the two set here gets zero.
int APP_Chan_GetCurrentChan(int, TTK_ChanStruct* channel) {
  if (!channel || !g_world.has_channel) return -1;
  std::memset(channel, 0, sizeof *channel);
  channel->ChanType = 4;
  channel->serviceType = g_world.service_type;
  return 0;
}
int APP_Chan_TuneLatestVideoChan(int window) {
  Record("APP_Chan_TuneLatestVideoChan " + std::to_string(window));
  return 0;
}
int APP_Chan_TuneLatestDataChan(int window) {
  Record("APP_Chan_TuneLatestDataChan " + std::to_string(window));
  return 0;
}
uint32_t Corv_Ttk_Win_IsBMLFullScreen(void) { return g_world.bml_full ? 1 : 0; }
int32_t dtpPara_IsInterfaceConnected(const char* name) {
  Record(std::string("dtpPara_IsInterfaceConnected ") + name);
  return g_world.eth;
}

// The user store: each setter records and keeps its value; the getters read it back.
#define CFG_SET(name, type)                                        \
  int name(type value) {                                           \
    Record(#name " " + std::to_string(static_cast<int64_t>(value))); \
    g_world.cfg[#name] = static_cast<int64_t>(value);              \
    return 0;                                                      \
  }
// The macro turns the setter's name into both the recorded text and the map key, so renaming one
// of these means changing the getter that looks it up as well. For example, a call with 2 to
// APP_CFG_SetPowerConsumption records "APP_CFG_SetPowerConsumption 2" and stores 2 under that
// name.
CFG_SET(APP_CFG_SetOSDLanguage, uint32_t)
CFG_SET(APP_CFG_SetBSCSPower, uint32_t)
CFG_SET(APP_CFG_SetRainBroadcast, uint32_t)
CFG_SET(APP_CFG_SetPowerConsumption, uint32_t)
CFG_SET(APP_CFG_SetRepackChannelStatus, uint32_t)
CFG_SET(APP_CFG_SetDigitalServiceType, uint32_t)
#undef CFG_SET
int APP_CFG_SetCommSetting(int32_t item, int32_t value) {
  Record("APP_CFG_SetCommSetting " + std::to_string(item) + " " + std::to_string(value));
  return 0;
}
int APP_CFG_SetCommPhoneSetting(int32_t item, int32_t value) {
  Record("APP_CFG_SetCommPhoneSetting " + std::to_string(item) + " " + std::to_string(value));
  return 0;
}
// The comma operator does the assignment first and then yields 0 as the return value. The one-line
// getters below use the same form.
int APP_CFG_GetOSDLanguage(int32_t* out) { return *out = static_cast<int32_t>(g_world.cfg["APP_CFG_SetOSDLanguage"]), 0; }
int APP_CFG_GetOSDTransparency(int32_t* out) { return *out = 2, 0; }
int APP_CFG_GetBSCSPower(int32_t* out) { return *out = static_cast<int32_t>(g_world.cfg["APP_CFG_SetBSCSPower"]), 0; }
uint8_t APP_CFG_GetRainBroadcast(void) { return static_cast<uint8_t>(g_world.cfg["APP_CFG_SetRainBroadcast"]); }
uint32_t APP_CFG_GetPowerConsumption(void) { return static_cast<uint32_t>(g_world.cfg["APP_CFG_SetPowerConsumption"]); }
int APP_CFG_GetRepackChannelStatus(int32_t* out) {
  return *out = static_cast<int32_t>(g_world.cfg["APP_CFG_SetRepackChannelStatus"]), 0;
}
// A fixed level, which the power consumption test expects to see again as the last argument of
// APP_Video_AdjustBacklight.
int APP_CFG_GetVideoBacklight(int32_t* out) { return *out = 37, 0; }
// Answers from the world, while the setter below only records. A value set through the wrapper is
// therefore not read back here; tests set ip_type themselves. The name server type works the same
// way.
int APP_CFG_GetIPEthType(uint32_t* out) { return *out = g_world.ip_type, 0; }
int APP_CFG_SetIPEthType(uint32_t type) {
  Record("APP_CFG_SetIPEthType " + std::to_string(type));
  return 0;
}
int APP_CFG_GetDNSType(uint32_t* out) { return *out = g_world.dns_type, 0; }
int APP_CFG_SetDNSType(uint32_t type) {
  Record("APP_CFG_SetDNSType " + std::to_string(type));
  return -1;  // as under automatic name servers: the wrapper still gives 0
}
// Can write all 16 bytes, so a wrapper must not hand it the menu's 12-byte buffer directly. With
// address_only set, bytes 4 to 15 of the output keep whatever they held.
int APP_CFG_GetIPlist(uint8_t out[16]) {
  std::memcpy(out, g_world.list, g_world.address_only ? 4 : 16);
  return 0;
}
// Records all 16 bytes in decimal, so what the wrapper puts behind the menu's 12 is visible too.
int APP_CFG_SetIPlist(const uint8_t list[16]) {
  std::string call = "APP_CFG_SetIPlist";
  for (int i = 0; i < 16; i++) call += " " + std::to_string(list[i]);
  Record(call);
  return -1;  // as without a link: the wrapper still gives 0
}
int APP_CFG_GetDNSIP(uint8_t out[8]) {
  std::memcpy(out, g_world.servers, 8);
  return 0;
}
int APP_CFG_SetDNSIP(const uint8_t pair[8]) {
  std::string call = "APP_CFG_SetDNSIP";
  for (int i = 0; i < 8; i++) call += " " + std::to_string(pair[i]);
  Record(call);
  // Fails as the two setters above do; the test still expects 0 from APP_SYS_SetDNSIP, so the
  // store's result must not be passed on.
  return -1;
}
}  // extern "C"

namespace {

using factory_test::Calls;
using factory_test::CallsStartingWith;

// Each test calls Start itself, after SetUp, because the board description with its PINs has to be
// chosen before the factory store is initialised.
class SettingsWrappers : public factory_test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Puts every answer back to its default, so that no test sees settings left by the one before.
    g_world = World();
  }
  // Describes the board, initialises the factory store from it, then drops the calls recorded on
  // the way, so a test's call list holds only what the test itself caused.
  void Start(const std::string& security = "") {
    Board(4, 0, security);
    APP_FAC_Init();
    factory_test::ResetFakes();
  }
  // The wrapper fills exactly four characters without a terminator, hence the explicit length.
  // EXPECT is used because ASSERT cannot return from a function that has a result.
  std::string UserPIN() {
    char pin[4];
    EXPECT_EQ(APP_SYS_GetPWD(pin), 0);
    return std::string(pin, 4);
  }
};

TEST_F(SettingsWrappers, TheMasterPINOpensWhateverTheUserPIN) {
  Start();
  ASSERT_EQ(APP_SYS_SetPWD("8264"), 0);
  // Drops the call made by setting the PIN, so the exact comparison below covers the master PIN
  // check alone.
  factory_test::ResetFakes();
  EXPECT_EQ(APP_SYS_CheckPWD("5807"), 1);
  EXPECT_EQ(Calls(), std::vector<std::string>{"APP_Video_ActiveProtect 0"});
  EXPECT_EQ(APP_SYS_CheckPWD("8264"), 1);
  EXPECT_EQ(APP_SYS_CheckPWD("8265"), 0);
  // A comparison of the first four characters alone would accept this one.
  EXPECT_EQ(APP_SYS_CheckPWD("82645"), 0);  // longer than a PIN
  EXPECT_EQ(APP_SYS_CheckPWD(""), 0);
  char super[4];
  ASSERT_EQ(APP_SYS_GetSuperPWD(super), 0);
  EXPECT_EQ(std::string(super, 4), "5807");
}

TEST_F(SettingsWrappers, ThePINsComeFromTheBoardDescription) {
  Start("[Security]\nMasterPIN = 7391\nFactoryPIN = 6150\n");
  EXPECT_EQ(UserPIN(), "6150");  // the factory defaults' user PIN
  // The default master PIN stops working once the board names its own.
  EXPECT_EQ(APP_SYS_CheckPWD("5807"), 0);
  EXPECT_EQ(APP_SYS_CheckPWD("7391"), 1);
  EXPECT_EQ(APP_SYS_CheckPWD("6150"), 1);
  // Five bytes: unlike APP_SYS_GetSuperPWD, this getter terminates the string.
  char master[5];
  ASSERT_EQ(APP_FAC_GetMasterPIN(master), 0);
  EXPECT_STREQ(master, "7391");
}

TEST_F(SettingsWrappers, AMalformedBoardPINGivesTheDefault) {
  // A character that is no digit, too short, too long and empty. Each falls back as a whole; no
  // digits are salvaged from the bad value.
  for (const char* value : {"58x7", "123", "12345", ""}) {
    SCOPED_TRACE(value);
    Board(4, 0, std::string("[Security]\nMasterPIN = ") + value + "\nFactoryPIN = " + value + "\n");
    char master[5], factory[5];
    APP_FAC_GetMasterPIN(master);
    APP_FAC_GetFactoryPIN(factory);
    EXPECT_STREQ(master, "5807");
    EXPECT_STREQ(factory, "0000");
  }
}

TEST_F(SettingsWrappers, AnEmptyPINSwitchesTheProtectionOff) {
  Start();
  ASSERT_EQ(APP_SYS_SetPWD("1357"), 0);
  EXPECT_EQ(UserPIN(), "1357");
  ASSERT_EQ(APP_SYS_SetPWD(""), 0);
  // Setting a PIN turns the protection on and clearing it turns it off, one call each.
  EXPECT_EQ(CallsStartingWith("APP_Video_ActiveProtect"),
            (std::vector<std::string>{"APP_Video_ActiveProtect 1", "APP_Video_ActiveProtect 0"}));
  // The cleared PIN is held as four zero bytes. An empty entry then matches, whereas it is refused
  // while a PIN is set.
  EXPECT_EQ(UserPIN(), std::string(4, '\0'));
  EXPECT_EQ(APP_SYS_CheckPWD(""), 1);
  EXPECT_EQ(APP_SYS_CheckPWD("1357"), 0);
}

TEST_F(SettingsWrappers, NullPINsAreRefused) {
  Start();
  testing::internal::CaptureStdout();
  EXPECT_EQ(APP_SYS_CheckPWD(nullptr), 0);
  // Null is an error, unlike the empty string, which is a valid request to clear the PIN.
  EXPECT_EQ(APP_SYS_SetPWD(nullptr), -1);
  EXPECT_EQ(APP_SYS_GetPWD(nullptr), -1);
  EXPECT_EQ(APP_SYS_GetSuperPWD(nullptr), -1);
  EXPECT_EQ(APP_SYS_GetOSDLanguage(nullptr), -1);
  EXPECT_EQ(APP_SYS_GetOSDTransparency(nullptr), -1);
  EXPECT_EQ(APP_SYS_GetBSCSPower(nullptr), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  // These texts are matched literally, so rewording the wrappers' messages breaks the test.
  EXPECT_NE(out.find("Routine:APP_SYS_CheckPWD, Passwd failed"), std::string::npos);
  EXPECT_NE(out.find("pOSDLanguage != ((void *)0) failed"), std::string::npos);
  EXPECT_NE(out.find("pOSDTransparencyMode failed"), std::string::npos);
  EXPECT_NE(out.find("OnOff failed"), std::string::npos);
}

// Every PIN operation with every trace level on: neither the log nor standard output carries any
// of the PINs involved.
TEST_F(SettingsWrappers, NoPINReachesTheLog) {
  // The capture begins before Start, so output from reading the board description and initialising
  // the store is searched too.
  testing::internal::CaptureStdout();
  Start("[Security]\nMasterPIN = 7391\nFactoryPIN = 6150\n");
  APP_FAC_SaveInfo();
  APP_SYS_SetPWD("8264");
  APP_SYS_CheckPWD("8264");
  APP_SYS_CheckPWD("7391");
  // A wrong PIN: refused entries must stay out of the log as well.
  APP_SYS_CheckPWD("4826");
  char pin[5] = {0};
  APP_SYS_GetPWD(pin);
  APP_SYS_GetSuperPWD(pin);
  APP_FAC_SetPasswd("2468");
  APP_SYS_SetPWD("");
  // A malformed PIN is also kept out, even where its rejection is reported. The store is reset and
  // initialised again below so that this description passes through the start-up path.
  Board(4, 0, "[Security]\nMasterPIN = 97x1\n");
  APP_SYS_CheckPWD("97x1");
  fac::ResetStore();
  APP_FAC_Init();
  const std::string out = testing::internal::GetCapturedStdout();
  std::string all = out;
  for (const std::string& line : LogLines()) all += line;
  // Without this check the search below would pass trivially on an empty capture. The line about
  // writing the store proves that log output was collected.
  ASSERT_NE(all.find("Write /etc/arib/FacInfo"), std::string::npos) << "the log was not captured";
  for (const char* secret : {"8264", "7391", "6150", "4826", "2468", "97x1", "5807"}) {
    EXPECT_EQ(all.find(secret), std::string::npos) << secret << " reached the log";
  }
}

TEST_F(SettingsWrappers, RatingsMapToAgeLimits) {
  Start();
  struct Case {
    int rating, stored, read_back;
  };
  // Ratings from 1 to 18 are stored three higher and read back three lower: 12 becomes 15 and
  // returns as 12. The value -1 is treated like 18, giving 21, while 0 and the values above 18
  // store 0, meaning no shift is applied on reading either.
  const Case cases[] = {{18, 21, 18}, {19, 0, 0}, {-1, 21, 18}, {0, 0, 0}, {1, 4, 1}, {40, 0, 0}, {12, 15, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rating);
    EXPECT_EQ(APP_SYS_SetParentControl(c.rating), 0);
    int32_t age = -1;
    APP_FAC_GetAgeLimit(&age);
    EXPECT_EQ(age, c.stored);
    EXPECT_EQ(APP_SYS_GetParentControl(), c.read_back);
  }
  // The current event's rating is kept as given: 9 comes back as 9, without the shift of three.
  EXPECT_EQ(APP_SYS_SaveCurEventParentCtl(9), 0);
  EXPECT_EQ(APP_SYS_GetCurEventParentCtl(), 9);
}

TEST_F(SettingsWrappers, AntennaPowerFollowsTheSource) {
  Start();
  struct Case {
    bool bscs;
    int setting, on;
  };
  // Setting 2 follows the source: on for BS/CS, off otherwise. Settings 0 and 1 hold whatever the
  // source, and 0x101 acts like 1.
  const Case cases[] = {{false, 2, 0}, {true, 2, 1}, {false, 1, 1}, {true, 0, 0}, {false, 0x101, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    factory_test::ResetFakes();
    g_world.bscs = c.bscs;
    EXPECT_EQ(APP_SYS_SetBSCSPower(c.setting), 0);
    // The power is switched before the store is written, and the store receives the resolved
    // state. Setting 2 on a BS/CS source is stored as 1, so the getter below never returns the 2.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"GPIO_LNBPower_Enable " + std::to_string(c.on),
                                                 "APP_CFG_SetBSCSPower " + std::to_string(c.on)}));
    int32_t on = -1;
    EXPECT_EQ(APP_SYS_GetBSCSPower(&on), 0);
    EXPECT_EQ(on, c.on);
  }
}

TEST_F(SettingsWrappers, DigitalServiceTypeTunesAndStoresOnlyVideoAndData) {
  Start();
  // An unsupported type gives 1, not -1, and must neither tune nor store anything.
  EXPECT_EQ(APP_SYS_SetDigitalServiceType(2), 1);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(APP_SYS_SetDigitalServiceType(1), 0);
  EXPECT_EQ(APP_SYS_SetDigitalServiceType(192), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"APP_Chan_TuneLatestVideoChan 0", "APP_CFG_SetDigitalServiceType 1",
                                               "APP_Chan_TuneLatestDataChan 0", "APP_CFG_SetDigitalServiceType 192"}));
  struct Case {
    bool dtv, channel;
    uint32_t service;
    int result, type;
  };
  // Types 1, 2 and 192 are reported as they are, and 0xa1 is reported as 1. Off digital TV, or
  // without a current channel, the call fails.
  const Case cases[] = {{true, true, 1, 0, 1},   {true, true, 2, 0, 2},   {true, true, 192, 0, 192},
                        {true, true, 0xa1, 0, 1}, {false, true, 2, -1, 7}, {true, false, 2, -1, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    g_world.dtv = c.dtv;
    g_world.has_channel = c.channel;
    g_world.service_type = c.service;
    // No service maps to 7, so finding it afterwards shows that a failed call left the output
    // alone.
    int32_t type = 7;
    EXPECT_EQ(APP_SYS_GetDigitalServiceType(&type), c.result);
    EXPECT_EQ(type, c.type);
  }
}

TEST_F(SettingsWrappers, SmallWrappersPassTheirValues) {
  Start();
  g_world.dtv = true;
  g_world.bml_full = true;
  EXPECT_EQ(APP_SYS_IsBMLFullScreen(), 1);
  // The toolkit still reports full screen here; the wrapper must give 0 because the source is not
  // digital TV.
  g_world.dtv = false;
  EXPECT_EQ(APP_SYS_IsBMLFullScreen(), 0);
  g_world.eth = 0;
  EXPECT_EQ(APP_SYS_Ethtest(), 1);
  g_world.eth = -2;
  EXPECT_EQ(APP_SYS_Ethtest(), 0);
  factory_test::ResetFakes();
  EXPECT_EQ(APP_SYS_SetPowerConsumption(2), 0);
  // Changing the power consumption also applies the stored backlight level again, after the new
  // mode has been saved.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"APP_CFG_SetPowerConsumption 2", "APP_Video_AdjustBacklight 0 37"}));
  EXPECT_EQ(APP_SYS_GetPowerConsumption(), 2);
  EXPECT_EQ(APP_SYS_SetRainBroadcast(1), 0);
  EXPECT_EQ(APP_SYS_GetRainBroadcast(), 1);
  EXPECT_EQ(APP_SYS_SetRepackChannelStatus(2), 0);
  int32_t repack = 0;
  EXPECT_EQ(APP_SYS_GetRepackChannelStatus(&repack), 0);
  EXPECT_EQ(repack, 2);
  EXPECT_EQ(APP_SYS_SetOSDLanguage(23), 0);
  int32_t language = 0;
  EXPECT_EQ(APP_SYS_GetOSDLanguage(&language), 0);
  EXPECT_EQ(language, 23);
  int32_t transparency = 0;
  EXPECT_EQ(APP_SYS_GetOSDTransparency(&transparency), 0);
  EXPECT_EQ(transparency, 2);
  factory_test::ResetFakes();
  EXPECT_EQ(APP_SYS_SetOSDTransparency(1), 0);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(APP_SYS_SetCommSetting(2, 5), 0);
  EXPECT_EQ(APP_SYS_SetCommPhoneSetting(4, 1), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"APP_CFG_SetCommSetting 2 5", "APP_CFG_SetCommPhoneSetting 4 1"}));
}

// The menu keeps an address list in 12 bytes (address, mask, gateway): the wrappers never read or
// write more of it, whatever the store's 16-byte lists hold.
TEST_F(SettingsWrappers, NetworkListsStayWithinTheMenusTwelveBytes) {
  Start();
  std::vector<uint8_t> menu(12, 0xCC);  // on the heap, so a 13th byte would be caught
  ASSERT_EQ(APP_SYS_GetIPlist(menu.data()), 0);
  EXPECT_EQ(menu, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  g_world.address_only = true;
  std::memcpy(g_world.list, "\0\0\0\0", 4);
  // The fill value marks bytes that the wrapper did not write.
  std::fill(menu.begin(), menu.end(), 0xCC);
  ASSERT_EQ(APP_SYS_GetIPlist(menu.data()), 0);
  // Only the four address bytes came from the store. The mask and gateway must keep the menu's own
  // bytes instead of receiving undefined content from a larger intermediate buffer.
  EXPECT_EQ(menu, (std::vector<uint8_t>{0, 0, 0, 0, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC}));

  // Exactly 12 bytes on the heap, so reading a thirteenth would be out of bounds. The store's
  // remaining four bytes must come out as zero.
  const std::vector<uint8_t> fixed = {10, 0, 0, 2, 255, 0, 0, 0, 10, 0, 0, 1};
  factory_test::ResetFakes();
  EXPECT_EQ(APP_SYS_SetIPlist(fixed.data()), 0);
  EXPECT_EQ(Calls(), std::vector<std::string>{"APP_CFG_SetIPlist 10 0 0 2 255 0 0 0 10 0 0 1 0 0 0 0"});
  std::vector<uint8_t> dns(8);
  ASSERT_EQ(APP_SYS_GetDNSIP(dns.data()), 0);
  EXPECT_EQ(dns, (std::vector<uint8_t>{21, 22, 23, 24, 25, 26, 27, 28}));
  EXPECT_EQ(APP_SYS_GetIPlist(nullptr), -1);
  EXPECT_EQ(APP_SYS_SetIPlist(nullptr), -1);
  EXPECT_EQ(APP_SYS_GetDNSIP(nullptr), -1);
  EXPECT_EQ(APP_SYS_SetDNSIP(nullptr), -1);
  EXPECT_EQ(APP_SYS_GetDNSType(nullptr), -1);
}

TEST_F(SettingsWrappers, NetworkTypesReachTheStore) {
  Start();
  factory_test::ResetFakes();
  // Only 1 is passed on as 1; 0, 2 and -1 all reach the store as 0.
  for (int32_t type : {0, 1, 2, -1}) EXPECT_EQ(APP_SYS_SetIPEthType(type), 0);
  EXPECT_EQ(APP_SYS_SetDNSType(1), 0);
  const uint8_t servers[8] = {8, 8, 8, 8, 1, 1, 1, 1};
  EXPECT_EQ(APP_SYS_SetDNSIP(servers), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"APP_CFG_SetIPEthType 0", "APP_CFG_SetIPEthType 1",
                                               "APP_CFG_SetIPEthType 0", "APP_CFG_SetIPEthType 0",
                                               "APP_CFG_SetDNSType 1", "APP_CFG_SetDNSIP 8 8 8 8 1 1 1 1"}));
  // Both values differ from the world's defaults, so the getters cannot pass by returning those.
  g_world.ip_type = 0;
  g_world.dns_type = 1;
  EXPECT_EQ(APP_SYS_GetIPEthType(), 0);
  int32_t dns_type = 9;
  ASSERT_EQ(APP_SYS_GetDNSType(&dns_type), 0);
  EXPECT_EQ(dns_type, 1);
}

}  // namespace
