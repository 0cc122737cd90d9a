// Seeds of the settings-restore target: stored files of the three stores as the configuration store
// writes them (header, record), and the damaged forms a set meets: a foreign store word, a record
// one byte short or long, a damaged header.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "APP_config.h"
#include "APP_factory.h"
#include "config_internal.h"
#include "tvtest/fuzz_scratch.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Selector byte, store header, record.
Bytes Seed(uint8_t store, const uint8_t* record, size_t size) {
  Bytes out = {store, 'C', 'F', 'G', 1};
  out.insert(out.end(), record, record + size);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  APPInfo info;
  std::memset(&info, 0, sizeof info);
  info.StoreWord = APP_CFG_INFO_WORD;
  info.BlueScreenEnable = 1;
  std::memcpy(info.ZipCode, "1000001", 8);
  info.OSDLanguage = 23;
  info.LastTVSource = 111;
  for (uint32_t k = 0; k < APP_CFG_KEYMAP_ENTRIES; k++) info.ATVKeyMap[k] = info.ATVValidKeyMap[k] = k;
  info.AutoTurnOnTime = AribDateTime{2026, 12, 16, 3, 13, 0, 7};
  uint8_t record[APP_CFG_INFO_SIZE];
  appcfg::EncodeInfo(info, record);
  APPBacklightInfo backlight{APP_CFG_BACKLIGHT_WORD, 40, 100, 40, 40};
  uint8_t light[APP_CFG_BACKLIGHT_SIZE];
  appcfg::EncodeBacklight(backlight, light);

  bool ok = true;
  Bytes user = Seed(0, record, sizeof record);
  ok &= tvtest::PutFile(dir + "/user", user);
  Bytes foreign = user;
  foreign[5] = 0x13;
  ok &= tvtest::PutFile(dir + "/user_foreign_word", foreign);
  ok &= tvtest::PutFile(dir + "/user_short", Bytes(user.begin(), user.end() - 1));
  Bytes longer = user;
  longer.push_back(0);
  ok &= tvtest::PutFile(dir + "/user_long", longer);
  Bytes header = user;
  header[4] = 2;
  ok &= tvtest::PutFile(dir + "/user_header", header);
  Bytes padding = user;
  padding[1 + 4 + 5] = 0xFF;  // a padding byte after the blue-screen choice
  ok &= tvtest::PutFile(dir + "/user_padding", padding);
  const Bytes lights = Seed(1, light, sizeof light);
  ok &= tvtest::PutFile(dir + "/backlight", lights);
  ok &= tvtest::PutFile(dir + "/backlight_short", Bytes(lights.begin(), lights.end() - 1));
  // The factory store (selector 2): a first start's defaults on panel 4, as the store writes them.
  uint8_t fac[APP_FAC_RECORD_SIZE] = {0};
  const uint8_t word[4] = {0x5a, 0xa5, 0x00, 0x02};
  std::memcpy(fac, word, 4);
  fac[55] = 2;                          // power-on mode
  std::memcpy(fac + 72, "0000", 4);     // user PIN
  fac[79] = 15, fac[83] = 18, fac[87] = 18, fac[91] = 60, fac[107] = 3;
  fac[108 + 5] = 4, fac[116 + 5] = 12, fac[124 + 5] = 20;
  fac[133] = 100, fac[134] = 30, fac[135] = 2, fac[170] = 0x08, fac[171] = 0xa0;
  fac[206] = 50, fac[207] = 50, fac[208] = 4, fac[209] = 4;
  const Bytes factory = Seed(2, fac, sizeof fac);
  ok &= tvtest::PutFile(dir + "/factory", factory);
  Bytes factory_foreign = factory;
  factory_foreign[5] = 0x12;
  ok &= tvtest::PutFile(dir + "/factory_foreign_word", factory_foreign);
  ok &= tvtest::PutFile(dir + "/factory_short", Bytes(factory.begin(), factory.end() - 1));
  return ok ? 0 : 1;
}
