// The common services: the start-up load of the settings database (default attributes, named
// values of the module service and module writes for the panel's records), the memory and
// platform selections, vertical-sync callbacks, the version text, logger levels and the empty
// registration hook.
//
// The settings tables (TIMvbTable of the attribute-database handler): table 0 PANEL (one record per
// panel model; its index is the panel row), 1 QUALITY, 2 DETECTION, 4 SYSTEM, 5 Initial and 11
// memory settings (records chosen by the panel row in column 0), 6 audio block ids and 7 mirror
// ids (table values), 10 ADCMUX (records chosen by the platform index).
#include <stdio.h>

#include "client.h"
#include "hyxrt/hyx_board.h"
#include "platform/paths.h"

namespace {

const uint32_t kNone = 0xFFFFFFFFu;  // "none" in the Initial and ADCMUX tables
// As the value of g_memorySize this switches the size filter of ServerInitMemory off, which is
// also the state before VexoSetMemorySize is called.
const uint32_t kAnySize = 0xFFFFFFFFu;
uint32_t g_memorySize = kAnySize;  // VexoSetMemorySize

// The numbers are the ids given to GetMvbTable. For the audio and mirror tables the id also forms
// the upper half of the value keys, so audio values start at 0x60000. The capture-format id is not
// looked up here, just stored as a named value.
enum : uint32_t {
  kPanelTable = 0,
  kQualityTable = 1,
  kDetectionTable = 2,
  kSystemTable = 4,
  kInitialTable = 5,
  kAudioTable = 6,
  kMirrorTable = 7,
  kCaptureFormatTable = 9,
  kADCMuxTable = 10,
  kMemoryTable = 11,
};

// A record's value of a plain column; false for a column the table does not have (unreadable).
bool ReadColumn(TIMvbTable* table, TIMvbRecord* record, uint32_t column, uint32_t* value) {
  // On false the output is left untouched, so callers set a default first or use the value only
  // after true.
  if (!table || !record || column >= table->GetFieldCount()) return false;
  *value = record->GetValue(column);
  return true;
}

// The first record that belongs to the panel row (column 0 masked with 0x0FFFFFFF), and that
// `accept` takes; null when none.
template <class Accept>
TIMvbRecord* FindPanelRecord(TIMvbTable* table, uint32_t panelRow, Accept accept) {
  const uint32_t rows = table->GetRowCount();
  for (uint32_t i = 0; i < rows; i++) {
    TIMvbRecord* record = table->GetRow(i);
    uint32_t owner = 0;
    // The top four bits of column 0 do not take part in the match: 0x30000002 belongs to panel row
    // 2. A record whose owner can't be read is passed over.
    if (!ReadColumn(table, record, 0, &owner) || (owner & 0x0FFFFFFFu) != panelRow) continue;
    // Records are tried in table order, so with several matches for one panel the lowest row wins.
    if (accept(record)) return record;
  }
  return nullptr;
}
TIMvbRecord* FindPanelRecord(TIMvbTable* table, uint32_t panelRow) {
  return FindPanelRecord(table, panelRow, [](TIMvbRecord*) { return true; });
}

// Stores the named values of record columns first, first + 1, ... (a column the table does not
// have is skipped, its name not stored).
void StoreColumns(TIModuleService* service, TIMvbTable* table, TIMvbRecord* record, uint32_t first,
                  const char* const* names, size_t count) {
  // Names and columns are paired by position: names[0] goes with column first. Changing the order
  // of a name list therefore changes which column feeds which name.
  for (size_t i = 0; i < count; i++) {
    uint32_t value = 0;
    if (ReadColumn(table, record, first + uint32_t(i), &value)) service->SetDwordValue(names[i], value);
    else CLIENT_LOG(HYX_LOG_SEVERE, "Can not read %s from Mvb table %u", names[i], unsigned(table->GetTableID()));
  }
}

// Stores the named table values of fields base, base + 1, ...; an unreadable one is skipped. The
// result of the last store (ZU_E_FAIL when none was made).
ZuResult StoreTableValues(TIModuleService* service, TIMvbTable* table, uint32_t base, const char* const* names,
                          size_t count) {
  // Each store overwrites the result and a failed read leaves it alone. If the last of 13 values
  // is unreadable, the result is that of the twelfth store, so success does not mean that every
  // value was stored.
  ZuResult result = ZU_E_FAIL;
  for (size_t i = 0; i < count; i++) {
    uint32_t value = 0;
    if (ZU_SUCCEEDED(table->GetValue(base + uint32_t(i), &value))) result = service->SetDwordValue(names[i], value);
    else CLIENT_LOG(HYX_LOG_SEVERE, "Can not read %s from Mvb table %u", names[i], unsigned(table->GetTableID()));
  }
  return result;
}

// Read from column 1 on, so these are columns 1 to 3 of the panel's DETECTION record.
const char* const kDetectionNames[] = {"HDMIModeDetectionModuleID", "YPbPrModeDetectionModuleID",
                                       "PCModeDetectionModuleID"};
const char* const kSystemNames[] = {"WCEModuleID", "dwUMACAgent", "HSCBModuleID", "dwLVDSFormatID"};
// Columns 1 to 9 of the panel's QUALITY record, in this order.
const char* const kQualityNames[] = {"BlackExtensionModuleID", "BlueStretchModuleID", "ColorSkinModuleID",
                                     "NRModuleID",             "WhiteExtensionModuleID", "MpegNRModuleID",
                                     "DCIModuleID",            "MINModuleID",     "SRESModuleID"};
// Table values 0x60000 to 0x6000C, in this order.
const char* const kAudioNames[] = {
    "AUDULBI_BASE_ID",          "AUDULBI_I2SIN_ID",          "AUDULBI_I2SOUT_ID",         "AUDULBI_SPDIFOUT_ID",
    "AUDULBI_INPUT_CH0_ID",     "AUDULBI_INPUT_CH1_ID",      "AUDULBI_INPUT_CH2_ID",      "AUDULBI_INPUT_CH0_PLUS_ID",
    "AUDULBI_INPUT_CH1_PLUS_ID", "AUDULBI_INPUT_CH2_PLUS_ID", "AUDULBI_DAC0_MUX_ID",       "AUDULBI_DAC1_MUX_ID",
    "AUDULBI_CLK_ID"};
// Table values 0x70000 to 0x70005, in this order.
const char* const kMirrorNames[] = {"MIRROR_MP_ID",   "MIRROR_PP_ID",   "MIRROR_OSD1_ID",
                                    "MIRROR_OSD2_ID", "MIRROR_OSD3_ID", "MIRROR_OSD4_ID"};

// Takes the array by reference, so passing a plain pointer does not compile instead of giving a
// wrong count.
template <class T, size_t N>
constexpr size_t CountOf(T (&)[N]) {
  return N;
}

}  // namespace

