// The board description into the system parameter record, the version strings, and the OSD
// geometry by panel type.
#include "APP_system.h"

#include <cstdio>
#include <cstring>

#include "InOut.h"
#include "Utility.h"
#include "app_assert.h"
#include "app_trace.h"
#include "corv_ttk.h"

AppInitParam g_InitParam;

static_assert(sizeof(AppInitParam) == 26 * 4, "the system parameter record is 26 words");

namespace {

char s_revision[APP_VERSION_STRING_SIZE];
char s_release_mode[APP_VERSION_STRING_SIZE];
char s_es_version[APP_VERSION_STRING_SIZE];
char s_bootloader_version[APP_VERSION_STRING_SIZE];
char s_kernel_version[APP_VERSION_STRING_SIZE];
char s_jw_version[APP_VERSION_STRING_SIZE];
char s_mcu_version[APP_VERSION_STRING_SIZE];

constexpr int32_t kDefaultTsFormat = 5;

int32_t MapTsSource(int value) { return (value == 1 || value == 2) ? value : 0; }

int32_t MapTsFormat(int value) {
  switch (value) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 5;
    case 3: return 6;
    default: return kDefaultTsFormat;
  }
}

struct IntKey {
  const char* section;
  const char* key;
  int32_t* field;  // null: the value is only logged
};

// Reads a group of integer keys in order: each value found is stored and logged; the first
// missing key prints the assertion line and ends the group.
void ReadIntGroup(const IntKey* keys, size_t count) {
  for (size_t i = 0; i < count; i++) {
    int value = 0;
    if (!Corv_Util_ParamParser_GetInt(keys[i].section, keys[i].key, &value)) {
      APP_ASSERT_PRINT("0");
      return;
    }
    if (keys[i].field) *keys[i].field = value;
    APP_TRACE(1, "%s/%s = %d\n", keys[i].section, keys[i].key, value);
  }
}

// OSD geometry into the record.
void ReadOsdGroup(AppInitParam* param) {
  const IntKey keys[] = {
      {"OSD", "Width", &param->Width},       {"OSD", "Height", &param->Height}, {"OSD", "BitPerPixel", &param->BitPerPixel},
      {"OSD", "StartX", &param->StartX},     {"OSD", "StartY", &param->StartY}, {"OSD", "Flags", &param->Flags},
      {"OSD", "ZoomX", &param->ZoomX},       {"OSD", "ZoomY", &param->ZoomY},   {"COMMON", "OSDPlane", &param->OSDPlane},
  };
  ReadIntGroup(keys, sizeof keys / sizeof keys[0]);
}

// Audio and display keys: logged only.
void ReadLoggedGroup() {
  const IntKey keys[] = {{"Audio", "DeviceID", nullptr}, {"Audio", "I2CNum", nullptr}, {"Display", "PanelType", nullptr}};
  ReadIntGroup(keys, sizeof keys / sizeof keys[0]);
}

// Transport-stream inputs, with their defaults.
void ReadTsGroup(AppInitParam* param) {
  int value = 0;
  if (!Corv_Util_ParamParser_GetInt("TTK", "ISDBTTSSource", &value)) {
    APP_TRACE(1, "TTK/ISDBTTSSource missing\n");
    param->ISDBTTSSource = 0;
    param->ISDBTTSFormat = kDefaultTsFormat;
    return;
  }
  param->ISDBTTSSource = MapTsSource(value);
  if (!Corv_Util_ParamParser_GetInt("TTK", "ISDBTTSFormat", &value)) {
    APP_TRACE(1, "TTK/ISDBTTSFormat missing\n");
    param->ISDBTTSFormat = kDefaultTsFormat;
    return;
  }
  param->ISDBTTSFormat = MapTsFormat(value);
  if (!Corv_Util_ParamParser_GetInt("TTK", "BSTSSource", &value)) {
    APP_TRACE(1, "TTK/BSTSSource missing\n");
    param->BSTSSource = 0;
    param->BSTSFormat = kDefaultTsFormat;
    return;
  }
  param->BSTSSource = MapTsSource(value);
  param->BSTSFormat = Corv_Util_ParamParser_GetInt("TTK", "BSTSFormat", &value) ? MapTsFormat(value) : kDefaultTsFormat;
  APP_TRACE(1, "TS: ISDB-T source %d format %d, BS source %d format %d\n", param->ISDBTTSSource,
            param->ISDBTTSFormat, param->BSTSSource, param->BSTSFormat);
}

