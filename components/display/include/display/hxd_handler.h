// The attribute-database handler, module "hyx.hxdhandler": the one door of the display
// components to the attribute database of libSystem (hyx_system.h). It loads the settings
// database file named by the module service's text "MvbFile" when it is activated, forwards the
// database's queries, adds a cached capture-format lookup and relays module-write notices to up
// to ten subscribers (TIEvent: Advise a TIHXDManagerEvent sink, cookie = slot).
//
// THYXModuleHelper gives plain functions (the picture-quality algorithms, the display client)
// module writes and reads through the handler.
//
// Results of 1 mean done, 0 failed. Callers hold the display lock.
#pragma once

#include <stdint.h>

#include "display/display_ids.h"
#include "hyx_system.h"

struct TIHXDHandler : TIUnknown {
  virtual uint8_t SetDefaultAttr(uint16_t attribute, uint32_t value) = 0;
  virtual uint8_t GetDefaultAttr(uint16_t attribute, uint32_t* value) = 0;
  // Writes the state of the module even while the module is held (the write mode is 2 during
  // the write and restored after it).
  virtual uint8_t WriteModule(uint32_t module, uint32_t state) = 0;
  // Logs the filter (FINE), then writes the state of the module that the filter selects.
  virtual uint8_t WriteModuleFilter(uint32_t module, TIHXDFilter* filter) = 0;
  virtual uint8_t WriteModules(TIHXDFilter* filter) = 0;
  virtual uint32_t GetModuleStateCount(uint32_t module) = 0;  // 0 when the database fails
  // The state's data block (owned by the database), null when it fails; `length`, when given,
  // receives its length (0 with null).
  virtual const void* GetModuleData(uint32_t module, uint32_t state, uint32_t* length = nullptr) = 0;
  // The module's instance object: for IID_TIHXDInstance itself with one reference added, for
  // another id what its QueryInterface answers.
  virtual uint8_t GetModuleInstance(uint32_t module, uint32_t iid, void** out) = 0;
  // The state's single item of the attribute (low 16 bits of `attribute`); 0 when the state has
  // none or several.
  virtual uint32_t GetStateAttrVal(uint32_t module, uint32_t state, uint32_t attribute) = 0;
  virtual TIHXDFilter* CreateFilter() = 0;  // one reference for the caller
  virtual const char* GetAttrName(uint16_t attribute) = 0;
  virtual const char* GetAttrItemName(uint32_t item) = 0;
  virtual ZuResult GetAttrID(const char* name, uint16_t* attribute) = 0;
  virtual ZuResult GetAttrItemID(const char* attribute, const char* item, uint32_t* out) = 0;
  virtual TIHXDModule* GetModule(uint32_t module) = 0;  // borrowed; null when unknown
  // A settings table's value: ZU_E_FAIL (and a log line) for an unknown table, else the table's
  // answer.
  virtual ZuResult GetMvbValue(uint32_t table, uint32_t field, uint32_t* value) = 0;
  virtual ZuResult GetMvbValues(uint32_t table, uint32_t field, const uint32_t** values, uint32_t* count) = 0;
  virtual TIMvbTable* GetMvbTable(uint32_t table) = 0;  // borrowed; null when unknown
  virtual uint8_t CheckAttrGroupContains(uint16_t attribute, uint32_t group, uint32_t item) = 0;
  virtual uint8_t CheckRelationShip(uint16_t attribute1, uint32_t item1, uint16_t attribute2, uint32_t item2) = 0;
  virtual uint8_t IsCheckedAttrItem(uint16_t attribute, uint32_t item) = 0;
  // The capture format of a (channel, signal) pair from the capture-format table (named by the
  // value "dwCaptureFormatTableID", read once): the first row whose patterns match (0xFFFFFFFF:
  // any; a group: its members; else equal), else default attribute 10.
  virtual uint8_t GetCaptureFormat(uint32_t first, uint32_t second, uint32_t* format) = 0;
  virtual const char* GetHXDDescription() = 0;
  virtual TIHXDModule* GetModuleByName(const char* name) = 0;  // borrowed; a miss is logged
  ZUNO_DECLARE_IID(IID_TIHXDHandler)
};

// The attribute of an attribute item.
inline uint16_t AttrItemID2AttrID(uint32_t item) { return uint16_t(item >> 16); }

// A module access for plain functions: (module id, state) to 1 done, 0 not.
typedef uint8_t (*THXDModuleFunc)(uint32_t module, uint32_t state);

// The process's one module helper (one per library that links the toolkit).
class THYXModuleHelper {
 public:
  // The helper, made on the first call with the service's handler (later calls ignore it).
  static THYXModuleHelper* GetInstance(TIModuleService* service);
  static void FreeInstance();
  // The handler's WriteModule; 0 without a helper or a handler.
  static uint8_t WriteModule(uint32_t module, uint32_t state);
  // The module's ReadState with no filter; 0 without a helper, a handler or the module.
  static uint8_t ReadModule(uint32_t module, uint32_t state);
  static THXDModuleFunc GetWriteModuleFunc() { return &WriteModule; }
  static THXDModuleFunc GetReadModuleFunc() { return &ReadModule; }

  static THYXModuleHelper* s_pModuleHelper;

 private:
  explicit THYXModuleHelper(TIModuleService* service);
  TIHXDHandler* m_pHXDHandler;  // lent by the module service
};