// Prefers the caller's path when that file exists, then the default, else returns null. plat::Path
// serves just for the check: the returned text is the unconverted path, either the caller's own
// pointer or a static string, so nobody frees it.
const char* GetMvbFilePath(const char* path) {
  static const char kDefault[] = "/opt/Mvb/database.Mvb";
  if (path && hyxCheckFileExists(plat::Path(path).c_str())) return path;
  if (hyxCheckFileExists(plat::Path(kDefault).c_str())) return kDefault;
  CLIENT_LOG(HYX_LOG_FATAL, "Can not open Mvb Data File:%s", kDefault);
  return nullptr;
}

// Picks the panel's memory record: column 1 is the size, column 2 the value for attribute 8 and
// column 3 the module to write. Both outputs are written only after both columns were read, so a
// failure leaves them unchanged. Either pointer may be null.
int32_t ServerInitMemory(TIHXDHandler* handler, uint32_t panelRow, uint32_t* moduleValue, uint32_t* attr8Value) {
  CLIENT_TRY
  TIMvbTable* table = handler ? handler->GetMvbTable(kMemoryTable) : nullptr;
  if (!table) return int32_t(ZU_E_FAIL);
  TIMvbRecord* record = FindPanelRecord(table, panelRow, [&](TIMvbRecord* r) {
    uint32_t size = 0;
    // The size column must be readable even when no size was chosen. With a size set, a panel may
    // own several records and the one of that size is taken.
    return ReadColumn(table, r, 1, &size) && (g_memorySize == kAnySize || size == g_memorySize);
  });
  uint32_t module = 0, attr8 = 0;
  if (!record || !ReadColumn(table, record, 3, &module) || !ReadColumn(table, record, 2, &attr8))
    return int32_t(ZU_E_FAIL);
  if (moduleValue) *moduleValue = module;
  if (attr8Value) *attr8Value = attr8;
  return int32_t(ZU_OK);
  CLIENT_CATCH_RETURN("ServerInitMemory", int32_t(ZU_E_FAIL))
}

// Just stores the choice; ServerInitMemory reads it later. To affect the start-up load it must be
// called before InitMvbXXData. 0xFFFFFFFF removes the filter again.
int32_t VexoSetMemorySize(uint32_t size) {
  g_memorySize = size;
  return 1;
}

int32_t ServerInitAudioIDs(TIHXDHandler* handler) {
  CLIENT_TRY
  TIModuleService* service = GetModuleService();
  TIMvbTable* table = handler ? handler->GetMvbTable(kAudioTable) : nullptr;
  if (!table || !service) return int32_t(ZU_E_FAIL);
  // The id moved into the upper 16 bits gives the key of the table's first value, 6 << 16 =
  // 0x60000.
  return int32_t(StoreTableValues(service, table, kAudioTable << 16, kAudioNames, CountOf(kAudioNames)));
  CLIENT_CATCH_RETURN("ServerInitAudioIDs", int32_t(ZU_E_FAIL))
}