// Revision strings (a value longer than its buffer is cut); with all six present the
// microcontroller's version is asked too.
void ReadRevisionGroup() {
  s_mcu_version[0] = '\0';  // asked anew with each reading of the board description
  const struct {
    const char* key;
    char* buffer;
  } keys[] = {{"VersionNo", s_revision},           {"Mode", s_release_mode},       {"ES", s_es_version},
              {"Bootloader", s_bootloader_version}, {"Kernel", s_kernel_version}, {"JW", s_jw_version}};
  for (const auto& k : keys) {
    if (!Corv_Util_ParamParser_GetString("Revision", k.key, k.buffer, APP_VERSION_STRING_SIZE)) {
      APP_ASSERT_PRINT("0");
      return;
    }
    APP_TRACE(1, "Revision/%s = %s\n", k.key, k.buffer);
  }
  int32_t version = 0;
  if (InOut_Ioctl(IOCTL_MCU_GET_MCU_VERSION, &version) == 0) {
    std::snprintf(s_mcu_version, sizeof s_mcu_version, "%d.%d.%d", (version >> 16) & 0xFF, (version >> 8) & 0xFF,
                  version & 0xFF);
    APP_TRACE(1, "MCU version %s\n", s_mcu_version);
  }
}

}  // namespace

extern "C" {

int APP_SYS_ParamInit(const char* path, AppInitParam* param) {
  if (!param) {
    APP_ASSERT_PRINT("param != ((void *)0)");
    return -1;
  }
  int ret = path ? Corv_Util_ParamParser_Init(path) : -1;
  if (ret != 0) {
    APP_ASSERT_PRINT("ret == 0");
    return -1;
  }
  ReadOsdGroup(param);
  ReadLoggedGroup();
  ReadTsGroup(param);
  ReadRevisionGroup();
  Corv_Util_ParamParser_Free();
  return 0;
}

int APP_SYS_InitGraphicByPanelID(AppInitParam* param) {
  if (!param) {
    APP_ASSERT_PRINT("param != ((void *)0)");
    return -1;
  }
  bool hd = false;
  switch (param->PanelTypeIndex) {
    case 0:
    case 5:
    case 8:
      // One more than the panel in each direction, as the OSD planes are set up.
      param->Width = 1921;
      param->Height = 1081;
      param->StartX = 198;
      param->StartY = 34;
      hd = true;
      break;
    case 10:
      param->Width = 1366;
      param->Height = 774;
      param->StartX = 152;
      param->StartY = 24;
      break;
    default:
      param->Width = 1366;
      param->Height = 770;
      param->StartX = 152;
      param->StartY = 24;
      break;
  }
  return Corv_Ttk_CFG_SetBMLGraphicMode(hd ? 1 : 0, hd ? 1 : 0);
}

const char* APP_SYS_GetRevision(void) { return s_revision; }
const char* APP_SYS_GetSWVersion(void) { return s_revision; }
const char* APP_SYS_GetReleaseMode(void) { return s_release_mode; }
const char* APP_SYS_GetESFirmwareVersion(void) { return s_es_version; }
const char* APP_SYS_GetBootloaderVersion(void) { return s_bootloader_version; }
const char* APP_SYS_GetKernelVersion(void) { return s_kernel_version; }
const char* APP_SYS_GetJWVersion(void) { return s_jw_version; }
const char* APP_SYS_GetMCUVersion(void) { return s_mcu_version; }

}  // extern "C"
