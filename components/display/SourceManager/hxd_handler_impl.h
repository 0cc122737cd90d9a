// The attribute-database handler HXDHandler, module "hyx.hxdhandler" (interface in
// display/hxd_handler.h).
#pragma once

#include <string>
#include <vector>

#include "display/hxd_handler.h"
#include "zuno/zuno_obj_imp.h"

// Gives the program one object for loading, querying and writing the settings database. It is a
// module that the module service activates, a sink for the database's write notices and, through
// TIEventImpl, a source that passes these notices on to its own subscribers. Activate calls
// InitHXD, which sets the database and dictionary pointers that the query methods work through;
// DeActivate and the destructor give them up. The capture-format rows are a copy filled at the
// first use.
class HXDHandler : public ZunoObjRoot<ZunoMultiTM>,
                   public ZunoCoClass<HXDHandler>,
                   public TIHXDHandler,
                   public TIModule,
                   public TIEventImpl<TIHXDManagerEvent, 10>,
                   public TIHXDManagerEvent {
 public:
  ZUNO_BEGIN_MAP(HXDHandler)
  ZUNO_INTERFACE_ENTRY(TIHXDHandler)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_INTERFACE_ENTRY(TIEvent)
  ZUNO_INTERFACE_ENTRY(TIHXDManagerEvent)
  ZUNO_END_MAP()

  // The settings database file is read whole into memory and loaded in one call; files larger
  // than this are refused before they are read.
  static const uint32_t kMaxFileSize = 16u << 20;

  ~HXDHandler() override;

  // TIHXDHandler
  uint8_t SetDefaultAttr(uint16_t attribute, uint32_t value) override;
  uint8_t GetDefaultAttr(uint16_t attribute, uint32_t* value) override;
  uint8_t WriteModule(uint32_t module, uint32_t state) override;
  uint8_t WriteModuleFilter(uint32_t module, TIHXDFilter* filter) override;
  uint8_t WriteModules(TIHXDFilter* filter) override;
  uint32_t GetModuleStateCount(uint32_t module) override;
  const void* GetModuleData(uint32_t module, uint32_t state, uint32_t* length = nullptr) override;
  uint8_t GetModuleInstance(uint32_t module, uint32_t iid, void** out) override;
  uint32_t GetStateAttrVal(uint32_t module, uint32_t state, uint32_t attribute) override;
  TIHXDFilter* CreateFilter() override;
  const char* GetAttrName(uint16_t attribute) override;
  const char* GetAttrItemName(uint32_t item) override;
  ZuResult GetAttrID(const char* name, uint16_t* attribute) override;
  ZuResult GetAttrItemID(const char* attribute, const char* item, uint32_t* out) override;
  TIHXDModule* GetModule(uint32_t module) override;
  ZuResult GetMvbValue(uint32_t table, uint32_t field, uint32_t* value) override;
  ZuResult GetMvbValues(uint32_t table, uint32_t field, const uint32_t** values, uint32_t* count) override;
  TIMvbTable* GetMvbTable(uint32_t table) override;
  uint8_t CheckAttrGroupContains(uint16_t attribute, uint32_t group, uint32_t item) override;
  uint8_t CheckRelationShip(uint16_t attribute1, uint32_t item1, uint16_t attribute2, uint32_t item2) override;
  uint8_t IsCheckedAttrItem(uint16_t attribute, uint32_t item) override;
  uint8_t GetCaptureFormat(uint32_t first, uint32_t second, uint32_t* format) override;
  const char* GetHXDDescription() override;
  TIHXDModule* GetModuleByName(const char* name) override;

  // TIModule
  ZuResult Activate(TIModuleService* service) override;
  // Gives up the database and its dictionary and returns ZU_OK, also when nothing was loaded.
  ZuResult DeActivate() override;
  ZuResult GetSubModule(const char* name, uint32_t iid, void** out) override;

  // TIHXDManagerEvent: the database's notices, relayed to the subscribers.
  ZuResult OnBeforeWriteModule(uint32_t module, uint8_t* proceed) override;
  ZuResult OnAfterWriteModule(uint32_t module, uint8_t written) override;

  // Creates the database and loads the file: 1, or 0 with the reason in LoadError().
  uint8_t InitHXD(const char* path);
  const std::string& LoadError() const { return m_loadError; }
  void DumpFilter(TIHXDFilter* filter);
  ZuResult Fire_OnBeforeWriteModule(uint32_t module, uint8_t* proceed);
  ZuResult Fire_OnAfterWriteModule(uint32_t module, uint8_t written);

 private:
  // The first three columns of a table row: first and second are patterns for Matches, format is
  // the answer when both fit.
  struct CaptureFormatRow {
    uint32_t first;
    uint32_t second;
    uint32_t format;
  };

  void ReleaseDatabase();
  bool Matches(uint32_t pattern, uint32_t item);

  // Holds a reference. Null before a load and after ReleaseDatabase, so the methods test it before
  // use.
  TIHXDManager* m_pHXDManager = nullptr;
  uint16_t m_cookie = 0;
  bool m_advised = false;  // the cookie is ours at the database
  // A second interface of the same database with its own reference; ReleaseDatabase drops it
  // together with the manager.
  TIHXDDictionary* m_pDictionary = nullptr;
  // Stored without taking a reference, so the service has to outlive its use in GetCaptureFormat.
  TIModuleService* m_pModuleService = nullptr;
  // Kept in table order, because the first fitting row decides.
  std::vector<CaptureFormatRow> m_captureFormats;
  // Tells a table that was read but gave no rows from one not read yet; the vector is empty in
  // both cases.
  bool m_captureFormatsRead = false;
  // Cleared at the start of each load, so it is empty after a successful one.
  std::string m_loadError;
};