// Loads in a fixed order: panel row, default attributes, memory, detection, system, quality,
// audio, mirror, initial modules. The first missing required table or record ends the load with a
// failure, and what was stored before it stays. The module service parameter is not used.
int32_t InitMvbXXData(TIHXDHandler* handler, TIModuleService*, int32_t panel) {
  CLIENT_TRY
  auto fail = [](const char* text) {
    CLIENT_LOG(HYX_LOG_FATAL, "%s", text);
    return int32_t(ZU_E_FAIL);
  };
  // The named values always go to the library's own module service.
  TIModuleService* service = GetModuleService();
  if (!handler || !service) return fail("No module service or attribute-database handler for the Mvb tables");

  TIMvbTable* panels = handler->GetMvbTable(kPanelTable);
  if (!panels) return fail("Can not find Mvb table PANEL!");
  TIMvbRecord* panelRecord = nullptr;
  uint32_t panelRow = 0;
  // The loop stops at the first record whose column 0 holds the panel number. Its row index, not
  // that number, is the key to the other tables: if panel 7 is in row 2, their records are
  // searched with 2.
  for (uint32_t i = 0, rows = panels->GetRowCount(); i < rows && !panelRecord; i++) {
    TIMvbRecord* record = panels->GetRow(i);
    uint32_t number = 0;
    if (ReadColumn(panels, record, 0, &number) && number == uint32_t(panel)) {
      panelRecord = record;
      panelRow = i;
    }
  }
  if (!panelRecord) {
    CLIENT_LOG(HYX_LOG_FATAL, "Can not find panel %d.", int(panel));
    return int32_t(ZU_E_FAIL);
  }
  for (uint32_t i = 0, fields = panels->GetFieldCount(); i < fields; i++) {
    TIMvbField* field = panels->GetField(i);
    // Fields of kind 0 carry an attribute id, and the panel's value in that column becomes the
    // attribute's default. Columns of other kinds are left out here; 7 and 8 are read by position
    // below.
    if (field && field->GetKind() == 0) VexoSetDefaultAttr(field->GetAttributeId(), panelRecord->GetValue(i));
  }
  static const char* const kFreeRun[] = {"dwFreeRunControlModule"};
  StoreColumns(service, panels, panelRecord, 7, kFreeRun, 1);

  uint32_t moduleValue = 0, attr8Value = 0;
  if (ZU_FAILED(ServerInitMemory(handler, panelRow, &moduleValue, &attr8Value)))
    return fail("Init memory settings failed, please check");
  // Runs after the PANEL loop, so the memory record's value is the later one passed if a PANEL
  // field also names attribute 8.
  VexoSetDefaultAttr(8, attr8Value);
  service->SetDwordValue("dwLypsMemAlloc", moduleValue);
  static const char* const kDoubleSampling[] = {"dwUseDoubleSampling"};
  StoreColumns(service, panels, panelRecord, 8, kDoubleSampling, 1);

  TIMvbTable* detection = handler->GetMvbTable(kDetectionTable);
  if (!detection) return fail("Can not find Mvb table DETECTION");
  // The panel's record is required here, as for SYSTEM and QUALITY; for Initial, a table without a
  // record for the panel is accepted.
  TIMvbRecord* record = FindPanelRecord(detection, panelRow);
  if (!record) return fail("Can not find Mvb DETECTION for project");
  StoreColumns(service, detection, record, 1, kDetectionNames, CountOf(kDetectionNames));

  TIMvbTable* system = handler->GetMvbTable(kSystemTable);
  if (!system) return fail("Can not find Mvb table SYSTEM");
  if (!(record = FindPanelRecord(system, panelRow))) return fail("Can not find Mvb SYSTEM for project");
  StoreColumns(service, system, record, 1, kSystemNames, CountOf(kSystemNames));
  service->SetDwordValue("PIPDisplayWindow", 3);

  TIMvbTable* quality = handler->GetMvbTable(kQualityTable);
  if (!quality) return fail("Can not find Mvb table QUALITY");
  if (!(record = FindPanelRecord(quality, panelRow))) return fail("Can not find Mvb QUALITY for project");
  StoreColumns(service, quality, record, 1, kQualityNames, CountOf(kQualityNames));

  // The result is not checked, so a missing audio table does not stop the load. The ids are stored
  // before AudioDrvActivate is called with the same service.
  ServerInitAudioIDs(handler);
  AudioDrvActivate(service);
  // The mirror table is optional: without it the load goes on and no mirror ids are stored.
  if (TIMvbTable* mirror = handler->GetMvbTable(kMirrorTable))
    StoreTableValues(service, mirror, kMirrorTable << 16, kMirrorNames, CountOf(kMirrorNames));

  TIMvbTable* initial = handler->GetMvbTable(kInitialTable);
  if (!initial) return fail("Can not find table Initial");
  if ((record = FindPanelRecord(initial, panelRow))) {
    for (uint32_t i = 0, fields = initial->GetFieldCount(); i < fields; i++) {
      TIMvbField* field = initial->GetField(i);
      uint32_t module = kNone;
      // Columns of kind 2 name modules to write at start-up. The value 0xFFFFFFFF means the panel
      // has none in that column.
      if (field && field->GetKind() == 2 && ReadColumn(initial, record, i, &module) && module != kNone)
        handler->WriteModule(module, 0);
    }
  }
  // The memory record's module is written after those of the Initial table. Its number was found
  // in ServerInitMemory, early in the load.
  handler->WriteModule(moduleValue, 0);
  // The stored value is the table's number, 9, not anything read from it.
  service->SetDwordValue("dwCaptureFormatTableID", kCaptureFormatTable);
  return int32_t(ZU_OK);
  CLIENT_CATCH_RETURN("InitMvbXXData", int32_t(ZU_E_FAIL))
}

