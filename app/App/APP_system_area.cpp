// The viewer's digital broadcast area and postal code: the area table (broadcast area code, the
// browser's region code, prefecture code), the wide-area groups and the receiver information handed
// to the data-broadcast browser.
//
// The area and the postal code live in the user settings store. The frequency-update schedule's
// version and period for the area are the frequency-change schedule's (APP_system_freq.cpp).
#include <cstring>

#include "APP_config.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "app_assert.h"
#include "app_trace.h"
#include "corv_base.h"
#include "dbhost.h"

namespace {

constexpr int32_t kStoredAreaBase = 10;  // the stored area is 10 + the real area

struct AreaRow {
  uint16_t area_code;
  uint16_t region;
  uint8_t prefecture;
};

// Indexed by the real area. Rows 0 to 52 give the regions 0x0a to 0x3e once each: row 33 carries
// 0x2b. (The set this table comes from gave row 33 region 0x2f, the region of row 37, and no row
// 0x2b; the browser would then take the two prefectures for one region.) Rows 53 and 54 repeat the
// area and region of rows 13 and 48 with prefectures of their own; row 55 is empty.
constexpr AreaRow kAreaTable[] = {
    {0x34d, 0x0a, 2},  {0x5a5, 0x0b, 2},  {0x8d5, 0x0c, 2},  {0x72a, 0x0d, 1},  {0x553, 0x0e, 1},
    {0x699, 0x0f, 1},  {0x16b, 0x10, 2},  {0x758, 0x11, 5},  {0xac6, 0x12, 6},  {0xe4c, 0x13, 7},
    {0x5d4, 0x14, 4},  {0x1ae, 0x15, 8},  {0x467, 0x16, 3},  {0xaac, 0x17, 14}, {0x56c, 0x18, 15},
    {0x98b, 0x19, 11}, {0xc69, 0x1a, 9},  {0x1c7, 0x1b, 13}, {0xe38, 0x1c, 10}, {0x64b, 0x1d, 12},
    {0x9d2, 0x1e, 21}, {0x4ce, 0x1f, 16}, {0xd4a, 0x20, 20}, {0x966, 0x21, 24}, {0x6a6, 0x22, 18},
    {0xa5a, 0x23, 23}, {0x92d, 0x24, 19}, {0x539, 0x25, 17}, {0x2dc, 0x26, 25}, {0xa65, 0x27, 22},
    {0xcb2, 0x28, 28}, {0x59a, 0x29, 27}, {0x674, 0x2a, 29}, {0x396, 0x2b, 31}, {0xa93, 0x2c, 30},
    {0xce4, 0x2d, 26}, {0xb31, 0x2e, 35}, {0x2b5, 0x2f, 34}, {0x31b, 0x30, 33}, {0xd23, 0x31, 32},
    {0xb98, 0x32, 36}, {0x19d, 0x33, 39}, {0x9b4, 0x34, 38}, {0xe62, 0x35, 37}, {0x2e3, 0x36, 40},
    {0x62d, 0x37, 41}, {0x8a7, 0x38, 44}, {0xa2b, 0x39, 43}, {0xd45, 0x3a, 47}, {0xd1c, 0x3b, 46},
    {0xc8d, 0x3c, 45}, {0x959, 0x3d, 42}, {0x372, 0x3e, 48}, {0xaac, 0x17, 49}, {0xd45, 0x3a, 50},
    {0, 0, 0}};
constexpr int32_t kAreaRows = static_cast<int32_t>(sizeof kAreaTable / sizeof kAreaTable[0]);
static_assert(kAreaRows == 56, "real areas 0 to 55");

// Wide-area groups by real area; a group's wide-area code is the area code of the table row with
// the group's number.
int WideAreaGroup(int32_t real_area) {
  if (real_area >= 13 && real_area <= 19) return 1;
  if (real_area >= 30 && real_area <= 35) return 2;
  if (real_area == 23 || real_area == 28 || real_area == 29) return 3;
  if (real_area == 37 || real_area == 42) return 4;
  if (real_area == 38 || real_area == 39) return 5;
  return 0;
}

int32_t CurrentRealArea() {
  int32_t area = 0;
  APP_CFG_GetDigitalArea(&area);
  return area - kStoredAreaBase;
}

// Hands region, prefecture and the stored postal code to the browser.
void SendReceiverInfo() {
  uint16_t region = 0;
  uint8_t prefecture = 0;
  uint16_t area_code = 0;
  APP_Get_DigitalAreaInfoMapping(&region, &prefecture, &area_code);
  const char* zip = APP_CFG_GetZipCode();
  char postal[7] = {'0', '0', '0', '0', '0', '0', '0'};
  if (zip) std::memcpy(postal, zip, sizeof postal);
  Peer_ReceiverInfoSet(region, prefecture, postal);
}

}  // namespace

extern "C" {

int APP_SYS_GetDigitalArea(int32_t* area) {
  if (!area) {
    APP_ASSERT_PRINT("pArea");
    return -1;
  }
  return APP_CFG_GetDigitalArea(area);
}

int APP_SYS_GetRealDigitalArea(int32_t* area) {
  if (!area) {
    APP_ASSERT_PRINT("pArea");
    return -1;
  }
  const int result = APP_CFG_GetDigitalArea(area);
  *area -= kStoredAreaBase;
  return result;
}

int APP_SYS_SetDigitalArea(int area) {
  APP_CFG_SetDigitalArea(static_cast<uint32_t>(area));
  SendReceiverInfo();
  APP_CFG_SetDTVInfoFlag(1);
  return 0;
}

// The code is read up to its terminator or 7 characters, never further (a shorter text is padded
// with zero bytes).
int APP_SYS_SetZipCode(const char* code) {
  if (!code) {
    APP_ASSERT_PRINT("pZipCode");
    return -1;
  }
  char zip[8] = {};
  std::memcpy(zip, code, strnlen(code, 7));
  APP_CFG_SetZipCode(zip);
  APP_TRACE(1, "live BML set zip code: \n");
  for (int i = 0; i < 7; ++i) APP_TRACE(1, "%d = %c\n", i, zip[i] ? zip[i] : ' ');
  SendReceiverInfo();
  return 0;
}

const char* APP_SYS_GetZipCode(void) { return APP_CFG_GetZipCode(); }

int APP_SYS_IsDTVInfoSet(void) {
  int32_t set = 0;
  APP_CFG_IsDTVInfoSet(&set);
  return set;
}

int APP_Get_DigitalAreaInfoMapping(uint16_t* region, uint8_t* prefecturalcode, uint16_t* areacode) {
  if (!region) {
    APP_ASSERT_PRINT("region");
    return -1;
  }
  if (!prefecturalcode) {
    APP_ASSERT_PRINT("prefecturalcode");
    return -1;
  }
  if (!areacode) {
    APP_ASSERT_PRINT("areacode");
    return -1;
  }
  const int32_t real_area = CurrentRealArea();
  if (real_area < 0 || real_area >= kAreaRows) {
    APP_TRACE(1, "Area error =%d \n\n\n\n", real_area);
    return -1;
  }
  const AreaRow& row = kAreaTable[real_area];
  *region = row.region;
  *prefecturalcode = row.prefecture;
  *areacode = row.area_code;
  return 0;
}

int APP_SYS_CheckDigitalWideAreaCode(uint16_t* code) {
  if (!code) {
    APP_ASSERT_PRINT("pWideAreaCode");
    return -1;
  }
  const int group = WideAreaGroup(CurrentRealArea());
  *code = group ? kAreaTable[group].area_code : 0;
  return group ? 0 : -1;
}

}  // extern "C"