// Translates a platform index into the default of attribute 0x1001. Returns 1 when a record was
// found and applied, 0 when the handler, the table or a matching record is missing.
int32_t VexoSetADCMuxType(uint16_t platformIndex) {
  CLIENT_TRY
  TIHXDHandler* handler = LookUp<TIHXDHandler>("hyx.hxdhandler");
  if (!handler) return 0;
  TIMvbTable* table = handler->GetMvbTable(kADCMuxTable);
  if (!table) {
    CLIENT_LOG(HYX_LOG_FATAL, "Find ADCMUX table failed");
    return 0;
  }
  for (uint32_t i = 0, rows = table->GetRowCount(); i < rows; i++) {
    TIMvbRecord* record = table->GetRow(i);
    uint32_t index = 0, platform = kNone;
    if (!ReadColumn(table, record, 0, &index) || !ReadColumn(table, record, 1, &platform)) continue;
    // Just the low 16 bits of column 0 are compared. A record without a platform is skipped even
    // if its index matches, so a later record with the same index can still be used.
    if (platform == kNone || uint16_t(index) != platformIndex) continue;
    CLIENT_LOG(HYX_LOG_INFO, "Set Default Platform as %08x", unsigned(platform));
    VexoSetDefaultAttr(0x1001, platform);
    return 1;
  }
  CLIENT_LOG(HYX_LOG_FATAL, "Can not find platform for index %d", int(platformIndex));
  return 0;
  CLIENT_CATCH_RETURN("VexoSetADCMuxType", 0)
}

namespace {

// The message manager's install or removal of a vertical-sync callback, under the display lock: 1,
// or 0 without the message manager.
int32_t ChangeVsyncCallback(bool install, TVexoVsyncCallback callback, void* data) {
  TIMessageManager* manager = LookUp<TIMessageManager>("hyx.messagemanager");
  if (!manager) return 0;
  // Taken after the lookup, so the lock covers just the change to the callback list.
  TVexoSemAutoLock lock;
  if (install) manager->InstallVsyncCallback(0, callback, data);
  else manager->UninstallVsyncCallback(0, callback, data);
  return 1;
}

}  // namespace

int32_t VexoInstallVsyncCallback(TVexoVsyncCallback callback, void* data) {
  CLIENT_TRY
  CVEXOInOut trace("VexoInstallVsyncCallback");
  return ChangeVsyncCallback(true, callback, data);
  CLIENT_CATCH_RETURN("VexoInstallVsyncCallback", 0)
}

int32_t VexoUninstallVsyncCallback(TVexoVsyncCallback callback, void* data) {
  CLIENT_TRY
  CVEXOInOut trace("VexoUninstallVsyncCallback");
  return ChangeVsyncCallback(false, callback, data);
  CLIENT_CATCH_RETURN("VexoUninstallVsyncCallback", 0)
}

const char* VexoGetVersion(void) {
  static char s_version[96];
  int32_t major = 0, minor = 0;
  hyxGetVersion(&major, &minor);
  snprintf(s_version, sizeof s_version, "HYX System library V%d.%d, HYX Display library V%d.%d", int(major),
           int(minor), 1, 4);
  return s_version;
}

void VexoSetLogLevel(const char* logger, const char* level) {
  // A null logger or level changes nothing.
  if (logger && level) HYX_LogManager::ChangeLoggerLevelName(logger, level);
}

// Registers nothing and reports 0.
int32_t RegisterZUNO(void) { return 0; }
